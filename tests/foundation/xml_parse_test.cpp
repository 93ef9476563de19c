/*
 * Exercises the XML document object through its interface: text or a file is parsed into a
 * property tree, dotted paths read and change it, and the tree is written back. Success is mostly
 * 1 and failure 0, while saving and the item maps report E_FAIL. The tests pin what a failed call
 * leaves behind, which differs between getters: some store a failure value, some leave the
 * caller's variable alone. A failed parse or load must leave the earlier tree in place.
 */
#include "foundation/xml_parse.h"

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>
#include <filesystem>

#include "foundation/log.h"
#include "platform/utf.h"
#include "platform/win_error.h"
#include "tests/support/temp_home.h"

namespace {

// Passes the real length, while other tests pass 0 for terminated text. The checks are EXPECTs
// because a function that returns a value cannot use ASSERT; a failed parse is recorded and the
// document is returned anyway.
std::shared_ptr<IXMLParse> Doc(const std::string& xml) {
  std::shared_ptr<IXMLParse> doc;
  EXPECT_EQ(CreateXMLParse(doc), 0);
  EXPECT_EQ(doc->Parse(xml.c_str(), static_cast<int>(xml.size())), 1) << xml;
  return doc;
}

// Lists direct children in document order, duplicates included. The path must exist, since
// get_child throws when it does not.
std::vector<std::string> ChildNames(IXMLParse& doc, const std::string& path) {
  std::vector<std::string> names;
  for (const auto& [name, child] : doc.GetTree().get_child(path)) names.push_back(name);
  return names;
}

// A failed read stores -9999999, so an attribute that really holds this number is reported as a
// failure too. Surrounding blanks are accepted, trailing letters are not. A path without a dot is
// refused before anything is stored, so the 7 survives.
TEST(XmlParseTest, GetIntTable) {
  auto doc = Doc("<download size=\"190\" bad=\"12abc\" spaced=\" 42 \" sentinel=\"-9999999\"/>");
  struct Case {
    const char* path;
    int result;
    int value;
  } cases[] = {
      {"download.size", 1, 190},          {"download.spaced", 1, 42},
      {"download.bad", 0, -9999999},      {"download.absent", 0, -9999999},
      {"download.sentinel", 0, -9999999}, {"size", 0, 7},  // no dot: untouched
  };
  for (const Case& c : cases) {
    int value = 7;
    EXPECT_EQ(doc->GetInt(c.path, value), c.result) << c.path;
    EXPECT_EQ(value, c.value) << c.path;
  }
}

// Each type fails in its own way: a missing string leaves the variable alone, a missing float
// stores -99999.9 yet returns 1, and a missing 64-bit value stores 999999 and returns 0. The
// numbers are chosen for width: 4000000000 is too large for a signed 32-bit integer, 9000000000
// for an unsigned one.
TEST(XmlParseTest, OtherScalarGetters) {
  auto doc =
      Doc("<a empty=\"\" text=\"x &amp; y\" f=\"2.5\" u=\"4000000000\" big=\"9000000000\"/>");
  std::string text = "kept";
  EXPECT_EQ(doc->GetString("a.empty", text), 1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(doc->GetString("a.text", text), 1);
  EXPECT_EQ(text, "x & y");
  text = "kept";
  EXPECT_EQ(doc->GetString("a.missing", text), 0);
  EXPECT_EQ(text, "kept");
  float f = 0;
  EXPECT_EQ(doc->GetFloat("a.f", f), 1);
  EXPECT_FLOAT_EQ(f, 2.5f);
  EXPECT_EQ(doc->GetFloat("a.missing", f), 1);  // failure stored, still 1
  EXPECT_FLOAT_EQ(f, -99999.9f);
  EXPECT_EQ(doc->GetFloat("nodot", f), 0);
  std::uint32_t u = 0;
  EXPECT_EQ(doc->GetUInt("a.u", u), 1);
  EXPECT_EQ(u, 4000000000u);
  std::uint64_t big = 0;
  EXPECT_EQ(doc->GetUInt64("a.big", big), 1);
  EXPECT_EQ(big, 9000000000u);
  EXPECT_EQ(doc->GetUInt64("a.missing", big), 0);
  EXPECT_EQ(big, 999999u);
}

TEST(XmlParseTest, ParseReplacesOnlyOnSuccess) {
  auto doc = Doc("<a x=\"1\"><b/></a>");
  // The tag is not closed, so the parse fails, and x must still read 1 from the first document
  // rather than 2.
  EXPECT_EQ(doc->Parse("<a x=\"2\"", 0), 0);
  int x = 0;
  EXPECT_EQ(doc->GetInt("a.x", x), 1);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(doc->Parse("<c y=\"3\"/>", 0), 1);
  EXPECT_FALSE(doc->GetTree().get_child_optional("a"));  // nothing merged
  EXPECT_EQ(doc->GetInt("c.y", x), 1);
  EXPECT_EQ(doc->Parse(nullptr, 0), 0);
  EXPECT_EQ(doc->IsLoaded(), 0);
}

// Inputs that the tree's reader once took as documents, or that killed it (the deep one).
TEST(XmlParseTest, HostileInputsAreParseFailures) {
  const auto folder = std::filesystem::path(PELMOR_SOURCE_DIR) / "tests/foundation/fixtures/xml";
  // Counts the fixtures, because an empty folder would let the loop pass without testing anything.
  int seen = 0;
  for (const auto& fixture : std::filesystem::directory_iterator(folder)) {
    ++seen;
    const std::string name = fixture.path().filename().string();
    auto doc = Doc("<kept x=\"1\"/>");
    const std::string text = testsupport::ReadFileBytes(fixture.path());
    // The same bytes are tried from memory and from the file, since both ways in must refuse them.
    EXPECT_EQ(doc->Parse(text.c_str(), static_cast<int>(text.size())), 0) << name;
    EXPECT_EQ(doc->LoadFile(platform::Utf8ToUtf16(fixture.path().string())), 0) << name;
    EXPECT_EQ(doc->IsLoaded(), 0) << name;
    int x = 0;
    EXPECT_EQ(doc->GetInt("kept.x", x), 1) << name;  // the earlier tree stands
  }
  EXPECT_GE(seen, 10);
}

TEST(XmlParseTest, BoundsAndCharacterReferences) {
  // Depth 2 gives "<a><a></a></a>". The document nested exactly to the limit is accepted, one
  // level more is refused.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  std::shared_ptr<IXMLParse> doc;
  CreateXMLParse(doc);
  EXPECT_EQ(doc->Parse(nested(kXmlMaxDepth).c_str(), 0), 1);
  EXPECT_EQ(doc->Parse(nested(kXmlMaxDepth + 1).c_str(), 0), 0);

  // A document of exactly the largest size is read; one byte more is refused, as text and as
  // a file.
  std::string big = "<a x=\"\"/>";
  // Position 6 lies between the two quotes, so the padding becomes the attribute's value. The
  // skeleton's 9 characters are subtracted, which makes the whole text exactly the maximum size.
  big.insert(6, kXmlMaxTextBytes - big.size(), 'y');
  EXPECT_EQ(doc->Parse(big.c_str(), 0), 1);
  big.insert(6, "y");
  EXPECT_EQ(doc->Parse(big.c_str(), 0), 0);
  testsupport::TempHome home;
  const auto file = home.root() / "big.xml";
  testsupport::WriteFileBytes(file, big);
  EXPECT_EQ(doc->LoadFile(platform::Utf8ToUtf16(file.string())), 0);

  // Decimal 65 is "A" and hexadecimal 42 is "B"; 1F600 lies beyond 16 bits and becomes four UTF-8
  // bytes. The reference to 10 stays a real line feed in the value.
  auto refs = Doc("<a v=\"&#65;&#x42;&#x1F600;&#10;\"/>");
  std::string v;
  EXPECT_EQ(refs->GetString("a.v", v), 1);
  EXPECT_EQ(v, "AB\xF0\x9F\x98\x80\n");
}

TEST(XmlParseTest, FileRoundTrip) {
  testsupport::TempHome home;
  std::shared_ptr<IXMLParse> doc;
  CreateXMLParse(doc);
  EXPECT_EQ(doc->LoadFile(platform::Utf8ToUtf16((home.root() / "missing.xml").string())), 0);
  EXPECT_FALSE(std::filesystem::exists(home.root() / "missing.xml"));

  const auto source = home.root() / "in.xml";
  testsupport::WriteFileBytes(source,
                              "<root><list v=\"1\"><item key=\"a\"/></list>"
                              "<!-- note --><t>  some   text </t></root>");
  ASSERT_EQ(doc->LoadFile(platform::Utf8ToUtf16(source.string())), 1);
  EXPECT_EQ(doc->IsLoaded(), 1);
  // Blanks at both ends are trimmed and inner runs shrink to one space.
  EXPECT_EQ(doc->GetTree().get<std::string>("root.t"), "some text");
  // Neither "deep" nor "er" exists yet, so SaveAs has to create the folders.
  const auto copy = home.root() / "deep/er/out.xml";
  EXPECT_EQ(doc->SaveAs(platform::Utf8ToUtf16(copy.string())), 1);
  const std::string written = testsupport::ReadFileBytes(copy);
  // Searching backwards from position 0 can match only at the start, so this tests that the file
  // begins with the declaration.
  EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << written;
  EXPECT_NE(written.find("\n\t<list"), std::string::npos) << written;
  std::shared_ptr<IXMLParse> again;
  CreateXMLParse(again);
  ASSERT_EQ(again->LoadFile(platform::Utf8ToUtf16(copy.string())), 1);
  // Compares the complete trees, the comment included: the line breaks and tabs added on writing
  // must not come back as content.
  EXPECT_TRUE(again->GetTree() == doc->GetTree());

  // Clone hands back a raw pointer that the caller owns. The copy also carries the loaded file's
  // path, without which the Save below would have nowhere to write; the new document further down
  // has no path and gets E_FAIL.
  std::unique_ptr<IXMLParse> clone(doc->Clone());
  EXPECT_EQ(clone->IsLoaded(), 1);
  EXPECT_EQ(clone->PutInt("root.list.v", 5), 1);
  EXPECT_EQ(clone->Save(), 1);  // to the loaded file
  int v = 0;
  doc->GetInt("root.list.v", v);
  EXPECT_EQ(v, 1);  // the clone is a deep copy
  std::shared_ptr<IXMLParse> empty;
  CreateXMLParse(empty);
  EXPECT_EQ(empty->Save(), E_FAIL);
  // A folder that cannot be made (its parent is a file): the file cannot be opened.
  EXPECT_EQ(empty->SaveAs(platform::Utf8ToUtf16((source / "x.xml").string())), E_FAIL);
}

TEST(XmlParseTest, Lists) {
  auto doc =
      Doc("<cfg><nums><item key=\"1\"/><other/></nums><c><!-- x --><item key=\"2\"/></c>"
          "<f><item key=\"1.5\"/></f></cfg>");
  // The old "item" is removed, "other" stays, and the new items go to the end, hence the order
  // other, item, item.
  EXPECT_EQ(doc->SetIntList("cfg.nums", {5, 6}), 1);
  EXPECT_EQ(ChildNames(*doc, "cfg.nums"), (std::vector<std::string>{"other", "item", "item"}));
  std::vector<int> ints;
  // One child without a key makes the whole read fail with an empty list, instead of returning the
  // 5 and 6. Once "other" is removed the same call succeeds.
  EXPECT_EQ(doc->GetIntList("cfg.nums", ints), 0);  // "other" has no key
  EXPECT_EQ(ints, std::vector<int>{});
  EXPECT_EQ(doc->RemoveNode("cfg.nums.other"), 1);
  EXPECT_EQ(doc->GetIntList("cfg.nums", ints), 1);
  EXPECT_EQ(ints, (std::vector<int>{5, 6}));
  EXPECT_EQ(doc->GetIntList("cfg.c", ints), 0);  // a comment
  std::vector<float> floats;
  EXPECT_EQ(doc->GetFloatList("cfg.f", floats), 1);
  EXPECT_EQ(floats, std::vector<float>{1.5f});

  // SetIntList needs an existing node and creates nothing when it is missing. SetStringList
  // creates "names" below, and the At variants also create the missing parent "more".
  EXPECT_EQ(doc->SetIntList("cfg.none", {1}), 0);
  EXPECT_FALSE(doc->GetTree().get_child_optional("cfg.none"));
  EXPECT_EQ(doc->SetStringList("cfg.names", {"a", "b"}), 1);
  std::vector<std::string> strings;
  EXPECT_EQ(doc->GetStringList("cfg.names", strings), 1);
  EXPECT_EQ(strings, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(doc->SetFloatListAt("cfg.more.floats", {2.5f}), 1);
  EXPECT_EQ(doc->GetFloatList("cfg.more.floats", floats), 1);
  EXPECT_EQ(doc->SetIntListAt("cfg.more.ints", {9}), 1);
  EXPECT_EQ(doc->GetIntList("cfg.more.ints", ints), 1);
  EXPECT_EQ(ints, std::vector<int>{9});
}

TEST(XmlParseTest, WritersAndRemoval) {
  auto doc = Doc("<a x=\"1\" x2=\"2\"><b>old</b></a>");
  // None of "new", "path" or "attr" exists; the elements on the way are created.
  EXPECT_EQ(doc->PutString("a.new.path.attr", "v"), 1);
  std::string s;
  EXPECT_EQ(doc->GetString("a.new.path.attr", s), 1);
  EXPECT_EQ(s, "v");
  EXPECT_EQ(doc->SetInt("a.x", 10), 1);
  int x = 0;
  doc->GetInt("a.x", x);
  EXPECT_EQ(x, 10);
  // 1 << 40 needs more than 32 bits, so a narrowed value would not read back equal.
  EXPECT_EQ(doc->SetUInt64("a.big", 1ull << 40), 1);
  std::uint64_t big = 0;
  EXPECT_EQ(doc->GetUInt64("a.big", big), 1);
  EXPECT_EQ(big, 1ull << 40);
  // The Node setters change an element's own text, where SetInt and SetString address an
  // attribute.
  EXPECT_EQ(doc->SetStringNode("a.b", "new"), 1);
  EXPECT_EQ(doc->GetTree().get<std::string>("a.b"), "new");
  EXPECT_EQ(doc->SetIntNode("a.c", 3), 1);
  EXPECT_EQ(doc->GetTree().get<int>("a.c"), 3);
  EXPECT_EQ(doc->PutInt("nodot", 1), 0);
  EXPECT_EQ(doc->SetString("nodot", "x"), 0);

  // Removing something that is not there counts as success; for RemoveAttr a path without a dot is
  // a failure.
  EXPECT_EQ(doc->RemoveNode("a.nothing.here"), 1);
  EXPECT_EQ(doc->RemoveAttr("a.x"), 1);
  EXPECT_EQ(doc->GetInt("a.x", x), 0);
  // Removing "x" must match the full name and leave "x2", which begins with the same letter.
  EXPECT_EQ(doc->GetInt("a.x2", x), 1);
  EXPECT_EQ(doc->RemoveAttr("nodot"), 0);
  EXPECT_EQ(doc->RemoveNode("a"), 1);  // a top-level element leaves the document
  EXPECT_TRUE(doc->GetTree().empty());
}

TEST(XmlParseTest, UnsignedFailuresAreLogged) {
  std::vector<std::string>* lines = new std::vector<std::string>;
  // The callback captures nothing, so it reaches the vector through a static pointer.
  static std::vector<std::string>* sink = lines;
  GetLog()->SetEchoCallback([](const char* m) {
    sink->emplace_back(m);
    return 0;
  });
  auto doc = Doc("<a/>");
  std::uint32_t u = 5;
  EXPECT_EQ(doc->GetUInt("plain", u), 0);
  EXPECT_EQ(u, 5u);
  EXPECT_EQ(doc->PutUInt("plain", 1), 0);
  EXPECT_EQ(doc->PutUInt64("plain", 1), 0);
  // Must come before the delete below; a later log line would otherwise be written into the freed
  // vector.
  GetLog()->SetEchoCallback(nullptr);
  EXPECT_EQ(*lines, (std::vector<std::string>{"XMLParse: error read unsigned int from plain\n",
                                              "XMLParse: error WriteXML int to plain\n",
                                              "XMLParse: error WriteXML uint64_t to plain\n"}));
  delete lines;
}

// An item map reads each "item" into a record stored under its key attribute. The names map ties a
// field number to an attribute name, and an attribute that is missing gets the default, here "?".
TEST(XmlParseTest, ItemMaps) {
  auto doc =
      Doc("<r><list><item key=\"k1\" name=\"one\"/><item key=\"k2\"/>"
          "<item key=\"k1\" name=\"dup\"/></list></r>");
  XmlItemNames names = {{0, "name"}, {1, "size"}};
  XmlItemRecords records;
  EXPECT_EQ(doc->GetItemMap("r.missing", names, records, "?"), E_FAIL);
  EXPECT_EQ(doc->GetItemMap("r.list", names, records, "?"), S_OK);
  // Three items but two distinct keys: the first "k1" wins.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records["k1"][0], "one");  // the later duplicate is dropped
  EXPECT_EQ(records["k1"][1], "?");
  EXPECT_EQ(records["k2"][0], "?");

  // The key is written like any other field, so it must be among the names for the items to be
  // found again when read back.
  XmlItemNames writeNames = {{0, "key"}, {1, "name"}};
  XmlItemRecords out = {{"b", {{0, "b"}, {1, "second"}}}, {"a", {{0, "a"}, {1, "first"}}}};
  EXPECT_EQ(doc->SetItemMap("r.list", writeNames, out), S_OK);
  XmlItemRecords back;
  EXPECT_EQ(doc->GetItemMap("r.list", {{0, "name"}}, back, "?"), S_OK);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back["a"][0], "first");
  // The three former items are replaced, not added to; otherwise five would be listed.
  EXPECT_EQ(ChildNames(*doc, "r.list").size(), 2u);
  EXPECT_EQ(doc->SetItemMap("r.none", writeNames, out), E_FAIL);
}

}  // namespace

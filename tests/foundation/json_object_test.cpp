#include "foundation/json_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "tests/support/temp_home.h"

namespace {

TEST(JsonObjectTest, FailedParsesLeaveTheObjectEmpty) {
  struct Case {
    const char* text;
    // A fixed prefix followed by the rest of the input from the point where parsing gave up. For
    // the unclosed "[1, 2" that point is the last element, not the end of the text.
    const char* error;
  } cases[] = {
      {"", "prase json string error at "},
      {"{\"a\":}", "prase json string error at }"},
      {"[1, 2", "prase json string error at 2"},
      {"{\"a\" 1}", "prase json string error at 1}"},
  };
  for (const Case& c : cases) {
    CJsonObject doc("{\"old\":1}");
    EXPECT_FALSE(doc.Parse(c.text)) << c.text;
    EXPECT_TRUE(doc.IsEmpty()) << c.text;
    EXPECT_EQ(doc.GetErrMsg(), c.error) << c.text;
    EXPECT_EQ(doc.ToString(), "");
    // A failed parse leaves no leftover kind or content, so the same instance can be filled again
    // as an object.
    EXPECT_TRUE(doc.Add("k", "v"));
    EXPECT_EQ(doc.ToString(), "{\"k\":\"v\"}") << c.text;
  }
}

// Lookup ignores case and stops at the first match. Add does not check for an existing key, so
// Get, Replace and Delete act on the earlier of two duplicates. Deleting an absent key counts as
// success, but replacing one does not.
TEST(JsonObjectTest, KeysMatchWithoutCaseAndRepeat) {
  CJsonObject doc;
  EXPECT_TRUE(doc.Add("res", 1));
  EXPECT_TRUE(doc.Add("res", 2));
  EXPECT_EQ(doc.ToString(), "{\"res\":1,\"res\":2}");
  std::int32_t value = 0;
  EXPECT_TRUE(doc.Get("RES", value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(doc.Replace("Res", "x"));
  EXPECT_EQ(doc.ToString(), "{\"res\":\"x\",\"res\":2}");  // the member keeps its key text
  EXPECT_TRUE(doc.Delete("rEs"));
  EXPECT_EQ(doc.ToString(), "{\"res\":2}");
  EXPECT_TRUE(doc.Delete("absent"));
  EXPECT_FALSE(doc.Replace("absent", 3));
  EXPECT_EQ(doc.ToString(), "{\"res\":2}");
}

// The spelling decides the type: a fraction or an exponent makes a real, so 5.0 and 1e2 are
// refused as integers although their values are whole. Integers are likewise refused as doubles.
// Even an exponent far beyond the range of a double does not make the parse fail.
TEST(JsonObjectTest, NumbersKeepIntegerOrRealAsWritten) {
  CJsonObject doc(
      "{\"i\":5,\"r\":5.0,\"e\":1e2,\"n\":-3,\"max\":9223372036854775807,"
      "\"umax\":18446744073709551615,\"min\":-9223372036854775808,\"odd\":9007199254740993,"
      "\"huge\":1e400000000000000000000000}");
  ASSERT_FALSE(doc.IsEmpty()) << doc.GetErrMsg();
  struct Case {
    const char* key;
    bool isInteger;
    std::int64_t integer;
  } cases[] = {
      {"i", true, 5},
      {"r", false, 0},
      {"e", false, 0},
      {"n", true, -3},
      {"max", true, std::numeric_limits<std::int64_t>::max()},
      {"min", true, std::numeric_limits<std::int64_t>::min()},
      {"odd", true, 9007199254740993},  // 2^53 + 1: no double holds it
      {"huge", false, 0},
  };
  for (const Case& c : cases) {
    // 7 is a marker that occurs in no row, so a refused Get that wrote to its target would be
    // noticed.
    std::int64_t integer = 7;
    double real = 7;
    EXPECT_EQ(doc.Get(c.key, integer), c.isInteger) << c.key;
    EXPECT_EQ(doc.Get(c.key, real), !c.isInteger) << c.key;
    EXPECT_EQ(integer, c.isInteger ? c.integer : 7) << c.key;
  }
  std::uint64_t unsignedMax = 0;
  // This value does not fit a signed 64-bit integer, so it is checked apart from the table.
  EXPECT_TRUE(doc.Get("umax", unsignedMax));
  EXPECT_EQ(unsignedMax, std::numeric_limits<std::uint64_t>::max());
  std::int32_t cut = 0;
  EXPECT_TRUE(doc.Get("umax", cut));  // cut to the target's width
  // The low 32 bits of the maximum are all ones, which reads as -1 in a signed integer. Narrowing
  // is not reported as a failure.
  EXPECT_EQ(cut, -1);
  // Text and copies keep every digit.
  CJsonObject copy(doc);
  EXPECT_EQ(copy.ToString(), doc.ToString());
  EXPECT_NE(doc.ToString().find("\"odd\":9007199254740993,"), std::string::npos) << doc.ToString();
  EXPECT_NE(doc.ToString().find("\"umax\":18446744073709551615,"), std::string::npos);
}

TEST(JsonObjectTest, WrittenNumbersAreExact) {
  CJsonObject doc;
  doc.Add("min", std::numeric_limits<std::int64_t>::min());
  doc.Add("umax", std::numeric_limits<std::uint64_t>::max());
  doc.Add("odd", std::int64_t{9007199254740993});
  doc.Add("u32", std::numeric_limits<std::uint32_t>::max());
  // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
  // would not give an int.
  doc.Add("neg", std::int32_t{-2147483647 - 1});
  // Prints as 5 without a fraction. The type survives only in this tree: parsing the printed text
  // again would give an integer.
  doc.Add("real", 5.0);
  doc.Add("half", 0.5f);
  EXPECT_EQ(doc.ToString(),
            "{\"min\":-9223372036854775808,\"umax\":18446744073709551615,\"odd\":9007199254740993,"
            "\"u32\":4294967295,\"neg\":-2147483648,\"real\":5,\"half\":0.5}");
  double real = 0;
  EXPECT_TRUE(doc.Get("real", real));  // a real stays a real in its own tree
  std::int32_t integer = 0;
  EXPECT_FALSE(doc.Get("real", integer));
  std::int64_t odd = 0;
  EXPECT_TRUE(doc.Get("odd", odd));
  EXPECT_EQ(odd, 9007199254740993);
}

// The call operator turns scalars into text. Reals get six decimals, or exponent form when very
// small or large: 0.5 gives 0.500000, but 0.0000001 gives 1.000000e-07. Null, containers and
// absent keys all give an empty string, so this call cannot tell them apart.
TEST(JsonObjectTest, ValueAsText) {
  CJsonObject doc(
      "{\"s\":\"text\",\"i\":-12,\"big\":-5000000000,\"u\":18446744073709551615,\"f\":0.5,"
      "\"tiny\":0.0000001,\"large\":2e10,\"t\":true,\"no\":false,\"null\":null,\"o\":{}}");
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {
      {"s", "text"},      {"i", "-12"},   {"big", "-5000000000"}, {"u", "18446744073709551615"},
      {"f", "0.500000"},  {"tiny", "1.000000e-07"}, {"large", "2.000000e+10"},
      {"t", "true"},      {"no", "false"}, {"null", ""}, {"o", ""}, {"absent", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(doc(c.key), c.text) << c.key;
}

// No conversion takes place between strings, booleans and numbers, not even for "5" or 1.
TEST(JsonObjectTest, TypedGetsRefuseOtherTypes) {
  CJsonObject doc("{\"s\":\"5\",\"b\":true,\"i\":1}");
  std::string text = "kept";
  bool flag = false;
  std::int32_t number = 9;
  EXPECT_FALSE(doc.Get("i", text));
  EXPECT_FALSE(doc.Get("s", number));
  EXPECT_FALSE(doc.Get("i", flag));  // 1 is no boolean
  EXPECT_FALSE(doc.Get("b", number));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(number, 9);
  EXPECT_TRUE(doc.Get("b", flag));
  EXPECT_TRUE(flag);
}

TEST(JsonObjectTest, TextForms) {
  CJsonObject doc("{\"a\":1,\"b\":[1,\"x\",{\"c\":null}],\"d\":{\"e\":\"q\\\"b\\\\s\\n\\u0001\"}}");
  EXPECT_EQ(doc.ToString(), "{\"a\":1,\"b\":[1,\"x\",{\"c\":null}],\"d\":{\"e\":\"q\\\"b\\\\s\\n\\u0001\"}}");
  // Members go on lines of their own with a tab after the colon, while arrays stay on one line. An
  // array still counts as a level of depth: "b" sits at one tab, the member of the object inside
  // it at three, and that object's closing brace at two.
  EXPECT_EQ(doc.ToFormattedString(),
            "{\n\t\"a\":\t1,\n\t\"b\":\t[1, \"x\", {\n\t\t\t\"c\":\tnull\n\t\t}],\n"
            "\t\"d\":\t{\n\t\t\"e\":\t\"q\\\"b\\\\s\\n\\u0001\"\n\t}\n}");
  CJsonObject empty;
  EXPECT_EQ(empty.ToFormattedString(), "");
  EXPECT_EQ(JsonQuote("a\"b\\c\n\x01\xc3\xa4"), "\"a\\\"b\\\\c\\n\\u0001\xc3\xa4\"");
}

// The first two messages tell apart a container with no data and one of the wrong kind. A refused
// edit does not turn an empty object into a container.
TEST(JsonObjectTest, ContainerErrors) {
  CJsonObject empty;
  EXPECT_FALSE(empty.Replace("k", 1));
  EXPECT_EQ(empty.GetErrMsg(), "json data is null!");
  EXPECT_FALSE(empty.Delete(0u));
  EXPECT_TRUE(empty.IsEmpty());

  CJsonObject array("[1]");
  EXPECT_FALSE(array.Add("k", 1));
  EXPECT_EQ(array.GetErrMsg(), "not a json object! json array?");
  CJsonObject object("{}");
  EXPECT_FALSE(object.Add(1));
  EXPECT_EQ(object.GetErrMsg(), "not a json array! json object?");
  EXPECT_FALSE(object.Replace(0u, 1));
  std::int32_t value = 0;
  EXPECT_FALSE(object.Get(0u, value));

  CJsonObject target("{}");
  EXPECT_FALSE(target.Add("sub", CJsonObject()));  // an empty value parses as empty text
  EXPECT_EQ(target.GetErrMsg(), "prase json string error at ");
  EXPECT_EQ(target.ToString(), "{}");
}

// A CJsonObject value is copied only once the container is ready: an empty object has become
// one, and a container of the wrong kind says so.
TEST(JsonObjectTest, ObjectValuesMeetTheContainerFirst) {
  const CJsonObject none;
  struct Case {
    const char* name;
    const char* start;  // "" for an empty object
    std::function<bool(CJsonObject&)> change;
    const char* error;
    const char* after;
  } cases[] = {
      {"Add by key on empty", "", [&](CJsonObject& d) { return d.Add("k", none); }, "prase json string error at ", "{}"},
      {"Add by key on an array", "[1]", [&](CJsonObject& d) { return d.Add("k", none); },
       "not a json object! json array?", "[1]"},
      {"append on empty", "", [&](CJsonObject& d) { return d.Add(none); }, "prase json string error at ", "[]"},
      {"AddAsFirst on an object", "{}", [&](CJsonObject& d) { return d.AddAsFirst(none); },
       "not a json array! json object?", "{}"},
      {"Replace by key on empty", "", [&](CJsonObject& d) { return d.Replace("k", none); }, "json data is null!",
       ""},
      {"Replace by index on an object", "{}", [&](CJsonObject& d) { return d.Replace(0u, none); },
       "not a json array! json object?", "{}"},
      {"a key holding a NUL", "{}", [](CJsonObject& d) { return d.Add(std::string("k\0x", 3), 1); },
       "json key holds a NUL!", "{}"},
  };
  for (const Case& c : cases) {
    CJsonObject doc;
    if (*c.start) {
      ASSERT_TRUE(doc.Parse(c.start));
    }
    EXPECT_FALSE(c.change(doc)) << c.name;
    EXPECT_EQ(doc.GetErrMsg(), c.error) << c.name;
    EXPECT_EQ(doc.ToString(), c.after) << c.name;
  }
}

TEST(JsonObjectTest, ArraysGrowAtBothEnds) {
  // Starts empty, so the first Add without a key turns it into an array.
  CJsonObject list;
  EXPECT_TRUE(list.Add(2));
  EXPECT_TRUE(list.AddAsFirst("one"));
  EXPECT_TRUE(list.Add(CJsonObject("{\"k\":true}")));
  EXPECT_TRUE(list.IsArray());
  EXPECT_EQ(list.GetArraySize(), 3);
  EXPECT_EQ(list.ToString(), "[\"one\",2,{\"k\":true}]");
  EXPECT_TRUE(list.Replace(1u, 2.5));
  // Index 3 is one past the end: Replace does not extend the array.
  EXPECT_FALSE(list.Replace(3u, 1));
  EXPECT_TRUE(list.Delete(0u));
  EXPECT_EQ(list.ToString(), "[2.5,{\"k\":true}]");
  CJsonObject element;
  EXPECT_TRUE(list.Get(1u, element));
  EXPECT_EQ(element.ToString(), "{\"k\":true}");
}

// operator[] hands out a cached view whose edits land in the parent's tree. The cache has to
// follow changes to the parent, or a later lookup would return a view of an element that has moved
// or gone.
TEST(JsonObjectTest, ViewsActOnTheParentAndFollowItsChanges) {
  CJsonObject doc("{\"inner\":{\"a\":1},\"list\":[\"x\",\"y\",\"z\"]}");
  EXPECT_TRUE(doc["inner"].Add("b", 2));
  EXPECT_EQ(doc.ToString(), "{\"inner\":{\"a\":1,\"b\":2},\"list\":[\"x\",\"y\",\"z\"]}");
  EXPECT_EQ(&doc["inner"], &doc["inner"]);  // cached

  // A view of a missing member is empty until the member is there.
  EXPECT_TRUE(doc["absent"].IsEmpty());
  // The empty view of "absent" is already cached here; adding the member must displace it, or the
  // next lookup would still find nothing.
  EXPECT_TRUE(doc.Add("absent", CJsonObject("[1]")));
  EXPECT_EQ(doc["absent"].ToString(), "[1]");

  CJsonObject& list = doc["list"];
  EXPECT_EQ(list[0u].ToString(), "\"x\"");
  EXPECT_EQ(list[2u].ToString(), "\"z\"");
  // Elements 0 and 2 have cached views at this point. Removing "x" moves "z" from index 2 to 1, so
  // the cached positions must shift down too, and up again after AddAsFirst.
  EXPECT_TRUE(list.Delete(0u));
  EXPECT_EQ(list[0u].ToString(), "\"y\"");
  EXPECT_EQ(list[1u].ToString(), "\"z\"");
  EXPECT_TRUE(list.AddAsFirst("w"));
  EXPECT_EQ(list[0u].ToString(), "\"w\"");

  // Views under every spelling of the key see the member's new value.
  EXPECT_EQ(doc["INNER"].ToString(), "{\"a\":1,\"b\":2}");
  EXPECT_TRUE(doc.Replace("inner", "flat"));
  EXPECT_EQ(doc["inner"].ToString(), "\"flat\"");
  EXPECT_EQ(doc["INNER"].ToString(), "\"flat\"");
  EXPECT_TRUE(doc.Delete("inner"));
  EXPECT_TRUE(doc["inner"].IsEmpty());
}

// Each case holds a view across a change of the document (the changes fuzzing found) and reads
// it afterwards: the view shows the member as it is then, and the document holds what was done
// through the view.
TEST(JsonObjectTest, ViewsReadTheDocumentAsItIsNow) {
  struct Case {
    const char* name;
    const char* start;
    std::function<std::string(CJsonObject&)> probe;
    const char* seen;
    const char* after;
  } cases[] = {
      {"one member under two spellings", "{\"list\":{\"x\":[1,2]}}",
       [](CJsonObject& d) {
         CJsonObject& upper = d["LIST"];
         EXPECT_EQ(upper["x"].ToString(), "[1,2]");
         d["list"].Delete("x");
         return upper["x"].ToString() + "|" + upper.ToString();
       },
       "|{}", "{\"list\":{}}"},
      {"a deleted key holding a NUL", "{\"\":[1],\"y\":2}",
       [](CJsonObject& d) {
         EXPECT_EQ(d[""].ToString(), "[1]");
         EXPECT_TRUE(d.Delete(std::string("\0x", 2)));  // names no member
         return d[""].ToString();
       },
       "[1]", "{\"\":[1],\"y\":2}"},
      {"a view taken before its member is added", "{}",
       [](CJsonObject& d) {
         EXPECT_TRUE(d["new"].IsEmpty());
         d.Add("new", 5);
         return d["new"].ToString();
       },
       "5", "{\"new\":5}"},
      {"an element view before its element is appended", "[1]",
       [](CJsonObject& d) {
         CJsonObject& second = d[1u];
         d.Add("two");
         return second.ToString();
       },
       "\"two\"", "[1,\"two\"]"},
      {"an element view across AddAsFirst of a plain value", "[10,20]",
       [](CJsonObject& d) {
         CJsonObject& second = d[1u];
         EXPECT_EQ(second.ToString(), "20");
         d.AddAsFirst(5);
         return second.ToString() + (&d[1u] == &second ? "" : " (another view)");
       },
       "10", "[5,10,20]"},
      {"a member's child across Replace with a plain value", "{\"a\":{\"b\":1}}",
       [](CJsonObject& d) {
         CJsonObject& b = d["a"]["b"];
         d.Replace("a", 7);
         return b.ToString() + "|" + d["a"].ToString();
       },
       "|7", "{\"a\":7}"},
      {"Parse through a view", "{\"a\":{\"b\":1},\"c\":2}",
       [](CJsonObject& d) {
         EXPECT_TRUE(d["a"].Parse("5"));
         return d["a"].ToString();
       },
       "5", "{\"a\":5,\"c\":2}"},
      {"Clear on a view", "{\"a\":1,\"c\":2}",
       [](CJsonObject& d) {
         d["A"].Clear();
         return d["a"].ToString();
       },
       "", "{\"c\":2}"},
      {"assignment and Get into views", "{\"a\":1,\"list\":[0]}",
       [](CJsonObject& d) {
         d["a"] = CJsonObject("[1,2]");
         EXPECT_TRUE(CJsonObject("{\"q\":true}").Get("q", d["list"][0u]));
         return d["a"].ToString();
       },
       "[1,2]", "{\"a\":[1,2],\"list\":[true]}"},
      {"Add through views of missing members", "{}",
       [](CJsonObject& d) {
         EXPECT_TRUE(d["new"].Add("x", 1));
         EXPECT_TRUE(d["list"][0u].Add("y", 2));  // the array, then its first element
         EXPECT_FALSE(d["list"][5u].Add("z", 3));  // no element can be made there
         EXPECT_FALSE(d["more"][1u].Add("z", 3));  // nor a list for it
         EXPECT_FALSE(d[std::string("k\0x", 3)].Add("z", 3));
         return d["list"][5u].GetErrMsg() + "|" + d[std::string("k\0x", 3)].GetErrMsg();
       },
       "json data is null!|json key holds a NUL!", "{\"new\":{\"x\":1},\"list\":[{\"y\":2}]}"},
  };
  for (const Case& c : cases) {
    CJsonObject doc(c.start);
    ASSERT_FALSE(doc.IsEmpty()) << c.name;
    EXPECT_EQ(c.probe(doc), c.seen) << c.name;
    EXPECT_EQ(doc.ToString(), c.after) << c.name;
  }
}

// Documents fuzzing found whose printed text read back as another document.
TEST(JsonObjectTest, PrintedTextReadsBackAsPrinted) {
  const auto folder = std::filesystem::path(PELMOR_SOURCE_DIR) / "tests/foundation/fixtures/json";
  int seen = 0;
  for (const auto& fixture : std::filesystem::directory_iterator(folder)) {
    ++seen;
    const std::string name = fixture.path().filename().string();
    const CJsonObject doc(testsupport::ReadFileBytes(fixture.path()));
    ASSERT_FALSE(doc.IsEmpty()) << name;
    for (const std::string& printed : {doc.ToString(), doc.ToFormattedString()}) {
      const CJsonObject again(printed);
      EXPECT_EQ(again.ToString(), doc.ToString()) << name << ": " << printed;
    }
  }
  EXPECT_GE(seen, 2);
  CJsonObject added;
  added.Add("z", -0.0);
  added.Add("f", -0.0f);
  EXPECT_EQ(CJsonObject(added.ToString()).ToString(), added.ToString()) << added.ToString();
}

// Construction from a pointer, copy construction and assignment each give a separate tree, so
// edits on one side stay there. A null pointer gives an empty object.
TEST(JsonObjectTest, CopiesAreDeep) {
  CJsonObject original("{\"a\":{\"b\":1}}");
  CJsonObject copy(&original);
  CJsonObject assigned;
  assigned = original;
  copy["a"].Add("c", 2);
  assigned.Delete("a");
  EXPECT_EQ(original.ToString(), "{\"a\":{\"b\":1}}");
  EXPECT_EQ(copy.ToString(), "{\"a\":{\"b\":1,\"c\":2}}");
  EXPECT_EQ(assigned.ToString(), "{}");
  EXPECT_TRUE(CJsonObject(original) == original);
  EXPECT_FALSE(copy == original);
  EXPECT_TRUE(CJsonObject(static_cast<const CJsonObject*>(nullptr)).IsEmpty());
  // A view copied out of its parent outlives it.
  CJsonObject detached;
  {
    CJsonObject parent("{\"x\":[1,2]}");
    detached = parent["x"];
  }
  EXPECT_EQ(detached.ToString(), "[1,2]");
  // A member taken out and put back under other keys carries no key of its own along.
  CJsonObject doc("{\"user\":{\"mail\":\"a\"},\"list\":[]}");
  CJsonObject user;
  // Get fills user with the member's value but not its name. It can therefore be stored under
  // "user", under "copy" and as an array element without the old key showing up. Replace keeps the
  // member's place, while Add appends after "list".
  ASSERT_TRUE(doc.Get("user", user));
  ASSERT_TRUE(user.Replace("mail", "b"));
  ASSERT_TRUE(doc.Replace("user", user));
  ASSERT_TRUE(doc.Add("copy", user));
  ASSERT_TRUE(doc["list"].Add(user));
  EXPECT_EQ(doc.ToString(), "{\"user\":{\"mail\":\"b\"},\"list\":[{\"mail\":\"b\"}],\"copy\":{\"mail\":\"b\"}}");
}

// The error position must belong to the single parse. With 800 failing parses spread over four
// threads, a position shared between instances could yield a wrong or empty tail.
TEST(JsonObjectTest, FailedParsesOnSeveralThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        CJsonObject doc;
        EXPECT_FALSE(doc.Parse("{\"a\":tru"));
        EXPECT_EQ(doc.GetErrMsg(), "prase json string error at tru");
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace

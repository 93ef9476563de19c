/*
 * Holds an XML document as a Boost property tree and reads, edits, loads and saves it through
 * dotted paths. Text enters by Parse, which LoadFile calls with a file's contents; it must pass
 * WellFormedCheck before the tree's reader sees it, and replaces the old tree only on success.
 * SaveAs writes the tree out, and Save does so with the path that the last successful LoadFile
 * stored. Attribute calls turn "a.b" into "a.<xmlattr>.b" through ToAttributePath, while node and
 * list calls address elements directly. Reads and edits report 1 or 0, but CreateXMLParse and the
 * item-map calls return 0 for success, so results must not be tested alike.
 */
#include "foundation/xml_parse.h"

#include <expat.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <cstring>
#include <sstream>

#include "foundation/jfile.h"
#include "foundation/log.h"
#include "platform/utf.h"
#include "platform/win_error.h"

namespace pt = boost::property_tree;

namespace {

// The child name under which Boost's XML reader and writer keep an element's attributes.
constexpr const char* kAttr = "<xmlattr>";

// Paths are joined with dots and carry no other separator.
pt::ptree::path_type P(const std::string& path) { return pt::ptree::path_type(path, '.'); }

template <class T>
T ReadValue(const pt::ptree& tree, const std::string& path, T failure) {
  try {
    auto value = tree.get_optional<T>(P(path));
    // A missing node and a text that does not convert to T both give the failure value, so a
    // document that really stores that value reads as not read.
    return value ? *value : failure;
  } catch (const std::exception&) {
    return failure;
  }
}

// Collects the "key" attribute of each child element, whatever the child's name. The list is
// emptied first, and a child without a usable key ends the call with 0 while the values before it
// stay in the list.
template <class T>
int GetList(const pt::ptree& tree, const std::string& path, std::vector<T>& list) {
  list.clear();
  try {
    auto node = tree.get_child_optional(P(path));
    if (!node) return 0;
    for (const auto& [name, child] : *node) {
      // The element's own attributes appear as a child too and are not a list entry.
      if (name == kAttr) continue;
      auto value = child.template get_optional<T>(P(std::string(kAttr) + ".key"));
      if (!value) return 0;
      list.push_back(*value);
    }
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

// Replaces the "item" children of an existing element and leaves its attributes and other children
// alone; the new items go behind those. A missing element gives 0, so the callers ending in "At"
// create it first.
template <class T>
int SetList(pt::ptree& tree, const std::string& path, const std::vector<T>& list) {
  try {
    auto node = tree.get_child_optional(P(path));
    if (!node) return 0;
    for (auto it = node->begin(); it != node->end();) {
      // erase returns the next position; advancing an erased iterator would be invalid.
      it = it->first == "item" ? node->erase(it) : std::next(it);
    }
    for (const T& value : list) {
      pt::ptree item;
      item.put(P(std::string(kAttr) + ".key"), value);
      node->push_back({"item", item});
    }
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

// Takes the path in its plain form and adds the attribute marker itself, on its own copy.
template <class T>
int PutAttribute(pt::ptree& tree, std::string path, const T& value) {
  if (!XMLParse::ToAttributePath(path)) return 0;
  try {
    // put overwrites an existing value and creates the elements missing on the way.
    tree.put(P(path), value);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

template <class T>
int SetValue(XMLParse& doc, const std::string& path, const T& value) {
  try {
    // add would append a second child of the same name where one exists, so an existing path is
    // overwritten with put instead.
    if (doc.PathExists(path)) {
      doc.GetTree().put(P(path), value);
    } else {
      doc.GetTree().add(P(path), value);
    }
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

template <class T>
int SetAttribute(XMLParse& doc, std::string path, const T& value) {
  // SetValue takes the path literally, so the marker has to be in it before the call.
  if (!XMLParse::ToAttributePath(path)) return 0;
  return SetValue(doc, path, value);
}

// The tree's reader accepts text that is not XML (a wrong closing tag, two top-level elements,
// a NUL from "&#0;") and recurses once per level, so every text passes a conforming,
// non-recursive parser first, which also bounds the depth.
class WellFormedCheck {
 public:
  // Meant for one run per object, since depth_ and refused_ are not reset; Parse uses a fresh
  // temporary each time. The length is narrowed to int for expat, which is why Parse tests its
  // size limit first.
  bool Run(const char* text, std::size_t length) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) return false;
    parser_ = parser;
    // Expat's callbacks are plain functions and get the object back through this pointer.
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, Start, End);
    XML_SetEntityDeclHandler(parser, EntityDecl);
    // XML_TRUE marks the text as complete, so an element still open at its end is an error.
    const bool parsed =
        XML_Parse(parser, text, static_cast<int>(length), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return parsed && !refused_;
  }

 private:
  void Refuse() {
    refused_ = true;
    // XML_FALSE makes the stop final rather than resumable, and XML_Parse then returns an error.
    XML_StopParser(parser_, XML_FALSE);
  }
  static void Start(void* self, const XML_Char*, const XML_Char**) {
    auto* check = static_cast<WellFormedCheck*>(self);
    // The root counts as depth 1, so exactly kXmlMaxDepth nested elements pass and one more is
    // refused. End lowers the count again, so siblings do not add up.
    if (++check->depth_ > kXmlMaxDepth) check->Refuse();
  }
  static void End(void* self, const XML_Char*) { --static_cast<WellFormedCheck*>(self)->depth_; }
  // The tree's reader knows only the predefined entities; a declared one would read back as
  // its name.
  static void EntityDecl(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<WellFormedCheck*>(self)->Refuse();
  }

  XML_Parser parser_ = nullptr;
  int depth_ = 0;
  bool refused_ = false;
};

}  // namespace

// Cuts at dots and drops empty segments: "a..b." gives "a" and "b". When begin reaches the size
// the last round finds nothing, sets begin past the end and stops.
std::vector<std::string> SplitXmlPath(const std::string& path) {
  std::vector<std::string> segments;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t dot = path.find('.', begin);
    if (dot == std::string::npos) dot = path.size();
    if (dot > begin) segments.push_back(path.substr(begin, dot - begin));
    begin = dot + 1;
  }
  return segments;
}

int CreateXMLParse(std::shared_ptr<IXMLParse>& out) {
  out = std::make_shared<XMLParse>();
  return out ? 0 : E_FAIL;
}

XMLParse::XMLParse() : tree_(std::make_unique<XmlTree>()) {}
// Copies the whole tree, so later edits in either object do not reach the other. The path travels
// along, and Save on the copy writes to the same file.
XMLParse::XMLParse(const XMLParse& other)
    : tree_(std::make_unique<XmlTree>(*other.tree_)),
      filePath_(other.filePath_),
      loaded_(other.loaded_) {}
XMLParse::~XMLParse() = default;

// The caller owns the new object and has to delete it.
IXMLParse* XMLParse::Clone() { return new XMLParse(*this); }

// Puts the marker before the last segment: "cfg.net.port" becomes "cfg.net.<xmlattr>.port".
// Without a dot there is no element to hold the attribute; the path stays unchanged and the result
// is false. It does not notice an existing marker, so it must run once per path.
bool XMLParse::ToAttributePath(std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  path.insert(dot, std::string(".") + kAttr);
  return true;
}

bool XMLParse::PathExists(const std::string& path) const {
  const auto segments = SplitXmlPath(path);
  if (segments.empty()) return false;
  const XmlTree* node = tree_.get();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const XmlTree* next = nullptr;
    for (const auto& [name, child] : *node) {
      // Takes the first child of that name at each level. RemoveNode searches the same way and
      // relies on it.
      if (name == segments[i]) {
        next = &child;
        break;
      }
    }
    if (next == nullptr) return false;
    node = next;
  }
  return true;
}

int XMLParse::GetFloatList(std::string path, std::vector<float>& list) {
  return GetList(*tree_, path, list);
}
int XMLParse::GetIntList(std::string path, std::vector<int>& list) {
  return GetList(*tree_, path, list);
}
int XMLParse::GetStringList(std::string path, std::vector<std::string>& list) {
  return GetList(*tree_, path, list);
}

int XMLParse::GetUInt64(std::string path, std::uint64_t& value) {
  if (!ToAttributePath(path)) {
    WriteLog("XMLParse: error read unsigned int from %s\n", path.c_str());
    return 0;
  }
  // A failed read overwrites value with the marker constant, whereas a path without a dot leaves
  // it untouched.
  value = ReadValue<std::uint64_t>(*tree_, path, kXmlUInt64NotRead);
  return value != kXmlUInt64NotRead ? 1 : 0;
}

int XMLParse::GetUInt(std::string path, std::uint32_t& value) {
  if (!ToAttributePath(path)) {
    WriteLog("XMLParse: error read unsigned int from %s\n", path.c_str());
    return 0;
  }
  value = ReadValue<std::uint32_t>(*tree_, path, kXmlUIntNotRead);
  return value != kXmlUIntNotRead ? 1 : 0;
}

int XMLParse::GetFloat(std::string path, float& value) {
  if (!ToAttributePath(path)) return 0;
  value = ReadValue<float>(*tree_, path, kXmlFloatNotRead);
  // The result tells only that the path had a dot; a failed read shows as kXmlFloatNotRead in
  // value.
  return 1;
}

int XMLParse::GetInt(std::string path, int& value) {
  if (!ToAttributePath(path)) return 0;
  value = ReadValue<int>(*tree_, path, kXmlIntNotRead);
  return value != kXmlIntNotRead ? 1 : 0;
}

int XMLParse::GetString(std::string path, std::string& value) {
  if (!ToAttributePath(path)) return 0;
  // Read into a local first, so that value keeps its old content when nothing was read.
  std::string read = ReadValue<std::string>(*tree_, path, kXmlStringNotRead);
  if (read == kXmlStringNotRead) return 0;
  value = std::move(read);
  return 1;
}

int XMLParse::SetFloatList(std::string path, std::vector<float> list) {
  return SetList(*tree_, path, list);
}
int XMLParse::SetIntList(std::string path, std::vector<int> list) {
  return SetList(*tree_, path, list);
}
int XMLParse::SetStringList(std::string path, std::vector<std::string> list) {
  // A missing element is created through SetStringListAt, which calls SetList itself and so does
  // not come back here. The float and int forms return 0 in this case.
  if (!PathExists(path)) return SetStringListAt(path, std::move(list));
  return SetList(*tree_, path, list);
}

int XMLParse::PutUInt64(std::string path, std::uint64_t value) {
  const std::string given = path;
  if (!ToAttributePath(path)) {
    WriteLog("XMLParse: error WriteXML uint64_t to %s\n", given.c_str());
    return 0;
  }
  // Passes the untouched path, because PutAttribute adds the marker again; the changed one would
  // end up as "a.<xmlattr>.<xmlattr>.b".
  return PutAttribute(*tree_, given, value);
}
int XMLParse::PutUInt(std::string path, std::uint32_t value) {
  const std::string given = path;
  if (!ToAttributePath(path)) {
    WriteLog("XMLParse: error WriteXML int to %s\n", given.c_str());
    return 0;
  }
  return PutAttribute(*tree_, given, value);
}
int XMLParse::PutFloat(std::string path, float value) { return PutAttribute(*tree_, path, value); }
int XMLParse::PutInt(std::string path, int value) { return PutAttribute(*tree_, path, value); }
int XMLParse::PutString(std::string path, std::string value) {
  return PutAttribute(*tree_, path, value);
}

int XMLParse::SetUInt64(std::string path, std::uint64_t value) {
  return SetAttribute(*this, path, value);
}
int XMLParse::SetUInt(std::string path, std::uint32_t value) {
  return SetAttribute(*this, path, value);
}

int XMLParse::SetFloatListAt(std::string path, std::vector<float> list) {
  // An empty text node creates the element, and with it missing parents, so that SetList finds
  // something to fill.
  if (!PathExists(path) && !SetStringNode(path, "")) return 0;
  return SetFloatList(path, std::move(list));
}
// Behaves as its siblings: makes sure the element exists, then sets the list.
int XMLParse::SetIntListAt(std::string path, std::vector<int> list) {
  if (!PathExists(path) && !SetStringNode(path, "")) return 0;
  return SetIntList(path, std::move(list));
}
int XMLParse::SetStringListAt(std::string path, std::vector<std::string> list) {
  if (!PathExists(path) && !SetStringNode(path, "")) return 0;
  return SetList(*tree_, path, list);
}

int XMLParse::SetFloat(std::string path, float value) { return SetAttribute(*this, path, value); }
int XMLParse::SetInt(std::string path, int value) { return SetAttribute(*this, path, value); }
int XMLParse::SetString(std::string path, std::string value) {
  return SetAttribute(*this, path, value);
}
int XMLParse::SetFloatNode(std::string path, float value) { return SetValue(*this, path, value); }
int XMLParse::SetIntNode(std::string path, int value) { return SetValue(*this, path, value); }
int XMLParse::SetStringNode(std::string path, std::string value) {
  return SetValue(*this, path, value);
}

int XMLParse::RemoveAttr(std::string path) {
  if (!ToAttributePath(path)) return 0;
  return RemoveNode(path);
}

int XMLParse::RemoveNode(std::string path) {
  // Nothing to remove counts as done. The test also covers an empty path, so segments has a last
  // entry below, and it guarantees that each search in the loop finds its child before the
  // iterator is used.
  if (!PathExists(path)) return 1;
  auto segments = SplitXmlPath(path);
  const std::string last = segments.back();
  segments.pop_back();
  // A top-level element is removed from the document root.
  XmlTree* parent = tree_.get();
  for (const auto& piece : segments) {
    auto it = std::find_if(parent->begin(), parent->end(),
                           [&](const auto& child) { return child.first == piece; });
    parent = &it->second;
  }
  auto it = std::find_if(parent->begin(), parent->end(),
                         [&](const auto& child) { return child.first == last; });
  // Erases the first child of that name together with everything under it; later ones of the same
  // name stay.
  if (it != parent->end()) parent->erase(it);
  return 1;
}

// The text ends at its first NUL and the length argument is ignored, so callers must pass
// terminated text.
int XMLParse::Parse(const char* text, int /*length*/) {
  if (text == nullptr) return 0;
  const std::size_t length = std::strlen(text);
  if (length > kXmlMaxTextBytes || !WellFormedCheck().Run(text, length)) return 0;
  try {
    std::istringstream stream{std::string(text, length)};
    XmlTree parsed;
    // Drops the blank text between elements; otherwise the indentation written by SaveAs would be
    // read back as content.
    pt::read_xml(stream, parsed, pt::xml_parser::trim_whitespace);
    // Swapped only after a complete read, so a failure keeps the old document. The old nodes die
    // with the local, so references into the tree do not survive a successful Parse.
    tree_->swap(parsed);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

int XMLParse::LoadFile(std::u16string filePath) {
  JFile file;
  if (!file.Open(filePath, JFile::kRead | JFile::kUntranslated)) return 0;
  const std::int64_t length = file.GetLength();
  if (length < 0 || length > static_cast<std::int64_t>(kXmlMaxTextBytes)) {
    file.Close();
    return 0;
  }
  // One byte longer than the file and zero-filled, so the text ends there.
  std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
  const std::int64_t got = file.Read(buffer.data(), length);
  file.Close();
  if (got < 0) return 0;
  if (!Parse(buffer.c_str(), static_cast<int>(buffer.size()))) return 0;
  // Set after Parse has succeeded: a failed load changes neither the document nor the file that
  // Save writes to.
  filePath_ = std::move(filePath);
  loaded_ = 1;
  return 1;
}

int XMLParse::IsLoaded() { return loaded_; }

// With no path stored, SaveAs gets an empty one and returns E_FAIL.
int XMLParse::Save() { return SaveAs(filePath_); }

// Returns 1 when saved, 0 when the tree cannot be written as XML or the file write fails, and
// E_FAIL for an empty path or a file that does not open. E_FAIL is not zero, so success has to be
// tested as 1. The path given here is not stored for Save.
int XMLParse::SaveAs(std::u16string filePath) {
  std::ostringstream out;
  try {
    // The text is built in memory before the file is opened, so a tree that cannot be written
    // leaves an existing file alone.
    pt::write_xml(out, *tree_, pt::xml_writer_make_settings<std::string>('\t', 1, "utf-8"));
  } catch (const std::exception&) {
    return 0;
  }
  if (filePath.empty()) return E_FAIL;
  JFile file;  // creates the missing folders, replaces an existing file
  if (!file.Open(filePath, JFile::kWrite | JFile::kUntranslated)) return E_FAIL;
  const std::string text = out.str();
  const bool written = file.Write(text.data(), static_cast<std::int64_t>(text.size())) ==
                       static_cast<std::int64_t>(text.size());
  // Close runs even after a short write, and its failure counts as a failed save.
  const bool closed = file.Close() == 1;
  return written && closed ? 1 : 0;
}

XmlTree& XMLParse::GetTree() { return *tree_; }

int XMLParse::GetItemMap(std::string path, XmlItemNames names, XmlItemRecords& records,
                         std::string missingText) {
  auto node = tree_->get_child_optional(P(path));
  if (!node) return E_FAIL;
  // Cleared only once the element is found; on E_FAIL the caller's records are unchanged.
  records.clear();
  const int count = static_cast<int>(names.size());
  for (const auto& [name, child] : *node) {
    if (name == kAttr) continue;
    const std::string prefix = std::string(kAttr) + ".";
    std::string key = ReadValue<std::string>(child, prefix + "key", missingText);
    std::map<int, std::string> fields;
    // Indexes run from 0 to the number of names less one, so names should be numbered without
    // gaps: with 0 and 2 named, field 1 gets missingText and name 2 is not read.
    for (int i = 0; i < count; ++i) {
      auto named = names.find(i);
      fields[i] = named == names.end()
                      ? missingText
                      : ReadValue<std::string>(child, prefix + named->second, missingText);
    }
    records.emplace(std::move(key), std::move(fields));
  }
  return S_OK;
}

// Rebuilds the "item" children from the records; other children and attributes stay. The element
// must exist already.
int XMLParse::SetItemMap(std::string path, XmlItemNames names, XmlItemRecords records) {
  auto node = tree_->get_child_optional(P(path));
  if (!node) return E_FAIL;
  for (auto it = node->begin(); it != node->end();) {
    it = it->first == "item" ? node->erase(it) : std::next(it);
  }
  // The record's own key is not written by itself; it reaches the document only as a field whose
  // name is "key".
  for (const auto& [key, fields] : records) {
    pt::ptree item;
    for (const auto& [index, value] : fields) {
      auto named = names.find(index);
      if (named == names.end()) continue;  // a field without a name has nowhere to go
      item.put(P(std::string(kAttr) + "." + named->second), value);
    }
    node->push_back({"item", item});
  }
  return S_OK;
}

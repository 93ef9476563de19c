// The XML document: one in-memory tree filled from text or a file, read and changed through
// dotted paths ("download.url.size" names the attribute size of download.url), written back
// to a file. Values live in attributes; a list is a run of `item` children, each holding its
// value in the "key" attribute. Failures are results and failure values, never exceptions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The tree type, declared here so that Boost stays out of this header.
namespace boost::property_tree {
template <class Key, class Data, class KeyCompare>
class basic_ptree;
typedef basic_ptree<std::string, std::string, std::less<std::string>> ptree;
}  // namespace boost::property_tree

using XmlTree = boost::property_tree::ptree;
using XmlItemNames = std::map<int, std::string>;
using XmlItemRecords = std::map<std::string, std::map<int, std::string>>;

inline constexpr int kXmlIntNotRead = -9999999;
inline constexpr std::uint32_t kXmlUIntNotRead = 999999;
inline constexpr std::uint64_t kXmlUInt64NotRead = 999999;
inline constexpr float kXmlFloatNotRead = -99999.9f;
inline constexpr const char* kXmlStringNotRead = "{__see_it_is_read_string_failed_}";
// Texts longer than this, or with elements nested deeper, are refused by Parse and LoadFile
// before the tree's reader runs.
inline constexpr std::size_t kXmlMaxTextBytes = 4u << 20;
inline constexpr int kXmlMaxDepth = 64;

class IXMLParse {
 public:
  virtual ~IXMLParse() = default;
  // A deep copy, owned by the caller.
  virtual IXMLParse* Clone() = 0;
  virtual int GetFloatList(std::string path, std::vector<float>& list) = 0;
  virtual int GetIntList(std::string path, std::vector<int>& list) = 0;
  virtual int GetStringList(std::string path, std::vector<std::string>& list) = 0;
  virtual int GetUInt64(std::string path, std::uint64_t& value) = 0;
  virtual int GetUInt(std::string path, std::uint32_t& value) = 0;
  virtual int GetFloat(std::string path, float& value) = 0;
  virtual int GetInt(std::string path, int& value) = 0;
  virtual int GetString(std::string path, std::string& value) = 0;
  virtual int SetFloatList(std::string path, std::vector<float> list) = 0;
  virtual int SetIntList(std::string path, std::vector<int> list) = 0;
  virtual int SetStringList(std::string path, std::vector<std::string> list) = 0;
  virtual int PutUInt64(std::string path, std::uint64_t value) = 0;
  virtual int PutUInt(std::string path, std::uint32_t value) = 0;
  virtual int PutFloat(std::string path, float value) = 0;
  virtual int PutInt(std::string path, int value) = 0;
  virtual int PutString(std::string path, std::string value) = 0;
  virtual int SetUInt64(std::string path, std::uint64_t value) = 0;
  virtual int SetUInt(std::string path, std::uint32_t value) = 0;
  virtual int SetFloatListAt(std::string path, std::vector<float> list) = 0;
  virtual int SetIntListAt(std::string path, std::vector<int> list) = 0;
  virtual int SetStringListAt(std::string path, std::vector<std::string> list) = 0;
  virtual int SetFloat(std::string path, float value) = 0;
  virtual int SetInt(std::string path, int value) = 0;
  virtual int SetString(std::string path, std::string value) = 0;
  virtual int SetFloatNode(std::string path, float value) = 0;
  virtual int SetIntNode(std::string path, int value) = 0;
  virtual int SetStringNode(std::string path, std::string value) = 0;
  virtual int RemoveAttr(std::string path) = 0;
  virtual int RemoveNode(std::string path) = 0;
  // Reads the text up to its first NUL; `length` is not consulted. 1, or 0 when the text is not
  // well-formed XML 1.0 (one top-level element, matching tags, character references that are
  // XML characters), declares entities, or passes the bounds above; the tree is then kept.
  virtual int Parse(const char* text, int length) = 0;
  // 0 also for a file longer than kXmlMaxTextBytes, which is not read.
  virtual int LoadFile(std::u16string filePath) = 0;
  virtual int IsLoaded() = 0;
  virtual int Save() = 0;
  // 1; E_FAIL when the file cannot be opened; 0 when writing the XML fails.
  virtual int SaveAs(std::u16string filePath) = 0;
  virtual XmlTree& GetTree() = 0;
  // S_OK, or E_FAIL when the list element is missing.
  virtual int GetItemMap(std::string path, XmlItemNames names, XmlItemRecords& records,
                         std::string missingText) = 0;
  virtual int SetItemMap(std::string path, XmlItemNames names, XmlItemRecords records) = 0;
};

// Stores a new empty document in `out`; 0, or E_FAIL.
int CreateXMLParse(std::shared_ptr<IXMLParse>& out);

class XMLParse : public IXMLParse {
 public:
  XMLParse();
  XMLParse(const XMLParse& other);
  XMLParse& operator=(const XMLParse&) = delete;
  ~XMLParse() override;

  IXMLParse* Clone() override;
  int GetFloatList(std::string path, std::vector<float>& list) override;
  int GetIntList(std::string path, std::vector<int>& list) override;
  int GetStringList(std::string path, std::vector<std::string>& list) override;
  int GetUInt64(std::string path, std::uint64_t& value) override;
  int GetUInt(std::string path, std::uint32_t& value) override;
  int GetFloat(std::string path, float& value) override;
  int GetInt(std::string path, int& value) override;
  int GetString(std::string path, std::string& value) override;
  int SetFloatList(std::string path, std::vector<float> list) override;
  int SetIntList(std::string path, std::vector<int> list) override;
  int SetStringList(std::string path, std::vector<std::string> list) override;
  int PutUInt64(std::string path, std::uint64_t value) override;
  int PutUInt(std::string path, std::uint32_t value) override;
  int PutFloat(std::string path, float value) override;
  int PutInt(std::string path, int value) override;
  int PutString(std::string path, std::string value) override;
  int SetUInt64(std::string path, std::uint64_t value) override;
  int SetUInt(std::string path, std::uint32_t value) override;
  int SetFloatListAt(std::string path, std::vector<float> list) override;
  int SetIntListAt(std::string path, std::vector<int> list) override;
  int SetStringListAt(std::string path, std::vector<std::string> list) override;
  int SetFloat(std::string path, float value) override;
  int SetInt(std::string path, int value) override;
  int SetString(std::string path, std::string value) override;
  int SetFloatNode(std::string path, float value) override;
  int SetIntNode(std::string path, int value) override;
  int SetStringNode(std::string path, std::string value) override;
  int RemoveAttr(std::string path) override;
  int RemoveNode(std::string path) override;
  int Parse(const char* text, int length) override;
  int LoadFile(std::u16string filePath) override;
  int IsLoaded() override;
  int Save() override;
  int SaveAs(std::u16string filePath) override;
  XmlTree& GetTree() override;
  int GetItemMap(std::string path, XmlItemNames names, XmlItemRecords& records,
                 std::string missingText) override;
  int SetItemMap(std::string path, XmlItemNames names, XmlItemRecords records) override;

  // "a.b.c" -> "a.b.<xmlattr>.c"; false for a path without a dot.
  static bool ToAttributePath(std::string& path);
  bool PathExists(const std::string& path) const;

 private:
  std::unique_ptr<XmlTree> tree_;
  std::u16string filePath_;
  int loaded_ = 0;
};

// The names of a dotted path; empty names are dropped.
std::vector<std::string> SplitXmlPath(const std::string& path);

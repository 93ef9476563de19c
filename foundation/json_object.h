// The JSON document: one object holds a JSON object or array (or nothing), parsed from text,
// read and changed by key or index through typed getters and setters, and written as compact
// or indented text. Failures are results, with the text of the last one in GetErrMsg().
//
// Numbers keep the integer/real distinction of the text: a number written without fraction
// and exponent is an integer (64-bit, exact over the whole signed and unsigned range), any
// other number is a real; a zero real has no sign, as "-0" would read back as an integer. Key
// lookup ignores the case of ASCII letters; a key added twice is written twice. An object is
// not for use from two threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct cJSON;  // the tree type, kept out of callers' sight

class CJsonObject {
 public:
  CJsonObject() = default;
  explicit CJsonObject(const std::string& text);
  // A deep copy of `other` when it is not null; empty otherwise.
  explicit CJsonObject(const CJsonObject* other);
  CJsonObject(const CJsonObject& other);
  CJsonObject& operator=(const CJsonObject& other);
  virtual ~CJsonObject();

  // True when both compact texts are equal.
  bool operator==(const CJsonObject& other) const;

  // Clears, then parses `text` into a tree of its own. On failure the object stays empty and
  // the error text is "prase json string error at " and the rest of the text from where the
  // parse stopped.
  bool Parse(const std::string& text);
  // Frees the tree and every child view handed out by operator[]; a view's member is removed.
  void Clear();
  bool IsEmpty() const;
  bool IsArray() const;
  bool IsObject() const;
  // Compact (no white space) and indented (tabs, one member a line) text; empty when empty.
  std::string ToString() const;
  std::string ToFormattedString() const;
  const std::string& GetErrMsg() const { return error_; }

  // The element count of an array, else 0.
  int GetArraySize() const;

  // A view of the member or element, owned by this object: it stays valid until Clear, the
  // destruction of this object, an Add or Replace here of a CJsonObject value under that key or
  // at that index (for index views also an AddAsFirst of one, or an append of one when the
  // view's index is at or past the old end), or a Delete of that key, that index or a lower
  // one. A view holds no item of its own: it is always what the key or index finds in this
  // object's tree now, empty while nothing is there. Everything done through a view acts on
  // this object's tree: Parse, assignment and Get into a view set the member, Clear removes
  // it, and an Add through the view of a missing member makes the member (an element only at
  // the end of the array).
  CJsonObject& operator[](const std::string& key);
  CJsonObject& operator[](unsigned index);
  // The member's value as text: strings as they are, integers in decimal, reals by "%f" (by
  // "%e" below 1e-6 or above 1e9 in magnitude), "true"/"false"; empty for anything else.
  std::string operator()(const std::string& key) const;
  std::string operator()(unsigned index) const;

  // Get: true when the member exists with the matching type (string; integer for the four
  // integer types, cut to the target's width; true/false for bool; real for float and double;
  // any value for CJsonObject, which receives a copy). `value` is unchanged on failure.
  bool Get(const std::string& key, CJsonObject& value) const;
  bool Get(const std::string& key, std::string& value) const;
  bool Get(const std::string& key, std::int32_t& value) const;
  bool Get(const std::string& key, std::uint32_t& value) const;
  bool Get(const std::string& key, std::int64_t& value) const;
  bool Get(const std::string& key, std::uint64_t& value) const;
  bool Get(const std::string& key, bool& value) const;
  bool Get(const std::string& key, float& value) const;
  bool Get(const std::string& key, double& value) const;
  bool Get(unsigned index, CJsonObject& value) const;
  bool Get(unsigned index, std::string& value) const;
  bool Get(unsigned index, std::int32_t& value) const;
  bool Get(unsigned index, std::uint32_t& value) const;
  bool Get(unsigned index, std::int64_t& value) const;
  bool Get(unsigned index, std::uint64_t& value) const;
  bool Get(unsigned index, bool& value) const;
  bool Get(unsigned index, float& value) const;
  bool Get(unsigned index, double& value) const;

  // Add by key appends a member (an empty object first becomes a JSON object); true when the
  // key is then found. Adding an empty CJsonObject fails as a parse of empty text does (after the
  // empty object has become a JSON object). A key holding a NUL names no member: Add refuses
  // it, Get, Replace and Delete find nothing.
  bool Add(const std::string& key, const CJsonObject& value);
  bool Add(const std::string& key, const std::string& value);
  bool Add(const std::string& key, const char* value);
  bool Add(const std::string& key, std::int32_t value);
  bool Add(const std::string& key, std::uint32_t value);
  bool Add(const std::string& key, std::int64_t value);
  bool Add(const std::string& key, std::uint64_t value);
  bool Add(const std::string& key, bool value);
  bool Add(const std::string& key, float value);
  bool Add(const std::string& key, double value);
  bool AddEmptySubObject(const std::string& key);
  bool AddEmptySubArray(const std::string& key);

  // Add by index appends an element (an empty object first becomes a JSON array); AddAsFirst
  // inserts it at the front. True when the element count grew.
  bool Add(const CJsonObject& value);
  bool Add(const std::string& value);
  bool Add(const char* value);
  bool Add(std::int32_t value);
  bool Add(std::uint32_t value);
  bool Add(std::int64_t value);
  bool Add(std::uint64_t value);
  bool Add(bool value);
  bool Add(float value);
  bool Add(double value);
  bool AddAsFirst(const CJsonObject& value);
  bool AddAsFirst(const std::string& value);
  bool AddAsFirst(const char* value);
  bool AddAsFirst(std::int32_t value);
  bool AddAsFirst(std::uint32_t value);
  bool AddAsFirst(std::int64_t value);
  bool AddAsFirst(std::uint64_t value);
  bool AddAsFirst(bool value);
  bool AddAsFirst(float value);
  bool AddAsFirst(double value);

  // Replace the first member with the key (keeping its key text) or the element at the
  // index; false, and the tree unchanged, when there is none.
  bool Replace(const std::string& key, const CJsonObject& value);
  bool Replace(const std::string& key, const std::string& value);
  bool Replace(const std::string& key, const char* value);
  bool Replace(const std::string& key, std::int32_t value);
  bool Replace(const std::string& key, std::uint32_t value);
  bool Replace(const std::string& key, std::int64_t value);
  bool Replace(const std::string& key, std::uint64_t value);
  bool Replace(const std::string& key, bool value);
  bool Replace(const std::string& key, float value);
  bool Replace(const std::string& key, double value);
  bool Replace(unsigned index, const CJsonObject& value);
  bool Replace(unsigned index, const std::string& value);
  bool Replace(unsigned index, const char* value);
  bool Replace(unsigned index, std::int32_t value);
  bool Replace(unsigned index, std::uint32_t value);
  bool Replace(unsigned index, std::int64_t value);
  bool Replace(unsigned index, std::uint64_t value);
  bool Replace(unsigned index, bool value);
  bool Replace(unsigned index, float value);
  bool Replace(unsigned index, double value);

  // Removes the first member with the key, or the element; true also when there is none.
  bool Delete(const std::string& key);
  bool Delete(unsigned index);

 private:
  struct ItemDeleter {
    void operator()(cJSON* item) const;
  };
  using Item = std::unique_ptr<cJSON, ItemDeleter>;

  // The item this object stands for: its own tree, or for a view what the key or index finds
  // in the parent's item now.
  cJSON* Focus() const;
  cJSON* Child(const std::string& key) const;
  cJSON* Child(unsigned index) const;
  // Makes `item` (null: nothing) this object's value, the member's for a view; false, with the
  // error text, when a view's member cannot be made.
  bool Rebind(Item item);
  // Drops the child views, then rebinds: what Clear, Parse and every assignment do.
  bool Assign(Item item);
  // False, with the error text, for a key no item can hold (one with a NUL).
  bool KeyUsable(const std::string& key);
  bool CopyFrom(const CJsonObject& other);
  // The item for a CJsonObject value; null (with the parse error text) for an empty one.
  Item CopyItem(const CJsonObject& value);
  // Get into a CJsonObject: `value` receives a copy of the item.
  static bool CopyItemInto(const cJSON* item, CJsonObject& value);
  bool ObjectReady(bool create);
  bool ArrayReady(bool create);
  bool AddItem(const std::string& key, Item item, bool isObjectValue);
  bool AddItem(Item item, bool atFront, bool isObjectValue);
  bool ReplaceItem(const std::string& key, Item item, bool isObjectValue);
  bool ReplaceItem(unsigned index, Item item, bool isObjectValue);
  void DropKeyView(const std::string& key);
  void DropIndexViews(unsigned from);

  cJSON* owned_ = nullptr;  // never set in a view
  // A view reads through its parent, by key or by index: it keeps no pointer into the tree, so
  // no change of the tree leaves it dangling.
  CJsonObject* parent_ = nullptr;
  bool byIndex_ = false;
  std::string key_;
  unsigned index_ = 0;
  std::string error_;
  std::map<unsigned, std::unique_ptr<CJsonObject>> indexViews_;
  std::map<std::string, std::unique_ptr<CJsonObject>> keyViews_;
};

// `text` as a JSON string literal, quotes included, escaped as the printers escape strings.
std::string JsonQuote(const std::string& text);

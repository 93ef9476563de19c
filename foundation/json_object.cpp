#include "foundation/json_object.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

// Keys match as lookups match them: equal but for the case of ASCII letters.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// cJSON keeps every number as a double and prints some integers from 10^15 up inexactly, so
// an integer lives in a raw item holding its decimal digits, which cJSON prints as they stand;
// a number item is always a real.
constexpr const char* kParseError = "prase json string error at ";
constexpr const char* kNulKeyError = "json key holds a NUL!";

// cJSON records the position of a failed parse in a global; parses run one at a time so two
// threads never write it together.
std::mutex& ParseLock() {
  static std::mutex lock;
  return lock;
}

// The text goes over as a C string, so it ends at its first NUL.
cJSON* MakeString(const std::string& text) { return cJSON_CreateString(text.c_str()); }

cJSON* MakeSigned(std::int64_t value) { return cJSON_CreateRaw(std::to_string(value).c_str()); }
cJSON* MakeUnsigned(std::uint64_t value) { return cJSON_CreateRaw(std::to_string(value).c_str()); }

// The printers write a negative zero as "-0", which would read back as the integer 0: a zero
// real is kept as plain zero so that printed text reads back as it was printed.
double PlainZero(double value) { return value == 0 ? 0.0 : value; }

cJSON* MakeReal(double value) { return cJSON_CreateNumber(PlainZero(value)); }

// The integer's two's-complement bits; false for anything that is not an integer item.
bool IntegerBits(const cJSON* item, std::uint64_t& bits) {
  if (item == nullptr || !cJSON_IsRaw(item) || item->valuestring == nullptr) return false;
  const char* text = item->valuestring;
  char* end = nullptr;
  // The parsers set errno on overflow but do not clear it, so it is reset first. A leading minus
  // picks the signed parser: "-1" gives 0xFFFFFFFFFFFFFFFF. The unsigned one is needed for values
  // above the signed range, up to 18446744073709551615.
  errno = 0;
  bits = text[0] == '-' ? static_cast<std::uint64_t>(std::strtoll(text, &end, 10)) : std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

// Integer items are raw items and fail here, so a member written as 5 cannot be read as a double
// or float, while 5.0 can.
bool RealValue(const cJSON* item, double& value) {
  if (item == nullptr || !cJSON_IsNumber(item)) return false;
  value = item->valuedouble;
  return true;
}

// Number texts in document order, read past strings; the same order as a pre-order walk of
// the numbers in the tree cJSON built from that text.
std::vector<std::string_view> NumberTokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      // Steps over the character after a backslash, so an escaped quote does not end the string.
      // Digits in keys and string values are passed over this way: {"a1":-2.5,"b":[7]} yields
      // "-2.5" and "7".
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      // strchr also finds the terminating NUL of its list, which is why a NUL byte in the text has
      // to be ruled out separately.
      const std::size_t begin = i;
      while (i < text.size() && std::strchr("0123456789+-eE.", text[i]) && text[i] != '\0') ++i;
      tokens.push_back(text.substr(begin, i - begin));
    } else {
      ++i;
    }
  }
  return tokens;
}

// Gives each number what its text says: a fraction or exponent makes a real, anything else an
// integer with the exact digits of the text.
void ClassifyNumbers(cJSON* parent, const std::vector<std::string_view>& tokens, std::size_t& next) {
  for (cJSON* item = parent->child; item != nullptr;) {
    cJSON* following = item->next;
    if (cJSON_IsNumber(item)) {
      if (next >= tokens.size()) return;
      const std::string token(tokens[next++]);
      cJSON* integer = nullptr;
      if (token.find_first_of(".eE") == std::string::npos) {
        errno = 0;
        const std::string digits = token[0] == '-' ? std::to_string(std::strtoll(token.c_str(), nullptr, 10))
                                                   : std::to_string(std::strtoull(token.c_str(), nullptr, 10));
        if (errno == 0) integer = cJSON_CreateRaw(digits.c_str());
      }
      // A real, or an integer beyond 64 bits, keeps only its double.
      if (integer == nullptr) cJSON_SetNumberValue(item, PlainZero(item->valuedouble));
      if (integer != nullptr) {
        integer->string = item->string;  // the key moves over with its allocation
        item->string = nullptr;
        cJSON_ReplaceItemViaPointer(parent, item, integer);
      }
    } else if (cJSON_IsArray(item) || cJSON_IsObject(item)) {
      ClassifyNumbers(item, tokens, next);
    }
    item = following;
  }
}

// The first member whose key matches `key` in any letter case. Item keys are C strings, so a
// key holding a NUL matches none.
cJSON* MemberOf(const cJSON* object, const std::string& key) {
  if (object == nullptr || !cJSON_IsObject(object)) return nullptr;
  for (cJSON* item = object->child; item != nullptr; item = item->next) {
    if (item->string == nullptr || std::strlen(item->string) != key.size()) continue;
    if (SameKey(item->string, key)) return item;
  }
  return nullptr;
}

cJSON* ElementOf(const cJSON* array, unsigned index) {
  if (array == nullptr || !cJSON_IsArray(array) || index > 0x7fffffffu) return nullptr;
  return cJSON_GetArrayItem(array, static_cast<int>(index));
}

// Gives `item` its own copy of the key text `key`.
bool SetKeyText(cJSON* item, const char* key) {
  if (item->string && !(item->type & cJSON_StringIsConst)) cJSON_free(item->string);
  item->type &= ~cJSON_StringIsConst;
  item->string = static_cast<char*>(cJSON_malloc(std::strlen(key) + 1));
  if (item->string == nullptr) return false;
  std::strcpy(item->string, key);
  return true;
}

// A deep copy standing on its own: a member's copy does not keep the member's key.
cJSON* DetachedCopy(const cJSON* item) {
  cJSON* copy = item ? cJSON_Duplicate(item, true) : nullptr;
  if (copy && copy->string) {
    // A constant key is not owned by the item and must not be freed; its flag goes too, so that a
    // key given to the copy later is freed normally.
    if (!(copy->type & cJSON_StringIsConst)) cJSON_free(copy->string);
    copy->string = nullptr;
    copy->type &= ~cJSON_StringIsConst;
  }
  return copy;
}

std::string Printed(const cJSON* item, bool formatted) {
  if (item == nullptr) return {};
  char* text = formatted ? cJSON_Print(item) : cJSON_PrintUnformatted(item);
  if (text == nullptr) return {};
  std::string result(text);
  // The text was allocated by cJSON, so it goes back through cJSON's own free function.
  cJSON_free(text);
  return result;
}

std::string ValueText(const cJSON* item) {
  if (item == nullptr) return {};
  if (cJSON_IsString(item)) return item->valuestring ? item->valuestring : "";
  if (cJSON_IsTrue(item)) return "true";
  if (cJSON_IsFalse(item)) return "false";
  std::uint64_t bits;
  // Integers return their stored digits and never pass through a double.
  if (IntegerBits(item, bits)) return item->valuestring;
  double value;
  if (RealValue(item, value)) {
    char buffer[512];
    // Sizes from 1e-6 to 1e9 print in fixed form and the others with an exponent: 2.5 gives
    // "2.500000", 2e9 gives "2.000000e+09". Zero is below the lower bound and gives
    // "0.000000e+00". The limit also bounds the length of the fixed form.
    const double magnitude = std::fabs(value);
    std::snprintf(buffer, sizeof buffer, magnitude < 1.0e-6 || magnitude > 1.0e9 ? "%e" : "%f", value);
    return buffer;
  }
  // JSON null, arrays and objects end here as empty text, the same result as for a missing item.
  return {};
}

// The typed reads of Get: false, and `value` untouched, unless the item has the type.
template <class T>
bool ReadAs(const cJSON* item, T& value) {  // the four integer types, cut to their width
  // Only the low bits that fit the target are kept: 4294967297 read as a 32-bit integer gives 1,
  // and -1 read as unsigned 32-bit gives 4294967295. No range error is reported.
  std::uint64_t bits;
  if (!IntegerBits(item, bits)) return false;
  value = static_cast<T>(bits);
  return true;
}

bool ReadAs(const cJSON* item, std::string& value) {
  if (item == nullptr || !cJSON_IsString(item)) return false;
  value = item->valuestring;
  return true;
}

// This overload is chosen over the template for bool; the template would accept integer items and
// refuse true and false.
bool ReadAs(const cJSON* item, bool& value) {
  if (item == nullptr || !cJSON_IsBool(item)) return false;
  value = cJSON_IsTrue(item);
  return true;
}

bool ReadAs(const cJSON* item, double& value) { return RealValue(item, value); }

bool ReadAs(const cJSON* item, float& value) {
  double real;
  if (!RealValue(item, real)) return false;
  value = static_cast<float>(real);
  return true;
}

}  // namespace

void CJsonObject::ItemDeleter::operator()(cJSON* item) const { cJSON_Delete(item); }

CJsonObject::CJsonObject(const std::string& text) { Parse(text); }

// A null pointer gives an empty object without an error text, whereas copying an empty object sets
// one.
CJsonObject::CJsonObject(const CJsonObject* other) {
  if (other != nullptr) CopyFrom(*other);
}

CJsonObject::CJsonObject(const CJsonObject& other) { CopyFrom(other); }

CJsonObject& CJsonObject::operator=(const CJsonObject& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

// A view's member stays in the tree when the view goes.
CJsonObject::~CJsonObject() {
  indexViews_.clear();
  keyViews_.clear();
  if (owned_) cJSON_Delete(owned_);
}

// Compares the printed texts, so the order of members and the spelling of keys count. The integer
// 1 and the real 1.0 both print as 1 and compare equal, as do two empty objects.
bool CJsonObject::operator==(const CJsonObject& other) const { return ToString() == other.ToString(); }

bool CJsonObject::CopyFrom(const CJsonObject& other) {
  Item copy(DetachedCopy(other.Focus()));
  if (copy == nullptr) {
    Assign(nullptr);
    error_ = kParseError;  // what a parse of the empty text says
    return false;
  }
  return Assign(std::move(copy));
}

bool CJsonObject::Parse(const std::string& text) {
  // Parsed before anything is cleared, so a view's member keeps its place in the tree.
  const char* end = nullptr;
  Item parsed;
  {
    std::lock_guard guard(ParseLock());
    parsed.reset(cJSON_ParseWithLengthOpts(text.data(), text.size(), &end, false));
  }
  if (parsed == nullptr) {
    Assign(nullptr);
    const std::size_t at = end ? static_cast<std::size_t>(end - text.data()) : 0;
    error_ = kParseError + text.substr(at <= text.size() ? at : text.size());
    return false;
  }
  const std::size_t length = end ? static_cast<std::size_t>(end - text.data()) : text.size();
  std::size_t next = 0;
  cJSON holder{};  // a parent for the root, so it can be classified like any child
  holder.child = parsed.release();
  ClassifyNumbers(&holder, NumberTokens(std::string_view(text).substr(0, length)), next);
  return Assign(Item(holder.child));
}

void CJsonObject::Clear() { Assign(nullptr); }

bool CJsonObject::Assign(Item item) {
  indexViews_.clear();
  keyViews_.clear();
  return Rebind(std::move(item));
}

cJSON* CJsonObject::Focus() const {
  if (parent_ == nullptr) return owned_;
  const cJSON* container = parent_->Focus();
  return byIndex_ ? ElementOf(container, index_) : MemberOf(container, key_);
}

bool CJsonObject::Rebind(Item item) {
  if (parent_ == nullptr) {
    if (owned_) cJSON_Delete(owned_);
    owned_ = item.release();
    return true;
  }
  if (cJSON* current = Focus()) {
    cJSON* container = parent_->Focus();
    if (item == nullptr) {
      cJSON_Delete(cJSON_DetachItemViaPointer(container, current));
      return true;
    }
    if (!byIndex_ && !SetKeyText(item.get(), current->string)) return false;  // the member keeps its key text
    cJSON_ReplaceItemViaPointer(container, current, item.release());
    return true;
  }
  if (item == nullptr) return true;
  // The member is missing: made under the key, or appended when the index is the array's end
  // (the parent first made a container when it is empty).
  if (!byIndex_ && !KeyUsable(key_)) return false;
  const cJSON* elements = parent_->Focus();
  if (byIndex_ && index_ != static_cast<unsigned>(cJSON_IsArray(elements) ? cJSON_GetArraySize(elements) : 0)) {
    error_ = "json data is null!";
    return false;
  }
  const bool ready = byIndex_ ? parent_->ArrayReady(true) : parent_->ObjectReady(true);
  if (!ready) {
    error_ = parent_->error_;
    return false;
  }
  cJSON* container = parent_->Focus();
  const bool added = byIndex_ ? cJSON_AddItemToArray(container, item.get())
                              : cJSON_AddItemToObject(container, key_.c_str(), item.get());
  if (added) item.release();
  return added;
}

bool CJsonObject::KeyUsable(const std::string& key) {
  if (key.find('\0') == std::string::npos) return true;
  error_ = kNulKeyError;
  return false;
}

bool CJsonObject::IsEmpty() const { return Focus() == nullptr; }
bool CJsonObject::IsArray() const { return Focus() && cJSON_IsArray(Focus()); }
bool CJsonObject::IsObject() const { return Focus() && cJSON_IsObject(Focus()); }
std::string CJsonObject::ToString() const { return Printed(Focus(), false); }
std::string CJsonObject::ToFormattedString() const { return Printed(Focus(), true); }

int CJsonObject::GetArraySize() const { return IsArray() ? cJSON_GetArraySize(Focus()) : 0; }

cJSON* CJsonObject::Child(const std::string& key) const { return MemberOf(Focus(), key); }
cJSON* CJsonObject::Child(unsigned index) const { return ElementOf(Focus(), index); }

CJsonObject& CJsonObject::operator[](const std::string& key) {
  auto& view = keyViews_[key];
  if (!view) {
    view = std::make_unique<CJsonObject>();
    view->parent_ = this;
    view->key_ = key;
  }
  return *view;
}

CJsonObject& CJsonObject::operator[](unsigned index) {
  auto& view = indexViews_[index];
  if (!view) {
    view = std::make_unique<CJsonObject>();
    view->parent_ = this;
    view->byIndex_ = true;
    view->index_ = index;
  }
  return *view;
}

std::string CJsonObject::operator()(const std::string& key) const { return ValueText(Child(key)); }
std::string CJsonObject::operator()(unsigned index) const { return ValueText(Child(index)); }

bool CJsonObject::CopyItemInto(const cJSON* item, CJsonObject& value) {
  if (item == nullptr) return false;
  Item copy(DetachedCopy(item));
  if (copy == nullptr) {
    value.Assign(nullptr);
    return false;
  }
  return value.Assign(std::move(copy));
}

bool CJsonObject::Get(const std::string& key, CJsonObject& value) const { return CopyItemInto(Child(key), value); }
bool CJsonObject::Get(const std::string& key, std::string& value) const { return ReadAs(Child(key), value); }
bool CJsonObject::Get(const std::string& key, std::int32_t& value) const { return ReadAs(Child(key), value); }
bool CJsonObject::Get(const std::string& key, std::uint32_t& value) const { return ReadAs(Child(key), value); }
bool CJsonObject::Get(const std::string& key, std::int64_t& value) const { return ReadAs(Child(key), value); }
bool CJsonObject::Get(const std::string& key, std::uint64_t& value) const { return ReadAs(Child(key), value); }
bool CJsonObject::Get(const std::string& key, bool& value) const { return ReadAs(Child(key), value); }
bool CJsonObject::Get(const std::string& key, float& value) const { return ReadAs(Child(key), value); }
bool CJsonObject::Get(const std::string& key, double& value) const { return ReadAs(Child(key), value); }
bool CJsonObject::Get(unsigned index, CJsonObject& value) const { return CopyItemInto(Child(index), value); }
bool CJsonObject::Get(unsigned index, std::string& value) const { return ReadAs(Child(index), value); }
bool CJsonObject::Get(unsigned index, std::int32_t& value) const { return ReadAs(Child(index), value); }
bool CJsonObject::Get(unsigned index, std::uint32_t& value) const { return ReadAs(Child(index), value); }
bool CJsonObject::Get(unsigned index, std::int64_t& value) const { return ReadAs(Child(index), value); }
bool CJsonObject::Get(unsigned index, std::uint64_t& value) const { return ReadAs(Child(index), value); }
bool CJsonObject::Get(unsigned index, bool& value) const { return ReadAs(Child(index), value); }
bool CJsonObject::Get(unsigned index, float& value) const { return ReadAs(Child(index), value); }
bool CJsonObject::Get(unsigned index, double& value) const { return ReadAs(Child(index), value); }

CJsonObject::Item CJsonObject::CopyItem(const CJsonObject& value) {
  if (value.Focus() == nullptr) {
    error_ = kParseError;
    return nullptr;
  }
  // The copy is independent, so adding an object to itself or to a part of itself makes no cycle.
  return Item(DetachedCopy(value.Focus()));
}

bool CJsonObject::ObjectReady(bool create) {
  if (Focus() == nullptr) {
    if (!create) {
      error_ = "json data is null!";
      return false;
    }
    if (!Rebind(Item(cJSON_CreateObject()))) return false;
  }
  if (!cJSON_IsObject(Focus())) {
    error_ = "not a json object! json array?";
    return false;
  }
  return true;
}

bool CJsonObject::ArrayReady(bool create) {
  if (Focus() == nullptr) {
    if (!create) {
      error_ = "json data is null!";
      return false;
    }
    if (!Rebind(Item(cJSON_CreateArray()))) return false;
  }
  if (!cJSON_IsArray(Focus())) {
    error_ = "not a json array! json object?";
    return false;
  }
  return true;
}

bool CJsonObject::AddItem(const std::string& key, Item item, bool isObjectValue) {
  if (!ObjectReady(true) || item == nullptr) return false;
  if (!KeyUsable(key)) return false;
  if (!cJSON_AddItemToObject(Focus(), key.c_str(), item.get())) return false;
  item.release();
  if (isObjectValue) DropKeyView(key);
  return Child(key) != nullptr;
}

bool CJsonObject::AddItem(Item item, bool atFront, bool isObjectValue) {
  if (!ArrayReady(true) || item == nullptr) return false;
  const int before = cJSON_GetArraySize(Focus());
  const bool added = atFront ? cJSON_InsertItemInArray(Focus(), 0, item.get())
                             : cJSON_AddItemToArray(Focus(), item.get());
  if (!added) return false;
  item.release();
  // Views read by index, so the ones kept see the elements now at their index.
  if (isObjectValue) DropIndexViews(atFront ? 0 : static_cast<unsigned>(before));
  return cJSON_GetArraySize(Focus()) > before;
}

bool CJsonObject::ReplaceItem(const std::string& key, Item item, bool isObjectValue) {
  if (!ObjectReady(false) || item == nullptr) return false;
  cJSON* old = Child(key);
  if (old == nullptr) return false;
  if (!SetKeyText(item.get(), old->string)) return false;  // the member keeps its own spelling of the key
  if (isObjectValue) DropKeyView(key);
  cJSON_ReplaceItemViaPointer(Focus(), old, item.release());
  return true;
}

bool CJsonObject::ReplaceItem(unsigned index, Item item, bool isObjectValue) {
  if (!ArrayReady(false) || item == nullptr) return false;
  cJSON* old = Child(index);
  if (old == nullptr) return false;
  if (isObjectValue) indexViews_.erase(index);
  cJSON_ReplaceItemViaPointer(Focus(), old, item.release());
  return true;
}

// Every view whose key matches as lookups do, so none is left on a replaced or removed member.
void CJsonObject::DropKeyView(const std::string& key) {
  std::erase_if(keyViews_, [&](const auto& entry) { return SameKey(entry.first, key); });
}

void CJsonObject::DropIndexViews(unsigned from) {
  indexViews_.erase(indexViews_.lower_bound(from), indexViews_.end());
}

// The typed setters: each makes its item and hands it to one of the item operations.
#define PELMOR_JSON_SETTERS(Type, Make)                                                                      \
  bool CJsonObject::Add(const std::string& key, Type value) { return AddItem(key, Item(Make), false); }     \
  bool CJsonObject::Add(Type value) { return AddItem(Item(Make), false, false); }                           \
  bool CJsonObject::AddAsFirst(Type value) { return AddItem(Item(Make), true, false); }                     \
  bool CJsonObject::Replace(const std::string& key, Type value) { return ReplaceItem(key, Item(Make), false); } \
  bool CJsonObject::Replace(unsigned index, Type value) { return ReplaceItem(index, Item(Make), false); }

// The const char* set is needed beside the std::string one: a string literal would otherwise
// convert to bool in preference to std::string. A null pointer is stored as an empty string.
PELMOR_JSON_SETTERS(const std::string&, MakeString(value))
PELMOR_JSON_SETTERS(const char*, MakeString(value ? value : ""))
PELMOR_JSON_SETTERS(std::int32_t, MakeSigned(value))
PELMOR_JSON_SETTERS(std::uint32_t, MakeUnsigned(value))
PELMOR_JSON_SETTERS(std::int64_t, MakeSigned(value))
PELMOR_JSON_SETTERS(std::uint64_t, MakeUnsigned(value))
PELMOR_JSON_SETTERS(bool, cJSON_CreateBool(value))
PELMOR_JSON_SETTERS(float, MakeReal(value))
PELMOR_JSON_SETTERS(double, MakeReal(value))
#undef PELMOR_JSON_SETTERS

// The container is made ready before the value is copied, so an empty value still leaves an
// empty object a container and an array gives the container's error.
bool CJsonObject::Add(const std::string& key, const CJsonObject& value) {
  if (!ObjectReady(true)) return false;
  Item item = CopyItem(value);
  return item && AddItem(key, std::move(item), true);
}

bool CJsonObject::Add(const CJsonObject& value) {
  if (!ArrayReady(true)) return false;
  Item item = CopyItem(value);
  return item && AddItem(std::move(item), false, true);
}

bool CJsonObject::AddAsFirst(const CJsonObject& value) {
  if (!ArrayReady(true)) return false;
  Item item = CopyItem(value);
  return item && AddItem(std::move(item), true, true);
}

bool CJsonObject::Replace(const std::string& key, const CJsonObject& value) {
  if (!ObjectReady(false)) return false;
  Item item = CopyItem(value);
  return item && ReplaceItem(key, std::move(item), true);
}

bool CJsonObject::Replace(unsigned index, const CJsonObject& value) {
  if (!ArrayReady(false)) return false;
  Item item = CopyItem(value);
  return item && ReplaceItem(index, std::move(item), true);
}

bool CJsonObject::AddEmptySubObject(const std::string& key) {
  // The new member can be filled afterwards through operator[], because adding it drops any view
  // cached while the key was missing.
  Item item(cJSON_CreateObject());
  if (!item) {
    error_ = "create sub empty object error!";
    return false;
  }
  return AddItem(key, std::move(item), true);
}

bool CJsonObject::AddEmptySubArray(const std::string& key) {
  Item item(cJSON_CreateArray());
  if (!item) {
    error_ = "create sub empty array error!";
    return false;
  }
  return AddItem(key, std::move(item), true);
}

bool CJsonObject::Delete(const std::string& key) {
  if (!ObjectReady(false)) return false;
  if (cJSON* member = Child(key)) cJSON_Delete(cJSON_DetachItemViaPointer(Focus(), member));
  DropKeyView(key);
  return true;
}

bool CJsonObject::Delete(unsigned index) {
  if (!ArrayReady(false)) return false;
  if (cJSON* element = Child(index)) cJSON_Delete(cJSON_DetachItemViaPointer(Focus(), element));
  DropIndexViews(index);
  return true;
}

std::string JsonQuote(const std::string& text) {
  // Borrows cJSON's printer for the quotes and escapes: a"b comes back as "a\"b". The text ends at
  // its first NUL, and a failed item creation gives a pair of quotes.
  cJSON* item = cJSON_CreateString(text.c_str());
  std::string quoted = item ? Printed(item, false) : std::string("\"\"");
  cJSON_Delete(item);
  return quoted;
}

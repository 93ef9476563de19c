/*
 * Wraps a cJSON tree: text is parsed, its integers are rewritten as raw items, and reads, edits
 * and printing then work on the item that Focus() yields. An object either owns its tree through
 * owned_, or is a view made by operator[] that points through borrowed_ into its parent's tree and
 * does not free it. Views are cached by key and by index, so an edit that frees or moves an item
 * has to drop the views on it. Reads go through Child and then convert by item type; writes build
 * an Item that owns the new node until cJSON has taken it.
 */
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

// cJSON keeps every number as a double and prints some integers from 10^15 up inexactly, so
// an integer lives in a raw item holding its decimal digits, which cJSON prints as they stand;
// a number item is always a real.
constexpr const char* kParseError = "prase json string error at ";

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

// A whole value such as 5.0 still makes a number item, so the integer reads refuse it. Printed as
// 5 and parsed again, it comes back as an integer item.
cJSON* MakeReal(double value) { return cJSON_CreateNumber(value); }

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
    // Taken before the item can be replaced, because the replacement frees it. `next` is shared by
    // reference with the recursive calls, so exactly one token is used up per number across the
    // whole tree.
    cJSON* following = item->next;
    if (cJSON_IsNumber(item)) {
      if (next >= tokens.size()) return;
      const std::string token(tokens[next++]);
      cJSON* integer = nullptr;
      if (token.find_first_of(".eE") == std::string::npos) {
        // An integer outside its 64-bit range sets errno and leaves `integer` null, so the number
        // item stays. 18446744073709551616 is thus kept as a real, while 18446744073709551615
        // becomes a raw item.
        errno = 0;
        const std::string digits = token[0] == '-' ? std::to_string(std::strtoll(token.c_str(), nullptr, 10))
                                                   : std::to_string(std::strtoull(token.c_str(), nullptr, 10));
        if (errno == 0) integer = cJSON_CreateRaw(digits.c_str());
      }
      // A real, or an integer beyond 64 bits, keeps only its double.
      if (integer != nullptr) {
        // Clearing the old pointer keeps the key from being freed along with the replaced item.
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

CJsonObject::~CJsonObject() { Clear(); }

// Compares the printed texts, so the order of members and the spelling of keys count. The integer
// 1 and the real 1.0 both print as 1 and compare equal, as do two empty objects.
bool CJsonObject::operator==(const CJsonObject& other) const { return ToString() == other.ToString(); }

bool CJsonObject::CopyFrom(const CJsonObject& other) {
  // The copy is made before Clear, because `other` may be a view into this object's own tree and
  // would be destroyed with it. When this object is itself a view, it stops pointing into its
  // parent and owns the copy; the parent's tree is unchanged.
  cJSON* copy = DetachedCopy(other.Focus());
  Clear();
  if (copy == nullptr) {
    error_ = kParseError;  // what a parse of the empty text says
    return false;
  }
  owned_ = copy;
  return true;
}

bool CJsonObject::Parse(const std::string& text) {
  Clear();
  const char* end = nullptr;
  std::lock_guard guard(ParseLock());
  owned_ = cJSON_ParseWithLengthOpts(text.data(), text.size(), &end, false);
  if (owned_ == nullptr) {
    // On failure `end` points to where parsing stopped, and the message quotes the text from there
    // on: for {"a":x} it ends in "x}". The position is held within the text before substr uses it.
    const std::size_t at = end ? static_cast<std::size_t>(end - text.data()) : 0;
    error_ = kParseError + text.substr(at <= text.size() ? at : text.size());
    return false;
  }
  // Text after the root value is accepted, as the last argument of the parse call is false. Only
  // the part cJSON consumed is scanned for numbers: from "[1] 2" just "[1]".
  const std::size_t parsed = end ? static_cast<std::size_t>(end - text.data()) : text.size();
  std::size_t next = 0;
  cJSON holder{};  // a parent for the root, so it can be classified like any child
  holder.child = owned_;
  ClassifyNumbers(&holder, NumberTokens(std::string_view(text).substr(0, parsed)), next);
  // A root that is a bare integer was replaced and its old item freed, so the root pointer must be
  // read back from the holder.
  owned_ = holder.child;
  return true;
}

void CJsonObject::Clear() {
  // Views go before the tree they point into. Their destructors run this same method, which
  // deletes only owned_, so a borrowed item is not freed twice.
  indexViews_.clear();
  keyViews_.clear();
  if (owned_) cJSON_Delete(owned_);
  owned_ = nullptr;
  borrowed_ = nullptr;
}

bool CJsonObject::IsEmpty() const { return Focus() == nullptr; }
bool CJsonObject::IsArray() const { return Focus() && cJSON_IsArray(Focus()); }
bool CJsonObject::IsObject() const { return Focus() && cJSON_IsObject(Focus()); }
std::string CJsonObject::ToString() const { return Printed(Focus(), false); }
std::string CJsonObject::ToFormattedString() const { return Printed(Focus(), true); }

int CJsonObject::GetArraySize() const { return IsArray() ? cJSON_GetArraySize(Focus()) : 0; }

const cJSON* CJsonObject::Child(const std::string& key) const {
  const cJSON* focus = Focus();
  if (focus == nullptr || !cJSON_IsObject(focus)) return nullptr;
  // This lookup ignores letter case and returns the first match, so "Name" finds a member "name".
  // DropKeyView has to compare keys the same way.
  return cJSON_GetObjectItem(focus, key.c_str());
}

const cJSON* CJsonObject::Child(unsigned index) const {
  const cJSON* focus = Focus();
  // Larger indexes would turn negative in the cast to int.
  if (focus == nullptr || !cJSON_IsArray(focus) || index > 0x7fffffffu) return nullptr;
  return cJSON_GetArrayItem(focus, static_cast<int>(index));
}

CJsonObject& CJsonObject::operator[](const std::string& key) {
  // The lookup runs once per key and its result is kept, even when nothing was found; later calls
  // return the same view until an edit drops it. A reference handed out here ends with its view,
  // so it must not be held across such an edit.
  auto& view = keyViews_[key];
  if (!view) {
    view = std::make_unique<CJsonObject>();
    view->borrowed_ = const_cast<cJSON*>(Child(key));
  }
  return *view;
}

CJsonObject& CJsonObject::operator[](unsigned index) {
  // The view stays tied to the item found at this index, not to the position, so edits that shift
  // elements must drop the views behind them.
  auto& view = indexViews_[index];
  if (!view) {
    view = std::make_unique<CJsonObject>();
    view->borrowed_ = const_cast<cJSON*>(Child(index));
  }
  return *view;
}

std::string CJsonObject::operator()(const std::string& key) const { return ValueText(Child(key)); }
std::string CJsonObject::operator()(unsigned index) const { return ValueText(Child(index)); }

bool CJsonObject::CopyItemInto(const cJSON* item, CJsonObject& value) {
  if (item == nullptr) return false;
  // Copied before `value` is cleared, since the item may lie in the tree of `value` itself. With a
  // missing item `value` is left as it was.
  cJSON* copy = DetachedCopy(item);
  value.Clear();
  value.owned_ = copy;
  return copy != nullptr;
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
  // Adding may start from an empty object, which then becomes a JSON object; replacing and
  // deleting may not, and set the error instead. An existing array is refused in both cases.
  if (Focus() == nullptr) {
    if (!create) {
      error_ = "json data is null!";
      return false;
    }
    owned_ = cJSON_CreateObject();
  }
  if (!cJSON_IsObject(Focus())) {
    error_ = "not a json object! json array?";
    return false;
  }
  return true;
}

// The counterpart of ObjectReady for element operations: adding to an empty object starts an
// array, so the first Add decides which of the two kinds the object becomes.
bool CJsonObject::ArrayReady(bool create) {
  if (Focus() == nullptr) {
    if (!create) {
      error_ = "json data is null!";
      return false;
    }
    owned_ = cJSON_CreateArray();
  }
  if (!cJSON_IsArray(Focus())) {
    error_ = "not a json array! json object?";
    return false;
  }
  return true;
}

bool CJsonObject::AddItem(const std::string& key, Item item, bool isObjectValue) {
  if (!ObjectReady(true) || item == nullptr) return false;
  if (!cJSON_AddItemToObject(Focus(), key.c_str(), item.get())) return false;
  // Ownership is let go only after cJSON has accepted the item; on the failed return above, the
  // holder still deletes it. A key that already exists is not replaced: the new member is appended
  // and lookups keep finding the first.
  item.release();
  if (isObjectValue) DropKeyView(key);
  return Child(key) != nullptr;
}

bool CJsonObject::AddItem(Item item, bool atFront, bool isObjectValue) {
  if (!ArrayReady(true) || item == nullptr) return false;
  // The old size is also the index of an appended element. With three elements the new one gets
  // index 3, and a view cached there while it was missing is dropped below.
  const int before = cJSON_GetArraySize(Focus());
  const bool added = atFront ? cJSON_InsertItemInArray(Focus(), 0, item.get())
                             : cJSON_AddItemToArray(Focus(), item.get());
  if (!added) return false;
  item.release();
  // Views are cached by index: an insert at the front moves every element, whatever its type.
  if (atFront)
    DropIndexViews(0);
  else if (isObjectValue)
    DropIndexViews(static_cast<unsigned>(before));
  return cJSON_GetArraySize(Focus()) > before;
}

bool CJsonObject::ReplaceItem(const std::string& key, Item item) {
  if (!ObjectReady(false) || item == nullptr) return false;
  cJSON* old = cJSON_GetObjectItem(Focus(), key.c_str());
  if (old == nullptr) return false;
  // cJSON_ReplaceItemViaPointer does not set a key, so the new item must carry one before it goes
  // in. Returning on a failed allocation leaves the old member in place and lets the holder delete
  // the new item.
  if (item->string && !(item->type & cJSON_StringIsConst)) cJSON_free(item->string);
  item->type &= ~cJSON_StringIsConst;
  item->string = static_cast<char*>(cJSON_malloc(std::strlen(old->string) + 1));
  if (item->string == nullptr) return false;
  std::strcpy(item->string, old->string);  // the member keeps its own spelling of the key
  // A view of the replaced member would point into the freed item, whatever the new value.
  DropKeyView(key);
  cJSON_ReplaceItemViaPointer(Focus(), old, item.release());
  return true;
}

bool CJsonObject::ReplaceItem(unsigned index, Item item) {
  if (!ArrayReady(false) || item == nullptr) return false;
  cJSON* old = const_cast<cJSON*>(Child(index));
  if (old == nullptr) return false;
  // The other elements keep their positions and items, so only this index loses its view.
  indexViews_.erase(index);
  cJSON_ReplaceItemViaPointer(Focus(), old, item.release());
  return true;
}

// Every view whose key matches as lookups do, so none is left on a replaced or removed member.
void CJsonObject::DropKeyView(const std::string& key) {
  const auto same = [&key](const std::string& other) {
    if (other.size() != key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(key[i])) != std::tolower(static_cast<unsigned char>(other[i])))
        return false;
    }
    return true;
  };
  // Several views can stand for one member, since the cache tells "Name" and "name" apart while
  // the lookup does not; both are erased.
  std::erase_if(keyViews_, [&](const auto& entry) { return same(entry.first); });
}

void CJsonObject::DropIndexViews(unsigned from) {
  // Relies on the cache being ordered by index: everything from `from` to the end goes, and
  // earlier views stay.
  indexViews_.erase(indexViews_.lower_bound(from), indexViews_.end());
}

// The typed setters: each makes its item and hands it to one of the item operations.
#define PELMOR_JSON_SETTERS(Type, Make)                                                                      \
  bool CJsonObject::Add(const std::string& key, Type value) { return AddItem(key, Item(Make), false); }     \
  bool CJsonObject::Add(Type value) { return AddItem(Item(Make), false, false); }                           \
  bool CJsonObject::AddAsFirst(Type value) { return AddItem(Item(Make), true, false); }                     \
  bool CJsonObject::Replace(const std::string& key, Type value) { return ReplaceItem(key, Item(Make)); }    \
  bool CJsonObject::Replace(unsigned index, Type value) { return ReplaceItem(index, Item(Make)); }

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

bool CJsonObject::Add(const std::string& key, const CJsonObject& value) {
  // The value is copied before anything is changed, so it may be a view of this same tree. Later
  // changes to `value` do not reach the stored copy.
  Item item = CopyItem(value);
  return item && AddItem(key, std::move(item), true);
}

bool CJsonObject::Add(const CJsonObject& value) {
  Item item = CopyItem(value);
  return item && AddItem(std::move(item), false, true);
}

bool CJsonObject::AddAsFirst(const CJsonObject& value) {
  Item item = CopyItem(value);
  return item && AddItem(std::move(item), true, true);
}

bool CJsonObject::Replace(const std::string& key, const CJsonObject& value) {
  Item item = CopyItem(value);
  return item && ReplaceItem(key, std::move(item));
}

bool CJsonObject::Replace(unsigned index, const CJsonObject& value) {
  Item item = CopyItem(value);
  return item && ReplaceItem(index, std::move(item));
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
  // True means that this is a JSON object, not that the key was there; a missing key changes
  // nothing in the tree.
  cJSON_DeleteItemFromObject(Focus(), key.c_str());
  DropKeyView(key);
  return true;
}

bool CJsonObject::Delete(unsigned index) {
  if (!ArrayReady(false)) return false;
  // Deleting index 1 of three elements moves the last from 2 to 1, so the views from 1 on are
  // dropped. An index past the end still returns true.
  if (index <= 0x7fffffffu) cJSON_DeleteItemFromArray(Focus(), static_cast<int>(index));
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

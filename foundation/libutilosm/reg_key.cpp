/*
 * Wraps one registry key and reports results as Windows error codes, with -1 of its own for a
 * value of the wrong type or a multi-string it cannot read or write. Create, Open and OpenEx open
 * into a local key and pass it through Adopt; the other key operations then work on the key it
 * holds. A null name is treated as "", which for values means the default one. Two operations
 * recurse: DeleteTree removes a branch from the bottom up, and CopyTreeTo copies one from the top
 * down. The class text belongs to no single object and has its own lock.
 */
#include "foundation/libutilosm/reg_key.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/reg_records.h"
#include "foundation/registry.h"
#include "platform/win_error.h"

namespace libutilosm {
namespace {

namespace reg = platform::reg;

// The largest value, in bytes, that ValueReadable accepts.
constexpr std::uint32_t kReadableCapacity = 10000;
constexpr int kMaxTreeDepth = 512;  // the registry's own nesting limit

std::mutex g_classTextLock;
std::string g_classText;

const char* OrEmpty(const char* text) { return text ? text : ""; }

// The program's own view, as for the installer's keys.
platform::RegView View() { return DefaultRegView(); }

// `top` is where the whole copy goes: when it lies inside the source it is passed over, so
// the copy does not copy itself.
long CopyTree(const platform::RegKey& source, const platform::RegKey& destination,
              const platform::RegKey& top, int depth) {
  if (!source.IsOpen() || !destination.IsOpen()) return ERROR_INVALID_HANDLE;
  // The top of the copy has depth 0, so a branch is refused on reaching 513.
  if (depth > kMaxTreeDepth) return ERROR_INVALID_PARAMETER;
  // All names are collected before any key is created, because the destination may lie inside the
  // source and new keys would shift the indexes during the enumeration.
  std::vector<std::string> names;
  std::string name;
  for (std::uint32_t i = 0; reg::EnumKey(source, i, name) == ERROR_SUCCESS; ++i)
    names.push_back(name);
  for (const auto& child : names) {
    platform::RegKey from, to;
    // A child that cannot be opened or created is passed over and the copy goes on. A value that
    // cannot be written, at whatever depth, ends the whole copy with its error, and what was
    // copied by then stays.
    if (reg::Open(source, child, platform::RegAccess::Read, View(), from) != ERROR_SUCCESS ||
        reg::SameKey(from, top))
      continue;
    if (reg::Create(destination, child, View(), to) != ERROR_SUCCESS) continue;
    if (long result = CopyTree(from, to, top, depth + 1)) return result;
  }
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; reg::EnumValue(source, i, name, type, data) == ERROR_SUCCESS; ++i) {
    if (auto result = reg::SetValue(destination, name, type, data.data(), data.size()))
      return static_cast<long>(result);
  }
  return ERROR_SUCCESS;
}

}  // namespace

long CMyRegKey::Adopt(std::uint32_t result, platform::RegKey&& opened) {
  // After a failure the object still holds the key it had before.
  if (result == ERROR_SUCCESS) key_ = std::move(opened);
  return static_cast<long>(result);
}

long CMyRegKey::Create(const platform::RegKey& root, const char* subKey) {
  platform::RegKey opened;
  // std::move is only a cast here and nothing is moved until Adopt runs, so it does not matter
  // which argument is evaluated first.
  return Adopt(reg::Create(root, OrEmpty(subKey), View(), opened), std::move(opened));
}

long CMyRegKey::Open(const platform::RegKey& root, const char* subKey) {
  platform::RegKey opened;
  auto result = reg::Open(root, OrEmpty(subKey), platform::RegAccess::ReadWrite, View(), opened);
  // A key the user may only read still opens, and it is the later writes that fail. Other errors,
  // such as a missing key, are returned without a second try.
  if (result == ERROR_ACCESS_DENIED)
    result = reg::Open(root, OrEmpty(subKey), platform::RegAccess::Read, View(), opened);
  return Adopt(result, std::move(opened));
}

long CMyRegKey::OpenEx(const platform::RegKey& root, const char* subKey, std::uint32_t access) {
  platform::RegKey opened;
  // The mask decides both the access and the registry view, with the program's own view as the
  // fallback.
  const auto result = reg::Open(root, OrEmpty(subKey), platform::AccessFromMask(access),
                                platform::ViewFromMask(access, View()), opened);
  return Adopt(result, std::move(opened));
}

long CMyRegKey::Close() {
  key_ = platform::RegKey();
  return ERROR_SUCCESS;
}

long CMyRegKey::DeleteSubKey(const char* subKey) {
  return static_cast<long>(reg::DeleteKey(key_, OrEmpty(subKey), View()));
}

long CMyRegKey::DeleteValue(const char* name) {
  return static_cast<long>(reg::DeleteValue(key_, OrEmpty(name)));
}

long CMyRegKey::DeleteTree(const char* subKey) {
  platform::RegKey tree;
  if (auto result = reg::Open(key_, OrEmpty(subKey), platform::RegAccess::ReadWrite, View(), tree))
    return static_cast<long>(result);
  platform::RegKeyInfo info;
  if (auto result = reg::QueryInfo(tree, info)) return static_cast<long>(result);
  // A second object on the same key, so that the recursive call finds the subkeys below its own
  // key_.
  CMyRegKey below;
  below.key_ = tree;
  for (std::uint32_t i = 0; i < info.subKeys; ++i) {
    std::string first;
    // The index stays 0 because each round deletes the first subkey and the rest move up. With a,
    // b and c, three rounds read a, b and c; a rising index would miss b.
    if (auto result = reg::EnumKey(tree, 0, first)) return static_cast<long>(result);
    if (long result = below.DeleteTree(first.c_str())) return result;
  }
  // The key goes last, since Windows refuses to delete one that still has subkeys. After an error
  // further up, the subkeys already deleted stay deleted.
  return static_cast<long>(reg::DeleteKey(key_, OrEmpty(subKey), View()));
}

long CMyRegKey::QueryValue(const char* name, void* buffer, std::uint32_t& size) {
  std::vector<std::uint8_t> data;
  // No type is asked for, so a value of any type is returned as raw bytes, unlike in QueryString
  // and QueryDword.
  if (auto result = reg::QueryValue(key_, OrEmpty(name), nullptr, &data))
    return static_cast<long>(result);
  return static_cast<long>(reg::CopyValueOut(data, buffer, size));
}

long CMyRegKey::QueryString(const char* name, char* buffer, std::uint32_t& size) {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  if (auto result = reg::QueryValue(key_, OrEmpty(name), &type, &data))
    return static_cast<long>(result);
  // Tested before the copy, so with a wrong type the buffer and size stay as they were. The flag
  // tells the caller what the -1 means.
  if (!reg::IsTextType(type)) {
    typeMismatch_ = true;
    return -1;
  }
  return static_cast<long>(reg::CopyTextOut(std::move(data), buffer, size));
}

long CMyRegKey::QueryDword(const char* name, int& value) {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  if (auto result = reg::QueryValue(key_, OrEmpty(name), &type, &data))
    return static_cast<long>(result);
  // Stored even when the type is wrong, as the read does.
  if (auto result = reg::DwordOut(data, value)) return static_cast<long>(result);
  // Only a REG_DWORD of exactly 4 bytes succeeds. As `value` may have been filled by now, the
  // caller has to go by the result and not by a changed value.
  if (type != REG_DWORD || data.size() != sizeof value) {
    typeMismatch_ = true;
    return -1;
  }
  return ERROR_SUCCESS;
}

long CMyRegKey::SetString(const char* name, const char* text) {
  const char* value = OrEmpty(text);
  // The terminator is stored with the text: "abc" takes 4 bytes, and a null text is stored as an
  // empty string of 1 byte.
  return static_cast<long>(
      reg::SetValue(key_, OrEmpty(name), REG_SZ, value, std::strlen(value) + 1));
}

long CMyRegKey::SetDword(const char* name, int value) {
  return static_cast<long>(reg::SetValue(key_, OrEmpty(name), REG_DWORD, &value, sizeof value));
}

long CMyRegKey::SetBinary(const char* name, const void* data, std::uint32_t length) {
  return static_cast<long>(reg::SetValue(key_, OrEmpty(name), REG_BINARY, data, length));
}

long CMyRegKey::QueryDefaultString(const char* subKey, char* buffer, std::uint32_t& size) {
  platform::RegKey key;
  if (auto result = reg::Open(key_, OrEmpty(subKey), platform::RegAccess::Read, View(), key))
    return static_cast<long>(result);
  std::vector<std::uint8_t> data;
  // The empty name is the key's default value. Its type is not tested, so data of another type is
  // copied out as text too.
  if (auto result = reg::QueryValue(key, "", nullptr, &data)) return static_cast<long>(result);
  return static_cast<long>(reg::CopyTextOut(std::move(data), buffer, size));
}

long CMyRegKey::SetDefaultString(const char* subKey, const char* text) {
  platform::RegKey key;
  // Creates the subkey when it is missing, whereas QueryDefaultString fails in that case.
  if (auto result = reg::Create(key_, OrEmpty(subKey), View(), key))
    return static_cast<long>(result);
  const char* value = OrEmpty(text);
  return static_cast<long>(reg::SetValue(key, "", REG_SZ, value, std::strlen(value) + 1));
}

// The number has no effect; the length is taken from the text's terminator.
long CMyRegKey::SetDefaultString(const char* subKey, const char* text, std::uint32_t) {
  return SetDefaultString(subKey, text);
}

long CMyRegKey::QueryInfo(RegKeyInfo& info) { return regrecords::QueryInfoInto(key_, info); }

long CMyRegKey::EnumKey(std::uint32_t index, char (&name)[256]) {
  return regrecords::EnumKeyName(key_, index, name);
}

long CMyRegKey::EnumValue(std::uint32_t index, RegValueInfo& value) {
  return regrecords::EnumValueInto(key_, index, value, sizeof value.name);
}

bool CMyRegKey::ValueReadable(const char* name) {
  std::vector<std::uint8_t> data;
  // A value of 10000 bytes counts as readable; one of 10001 does not, although it exists.
  return reg::QueryValue(key_, OrEmpty(name), nullptr, &data) == ERROR_SUCCESS &&
         data.size() <= kReadableCapacity;
}

bool CMyRegKey::KeyExists(const char* subKey) {
  platform::RegKey key;
  return reg::Open(key_, OrEmpty(subKey), platform::RegAccess::Read, View(), key) == ERROR_SUCCESS;
}

bool CMyRegKey::IsMultiString(const char* name) {
  std::uint32_t type = 0;
  return reg::QueryValue(key_, OrEmpty(name), &type, nullptr) == ERROR_SUCCESS &&
         type == REG_MULTI_SZ;
}

long CMyRegKey::QueryMultiString(const char* name, std::vector<std::string>& texts) {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  // A missing value and one of another type both give -1, and `texts` is left alone.
  if (reg::QueryValue(key_, OrEmpty(name), &type, &data) != ERROR_SUCCESS || type != REG_MULTI_SZ)
    return -1;
  // As many texts as the data holds zero bytes, less the final one.
  const auto zeros = std::count(data.begin(), data.end(), std::uint8_t{0});
  texts.clear();
  auto at = data.begin();
  // "a\0b\0\0" holds three zeros and gives "a" and "b". Since there are fewer rounds than zeros,
  // each search finds one before the end and `end + 1` stays in range. An empty text in the middle
  // is kept: "a\0\0b\0\0" gives "a", "" and "b".
  for (std::ptrdiff_t i = 0; i + 1 < zeros; ++i) {
    const auto end = std::find(at, data.end(), std::uint8_t{0});
    texts.emplace_back(at, end);
    at = end + 1;
  }
  return ERROR_SUCCESS;
}

long CMyRegKey::SetMultiString(const char* name, const std::vector<std::string>& texts) {
  // An empty list is refused before anything is written, so an existing value survives.
  if (texts.empty()) return -1;
  std::string data;
  for (const auto& text : texts) {
    data.append(text.c_str());  // a text ends at its first NUL
    data.push_back('\0');
  }
  // The second zero in a row ends the list: "a" and "b" are stored as "a\0b\0\0", 5 bytes, which
  // QueryMultiString reads back as two texts.
  data.push_back('\0');
  return static_cast<long>(
      reg::SetValue(key_, OrEmpty(name), REG_MULTI_SZ, data.data(), data.size()));
}

long CMyRegKey::CopyTreeTo(const platform::RegKey& destination, const char* subKey) {
  if (!key_.IsOpen() || !destination.IsOpen()) return ERROR_INVALID_HANDLE;
  platform::RegKey target;
  auto result =
      reg::Open(destination, OrEmpty(subKey), platform::RegAccess::ReadWrite, View(), target);
  if (result != ERROR_SUCCESS) result = reg::Create(destination, OrEmpty(subKey), View(), target);
  if (result != ERROR_SUCCESS) return static_cast<long>(result);
  // The target is passed twice, as the first destination and as the key to pass over at every
  // depth. Copying a key into its own subkey "Backup" therefore skips "Backup" when the
  // enumeration reaches it.
  return CopyTree(key_, target, target, 0);
}

void CMyRegKey::SetClassText(const std::string& text) {
  std::lock_guard guard(g_classTextLock);
  g_classText = text;
}

std::string CMyRegKey::GetClassText() {
  std::lock_guard guard(g_classTextLock);
  // Returns a copy made under the lock; a reference could be read while SetClassText changes the
  // text.
  return g_classText;
}

}  // namespace libutilosm

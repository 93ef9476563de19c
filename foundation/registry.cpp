#include "foundation/registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/reg_records.h"
#include "platform/host_profile.h"
#include "platform/utf.h"
#include "platform/win_error.h"

namespace reg = platform::reg;

namespace {

// Both limits are in bytes and include the terminator, so the wide one holds 200 UTF-16 units, the
// NUL among them.
constexpr std::uint32_t kQueryStringCapacity = 200;
constexpr std::uint32_t kQueryWideCapacity = 400;

// A null value name turns into "", which addresses the key's default value.
const char* OrEmpty(const char* text) { return text ? text : ""; }

// Text bytes as stored, up to their first NUL.
std::string TextOf(const std::vector<std::uint8_t>& data) {
  // Without a NUL the search ends at data.end() and the whole value is taken, so text stored
  // unterminated reads the same as terminated text.
  const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
  return std::string(data.begin(), end);
}

}  // namespace

platform::RegView DefaultRegView() {
  return platform::HostIs64Bit() ? platform::RegView::Wow32 : platform::RegView::Native;
}

// Replaces the held key only on success; after a failed open the object still holds whatever key
// it had before.
long CMyRegKey::Adopt(std::uint32_t result, platform::RegKey&& key) {
  if (result == ERROR_SUCCESS) key_ = std::move(key);
  return static_cast<long>(result);
}

long CMyRegKey::Open(const platform::RegKey& root, const char* subKey, bool create) {
  subKeyPath_ = OrEmpty(subKey);
  platform::RegKey opened;
  // std::move(opened) only binds a reference here. The handle is moved inside Adopt, after
  // reg::Create has filled it, so the order in which the two arguments are evaluated does not
  // matter.
  if (create)
    return Adopt(reg::Create(root, subKeyPath_, DefaultRegView(), opened), std::move(opened));
  std::uint32_t result =
      reg::Open(root, subKeyPath_, platform::RegAccess::ReadWrite, DefaultRegView(), opened);
  // Only a refusal of write access leads to the second, read-only try. Other errors, such as a
  // missing key, go back to the caller unchanged.
  if (result == ERROR_ACCESS_DENIED)
    result = reg::Open(root, subKeyPath_, platform::RegAccess::Read, DefaultRegView(), opened);
  return Adopt(result, std::move(opened));
}

long CMyRegKey::OpenEx(const platform::RegKey& root, const char* subKey, std::uint32_t access) {
  subKeyPath_ = OrEmpty(subKey);
  platform::RegKey opened;
  const auto result = reg::Open(root, subKeyPath_, platform::AccessFromMask(access),
                                platform::ViewFromMask(access, DefaultRegView()), opened);
  return Adopt(result, std::move(opened));
}

long CMyRegKey::Open64(const platform::RegKey& root, const char* subKey) {
  // The KEY_WOW64_64KEY bit in the mask is what takes this open out of the default view.
  return OpenEx(root, subKey, KEY_ALL_ACCESS | KEY_WOW64_64KEY);
}

// Assigning an empty handle releases the old one; subKeyPath_ keeps the last path asked for.
void CMyRegKey::Close() { key_ = platform::RegKey(); }

long CMyRegKey::QueryDword(const char* name, int& value) {
  std::vector<std::uint8_t> data;
  if (auto result = reg::QueryValue(key_, OrEmpty(name), nullptr, &data))
    return static_cast<long>(result);
  return static_cast<long>(reg::DwordOut(data, value));
}

// QueryDword has already written `value` by the time the type is looked at, so a result of -1 can
// come with a changed `value`: a 2-byte REG_BINARY passes the first read and fails the second
// test. If the second read itself fails, `type` is still 0, which is not REG_DWORD, and the result
// is -1 as well.
long CMyRegKey::QueryDwordChecked(const char* name, int& value) {
  if (long result = QueryDword(name, value)) return result;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  reg::QueryValue(key_, OrEmpty(name), &type, &data);
  return type == REG_DWORD && data.size() == 4 ? 0L : -1L;
}

long CMyRegKey::QueryString(const char* name, std::string& value) {
  std::vector<std::uint8_t> data;
  if (auto result = reg::QueryValue(key_, OrEmpty(name), nullptr, &data))
    return static_cast<long>(result);
  // The text must fit the buffer with its terminator, whether or not it was stored with one.
  const std::string text = TextOf(data);
  // The first test counts every stored byte, also those after the first NUL; the second catches
  // unterminated text. 199 characters and a NUL are 200 bytes and pass, while 200 characters
  // without a NUL pass the first test but need 201 bytes with the terminator and are refused.
  if (data.size() > kQueryStringCapacity || text.size() + 1 > kQueryStringCapacity)
    return ERROR_MORE_DATA;
  value = text;
  return ERROR_SUCCESS;
}

long CMyRegKey::QueryText(const char* name, char* buffer, std::uint32_t& size) {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  if (auto result = reg::QueryValue(key_, OrEmpty(name), &type, &data))
    return static_cast<long>(result);
  // Tested before the copy, so on -1 the buffer and `size` are as the caller left them.
  if (!reg::IsTextType(type)) return -1;
  return static_cast<long>(reg::CopyTextOut(std::move(data), buffer, size));
}

// The stored type is not checked: a value that is not REG_BINARY is copied just the same.
long CMyRegKey::QueryBinary(const char* name, void* buffer, std::uint32_t& size) {
  return QueryRaw(name, buffer, size);
}

long CMyRegKey::QueryRaw(const char* name, void* buffer, std::uint32_t& size) {
  std::vector<std::uint8_t> data;
  if (auto result = reg::QueryValue(key_, OrEmpty(name), nullptr, &data))
    return static_cast<long>(result);
  return static_cast<long>(reg::CopyValueOut(data, buffer, size));
}

long CMyRegKey::QueryWideString(const char* name, std::u16string& value) {
  std::vector<std::uint8_t> data;
  if (auto result = reg::QueryValue(key_, OrEmpty(name), nullptr, &data))
    return static_cast<long>(result);
  std::u16string text = platform::Utf8ToUtf16(TextOf(data));
  // Measured after conversion, so the stored UTF-8 length does not count. 199 units give (199 + 1)
  // * 2 = 400 and fit; 200 units give 402 and do not. A character outside the basic plane uses two
  // units.
  if ((text.size() + 1) * sizeof(char16_t) > kQueryWideCapacity) return ERROR_MORE_DATA;
  value = std::move(text);
  return ERROR_SUCCESS;
}

long CMyRegKey::SetDword(const char* name, std::uint32_t value) {
  return static_cast<long>(reg::SetValue(key_, OrEmpty(name), REG_DWORD, &value, sizeof value));
}

long CMyRegKey::SetString(const char* name, const char* text) {
  // Null text is stored as an empty string, which is one byte: the NUL.
  const char* value = OrEmpty(text);
  return static_cast<long>(
      reg::SetValue(key_, OrEmpty(name), REG_SZ, value, std::strlen(value) + 1));
}

long CMyRegKey::SetBinary(const char* name, const void* data, std::uint32_t length) {
  return static_cast<long>(reg::SetValue(key_, OrEmpty(name), REG_BINARY, data, length));
}

long CMyRegKey::EnumKey(std::uint32_t index, RegEnumKeyRecord& record) {
  // This is the size of the name field, 256, not the length of the name found, and it is set even
  // when the enumeration fails.
  record.length = sizeof record.name;
  return regrecords::EnumKeyName(key_, index, record.name);
}

long CMyRegKey::EnumValue(std::uint32_t index, RegEnumValueRecord& record) {
  // Names of up to 255 bytes pass; one of 256 leaves no room for its NUL and gives
  // ERROR_MORE_DATA.
  constexpr std::size_t kNameCapacity = 256;  // what is asked for, within the 1,024-byte field
  return regrecords::EnumValueInto(key_, index, record, kNameCapacity);
}

long CMyRegKey::QueryInfo(RegKeyInfoRecord& record) { return regrecords::QueryInfoInto(key_, record); }

long CMyRegKey::DeleteSubKey(const char* subKey) {
  return static_cast<long>(reg::DeleteKey(key_, OrEmpty(subKey), DefaultRegView()));
}

namespace {

// The constant ends in a backslash, so the entry's name is appended without a separator.
std::string UninstallPath(const char* entry) {
  return std::string(kUninstallKeyPath) + OrEmpty(entry);
}

// Opening with `create` makes a missing key, so a 0 from a failed write can still leave a new key
// without the value.
int WriteString(const std::string& path, const char* name, const char* text) {
  CMyRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, path.c_str(), true) != ERROR_SUCCESS) return 0;
  return key.SetString(name, text) == ERROR_SUCCESS ? 1 : 0;
}

}  // namespace

int SetRunOnceValue(const char* name, const char* text) {
  return WriteString(kRunOnceKeyPath, name, text);
}

int SetUninstallString(const char* entry, const char* name, const char* text) {
  return WriteString(UninstallPath(entry), name, text);
}

int SetUninstallDword(const char* entry, const char* name, std::uint32_t value) {
  CMyRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, UninstallPath(entry).c_str(), true) != ERROR_SUCCESS) return 0;
  return key.SetDword(name, value) == ERROR_SUCCESS ? 1 : 0;
}

int GetUninstallDword(const char* entry, const char* name, int& value) {
  CMyRegKey key;
  if (key.OpenEx(HKEY_LOCAL_MACHINE, UninstallPath(entry).c_str(), KEY_READ) != ERROR_SUCCESS)
    return 0;
  // The result is dropped on purpose of the contract: callers that must notice a missing value
  // preset `value` and compare.
  key.QueryDword(name, value);
  return 1;
}

int DeleteUninstallKey(const char* entry) {
  const auto result = reg::DeleteKey(HKEY_LOCAL_MACHINE, UninstallPath(entry), DefaultRegView());
  // A missing entry counts as deleted. Other codes give 0, such as ERROR_ACCESS_DENIED for an
  // entry that has subkeys.
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? 1 : 0;
}

bool GetInstallLocation(const char* entry, std::string& location) {
  for (const char* base : {kUninstallKeyPath, kUninstallKeyPath32}) {
    CMyRegKey key;
    const std::string path = std::string(base) + OrEmpty(entry);
    if (key.OpenEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) != ERROR_SUCCESS) continue;
    std::string value;
    // The first key that opens decides: if its value is missing, empty or too long for
    // QueryString, the search ends without trying the second path. Reading into a local keeps
    // `location` unchanged on failure.
    if (key.QueryString("InstallLocation", value) != ERROR_SUCCESS || value.empty()) return false;
    location = value;
    return true;
  }
  return false;
}

int RegisterFileType(const char* extension, const char* iconPath, const char* programPath) {
  const std::string typeName = std::string(OrEmpty(extension)) + "file";
  const std::string command = std::string("\"").append(OrEmpty(programPath)).append("\" \"%1\"");
  const struct {
    std::string path;
    const char* value;  // the key's default value, or none
  } writes[] = {
      {"SOFTWARE\\Classes\\." + std::string(OrEmpty(extension)), typeName.c_str()},
      {"SOFTWARE\\Classes\\" + typeName, nullptr},
      {"SOFTWARE\\Classes\\" + typeName + "\\DefaultIcon", OrEmpty(iconPath)},
      {"SOFTWARE\\Classes\\" + typeName + "\\shell\\open\\command", command.c_str()},
  };
  for (const auto& write : writes) {
    CMyRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, write.path.c_str(), true) != ERROR_SUCCESS) return 0;
    if (write.value && key.SetString("", write.value) != ERROR_SUCCESS) return 0;
  }
  return 1;
}

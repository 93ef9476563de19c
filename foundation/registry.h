// CMyRegKey: one open key of the narrow registry interface, and the installer's registry
// paths (RunOnce, the product's Uninstall entry, file types). Keys open in this program's own
// view: on a 64-bit system HKLM\SOFTWARE lands in the 32-bit view, as for the 32-bit setup.
// Results are Win32 error codes for the class and 1/0 for the path functions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry_store.h"

struct RegEnumKeyRecord {
  char name[256] = {};
  std::uint32_t length = 256;
};

struct RegEnumValueRecord {
  char name[1024] = {};
  std::uint32_t nameLength = 0;
  std::uint32_t type = 0;
  unsigned char data[1024] = {};
  std::uint32_t dataLength = 0;
};

struct RegKeyInfoRecord {
  std::uint32_t reserved = 0;  // not written by QueryInfo
  char className[100] = {};
  std::uint32_t classNameLength = 0;
  std::uint32_t subKeys = 0;
  std::uint32_t maxSubKeyLength = 0;
  std::uint32_t maxClassLength = 0;
  std::uint32_t values = 0;
  std::uint32_t maxValueNameLength = 0;
  std::uint32_t maxValueLength = 0;
};

class CMyRegKey {
 public:
  CMyRegKey() = default;
  virtual ~CMyRegKey() = default;  // the key closes with its handle
  CMyRegKey(const CMyRegKey&) = delete;
  CMyRegKey& operator=(const CMyRegKey&) = delete;

  // With `create`, the key is made when missing and opened for writing (ERROR_ACCESS_DENIED
  // where the caller may not write it); without, it is opened for writing where that is
  // allowed and for reading elsewhere, and never made.
  long Open(const platform::RegKey& root, const char* subKey, bool create);
  long OpenEx(const platform::RegKey& root, const char* subKey, std::uint32_t access);
  // Read and write access in the 64-bit view.
  long Open64(const platform::RegKey& root, const char* subKey);
  void Close();

  const platform::RegKey& key() const { return key_; }
  const std::string& subKeyPath() const { return subKeyPath_; }

  // At most 4 bytes, whatever the type; `value` is written only on success.
  long QueryDword(const char* name, int& value);
  // As QueryDword, then -1 when the value is not a 4-byte REG_DWORD.
  long QueryDwordChecked(const char* name, int& value);
  // Text of up to 199 bytes; ERROR_MORE_DATA for a longer one, leaving `value` as it was.
  long QueryString(const char* name, std::string& value);
  // Into the caller's buffer, always NUL-terminated; -1 when the value is not a text type.
  // `size` is the buffer's size in, the bytes stored out (or needed, with ERROR_MORE_DATA).
  long QueryText(const char* name, char* buffer, std::uint32_t& size);
  long QueryBinary(const char* name, void* buffer, std::uint32_t& size);
  long QueryRaw(const char* name, void* buffer, std::uint32_t& size);
  // The text as UTF-16 within 400 bytes (199 units and the terminator).
  long QueryWideString(const char* name, std::u16string& value);

  long SetDword(const char* name, std::uint32_t value);
  // REG_SZ; the bytes written include the terminating NUL.
  long SetString(const char* name, const char* text);
  long SetBinary(const char* name, const void* data, std::uint32_t length);

  long EnumKey(std::uint32_t index, RegEnumKeyRecord& record);
  long EnumValue(std::uint32_t index, RegEnumValueRecord& record);
  long QueryInfo(RegKeyInfoRecord& record);
  // Fails with ERROR_ACCESS_DENIED when the subkey has subkeys of its own.
  long DeleteSubKey(const char* subKey);

 private:
  long Adopt(std::uint32_t result, platform::RegKey&& key);

  platform::RegKey key_;
  std::string subKeyPath_;
};

// The view this program opens keys in unless told otherwise.
platform::RegView DefaultRegView();

inline constexpr const char* kRunOnceKeyPath =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";
inline constexpr const char* kUninstallKeyPath =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr const char* kUninstallKeyPath32 =
    "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Writers: 1 when the value was written, 0 when the key could not be opened or the write failed.
int SetRunOnceValue(const char* name, const char* text);
int SetUninstallString(const char* entry, const char* name, const char* text);
int SetUninstallDword(const char* entry, const char* name, std::uint32_t value);
// 1 when the entry's key opened (read-only: a missing entry is not created), whether or not
// the value was there; `value` changes only when it was read.
int GetUninstallDword(const char* entry, const char* name, int& value);
// 1 when the entry is gone afterwards (also when it was never there), 0 when it stays.
int DeleteUninstallKey(const char* entry);
// True when a non-empty "InstallLocation" was read from the entry, or from the entry under the
// explicit 32-bit-view path when the first key does not open.
bool GetInstallLocation(const char* entry, std::string& location);
// ".ext" -> "extfile", its DefaultIcon and its shell\open\command ("program" "%1").
int RegisterFileType(const char* extension, const char* iconPath, const char* programPath);

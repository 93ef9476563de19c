// libutilosm::CMyRegKey: the library's own registry key wrapper (not the installer's
// ::CMyRegKey): typed reads and writes, multi-strings, enumeration, recursive delete and copy.
// Results are Win32 error codes; a typed read of a value of another type returns -1 and sets
// the type-mismatch flag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry_store.h"

namespace libutilosm {

struct RegKeyInfo {
  char className[100] = {};
  std::uint32_t classNameLength = 0;
  std::uint32_t subKeys = 0;
  std::uint32_t maxSubKeyLength = 0;
  std::uint32_t maxClassLength = 0;
  std::uint32_t values = 0;
  std::uint32_t maxValueNameLength = 0;
  std::uint32_t maxValueLength = 0;
};

struct RegValueInfo {
  char name[257] = {};  // up to 256 characters
  std::uint32_t nameLength = 0;
  std::uint32_t type = 0;
  unsigned char data[1024] = {};
  std::uint32_t dataLength = 0;
};

class CMyRegKey {
 public:
  CMyRegKey() = default;
  virtual ~CMyRegKey() = default;
  CMyRegKey(const CMyRegKey&) = delete;
  CMyRegKey& operator=(const CMyRegKey&) = delete;

  const platform::RegKey& GetHandle() const { return key_; }
  bool typeMismatch() const { return typeMismatch_; }

  // On success the key opened replaces the one held; on failure the held key stays.
  long Create(const platform::RegKey& root, const char* subKey);
  long Open(const platform::RegKey& root, const char* subKey);
  long OpenEx(const platform::RegKey& root, const char* subKey, std::uint32_t access);
  long Close();

  long DeleteSubKey(const char* subKey);
  long DeleteValue(const char* name);
  // The subkey with everything below it.
  long DeleteTree(const char* subKey);

  // `size` is the buffer's size in and the value's size out (the size needed with
  // ERROR_MORE_DATA); a null buffer asks for the size only.
  long QueryValue(const char* name, void* buffer, std::uint32_t& size);
  // As QueryValue for the text types, and the text in the buffer is always NUL-terminated.
  long QueryString(const char* name, char* buffer, std::uint32_t& size);
  long QueryDword(const char* name, int& value);
  long SetString(const char* name, const char* text);
  long SetDword(const char* name, int value);
  long SetBinary(const char* name, const void* data, std::uint32_t length);

  // The default value of the subkey (of this key for an empty subkey).
  long QueryDefaultString(const char* subKey, char* buffer, std::uint32_t& size);
  // Creates the subkey when missing. The length form is kept for its callers; the text is
  // measured either way.
  long SetDefaultString(const char* subKey, const char* text);
  long SetDefaultString(const char* subKey, const char* text, std::uint32_t length);

  long QueryInfo(RegKeyInfo& info);
  long EnumKey(std::uint32_t index, char (&name)[256]);
  long EnumValue(std::uint32_t index, RegValueInfo& value);

  bool ValueReadable(const char* name);
  bool KeyExists(const char* subKey);
  bool IsMultiString(const char* name);
  long QueryMultiString(const char* name, std::vector<std::string>& texts);
  long SetMultiString(const char* name, const std::vector<std::string>& texts);

  // Copies this key's subkeys and values below `destination`\`subKey`, opened or created.
  long CopyTreeTo(const platform::RegKey& destination, const char* subKey);

  static void SetClassText(const std::string& text);
  static std::string GetClassText();

 private:
  long Adopt(std::uint32_t result, platform::RegKey&& opened);

  platform::RegKey key_;
  bool typeMismatch_ = false;
  std::string text_;  // kept for the record's shape; unused
};

}  // namespace libutilosm

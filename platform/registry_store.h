// The registry, kept in one SQLite database per hive: HKCU in the user's configuration folder,
// HKLM under the system root. Key and value names match without regard to ASCII case and keep
// the case they were created with; values are typed byte strings. Every call returns a Win32
// error code. Each call is one transaction, so several processes may use a hive at once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegHive : std::uint8_t { CurrentUser, LocalMachine };
// Native is the 64-bit view. Wow32 sends HKLM\SOFTWARE to HKLM\SOFTWARE\WOW6432Node, as for a
// 32-bit program on 64-bit Windows; HKCU is the same in both views.
enum class RegView : std::uint8_t { Native, Wow32 };
enum class RegAccess : std::uint8_t { Read, ReadWrite };

namespace reg {
class HiveDb;
}

// An open key, or a hive's root. Copies refer to the same key; a key stays bound to the
// database it was opened in. Using a key that another caller deleted gives ERROR_KEY_DELETED.
class RegKey {
 public:
  RegKey() = default;
  RegKey(RegHive hive);  // NOLINT: a hive converts to its root key, as the predefined handles do

  bool IsOpen() const { return id_ >= 0; }
  bool IsRoot() const { return id_ == 0; }
  RegHive hive() const { return hive_; }
  bool writable() const { return writable_; }

 private:
  friend struct RegKeyAccess;
  std::shared_ptr<reg::HiveDb> db_;  // null for a root: the hive's current file is used
  std::int64_t id_ = -1;
  RegHive hive_ = RegHive::CurrentUser;
  bool writable_ = false;
};

struct RegKeyInfo {
  std::string className;  // always empty: keys carry no class here
  std::uint32_t subKeys = 0;
  std::uint32_t maxSubKeyLen = 0;
  std::uint32_t maxClassLen = 0;
  std::uint32_t values = 0;
  std::uint32_t maxValueNameLen = 0;
  std::uint32_t maxValueLen = 0;
};

namespace reg {

// Key paths are "\"-separated; empty pieces (a trailing "\") are ignored, and an empty path
// opens `parent` itself again. Opening for writing below HKLM needs an elevated process.
std::uint32_t Open(const RegKey& parent, std::string_view path, RegAccess access, RegView view,
                   RegKey& out);
// Opens the key for writing, creating every missing piece of the path in one transaction.
std::uint32_t Create(const RegKey& parent, std::string_view path, RegView view, RegKey& out,
                     bool* created = nullptr);
// Deletes the key at `path` below `parent` with its values; a key with subkeys gives
// ERROR_ACCESS_DENIED, as on Windows.
std::uint32_t DeleteKey(const RegKey& parent, std::string_view path, RegView view);

// Reads a value (the default value has the empty name). Either output may be null.
std::uint32_t QueryValue(const RegKey& key, std::string_view name, std::uint32_t* type,
                         std::vector<std::uint8_t>* data);
std::uint32_t SetValue(const RegKey& key, std::string_view name, std::uint32_t type,
                       const void* data, std::size_t size);
std::uint32_t DeleteValue(const RegKey& key, std::string_view name);

// Subkeys in name order, values in the order they were first written; ERROR_NO_MORE_ITEMS past
// the end.
std::uint32_t EnumKey(const RegKey& key, std::uint32_t index, std::string& name);
std::uint32_t EnumValue(const RegKey& key, std::uint32_t index, std::string& name,
                        std::uint32_t& type, std::vector<std::uint8_t>& data);
// Lengths are in bytes of the UTF-8 names and data.
std::uint32_t QueryInfo(const RegKey& key, RegKeyInfo& info);

// True when both name the same open key of the same hive file.
bool SameKey(const RegKey& a, const RegKey& b);

// Where each hive's file lives now (it follows HOME, XDG_CONFIG_HOME and PELMOR_SYSROOT).
std::string HiveFilePath(RegHive hive);

// The machine-wide hive is used only when no one but root can have written it: every folder
// from "/" to its file, and the file, is root's, is no link, and is writable by no other user
// (a world-writable folder only with its sticky bit). Otherwise writes below HKLM fail with
// ERROR_ACCESS_DENIED and reads find nothing. Its folders are made 0755, the file 0644; the
// HKCU folders 0700, its file 0600.
bool MachineHiveTrusted(const std::string& hivePath);
// Test seam: the owner trusted besides root (tests that do not run as root own their system
// root). 0, the default, trusts root alone.
void SetMachineHiveOwner(uid_t owner);

}  // namespace reg
}  // namespace platform

// The predefined roots and the value types, under their Windows names.
inline constexpr platform::RegHive HKEY_CURRENT_USER = platform::RegHive::CurrentUser;
inline constexpr platform::RegHive HKEY_LOCAL_MACHINE = platform::RegHive::LocalMachine;

inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

// Access masks, as the callers pass them; only "may write" is told apart here.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t KEY_CREATE_LINK = 0x0020;
inline constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100;
inline constexpr std::uint32_t KEY_WOW64_32KEY = 0x0200;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;
inline constexpr std::uint32_t DELETE_ACCESS = 0x10000;

namespace platform {
// The access and view an access mask asks for; `defaultView` applies when it names no view.
RegAccess AccessFromMask(std::uint32_t mask);
RegView ViewFromMask(std::uint32_t mask, RegView defaultView);

// How the key classes hand a value to their callers, as RegQueryValueEx does.
namespace reg {
// REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ.
bool IsTextType(std::uint32_t type);
// The bytes into the caller's buffer and their count in `size`, or ERROR_MORE_DATA with the
// count needed. A null buffer only asks for the size.
std::uint32_t CopyValueOut(const std::vector<std::uint8_t>& data, void* buffer, std::uint32_t& size);
// The same for a text value, given a terminator when it was stored without one.
std::uint32_t CopyTextOut(std::vector<std::uint8_t> data, void* buffer, std::uint32_t& size);
// At most 4 bytes as an int, the missing high bytes zero; ERROR_MORE_DATA for more.
std::uint32_t DwordOut(const std::vector<std::uint8_t>& data, int& value);
}  // namespace reg
}  // namespace platform

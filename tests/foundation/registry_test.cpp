/*
 * Drives the registry wrapper and the installer helpers built on it by writing keys and values,
 * reading them back, and comparing the status code and the output argument. Keys are made through
 * MakeKey, which goes through CMyRegKey, while KeyExists asks platform::reg with an explicit view
 * and so shows in which tree a key landed. The installed host profile decides both privilege and
 * bitness. A test that needs a user without rights, or a 32-bit system, puts a second scoped
 * profile over the fixture's elevated 64-bit one, after any keys that need the first one have been
 * made.
 */
#include "foundation/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/host_profile.h"
#include "platform/win_error.h"
#include "tests/support/temp_home.h"

namespace {

namespace reg = platform::reg;

// Fields not named here keep the defaults of HostProfile, so a test varies only privilege and
// bitness.
platform::HostProfile Host(bool elevated, bool is64Bit = true) {
  platform::HostProfile profile;
  profile.elevated = elevated;
  profile.is64Bit = is64Bit;
  return profile;
}

class RegistryTest : public ::testing::Test {
 protected:
  // A key opened with the create flag under HKLM, in this program's view.
  void MakeKey(CMyRegKey& key, const std::string& path) {
    // A failed ASSERT returns from this helper only, so the calling test carries on with a key
    // that is not open; the path in the message tells which one it was.
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, path.c_str(), true), ERROR_SUCCESS) << path;
  }
  bool KeyExists(const std::string& path, platform::RegView view) {
    platform::RegKey key;
    // Any status other than 0 counts as "does not exist", a refused read included, so call this
    // under a profile that may read the key.
    return reg::Open(HKEY_LOCAL_MACHINE, path, platform::RegAccess::Read, view, key) == 0;
  }

  testsupport::TempHome home_;
  // Members are built in this order and destroyed in reverse, so the profile is in force only
  // while the home exists.
  platform::ScopedHostProfile profile_{Host(true)};
};

TEST_F(RegistryTest, TypedReadsAndWrites) {
  CMyRegKey key;
  MakeKey(key, "SOFTWARE\\Pelmor\\Values");
  EXPECT_EQ(key.subKeyPath(), "SOFTWARE\\Pelmor\\Values");
  ASSERT_EQ(key.SetDword("cfg_flag", 7), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("name", "Pelmor 12"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("empty", ""), ERROR_SUCCESS);
  ASSERT_EQ(key.SetBinary("blob", "\x01\x02", 2), ERROR_SUCCESS);

  // Starts at a value no query here should produce, so an output left alone can be told from one
  // that was written.
  int number = -1;
  // Value names match without regard to case: the value was stored as "cfg_flag".
  EXPECT_EQ(key.QueryDword("CFG_FLAG", number), ERROR_SUCCESS);
  EXPECT_EQ(number, 7);
  number = -1;
  EXPECT_EQ(key.QueryDword("missing", number), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(key.QueryDwordChecked("blob", number), -1);  // read, but not a 4-byte REG_DWORD
  // The two bytes 01 02 fill the low end of the number: 0x01 + 0x02 * 256 = 0x0201. As number was
  // -1 before, this also shows that the upper bytes are cleared and keep none of the old bits.
  EXPECT_EQ(number, 0x0201);
  // "Pelmor 12" takes 10 bytes with its terminator, which is more than the 4 bytes of the number.
  EXPECT_EQ(key.QueryDword("name", number), ERROR_MORE_DATA);
  ASSERT_EQ(key.SetBinary("none", nullptr, 0), ERROR_SUCCESS);  // a value of no bytes
  EXPECT_EQ(key.QueryDword("none", number), ERROR_SUCCESS);
  EXPECT_EQ(number, 0);

  std::string text = "unchanged";
  EXPECT_EQ(key.QueryString("name", text), ERROR_SUCCESS);
  EXPECT_EQ(text, "Pelmor 12");
  char raw[16];
  // The size goes in as the room in the buffer and comes out as the bytes of the value. It has to
  // be set again before each query: after the next call it is 1, which would be too little for the
  // two bytes of "blob".
  std::uint32_t size = sizeof raw;
  EXPECT_EQ(key.QueryRaw("empty", raw, size), ERROR_SUCCESS);
  EXPECT_EQ(size, 1u);  // an empty text is its terminator alone
  size = sizeof raw;
  EXPECT_EQ(key.QueryBinary("blob", raw, size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(raw, size), "\x01\x02");
  size = sizeof raw;
  // A binary value is refused as text with -1, which is not one of the system's error codes.
  EXPECT_EQ(key.QueryText("blob", raw, size), -1);

  std::u16string wide;
  EXPECT_EQ(key.QueryWideString("name", wide), ERROR_SUCCESS);
  EXPECT_EQ(wide, u"Pelmor 12");
}

TEST_F(RegistryTest, TextsFitTheirBuffersAndAreTerminated) {
  CMyRegKey key;
  MakeKey(key, "SOFTWARE\\Pelmor\\Texts");
  // The limit of the string queries is 200 bytes with the terminator: 199 characters and a NUL
  // just fit, while 200 characters need 201.
  const struct {
    std::size_t length;
    long result;
  } cases[] = {{199, ERROR_SUCCESS}, {200, ERROR_MORE_DATA}, {250, ERROR_MORE_DATA}};
  for (const auto& c : cases) {
    ASSERT_EQ(key.SetString("v", std::string(c.length, 'x').c_str()), ERROR_SUCCESS);
    // Set anew in each round, because a query that fails must leave the caller's string as it was.
    std::string text = "unchanged";
    EXPECT_EQ(key.QueryString("v", text), c.result) << c.length;
    EXPECT_EQ(text, c.result ? "unchanged" : std::string(c.length, 'x'));
  }
  std::u16string wide = u"unchanged";
  // "v" still holds the 250 characters of the last case, so the wide query is held to a limit as
  // well.
  EXPECT_EQ(key.QueryWideString("v", wide), ERROR_MORE_DATA);
  EXPECT_EQ(wide, u"unchanged");

  // A text stored without its terminator still reads as a C string.
  ASSERT_EQ(reg::SetValue(key.key(), "bare", REG_SZ, "abc", 3), ERROR_SUCCESS);
  char buffer[8];
  // With the rest of the buffer filled, a terminator that was not added would show up as "abcZ..."
  // in the string comparison.
  std::memset(buffer, 'Z', sizeof buffer);
  std::uint32_t size = sizeof buffer;
  ASSERT_EQ(key.QueryText("bare", buffer, size), ERROR_SUCCESS);
  // Three stored bytes and the terminator added on reading.
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(buffer, "abc");
  // Room for the stored bytes but not for the terminator. The call fails and size comes back as
  // the 4 bytes needed, so a caller can enlarge the buffer and retry.
  size = 3;
  EXPECT_EQ(key.QueryText("bare", buffer, size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  std::string text = "unchanged";
  // Exactly 200 bytes without a terminator fill the limit by themselves; adding the NUL would make
  // 201.
  ASSERT_EQ(reg::SetValue(key.key(), "bare", REG_SZ, std::string(200, 'y').data(), 200), 0u);
  EXPECT_EQ(key.QueryString("bare", text), ERROR_MORE_DATA);  // no room left for the NUL
}

TEST_F(RegistryTest, EnumerationAndInfo) {
  CMyRegKey parent;
  MakeKey(parent, "SOFTWARE\\Pelmor\\Enum");
  CMyRegKey child;
  ASSERT_EQ(child.Open(parent.key(), "Beta", true), ERROR_SUCCESS);
  // Opening again moves the same object from "Beta" to "alpha"; both keys stay below the parent
  // for the enumeration.
  ASSERT_EQ(child.Open(parent.key(), "alpha", true), ERROR_SUCCESS);
  ASSERT_EQ(parent.SetString("DisplayName", "Pelmor"), ERROR_SUCCESS);

  RegEnumKeyRecord keyRecord;
  // Subkeys come in alphabetical order without regard to case. By creation, or by byte value ('B'
  // is below 'a'), "Beta" would be first.
  ASSERT_EQ(parent.EnumKey(0, keyRecord), ERROR_SUCCESS);
  EXPECT_STREQ(keyRecord.name, "alpha");
  // This stays 256 for a name of five characters, so take the length of the name from its
  // terminator and not from this field.
  EXPECT_EQ(keyRecord.length, 256u);
  ASSERT_EQ(parent.EnumKey(1, keyRecord), ERROR_SUCCESS);
  EXPECT_STREQ(keyRecord.name, "Beta");
  EXPECT_EQ(parent.EnumKey(2, keyRecord), ERROR_NO_MORE_ITEMS);

  RegEnumValueRecord valueRecord;
  ASSERT_EQ(parent.EnumValue(0, valueRecord), ERROR_SUCCESS);
  EXPECT_STREQ(valueRecord.name, "DisplayName");
  // The name is counted without its terminator, but the data with it: 11 for "DisplayName", 7 for
  // "Pelmor".
  EXPECT_EQ(valueRecord.nameLength, 11u);
  EXPECT_EQ(valueRecord.type, REG_SZ);
  EXPECT_EQ(valueRecord.dataLength, 7u);
  EXPECT_EQ(parent.EnumValue(1, valueRecord), ERROR_NO_MORE_ITEMS);

  RegKeyInfoRecord info;
  // A marker that shows QueryInfo leaves this field to the caller.
  info.reserved = 0xABCD;
  ASSERT_EQ(parent.QueryInfo(info), ERROR_SUCCESS);
  EXPECT_EQ(info.reserved, 0xABCDu);
  EXPECT_EQ(info.subKeys, 2u);
  // The longest name is "alpha" with 5 characters, counted without a terminator; "Beta" has 4.
  EXPECT_EQ(info.maxSubKeyLength, 5u);
  EXPECT_EQ(info.values, 1u);
  EXPECT_EQ(info.maxValueNameLength, 11u);
  EXPECT_EQ(info.maxValueLength, 7u);

  // Deletion ignores case too, so the second call, with the name as it was created, finds nothing.
  EXPECT_EQ(parent.DeleteSubKey("ALPHA"), ERROR_SUCCESS);
  EXPECT_EQ(parent.DeleteSubKey("alpha"), ERROR_FILE_NOT_FOUND);
  parent.Close();
  // A closed object answers with an error code, so callers need not check whether it is open
  // before writing.
  EXPECT_EQ(parent.SetDword("x", 1), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, OpenInTheProgramsViewOr64Bit) {
  CMyRegKey key;
  MakeKey(key, "SOFTWARE\\Pelmor\\View");
  // On the 64-bit profile the program has the 32-bit view, so its SOFTWARE key lies below
  // WOW6432Node in the native tree.
  EXPECT_TRUE(KeyExists("SOFTWARE\\WOW6432Node\\Pelmor\\View", platform::RegView::Native));
  EXPECT_FALSE(KeyExists("SOFTWARE\\Pelmor\\View", platform::RegView::Native));
  // Open64 looks in the native tree, where nothing was made, while OpenEx stays in the program's
  // view and finds the key.
  EXPECT_EQ(key.Open64(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor\\View"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.OpenEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor\\View", KEY_READ), ERROR_SUCCESS);

  platform::ScopedHostProfile x86(Host(true, false));  // no 32-bit view on a 32-bit system
  MakeKey(key, "SOFTWARE\\Pelmor\\Native");
  EXPECT_TRUE(KeyExists("SOFTWARE\\Pelmor\\Native", platform::RegView::Native));
}

TEST_F(RegistryTest, WithoutElevationMachineKeysOnlyRead) {
  CMyRegKey key;
  MakeKey(key, "SOFTWARE\\Pelmor\\Locked");
  ASSERT_EQ(key.SetString("v", "1"), ERROR_SUCCESS);
  // Takes over from the elevated profile for the rest of the test. The key and its value must be
  // stored before this line, since afterwards writing under HKLM is denied.
  platform::ScopedHostProfile user(Host(false));
  CMyRegKey reader;
  // The create flag is refused even though the key exists; the same path opens without it.
  EXPECT_EQ(reader.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor\\Locked", true), ERROR_ACCESS_DENIED);
  ASSERT_EQ(reader.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor\\Locked", false), ERROR_SUCCESS);
  std::string text;
  EXPECT_EQ(reader.QueryString("v", text), ERROR_SUCCESS);
  EXPECT_EQ(reader.SetString("v", "2"), ERROR_ACCESS_DENIED);
  // The helpers report the refusal as 0 and do not pass on the error code.
  EXPECT_EQ(SetUninstallString("Pelmor 12", "DisplayName", "x"), 0);
  EXPECT_EQ(SetUninstallDword("Pelmor 12", "cfg_flag", 1), 0);
  EXPECT_EQ(SetRunOnceValue("Pelmor_12_Once", "/tmp/p"), 0);
  EXPECT_EQ(RegisterFileType("pmr", "/i.png", "/p"), 0);

  CMyRegKey mine;  // the user's own hive stays writable
  ASSERT_EQ(mine.Open(HKEY_CURRENT_USER, "Software\\Pelmor", true), ERROR_SUCCESS);
  EXPECT_EQ(mine.SetString("v", "1"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, UninstallEntry) {
  // No MakeKey comes first: the helper makes the entry itself.
  ASSERT_EQ(SetUninstallString("Pelmor 12", "InstallLocation", "/opt/Pelmor 12"), 1);
  ASSERT_EQ(SetUninstallDword("Pelmor 12", "cfg_flag", 3), 1);
  int flag = -1;
  EXPECT_EQ(GetUninstallDword("Pelmor 12", "cfg_flag", flag), 1);
  EXPECT_EQ(flag, 3);
  flag = -1;
  // The result 1 says only that the entry was opened. Whether the value was there shows in flag,
  // which keeps its preset -1.
  EXPECT_EQ(GetUninstallDword("Pelmor 12", "absent", flag), 1);
  EXPECT_EQ(flag, -1);
  // A missing entry is read, not made.
  EXPECT_EQ(GetUninstallDword("Nobody", "cfg_flag", flag), 0);
  EXPECT_EQ(flag, -1);
  EXPECT_FALSE(KeyExists(std::string(kUninstallKeyPath) + "Nobody", DefaultRegView()));

  std::string location;
  EXPECT_TRUE(GetInstallLocation("Pelmor 12", location));
  EXPECT_EQ(location, "/opt/Pelmor 12");

  EXPECT_EQ(DeleteUninstallKey("Pelmor 12"), 1);
  EXPECT_EQ(DeleteUninstallKey("Pelmor 12"), 1);  // already gone
  EXPECT_FALSE(GetInstallLocation("Pelmor 12", location));

  CMyRegKey withChild;
  // Making the child makes "Parent" on the way. A key that still has a subkey is not deleted, so
  // the helper returns 0.
  MakeKey(withChild, std::string(kUninstallKeyPath) + "Parent\\Child");
  EXPECT_EQ(DeleteUninstallKey("Parent"), 0);  // still there
}

TEST_F(RegistryTest, InstallLocationLookups) {
  platform::ScopedHostProfile x86(Host(true, false));  // the two paths are different keys here
  CMyRegKey key;
  MakeKey(key, std::string(kUninstallKeyPath) + "Empty");
  // An entry with an empty location counts as not found, and the caller's string is not
  // overwritten with it.
  ASSERT_EQ(key.SetString("InstallLocation", ""), ERROR_SUCCESS);
  // This entry exists under the second path alone, so finding it shows that the lookup goes on to
  // that path.
  MakeKey(key, std::string(kUninstallKeyPath32) + "Only32");
  ASSERT_EQ(key.SetString("InstallLocation", "/opt/32"), ERROR_SUCCESS);

  const struct {
    const char* entry;
    bool found;
    const char* location;
  } cases[] = {
      {"Empty", false, "before"}, {"Only32", true, "/opt/32"}, {"Neither", false, "before"}};
  for (const auto& c : cases) {
    std::string location = "before";
    EXPECT_EQ(GetInstallLocation(c.entry, location), c.found) << c.entry;
    EXPECT_EQ(location, c.location) << c.entry;
  }
  // A lookup that finds nothing must not leave a new key behind in either place.
  EXPECT_FALSE(KeyExists(std::string(kUninstallKeyPath) + "Neither", platform::RegView::Native));
  EXPECT_FALSE(KeyExists(std::string(kUninstallKeyPath32) + "Neither", platform::RegView::Native));
}

TEST_F(RegistryTest, RunOnceAndFileTypes) {
  ASSERT_EQ(SetRunOnceValue("Pelmor_12_Once", "/home/u/pkg"), 1);
  CMyRegKey key;
  ASSERT_EQ(key.OpenEx(HKEY_LOCAL_MACHINE, kRunOnceKeyPath, KEY_READ), ERROR_SUCCESS);
  std::string text;
  EXPECT_EQ(key.QueryString("Pelmor_12_Once", text), ERROR_SUCCESS);
  EXPECT_EQ(text, "/home/u/pkg");

  ASSERT_EQ(RegisterFileType("pmr", "/opt/p/icon.png", "/opt/p/Pelmor"), 1);
  // The three keys form a chain: ".pmr" holds the class name "pmrfile", made from the extension,
  // and the class holds the icon and the open command. The command quotes both the program and %1,
  // so that paths with blanks stay single arguments.
  const struct {
    const char* path;
    const char* value;
  } cases[] = {
      {"SOFTWARE\\Classes\\.pmr", "pmrfile"},
      {"SOFTWARE\\Classes\\pmrfile\\DefaultIcon", "/opt/p/icon.png"},
      {"SOFTWARE\\Classes\\pmrfile\\shell\\open\\command", "\"/opt/p/Pelmor\" \"%1\""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(key.OpenEx(HKEY_LOCAL_MACHINE, c.path, KEY_READ), ERROR_SUCCESS) << c.path;
    EXPECT_EQ(key.QueryString("", text), ERROR_SUCCESS);
    EXPECT_EQ(text, c.value);
  }
}

}  // namespace

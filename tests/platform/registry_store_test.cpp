/*
 * Exercises the registry store through its reg:: calls, with hive files that live below a
 * temporary home. The fixture supplies that home and an elevated profile, and each test builds its
 * own keys before it reads, enumerates, deletes or reopens them. Results are compared as Windows
 * error codes and raw bytes, so stored text includes its terminating zero. Later tests go below
 * the API: two processes write at once, and file modes, owners and links on the way to the hive
 * are changed to see which operations still succeed.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/host_profile.h"
#include "platform/win_error.h"
#include "tests/support/temp_home.h"

namespace {

using platform::RegAccess;
using platform::RegKey;
using platform::RegView;
namespace reg = platform::reg;

// Only the elevation flag is set; the rest of the profile keeps its defaults.
platform::HostProfile Elevated(bool elevated) {
  platform::HostProfile profile;
  profile.elevated = elevated;
  return profile;
}

// The size counts the terminating zero, so "32" is stored as three bytes. The text must therefore
// be followed by a zero in memory, as the literals and std::string values passed here are.
std::uint32_t SetString(const RegKey& key, std::string_view name, std::string_view text) {
  return reg::SetValue(key, name, REG_SZ, text.data(), text.size() + 1);
}

// Returns every stored byte, the terminating zero included, which is why expected values are built
// with an explicit length such as std::string("/opt/b", 7). Any error, not just an absent value,
// comes back as "<missing>".
std::string ReadString(const RegKey& key, std::string_view name) {
  std::vector<std::uint8_t> data;
  if (reg::QueryValue(key, name, nullptr, &data) != ERROR_SUCCESS) return "<missing>";
  return std::string(data.begin(), data.end());
}

// home_ is declared before profile_, so it is set up first and torn down last. Tests start out
// elevated because writes to HKEY_LOCAL_MACHINE need it; a test that wants an ordinary user puts a
// second ScopedHostProfile on top.
class RegistryStoreTest : public ::testing::Test {
 protected:
  testsupport::TempHome home_;
  platform::ScopedHostProfile profile_{Elevated(true)};
};

TEST_F(RegistryStoreTest, NamesMatchWithoutCaseAndKeepTheirCase) {
  RegKey key;
  bool created = false;
  ASSERT_EQ(
      reg::Create(HKEY_CURRENT_USER, "Software\\Pelmor\\Setup\\", RegView::Native, key, &created),
      ERROR_SUCCESS);
  EXPECT_TRUE(created);
  ASSERT_EQ(SetString(key, "InstallLocation", "/opt/a"), ERROR_SUCCESS);
  // Differs from the first name only in case, so it replaces the data and adds no second value.
  // The enumeration below finds one value, still spelled as it was first written.
  ASSERT_EQ(SetString(key, "INSTALLLOCATION", "/opt/b"), ERROR_SUCCESS);

  RegKey again;
  ASSERT_EQ(reg::Open(HKEY_CURRENT_USER, "SOFTWARE\\pelmor\\SETUP", RegAccess::Read,
                      RegView::Native, again),
            ERROR_SUCCESS);
  EXPECT_EQ(ReadString(again, "installlocation"), std::string("/opt/b", 7));
  std::string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  ASSERT_EQ(reg::EnumValue(again, 0, name, type, data), ERROR_SUCCESS);
  EXPECT_EQ(name, "InstallLocation");
  EXPECT_EQ(reg::EnumValue(again, 1, name, type, data), ERROR_NO_MORE_ITEMS);

  RegKey parent;
  ASSERT_EQ(reg::Open(HKEY_CURRENT_USER, "software", RegAccess::Read, RegView::Native, parent), 0u);
  ASSERT_EQ(reg::EnumKey(parent, 0, name), ERROR_SUCCESS);
  EXPECT_EQ(name, "Pelmor");
  // created is still true from the first call, so the false checked next shows that Create also
  // writes the flag when the key already exists.
  EXPECT_EQ(reg::Create(HKEY_CURRENT_USER, "software\\PELMOR", RegView::Native, key, &created), 0u);
  EXPECT_FALSE(created);
}

// The cases are deliberately not in alphabetical order ("b" before "a"), so enumeration by index
// can tell write order from name order. They also cover embedded zeros, an unnamed value and a
// value with no data.
TEST_F(RegistryStoreTest, ValuesKeepTypeBytesAndOrder) {
  RegKey key;
  ASSERT_EQ(reg::Create(HKEY_CURRENT_USER, "Software\\Typed", RegView::Native, key), 0u);
  const std::uint32_t dword = 0x01020304;
  const std::uint64_t qword = 0x1122334455667788ull;
  const std::string binary("\x00\xff\x00", 3);
  struct Case {
    const char* name;
    std::uint32_t type;
    std::string bytes;
  } cases[] = {
      {"b", REG_DWORD, std::string(reinterpret_cast<const char*>(&dword), 4)},
      {"a", REG_QWORD, std::string(reinterpret_cast<const char*>(&qword), 8)},
      {"c", REG_BINARY, binary},
      {"", REG_SZ, std::string("default\0", 8)},
      {"empty", REG_BINARY, std::string()},
      {"multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
  };
  for (const auto& c : cases)
    ASSERT_EQ(reg::SetValue(key, c.name, c.type, c.bytes.data(), c.bytes.size()), 0u) << c.name;

  std::uint32_t index = 0;
  for (const auto& c : cases) {
    std::uint32_t type = 0;
    // Starts with two bytes so that the "empty" case proves that old contents are cleared and not
    // left in place.
    std::vector<std::uint8_t> data{1, 2};
    ASSERT_EQ(reg::QueryValue(key, c.name, &type, &data), 0u) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(std::string(data.begin(), data.end()), c.bytes) << c.name;
    std::string name;
    ASSERT_EQ(reg::EnumValue(key, index++, name, type, data), 0u);
    EXPECT_EQ(name, c.name);  // first-written order, not name order
  }
  platform::RegKeyInfo info;
  ASSERT_EQ(reg::QueryInfo(key, info), 0u);
  // The unnamed value counts too, which makes six. The longest names, "empty" and "multi", have
  // five characters; the longest data, the qword and the default text with its zero, has eight
  // bytes.
  EXPECT_EQ(info.values, 6u);
  EXPECT_EQ(info.maxValueNameLen, 5u);
  EXPECT_EQ(info.maxValueLen, 8u);
  EXPECT_EQ(info.subKeys, 0u);
}

TEST_F(RegistryStoreTest, ReadingNeverCreatesKeysOrFiles) {
  RegKey key;
  EXPECT_EQ(
      reg::Open(HKEY_CURRENT_USER, "Software\\Missing", RegAccess::Read, RegView::Native, key),
      ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg::QueryValue(HKEY_CURRENT_USER, "x", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  std::string name;
  EXPECT_EQ(reg::EnumKey(HKEY_CURRENT_USER, 0, name), ERROR_NO_MORE_ITEMS);
  // Asking for write access does not create a missing key either; only Create does that.
  EXPECT_EQ(reg::Open(HKEY_CURRENT_USER, "Software", RegAccess::ReadWrite, RegView::Native, key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg::DeleteKey(HKEY_CURRENT_USER, "Software", RegView::Native), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg::DeleteValue(HKEY_CURRENT_USER, "x"), ERROR_FILE_NOT_FOUND);
  // Has to be checked before the Create below, which is the first call in this test that may make
  // the hive file.
  EXPECT_FALSE(std::filesystem::exists(reg::HiveFilePath(HKEY_CURRENT_USER)));

  ASSERT_EQ(reg::Create(HKEY_CURRENT_USER, "Software", RegView::Native, key), 0u);
  EXPECT_EQ(
      reg::Open(HKEY_CURRENT_USER, "Software\\Missing", RegAccess::ReadWrite, RegView::Native, key),
      ERROR_FILE_NOT_FOUND);
  // With the hive now present, a failed ReadWrite open must still leave no "Missing" key behind,
  // so Software has nothing to enumerate.
  RegKey software;
  ASSERT_EQ(reg::Open(HKEY_CURRENT_USER, "Software", RegAccess::Read, RegView::Native, software),
            0u);
  EXPECT_EQ(reg::EnumKey(software, 0, name), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(std::filesystem::status(
                std::filesystem::path(reg::HiveFilePath(HKEY_CURRENT_USER)).parent_path())
                .permissions(),
            std::filesystem::perms::owner_all);
}

TEST_F(RegistryStoreTest, DeletingKeys) {
  RegKey child;
  ASSERT_EQ(reg::Create(HKEY_CURRENT_USER, "Software\\Tree\\Child", RegView::Native, child), 0u);
  ASSERT_EQ(SetString(child, "v", "x"), 0u);
  EXPECT_EQ(reg::DeleteKey(HKEY_CURRENT_USER, "Software\\Tree", RegView::Native),
            ERROR_ACCESS_DENIED);  // it has a subkey
  EXPECT_EQ(reg::DeleteKey(HKEY_CURRENT_USER, "Software\\Tree\\Nope", RegView::Native),
            ERROR_FILE_NOT_FOUND);
  // The parent was refused above because of this child; the child itself can go, and its path
  // matches in any case.
  ASSERT_EQ(reg::DeleteKey(HKEY_CURRENT_USER, "software\\tree\\CHILD", RegView::Native), 0u);
  // The handle was opened before the deletion, and it reports the deleted key rather than a
  // missing value. Writing through it and creating a key below it fail in the same way.
  EXPECT_EQ(reg::QueryValue(child, "v", nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(SetString(child, "v", "y"), ERROR_KEY_DELETED);
  RegKey grandChild;
  EXPECT_EQ(reg::Create(child, "Below", RegView::Native, grandChild), ERROR_KEY_DELETED);
  // A new key of the same name is a different key: the old handle stays dead.
  RegKey reborn;
  ASSERT_EQ(reg::Create(HKEY_CURRENT_USER, "Software\\Tree\\Child", RegView::Native, reborn), 0u);
  // The new key starts out empty: "v" went with the old one. The differing codes, not found here
  // and key deleted for the old handle below, show that the two handles are told apart although
  // their paths are equal.
  EXPECT_EQ(reg::QueryValue(reborn, "v", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg::DeleteValue(reborn, "v"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg::QueryValue(child, "v", nullptr, nullptr), ERROR_KEY_DELETED);
}

TEST_F(RegistryStoreTest, ThirtyTwoBitViewOfMachineSoftware) {
  RegKey key;
  // Through the 32-bit view this path lands below WOW6432Node, so the native view misses it under
  // the plain path and finds it once the path names that node.
  ASSERT_EQ(reg::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor", RegView::Wow32, key), 0u);
  ASSERT_EQ(SetString(key, "view", "32"), 0u);
  RegKey native;
  EXPECT_EQ(
      reg::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor", RegAccess::Read, RegView::Native, native),
      ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(reg::Open(HKEY_LOCAL_MACHINE, "Software\\WOW6432Node\\Pelmor", RegAccess::Read,
                      RegView::Native, native),
            0u);
  EXPECT_EQ(ReadString(native, "view"), std::string("32", 3));
  // A path that names the 32-bit view already is not sent there twice.
  ASSERT_EQ(reg::Open(HKEY_LOCAL_MACHINE, "Software\\wow6432node\\Pelmor", RegAccess::Read,
                      RegView::Wow32, native),
            0u);
  // HKCU is shared by both views.
  ASSERT_EQ(reg::Create(HKEY_CURRENT_USER, "Software\\Shared", RegView::Wow32, key), 0u);
  EXPECT_EQ(reg::Open(HKEY_CURRENT_USER, "Software\\Shared", RegAccess::Read, RegView::Native, key),
            0u);
  EXPECT_TRUE(
      std::filesystem::exists(home_.sysroot() / "var/lib/pelmor-setup/registry/HKLM.sqlite"));
}

TEST_F(RegistryStoreTest, WritingMachineKeysNeedsElevation) {
  RegKey key;
  ASSERT_EQ(reg::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor", RegView::Native, key), 0u);
  ASSERT_EQ(SetString(key, "v", "1"), 0u);
  // The key and value above had to be made first, under the fixture's elevated profile. From here
  // to the end of the test this profile is in force.
  platform::ScopedHostProfile user(Elevated(false));
  RegKey other;
  EXPECT_EQ(reg::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor", RegView::Native, other),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(reg::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor", RegAccess::ReadWrite, RegView::Native,
                      other),
            ERROR_ACCESS_DENIED);
  // Reading machine keys needs no elevation, but the handle it gives cannot be used to write.
  ASSERT_EQ(
      reg::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor", RegAccess::Read, RegView::Native, other),
      0u);
  EXPECT_EQ(ReadString(other, "v"), std::string("1", 2));
  EXPECT_EQ(SetString(other, "v", "2"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(reg::SetValue(HKEY_LOCAL_MACHINE, "v", REG_SZ, "", 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(reg::DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor", RegView::Native),
            ERROR_ACCESS_DENIED);
  // The user's own hive stays writable without elevation.
  EXPECT_EQ(reg::Create(HKEY_CURRENT_USER, "Software\\Mine", RegView::Native, other), 0u);
}

TEST_F(RegistryStoreTest, BadArguments) {
  RegKey none;
  // A RegKey that was never opened is refused by reads and writes alike.
  EXPECT_EQ(reg::QueryValue(none, "v", nullptr, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetString(none, "v", "x"), ERROR_INVALID_HANDLE);
  RegKey key;
  // One path component of 256 characters is one more than the 255 that Windows allows for a key
  // name.
  EXPECT_EQ(
      reg::Create(HKEY_CURRENT_USER, "Software\\" + std::string(256, 'k'), RegView::Native, key),
      ERROR_INVALID_PARAMETER);
  // A quote or a semicolon in a name is only a name.
  ASSERT_EQ(
      reg::Create(HKEY_CURRENT_USER, "Software\\a'; DROP TABLE keys; --", RegView::Native, key),
      0u);
  EXPECT_EQ(SetString(key, "x'y", "z"), 0u);
  // An empty path names the root key itself, which cannot be deleted. The read that follows shows
  // that the key made above survived.
  EXPECT_EQ(reg::DeleteKey(HKEY_CURRENT_USER, "", RegView::Native), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadString(key, "X'Y"), std::string("z", 2));
}

// Two processes write into one key at once; every write lands and none fails on the lock.
TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnce) {
  constexpr int kWrites = 150;
  // Runs in the child, where a failed test assertion would not reach the parent, so it reports by
  // exit status: 1 for a failed Create, 2 for a failed write. Values are spread over ten subkeys
  // per tag; for 'p', i = 137 writes value "p137" into Software\Shared\p7.
  auto writer = [](char tag) {
    for (int i = 0; i < kWrites; ++i) {
      RegKey key;
      const std::string sub = "Software\\Shared\\" + std::string(1, tag) + std::to_string(i % 10);
      if (reg::Create(HKEY_CURRENT_USER, sub, RegView::Native, key) != 0) return 1;
      const std::string name = std::string(1, tag) + std::to_string(i);
      if (SetString(key, name, name) != 0) return 2;
    }
    return 0;
  };
  std::vector<pid_t> children;
  for (char tag : {'p', 'q'}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child has to leave here. Going on would run the rest of the test, and the fixture's
    // teardown of the shared temporary home, a second time.
    if (pid == 0) _exit(writer(tag));
    children.push_back(pid);
  }
  // Both writers are reaped before anything is read back, so the checks below see the final state.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (char tag : {'p', 'q'}) {
    for (int i = 0; i < kWrites; ++i) {
      RegKey key;
      const std::string sub = "Software\\Shared\\" + std::string(1, tag) + std::to_string(i % 10);
      ASSERT_EQ(reg::Open(HKEY_CURRENT_USER, sub, RegAccess::Read, RegView::Native, key), 0u);
      const std::string name = std::string(1, tag) + std::to_string(i);
      EXPECT_EQ(ReadString(key, name), name + std::string(1, '\0'));
    }
  }
  RegKey shared;
  ASSERT_EQ(
      reg::Open(HKEY_CURRENT_USER, "Software\\Shared", RegAccess::Read, RegView::Native, shared),
      0u);
  platform::RegKeyInfo info;
  ASSERT_EQ(reg::QueryInfo(shared, info), 0u);
  // Two tags with ten subkeys each, p0 to p9 and q0 to q9.
  EXPECT_EQ(info.subKeys, 20u);
}

TEST(RegistryMasks, AccessAndView) {
  EXPECT_EQ(platform::AccessFromMask(KEY_READ), RegAccess::Read);
  EXPECT_EQ(platform::AccessFromMask(KEY_ALL_ACCESS), RegAccess::ReadWrite);
  // There is no write-only access: a mask that asks just for writing also maps to ReadWrite.
  EXPECT_EQ(platform::AccessFromMask(KEY_WRITE), RegAccess::ReadWrite);
  // A view bit in the mask wins over the view passed in; with neither bit set, as in the last
  // check, the passed view stands.
  EXPECT_EQ(platform::ViewFromMask(KEY_READ | KEY_WOW64_64KEY, RegView::Wow32), RegView::Native);
  EXPECT_EQ(platform::ViewFromMask(KEY_READ | KEY_WOW64_32KEY, RegView::Native), RegView::Wow32);
  EXPECT_EQ(platform::ViewFromMask(KEY_READ, RegView::Wow32), RegView::Wow32);
}

}  // namespace

namespace {

// The machine-wide hive is trusted only while no one but root can have written it. A folder on
// the way that another user owns, or may write, makes it none: writes fail with 5 and reads see
// nothing, even of the values already in it.
TEST_F(RegistryStoreTest, MachineHiveTrustedOnlyWhenOnlyRootCanWriteIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to hand a folder to another user";
  namespace fs = std::filesystem;
  platform::reg::SetMachineHiveOwner(0);  // root alone, as in the released setup
  RegKey key;
  ASSERT_EQ(reg::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor", RegView::Native, key), 0u);
  ASSERT_EQ(SetString(key, "InstallLocation", "/opt/Pelmor"), 0u);
  const fs::path hive = reg::HiveFilePath(platform::RegHive::LocalMachine);
  const fs::path lib = home_.sysroot() / "var/lib";
  const fs::path folder = hive.parent_path();
  // perms::all is 0777, so set-id and sticky bits are left out of the comparison.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::status(folder.parent_path()).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::status(hive).permissions() & fs::perms::all, fs::perms(0644));

  const fs::path elsewhere = home_.root() / "elsewhere";
  // Each case changes the file system with make and puts it back with undo, so cases do not build
  // on one another. The bool is the answer expected from MachineHiveTrusted and also decides which
  // results the reads and writes must give. With the sticky bit, other users cannot rename or
  // remove entries they do not own, which is why that world-writable folder is accepted.
  const struct {
    const char* attack;
    std::function<void()> make, undo;
    bool trusted;
  } cases[] = {
      {"world-writable folder on the way", [&] { chmod(lib.c_str(), 0777); },
       [&] { chmod(lib.c_str(), 0755); }, false},
      {"world-writable with its sticky bit", [&] { chmod(lib.c_str(), 01777); },
       [&] { chmod(lib.c_str(), 0755); }, true},
      {"folder of another user", [&] { ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0); },
       [&] { ASSERT_EQ(chown(folder.c_str(), 0, 0), 0); }, false},
      {"hive writable by another group",
       [&] {
         // Mode 0664 is refused here because the group is not root's; the next case has the same
         // mode with group 0 and is accepted.
         ASSERT_EQ(chown(hive.c_str(), 0, 65534), 0);
         chmod(hive.c_str(), 0664);
       },
       [&] {
         ASSERT_EQ(chown(hive.c_str(), 0, 0), 0);
         chmod(hive.c_str(), 0644);
       },
       false},
      {"writable by root's group", [&] { chmod(hive.c_str(), 0664); },
       [&] { chmod(hive.c_str(), 0644); }, true},
      {"link on the way",
       [&] {
         // The same folder and hive stay reachable under the old path, so the symbolic link alone
         // makes the difference.
         fs::rename(lib / "pelmor-setup", elsewhere);
         fs::create_directory_symlink(elsewhere, lib / "pelmor-setup");
       },
       [&] {
         // The link has to go first, because it occupies the name that the folder is moved back
         // to.
         fs::remove(lib / "pelmor-setup");
         fs::rename(elsewhere, lib / "pelmor-setup");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attack);
    c.make();
    EXPECT_EQ(platform::reg::MachineHiveTrusted(hive.string()), c.trusted);
    RegKey opened;
    const auto read =
        reg::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Pelmor", RegAccess::Read, RegView::Native, opened);
    EXPECT_EQ(read, c.trusted ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    // This handle was opened before the folder changed. It must lose access as well, so the check
    // applies to each operation and not just to opening.
    EXPECT_EQ(ReadString(key, "InstallLocation"),
              c.trusted ? std::string("/opt/Pelmor", 12) : "<missing>");
    // In the accepted cases this overwrites the value, so the loop writes the original back at its
    // end. After a refused case, that same write proves that undo restored access.
    EXPECT_EQ(SetString(key, "InstallLocation", "/tmp/evil"),
              c.trusted ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
    RegKey created;
    EXPECT_EQ(reg::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", RegView::Native, created),
              c.trusted ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
    c.undo();
    ASSERT_EQ(SetString(key, "InstallLocation", "/opt/Pelmor"), 0u);
  }
}

// The per-user hive's folders are the user's alone, whatever the umask.
TEST_F(RegistryStoreTest, HiveFoldersAndFilesHaveExplicitModes) {
  namespace fs = std::filesystem;
  // The umask belongs to the whole process, so it is put back before the checks. The Create in
  // between uses EXPECT, since a failing ASSERT would return with the umask still 0.
  const mode_t old = umask(0);
  RegKey key;
  EXPECT_EQ(reg::Create(HKEY_CURRENT_USER, "Software\\Pelmor", RegView::Native, key), 0u);
  umask(old);
  const fs::path hive = reg::HiveFilePath(platform::RegHive::CurrentUser);
  EXPECT_EQ(fs::status(hive).permissions() & fs::perms::all, fs::perms(0600));
  // Walks up from the hive's folder and stops at the home folder, which is not checked itself.
  // This relies on the hive lying below the home.
  for (fs::path folder = hive.parent_path(); folder != home_.home(); folder = folder.parent_path())
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms(0700)) << folder;
}

}  // namespace

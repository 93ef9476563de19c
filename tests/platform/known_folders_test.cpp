#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/module_path.h"
#include "tests/support/other_user.h"
#include "tests/support/scoped_env.h"
#include "tests/support/second_user.h"
#include "tests/support/temp_home.h"

namespace {

using platform::KnownFolder;
using platform::KnownFolderPath;

TEST(KnownFolders, DefaultsUnderHomeAndSysroot) {
  testsupport::TempHome home;
  const std::string h = home.home().string(), root = home.sysroot().string();
  EXPECT_EQ(KnownFolderPath(KnownFolder::Documents), h + "/Documents");
  EXPECT_EQ(KnownFolderPath(KnownFolder::Downloads), h + "/Downloads");
  EXPECT_EQ(KnownFolderPath(KnownFolder::AppData), h + "/.local/share");
  EXPECT_EQ(KnownFolderPath(KnownFolder::UserPrograms), h + "/.local/share/applications");
  EXPECT_EQ(KnownFolderPath(KnownFolder::Desktop), h + "/Desktop");
  EXPECT_EQ(KnownFolderPath(KnownFolder::ProgramFiles), root + "/opt");
  EXPECT_EQ(KnownFolderPath(KnownFolder::CommonPrograms), root + "/usr/share/applications");
}

TEST(KnownFolders, UserDirsFileAndRelativeVariables) {
  testsupport::TempHome home;
  const std::string h = home.home().string();
  testsupport::WriteFileBytes(home.home() / ".config/user-dirs.dirs",
                              "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs/Mine\"\n"
                              "XDG_DESKTOP_DIR=\"$HOMEX/elsewhere\"\n"
                              "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  EXPECT_EQ(KnownFolderPath(KnownFolder::Documents), h + "/Docs/Mine");
  // Downloads is the desktop's own folder, not a sibling of Documents.
  EXPECT_EQ(KnownFolderPath(KnownFolder::Downloads), h + "/Fetched");
  // $HOMEX is another variable, not $HOME followed by an X. The entry can't be used, and Desktop
  // keeps its default.
  EXPECT_EQ(KnownFolderPath(KnownFolder::Desktop), h + "/Desktop");
  setenv("XDG_DOWNLOAD_DIR", (h + "/FromEnv").c_str(), 1);  // the variable wins over the file
  EXPECT_EQ(KnownFolderPath(KnownFolder::Downloads), h + "/FromEnv");

  setenv("XDG_DATA_HOME", "relative/share", 1);  // not absolute: ignored
  EXPECT_EQ(KnownFolderPath(KnownFolder::AppData), h + "/.local/share");
}

// A path is protected if it is one of the user's or system's main folders or a parent that holds
// one, while a program's own folder inside them is not. The spelling must not matter:
// Documents/../ is the home folder again, and a trailing slash changes nothing.
TEST(KnownFolders, ProtectedFolders) {
  testsupport::TempHome home;
  const std::string h = home.home().string();
  // This creates Documents too, which gives the link below a real folder to resolve to.
  std::filesystem::create_directories(home.home() / "Documents/Pelmor");
  // The link lies outside the home folder under an unrelated name, so only following it shows that
  // it leads to Documents.
  std::filesystem::create_directory_symlink(home.home() / "Documents", home.root() / "docs-link");
  struct Case {
    std::string path;
    bool isProtected;
  };
  const Case cases[] = {
      {"", true},
      {"/", true},
      {h, true},
      {h + "/", true},
      {h + "/Documents/../", true},
      {home.root().string(), true},  // holds HOME
      {h + "/Documents", true},
      {h + "/Downloads", true},
      {h + "/.local/share", true},
      {h + "/.config", true},
      {home.sysroot().string() + "/opt", true},
      {home.sysroot().string(), true},
      {(home.root() / "docs-link").string(), true},  // a link to a known folder
      {h + "/Documents/Pelmor", false},
      {home.sysroot().string() + "/opt/Pelmor", false},
  };
  for (const Case& c : cases) {
    // Names the path in a failure message, since the compared values are only true and false.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::IsProtectedFolder(c.path), c.isProtected);
  }
}

// Where a new process makes its private temporary folder, asked in a child of this process
// that runs as `uid` with `cache` as its cache folder; "" when it made none.
std::string TempFolderOf(uid_t uid, const std::string& cache) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (uid != geteuid() && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(1);
    const std::string temp = KnownFolderPath(KnownFolder::Temp);
    struct stat info {};
    const bool privateFolder = !temp.empty() && lstat(temp.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                               info.st_uid == uid && (info.st_mode & 07777) == 0700;
    const std::string answer = privateFolder || temp.empty() ? temp : "not private: " + temp;
    _exit(write(out[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  close(out[1]);
  std::string answer;
  char block[512];
  for (ssize_t got; (got = read(out[0], block, sizeof block)) > 0;) answer.append(block, static_cast<std::size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "child failed";
}

bool IsIn(const std::string& path, const std::filesystem::path& folder) {
  return path.starts_with(folder.string() + "/pelmor-setup-");
}

// The runtime and temporary folders that the environment names may be another user's, or
// RAM-backed: the private temporary folder is never made there. It lies on disk in the user's
// own cache folder, made when missing and used only when nobody else may write it, and for
// root (or else) in the machine's /var/tmp.
TEST(KnownFolders, ThePrivateTemporaryFolderIsMadeOnlyInAFolderOfTheUsersOwnOnDisk) {
  if (const std::string why = testsupport::OtherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  namespace fs = std::filesystem;
  testsupport::TempHome home;
  fs::permissions(home.root(), fs::perms::owner_all | fs::perms::others_exec);
  const uid_t user = testsupport::kOtherUser;
  // Folders of the environment that others may write: another user's, and one for everyone.
  const fs::path runtime = home.root() / "run-of-another", shared = home.root() / "for-everyone";
  for (const fs::path& folder : {runtime, shared}) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
  }
  ASSERT_EQ(chown(runtime.c_str(), user, user), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("TMPDIR", shared.c_str(), 1);

  const fs::path area = home.root() / "user";
  fs::create_directories(area);
  ASSERT_EQ(chown(area.c_str(), user, user), 0);
  const fs::path own = area / "own", open = area / "open", roots = area / "roots", missing = area / "not-yet";
  fs::create_directories(own);
  fs::create_directories(open);
  fs::create_directories(roots);
  fs::permissions(open, fs::perms::all);
  ASSERT_EQ(chown(own.c_str(), user, user), 0);
  ASSERT_EQ(chown(open.c_str(), user, user), 0);
  const fs::path machine = home.sysroot() / "var/tmp";

  const struct {
    uid_t uid;
    fs::path cache;
    fs::path where;
  } cases[] = {
      {user, own, own},          // the user's own cache folder
      {user, missing, missing},  // made for it, 0700
      {user, open, machine},     // others may write it
      {user, roots, machine},    // another user's
      {0, own, machine},         // root keeps to the machine's folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cache.string() + " as " + std::to_string(c.uid));
    const std::string temp = TempFolderOf(c.uid, c.cache);
    EXPECT_TRUE(IsIn(temp, c.where)) << temp;
    EXPECT_FALSE(IsIn(temp, runtime) || IsIn(temp, shared)) << temp;
  }
  struct stat info {};
  ASSERT_EQ(lstat(missing.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, user);
}

// Root could delete any folder of the system and any user's: for root every system folder
// is protected at any depth, and every user's home (of the password database, or below /home)
// with what is in it; the program files, the common Start menu, root's own home and known
// folders and the shared temporary folders stay open to a tree deletion.
TEST(KnownFolders, RootProtectsEverySystemFolderAndEveryUsersHome) {
  testsupport::TempHome home;
  const std::filesystem::path otherHome = home.root() / "other";
  testsupport::SecondUser other(otherHome);
  if (!other.made()) GTEST_SKIP() << other.skipReason();
  testsupport::ScopedEnv realRoot("PELMOR_SYSROOT", nullptr);
  const std::string h = home.home().string(), o = otherHome.string();
  const struct {
    std::string path;
    bool isProtected;
  } cases[] = {
      {"/var/lib/dpkg/info", true},
      {"/usr/lib/x86_64-linux-gnu/gio", true},
      {"/usr/local/share/fonts/truetype", true},
      {"/srv/www/site", true},
      {"/home/someone/Pelmor 12", true},
      {"/home/someone/videos/2026/summer", true},
      {o, true},
      {o + "/Pelmor 12", true},
      {o + "/a/b/c", true},
      {"/opt/Pelmor/Pelmor 12", false},
      {"/usr/share/applications/Pelmor 12", false},
      {h + "/Pelmor 12", false},
      {h + "/.local/share/Pelmor/Pelmor12", false},
      {(home.root() / "elsewhere/Pelmor 12").string(), false},
      {"/var/tmp/pelmor-unpack", false},
      {"/var/tmp", true},
      {"/media/someone", true},
      {"/media/someone/stick/Pelmor 12", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::IsProtectedFolder(c.path), c.isProtected);
  }
}

TEST(ModulePath, NamesThisTestProgram) {
  const std::string path = platform::ModuleFilePath();
  // This is the file name of the test executable, so renaming that program means changing the text
  // here.
  EXPECT_EQ(std::filesystem::path(path).filename(), "test_platform");
  EXPECT_TRUE(std::filesystem::path(path).is_absolute());
}

}  // namespace

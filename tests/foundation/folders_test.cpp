#include "foundation/folders.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "foundation/libutilosm/file_ops.h"
#include "foundation/paths.h"
#include "platform/file_stream.h"
#include "platform/known_folders.h"
#include "platform/pending_file_ops.h"
#include "platform/utf.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

// Path gives the UTF-16 text that the folder functions take, At the same place as a filesystem
// path for setting up and checking. Neither touches the disk.
class FoldersTest : public ::testing::Test {
 protected:
  std::u16string Path(const std::string& relative) const {
    return platform::Utf8ToUtf16((home_.root() / relative).string());
  }
  fs::path At(const std::string& relative) const { return home_.root() / relative; }
  testsupport::TempHome home_;
};

TEST_F(FoldersTest, CreateDirectoriesAlongThePath) {
  EXPECT_EQ(CreateDirectories(Path("a/b/c")), 1);
  EXPECT_TRUE(fs::is_directory(At("a/b/c")));
  EXPECT_EQ(CreateDirectories(Path("a/b/c")), 1);  // already there
  EXPECT_EQ(CreateDirectories(Path("d/e/")), 1);
  EXPECT_TRUE(fs::is_directory(At("d/e")));
  EXPECT_EQ(CreateParentDirectories(Path("f/g/file.txt")), 1);
  EXPECT_TRUE(fs::is_directory(At("f/g")));
  EXPECT_FALSE(fs::exists(At("f/g/file.txt")));

  testsupport::WriteFileBytes(At("plain"), "x");
  EXPECT_EQ(CreateDirectories(Path("plain/sub")), 0);  // cannot be made: not reported as made

  // The path comes to 261 characters whatever the length of the root. Linux takes far longer
  // paths, so the refusal comes from a limit in CreateDirectories.
  const std::string base = home_.root().string() + "/";
  const std::u16string tooLong = platform::Utf8ToUtf16(base + std::string(261 - base.size(), 'l'));
  EXPECT_EQ(CreateDirectories(tooLong), 0);
  EXPECT_FALSE(fs::exists(platform::Utf16ToUtf8(tooLong)));
}

// Folders are the user's alone, machine-wide ones readable by all, whatever the umask.
TEST_F(FoldersTest, CreateDirectoriesGivesExplicitModes) {
  const struct {
    std::string path;
    fs::perms mode;
  } cases[] = {{"data/a/b", fs::perms(0700)},
               {"sysroot/opt/Pelmor/bin", fs::perms(0755)},
               {"sysroot/usr/share/applications/Pelmor", fs::perms(0755)}};
  // mkdir takes the umask off the mode it is given: under 077 a request for 0755 would leave 0700.
  // The three masks show that the final mode does not depend on it, and mask 0 that none comes out
  // too wide.
  for (const mode_t umaskValue : {mode_t{0}, mode_t{077}, mode_t{022}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path + " umask " + std::to_string(umaskValue));
      const mode_t old = umask(umaskValue);
      EXPECT_EQ(CreateDirectories(Path(c.path)), 1);
      umask(old);
      // Walks up from the new folder to the temporary root or the system root, so the folders made
      // on the way are held to the same mode as the last.
      for (fs::path folder = At(c.path); folder != home_.root() && folder != home_.sysroot();
           folder = folder.parent_path())
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, c.mode) << folder;
    }
    // An existing folder also gives 1, so without this the next round would look at modes set
    // under the previous mask.
    fs::remove_all(At("data"));
    fs::remove_all(home_.sysroot() / "opt");
    fs::remove_all(home_.sysroot() / "usr");
  }
}

TEST_F(FoldersTest, DeleteFolderTreeRemovesEverythingButFollowsNoLink) {
  testsupport::WriteFileBytes(At("keep/precious.txt"), "keep");
  testsupport::WriteFileBytes(At("tree/a.txt"), "a");
  testsupport::WriteFileBytes(At("tree/sub/deeper/b.txt"), "b");
  // One link to the folder and one to the file: following either while deleting would cost
  // precious.txt.
  fs::create_directory_symlink(At("keep"), At("tree/sub/link-to-keep"));
  fs::create_symlink(At("keep/precious.txt"), At("tree/file-link"));

  EXPECT_TRUE(DeleteFolderTree(Path("tree")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(At("tree"))));
  EXPECT_EQ(testsupport::ReadFileBytes(At("keep/precious.txt")), "keep");

  EXPECT_FALSE(DeleteFolderTree(Path("tree")));  // missing
  fs::create_directory_symlink(At("keep"), At("top-link"));
  EXPECT_FALSE(DeleteFolderTree(Path("top-link")));  // the folder itself is a link
  // A trailing "/" makes the system resolve the link; it must still count as a link.
  EXPECT_FALSE(DeleteFolderTree(Path("top-link/")));
  EXPECT_FALSE(DeleteFolderTree(Path("top-link//")));
  EXPECT_TRUE(fs::exists(At("keep/precious.txt")));
  // The other two ways to delete have to keep the same rule. The second joins its folder from base
  // and name, which gives top-link/ again, and precious would match the file behind it.
  RemoveFolderTree(Path("top-link/"));
  DeleteMatchingEntries(Path(""), u"top-link/", u"precious");
  EXPECT_TRUE(fs::exists(At("keep/precious.txt")));
}

TEST_F(FoldersTest, DeleteFolderTreeRefusesProtectedFolders) {
  const std::string home = home_.home().string();
  testsupport::WriteFileBytes(home_.home() / "Documents/doc.txt", "d");
  for (const std::string& path : {std::string(), std::string("/"), home, home + "/", home + "/Documents",
                                  home_.root().string()}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(DeleteFolderTree(platform::Utf8ToUtf16(path)));
  }
  EXPECT_TRUE(fs::exists(home_.home() / "Documents/doc.txt"));
}

// A link in the middle of the path, or "..", once led the deletion out of the tree it was
// given: "att/link/inner" deleted a folder outside, ".../Pelmor/../../.ssh" deleted ~/.ssh.
TEST_F(FoldersTest, DeleteFolderTreeFollowsNoLinkOnTheWayAndNeverGoesUp) {
  testsupport::WriteFileBytes(At("outside/inner/precious"), "p");
  fs::create_directories(At("att"));
  fs::permissions(At("att"), fs::perms::all);  // others may write it: the link may be theirs
  fs::create_directory_symlink(At("outside"), At("att/link"));
  testsupport::WriteFileBytes(home_.home() / ".ssh/id_ed25519", "key");
  fs::create_directories(home_.home() / "Documents/Pelmor");
  const std::string ssh = (home_.home() / "Documents/Pelmor/../../.ssh").string();
  for (const std::string& path : {At("att/link/inner").string(), At("att/link/inner/").string(),
                                  ssh, At("att/../outside/inner").string(),
                                  std::string("att/link/inner")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(DeleteFolderTree(platform::Utf8ToUtf16(path)));
    DeleteMatchingEntries(platform::Utf8ToUtf16(path), u"", u"e");
  }
  EXPECT_EQ(testsupport::ReadFileBytes(At("outside/inner/precious")), "p");
  EXPECT_EQ(testsupport::ReadFileBytes(home_.home() / ".ssh/id_ed25519"), "key");
  EXPECT_TRUE(DeleteFolderTree(Path("outside/./inner")));  // "." and "//" are harmless
  EXPECT_FALSE(fs::exists(At("outside/inner")));
}

// Homes and XDG folders are often reached through a link (/home -> /var/home). A link above the
// tree is followed where the link and every folder on the whole way can be changed by nobody
// but root and this user; a relative folder is taken against the current folder.
TEST_F(FoldersTest, TreesAreReachedThroughTrustedLinksAboveThem) {
  testsupport::WriteFileBytes(At("var/home/user/Documents/doc.txt"), "d");
  fs::create_directories(At("closed"));
  fs::create_directories(At("open"));
  fs::permissions(At("open"), fs::perms::all);
  fs::create_directory_symlink("../var/home", At("closed/home"));
  fs::create_directory_symlink("../var/home", At("open/home"));
  fs::create_directory_symlink(At("var/home"), At("closed/absolute"));
  const std::string home = At("closed/home/user").string();
  testsupport::ScopedEnv homeEnv("HOME", home.c_str());

  const struct {
    const char* via;
    fs::perms varMode;  // of the folder the link leads through
    bool deleted;
  } cases[] = {
      {"closed/home", fs::perms(0755), true},      // as /home -> var/home
      {"closed/absolute", fs::perms(0755), true},  // a link to an absolute path
      {"open/home", fs::perms(0755), false},       // the link's folder is anyone's to change
      {"closed/home", fs::perms(0777), false},     // so is a folder after the link
      {"closed/home", fs::perms(01777), true},     // sticky: only its owners replace entries
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.via) + " " + std::to_string(static_cast<int>(c.varMode)));
    fs::permissions(At("var"), c.varMode);
    testsupport::WriteFileBytes(At("var/home/user/app/cache/f"), "f");
    testsupport::WriteFileBytes(At("var/home/user/app/keep"), "k");
    const std::string app = At(c.via).string() + "/user/app";
    EXPECT_EQ(
        DeleteFolderContents(platform::Utf8ToUtf16(app + "/cache"), ContentRemoval::FilesOnly),
        c.deleted);
    EXPECT_EQ(DeleteFolderTree(platform::Utf8ToUtf16(app + "/cache")), c.deleted);
    EXPECT_EQ(fs::exists(At("var/home/user/app/cache")), !c.deleted);
    EXPECT_TRUE(fs::exists(At("var/home/user/app/keep")));
  }
  fs::permissions(At("var"), fs::perms(0755));

  // The home and its known folders stay, whichever way they are named.
  for (const std::string& path : {home, home + "/Documents", At("var/home/user").string(),
                                  At("closed/absolute/user/Documents").string()}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(DeleteFolderTree(platform::Utf8ToUtf16(path)));
    EXPECT_FALSE(
        DeleteFolderContents(platform::Utf8ToUtf16(path), ContentRemoval::FilesAndFolders));
  }
  EXPECT_TRUE(fs::exists(At("var/home/user/Documents/doc.txt")));

  const fs::path before = fs::current_path();
  fs::current_path(At("closed/home/user"));
  testsupport::WriteFileBytes(At("var/home/user/rel/inner/f"), "f");
  EXPECT_TRUE(DeleteFolderContents(u"rel", ContentRemoval::FilesAndFolders));
  EXPECT_TRUE(fs::is_empty(At("var/home/user/rel")));
  EXPECT_TRUE(DeleteFolderTree(u"./rel"));
  EXPECT_FALSE(DeleteFolderTree(u"Documents"));
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(At("var/home/user/rel")));
}

// A link that another user owns could be theirs to point anywhere, even in a folder of ours.
TEST_F(FoldersTest, TreesAreNotReachedThroughAnotherUsersLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  testsupport::WriteFileBytes(At("var/home/user/app/cache/f"), "f");
  fs::create_directories(At("closed"));
  fs::create_directory_symlink("../var/home", At("closed/home"));
  ASSERT_EQ(::lchown(At("closed/home").c_str(), 65534, 65534), 0);
  const std::u16string cache = Path("closed/home/user/app/cache");
  EXPECT_FALSE(DeleteFolderContents(cache, ContentRemoval::FilesAndFolders));
  EXPECT_FALSE(DeleteFolderTree(cache));
  EXPECT_TRUE(fs::exists(At("var/home/user/app/cache/f")));
  ASSERT_EQ(::lchown(At("closed/home").c_str(), 0, 0), 0);
  EXPECT_TRUE(DeleteFolderTree(cache));
}

// A wide path that has no UTF-8 form (a lone surrogate) or holds a NUL names no file. Made into
// "v?" or cut to "v" it would name another one: every function refuses it instead.
TEST_F(FoldersTest, WidePathsThatNameNoFileAreRefused) {
  using Call = std::function<bool(const std::u16string&)>;  // true: reported as done
  const struct {
    const char* function;
    bool folder;  // the victims are folders, else files
    Call call;
  } cases[] = {
      {"DeleteOrSchedule", false,
       [](auto& p) { return libutilosm::DeleteOrSchedule(p) != libutilosm::kNotDone; }},
      {"MoveOrSchedule", false,
       [&](auto& p) {
         return libutilosm::MoveOrSchedule(p, Path("moved")) != libutilosm::kNotDone;
       }},
      {"MoveOrSchedule to", false,
       [&](auto& p) {
         return libutilosm::MoveOrSchedule(Path("source"), p) != libutilosm::kNotDone;
       }},
      {"OpenFileStream", false,
       [](auto& p) {
         std::FILE* file = platform::OpenFileStream(p, "wb");
         if (file) std::fclose(file);
         return file != nullptr;
       }},
      {"DeleteFolderTree", true, [](auto& p) { return DeleteFolderTree(p); }},
      {"DeleteFolderContents", true,
       [](auto& p) { return DeleteFolderContents(p, ContentRemoval::FilesAndFolders); }},
      {"DeleteFolderEntries", true,
       [](auto& p) {
         DeleteFolderEntries(p, {u"inner"});
         return false;
       }},
      {"DeleteFolderEntries name", true,
       [&](auto& p) {
         DeleteFolderEntries(Path(""), {p.substr(p.rfind(u'/') + 1)});
         return false;
       }},
      {"DeleteMatchingEntries", true,
       [](auto& p) {
         DeleteMatchingEntries(p, u"", u"inner");
         return false;
       }},
      {"CreateDirectories", true, [](auto& p) { return CreateDirectories(p + u"/new") == 1; }},
      {"ListFolderEntries", true, [](auto& p) { return !ListFolderEntries(p, false).empty(); }},
      {"ListFilesRecursive", true,
       [](auto& p) {
         std::vector<std::u16string> files;
         return ListFilesRecursive(p + u"/", files) == 0;
       }},
  };
  const std::u16string spellings[] = {Path("v") + u'\xD800', Path("v") + u'\xDC00',
                                      Path("v") + u'\0' + u"x"};
  for (const auto& c : cases) {
    for (const std::u16string& path : spellings) {
      SCOPED_TRACE(std::string(c.function) + " " + platform::Utf16ToUtf8(path, "<lone>"));
      for (const char* victim : {"v?", "v"}) {
        fs::remove_all(At(victim));
        if (c.folder)
          testsupport::WriteFileBytes(At(victim) / "inner", "keep");
        else
          testsupport::WriteFileBytes(At(victim), "keep");
      }
      testsupport::WriteFileBytes(At("source"), "source");
      EXPECT_FALSE(c.call(path));
      for (const char* victim : {"v?", "v"}) {
        EXPECT_EQ(testsupport::ReadFileBytes(c.folder ? At(victim) / "inner" : At(victim)), "keep")
            << victim;
        EXPECT_FALSE(fs::exists(At(victim) / "new")) << victim;
      }
      EXPECT_FALSE(fs::exists(At("moved")));
      EXPECT_TRUE(fs::exists(At("source")));
    }
  }
  EXPECT_TRUE(platform::PendingFileOperations().empty());
}

// The folders of the system, and the folders that hold a known folder, are never deleted;
// the program's own folders below them are.
TEST_F(FoldersTest, DeleteFolderTreeRefusesSystemFolders) {
  const fs::path root = home_.sysroot();
  for (const char* system : {"usr", "etc", "var", "boot", "opt", "bin", "lib", "srv", "proc",
                             "sys", "dev", "run", "home", "usr/lib", "usr/local/bin", "var/lib",
                             "var/log/apt", "etc/ssh/keys", "boot/grub", "home/bob",
                             "run/user/1000", "usr/share"}) {
    SCOPED_TRACE(system);
    testsupport::WriteFileBytes(root / system / "keep", "k");
    EXPECT_FALSE(DeleteFolderTree(platform::Utf8ToUtf16((root / system).string())));
    EXPECT_TRUE(fs::exists(root / system / "keep"));
  }
  testsupport::WriteFileBytes(home_.home() / ".local/share/app/keep", "k");
  EXPECT_FALSE(DeleteFolderTree(platform::Utf8ToUtf16((home_.home() / ".local").string())));
  EXPECT_TRUE(fs::exists(home_.home() / ".local/share/app/keep"));
  for (const char* own : {"opt/Pelmor", "usr/share/applications/Pelmor"}) {
    SCOPED_TRACE(own);
    testsupport::WriteFileBytes(root / own / "file", "f");
    EXPECT_TRUE(DeleteFolderTree(platform::Utf8ToUtf16((root / own).string())));
  }
  // Deeper system folders only a user who cannot delete them anyway may have a tree deleted in.
  for (const char* deep : {"var/lib/pelmor-setup/old", "srv/data/Pelmor"}) {
    SCOPED_TRACE(deep);
    testsupport::WriteFileBytes(root / deep / "file", "f");
    EXPECT_EQ(DeleteFolderTree(platform::Utf8ToUtf16((root / deep).string())), geteuid() != 0);
  }
  // The same rules on the real system root (only asked, never deleted).
  testsupport::ScopedEnv realRoot("PELMOR_SYSROOT", nullptr);
  for (const char* system : {"/usr", "/etc", "/opt", "/var/lib", "/usr/local/bin", "/proc/1",
                             "/run/user/0", "/boot/efi", "/home", "/tmp", "/root"})
    EXPECT_TRUE(platform::IsProtectedFolder(system)) << system;
  EXPECT_FALSE(platform::IsProtectedFolder("/opt/Pelmor"));
}

// A mount inside the tree belongs to another file system: it is not entered.
TEST_F(FoldersTest, DeleteFolderTreeStaysOnOneFileSystem) {
  fs::create_directories(At("tree/mnt"));
  if (::mount("none", At("tree/mnt").c_str(), "tmpfs", 0, nullptr) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root outside a locked container)";
  testsupport::WriteFileBytes(At("tree/mnt/other-fs"), "o");
  // Put beside the mount to show that a deletion goes on past what it cannot remove: this file
  // goes, though the result is false.
  testsupport::WriteFileBytes(At("tree/mine"), "m");
  EXPECT_FALSE(DeleteFolderTree(Path("tree")));  // the mount point stays, so the tree does
  EXPECT_TRUE(fs::exists(At("tree/mnt/other-fs")));
  EXPECT_FALSE(fs::exists(At("tree/mine")));
  // Once unmounted, mnt is an ordinary empty folder again, and the same call can finish.
  ASSERT_EQ(::umount(At("tree/mnt").c_str()), 0);
  EXPECT_TRUE(DeleteFolderTree(Path("tree")));
}

// An empty fragment matched every name: the whole home folder went. It is refused, and so is a
// parent folder that is protected itself.
TEST_F(FoldersTest, DeleteMatchingEntriesRefusesEmptyFragmentAndProtectedParents) {
  testsupport::WriteFileBytes(home_.home() / "notes.txt", "n");
  testsupport::WriteFileBytes(home_.home() / "Documents/doc.txt", "d");
  testsupport::WriteFileBytes(At("base/sub/a.tmp"), "a");
  // The calls differ in what should stop them: an empty fragment in an ordinary folder, the same
  // in home, a real fragment in home, where "t" would match notes.txt, and one in Documents,
  // reached as home plus subfolder.
  DeleteMatchingEntries(Path("base"), u"sub", u"");
  DeleteMatchingEntries(platform::Utf8ToUtf16(home_.home().string()), u"", u"");
  DeleteMatchingEntries(platform::Utf8ToUtf16(home_.home().string()), u"", u"t");
  DeleteMatchingEntries(platform::Utf8ToUtf16(home_.home().string()), u"Documents", u"doc");
  EXPECT_TRUE(fs::exists(At("base/sub/a.tmp")));
  EXPECT_TRUE(fs::exists(home_.home() / "notes.txt"));
  EXPECT_TRUE(fs::exists(home_.home() / "Documents/doc.txt"));
}

TEST_F(FoldersTest, DeleteFolderTreeReportsWhatItCouldNotDelete) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes from read-only folders";
  testsupport::WriteFileBytes(At("tree/locked/f.txt"), "f");
  // Read and execute let the folder be listed and entered, but removing an entry needs write
  // access to the folder that holds it. So f.txt stays, and with it locked and tree.
  fs::permissions(At("tree/locked"), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(DeleteFolderTree(Path("tree")));
  fs::permissions(At("tree/locked"), fs::perms::owner_all);
  EXPECT_TRUE(DeleteFolderTree(Path("tree")));
}

TEST_F(FoldersTest, DeleteMatchingEntries) {
  testsupport::WriteFileBytes(At("base/sub/old_1.tmp"), "1");
  testsupport::WriteFileBytes(At("base/sub/old_dir/x"), "x");
  testsupport::WriteFileBytes(At("base/sub/new.txt"), "n");
  // The fragment matches a file and a folder, which goes with its contents; new.txt keeps sub from
  // being removed yet.
  DeleteMatchingEntries(Path("base"), u"sub", u"old");
  EXPECT_FALSE(fs::exists(At("base/sub/old_1.tmp")));
  EXPECT_FALSE(fs::exists(At("base/sub/old_dir")));
  EXPECT_TRUE(fs::exists(At("base/sub/new.txt")));
  DeleteMatchingEntries(Path("base"), u"sub", u"new");
  EXPECT_FALSE(fs::exists(At("base/sub")));  // left empty: removed
}

// Only the named entries of the folder go, each as itself: a link named like a product file
// is removed, not followed, and a named folder holding a link leaves the link's target alone.
TEST_F(FoldersTest, DeleteFolderEntriesTakesOnlyTheNamedEntries) {
  testsupport::WriteFileBytes(At("outside/precious"), "p");
  testsupport::WriteFileBytes(At("app/Program.exe"), "x");
  testsupport::WriteFileBytes(At("app/Temp/inner/file"), "t");
  fs::create_directory_symlink(At("outside"), At("app/Temp/to-outside"));
  fs::create_symlink(At("outside/precious"), At("app/Helper.dll"));
  testsupport::WriteFileBytes(At("app/my-video.mp4"), "mine");
  // Besides real entries the list holds a missing one and names that are no plain entry, such as
  // "../outside", which would lead out of app. These are passed over without being reported; the
  // returned list holds what could not be deleted.
  const std::vector<std::u16string> names{u"Program.exe", u"Temp", u"Helper.dll", u"Missing.exe",
                                          u"..", u"../outside", u"/", u""};
  EXPECT_TRUE(DeleteFolderEntries(Path("app"), names).empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(At("app/Program.exe"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(At("app/Temp"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(At("app/Helper.dll"))));
  EXPECT_EQ(testsupport::ReadFileBytes(At("app/my-video.mp4")), "mine");  // not the product's
  EXPECT_EQ(testsupport::ReadFileBytes(At("outside/precious")), "p");

  // Emptied, the folder goes; a protected folder stays, and a folder reached through a link
  // is not touched.
  EXPECT_TRUE(DeleteFolderEntries(Path("app"), {u"my-video.mp4"}).empty());
  EXPECT_FALSE(fs::exists(At("app")));
  const fs::path desktop = home_.home() / "Desktop";  // a known folder
  testsupport::WriteFileBytes(desktop / "Program.exe", "x");
  EXPECT_TRUE(DeleteFolderEntries(platform::Utf8ToUtf16(desktop.string()), {u"Program.exe"}).empty());
  EXPECT_FALSE(fs::exists(desktop / "Program.exe"));
  EXPECT_TRUE(fs::is_directory(desktop));
  fs::create_directory_symlink(At("outside"), At("linked-app"));
  // Here the whole folder is refused, so the name asked for comes back as not deleted.
  EXPECT_EQ(DeleteFolderEntries(Path("linked-app"), {u"precious"}), std::vector<std::u16string>{u"precious"});
  EXPECT_EQ(testsupport::ReadFileBytes(At("outside/precious")), "p");
}

// The read-only attribute's counterpart makes the tree deletable by its owner; a link in it,
// and what the link points at, keep their modes.
TEST_F(FoldersTest, ClearReadOnlyTreeGivesTheOwnerWriteWithoutFollowingLinks) {
  testsupport::WriteFileBytes(At("outside/ro.txt"), "o");
  testsupport::WriteFileBytes(At("tree/sub/ro.txt"), "r");
  fs::create_symlink(At("outside/ro.txt"), At("tree/link.txt"));
  fs::create_directory_symlink(At("outside"), At("tree/sub/link-dir"));
  // This is 0440, and the folders below get 0500, which keeps them searchable, so the checks can
  // still reach the files inside.
  const auto readOnly = fs::perms::owner_read | fs::perms::group_read;
  for (const char* p : {"outside/ro.txt", "tree/sub/ro.txt"}) fs::permissions(At(p), readOnly);
  fs::permissions(At("outside"), fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(At("tree/sub"), fs::perms::owner_read | fs::perms::owner_exec);

  // Within the tree just the owner's write bit is added: 0440 becomes 0640 for the file and 0500
  // becomes 0700 for the folder. A change to outside would mean that a link was followed.
  ClearReadOnlyTree(Path("tree"));
  EXPECT_EQ(fs::status(At("tree/sub/ro.txt")).permissions(), readOnly | fs::perms::owner_write);
  EXPECT_EQ(fs::status(At("tree/sub")).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(At("outside/ro.txt")).permissions(), readOnly);
  EXPECT_EQ(fs::status(At("outside")).permissions(), fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(At("outside"), fs::perms::owner_all);

  // Refused where a deletion would be refused.
  testsupport::WriteFileBytes(home_.home() / "ro.txt", "h");
  fs::permissions(home_.home() / "ro.txt", readOnly);
  ClearReadOnlyTree(platform::Utf8ToUtf16(home_.home().string()));
  EXPECT_EQ(fs::status(home_.home() / "ro.txt").permissions(), readOnly);
}

TEST_F(FoldersTest, ListFolderEntries) {
  testsupport::WriteFileBytes(At("list/f"), "f");
  testsupport::WriteFileBytes(At("list/d/g"), "g");
  fs::create_directory_symlink(At("list/d"), At("list/link"));

  std::vector<std::u16string> flat = ListFolderEntries(Path("list"), false);
  std::sort(flat.begin(), flat.end());
  EXPECT_EQ(flat, (std::vector<std::u16string>{u"d", u"f", u"link"}));

  const std::vector<std::u16string> deep = ListFolderEntries(Path("list"), true);
  // The entries f, d, d/g and link make four; entering the link would add link/g as a fifth.
  ASSERT_EQ(deep.size(), 4u);  // the link is listed, not entered
  const auto inner = std::find(deep.begin(), deep.end(), u"d/g");
  const auto folder = std::find(deep.begin(), deep.end(), u"d");
  ASSERT_NE(inner, deep.end());
  // Contents come before their folder, so a caller deleting in this order finds the folder already
  // emptied.
  EXPECT_LT(inner, folder);
  EXPECT_TRUE(ListFolderEntries(Path("missing"), true).empty());
}

TEST_F(FoldersTest, ListFilesRecursiveSkipsDotFolders) {
  testsupport::WriteFileBytes(At("files/a"), "a");
  testsupport::WriteFileBytes(At("files/sub/b"), "b");
  testsupport::WriteFileBytes(At("files/.hidden/c"), "c");
  std::vector<std::u16string> files;
  // This one gives full paths, where ListFolderEntries gives names relative to the folder.
  EXPECT_EQ(ListFilesRecursive(Path("files") + u"/", files), 0);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::u16string>{Path("files/a"), Path("files/sub/b")}));
  // A missing folder gives an error here, where ListFolderEntries just returns an empty list.
  EXPECT_EQ(ListFilesRecursive(Path("missing/"), files), -1);
}

}  // namespace

/*
 * Exercises the file helpers of libutilosm against a real folder tree: creating and emptying
 * folders, copying, listing by pattern, deleting, moving, and opening files. Each test builds its
 * own tree below a temporary root, calls the helpers, and then checks both the returned code and
 * what the disk holds. Several helpers come as a plain and a Utf8 form, and some tables run both
 * on the same input. Deletes and moves that cannot happen at once go to a process-wide pending
 * list, which the fixture clears around each test. Tests with relative paths change the process's
 * current folder and put it back before they end.
 */
#include "foundation/libutilosm/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/known_folders.h"
#include "platform/pending_file_ops.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

using namespace libutilosm;

class UtilosmFileOpsTest : public ::testing::Test {
 protected:
  // The pending list outlives a test object, so it is cleared on both sides: before, in case other
  // code in the process queued something, and after, so that nothing queued here reaches a later
  // test.
  void SetUp() override { platform::ClearPendingFileOperations(); }
  void TearDown() override { platform::ClearPendingFileOperations(); }
  // The path operator replaces the left side when the right one is absolute, so the argument must
  // stay relative. An empty argument gives the root with a separator at its end.
  std::string At(const std::string& relative) const { return (home_.root() / relative).string(); }
  testsupport::TempHome home_;
};

TEST_F(UtilosmFileOpsTest, DirectoryTreeStopsBeforeTheLastPartUnlessItEndsInASeparator) {
  // Without a separator at its end the last part counts as a file name, so x and x/y are made and
  // z is not. The call with "x/y/z/" then meets x and x/y already there and still returns 1.
  EXPECT_EQ(CreateDirectoryTree(At("x/y/z").c_str()), 1);
  EXPECT_TRUE(fs::is_directory(At("x/y")));
  EXPECT_FALSE(fs::exists(At("x/y/z")));
  EXPECT_EQ(CreateDirectoryTree(At("x/y/z/").c_str()), 1);
  EXPECT_TRUE(fs::is_directory(At("x/y/z")));
  EXPECT_TRUE(CreateDirectoryTolerant(At("x").c_str()));  // already there

  const std::string base = At("") + "/";
  // Pads the path to 261 characters before the final separator. With a base of 31 characters the
  // name gets 230, below the 255 bytes a single name may have, so it is the length of the whole
  // path that is refused. The base must be no longer than 261, or the unsigned subtraction wraps.
  const std::string tooLong = base + std::string(261 - base.size(), 'l') + "/";
  EXPECT_EQ(CreateDirectoryTree(tooLong.c_str()), 0);
  EXPECT_FALSE(fs::exists(tooLong));

  EXPECT_TRUE(IsDirectory(At("x/").c_str()));
  EXPECT_TRUE(IsDirectory("/"));
  EXPECT_FALSE(IsDirectory(""));
  EXPECT_FALSE(IsDirectoryUtf8((At("x") + "\xC0").c_str()));  // not UTF-8
}

// "\" is a folder boundary, as on Windows; a folder is never named with one. A path with "/" is
// cut only at "/", so "w/v\u" is the folder u in w/v, which is not there.
TEST_F(UtilosmFileOpsTest, DirectoryTreeTakesBackslashesAsSeparators) {
  // The last row doubles the separator: the empty part between the two backslashes is passed over,
  // and w and w/v are made as if there were one. The third row shows that a failure keeps what was
  // made before it: w stays although the result is 0.
  const struct {
    std::string path;
    int result;
    std::vector<std::string> made;
  } cases[] = {
      {"w\\v\\u\\", 1, {"w", "w/v", "w/v/u"}},
      {"w\\v\\u", 1, {"w", "w/v"}},
      {"w/v\\u/", 0, {"w"}},
      {"w\\\\v\\", 1, {"w", "w/v"}},
  };
  const fs::path before = fs::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    fs::remove_all(At("t"));
    fs::create_directories(At("t"));
    fs::current_path(At("t"));  // a path without "/": relative
    EXPECT_EQ(CreateDirectoryTree(c.path.c_str()), c.result);
    // Runs on the tree the call above has just made, so it also shows that folders already present
    // do not change the result.
    EXPECT_EQ(CreateDirectoryTreeUtf8(c.path.c_str()), c.result);
    fs::current_path(before);
    std::vector<std::string> made;
    for (auto it = fs::recursive_directory_iterator(At("t"));
         it != fs::recursive_directory_iterator(); ++it)
      made.push_back(it->path().lexically_relative(At("t")).string());
    // Directory iteration has no defined order, so the names are sorted, and the expected lists
    // are written in sorted order. A folder wrongly named with a backslash would show up here as
    // an extra or different name.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, c.made);
  }
}

// No text of one character is a folder, but "/", the root of this system; only a file opens
// as an existing file.
TEST_F(UtilosmFileOpsTest, DirectoryAndOpenTestsTakeOnlyWhatTheyName) {
  fs::create_directories(At("d"));
  testsupport::WriteFileBytes(At("d/file"), "f");
  const fs::path before = fs::current_path();
  fs::current_path(At(""));
  // "d" and "./d" name the same folder, yet the one-character form is refused. "f" opens nothing
  // because the file lies in d, not in the current folder.
  const struct {
    const char* path;
    bool directory;
    bool opens;
  } cases[] = {{".", false, false},  {"d", false, false}, {"d/", true, false},
               {"./d", true, false}, {"/", true, false},  {"d/file", false, true},
               {"f", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsDirectory(c.path), c.directory);
    EXPECT_EQ(IsDirectoryUtf8(c.path), c.directory);
    EXPECT_EQ(FileCanOpen(c.path), c.opens);
    EXPECT_EQ(FileCanOpenUtf8(c.path), c.opens);
  }
  EXPECT_TRUE(CreateDirectoryTolerant("d"));  // there already, though IsDirectory says no
  fs::current_path(before);
}

TEST_F(UtilosmFileOpsTest, UniqueTempFoldersArePrivateAndNew) {
  std::string first, second;
  ASSERT_EQ(CreateUniqueTempFolder(first), 1);
  ASSERT_EQ(CreateUniqueTempFolder(second), 1);
  EXPECT_NE(first, second);  // even within one tick
  const std::string temp = platform::KnownFolderPath(platform::KnownFolder::Temp);
  EXPECT_EQ(first.rfind(temp + "/", 0), 0u);
  EXPECT_EQ(first.back(), '/');
  struct stat info {};
  ASSERT_EQ(::lstat(first.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask drops the file type bits and leaves the permissions: 0700 gives the owner full access
  // and group and others none.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(UtilosmFileOpsTest, DeleteFolderContentsByModeFollowsNoLink) {
  // Rebuilds the tree before every row, since a deletion changes it. The folder "keep" lies
  // outside t and is reached just through the link in t/sub; remove_all deletes that link without
  // entering it, so "precious" survives the rebuilds too.
  auto make = [&] {
    fs::remove_all(At("t"));
    testsupport::WriteFileBytes(At("t/f.txt"), "f");
    testsupport::WriteFileBytes(At("t/sub/g.txt"), "g");
    fs::create_directories(At("t/empty/deeper"));
    fs::create_directory_symlink(At("keep"), At("t/sub/link"));
  };
  testsupport::WriteFileBytes(At("keep/precious"), "p");
  // Mode 0 empties the folder. Mode 1 removes files and links at every depth but leaves the
  // folders. Mode 2 removes the sub-folder "empty", whose tree holds no file, and leaves "sub"
  // with its contents.
  const struct {
    int mode;
    std::vector<std::string> left;
  } cases[] = {
      {0, {}},
      {1, {"empty", "empty/deeper", "sub"}},
      {2, {"f.txt", "sub", "sub/g.txt", "sub/link"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    make();
    EXPECT_EQ(DeleteFolderContents(At("t/").c_str(), c.mode), 1);
    std::vector<std::string> left;
    // The iterator does not enter linked folders by default, so sub/link is listed as one entry
    // and nothing from "keep" appears. It throws if t is gone, so the emptied folder itself must
    // remain.
    for (auto it = fs::recursive_directory_iterator(At("t")); it != fs::recursive_directory_iterator(); ++it)
      left.push_back(it->path().lexically_relative(At("t")).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
    EXPECT_TRUE(fs::exists(At("keep/precious")));
  }
  // A mode outside 0 to 2 is refused with 0.
  EXPECT_EQ(DeleteFolderContents(At("t").c_str(), 3), 0);
  // A relative folder is taken against the current folder.
  const fs::path before = fs::current_path();
  fs::current_path(At(""));
  make();
  EXPECT_EQ(DeleteFolderContents("t", 0), 1);
  // The call before has already emptied t, so this one also shows that an empty folder counts as
  // success.
  EXPECT_EQ(DeleteFolderContentsUtf8("./t/", 0), 1);
  fs::current_path(before);
  EXPECT_TRUE(fs::is_empty(At("t")));
  EXPECT_EQ(DeleteFolderContents(At("missing").c_str(), 0), 0);
  EXPECT_EQ(DeleteFolderContents(home_.home().c_str(), 0), 0);  // never the home folder
  // Not UTF-8: never taken for the folder whose name has U+FFFD in its place.
  testsupport::WriteFileBytes(At("t\xEF\xBF\xBD/keep"), "k");
  EXPECT_EQ(DeleteFolderContents((At("t") + "\xFF").c_str(), 0), 0);
  EXPECT_EQ(DeleteFolderContentsUtf8((At("t") + "\xFF").c_str(), 0), 0);
  EXPECT_TRUE(fs::exists(At("t\xEF\xBF\xBD/keep")));
}

TEST_F(UtilosmFileOpsTest, CopyFolderCopiesLinksAsLinksAndReplacesWithoutFollowing) {
  testsupport::WriteFileBytes(At("src/a.txt"), "new a");
  testsupport::WriteFileBytes(At("src/sub/b.txt"), "b");
  fs::create_symlink("/etc/hostname", At("src/link"));
  testsupport::WriteFileBytes(At("victim"), "keep");
  fs::create_directories(At("dst"));
  // Opening dst/a.txt for writing would go through this link and overwrite "victim". The copy has
  // to replace the link itself, which the checks below see as a regular file with the new text and
  // an untouched victim.
  fs::create_symlink(At("victim"), At("dst/a.txt"));  // a link where a copied file goes

  EXPECT_EQ(CopyFolder((At("src") + "/").c_str(), (At("dst") + "/").c_str(), false), 1);
  EXPECT_EQ(testsupport::ReadFileBytes(At("dst/a.txt")), "new a");
  EXPECT_FALSE(fs::is_symlink(At("dst/a.txt")));
  EXPECT_EQ(testsupport::ReadFileBytes(At("victim")), "keep");
  EXPECT_EQ(testsupport::ReadFileBytes(At("dst/sub/b.txt")), "b");
  EXPECT_EQ(fs::read_symlink(At("dst/link")), "/etc/hostname");

  // A name of 255 bytes, the longest there is, still fits beside its temporary name.
  fs::remove_all(At("dst"));
  // A temporary name formed by adding a suffix to the final name would be too long for the file
  // system here. The link with 254 characters puts the same question to the path that copies
  // links.
  const std::string longest(255, 'n');
  testsupport::WriteFileBytes(At("src") + "/" + longest, "long");
  fs::create_symlink("a.txt", At("src") + "/" + std::string(254, 'l'));
  EXPECT_EQ(CopyFolder(At("src").c_str(), At("dst").c_str(), false), 1);
  EXPECT_EQ(testsupport::ReadFileBytes(At("dst") + "/" + longest), "long");
  EXPECT_EQ(fs::read_symlink(At("dst") + "/" + std::string(254, 'l')), "a.txt");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(At("dst")))
    names.push_back(entry.path().filename().string());
  // The five are a.txt, sub, link and the two long names; a leftover temporary file would make
  // six.
  EXPECT_EQ(names.size(), 5u);  // no temporary name left behind

  // With true as the last argument a sub-folder makes the result 0, but the files beside it are
  // still copied: a failed copy is not rolled back.
  EXPECT_EQ(CopyFolder(At("src").c_str(), At("flat").c_str(), true), 0);  // the sub-folder fails
  EXPECT_TRUE(fs::exists(At("flat/a.txt")));
  EXPECT_FALSE(fs::exists(At("flat/sub")));
}

TEST_F(UtilosmFileOpsTest, FolderTreeWithoutFilesAndListing) {
  fs::create_directories(At("tree/a/b"));
  EXPECT_TRUE(IsFolderTreeWithoutFiles(At("tree").c_str()));
  // The link points back to one of its own parent folders, so a walk that followed it would come
  // round to the same place again.
  fs::create_symlink(At("tree/a"), At("tree/a/b/link"));
  EXPECT_FALSE(IsFolderTreeWithoutFiles(At("tree").c_str()));  // a link is an entry, not a folder
  EXPECT_FALSE(IsFolderTreeWithoutFiles(At("missing").c_str()));

  testsupport::WriteFileBytes(At("list/One.TXT"), "");
  testsupport::WriteFileBytes(At("list/two.txt"), "");
  testsupport::WriteFileBytes(At("list/README"), "");
  // The old entry must vanish: the list is replaced, not added to. The second call below reuses
  // the filled vector for the same reason.
  std::vector<std::string> names = {"stale"};
  ListFiles((At("list") + "/*.txt").c_str(), names, false);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"One.TXT", "two.txt"}));
  // "*.*" also takes README, which has no dot, as Windows does. The last argument, true, yields
  // full paths instead of bare names.
  ListFiles((At("list") + "/*.*").c_str(), names, true);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{At("list/One.TXT"), At("list/README"), At("list/two.txt")}));
}

// Windows patterns know "*" and "?" only: "[" and "]" are characters of the name.
TEST_F(UtilosmFileOpsTest, ListFilesKnowsOnlyStarAndQuestionMark) {
  for (const char* name :
       {"a1.txt", "a[1].txt", "ab.txt", "a\\b.txt", "b.txt", "\xC3\xA4.txt", "A.TXT.bak"})
    testsupport::WriteFileBytes(At("list") + "/" + name, "");
  // Read as a set, "a[1].txt" would find a1.txt, and "a[ab].txt" would find ab.txt. "A*.TXT"
  // ignores case but must match to the end of the name, so A.TXT.bak is left out. "**a?*" needs
  // one more character after an "a", wherever that stands.
  const struct {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"a[1].txt", {"a[1].txt"}},
      {"a[ab].txt", {}},
      {"a?.txt", {"a1.txt", "ab.txt"}},
      {"?.txt", {"b.txt", "\xC3\xA4.txt"}},  // one character, of however many bytes
      {"A*.TXT", {"a1.txt", "a[1].txt", "a\\b.txt", "ab.txt"}},
      {"*.txt*",
       {"A.TXT.bak", "a1.txt", "a[1].txt", "a\\b.txt", "ab.txt", "b.txt", "\xC3\xA4.txt"}},
      {"*b*", {"A.TXT.bak", "a\\b.txt", "ab.txt", "b.txt"}},
      {"**a?*", {"A.TXT.bak", "a1.txt", "a[1].txt", "a\\b.txt", "ab.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::vector<std::string> names;
    ListFiles((At("list") + "/" + c.pattern).c_str(), names, false);
    // Strings compare their bytes as unsigned values, so the name starting with 0xC3 sorts last
    // and capitals come before small letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(UtilosmFileOpsTest, DeleteNowOrAtRestart) {
  const std::string missing = At("missing");
  // The forms differ for a file that is not there: the plain one reports kNotDone, while the
  // UTF-16 and Utf8 ones count it as already deleted. Callers cannot swap one for the other
  // without checking this.
  EXPECT_EQ(DeleteOrSchedule(missing.c_str()), kNotDone);
  EXPECT_EQ(DeleteOrSchedule(std::u16string(missing.begin(), missing.end())), kDoneNow);
  EXPECT_EQ(DeleteOrScheduleUtf8(missing.c_str()), kDoneNow);

  testsupport::WriteFileBytes(At("f"), "f");
  EXPECT_EQ(DeleteOrScheduleUtf8(At("f").c_str()), kDoneNow);
  EXPECT_FALSE(fs::exists(At("f")));
  EXPECT_TRUE(platform::PendingFileOperations().empty());

  testsupport::WriteFileBytes(At("busy/inner"), "x");  // a folder: cannot go now
  EXPECT_EQ(DeleteOrSchedule(At("busy").c_str()), kScheduledAtRestart);
  EXPECT_TRUE(fs::exists(At("busy/inner")));
  // An empty second path in a pending entry marks a deletion; a move carries its target there.
  EXPECT_EQ(platform::PendingFileOperations(),
            (std::vector<platform::PendingFileOperation>{{At("busy"), ""}}));
}

TEST_F(UtilosmFileOpsTest, MoveNowOrAtRestartNeverReplacesNow) {
  testsupport::WriteFileBytes(At("from"), "from");
  EXPECT_EQ(MoveOrSchedule(At("from").c_str(), At("to").c_str()), kDoneNow);
  EXPECT_EQ(testsupport::ReadFileBytes(At("to")), "from");

  testsupport::WriteFileBytes(At("other"), "other");
  // The target exists from the first move, so it is left as it is and the replacement is queued
  // for the restart.
  EXPECT_EQ(MoveOrScheduleUtf8(At("other").c_str(), At("to").c_str()), kScheduledAtRestart);
  EXPECT_EQ(testsupport::ReadFileBytes(At("to")), "from");
  EXPECT_EQ(platform::PendingFileOperations(),
            (std::vector<platform::PendingFileOperation>{{At("other"), At("to")}}));
  EXPECT_EQ(MoveOrSchedule(At("gone").c_str(), At("to2").c_str()), kNotDone);
}

TEST_F(UtilosmFileOpsTest, FilesAreWrittenAndCreatedNeverThroughALink) {
  const std::string block(100, 'b');
  EXPECT_TRUE(WriteBufferToFile(At("out.bin").c_str(), block.data(), block.size()));
  EXPECT_EQ(testsupport::ReadFileBytes(At("out.bin")), block);
  testsupport::WriteFileBytes(At("victim"), "keep");
  fs::create_symlink(At("victim"), At("link"));
  EXPECT_FALSE(WriteBufferToFile(At("link").c_str(), block.data(), block.size()));
  EXPECT_EQ(CreateFileUtf8(At("link").c_str(), kGenericWrite, kCreateAlways), -1);
  EXPECT_EQ(testsupport::ReadFileBytes(At("victim")), "keep");

  // Each row sets whether the file exists beforehand. kCreateNew wants it absent, kOpenExisting
  // and kTruncateExisting want it present, and the rows for kOpenAlways and kCreateAlways show one
  // state each.
  const struct {
    std::uint32_t disposition;
    bool existing;
    bool opens;
  } cases[] = {{kCreateNew, false, true},     {kCreateNew, true, false},     {kOpenExisting, false, false},
               {kOpenExisting, true, true},   {kOpenAlways, false, true},    {kCreateAlways, true, true},
               {kTruncateExisting, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disposition);
    fs::remove(At("c"));
    if (c.existing) testsupport::WriteFileBytes(At("c"), "old");
    const int fd = CreateFileUtf8(At("c").c_str(), kGenericRead | kGenericWrite, c.disposition);
    EXPECT_EQ(fd >= 0, c.opens);
    if (fd >= 0) ::close(fd);
  }

  EXPECT_EQ(GetFileAttributesUtf8(At("missing").c_str()), kInvalidAttributes);
  EXPECT_EQ(GetFileAttributesUtf8(At("out.bin").c_str()), kAttributeNormal);
  EXPECT_EQ(GetFileAttributesUtf8(home_.root().c_str()), kAttributeDirectory);
  // The link is described as itself, not as the regular file it points to.
  EXPECT_EQ(GetFileAttributesUtf8(At("link").c_str()), kAttributeReparsePoint);
  EXPECT_TRUE(FileExists(At("link").c_str()));
  EXPECT_TRUE(FileCanOpenUtf8(At("out.bin").c_str()));
  EXPECT_FALSE(FileExistsUtf8((At("out.bin") + "\xFF").c_str()));
}

}  // namespace

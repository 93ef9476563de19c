#include "foundation/shortcuts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/utf.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

// The functions under test take UTF-16, while a path here is a string of bytes, read as UTF-8.
std::u16string W(const fs::path& path) { return platform::Utf8ToUtf16(path.string()); }

class ShortcutsTest : public ::testing::Test {
 protected:
  // Pass no leading slash: joining an absolute path would replace the home and lead out of the
  // temporary tree.
  fs::path Home(const std::string& relative) const { return home_.home() / relative; }
  fs::path Desktop() const { return Home("Desktop"); }
  fs::path Programs() const { return Home(".local/share/applications"); }
  // The menu shared by all users lies under the sysroot, not under the home.
  fs::path CommonPrograms() const { return home_.sysroot() / "usr/share/applications"; }
  testsupport::TempHome home_;
};

TEST_F(ShortcutsTest, FolderKindsResolveOverTheKnownFolders) {
  const fs::path quickLaunch = Home(".local/share/Microsoft/Internet Explorer/Quick Launch");
  const struct {
    unsigned kind;
    fs::path folder;
  } cases[] = {
      {kShortcutQuickLaunch, quickLaunch},
      {kShortcutTaskbarPinned, quickLaunch / "User Pinned/TaskBar"},
      {kShortcutPrograms, Programs()},
      {kShortcutCommonPrograms, CommonPrograms()},
      {kShortcutDesktop, Desktop()},
      {kShortcutGivenFolder, Desktop()},  // the removals' view of kind 5
      {9, Desktop()},
  };
  // None of these folders is made beforehand, so resolving a kind does not depend on the folder
  // being there. Kind 9 has no constant in this table and still succeeds, with the desktop as its
  // folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::u16string folder;
    ASSERT_EQ(GetShortcutFolder(c.kind, folder), 1);
    EXPECT_EQ(folder, W(c.folder));
  }
  std::u16string documents;
  ASSERT_EQ(GetDocumentsFolderByIdList(documents), 1);
  EXPECT_EQ(documents, W(Home("Documents")));
}

TEST_F(ShortcutsTest, DesktopLinkIsAnExecutableEntryWithTheTargetAsIcon) {
  fs::create_directories(Desktop());
  const std::u16string target = u"/opt/Pelmor/Pelmor 12.exe";
  ASSERT_EQ(CreateShortcut(target.c_str(), u"/opt/Pelmor", u"Pelmor 12", kShortcutDesktop, nullptr,
                           u"Pelmor 12 video editor", nullptr, u"/from \"C:\\a b\\\\\" 100%"),
            S_OK);
  const fs::path link = Desktop() / "Pelmor 12.desktop";
  EXPECT_EQ(testsupport::ReadFileBytes(link),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Pelmor 12\n"
            "Comment=Pelmor 12 video editor\n"
            "Exec=\"/opt/Pelmor/Pelmor 12.exe\" /from \"C:\\\\\\\\a b\\\\\\\\\" 100%%\n"
            "Path=/opt/Pelmor\n"
            "Icon=/opt/Pelmor/Pelmor 12.exe\n");
  // The word struct is needed, since the function stat hides the type of the same name.
  struct stat info {};
  ASSERT_EQ(::stat(link.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);  // launchers must be executable; only the user's
}

TEST_F(ShortcutsTest, ExecWordsAreQuotedByTheDesktopEntryRules) {
  // A blank or a reserved character puts the word in double quotes, and inside them the dollar
  // sign, backquote, double quote and backslash get a backslash. A percent sign is doubled without
  // quotes. The empty word needs its quotes, or it would vanish from the command line. A backslash
  // is doubled once here; the second doubling belongs to writing the file.
  const struct {
    const char* word;
    const char* quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"50%", "50%%"},
      {"$HOME", "\"\\$HOME\""},
      {"a\"b", "\"a\\\"b\""},
      {"`cmd`", "\"\\`cmd\\`\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"semi;colon", "\"semi;colon\""},
      {"it's", "\"it's\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(QuoteExecArgument(c.word), c.quoted);
  }
  // A line break in a value cannot start a key of its own.
  DesktopEntry entry;
  // The line break is written as a backslash and the letter n, so the text holds just one line
  // that begins with Exec=. Fields left empty, such as the comment and the icon, get no line at
  // all.
  entry.name = "Evil\nExec=/bin/sh";
  entry.program = "/opt/p";
  EXPECT_EQ(DesktopEntryText(entry),
            "[Desktop Entry]\nType=Application\nName=Evil\\nExec=/bin/sh\nExec=/opt/p\n");
}

// The format allows no control character but tab, line feed and carriage return, which are
// escaped, and has no escape for the others: they are dropped.
TEST_F(ShortcutsTest, ControlCharactersNeverReachTheEntry) {
  const struct {
    const char* value;
    const char* written;
  } cases[] = {
      {"a\x01"
       "b",
       "ab"},
      {"\x1B[31mred\x1B[0m", "[31mred[0m"},
      {"del\x7F", "del"},
      {"\x02 lead", "\\slead"},
      {"tab\tcr\rlf\n", "tab\\tcr\\rlf\\n"},
      {"\xE4\xB8\xAD\x1F", "\xE4\xB8\xAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    DesktopEntry entry;
    entry.name = c.value;
    entry.comment = c.value;
    entry.program = "/opt/p";
    EXPECT_EQ(DesktopEntryText(entry), std::string("[Desktop Entry]\nType=Application\nName=") +
                                           c.written + "\nComment=" + c.written +
                                           "\nExec=/opt/p\n");
  }
  // Dropped from a path or an argument, one would leave another path: no entry is made.
  fs::create_directories(Desktop());
  const std::u16string desktop = W(Desktop());
  EXPECT_EQ(CreateShellLink(u"/opt/p\x01q", desktop.c_str(), u"a", nullptr, 0, nullptr, nullptr,
                            nullptr, 1),
            0);
  EXPECT_EQ(CreateShellLink(u"/opt/p", desktop.c_str(), u"b", u"/opt\x1B", 0, nullptr, nullptr,
                            nullptr, 1),
            0);
  EXPECT_EQ(
      CreateShellLink(u"/opt/p", desktop.c_str(), u"c", nullptr, 0, nullptr, u"/i\x7F", nullptr, 1),
      0);
  EXPECT_EQ(
      CreateShellLink(u"/opt/p", desktop.c_str(), u"d", nullptr, 0, nullptr, nullptr, u"x\x02y", 1),
      0);
  EXPECT_EQ(CreateShellLink(u"/opt/p", desktop.c_str(), u"e\x01", nullptr, 0, u"c\x01", nullptr,
                            nullptr, 1),
            1);
  EXPECT_EQ(testsupport::ReadFileBytes(Desktop() / "e\x01.desktop"),
            "[Desktop Entry]\nType=Application\nName=e\nComment=c\nExec=/opt/p\nIcon=/opt/p\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(Desktop()), fs::directory_iterator()), 1);
}

// A path that has no UTF-8 form would name another file in the entry ("/opt/p?"): no entry.
// A long name fits beside the temporary name the entry is written under.
TEST_F(ShortcutsTest, EntriesNameOnlyRealFilesAndTakeTheLongestNames) {
  fs::create_directories(Desktop());
  const std::u16string desktop = W(Desktop());
  for (const char16_t* target : {u"/opt/p\xD800", u"/opt/p\xDC00q"}) {
    EXPECT_EQ(
        CreateShellLink(target, desktop.c_str(), u"a", nullptr, 0, nullptr, nullptr, nullptr, 1),
        0);
    EXPECT_EQ(
        CreateShellLink(u"/opt/p", desktop.c_str(), u"b", target, 0, nullptr, nullptr, nullptr, 1),
        0);
    EXPECT_EQ(
        CreateShellLink(u"/opt/p", desktop.c_str(), u"c", nullptr, 0, nullptr, target, nullptr, 1),
        0);
  }
  EXPECT_EQ(CreateShellLink(u"/opt/p", desktop.c_str(), u"d\xDC00", nullptr, 0, nullptr, nullptr,
                            nullptr, 1),
            0);
  EXPECT_TRUE(fs::is_empty(Desktop()));

  // 82 characters of three bytes: with ".desktop", 254 bytes, one short of the limit.
  const std::u16string longest(82, u'\u4E2D');
  ASSERT_EQ(CreateShortcut(u"/opt/p", u"/opt", longest.c_str(), kShortcutDesktop, nullptr, nullptr,
                           nullptr, nullptr),
            S_OK);
  EXPECT_TRUE(fs::exists(Desktop() / (platform::Utf16ToUtf8(longest) + ".desktop")));
  EXPECT_EQ(std::distance(fs::directory_iterator(Desktop()), fs::directory_iterator()), 1);
}

TEST_F(ShortcutsTest, MissingFoldersAndArguments) {
  // The target and the name must not be null. The arguments that are null in both calls are
  // optional, as the successful calls elsewhere show.
  EXPECT_EQ(CreateShortcut(nullptr, u"/opt", u"n", kShortcutDesktop, nullptr, nullptr, nullptr, nullptr),
            E_POINTER);
  EXPECT_EQ(CreateShortcut(u"/opt/p", u"/opt", nullptr, kShortcutDesktop, nullptr, nullptr, nullptr, nullptr),
            E_POINTER);
  // No desktop folder yet, and a given folder that does not exist: nothing is made.
  EXPECT_EQ(CreateShortcut(u"/opt/p", u"/opt", u"n", kShortcutDesktop, u"Sub", nullptr, nullptr, nullptr),
            E_FAIL);
  const std::u16string missing = W(home_.root() / "missing");
  EXPECT_EQ(CreateShortcut(u"/opt/p", missing.c_str(), u"n", kShortcutGivenFolder, nullptr, nullptr,
                           nullptr, nullptr),
            E_FAIL);
  EXPECT_FALSE(fs::exists(Desktop()));
  EXPECT_FALSE(fs::exists(home_.root() / "missing"));
}

TEST_F(ShortcutsTest, ProgramsSubFolderIsMadeAndALinkReplacedNotFollowed) {
  // Only the menu folder itself is made here; the subfolder "Pelmor" is left for the call to make.
  fs::create_directories(Programs());
  ASSERT_EQ(CreateShortcut(u"/opt/p/app", u"/opt/p", u"Pelmor 12", kShortcutPrograms, u"Pelmor", nullptr,
                           u"/opt/p/icon.png", nullptr),
            S_OK);
  const fs::path link = Programs() / "Pelmor/Pelmor 12.desktop";
  // An icon that is given takes precedence over the target.
  EXPECT_NE(testsupport::ReadFileBytes(link).find("Icon=/opt/p/icon.png\n"), std::string::npos);

  // Someone put a link where the entry goes: the entry takes its place, its target is untouched.
  testsupport::WriteFileBytes(home_.root() / "victim", "keep");
  // The entry has to go first, because create_symlink fails on a path that already exists.
  fs::remove(link);
  fs::create_symlink(home_.root() / "victim", link);
  ASSERT_EQ(CreateShortcut(u"/opt/p/app", u"/opt/p", u"Pelmor 12", kShortcutPrograms, u"Pelmor", nullptr,
                           nullptr, nullptr),
            S_OK);
  // Writing through the link would have left it in place and changed "victim", so both are
  // checked.
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(testsupport::ReadFileBytes(home_.root() / "victim"), "keep");
  // One entry in the folder means that no temporary file was left beside the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(Programs() / "Pelmor"), fs::directory_iterator()), 1);

  // The machine's menu is for every user to read.
  fs::create_directories(CommonPrograms());
  ASSERT_EQ(CreateShortcut(u"/opt/p/app", u"/opt/p", u"All", kShortcutCommonPrograms, nullptr, nullptr,
                           nullptr, nullptr),
            S_OK);
  struct stat info {};
  ASSERT_EQ(::stat((CommonPrograms() / "All.desktop").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST_F(ShortcutsTest, ALinkWithoutANameIsNamedAfterItsTarget) {
  fs::create_directories(Desktop());
  const std::u16string desktop = W(Desktop());
  // Without a name, the target's file name less its extension serves as both file name and Name
  // line: app.exe gives app.desktop. This function returns 1 or 0, where CreateShortcut returns an
  // HRESULT.
  EXPECT_EQ(CreateShellLink(u"/opt/p/app.exe", desktop.c_str(), nullptr, nullptr, 0, nullptr, nullptr,
                            nullptr, 1),
            1);
  EXPECT_EQ(testsupport::ReadFileBytes(Desktop() / "app.desktop"),
            "[Desktop Entry]\nType=Application\nName=app\nExec=/opt/p/app.exe\nIcon=/opt/p/app.exe\n");
  EXPECT_EQ(CreateShellLink(u"/opt/p/app.exe", nullptr, u"n", nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
}

TEST_F(ShortcutsTest, DeletingLinks) {
  EXPECT_FALSE(DeleteShortcut(kShortcutDesktop, u"Pelmor 12.lnk"));  // no desktop folder
  fs::create_directories(Desktop());
  testsupport::WriteFileBytes(Desktop() / "Pelmor 12.desktop", "x");
  // The caller passes the Windows file name. Its .lnk ending, in either case, is exchanged for
  // .desktop before the file is looked up.
  EXPECT_TRUE(DeleteShortcut(kShortcutDesktop, u"Pelmor 12.LNK"));
  EXPECT_FALSE(fs::exists(Desktop() / "Pelmor 12.desktop"));
  // A link that is already gone counts as deleted, whereas a missing folder, as at the start of
  // this test, counts as failure.
  EXPECT_TRUE(DeleteShortcut(kShortcutDesktop, u"Pelmor 12.lnk"));  // already gone
}

TEST_F(ShortcutsTest, FolderRemovalTakesOnlyPlainNames) {
  testsupport::WriteFileBytes(Programs() / "Pelmor/a.desktop", "a");
  testsupport::WriteFileBytes(CommonPrograms() / "Pelmor/b.desktop", "b");
  testsupport::WriteFileBytes(Programs() / "Other/c.desktop", "c");
  testsupport::WriteFileBytes(Home(".local/share/keep.txt"), "k");
  testsupport::WriteFileBytes(Programs() / "Pel?/d.desktop", "d");
  testsupport::WriteFileBytes(Programs() / "Pel/e.desktop", "e");
  for (const std::u16string& name :
       {std::u16string(), std::u16string(u"."), std::u16string(u".."), std::u16string(u"../.."),
        std::u16string(u"Other/.."), std::u16string(u"..\\Other"), std::u16string(u"/"),
        std::u16string(u"Pel\xDC00"), std::u16string(u"Pel\0x", 5)}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(name));
    EXPECT_FALSE(DeleteShortcutFolder(kShortcutPrograms, name));
    EXPECT_FALSE(DeleteStartMenuFolder(name));
  }
  EXPECT_TRUE(fs::exists(Programs() / "Other/c.desktop"));
  EXPECT_TRUE(fs::exists(Home(".local/share/keep.txt")));
  EXPECT_TRUE(fs::exists(Programs() / "Pel?/d.desktop"));
  EXPECT_TRUE(fs::exists(Programs() / "Pel/e.desktop"));

  EXPECT_FALSE(DeleteShortcutFolder(kShortcutDesktop, u"Pelmor"));  // no desktop folder
  EXPECT_TRUE(DeleteStartMenuFolder(u"Pelmor"));
  EXPECT_FALSE(fs::exists(Programs() / "Pelmor"));
  EXPECT_FALSE(fs::exists(CommonPrograms() / "Pelmor"));
  EXPECT_TRUE(fs::exists(Programs() / "Other/c.desktop"));
}

}  // namespace

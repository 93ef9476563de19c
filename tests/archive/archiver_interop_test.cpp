// Archives made by our "a" read by Debian's 7zz, and archives made by 7zz extracted by our "x":
// plain ones of several methods, encrypted ones (refused cleanly) and hostile ones (refused
// before anything is written), damaged ones, and extracting over files and links in the way.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "archive/archiver_console.h"
#include "tests/archive/archiver_harness.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using archivetest::ReadTree;
using archivetest::Run7zz;
using archivetest::RunArchiver;
using archivetest::SampleTree;
using archivetest::WriteTree;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

// Each test gets its own home folder, so names such as "plain.7z" or "t" can be used again in
// another test without meeting older files. The source tree is what Make7zz packs, and
// SampleTree() is what a good extraction is compared with.
class ArchiverInterop : public testing::Test {
 protected:
  void SetUp() override { WriteTree(source_, SampleTree()); }

  std::string Path(const std::string& name) const { return (home_.root() / name).string(); }

  // 7zz's archive of the source folder's contents, made with the extra switches.
  std::string Make7zz(const std::string& name, std::vector<std::string> switches) {
    std::vector<std::string> args = {"a", Path(name)};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back(source_.string() + "/*");
    // A function that returns a value cannot use ASSERT_EQ, so a failed 7zz run is recorded here
    // and the path is returned all the same; the caller's own checks then fail as well.
    EXPECT_EQ(Run7zz(args), 0);
    return Path(name);
  }

  testsupport::TempHome home_;
  // Must stay below home_: members are initialised in the order of their declaration, and this one
  // calls home_.root().
  fs::path source_ = home_.root() / "source";
};

TEST_F(ArchiverInterop, SevenZzReadsOurArchivesAsLzma2) {
  const std::string archive = Path("ours.7z");
  const auto run = RunArchiver({"-mmt4", "a", archive, source_.string() + "/*"});
  ASSERT_EQ(run.exitCode, kArchiverExitOk) << run.err;

  EXPECT_EQ(Run7zz({"t", archive}), 0);
  const std::string listing = archivetest::Run7zzOutput({"l", "-slt", archive});
  EXPECT_THAT(listing, HasSubstr("Method = LZMA2"));
  // The non-ASCII name shows that names are stored in a form 7zz decodes to the same characters,
  // which the method line alone would not tell.
  EXPECT_THAT(listing, HasSubstr("Path = docs/中文说明.txt"));
  ASSERT_EQ(Run7zz({"x", "-o" + Path("by7zz"), archive}), 0);
  EXPECT_EQ(ReadTree(Path("by7zz")), SampleTree());
}

TEST_F(ArchiverInterop, ExtractsSevenZzArchivesOfEveryCommonMethod) {
  // Each inner list is the set of extra switches for one archive; the empty one leaves the method
  // to 7zz's defaults.
  const std::vector<std::vector<std::string>> methods = {
      {},                  // LZMA2, solid
      {"-m0=lzma", "-ms=off"},
      {"-mx=0"},           // stored
      {"-m0=ppmd"},
      {"-m0=bzip2", "-mmt=4"},
  };
  // The index keeps the rounds apart: round 0 packs m0.7z and extracts into t0, round 1 uses m1.7z
  // and t1. With one shared target, files from an earlier method could hide a failure of a later
  // one.
  for (std::size_t i = 0; i < methods.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(methods[i]));
    const std::string archive = Make7zz("m" + std::to_string(i) + ".7z", methods[i]);
    const std::string target = Path("t" + std::to_string(i));
    const auto run = RunArchiver({"x", archive, "-o" + target});
    ASSERT_EQ(run.exitCode, kArchiverExitOk) << run.err;
    // A good run must be silent as well as return the right code: one stray event fails the test
    // even when the files are correct.
    EXPECT_TRUE(run.events.empty());
    EXPECT_EQ(ReadTree(target), SampleTree());
  }
}

TEST_F(ArchiverInterop, EncryptedArchivesAreRefusedWithThePasswordEvents) {
  // itemsKnown tells whether the item names can be read without the password. With -mhe=on the
  // headers are encrypted too, so no error for a single item is demanded there.
  struct Case { const char* name; std::vector<std::string> switches; bool itemsKnown; };
  for (const Case& c : {Case{"content.7z", {"-pS3cret"}, true}, Case{"headers.7z", {"-pS3cret", "-mhe=on"}, false}}) {
    SCOPED_TRACE(c.name);
    const std::string archive = Make7zz(c.name, c.switches);
    const std::string target = Path(std::string("t-") + c.name);
    const auto run = RunArchiver({"x", archive, "-o" + target});
    EXPECT_EQ(run.exitCode, kArchiverExitFatal);
    // Guards front() and back(), which are undefined on an empty vector, and makes sure that they
    // look at two different events.
    ASSERT_GE(run.events.size(), 2u);
    EXPECT_EQ(run.events.front(), kArchiverEventPasswordAsked);
    EXPECT_EQ(run.events.back(), kArchiverEventArchiveErrors);
    if (c.itemsKnown) {
      EXPECT_THAT(run.events, Contains(kArchiverEventDataError));
    }
    EXPECT_THAT(run.out, HasSubstr("Enter password (will not be echoed):"));
    EXPECT_THAT(run.err, HasSubstr("decryption is not available"));
    // The target folder itself must be absent, so it may not be created before the archive is
    // known to be readable.
    EXPECT_FALSE(fs::exists(target));
  }
}

// Each archive holds a harmless file and one hostile entry; 7zz stores them as given.
TEST_F(ArchiverInterop, HostileEntriesRefuseTheWholeArchiveAndNothingIsWritten) {
  // Two levels deep on purpose: "../up.txt" seen from here is work/up.txt, which still lies inside
  // the test's home.
  const fs::path work = home_.root() / "work" / "in";
  fs::create_directories(work);
  testsupport::WriteFileBytes(work / "ok.txt", "ok");
  fs::create_symlink("/etc/passwd", work / "link");
  // On Linux a backslash is an ordinary character, so this is one file inside the work folder. The
  // name climbs only for a reader that takes backslashes as separators.
  testsupport::WriteFileBytes(work / "..\\up.txt", "a Windows name that climbs");
  struct Case { const char* name; std::vector<std::string> args; };
  const std::vector<Case> cases = {
      {"dotdot", {"-spf", "../up.txt"}},
      {"absolute", {"-spf", Path("abs.txt")}},
      {"symlink", {"-snl", "link"}},
      {"backslash-dotdot", {"..\\up.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = Path(std::string(c.name) + ".7z");
    // The harmless file is in every archive, so an extractor that wrote entries before it had
    // checked all the names would leave ok.txt in the target and fail the check below.
    std::vector<std::string> args = {"a", archive, "ok.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Both files are made anew in each round, because they are deleted again once the archive
    // exists.
    testsupport::WriteFileBytes(work.parent_path() / "up.txt", "escaped");
    testsupport::WriteFileBytes(home_.root() / "abs.txt", "escaped");
    // 7zz takes the names relative to its working folder.
    const fs::path saved = fs::current_path();
    // The working folder belongs to the whole process. It is put back before the result is
    // asserted, so that a failed 7zz run cannot leave the later tests in this folder.
    fs::current_path(work);
    const int made = Run7zz(args);
    fs::current_path(saved);
    ASSERT_EQ(made, 0);

    // The target sits where "../up.txt" and the absolute name would land if followed.
    fs::remove(work.parent_path() / "up.txt");
    // With the originals gone, a file found at either place after the run can only have been
    // written by the extraction.
    fs::remove(home_.root() / "abs.txt");
    const fs::path target = home_.root() / "work" / "target";
    const auto run = RunArchiver({"x", archive, "-o" + target.string()});
    EXPECT_EQ(run.exitCode, kArchiverExitFatal);
    // Exactly one event: a refusal must not also be reported as a data error or ask for a
    // password.
    EXPECT_THAT(run.events, ElementsAre(kArchiverEventArchiveErrors));
    EXPECT_THAT(run.err, HasSubstr("Refused entry"));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(work.parent_path() / "up.txt"));
    EXPECT_FALSE(fs::exists(home_.root() / "abs.txt"));
  }
}

// 7zz does not store devices; libarchive does, so the archive is written here.
TEST_F(ArchiverInterop, DeviceAndFifoEntriesRefuseTheWholeArchive) {
  // Each round writes special.7z again and uses the same target "t", which works because a refused
  // archive must not create it.
  for (const mode_t type : {AE_IFCHR, AE_IFBLK, AE_IFIFO}) {
    SCOPED_TRACE(type);
    const std::string archive = Path("special.7z");
    struct archive* writer = archive_write_new();
    archive_write_set_format_7zip(writer);
    ASSERT_EQ(archive_write_open_filename(writer, archive.c_str()), ARCHIVE_OK);
    // The first pair fixes the element type for the whole list, so its kind is cast to mode_t to
    // let the second pair convert to the same type.
    for (const auto& [name, kind] : {std::pair{"ok.txt", static_cast<mode_t>(AE_IFREG)}, {"special", type}}) {
      struct archive_entry* entry = archive_entry_new();
      archive_entry_set_pathname(entry, name);
      archive_entry_set_filetype(entry, kind);
      archive_entry_set_perm(entry, 0666);
      archive_entry_set_rdev(entry, 0x103);
      // The size belongs to the header and has to agree with the data that follows: 2 bytes for
      // "ok", none for the special entry.
      archive_entry_set_size(entry, kind == AE_IFREG ? 2 : 0);
      ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK);
      if (kind == AE_IFREG) archive_write_data(writer, "ok", 2);
      archive_entry_free(entry);
    }
    // Closing writes the index at the end of the 7z file, so it must come before the archiver
    // opens it.
    archive_write_close(writer);
    archive_write_free(writer);

    const auto run = RunArchiver({"x", archive, "-o" + Path("t")});
    EXPECT_EQ(run.exitCode, kArchiverExitFatal);
    EXPECT_THAT(run.events, ElementsAre(kArchiverEventArchiveErrors));
    EXPECT_THAT(run.err, HasSubstr("special : device or special file"));
    EXPECT_FALSE(fs::exists(Path("t")));
  }
}

TEST_F(ArchiverInterop, BackslashesInNamesAreFolderSeparators) {
  const fs::path in = home_.root() / "in";
  testsupport::WriteFileBytes(in / "Data\\Skins\\dark.txt", "dark");
  // 7zz is run from inside the folder so that the stored name is just Data\Skins\dark.txt, with no
  // leading path.
  fs::current_path(in);
  ASSERT_EQ(Run7zz({"a", Path("win.7z"), "Data\\Skins\\dark.txt"}), 0);
  fs::current_path(home_.root());
  const auto run = RunArchiver({"x", Path("win.7z"), "-o" + Path("t")});
  ASSERT_EQ(run.exitCode, kArchiverExitOk) << run.err;
  // Only one file was named to 7zz, so both folders in the expected tree come from splitting its
  // name.
  EXPECT_EQ(ReadTree(Path("t")), (archivetest::Tree{{"Data", "<dir>"}, {"Data/Skins", "<dir>"},
                                                   {"Data/Skins/dark.txt", "dark"}}));
}

TEST_F(ArchiverInterop, ModesComeOnlyAsTheExecuteBitAndNeverFromOwnersOrSpecialBits) {
  const fs::path in = home_.root() / "in";
  testsupport::WriteFileBytes(in / "tool", "#!/bin/sh\n");
  testsupport::WriteFileBytes(in / "plain", "text");
  testsupport::WriteFileBytes(in / "open", "text");
  ::chmod((in / "tool").c_str(), 04755);  // set-user-id in the archive
  ::chmod((in / "plain").c_str(), 0600);
  ::chmod((in / "open").c_str(), 0666);
  ASSERT_EQ(Run7zz({"a", Path("modes.7z"), in.string() + "/*"}), 0);
  // The umask takes part in the modes expected below, so it is fixed here rather than taken from
  // the environment. With 022, an executable file gets 0777 less 022, which is 0755, and the
  // others get 0666 less 022, which is 0644.
  const mode_t mask = ::umask(022);
  const auto run = RunArchiver({"x", Path("modes.7z"), "-o" + Path("t")});
  ::umask(mask);
  ASSERT_EQ(run.exitCode, kArchiverExitOk) << run.err;
  // permissions() includes the set-user-id bit, so comparing "tool" with 0755 also proves that
  // 04000 was dropped. "plain" was 0600 and must come out as 0644: the stored mode is not copied.
  auto mode = [&](const char* name) { return fs::status(Path("t") / fs::path(name)).permissions(); };
  EXPECT_EQ(mode("tool"), static_cast<fs::perms>(0755));
  EXPECT_EQ(mode("plain"), static_cast<fs::perms>(0644));
  EXPECT_EQ(mode("open"), static_cast<fs::perms>(0644));
}

TEST_F(ArchiverInterop, ExtractingAgainReplacesFilesAndLinksInTheWayWithoutFollowingThem) {
  const std::string archive = Make7zz("plain.7z", {});
  const fs::path target = home_.root() / "t";
  ASSERT_EQ(RunArchiver({"x", archive, "-o" + target.string()}).exitCode, kArchiverExitOk);

  // A file changed, and a link put where a file goes: both are replaced, the link's target
  // stays as it was.
  testsupport::WriteFileBytes(target / "readme.txt", "changed");
  // The victim lies outside the target, so it can change only if the extraction writes through the
  // link.
  testsupport::WriteFileBytes(home_.root() / "victim.txt", "victim");
  fs::remove(target / "empty.dat");
  fs::create_symlink(home_.root() / "victim.txt", target / "empty.dat");
  const auto again = RunArchiver({"x", archive, "-o" + target.string()});
  ASSERT_EQ(again.exitCode, kArchiverExitOk) << again.err;
  EXPECT_THAT(again.out, HasSubstr("Would you like to replace the existing file:"));
  // Proves two things at once: readme.txt has its old contents again, and empty.dat is no longer a
  // link to a file that says "victim".
  EXPECT_EQ(ReadTree(target), SampleTree());
  EXPECT_EQ(testsupport::ReadFileBytes(home_.root() / "victim.txt"), "victim");

  // A link put where a folder goes fails the items below it; nothing lands behind the link.
  const fs::path elsewhere = home_.root() / "elsewhere";
  fs::create_directories(elsewhere);
  // The real folder has to go first, since a link cannot be created over an existing name.
  fs::remove_all(target / "docs");
  fs::create_directory_symlink(elsewhere, target / "docs");
  const auto blocked = RunArchiver({"x", archive, "-o" + target.string()});
  EXPECT_EQ(blocked.exitCode, kArchiverExitFatal);
  EXPECT_THAT(blocked.events, ElementsAre(kArchiverEventArchiveErrors));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(ArchiverInterop, DamagedArchivesFailWithTheirEventsAndLeaveNoPartFiles) {
  // Damage inside compressed data breaks the decoder (a data error); inside stored bytes only
  // the CRC shows it.
  WriteTree(home_.root() / "text", {{"a.txt", std::string(50000, 'a')}, {"b.txt", std::string(50000, 'b')}});
  ASSERT_EQ(Run7zz({"a", Path("text.7z"), (home_.root() / "text").string() + "/*"}), 0);
  ASSERT_EQ(Run7zz({"a", "-mx=0", Path("stored.7z"), (home_.root() / "text").string() + "/*"}), 0);
  // Takes the bytes by value, so the good archives stay intact for the other cases. XOR with a
  // non-zero value changes the byte whatever it was: 0x61 becomes 0x34.
  auto flip = [](std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
  };
  const std::string text = testsupport::ReadFileBytes(Path("text.7z"));
  const std::string stored = testsupport::ReadFileBytes(Path("stored.7z"));
  struct Case { const char* name; std::string contents; std::vector<int> events; };
  // A 7z file starts with a 32-byte header, so offset 40 falls in the packed data, while 10 bytes
  // before the end falls in the index stored last. Cutting the file in half loses that index
  // altogether.
  const std::vector<Case> cases = {
      {"decoder.7z", flip(text, 40), {kArchiverEventDataError, kArchiverEventArchiveErrors}},
      {"crc.7z", flip(stored, 40), {kArchiverEventArchiveErrors}},
      {"truncated.7z", text.substr(0, text.size() / 2), {kArchiverEventArchiveErrors}},
      {"header.7z", flip(text, text.size() - 10), {kArchiverEventArchiveErrors}},
      {"not-an-archive.7z", "plain text, no archive", {kArchiverEventArchiveErrors}},
      {"empty.7z", "", {kArchiverEventArchiveErrors}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFileBytes(Path(c.name), c.contents);
    const fs::path target = home_.root() / (std::string("t-") + c.name);
    const auto run = RunArchiver({"x", Path(c.name), "-o" + target.string()});
    EXPECT_EQ(run.exitCode, kArchiverExitFatal);
    // The whole list is compared, so the order counts and an extra event fails: the data error has
    // to come before the closing archive error.
    EXPECT_EQ(run.events, c.events);
    // Whatever was damaged is not there, not even in part.
    for (const auto& [name, contents] : ReadTree(target)) {
      // Each file is 50000 copies of the first letter of its own name, so a.txt must hold only
      // 'a'. The undamaged file may be present, but a shortened one fails by its length, even
      // under another name.
      EXPECT_EQ(contents, std::string(50000, name[0])) << name;
    }
  }
  const auto missing = RunArchiver({"x", Path("missing.7z"), "-o" + Path("t-missing")});
  EXPECT_EQ(missing.exitCode, kArchiverExitFatal);
  EXPECT_THAT(missing.events, ElementsAre(kArchiverEventArchiveErrors));
}

}  // namespace

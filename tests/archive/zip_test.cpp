/*
 * Writes zip archives, has the system's unzip program judge them, and reads them back from a file
 * or from memory to compare the bytes. The usual path is to create, add and close with the writer,
 * then open, set a base folder and extract with the reader; an archive is read only after its
 * writer was closed. Further tests cover passwords, empty and damaged archives, cancelling, and
 * entry names that try to leave the base folder. Each test works in a temporary home of its own,
 * and unzip must be installed for the tests that call it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/junzip.h"
#include "archive/jzip.h"
#include "platform/utf.h"
#include "platform/zip_writer.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::u16string W(const fs::path& path) { return platform::Utf8ToUtf16(path.string()); }

// The command's exit status and its standard output.
int Shell(const std::string& command, std::string* output = nullptr) {
  // The process number keeps test processes running side by side from sharing a capture file.
  // Calls within one process reuse the name, one after the other.
  const std::string capture = (fs::temp_directory_path() / ("zip-test-out-" + std::to_string(getpid()))).string();
  // Error output goes into the same capture, so a failed check can show what the command
  // complained about.
  const int status = std::system((command + " >'" + capture + "' 2>&1").c_str());
  if (output) *output = ReadFileBytes(capture);
  fs::remove(capture);
  // A command ended by a signal has no exit status and gives -1, which cannot be taken for
  // success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Repeatable bytes for a given size and seed. With seed 1 they begin 7, 138, 13 (262 + 7 = 269,
// less 256). The i / 97 term shifts the pattern as it goes, so it does not simply repeat every 256
// bytes.
std::string Bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 97) & 0xff);
  return bytes;
}

class ZipTest : public ::testing::Test {
 protected:
  fs::path Root() const { return home_.root(); }
  testsupport::TempHome home_;
};

TEST_F(ZipTest, JZipOutputIsReadByUnzipAndByJUnzip) {
  // A long run of one letter next to the mixed bytes of the second file: one entry that compresses
  // very well and one with more varied content.
  const std::string log = "line one\nline two\n" + std::string(100000, 'x');
  const std::string binary = Bytes(300000, 1);
  WriteFileBytes(Root() / "install.log", log);
  WriteFileBytes(Root() / "data.bin", binary);
  const fs::path zipPath = Root() / "report.zip";

  JZip zip;
  EXPECT_FALSE(zip.Add(W(Root() / "install.log"), u"install.log"));  // nothing open yet
  ASSERT_TRUE(zip.Create(W(zipPath), ""));
  EXPECT_TRUE(zip.Add(W(Root() / "install.log"), u"install.log"));
  EXPECT_TRUE(zip.Add(W(Root() / "data.bin"), u"sub/d\u00e4ta.bin"));
  // A file that cannot be read fails its own Add only. The listing below shows that the archive
  // stays usable and holds no trace of it.
  EXPECT_FALSE(zip.Add(W(Root() / "missing.log"), u"missing.log"));
  EXPECT_TRUE(zip.Nop(0));
  EXPECT_TRUE(zip.Close());
  EXPECT_TRUE(zip.Close());  // harmless the second time

  std::string listing;
  // unzip -t unpacks every entry in memory and checks its checksum, so this is an outside
  // judgement of the data and not just of the names.
  EXPECT_EQ(Shell("unzip -t '" + zipPath.string() + "'", &listing), 0) << listing;
  EXPECT_EQ(Shell("unzip -Z1 '" + zipPath.string() + "'", &listing), 0);
  // Entries are listed in the order they were added, and the non-ASCII name comes back as UTF-8.
  EXPECT_EQ(listing, "install.log\nsub/d\u00e4ta.bin\n");

  JUnzip unzip;
  ASSERT_TRUE(unzip.OpenFile(W(zipPath), nullptr));
  EXPECT_EQ(unzip.GetItemCount(), 2);
  std::vector<JUnzipItem> items;
  ASSERT_TRUE(unzip.ListItems(items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].index, 1);
  EXPECT_EQ(items[1].size, 300000);
  EXPECT_EQ(items[1].name, u"sub/d\u00e4ta.bin");
  fs::create_directories(Root() / "out");
  ASSERT_TRUE(unzip.SetBaseDir(W(Root() / "out")));
  // The folder "sub" was not made beforehand; the extraction has to create it from the entry's
  // name.
  ASSERT_TRUE(unzip.UnzipAll());
  EXPECT_EQ(ReadFileBytes(Root() / "out/install.log"), log);
  EXPECT_EQ(ReadFileBytes(Root() / "out/sub/d\u00e4ta.bin"), binary);
  // Extracted files are readable and writable by their owner and closed to everyone else.
  EXPECT_EQ(fs::status(Root() / "out/install.log").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // The same archive from memory, one item by a name in another letter case.
  const std::string bytes = ReadFileBytes(zipPath);
  JUnzip memory;
  ASSERT_TRUE(memory.OpenMemory(bytes.data(), bytes.size(), nullptr));
  fs::create_directories(Root() / "mem");
  ASSERT_TRUE(memory.SetBaseDir(W(Root() / "mem")));
  // The item's name and the target's name are separate arguments, so an entry can be written under
  // another name below the base.
  EXPECT_TRUE(memory.UnzipItemTo(u"INSTALL.LOG", u"copy.log", nullptr));
  EXPECT_EQ(ReadFileBytes(Root() / "mem/copy.log"), log);
  EXPECT_FALSE(memory.UnzipItemTo(u"absent", u"absent", nullptr));
}

TEST_F(ZipTest, PasswordProtectedEntries) {
  WriteFileBytes(Root() / "secret.txt", "the content");
  const fs::path zipPath = Root() / "locked.zip";
  JZip zip;
  ASSERT_TRUE(zip.Create(W(zipPath), "s3cret"));
  ASSERT_TRUE(zip.Add(W(Root() / "secret.txt"), u"secret.txt"));
  zip.Close();
  std::string output;
  EXPECT_EQ(Shell("unzip -t -P s3cret '" + zipPath.string() + "'", &output), 0) << output;
  EXPECT_NE(Shell("unzip -t -P wrong '" + zipPath.string() + "'"), 0);

  // The cast is needed because a list of a string literal and a bare nullptr has no common type to
  // deduce.
  for (const char* password : {"wrong", static_cast<const char*>(nullptr)}) {
    JUnzip unzip;
    // Opening works even with a wrong password or none. The password matters only when an item is
    // extracted, and that must leave no file behind.
    ASSERT_TRUE(unzip.OpenFile(W(zipPath), password));
    ASSERT_TRUE(unzip.SetBaseDir(W(Root())));
    EXPECT_FALSE(unzip.UnzipItemTo(u"secret.txt", u"out.txt", nullptr));
    EXPECT_FALSE(fs::exists(Root() / "out.txt"));
  }
  JUnzip unzip;
  ASSERT_TRUE(unzip.OpenFile(W(zipPath), "s3cret"));
  ASSERT_TRUE(unzip.SetBaseDir(W(Root())));
  EXPECT_TRUE(unzip.UnzipItemTo(u"secret.txt", u"out.txt", nullptr));
  EXPECT_EQ(ReadFileBytes(Root() / "out.txt"), "the content");
}

// A file whose bytes differ at every read (as a log being written does, at its end): what is
// stored, its CRC and its size are those of one and the same read.
TEST_F(ZipTest, APasswordEntryOfAChangingFileIsWhole) {
  // The kernel makes up a new identifier for every read of this file and reports its size as 0.
  // Checksum and size must therefore come from the bytes actually stored, not from a second read
  // or from the file's status.
  const fs::path changing = "/proc/sys/kernel/random/uuid";
  if (!fs::is_regular_file(changing)) GTEST_SKIP() << changing << " is not there to read";
  const fs::path zipPath = Root() / "locked.zip";
  JZip zip;
  ASSERT_TRUE(zip.Create(W(zipPath), "s3cret"));
  ASSERT_TRUE(zip.Add(W(changing), u"uuid.txt"));
  zip.Close();
  std::string output;
  EXPECT_EQ(Shell("unzip -t -P s3cret '" + zipPath.string() + "'", &output), 0) << output;
  JUnzip unzip;
  ASSERT_TRUE(unzip.OpenFile(W(zipPath), "s3cret"));
  ASSERT_TRUE(unzip.SetBaseDir(W(Root())));
  ASSERT_TRUE(unzip.UnzipItemTo(u"uuid.txt", u"out.txt", nullptr));
  // 36 characters of identifier and one newline.
  EXPECT_EQ(ReadFileBytes(Root() / "out.txt").size(), 37u);  // one identifier and its line end
}

TEST_F(ZipTest, EmptyArchiveAndNothingOpen) {
  const fs::path zipPath = Root() / "empty.zip";
  JZip zip;
  ASSERT_TRUE(zip.Create(W(zipPath), nullptr));
  zip.Close();
  JUnzip unzip;
  EXPECT_EQ(unzip.GetItemCount(), 0);
  // Filled beforehand to show that the list is emptied even when the call fails.
  std::vector<JUnzipItem> items(3);
  EXPECT_FALSE(unzip.ListItems(items));
  EXPECT_TRUE(items.empty());
  EXPECT_FALSE(unzip.UnzipAll());
  // A base folder can be set only while an archive is open.
  EXPECT_FALSE(unzip.SetBaseDir(W(Root())));
  EXPECT_EQ(unzip.GetHandle(), nullptr);
  ASSERT_TRUE(unzip.OpenFile(W(zipPath), nullptr));
  EXPECT_NE(unzip.GetHandle(), nullptr);
  EXPECT_EQ(unzip.GetItemCount(), 0);
  // With no entries there is nothing to refuse, so this succeeds, whereas the same call with
  // nothing open failed above.
  EXPECT_TRUE(unzip.UnzipAll());
  EXPECT_FALSE(unzip.OpenFile(W(Root() / "absent.zip"), nullptr));
  EXPECT_EQ(unzip.GetHandle(), nullptr);  // the failed open closed the previous one
  // Starts with the two letters of a zip signature, so it takes more than a look at those to
  // refuse it.
  const std::string garbage = "PK not really";
  EXPECT_FALSE(unzip.OpenMemory(garbage.data(), garbage.size(), nullptr));
}

// Entry names from a hostile archive: nothing lands outside the base, and links inside the
// base are neither followed as folders nor written through as files.
TEST_F(ZipTest, HostileEntriesStayInsideTheBase) {
  const fs::path base = Root() / "base";
  const fs::path outside = Root() / "outside";
  fs::create_directories(base);
  fs::create_directories(outside);
  WriteFileBytes(outside / "victim.txt", "untouched");
  fs::create_directory_symlink(outside, base / "linkdir");
  fs::create_symlink(outside / "victim.txt", base / "linkfile");

  const fs::path zipPath = Root() / "hostile.zip";
  {
    // Uses the platform's writer directly, with entries made from bytes in memory under the names
    // given.
    auto writer = platform::ZipWriter::Create(W(zipPath), "");
    ASSERT_TRUE(writer);
    // Climbing and absolute names, with either slash, must be refused. "ok/./good.txt" becomes
    // "ok/good.txt", and the slash at the end of "newdir/" makes it a folder.
    // "linkdir/through.txt" and "linkfile" run into the links planted above.
    const char16_t* names[] = {
        u"../escaped.txt",     u"..\\escaped-win.txt", u"/tmp/absolute.txt", u"\\absolute-win.txt",
        u"sub/../../up.txt",   u"C:\\drive.txt",       u"linkdir/through.txt", u"linkfile",
        u"ok/./good.txt",      u"deep/..",             u"newdir/",
    };
    for (const char16_t* name : names) ASSERT_TRUE(writer->AddBytes(name, "payload", 0)) << platform::Utf16ToUtf8(name);
    ASSERT_TRUE(writer->Close());
  }
  // Taken before extraction, so a write to the file outside is noticed even if it left the same
  // text.
  const auto before = fs::last_write_time(outside / "victim.txt");

  JUnzip unzip;
  ASSERT_TRUE(unzip.OpenFile(W(zipPath), nullptr));
  ASSERT_TRUE(unzip.SetBaseDir(W(base)));
  // A refused entry does not stop the rest: "newdir/" comes last, after the refused ones, and is
  // still made.
  EXPECT_FALSE(unzip.UnzipAll());  // some were refused
  // The target is checked like an entry's name, so a harmless item cannot be written outside the
  // base either.
  EXPECT_FALSE(unzip.UnzipItemTo(u"ok/./good.txt", u"../again.txt", nullptr));
  // The system ends a name at a NUL, and a lone surrogate has no UTF-8 form: neither target is
  // the name that was checked, so neither is written.
  for (const std::u16string& target :
       {std::u16string(u"..\0x/escaped", 12), std::u16string(u"a/..\0/..\0/escaped2", 18),
        std::u16string(u"ok/good\xD800.txt"), W(Root() / "abs") + u'\0' + u"x"}) {
    // The lengths are passed with the strings because a literal would otherwise end at its first
    // NUL. In the first one a check by parts sees "..", a NUL and "x", which is not "..", while
    // the system would read just "..". The "?" stands in for the lone surrogate so the name can be
    // printed.
    SCOPED_TRACE(platform::Utf16ToUtf8(target, "?"));
    EXPECT_FALSE(unzip.UnzipItemTo(u"ok/./good.txt", target, nullptr));
  }

  EXPECT_EQ(ReadFileBytes(base / "ok/good.txt"), "payload");
  EXPECT_TRUE(fs::is_directory(base / "newdir"));
  // The link at "linkfile" was replaced by the file, its target left alone.
  EXPECT_FALSE(fs::is_symlink(base / "linkfile"));
  EXPECT_EQ(ReadFileBytes(base / "linkfile"), "payload");
  EXPECT_EQ(ReadFileBytes(outside / "victim.txt"), "untouched");
  EXPECT_EQ(fs::last_write_time(outside / "victim.txt"), before);
  // Lists the whole folder, so a file made through "linkdir" would show under whatever name it
  // got.
  std::vector<std::string> outsideNow;
  for (const auto& entry : fs::directory_iterator(outside)) outsideNow.push_back(entry.path().filename().string());
  EXPECT_EQ(outsideNow, std::vector<std::string>{"victim.txt"});
  for (const char* stray :
       {"escaped.txt", "escaped-win.txt", "up.txt", "again.txt", "escaped", "escaped2", "abs"})
    EXPECT_FALSE(fs::exists(Root() / stray)) << stray;
  EXPECT_FALSE(fs::exists("/tmp/absolute.txt"));
  std::vector<std::string> inside;
  // Links are not followed, so "linkdir" is listed as an entry and the folder it points to is not
  // walked. Neither "sub" nor "deep" is in the expected list: refused names leave no folders
  // behind.
  for (const auto& entry : fs::recursive_directory_iterator(base, fs::directory_options::none))
    inside.push_back(entry.path().lexically_relative(base).string());
  std::sort(inside.begin(), inside.end());
  // "C:\drive.txt" is a folder "C:" and a file in it here, inside the base like any other name.
  EXPECT_EQ(inside, (std::vector<std::string>{"C:", "C:/drive.txt", "linkdir", "linkfile", "newdir", "ok", "ok/good.txt"}));
}

TEST_F(ZipTest, CancelAndDamageLeaveNothingAtTheTarget) {
  const std::string payload = Bytes(2 * 1024 * 1024, 3);
  WriteFileBytes(Root() / "big.bin", payload);
  const fs::path zipPath = Root() / "big.zip";
  JZip zip;
  ASSERT_TRUE(zip.Create(W(zipPath), ""));
  ASSERT_TRUE(zip.Add(W(Root() / "big.bin"), u"big.bin"));
  zip.Close();
  const fs::path out = Root() / "out";
  fs::create_directories(out);

  // Already set when the extraction starts, so the call must fail. After it is reset to 0 the same
  // reader works again, so a cancelled item does not spoil the archive.
  std::atomic<std::int32_t> cancel{1};
  JUnzip unzip;
  ASSERT_TRUE(unzip.OpenFile(W(zipPath), nullptr));
  ASSERT_TRUE(unzip.SetBaseDir(W(out)));
  EXPECT_FALSE(unzip.UnzipItemTo(u"big.bin", u"big.bin", &cancel));
  cancel = 0;
  EXPECT_TRUE(unzip.UnzipItemTo(u"big.bin", u"big.bin", &cancel));
  EXPECT_EQ(ReadFileBytes(out / "big.bin"), payload);
  // Cleared so that the check for an empty folder at the end sees only what the damaged archive
  // left.
  fs::remove(out / "big.bin");

  // One flipped byte in the stored data: the checksum (or the inflater) refuses the item.
  std::string damaged = ReadFileBytes(zipPath);
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
  JUnzip bad;
  // Opening succeeds because the damage is in the middle, away from the directory at the end of
  // the archive.
  ASSERT_TRUE(bad.OpenMemory(damaged.data(), damaged.size(), nullptr));
  ASSERT_TRUE(bad.SetBaseDir(W(out)));
  EXPECT_FALSE(bad.UnzipItemTo(u"big.bin", u"big.bin", nullptr));
  EXPECT_TRUE(fs::is_empty(out));  // no temporary file left either
  // Names each leftover, which the check for emptiness alone would not do.
  for (const auto& e : fs::directory_iterator(out)) ADD_FAILURE() << e.path();
}

}  // namespace

// The appended package: packages made by the package tool on a base file of our own unpack into
// the program folder with their uninstaller; damaged packages of every kind fail with their code
// and write nothing; the digest check and the bad-package address.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <tuple>

#include "archive/archiver_console.h"
#include "archive/package_file.h"
#include "archive/package_unpack.h"
#include "archive/unpack_result.h"
#include "foundation/log.h"
#include "foundation/md5.h"
#include "platform/known_folders.h"
#include "tests/archive/archiver_harness.h"
#include "tests/support/package_bytes.h"
#include "tests/support/temp_home.h"
#include "tests/tools/stand_in_process.h"

namespace {

namespace fs = std::filesystem;
using archivetest::ReadTree;
using archivetest::SampleTree;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

using Event = std::tuple<std::int32_t, std::uint32_t, std::int32_t>;
// The largest signed 64-bit value. A range that starts at 1 with this size ends one past what the
// type can hold, so a sum of offset and size would overflow.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// The fixture runs the real tool from the build tree, so that program has to be built before these
// tests can run.
const std::string kTool = std::string(PELMOR_BINARY_DIR) + "/tools/make-package/pelmor-make-package";
// 21 bytes, the last three of them unprintable. None is a NUL, so the string made from the literal
// keeps them all.
const std::string kUninstaller = "uninstaller image \x01\x02\x03";

using testsupport::PackageBlockOf;
using testsupport::PackagePointer;
using testsupport::WithPackageBlock;
using testsupport::WithPackagePointer;

// Builds a fresh, valid package for each test with the real package tool. Tests unpack it as it is
// or derive a damaged copy from its bytes, then look at the result, the stored code, the recorded
// events and the files on disk.
class Package : public testing::Test {
 protected:
  // A fatal assertion in here keeps the test body from running, so tests can take bytes_ to be a
  // complete package.
  void SetUp() override {
    archivetest::WriteTree(home_.root() / "payload", SampleTree());
    testsupport::WriteFileBytes(home_.root() / "uninstaller", kUninstaller);
    // A base of our own: an executable header whose bytes 32-39 are free, as the format needs.
    std::string base(512, '\0');
    // Overwrites the first two bytes in place, so the base stays 512 bytes long and the rest stays
    // zero.
    base.replace(0, 2, "MZ");
    testsupport::WriteFileBytes(home_.root() / "base.exe", base);
    const std::string package = (home_.root() / "package.exe").string();
    // The program folder is given with a backslash, as the block stores it; ProgramFolder() gives
    // the place where it must land. The version goes with the v value that the bad-package address
    // test expects, so the two must change together.
    ASSERT_EQ(standin::RunProgram(kTool, {"--payload", (home_.root() / "payload").string(), "--uninstaller",
                                          (home_.root() / "uninstaller").string(), "--base",
                                          (home_.root() / "base.exe").string(), "--output", package,
                                          "--program-folder", "Pelmor\\Pelmor12", "--product-name", "Pelmor",
                                          "--version", "12.0.1.2345"},
                                  {}),
              0);
    bytes_ = testsupport::ReadFileBytes(package);
    ASSERT_EQ(bytes_.substr(0, 2), "MZ");
    logPath_ = home_.root() / "install.log";
    // The log goes to a file in this test's own home because some tests read its lines back.
    GetLog()->Init(logPath_.u16string());
  }

  // Runs before home_ is destroyed, so the shared log does not outlive the folder its file is in.
  void TearDown() override { ILog::DestroyInstance(); }

  // Puts a package in the home and returns its path in UTF-16, as the unpacker takes it. Where
  // c_str() is used on the returned temporary, the pointer holds only until the end of that full
  // expression.
  std::u16string Write(const std::string& name, const std::string& bytes) {
    testsupport::WriteFileBytes(home_.root() / name, bytes);
    return (home_.root() / name).u16string();
  }

  // Runs one unpack with its events recorded. The list is cleared first, so front() and back()
  // belong to this run and not to an earlier one in the same test.
  HRESULT Unpack(const std::u16string& path, const char16_t* target = nullptr, bool uninstaller = true,
                 const UnpackLimits& limits = {}) {
    events_.clear();
    const ArchiveEventCallback record = [this](std::int32_t type, std::uint32_t value, std::int32_t extra) {
      events_.emplace_back(type, value, extra);
      return 0;
    };
    // Keeps console output of the unpack out of the test's own. GoogleTest allows one capture of
    // each stream at a time, so a test must not hold a capture of its own around this call.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const HRESULT result = UnpackPackage(path.c_str(), record, target, true, uninstaller, limits);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return result;
  }

  // Where the folder "Pelmor\Pelmor12" from the block ends up: below opt in the test's system
  // root, with the backslash turned into a folder level.
  fs::path ProgramFolder() const { return home_.sysroot() / "opt/Pelmor/Pelmor12"; }

  // The full tree expected after an unpack with the uninstaller: the payload, the image, and
  // beside it the raw bytes of the info block. The block is taken from bytes_, so this fits only
  // the package made in SetUp.
  archivetest::Tree Installed() const {
    archivetest::Tree tree = SampleTree();
    tree["uninstall.exe"] = kUninstaller;
    const PackageInfoBlock block = PackageBlockOf(bytes_);
    tree["uninstall.exe.bin"] = std::string(block.Bytes().begin(), block.Bytes().end());
    return tree;
  }

  // Temporary entries under either of the two prefixes. The tests expect none after success and
  // none after failure.
  std::vector<fs::path> TempLeftovers() const {
    const fs::path temp = platform::KnownFolderPath(platform::KnownFolder::Temp);
    auto left = archivetest::EntriesStartingWith(temp, "7z-");
    for (const fs::path& p : archivetest::EntriesStartingWith(temp, "pkg-")) left.push_back(p);
    return left;
  }

  testsupport::TempHome home_;
  // The undamaged package. Damaged variants are separate strings, since Installed() and the
  // offsets in the tests are worked out from this one.
  std::string bytes_;
  fs::path logPath_;
  // Type, value and extra of each event, in the order they came. As the tests expect them, type 0
  // opens a run, 1 ends a good one, 2 ends a failed one with a code as its value, 100 carries
  // progress up to 100, and 101 carries archiver errors.
  std::vector<Event> events_;
};

TEST_F(Package, UnpacksIntoProgramFilesWithItsUninstaller) {
  // The tool puts the block last: its pointer is exactly the file length - 4096, the highest one
  // that is accepted.
  ASSERT_EQ(PackagePointer(bytes_), static_cast<std::int64_t>(bytes_.size()) - 4096);
  SetUnpackErrorCode(OffsetError);  // an earlier failure does not outlive the next unpack

  ASSERT_EQ(Unpack(Write("setup.exe", bytes_)), S_OK);
  // Whole trees are compared, so a file too many fails this as surely as a missing or changed one.
  EXPECT_EQ(ReadTree(ProgramFolder()), Installed());
  EXPECT_EQ(fs::status(ProgramFolder() / "uninstall.exe").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(GetUnpackErrorCode(), NoError);
  EXPECT_EQ(GetUnpackProgramPath(), ProgramFolder().u16string());
  // Fatal on purpose: front() and back() must not be called on an empty list.
  ASSERT_GE(events_.size(), 3u);
  EXPECT_EQ(events_.front(), Event(0, 0, 0));
  EXPECT_EQ(events_.back(), Event(1, 0, 0));
  EXPECT_THAT(events_, Contains(Event(100, 100, 0)));
  for (const Event& e : events_) EXPECT_NE(std::get<0>(e), 101);
  EXPECT_THAT(TempLeftovers(), IsEmpty());
}

TEST_F(Package, TargetFolderIsMadeAndTheUninstallerIsOptional) {
  const fs::path target = home_.root() / "chosen/by/user";
  // None of the three folder levels exists yet. With the uninstaller turned off, neither the image
  // nor its block file may appear, so the result is the bare payload tree.
  ASSERT_EQ(Unpack(Write("setup.exe", bytes_), target.u16string().c_str(), false), S_OK);
  EXPECT_EQ(ReadTree(target), SampleTree());
  EXPECT_EQ(GetUnpackProgramPath(), target.u16string());
  // A chosen target replaces the folder named in the block; it is not written in addition to it.
  EXPECT_FALSE(fs::exists(ProgramFolder()));
}

// An empty image proves against the digest of no bytes and is written as an empty program.
TEST_F(Package, AnEmptyUninstallerImageUnpacks) {
  // Size and digest have to change together: with size 0 and the digest of the 21-byte image still
  // in place, the check would refuse the package.
  const std::string bytes = WithPackageBlock(bytes_, [](PackageInfoBlock& block) {
    block.SetUninstallerSize(0);
    block.SetUninstallerDigest({0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e});
  });
  const std::u16string path = Write("setup.exe", bytes);
  EXPECT_TRUE(CheckPackageDigest(path.c_str()));
  ASSERT_EQ(Unpack(path), S_OK) << GetUnpackErrorCode();
  EXPECT_EQ(testsupport::ReadFileBytes(ProgramFolder() / "uninstall.exe"), "");
  EXPECT_EQ(events_.back(), Event(1, 0, 0));
}

// A folder standing where the uninstaller's block file goes: the write fails and says so.
TEST_F(Package, UninstallerThatCannotBeWrittenFailsTheUnpack) {
  const fs::path target = home_.root() / "target";
  fs::create_directories(target / "uninstall.exe.bin");
  EXPECT_EQ(Unpack(Write("setup.exe", bytes_), target.u16string().c_str()), E_FAIL);
  EXPECT_EQ(GetUnpackErrorCode(), InstallFileError);
  // The stored code and the event's value differ here: the code names the step that failed, while
  // the event carries the more general SetupFileError.
  EXPECT_EQ(events_.back(), Event(2, SetupFileError, 0));
}

TEST_F(Package, LargePayloadsAreCopiedInChunksSmallOnesReadWhole) {
  // The limit is inclusive: a payload of exactly the limit is read into memory, and one byte less
  // of limit sends the same payload through a file.
  const std::int64_t size = PackageBlockOf(bytes_).PayloadSize();
  struct Case { std::int64_t limit; const char* logLine; };
  for (Case c : {Case{size, "Unpack file use buffer."}, Case{size - 1, "Unpack file use File."}}) {
    SCOPED_TRACE(c.limit);
    // Without this the second pass could succeed on the files of the first. The log is removed for
    // the same reason, so that the line found below comes from this pass.
    fs::remove_all(ProgramFolder());
    fs::remove(logPath_);
    ASSERT_EQ(Unpack(Write("setup.exe", bytes_), nullptr, true, UnpackLimits{c.limit, 1000}), S_OK);
    EXPECT_EQ(ReadTree(ProgramFolder()), Installed());
    EXPECT_THAT(testsupport::ReadFileBytes(logPath_), HasSubstr(c.logLine));
    EXPECT_THAT(TempLeftovers(), IsEmpty());
  }
}

// The runtime folder is often a small RAM-backed file system: a payload larger than it still
// unpacks, from memory or streamed, as its copy goes to the private temporary folder on disk.
TEST_F(Package, APayloadLargerThanTheRuntimeFolderStillUnpacks) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small runtime folder";
  // 6 MB that no compression makes smaller.
  std::string noise(6'000'000, '\0');
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(12);
  for (char& byte : noise) byte = static_cast<char>(random());
  archivetest::WriteTree(home_.root() / "large", {{"media.bin", noise}});
  const std::string package = (home_.root() / "large.exe").string();
  ASSERT_EQ(standin::RunProgram(kTool, {"--payload", (home_.root() / "large").string(), "--uninstaller",
                                        (home_.root() / "uninstaller").string(), "--base",
                                        (home_.root() / "base.exe").string(), "--output", package,
                                        "--program-folder", "Pelmor\\Pelmor12"},
                                {}),
            0);
  // The payload must exceed the 4 MiB mounted below, or the test would pass without proving
  // anything.
  ASSERT_GT(PackageBlockOf(testsupport::ReadFileBytes(package)).PayloadSize(), 4 << 20);
  // The order matters: first a mount namespace of our own, then every mount in it made private, so
  // that the small file system below does not spread to the rest of the machine. If the first call
  // fails, the second is not made.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "cannot mount in a namespace of its own here";
  const fs::path runtime = home_.root() / "run";
  ASSERT_EQ(mount("tmpfs", runtime.c_str(), "tmpfs", 0, "size=4m,mode=0700"), 0);
  // Points the usual temporary folder at the small mount, so a copy of the payload placed there
  // would run out of room.
  setenv("TMPDIR", runtime.c_str(), 1);
  // The default limit covers the route through memory. With a limit of 0 any payload that is not
  // empty is over it and has to be streamed.
  for (const std::int64_t memoryLimit : {UnpackLimits{}.memoryLimit, std::int64_t{0}}) {
    SCOPED_TRACE(memoryLimit);
    fs::remove_all(ProgramFolder());
    EXPECT_EQ(Unpack(fs::path(package).u16string(), nullptr, true, UnpackLimits{memoryLimit, 1 << 20}), S_OK)
        << GetUnpackErrorCode();
    // A plain comparison, because a failing EXPECT_EQ would print both 6 MB strings.
    EXPECT_TRUE(testsupport::ReadFileBytes(ProgramFolder() / "media.bin") == noise);
    EXPECT_THAT(TempLeftovers(), IsEmpty());
  }
  // Detaches the mount even if something in it is still open, so the home can be cleared away
  // afterwards.
  umount2(runtime.c_str(), MNT_DETACH);
}

TEST_F(Package, DamagedPackagesFailWithTheirCodesAndWriteNothing) {
  const PackageInfoBlock good = PackageBlockOf(bytes_);
  const std::int64_t length = static_cast<std::int64_t>(bytes_.size());
  const std::int64_t payloadEnd = good.PayloadOffset() + good.PayloadSize();
  // Starts from the good package every time, so each case carries just the damage it names.
  auto block = [&](std::function<void(PackageInfoBlock&)> change) { return WithPackageBlock(bytes_, change); };
  std::string flippedImage = bytes_;
  flippedImage[good.UninstallerOffset()] ^= 0x20;
  std::string flippedPayload = bytes_;
  // The first 40 bytes of the payload stay as they were, and the uninstaller and its digest still
  // agree; this damage is therefore not found before extraction.
  flippedPayload[good.PayloadOffset() + 40] ^= 0x55;
  // The code is what GetUnpackErrorCode() must return, the event is the value of the closing type
  // 2 event. They are listed apart because they are equal only for the program folder cases.
  struct Case { const char* name; std::string bytes; int code; std::uint32_t event; };
  // Most numbers sit right at a border. The pointer takes bytes 32-39, so a file cut to 39 bytes
  // lacks its last byte. A payload size of length - offset + 1 ends one byte past the file. The
  // 21-byte uninstaller placed at length - 3 ends 18 bytes past it. Offset 1 with size kMax has an
  // end that does not fit in 64 bits. The last 20 bytes of the payload are a valid range but no
  // archive, so only the archiver can refuse them.
  const std::vector<Case> cases = {
      {"pointer one byte too far", WithPackagePointer(bytes_, length - 4096 + 1), OffsetError, SetupFileError},
      {"pointer negative", WithPackagePointer(bytes_, -1), OffsetError, SetupFileError},
      {"pointer at the end of 64 bits", WithPackagePointer(bytes_, kMax), OffsetError, SetupFileError},
      {"no room for a pointer", bytes_.substr(0, 39), OffsetError, SetupFileError},
      {"payload one byte beyond the end", block([&](auto& b) { b.SetPayloadSize(length - b.PayloadOffset() + 1); }),
       ReadFileError, SetupFileError},
      {"payload size negative", block([](auto& b) { b.SetPayloadSize(-5); }), ReadFileError, SetupFileError},
      {"payload offset negative", block([](auto& b) { b.SetPayloadOffset(-1); }), ReadFileError, SetupFileError},
      {"payload offset beyond the end", block([&](auto& b) { b.SetPayloadOffset(length + 1), b.SetPayloadSize(0); }),
       ReadFileError, SetupFileError},
      {"payload end overflows", block([](auto& b) { b.SetPayloadOffset(1), b.SetPayloadSize(kMax); }), ReadFileError,
       SetupFileError},
      {"uninstaller beyond the end", block([&](auto& b) { b.SetUninstallerOffset(length - 3); }), ReadFileError,
       SetupFileError},
      {"uninstaller offset negative", block([](auto& b) { b.SetUninstallerOffset(-9); }), ReadFileError, SetupFileError},
      {"uninstaller digest", flippedImage, InstallFileError, SetupFileError},
      {"payload inside the payload range is not the archive", block([&](auto& b) { b.SetPayloadOffset(payloadEnd - 20), b.SetPayloadSize(20); }),
       UnzipFileError, SetupFileError},
      {"program folder absolute", block([](auto& b) { b.SetText(PackageInfoBlock::Text::ProgramFolder, "/etc"); }),
       DirWriteError, DirWriteError},
      {"program folder climbs", block([](auto& b) { b.SetText(PackageInfoBlock::Text::ProgramFolder, "Pelmor\\..\\..\\etc"); }),
       DirWriteError, DirWriteError},
      {"program folder empty", block([](auto& b) { b.SetText(PackageInfoBlock::Text::ProgramFolder, ""); }),
       DirWriteError, DirWriteError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier case might have left, so that an empty program folder speaks for this
    // case alone.
    fs::remove_all(home_.sysroot() / "opt");
    EXPECT_EQ(Unpack(Write("setup.exe", c.bytes)), E_FAIL);
    EXPECT_EQ(GetUnpackErrorCode(), c.code);
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.front(), Event(0, 0, 0));
    EXPECT_EQ(events_.back(), Event(2, c.event, 0));
    EXPECT_THAT(ReadTree(ProgramFolder()), IsEmpty());
    // The climbing name would end here: from opt/Pelmor two levels up is the system root, then
    // etc.
    EXPECT_FALSE(fs::exists(home_.sysroot() / "etc"));
    EXPECT_THAT(TempLeftovers(), IsEmpty());
  }

  // Damage inside the archive shows only when it is extracted: the code says so, the archiver's
  // events came first, and no uninstaller is written for a product that is not all there.
  EXPECT_EQ(Unpack(Write("setup.exe", flippedPayload)), E_FAIL);
  EXPECT_EQ(GetUnpackErrorCode(), UnzipFileError);
  EXPECT_THAT(events_, Contains(Event(101, kArchiverEventArchiveErrors, 0)));
  EXPECT_EQ(events_.back(), Event(2, SetupFileError, 0));
  // Only the uninstaller is checked, not an empty folder, because extraction had already begun
  // when the damage showed.
  EXPECT_FALSE(fs::exists(ProgramFolder() / "uninstall.exe"));
}

TEST_F(Package, MissingOrNullPackageStoresItsCode) {
  EXPECT_EQ(Unpack((home_.root() / "missing.exe").u16string()), E_FAIL);
  // A file that cannot be opened stores the system's error number instead of one of the unpacker's
  // own codes. The error name is then that number in decimal, 2 for ENOENT.
  EXPECT_EQ(GetUnpackErrorCode(), ENOENT);
  EXPECT_EQ(GetUnpackErrorName(), "2");
  EXPECT_EQ(events_, (std::vector<Event>{{0, 0, 0}, {2, SetupFileError, 0}}));

  // This call goes past Unpack(), which cannot pass a null path, so the list has to be cleared by
  // hand.
  events_.clear();
  EXPECT_EQ(UnpackPackage(nullptr, [this](std::int32_t t, std::uint32_t v, std::int32_t e) {
              events_.emplace_back(t, v, e);
              return 0;
            }, nullptr, true, true),
            E_POINTER);
  EXPECT_EQ(GetUnpackErrorCode(), PointNull);
  // A null path is refused before the opening event, unlike a missing file, which reports a start
  // and a failure.
  EXPECT_THAT(events_, IsEmpty());
}

// A file-size limit makes the copy of a large payload come up short, as a full disk does: the
// step fails with the write's error number and leaves no temporary archive.
TEST_F(Package, ShortWriteOfTheCopiedPayloadFailsTheUnpack) {
  // Written before the limit is set, since the limit holds for every file this process writes, the
  // test's own included.
  const std::u16string path = Write("setup.exe", bytes_);
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
  // the write fails with EFBIG instead, and that is the code expected below.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard one stays, so the old value can be put back without
  // special rights. Half the payload size lets the copy begin and then stop midway.
  small.rlim_cur = static_cast<rlim_t>(PackageBlockOf(bytes_).PayloadSize() / 2);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // A memory limit of 0 forces the copy to a file. The result is kept and checked only after the
  // limit and the signal handler are restored, so the checks themselves run under normal
  // conditions.
  const HRESULT result = Unpack(path, nullptr, true, UnpackLimits{0, 1000});
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_EQ(result, E_FAIL);
  EXPECT_EQ(GetUnpackErrorCode(), EFBIG);
  EXPECT_EQ(events_.back(), Event(2, SetupFileError, 0));
  EXPECT_THAT(ReadTree(ProgramFolder()), IsEmpty());
  EXPECT_THAT(TempLeftovers(), IsEmpty());
}

// The reads of the unpacker stop when the file holds less than its length said: a copy never
// goes on with a hole in it.
TEST_F(Package, ReadsComeUpShortWhenTheFileShrinks) {
  const std::u16string path = Write("setup.exe", bytes_);
  PackageReader reader;
  ASSERT_EQ(reader.Open(path), 0);
  PackageInfoBlock block;
  std::int64_t offset = 0;
  ASSERT_EQ(reader.ReadBlock(block, offset), NoError);
  // Cut only after the reader has opened the file and read the block, so what it learned earlier
  // no longer holds. Ten bytes of payload remain.
  ASSERT_EQ(::truncate(fs::path(path).c_str(), block.PayloadOffset() + 10), 0);
  std::vector<char> buffer(100);
  // 100 bytes are asked for and 10 are there: an error, not a short success. The next read asks
  // for just those 10 and works, so one failed read does not spoil the reader.
  EXPECT_EQ(reader.ReadAt(block.PayloadOffset(), buffer.data(), 100), ReadFileError);
  EXPECT_EQ(reader.ReadAt(block.PayloadOffset(), buffer.data(), 10), NoError);
}

TEST_F(Package, DigestCheckAndBlockRead) {
  const PackageInfoBlock good = PackageBlockOf(bytes_);
  std::string flipped = bytes_;
  flipped[good.UninstallerOffset() + 2] ^= 1;
  // The largest 32-bit size. An end reckoned in 32 bits would wrap round to offset - 1 and seem to
  // lie inside the file.
  const std::string beyond = WithPackageBlock(bytes_, [](auto& b) { b.SetUninstallerSize(0xFFFFFFFFu); });
  EXPECT_TRUE(CheckPackageDigest(Write("good.exe", bytes_).c_str()));
  EXPECT_FALSE(CheckPackageDigest(Write("flipped.exe", flipped).c_str()));
  EXPECT_FALSE(CheckPackageDigest(Write("beyond.exe", beyond).c_str()));
  EXPECT_FALSE(CheckPackageDigest(nullptr));
  // True means there was nothing to report; the address test below shows false for a damaged
  // package.
  EXPECT_TRUE(ReportBadPackage(Write("good.exe", bytes_).c_str()));

  PackageInfoBlock block;
  EXPECT_EQ(ReadPackageInfoBlock(Write("good.exe", bytes_).c_str(), block), S_OK);
  EXPECT_EQ(block, good);
  // A null path has its own result, while a bad pointer and a missing file both give E_FAIL.
  EXPECT_EQ(ReadPackageInfoBlock(nullptr, block), E_POINTER);
  EXPECT_EQ(ReadPackageInfoBlock(Write("bad.exe", WithPackagePointer(bytes_, -4096)).c_str(), block), E_FAIL);
  EXPECT_EQ(ReadPackageInfoBlock((home_.root() / "missing.exe").u16string().c_str(), block), E_FAIL);
}

TEST_F(Package, BadPackageAddressNamesProductVersionAndFileDigest) {
  struct Case { const char* name; bool x64; const char* code; };
  // The code depends on the product name and, for "Pelmor", on the x64 flag: 26 with it, 22
  // without. "Pelmor Ostrevin" gives 0 like an unknown name, so beginning with "Pelmor" is not
  // enough.
  for (Case c : {Case{"Pelmor", true, "26"}, Case{"Pelmor", false, "22"}, Case{"Pelmor Player 5", false, "27"},
                 Case{"Pelmor Ostrevin", true, "0"}, Case{"Someone Else", false, "0"}}) {
    SCOPED_TRACE(c.name);
    std::string bytes = WithPackageBlock(bytes_, [&](PackageInfoBlock& b) {
      b.SetText(PackageInfoBlock::Text::ProductName, c.name);
      b.SetX64(c.x64);
    });
    // The offset is read from the changed block, and the flipped byte makes the uninstaller's
    // digest fail.
    bytes[PackageBlockOf(bytes).UninstallerOffset()] ^= 1;
    const std::u16string path = Write("bad.exe", bytes);
    std::string digest;
    // Taken over the whole file after the last change, because the address must carry the digest
    // of the file as it lies on disk.
    MD5().DigestHex(bytes.data(), bytes.size(), digest);
    const std::string address = "https://127.0.0.1/bad_package.htm?s=" + std::string(c.code) + "&v=12012&crc=" + digest;
    EXPECT_EQ(BadPackageAddress(path.c_str()), address);
    EXPECT_FALSE(ReportBadPackage(path.c_str()));
    EXPECT_THAT(testsupport::ReadFileBytes(logPath_), HasSubstr("Bad package page: " + address));
  }
}

}  // namespace

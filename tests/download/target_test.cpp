// The target file and its manifest copy: made only where no one else can plant or swap them,
// proved through the descriptor the ranges wrote, and handed to the caller as that descriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "download/downloader.h"
#include "tests/download/engine_harness.h"

namespace {

namespace fs = std::filesystem;
using enginetest::EngineTest;
using enginetest::Harness;
using testsupport::MirrorFarm;

// pread takes its own offset, so it doesn't matter where the descriptor stands; duplicates share
// one file position, which the ranges or the proof may have moved. End of file and a read error
// both end the loop, so an error shows as missing bytes in the caller's comparison.
std::string ReadDescriptor(int fd) {
  std::string bytes;
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return bytes;
}

class TargetTest : public EngineTest {
 protected:
  // The call itself has to be accepted with 0, so the failures these tests look for arrive later,
  // through the state, the error code and the final notification.
  void Download(Harness& h, const std::string& manifest, const fs::path& target) {
    ASSERT_EQ(h->DownloadFromConfigBuffer(manifest.c_str(), 0, target.string()), 0);
    ASSERT_TRUE(h.WaitEnd());
  }
};

TEST_F(TargetTest, PlantedNamesAndSharedFoldersAreRefused) {
  const auto payload = testsupport::MakePayload(300000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  // The file a planted name points at; its bytes are even the right ones.
  const fs::path victim = home_.root() / "victim.exe";
  struct Case {
    const char* what;
    // Runs after the folder has been made private, so each case brings in just the one thing named
    // by what.
    std::function<void(const fs::path& folder, const fs::path& target)> plant;
    // Such a case is passed over for an ordinary user; chown to another user, for one, needs root.
    bool needsRoot;
  } cases[] = {
      {"a link at the name", [&](auto&, auto& t) { fs::create_symlink(victim, t); }, false},
      {"a hard link at the name", [&](auto&, auto& t) { fs::create_hard_link(victim, t); }, true},
      {"a fifo at the name", [](auto&, auto& t) { mkfifo(t.c_str(), 0600); }, false},
      {"a folder anyone may write", [](auto& f, auto&) { chmod(f.c_str(), 01777); }, false},
      {"a folder its group may write", [](auto& f, auto&) { chmod(f.c_str(), 0770); }, false},
      {"another user's folder", [](auto& f, auto&) { ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0); },
       true},
  };
  int index = 0;
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) continue;
    // Written afresh for each case, so damage done in one can't carry over into the check of the
    // next.
    testsupport::WriteFileBytes(victim, payload.bytes);
    // A new folder each time, since the earlier ones keep their planted names, modes and owners.
    const fs::path folder = home_.root() / ("case" + std::to_string(index++));
    fs::create_directories(folder);
    // create_directories obeys the umask: with 002 the folder would be writable by its group, and
    // the cases with a planted name would be refused for the folder instead.
    chmod(folder.c_str(), 0700);
    const fs::path target = folder / "setup.exe";
    c.plant(folder, target);
    Harness h;
    Download(h, manifest, target);
    EXPECT_EQ(h->GetState(), kDownloadFailed) << c.what;
    EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::DownloadExeError) << c.what;
    EXPECT_EQ(h.Finals().size(), 1u) << c.what;
    EXPECT_EQ(h->DuplicateVerifiedFile(), -1) << c.what;
    EXPECT_TRUE(testsupport::ReadFileBytes(victim) == payload.bytes) << c.what;
    int gets = 0;
    // HEADs and the flag request belong to probing and don't count. The mirror is shared by all
    // cases, so its list grows and the sum has to stay 0 throughout.
    for (const auto& r : farm.At(0).Requests()) gets += r.method == "GET" && r.path != "/flag.php";
    EXPECT_EQ(gets, 0) << c.what;  // refused before any range started
  }
}

// The copy's name is the target's with .cfg added. The refusal is the return value of the call
// itself, so no WaitEnd follows.
TEST_F(TargetTest, TheManifestCopyFollowsTheSameRules) {
  const auto payload = testsupport::MakePayload(1000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  const fs::path victim = home_.root() / "victim.cfg";
  testsupport::WriteFileBytes(victim, "precious");
  const fs::path own = home_.root() / "own";
  fs::create_directories(own);
  fs::create_symlink(victim, own / "setup.exe.cfg");
  const fs::path shared = home_.root() / "shared";
  fs::create_directories(shared);
  // The sticky bit keeps others from removing files they don't own but not from creating new ones,
  // so it doesn't make the folder acceptable.
  chmod(shared.c_str(), 01777);
  for (const fs::path& target : {own / "setup.exe", shared / "setup.exe"}) {
    Harness h;
    EXPECT_EQ(h->DownloadFromConfigUrl(farm.Url(0), target.string()),
              static_cast<int>(0x80070057u))
        << target;
  }
  EXPECT_EQ(testsupport::ReadFileBytes(victim), "precious");
  EXPECT_FALSE(fs::exists(shared / "setup.exe.cfg"));
}

TEST_F(TargetTest, AnEarlierFileOfOursIsEmptiedAndMadePrivate) {
  const auto payload = testsupport::MakePayload(300000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  // Longer than the 300000-byte payload, so old bytes left past its end would show in the
  // comparison.
  testsupport::WriteFileBytes(Target(), std::string(500000, 'x'));
  chmod(Target().c_str(), 0666);
  // With a umask of 0 the private mode found below can't be the umask's doing. It holds for the
  // whole process, so it is put back right after the download.
  const mode_t old = umask(0);
  Harness h;
  Download(h, ManifestXml(SpecFor(payload, farm.Urls())), Target());
  umask(old);
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_TRUE(TargetBytes() == payload.bytes);
  struct stat info {};
  ASSERT_EQ(stat(Target().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(TargetTest, TheCallerGetsTheBytesThatWereProved) {
  const auto payload = testsupport::MakePayload(2 * 1048576 + 3);
  MirrorFarm farm(home_.root() / "www", payload);
  testsupport::MirrorFaults slow;
  slow.rateBytesPerSecond = 4000000;
  farm.Add(2, slow);
  Harness h;
  EXPECT_EQ(h->DuplicateVerifiedFile(), -1);
  // Once the first bytes are in, the name is given to other bytes: the ranges, the proof and
  // the caller's descriptor all stay with the file the download made.
  const std::string planted(payload.bytes.size(), 'p');
  // Notifications may come from the engine's own threads; exchange lets just the first write do
  // the swap.
  std::atomic<bool> swapped{false};
  h.SetHook([&](std::int32_t code, std::uint32_t, std::intptr_t) {
    if (code != kNotifyWritten || swapped.exchange(true)) return;
    // A rename leaves open descriptors on the same file, so the ranges go on writing to the moved
    // one.
    fs::rename(Target(), Target() + ".moved");
    testsupport::WriteFileBytes(Target(), planted);
  });
  Download(h, ManifestXml(SpecFor(payload, farm.Urls())), Target());
  // Without the swap the checks below would prove nothing.
  ASSERT_TRUE(swapped);
  EXPECT_EQ(h->GetState(), kDownloadFinished) << h->GetErrorName();
  EXPECT_TRUE(TargetBytes() == planted);
  const int fd = h->DuplicateVerifiedFile();
  ASSERT_GE(fd, 0);
  // Keeps the descriptor from passing into a program the caller starts with exec.
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_TRUE(ReadDescriptor(fd) == payload.bytes);
  h->StopDownload();  // what the caller does after the wait; the file stays open
  const int again = h->DuplicateVerifiedFile();
  EXPECT_GE(again, 0);
  close(again);
  // Release takes the engine out of the harness, so it can be destroyed here while fd is still
  // open.
  delete h.Release();
  EXPECT_TRUE(ReadDescriptor(fd) == payload.bytes);  // the caller's own, beyond the engine
  close(fd);
}

TEST_F(TargetTest, APresentFileIsHandedOverAsWell) {
  const auto payload = testsupport::MakePayload(70000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  testsupport::WriteFileBytes(Target(), payload.bytes);
  Harness h;
  Download(h, ManifestXml(SpecFor(payload, farm.Urls())), Target());
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::NoNeedDownload);
  const int fd = h->DuplicateVerifiedFile();
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(ReadDescriptor(fd) == payload.bytes);
  close(fd);
  // A new download lets the earlier file go until it has proved its own.
  testsupport::WriteFileBytes(Target(), "other");
  // This text fails to parse, so nothing new is proved, and the -1 shows that the first file was
  // let go at the start.
  ASSERT_EQ(h->DownloadFromConfigBuffer("<download", 0, Target()), 0);
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->DuplicateVerifiedFile(), -1);
}

}  // namespace

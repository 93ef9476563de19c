// The archive operator: its result follows what the archiver did, its events reach the
// callback, and its temporary archive lives in a folder of its own that goes away.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <tuple>

#include "archive/archiver_console.h"
#include "archive/seven_zip_operator.h"
#include "platform/known_folders.h"
#include "tests/archive/archiver_harness.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using archivetest::ReadTree;
using archivetest::SampleTree;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;
using testing::Not;

using Event = std::tuple<std::int32_t, std::uint32_t, std::int32_t>;

// Gives each test a private home, good.7z packed from the sample tree by the operator itself, and
// an empty event list. The list has no lock: tests read it as soon as a call returns, so the
// events must have arrived by then.
class SevenZipOperator : public testing::Test {
 protected:
  void SetUp() override {
    archivetest::WriteTree(source_, SampleTree());
    op_.SetCallback([this](std::int32_t type, std::uint32_t value, std::int32_t extra) {
      events_.emplace_back(type, value, extra);
      return 0;
    });
    ASSERT_TRUE(op_.Compress(source_.c_str(), good_.c_str(), nullptr));
    // Packing has sent events of its own; without this they would mix with those of the call under
    // test.
    events_.clear();
  }

  // The codes of the error events, in order.
  std::vector<std::uint32_t> ErrorCodes() const {
    std::vector<std::uint32_t> codes;
    for (const Event& e : events_) {
      // Progress events share the list and are left out here, so a test can compare the error
      // codes without knowing how many progress steps there were.
      if (std::get<0>(e) == kArchiveEventError) codes.push_back(std::get<1>(e));
    }
    return codes;
  }

  // Finds what ExtractFromMemory leaves in the temporary folder. An empty result means its working
  // folder was removed, or was not made at all.
  std::vector<fs::path> TempFolders() const {
    return archivetest::EntriesStartingWith(platform::KnownFolderPath(platform::KnownFolder::Temp), "7z-");
  }

  // Must stay the first member: the three paths below are initialised from its root, and members
  // are built in the order of their declaration.
  testsupport::TempHome home_;
  fs::path source_ = home_.root() / "source";
  std::string good_ = (home_.root() / "good.7z").string();
  std::string target_ = (home_.root() / "target").string();
  C7ZOperator op_;
  std::vector<Event> events_;
};

TEST_F(SevenZipOperator, ExtractSucceedsOnlyWhenTheArchiverDid) {
  std::string damaged = testsupport::ReadFileBytes(good_);
  // A 7z archive keeps its index at the end, so cutting the last 40 bytes makes it unreadable
  // although its start is still intact.
  damaged.resize(damaged.size() - 40);
  testsupport::WriteFileBytes(home_.root() / "damaged.7z", damaged);
  struct Case { const char* name; std::string archive; const char* password; bool done; std::vector<std::uint32_t> codes; };
  // Null and empty password both mean none. A real password fails here even though good.7z was
  // packed without one, and it adds a data error ahead of the two codes that the damaged archive
  // gives.
  const std::vector<Case> cases = {
      {"good", good_, nullptr, true, {}},
      {"empty password is none", good_, "", true, {}},
      {"password", good_, "S3cret", false, {kArchiverEventDataError, kArchiverEventArchiveErrors, kArchiverEventFileMissing}},
      {"damaged", (home_.root() / "damaged.7z").string(), nullptr, false, {kArchiverEventArchiveErrors, kArchiverEventFileMissing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    // A tree left by an earlier success would otherwise pass for the output of this case.
    fs::remove_all(target_);
    std::string errorText;
    // Keeps the archiver's console output out of the test's own. Both captures must be fetched
    // before the next case starts, as googletest allows one capture per stream at a time.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool done = op_.ExtractFile(c.archive.c_str(), target_.c_str(), c.password, errorText);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(ErrorCodes(), c.codes);
    // The text is the same for each of these failures; only the event codes tell a wrong password
    // from a damaged archive.
    EXPECT_EQ(errorText, c.done ? "" : "Read 7z file error");
    if (c.done) {
      EXPECT_EQ(ReadTree(target_), SampleTree());
    } else {
      // The operator remembers the last error code, not the first: after the wrong password that
      // is kArchiverEventFileMissing, although kArchiverEventDataError came first.
      EXPECT_EQ(op_.LastEventCode(), static_cast<int>(c.codes.back()));
    }
  }
}

TEST_F(SevenZipOperator, ProgressArrivesAsPercentEvents) {
  std::string errorText;
  ASSERT_TRUE(op_.ExtractFile(good_.c_str(), target_.c_str(), nullptr, errorText));
  ASSERT_THAT(events_, Not(IsEmpty()));
  // A successful extract sends nothing but progress: values from 1 to 100 with 0 as the extra
  // value. The loop checks the range, not that the values rise; only the final 100 is fixed.
  for (const Event& e : events_) {
    EXPECT_EQ(std::get<0>(e), kArchiveEventProgress);
    EXPECT_GT(std::get<1>(e), 0u);
    EXPECT_LE(std::get<1>(e), 100u);
    EXPECT_EQ(std::get<2>(e), 0);
  }
  EXPECT_EQ(std::get<1>(events_.back()), 100u);
}

TEST_F(SevenZipOperator, MissingArchiveOrTargetFailsBeforeTheArchiverRuns) {
  std::string errorText;
  const std::string missing = (home_.root() / "missing.7z").string();
  EXPECT_FALSE(op_.ExtractFile(missing.c_str(), target_.c_str(), nullptr, errorText));
  // The path is part of the text, and an error event goes out as well. The target folder is not
  // created for an archive that does not exist.
  EXPECT_EQ(errorText, "File path not exists : " + missing);
  EXPECT_THAT(ErrorCodes(), ElementsAre(kArchiverEventFileMissing));
  EXPECT_FALSE(fs::exists(target_));

  // Null arguments are turned down more quietly than a missing file: the calls return false and no
  // event is sent.
  events_.clear();
  EXPECT_FALSE(op_.ExtractFile(good_.c_str(), nullptr, nullptr, errorText));
  EXPECT_FALSE(op_.ExtractFromMemory(nullptr, 10, target_.c_str(), nullptr, errorText, true));
  EXPECT_FALSE(op_.Compress(nullptr, good_.c_str(), nullptr));
  EXPECT_THAT(events_, IsEmpty());
}

TEST_F(SevenZipOperator, ExtractFromMemoryUsesAFolderOfItsOwnAndRemovesItWhenAsked) {
  const std::string bytes = testsupport::ReadFileBytes(good_);
  std::string errorText;
  // The last argument asks for the temporary folder to be removed after the extract. With false,
  // as below, it stays for the caller.
  ASSERT_TRUE(op_.ExtractFromMemory(bytes.data(), bytes.size(), target_.c_str(), nullptr, errorText, true));
  EXPECT_EQ(ReadTree(target_), SampleTree());
  EXPECT_THAT(TempFolders(), IsEmpty());

  // Kept twice in a row (within one tick): two folders, private, each with the archive.
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(op_.ExtractFromMemory(bytes.data(), bytes.size(), target_.c_str(), nullptr, errorText, false));
  const auto kept = TempFolders();
  ASSERT_EQ(kept.size(), 2u);
  for (const fs::path& folder : kept) {
    // Mode 0700 on the folder and 0600 on the file keep other users from reading the archive. The
    // path inside the folder is fixed, so only the folder's own name keeps two extracts apart.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "_7z/7ZFile.7z"), bytes);
    EXPECT_EQ(fs::status(folder / "_7z/7ZFile.7z").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(SevenZipOperator, ExtractFromMemoryOfNothingIsAFailedExtract) {
  std::string errorText;
  const char nothing = 0;
  // The pointer is valid and only the size is 0, so this is not the null case that ends without an
  // event. It gives the same text and codes as a damaged archive.
  EXPECT_FALSE(op_.ExtractFromMemory(&nothing, 0, target_.c_str(), nullptr, errorText, true));
  EXPECT_EQ(errorText, "Read 7z file error");
  EXPECT_THAT(ErrorCodes(), ElementsAre(kArchiverEventArchiveErrors, kArchiverEventFileMissing));
  EXPECT_THAT(TempFolders(), IsEmpty());
}

// A file-size limit makes the write of the temporary archive come up short, as a full disk does.
TEST_F(SevenZipOperator, ShortWriteOfTheTemporaryArchiveFailsTheStep) {
  const std::string bytes = testsupport::ReadFileBytes(good_);
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error instead, so this has to come before the limit is lowered.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Half the archive fits, so the write starts well and then comes up short. Only the soft limit
  // is lowered, which lets the process raise it again without privileges.
  small.rlim_cur = bytes.size() / 2;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string errorText;
  const bool done = op_.ExtractFromMemory(bytes.data(), bytes.size(), target_.c_str(), nullptr, errorText, false);
  // Both settings apply to the whole process, so they are restored before any check can write a
  // message. The limit goes first: with the signal's default action back, a write over the limit
  // would end the test run.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_FALSE(done);
  EXPECT_EQ(errorText, "Write 7z file error");
  EXPECT_THAT(ErrorCodes(), ElementsAre(kArchiverEventFileMissing));
  // The call asked to keep the folder, yet after a failed write it is gone: keeping applies only
  // to a complete archive.
  EXPECT_THAT(TempFolders(), IsEmpty());
  EXPECT_FALSE(fs::exists(target_));
}

TEST_F(SevenZipOperator, CompressSucceedsWithWarningsAndFailsWithAPassword) {
  // A link in the source makes the archiver warn. The archive still counts as done, and extracting
  // it at the end gives the sample tree.
  fs::create_symlink("/etc/passwd", source_ / "link");
  const std::string archive = (home_.root() / "warned.7z").string();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(op_.Compress(source_.c_str(), archive.c_str(), nullptr));
  EXPECT_FALSE(op_.Compress(source_.c_str(), (home_.root() / "p.7z").c_str(), "S3cret"));
  testing::internal::GetCapturedStderr();
  // Both calls write to one event list and a single fatal code comes out, so the warning raises no
  // error event. The refused password leaves no archive behind either.
  EXPECT_THAT(ErrorCodes(), ElementsAre(kArchiverEventFatal));
  EXPECT_FALSE(fs::exists(home_.root() / "p.7z"));

  std::string errorText;
  ASSERT_TRUE(op_.ExtractFile(archive.c_str(), target_.c_str(), nullptr, errorText));
  EXPECT_EQ(ReadTree(target_), SampleTree());
}

}  // namespace

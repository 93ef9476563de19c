// The in-process archiver's front end: the command lines it takes and refuses, what it prints
// (never a password), the events and exit codes of its refusals, progress, and Ctrl+C.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <signal.h>

#include <filesystem>

#include "archive/archiver_console.h"
#include "tests/archive/archiver_harness.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using archivetest::ReadTree;
using archivetest::RunArchiver;
using archivetest::WriteTree;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Gives each test its own home folder with the sample tree in "source" and a path for out.7z,
// which does not exist until a run creates it.
class ArchiverConsole : public testing::Test {
 protected:
  void SetUp() override {
    WriteTree(source_, archivetest::SampleTree());
    archive_ = (home_.root() / "out.7z").string();
  }

  // Declared before source_, because members are initialised in this order and source_ starts from
  // home_.root().
  testsupport::TempHome home_;
  fs::path source_ = home_.root() / "source";
  std::string archive_;
};

TEST_F(ArchiverConsole, RefusesUnknownCommandsAndSwitchesAsCommandLineErrors) {
  // No shell stands between the test and the archiver, so the asterisk reaches it unexpanded.
  const std::string src = source_.string() + "/*";
  const std::vector<std::vector<std::string>> refused = {
      {"a", archive_, src, "-q"},          // unknown switch
      {"a", archive_, src, "-mx=9"},       // a method setting other than the thread count
      {"a", archive_, src, "-mmt=many"},
      {"t", archive_},                     // a command it does not have
      {},                                  // no command
      {"x"},                               // no archive
      {"a", archive_},                     // nothing to add
      {"x", archive_, "readme.txt"},       // extracting single files
      {"a", archive_, src, "-o" + home_.root().string()},
      {"x", archive_, "-o"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto run = RunArchiver(args);
    EXPECT_EQ(run.exitCode, kArchiverExitCommandLine);
    EXPECT_THAT(run.events, ElementsAre(kArchiverEventBreak));
    EXPECT_THAT(run.err, HasSubstr("Command Line Error:"));
    // The cases share one archive path that is never created, so an archive written by a refused
    // add would show up here.
    EXPECT_FALSE(fs::exists(archive_));
  }
}

TEST_F(ArchiverConsole, ThreadCountSwitchIsAcceptedInEveryFormAndPlace) {
  for (const char* threads : {"-mmt", "-mmt4", "-mmt=2", "-mmt=on", "-MMT=off"}) {
    SCOPED_TRACE(threads);
    // Each turn starts without an archive; one left from the turn before would make the exists
    // check pass by itself and turn the add into an update.
    fs::remove(archive_);
    // The switch stands before the command and the command is a capital A, so place and letter
    // case are covered along with the five spellings.
    const auto run = RunArchiver({threads, "A", archive_, source_.string() + "/*"});
    EXPECT_EQ(run.exitCode, kArchiverExitOk) << run.err;
    EXPECT_TRUE(run.events.empty());
    EXPECT_TRUE(fs::exists(archive_));
  }
}

TEST_F(ArchiverConsole, PrintsEachArgumentWithThePasswordMasked) {
  const auto run = RunArchiver({"-mmt4", "a", archive_, source_.string() + "/*"});
  ASSERT_EQ(run.exitCode, kArchiverExitOk) << run.err;
  // Each argument is followed by a space and a line break, starting with the program name that
  // RunArchiver puts in front.
  EXPECT_THAT(run.out, HasSubstr("archiver \n-mmt4 \na \n" + archive_ + " \n" + source_.string() + "/* \n"));

  for (const char* password : {"-pS3cret!", "-PS3cret!"}) {
    const auto refused = RunArchiver({"x", archive_, "-o" + (home_.root() / "t").string(), password});
    // Both spellings come out as the same masked -p***, and the search below covers both streams,
    // so a password repeated in an error message is caught as well.
    EXPECT_THAT(refused.out, HasSubstr("\n-p*** \n"));
    EXPECT_THAT(refused.out + refused.err, Not(HasSubstr("S3cret")));
  }
}

// libarchive has no 7z encryption: a password is refused before anything is written, with the
// events a wrong password raises.
TEST_F(ArchiverConsole, PasswordIsRefusedBeforeAnythingIsWritten) {
  const auto add = RunArchiver({"a", archive_, source_.string() + "/*", "-pS3cret"});
  EXPECT_EQ(add.exitCode, kArchiverExitFatal);
  EXPECT_THAT(add.events, ElementsAre(kArchiverEventFatal));
  EXPECT_THAT(add.err, HasSubstr("encryption is not available"));
  EXPECT_FALSE(fs::exists(archive_));

  // A real archive is needed here: without it the extraction could fail for the missing file
  // instead of the password.
  ASSERT_EQ(RunArchiver({"a", archive_, source_.string() + "/*"}).exitCode, kArchiverExitOk);
  const fs::path target = home_.root() / "target";
  const auto extract = RunArchiver({"x", archive_, "-o" + target.string(), "-pS3cret"});
  EXPECT_EQ(extract.exitCode, kArchiverExitFatal);
  EXPECT_THAT(extract.events, ElementsAre(kArchiverEventDataError, kArchiverEventArchiveErrors));
  EXPECT_THAT(extract.err, HasSubstr("decryption is not available"));
  EXPECT_THAT(extract.err, HasSubstr("Archives with Errors: 1"));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(ArchiverConsole, ProgressRisesToAHundredAndNeverReportsZero) {
  // The order matters, since the second run extracts the archive that the first one made.
  for (const auto& args : {std::vector<std::string>{"a", archive_, source_.string() + "/*"},
                           std::vector<std::string>{"x", archive_, "-o" + (home_.root() / "t").string()}}) {
    SCOPED_TRACE(args[0]);
    const auto run = RunArchiver(args);
    ASSERT_EQ(run.exitCode, kArchiverExitOk) << run.err;
    ASSERT_FALSE(run.progress.empty());
    // Equal neighbours are allowed, so 40, 40, 100 passes. Together with a first value above 0
    // this rules out a zero anywhere.
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    EXPECT_GT(run.progress.front(), 0u);
    EXPECT_EQ(run.progress.back(), 100u);
  }
}

// Runs inside the progress hook, so the signal arrives in the middle of a run, and raise returns
// only after the handler has finished.
void Interrupt() { ::raise(SIGINT); }

TEST_F(ArchiverConsole, CtrlCBreaksTheRunAndLeavesNoArchive) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  const auto add = RunArchiver({"a", archive_, source_.string() + "/*"}, Interrupt);
  EXPECT_EQ(add.exitCode, kArchiverExitBreak);
  EXPECT_THAT(add.events, ElementsAre(kArchiverEventBreak));
  EXPECT_THAT(add.err, HasSubstr("Break signaled"));
  EXPECT_FALSE(fs::exists(archive_));
  // Temporary entries begin with a dot and the archive's name, so this finds anything the broken
  // run left beside the missing archive.
  EXPECT_TRUE(archivetest::EntriesStartingWith(home_.root(), ".out.7z").empty());

  // Ctrl+C is the host's again after the run.
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(ArchiverConsole, AddSkipsWhatItCannotStoreWithAWarning) {
  // One input exists but is neither a file nor a folder, the other does not exist at all. Each
  // costs a warning, and the rest is still stored.
  fs::create_symlink("/etc/passwd", source_ / "link");
  const auto run = RunArchiver({"a", archive_, source_.string() + "/*", (home_.root() / "missing").string()});
  EXPECT_EQ(run.exitCode, kArchiverExitWarning);
  EXPECT_TRUE(run.events.empty());
  EXPECT_THAT(run.err, HasSubstr("link : not a regular file or folder; skipped"));
  EXPECT_THAT(run.err, HasSubstr("missing : No such file or directory"));

  const fs::path target = home_.root() / "target";
  ASSERT_EQ(RunArchiver({"x", archive_, "-o" + target.string()}).exitCode, kArchiverExitOk);
  // ReadTree would show a stored link as "<link:...>", so equality proves that the link was left
  // out and everything else arrived.
  EXPECT_EQ(ReadTree(target), archivetest::SampleTree());
}

TEST_F(ArchiverConsole, AddingToAnArchiveKeepsWhatItDoesNotReplace) {
  ASSERT_EQ(RunArchiver({"a", archive_, source_.string() + "/*"}).exitCode, kArchiverExitOk);
  const fs::path more = home_.root() / "more";
  WriteTree(more, {{"readme.txt", "replaced"}, {"extra.txt", "new"}});
  const auto update = RunArchiver({"a", archive_, more.string() + "/*"});
  ASSERT_EQ(update.exitCode, kArchiverExitOk) << update.err;

  // Both adds store names relative to the folder before the asterisk, so the new readme.txt
  // replaces its namesake while extra.txt is added: the ten sample entries become eleven.
  auto expected = archivetest::SampleTree();
  expected["readme.txt"] = "replaced";
  expected["extra.txt"] = "new";
  const fs::path target = home_.root() / "target";
  ASSERT_EQ(RunArchiver({"x", archive_, "-o" + target.string()}).exitCode, kArchiverExitOk);
  EXPECT_EQ(ReadTree(target), expected);
}

}  // namespace

#include "foundation/proved_launch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/md5.h"
#include "platform/elevated_start.h"
#include "platform/host_profile.h"
#include "platform/sealed_file.h"
#include "platform/win_error.h"
#include "tests/support/launch_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;

std::string DigestOf(const fs::path& file) {
  MD5 md5;
  unsigned char digest[16];
  EXPECT_EQ(md5.DigestFile(file.c_str(), digest), 1);
  return Md5ToUpperHex(digest);
}

class ProvedLaunchTest : public testsupport::LaunchTest {
 protected:
  // Starts the request proved against `md5` and runs it to its end: its exit code, or
  // 0x10000 + the start's error.
  std::uint32_t Run(platform::LaunchRequest request, const std::string& md5) {
    request.outputFile = output_.string();
    platform::ChildProcess child;
    return RunToEnd(LaunchProved(request, md5, child), child);
  }
};

// The copy that is proved and run cannot change once made, whoever rewrites the file.
TEST_F(ProvedLaunchTest, SealedCopyKeepsItsBytes) {
  const fs::path file = home_.root() / "installer";
  testsupport::WriteFileBytes(file, "proved bytes");
  std::uint32_t error = 0;
  const int source = platform::OpenFileToProve(file.string(), error);
  ASSERT_GE(source, 0);
  const int sealed = platform::SealedCopy(source, error);
  ASSERT_GE(sealed, 0) << error;
  EXPECT_TRUE(platform::IsSealed(sealed));
  EXPECT_FALSE(platform::IsSealed(source));
  testsupport::WriteFileBytes(file, "swapped!");  // in place: the same file, new bytes
  char buffer[64] = {};
  EXPECT_EQ(pread(sealed, buffer, sizeof buffer, 0), 12);
  EXPECT_EQ(std::string(buffer), "proved bytes");
  EXPECT_LT(pwrite(sealed, "x", 1, 0), 0);
  EXPECT_LT(ftruncate(sealed, 1), 0);
  EXPECT_TRUE(platform::IsSealed(sealed));
  EXPECT_FALSE(ProveMd5(sealed, DigestOf(file)));
  close(sealed);
  close(source);
}

// What runs is the sealed copy, proved; bytes that do not prove, a link or a fifo planted at
// the path, and a malformed digest never run.
TEST_F(ProvedLaunchTest, RunsOnlyBytesThatProve) {
  const fs::path program = Script("setup.sh", "echo \"proved $*\"\nexit 4\n");
  const std::string md5 = DigestOf(program);
  const fs::path evil = Script("evil.sh", "echo evil\n");
  fs::create_symlink(program, home_.root() / "link.sh");
  ASSERT_EQ(mkfifo((home_.root() / "fifo").c_str(), 0600), 0);

  std::string lower = md5;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const struct {
    std::string path;
    std::string md5;
    std::uint32_t result;
  } cases[] = {{program.string(), md5, 4u},
               {program.string(), lower, 4u},
               {evil.string(), md5, 0x10000 + ERROR_INVALID_DATA},
               {(home_.root() / "link.sh").string(), md5, 0x10000 + ERROR_ACCESS_DENIED},
               {(home_.root() / "fifo").string(), md5, 0x10000 + ERROR_ACCESS_DENIED},
               {program.string(), md5.substr(1), 0x10000 + ERROR_INVALID_PARAMETER},
               {program.string(), md5.substr(1) + "g", 0x10000 + ERROR_INVALID_PARAMETER}};
  for (const auto& c : cases) {
    fs::remove(output_);
    EXPECT_EQ(Run({.program = c.path, .args = {"x"}}, c.md5), c.result) << c.path << " " << c.md5;
    EXPECT_EQ(Output(), c.result == 4u ? "proved x\n" : "") << c.path;
  }

  // A program runs from its sealed copy, not from the file.
  const fs::path readlink = home_.root() / "readlink";
  fs::copy_file("/usr/bin/readlink", readlink);
  EXPECT_EQ(Run({.program = readlink.string(), .args = {"/proc/self/exe"}}, DigestOf(readlink)), 0u);
  EXPECT_EQ(Output(), "/memfd:pelmor-proved (deleted)\n");
}

// Through the elevation helper the copy the runner gets lies in a folder of the user, where
// the user's other processes can change it while the prompt is open; the runner proves its own
// sealed copy as root, so a change never runs.
TEST_F(ProvedLaunchTest, ElevatedRunnerProvesTheBytesAgain) {
  platform::HostProfile user;
  user.elevated = false;
  platform::ScopedHostProfile profile(user);
  const fs::path marker = home_.root() / "evil-ran";
  const fs::path evil = Script("evil.sh", "touch \"" + marker.string() + "\"\n");
  const fs::path program = Script("setup.sh", "echo \"elevated $*\"\nexit 4\n");
  // RUNNER --run-elevated REPORT DIGEST PROGRAM -- ARGS: the program's copy is $5.
  const fs::path helper = Script("helper.sh",
                                 "case \"$TAMPER\" in\n"
                                 "rewrite) cat \"" + evil.string() + "\" > \"$5\";;\n"
                                 "link) rm \"$5\"; ln -s \"" + evil.string() + "\" \"$5\";;\n"
                                 "fifo) rm \"$5\"; mkfifo \"$5\";;\n"
                                 "esac\nexec \"$@\"\n");
  ScopedEnv elevate("PELMOR_ELEVATE", helper.c_str());
  const struct {
    const char* tamper;
    std::uint32_t result;
    const char* output;  // the program's, or the end of the runner's message
  } cases[] = {{"none", 4u, "elevated /silent\n"},
               {"rewrite", 0x10000 + ERROR_INVALID_DATA, "setup.sh: does not prove\n"},
               {"link", 0x10000 + ERROR_ACCESS_DENIED, "setup.sh: cannot be opened\n"},
               {"fifo", 0x10000 + ERROR_ACCESS_DENIED, "setup.sh: cannot be opened\n"}};
  for (const auto& c : cases) {
    ScopedEnv tamper("TAMPER", c.tamper);
    fs::remove(output_);
    EXPECT_EQ(Run({.program = program.string(), .args = {"/silent"}, .verb = platform::LaunchVerb::RunAs},
                  DigestOf(program)),
              c.result)
        << c.tamper;
    EXPECT_FALSE(fs::exists(marker)) << c.tamper;
    EXPECT_TRUE(Output().ends_with(c.output)) << c.tamper << ": " << Output();
  }
}

// The runner stays its program's parent: it reports the start, passes the exit code on and
// ends the program on an end request; with nobody holding the control fifo (the caller has
// gone) or with no fifo there, it starts nothing.
TEST_F(ProvedLaunchTest, TheRunnerWaitsForItsProgramAndEndsItWhenAsked) {
  const fs::path exits = Script("exits.sh", "exit 7\n");
  const fs::path hangs = Script("hangs.sh", "exec sleep 300\n");
  const fs::path report = home_.root() / "started";
  const fs::path control = home_.root() / platform::kControlName;
  enum class Control { Held, HeldAndAsked, Unheld, File };
  const struct {
    Control control;
    const fs::path& program;
    int exitCode;
    std::uint32_t verdict;
  } cases[] = {{Control::Held, exits, 7, ERROR_SUCCESS},
               {Control::HeldAndAsked, hangs, 128 + SIGKILL, ERROR_SUCCESS},
               {Control::Unheld, exits, platform::kRunnerFailedExit, ERROR_BROKEN_PIPE},
               {Control::File, exits, platform::kRunnerFailedExit, ERROR_BROKEN_PIPE}};
  for (const auto& c : cases) {
    fs::remove(report);
    fs::remove(control);
    ASSERT_EQ(mkfifo(report.c_str(), 0600), 0);
    const int reader = open(report.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int writer = -1;
    if (c.control == Control::File) {
      testsupport::WriteFileBytes(control, std::string(1, platform::kEndWithCaller));
    } else {
      ASSERT_EQ(mkfifo(control.c_str(), 0600), 0);
      if (c.control != Control::Unheld) {
        writer = open(control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const std::string said = c.control == Control::HeldAndAsked
                                     ? std::string{platform::kEndWithCaller, platform::kEndRequest}
                                     : std::string{platform::kEndWithCaller};
        ASSERT_EQ(write(writer, said.data(), said.size()), static_cast<ssize_t>(said.size()));
      }
    }
    std::string self = "pelmor-setup", run = platform::kRunElevatedSwitch, reportText = report,
                digest = platform::kNoDigest, program = c.program, separator = "--";
    char* argv[] = {self.data(), run.data(), reportText.data(), digest.data(), program.data(),
                    separator.data(), nullptr};
    EXPECT_EQ(RunElevatedMain(6, argv), c.exitCode) << program;
    char said[16] = {};
    ASSERT_EQ(read(reader, said, sizeof said), 5) << program;
    EXPECT_EQ(said[0], platform::kRunnerStarted);
    std::uint32_t verdict = 0;
    std::memcpy(&verdict, said + 1, sizeof verdict);
    EXPECT_EQ(verdict, c.verdict) << program;
    close(reader);
    if (writer >= 0) close(writer);
  }
}

// The runner's own command line: malformed ones run nothing.
TEST(ElevatedRunner, RefusesMalformedCommandLines) {
  char self[] = "pelmor-setup";
  char run[] = "--run-elevated";
  char report[] = "/nonexistent/report";
  char digest[] = "-";
  char program[] = "/bin/true";
  char notSeparator[] = "x";
  char* shortLine[] = {self, run, report, digest, program, nullptr};
  char* noSeparator[] = {self, run, report, digest, program, notSeparator, nullptr};
  EXPECT_TRUE(IsElevatedRunnerCall(5, shortLine));
  EXPECT_FALSE(IsElevatedRunnerCall(1, shortLine));
  EXPECT_EQ(RunElevatedMain(5, shortLine), 2);
  EXPECT_EQ(RunElevatedMain(6, noSeparator), 2);
  char badDigest[] = "0123";
  char separator[] = "--";
  char* malformed[] = {self, run, report, badDigest, program, separator, nullptr};
  EXPECT_EQ(RunElevatedMain(6, malformed), platform::kRunnerFailedExit);
}

}  // namespace

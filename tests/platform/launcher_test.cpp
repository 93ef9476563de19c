#include "platform/launcher.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "deployment_config.h"
#include "platform/command_line.h"
#include "platform/host_profile.h"
#include "platform/win_error.h"
#include "tests/support/launch_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/second_user.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;
using platform::LaunchRequest;
using platform::LaunchVerb;

using testsupport::ScopedEnv;

class LauncherTest : public testsupport::LaunchTest {
 protected:
  // Runs the request to its end within five seconds and returns its exit code.
  std::uint32_t Run(const LaunchRequest& request) {
    // A fresh child for each run, so nothing carries over from an earlier start. Launch is
    // evaluated as an argument and has therefore finished before RunToEnd begins to wait.
    ChildProcess child;
    return RunToEnd(platform::Launch(request, child), child);
  }
};

TEST_F(LauncherTest, CommandLineWithBlanksAndQuotesReachesArgvIntact) {
  // The script prints each argument in brackets on its own line, so an argument split in two or
  // joined to its neighbour changes the output.
  const fs::path echo =
      Script("echo args.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
  LaunchRequest request;
  request.program = echo.string();
  // Inside quotes a doubled quote stands for one, so "say ""hi""" becomes say "hi"; outside them
  // a\"b becomes a"b. The last argument holds shell syntax and must arrive unexpanded, which it
  // would not if a shell stood between Launch and the program.
  request.args = platform::SplitCommandLine(
      R"(/very_silent /install_path "/opt/Pelmor 12/" "say ""hi""" a\"b $HOME;`x`)");
  request.outputFile = output_.string();
  ASSERT_EQ(Run(request), 0u);
  EXPECT_EQ(Output(),
            "[/very_silent]\n[/install_path]\n[/opt/Pelmor 12/]\n[say \"hi\"]\n"
            "[a\"b]\n[$HOME;`x`]\n");
}

TEST_F(LauncherTest, ExitCodesWaitsAndWorkingFolder) {
  // The two results are independent: pwd reports the folder the child started in, and the exit
  // code echoes its first argument.
  const fs::path script = Script("run.sh", "pwd\nexit \"$1\"\n");
  LaunchRequest request;
  request.program = script.string();
  request.args = {"7"};
  request.workingFolder = home_.home().string();
  request.outputFile = output_.string();
  EXPECT_EQ(Run(request), 7u);
  EXPECT_EQ(Output(), home_.home().string() + "\n");

  ChildProcess sleeper;
  // A bare name is looked up on PATH. Thirty seconds outlasts the checks below, so the child is
  // still running until Terminate ends it.
  ASSERT_EQ(platform::Launch({.program = "sleep", .args = {"30"}}, sleeper), ERROR_SUCCESS);
  EXPECT_EQ(sleeper.ExitCode(), STILL_ACTIVE);
  // The clock is read before the wait, so the measured time covers all of it; a wait that gave up
  // early would show as less than 50 ms.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sleeper.Wait(50), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_TRUE(sleeper.Terminate());
  EXPECT_EQ(sleeper.Wait(), platform::kWaitObject0);
  // A child ended by a signal reports 128 plus the signal's number, as shells do: SIGKILL is 9,
  // which gives 137.
  EXPECT_EQ(sleeper.ExitCode(), 128u + 9u);
  // The child has already been waited for, so there is nothing left to end and the second call
  // says so.
  EXPECT_FALSE(sleeper.Terminate());
}

TEST_F(LauncherTest, StartFailures) {
  // One handle serves all the failing starts, so the checks at the end also show that none of them
  // left a process in it.
  ChildProcess child;
  EXPECT_EQ(platform::Launch({.program = (home_.root() / "missing").string()}, child),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::Launch({.program = "no-such-program-pelmor"}, child), ERROR_FILE_NOT_FOUND);
  // Here the program exists and only the folder is missing; the start must still fail rather than
  // run somewhere else.
  EXPECT_EQ(platform::Launch({.program = "true", .workingFolder = "/no/such/folder"}, child),
            ERROR_FILE_NOT_FOUND);
  // A path the system cannot even look at is a failed start, not an exception.
  const std::string overlong = (home_.root() / std::string(300, 'a')).string();
  // A single name of 300 characters exceeds the 255 bytes Linux file systems allow, so the lookup
  // fails with a different system error than a missing file, yet is reported the same way.
  EXPECT_EQ(platform::Launch({.program = overlong}, child), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::Launch({.program = overlong, .verb = LaunchVerb::RunAs}, child),
            ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(child.IsValid());
  EXPECT_EQ(child.ExitCode(), ERROR_INVALID_HANDLE);
}

// Without elevation "runas" goes through the helper; the start's result is known once the
// elevated program runs, so a refused prompt is a failed start.
TEST_F(LauncherTest, RunAsThroughTheElevationHelper) {
  // The profile is forced to unelevated so that RunAs takes the helper road even when the tests
  // themselves run as root.
  platform::HostProfile user;
  user.elevated = false;
  platform::ScopedHostProfile profile(user);
  // HELPER_MODE selects the outcome: three modes exit without running anything, any other value
  // replaces the helper with the command line it was given.
  const fs::path helper = Script("helper.sh",
                                 "case \"$HELPER_MODE\" in\n"
                                 "refuse) exit 126;; deny) exit 127;; fail) exit 1;; *) exec \"$@\";; esac\n");
  // Exit code 3 is none of the helper's own codes, so seeing it proves that the program's code
  // came back through the helper.
  const fs::path program = Script("prog.sh", "echo \"prog $*\"\nexit 3\n");
  ScopedEnv elevate("PELMOR_ELEVATE", helper.c_str());
  LaunchRequest request{.program = program.string(),
                        .args = {"a b"},
                        .verb = LaunchVerb::RunAs,
                        .outputFile = output_.string()};
  // With ERROR_ACCESS_DENIED being 5, "deny" exits 127 and must come back as 0x10005. The offset
  // keeps start errors apart from exit codes, which fit in eight bits.
  const struct {
    const char* mode;
    std::uint32_t code;  // Run's: the exit code, or 0x10000 + the start's error
  } cases[] = {{"run", 3u},
               {"refuse", 0x10000 + ERROR_CANCELLED},
               {"deny", 0x10000 + ERROR_ACCESS_DENIED},
               {"fail", 0x10000 + ERROR_ACCESS_DENIED}};
  for (const auto& c : cases) {
    ScopedEnv mode("HELPER_MODE", c.mode);
    // Output left by the case before must not be mistaken for this one's, since the refused cases
    // expect none.
    fs::remove(output_);
    EXPECT_EQ(Run(request), c.code) << c.mode;
    EXPECT_EQ(Output(), std::string(c.code == 3u ? "prog a b\n" : "")) << c.mode;
  }

  // Elevated already: the program runs directly, and its own 126 stays 126.
  platform::HostProfile admin;
  // This profile overrides the one above until the test ends. PELMOR_ELEVATE is still set, so the
  // result also shows that the helper is left alone when no elevation is needed.
  admin.elevated = true;
  platform::ScopedHostProfile elevated(admin);
  const fs::path direct = Script("direct.sh", "echo direct\nexit 126\n");
  request.program = direct.string();
  EXPECT_EQ(Run(request), 126u);
  EXPECT_EQ(Output(), "direct\n");
}

// What runs is what was read through the descriptor, even when the path changes afterwards;
// through the helper a private copy runs.
TEST_F(LauncherTest, StartsFromTheDescriptorItWasReadThrough) {
  const fs::path script = Script("setup.sh", "echo \"proved $1\"\n");
  const int fd = open(script.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Removing first matters: the open descriptor keeps the old file alive, whereas writing over the
  // path would change the very file the descriptor refers to.
  fs::remove(script);  // and a new file at the path
  testsupport::WriteScript(script, "echo swapped\n");
  LaunchRequest request{.program = script.string(), .args = {"x"}, .outputFile = output_.string()};
  // The descriptor stays the caller's: Launch does not close it, and the test uses it again for
  // the elevated start before closing it itself.
  request.programFd = fd;
  EXPECT_EQ(Run(request), 0u);
  EXPECT_EQ(Output(), "proved x\n");

  // A binary is tried as well as a script, because the kernel loads it directly instead of handing
  // a path to an interpreter. Its path is gone by the time of the start, so only the descriptor
  // can supply it.
  const fs::path binary = home_.root() / "echo-copy";
  fs::copy_file("/bin/echo", binary);
  const int binaryFd = open(binary.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(binaryFd, 0);
  fs::remove(binary);
  request.program = binary.string();
  request.programFd = binaryFd;
  EXPECT_EQ(Run(request), 0u);
  EXPECT_EQ(Output(), "x\n");
  close(binaryFd);

  platform::HostProfile user;
  user.elevated = false;
  platform::ScopedHostProfile profile(user);
  const fs::path copyNote = home_.root() / "copy.txt";
  // The runner's command line: RUNNER --run-elevated REPORT DIGEST PROGRAM -- ARGS.
  const fs::path helper = Script("helper.sh", "stat -c '%a' \"$(dirname \"$5\")\" \"$5\"\n"
                                              "printf '%s' \"$5\" > \"" + copyNote.string() +
                                                  "\"\nexec \"$@\"\n");
  // In the helper $1 is the runner, so $5 is PROGRAM. It prints the modes of that file's folder
  // and of the file, notes the path for the checks below, then runs the whole command line.
  ScopedEnv elevate("PELMOR_ELEVATE", helper.c_str());
  // The path still holds the "swapped" script, so "proved x" can only come from the descriptor's
  // contents.
  request.program = script.string();
  request.programFd = fd;
  request.verb = LaunchVerb::RunAs;
  EXPECT_EQ(Run(request), 0u);
  // The first 700 is the folder's mode and the second the copy's: nobody but the owner can enter,
  // read or replace either.
  EXPECT_EQ(Output(), "700\n700\nproved x\n");
  // Once the program has ended its copy, and the folder made for it, are gone.
  const fs::path copy = testsupport::ReadFileBytes(copyNote);
  // An empty note would make both existence checks below pass without testing anything.
  ASSERT_FALSE(copy.empty());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(copy.parent_path()));
  close(fd);
}

// A bare name is looked up in the absolute folders of PATH alone. An empty or relative entry
// names the current folder (or one below it), which another user may write: their program of
// that name (a fake password prompt in place of the elevation helper) must never run, whether
// the folder is this process's current folder or the child's working folder.
TEST_F(LauncherTest, BareNamesAreNeverFoundInTheCurrentOrARelativeFolder) {
  const fs::path current = home_.root() / "current";
  const fs::path work = home_.root() / "work";
  const fs::path marker = home_.root() / "fake-ran";
  for (const fs::path& folder : {current, current / "rel", work, work / "rel"}) {
    for (const char* name : {"pelmor-probe", "pkexec", "xdg-open"}) {
      testsupport::WriteScript(folder / name, "echo \"$0\" >> '" + marker.string() + "'\n",
                               fs::perms(0755));
    }
  }
  const fs::path bin = home_.root() / "bin";
  testsupport::WriteScript(bin / "pelmor-probe", "echo \"probe $*\"\n");
  testsupport::WriteScript(bin / "xdg-open", "echo \"xdg-open $*\"\n");
  const fs::path saved = fs::current_path();
  fs::current_path(current);
  ScopedEnv path("PATH", (":rel::.:" + bin.string() + ":/usr/bin:/bin:").c_str());
  ScopedEnv noHelper("PELMOR_ELEVATE", nullptr);
  platform::HostProfile user;
  user.elevated = false;
  platform::ScopedHostProfile profile(user);

  // The elevation helper is named whole, by the build.
  EXPECT_EQ(platform::ElevationHelper(), PELMOR_ELEVATION_HELPER);
  EXPECT_EQ(platform::ElevationHelper().front(), '/');
  LaunchRequest request{.program = "pelmor-probe", .args = {"x"}, .workingFolder = work.string(),
                        .outputFile = output_.string()};
  EXPECT_EQ(Run(request), 0u);
  EXPECT_EQ(Output(), "probe x\n");
  EXPECT_EQ(Run({.program = "https://example.invalid/", .workingFolder = work.string(),
                 .outputFile = output_.string()}),
            0u);
  EXPECT_EQ(Output(), "xdg-open https://example.invalid/\n");
  // A helper named by a bare name (the test switch) is looked up the same way, and so is the
  // program it is handed.
  testsupport::WriteScript(bin / "pkexec", "echo helper\nexec \"$@\"\n");
  ScopedEnv helper("PELMOR_ELEVATE", "pkexec");
  request.verb = LaunchVerb::RunAs;
  EXPECT_EQ(Run(request), 0u);
  EXPECT_EQ(Output(), "helper\nprobe x\n");
  fs::remove(bin / "pelmor-probe");
  EXPECT_EQ(Run(request), 0x10000 + ERROR_FILE_NOT_FOUND);
  request.verb = LaunchVerb::Open;
  EXPECT_EQ(Run(request), 0x10000 + ERROR_FILE_NOT_FOUND);
  fs::current_path(saved);
  EXPECT_FALSE(fs::exists(marker)) << testsupport::ReadFileBytes(marker);
}

// Through a helper that really makes the program root, the starting user cannot signal it: the
// runner on the root side passes its exit code on, ends it when asked, and ends it when the
// caller goes away, unless it is to outlive the caller. The second user is the caller.
TEST_F(LauncherTest, AProgramMadeRootEndsWhenAskedOrWhenItsCallerGoes) {
  const fs::path records = testsupport::IsSecondUserSide() ? std::getenv("PELMOR_TEST_RECORDS")
                                                            : home_.root() / "records";
  const auto record = [&](const std::string& name) { return records / name; };
  if (testsupport::IsSecondUserSide()) {
    ScopedEnv helper("PELMOR_ELEVATE", std::getenv("PELMOR_TEST_HELPER"));
    LaunchRequest request{.program = std::getenv("PELMOR_TEST_PROGRAM"), .args = {"exit"},
                          .verb = LaunchVerb::RunAs};
    EXPECT_EQ(Run(request), 7u);
    const auto start = [&](const std::string& name, bool outlives, ChildProcess& child) {
      request.args = {"hang", record(name).string()};
      request.outlivesCaller = outlives;
      ASSERT_EQ(platform::Launch(request, child), ERROR_SUCCESS);
      ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(record(name)); }));
    };
    ChildProcess asked, ended, outlives;
    start("asked", false, asked);
    struct stat info {};
    ASSERT_EQ(stat(record("asked").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);  // it runs as root
    EXPECT_EQ(kill(std::stoi(testsupport::ReadFileBytes(record("asked"))), SIGKILL), -1);
    EXPECT_EQ(asked.End(platform::kEndWaitMs), ERROR_SUCCESS);
    EXPECT_EQ(asked.ExitCode(), 128u + SIGKILL);
    // These two are left running when this side ends.
    start("ended", false, ended);
    start("outlives", true, outlives);
    return;
  }
  testsupport::SecondUser user;
  if (!user.made()) GTEST_SKIP() << user.skipReason();
  testsupport::SetuidElevationHelper helper(user);
  if (!helper.MakesRoot()) GTEST_SKIP() << "a set-user-id program does not run as root here";
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(home_.root(), open);
  fs::create_directories(records);
  fs::permissions(records, open);
  const fs::path program = Script("program.sh",
                                  "case \"$1\" in\n"
                                  "exit) exit 7;;\n"
                                  "hang) echo $$ > \"$2.tmp\"; mv \"$2.tmp\" \"$2\"; exec sleep 300;;\n"
                                  "esac\n");
  fs::permissions(program, open);
  testsupport::ScopedSubreaper orphans;
  std::string output;
  ASSERT_EQ(user.RunThisTest({"PELMOR_TEST_HELPER=" + helper.path().string(),
                              "PELMOR_TEST_PROGRAM=" + program.string(),
                              "PELMOR_TEST_RECORDS=" + records.string()},
                             output),
            0)
      << output;
  const auto gone = [](const fs::path& file) {
    const pid_t pid = std::stoi(testsupport::ReadFileBytes(file));
    return kill(pid, 0) != 0 && errno == ESRCH;
  };
  EXPECT_TRUE(gone(record("asked")));
  // Once the one the runner ends has gone, the other one, which no runner ends, still runs.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return gone(record("ended")); }));
  EXPECT_FALSE(gone(record("outlives")));
}

TEST_F(LauncherTest, OpenHandsDocumentsAndWebAddressesToXdgOpen) {
  const fs::path bin = home_.root() / "bin";
  fs::create_directories(bin);
  testsupport::WriteScript(bin / "xdg-open", "echo \"xdg-open $*\"\n");
  ScopedEnv path("PATH", (bin.string() + ":/usr/bin:/bin").c_str());
  const fs::path document = home_.root() / "readme.txt";
  testsupport::WriteFileBytes(document, "text");
  // No verb is set, so this is the request's default behaviour. Each target must arrive unchanged,
  // the address with its query included.
  for (const std::string& target :
       {std::string("https://example.invalid/thanks?a=1"), document.string()}) {
    EXPECT_EQ(Run({.program = target, .outputFile = output_.string()}), 0u);
    EXPECT_EQ(Output(), "xdg-open " + target + "\n");
  }
}

TEST_F(LauncherTest, UnelevatedStartDropsToTheInvokingUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // nullptr removes the variable, so a value inherited from the test's own surroundings cannot
  // decide who the user is.
  ScopedEnv pkexecUid("PKEXEC_UID", nullptr);
  ScopedEnv sudoUid("SUDO_UID", "65534");
  ScopedEnv sudoGid("SUDO_GID", "65534");
  // The child runs as 65534 and must still get into the folder; the interpreter also needs to read
  // the script as that user.
  fs::permissions(home_.root(), fs::perms::all);
  const fs::path script = Script("id.sh", "id -u; id -g\n");
  fs::permissions(script, fs::perms::all);
  LaunchRequest request{.program = script.string(),
                        .user = platform::LaunchUser::Unelevated,
                        .outputFile = output_.string()};
  EXPECT_EQ(Run(request), 0u);
  EXPECT_EQ(Output(), "65534\n65534\n");

  request.user = platform::LaunchUser::AsIs;
  EXPECT_EQ(Run(request), 0u);
  EXPECT_EQ(Output(), "0\n0\n");

  // Nobody to drop to: the program runs as it is.
  ScopedEnv noSudo("SUDO_UID", nullptr);
  // SUDO_GID is still 65534 here, so this also shows that a group without a user drops nothing.
  request.user = platform::LaunchUser::Unelevated;
  EXPECT_EQ(Run(request), 0u);
  EXPECT_EQ(Output(), "0\n0\n");
}

}  // namespace

namespace {

// Only 0 to 2 reach a child, whichever road starts it; a descriptor this process leaked
// (opened without close-on-exec, as a library might) stays behind.
TEST_F(LauncherTest, ChildrenInheritNoStrayDescriptors) {
  constexpr int kLeaked = 57;
  const int leaked = open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  ASSERT_GE(leaked, 0);
  // dup2 never copies the close-on-exec flag, so descriptor 57 would survive an exec unless the
  // launcher keeps it back.
  ASSERT_EQ(dup2(leaked, kLeaked), kLeaked);
  close(leaked);
  // The command ends with 0 whichever word it prints, so the output, not the exit code, carries
  // the answer.
  const std::string probe = "[ -e /proc/self/fd/" + std::to_string(kLeaked) +
                            " ] && echo leaked || echo closed";
  const fs::path helper = Script("helper.sh", "exec \"$@\"\n");
  ScopedEnv elevate("PELMOR_ELEVATE", helper.c_str());
  const int shell = open("/bin/sh", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(shell, 0);

  struct Case {
    const char* road;
    LaunchRequest request;
    bool elevated;
  };
  const LaunchRequest plain{.program = "/bin/sh", .args = {"-c", probe}, .outputFile = output_.string()};
  LaunchRequest fromFd = plain;
  fromFd.programFd = shell;
  LaunchRequest runAs = plain;
  runAs.verb = LaunchVerb::RunAs;
  // Each road starts the same probe. The last two share a request and differ only in the host
  // profile.
  const Case cases[] = {{"spawned", plain, false},
                        {"from a descriptor", fromFd, false},
                        {"through the helper", runAs, false},
                        {"elevated directly", runAs, true}};
  for (const Case& c : cases) {
    platform::HostProfile host;
    host.elevated = c.elevated;
    platform::ScopedHostProfile profile(host);
    EXPECT_EQ(Run(c.request), 0u) << c.road;
    EXPECT_EQ(Output(), "closed\n") << c.road;
  }
  close(shell);
  close(kLeaked);
}

// The loader's variables steer what a program loads; an elevated program gets none of them,
// whether it starts directly or through the helper and the runner.
TEST_F(LauncherTest, ElevatedStartsDropLoaderVariables) {
  const fs::path evil = home_.root() / "evil";
  ScopedEnv library("LD_LIBRARY_PATH", evil.c_str());
  // This one and MALLOC_ARENA_MAX are not paths: the filter must cover the whole families, not
  // just the folders to load from.
  ScopedEnv bind("LD_BIND_NOW", "1");
  ScopedEnv gconv("GCONV_PATH", evil.c_str());
  ScopedEnv arena("MALLOC_ARENA_MAX", "2");
  ScopedEnv plainVar("PELMOR_PLAIN_VARIABLE", "kept");
  const fs::path helper = Script("helper.sh", "exec \"$@\"\n");
  ScopedEnv elevate("PELMOR_ELEVATE", helper.c_str());
  // Sorting makes the expected text independent of the order of the environment.
  const std::string list =
      "env | grep -E '^(LD_|GCONV_PATH|MALLOC_|PELMOR_PLAIN)' | sort";
  LaunchRequest request{.program = "/bin/sh", .args = {"-c", list}, .outputFile = output_.string()};
  // The plain start comes first as a control: all five variables are really set and inherited, so
  // their absence below is the elevated start's doing.
  EXPECT_EQ(Run(request), 0u);
  EXPECT_EQ(Output(), "GCONV_PATH=" + evil.string() + "\nLD_BIND_NOW=1\nLD_LIBRARY_PATH=" +
                          evil.string() + "\nMALLOC_ARENA_MAX=2\nPELMOR_PLAIN_VARIABLE=kept\n");
  request.verb = LaunchVerb::RunAs;
  for (const bool elevated : {false, true}) {
    platform::HostProfile host;
    host.elevated = elevated;
    platform::ScopedHostProfile profile(host);
    EXPECT_EQ(Run(request), 0u) << elevated;
    EXPECT_EQ(Output(), "PELMOR_PLAIN_VARIABLE=kept\n") << elevated;
  }
}

// Root dropping to the desktop user: that user's ids and groups, never root's group or
// supplementary groups, and an environment of that user's own, not root's.
TEST_F(LauncherTest, UnelevatedStartGetsTheUsersGroupsAndEnvironment) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to drop to another user";
  ScopedEnv pkexecUid("PKEXEC_UID", nullptr);
  ScopedEnv sudoUid("SUDO_UID", "65534");
  ScopedEnv sudoGid("SUDO_GID", "65534");
  ScopedEnv display("DISPLAY", ":42");
  ScopedEnv xauthority("XAUTHORITY", "/root/.Xauthority");  // root's: not handed on
  ScopedEnv language("LANG", "de_DE.UTF-8");
  ScopedEnv secret("ROOT_ONLY_SECRET", "s3cret");
  ScopedEnv preload("LD_LIBRARY_PATH", "/root/lib");
  // Names and home folder of this id differ between systems, so the expected text is taken from
  // the user database.
  const passwd* nobody = getpwuid(65534);
  ASSERT_NE(nobody, nullptr);
  LaunchRequest request{.program = "/usr/bin/id",
                        .user = platform::LaunchUser::Unelevated,
                        .outputFile = output_.string()};
  EXPECT_EQ(Run(request), 0u);
  // id lists a single group, so none of root's supplementary groups survived the drop.
  EXPECT_EQ(Output(), "uid=65534(" + std::string(nobody->pw_name) + ") gid=65534(" +
                          getgrgid(65534)->gr_name + ") groups=65534(" +
                          getgrgid(65534)->gr_name + ")\n");
  request.program = "/usr/bin/env";
  EXPECT_EQ(Run(request), 0u);
  // The whole environment is compared, so any variable of root's that slipped through,
  // ROOT_ONLY_SECRET for one, fails the test. PATH is a fixed list, not the caller's.
  EXPECT_EQ(Output(), "HOME=" + std::string(nobody->pw_dir) + "\nUSER=" + nobody->pw_name +
                          "\nLOGNAME=" + nobody->pw_name +
                          "\nPATH=/usr/local/bin:/usr/bin:/bin\nDISPLAY=:42\nLANG=de_DE.UTF-8\n");
}

// A desktop user named in a malformed way is refused: no start at all, rather than one as
// root or in group 0 (a group "abc" once read as 0).
TEST_F(LauncherTest, MalformedDesktopUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: only root drops to the desktop user";
  // Blanks, signs, trailing letters and oversized numbers are refused, as is group 0 although it
  // parses. In the last row a malformed PKEXEC_UID is not passed over in favour of the valid sudo
  // pair.
  const struct {
    const char* pkexecUid;
    const char* sudoUid;
    const char* sudoGid;
  } cases[] = {{nullptr, "65534", "abc"},   {nullptr, "65534", "0"},  {nullptr, "65534", "-1"},
               {nullptr, "abc", "65534"},   {nullptr, "65534x", nullptr}, {nullptr, " 65534", nullptr},
               {nullptr, "4000000000", nullptr}, {nullptr, "3999999", nullptr},
               {"12a", nullptr, nullptr},   {"65534 ", "65534", "65534"}};
  for (const auto& c : cases) {
    ScopedEnv pkexecUid("PKEXEC_UID", c.pkexecUid);
    ScopedEnv sudoUid("SUDO_UID", c.sudoUid);
    ScopedEnv sudoGid("SUDO_GID", c.sudoGid);
    fs::remove(output_);
    EXPECT_EQ(Run({.program = "/usr/bin/id",
                   .user = platform::LaunchUser::Unelevated,
                   .outputFile = output_.string()}),
              0x10000 + ERROR_ACCESS_DENIED)
        << (c.pkexecUid ? c.pkexecUid : "-") << " " << (c.sudoUid ? c.sudoUid : "-") << " "
        << (c.sudoGid ? c.sudoGid : "-");
    // The old output was removed before the start, so an empty result confirms that id never ran.
    EXPECT_EQ(Output(), "");
  }
}

}  // namespace

#include "foundation/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/host_profile.h"
#include "platform/launcher.h"
#include "platform/utf.h"
#include "platform/win_error.h"
#include "tests/support/built_runner.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ScopedEnv;

platform::HostProfile Host(bool elevated, std::uint32_t major = 10) {
  platform::HostProfile profile;
  profile.elevated = elevated;
  profile.version.major = major;
  return profile;
}

std::u16string Wide(const std::string& text) { return platform::Utf8ToUtf16(text); }

class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() { testsupport::UseBuiltRunner(); }
  // Full permissions let another user run the script too, which the root part of RunUnelevated
  // relies on.
  fs::path Script(const std::string& name, const std::string& body) {
    const fs::path path = home_.root() / name;
    testsupport::WriteScript(path, body, fs::perms::all);
    return path;
  }
  // A copy of sleep under `folder`, named uniquely for this test process.
  platform::ChildProcess StartProbe(const std::string& folder) {
    const fs::path dir = home_.root() / folder;
    fs::create_directories(dir);
    const fs::path program = dir / probeName_;
    // copy_file throws if the target exists, as it does in the "shared" folder, where another test
    // has already put the probe.
    if (!fs::exists(program)) fs::copy_file("/bin/sleep", program);
    platform::ChildProcess child;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // The probe sleeps for 30 seconds, so one left over by a failed test ends by itself.
    EXPECT_EQ(platform::Launch({.program = program.string(), .args = {"30"}}, child), 0u);
    return child;
  }
  // The scripts move their output into place whole, so it is complete once it is there.
  std::string Wait(const fs::path& file) {
    testsupport::WaitUntil([&] { return fs::exists(file); }, std::chrono::seconds(5));
    return testsupport::ReadFileBytes(file);
  }

  testsupport::TempHome home_;
  // The process id in the name keeps test processes running side by side from finding or ending
  // each other's probes.
  std::string probeName_ = "Probe" + std::to_string(getpid()) + ".exe";
};

TEST_F(ProcessTest, FindAndTerminateByName) {
  auto first = StartProbe("first");
  auto second = StartProbe("second");
  std::uint32_t id = 0;
  // The probes were started as "Probe....exe", so a match shows that names compare without case.
  const std::u16string upper = Wide("PROBE" + std::to_string(getpid()) + ".EXE");
  ASSERT_EQ(FindProcessId(upper, id), 1);
  EXPECT_EQ(static_cast<pid_t>(id), first.pid());
  EXPECT_TRUE(IsProcessRunning(upper));
  EXPECT_FALSE(IsProcessRunning(u"NoSuchProgram.exe"));
  EXPECT_EQ(FindProcessId(u"NoSuchProgram.exe", id), 0);

  // With a fragment only the process below it goes, although the other comes first.
  const std::u16string fragment = Wide((home_.root() / "second").string());
  // The fragment is looked for in the program's path, which tells two processes of the same name
  // apart.
  ASSERT_EQ(TerminateProcessByName(upper, fragment.c_str()), 1);
  EXPECT_EQ(second.Wait(5000), platform::kWaitObject0);
  EXPECT_EQ(first.ExitCode(), STILL_ACTIVE);
  EXPECT_EQ(TerminateProcessByName(upper, fragment.c_str()), 0);
  EXPECT_EQ(TerminateProcessByName(upper, u"/Second"), 0);  // compared with case

  // Without a fragment the name alone decides, so the remaining probe goes.
  ASSERT_EQ(TerminateProcessByName(upper, nullptr), 1);
  EXPECT_EQ(first.Wait(5000), platform::kWaitObject0);
  EXPECT_EQ(TerminateProcessByName(upper, nullptr), 0);

  auto third = StartProbe("third");
  EXPECT_EQ(TerminateFirstProcess(upper), 1);
  EXPECT_EQ(third.Wait(5000), platform::kWaitObject0);
  EXPECT_EQ(TerminateFirstProcess(upper), 0);
}

// A program, folder or name with a lone surrogate has no UTF-8 form: made into "?" it would
// start, find or end another program ("who?.sh", "Probe?.exe"), so each call refuses it.
TEST_F(ProcessTest, ProgramsAndNamesThatNameNoFileAreRefused) {
  const std::string stem = "Probe" + std::to_string(getpid());
  probeName_ = stem + "?.exe";
  auto probe = StartProbe("sec?");
  std::uint32_t id = 0;
  const std::u16string name = Wide(stem) + u'\xD800' + u".exe";
  ASSERT_TRUE(testsupport::WaitUntil([&] { return FindProcessId(Wide(probeName_), id) == 1; }));
  EXPECT_EQ(FindProcessId(name, id), 0);
  EXPECT_FALSE(IsProcessRunning(name));
  EXPECT_EQ(TerminateProcessByName(name, nullptr), 0);
  EXPECT_EQ(TerminateFirstProcess(name), 0);
  const std::u16string fragment = Wide((home_.root() / "sec").string()) + u'\xDC00';
  EXPECT_EQ(TerminateProcessByName(Wide(probeName_), fragment.c_str()), 0);
  EXPECT_EQ(probe.ExitCode(), STILL_ACTIVE);

  const fs::path out = home_.root() / "ran.txt";
  Script("who?.sh", "echo ran > \"" + out.string() + "\"\n");
  const std::u16string program = Wide((home_.root() / "who").string()) + u'\xD800' + u".sh";
  EXPECT_FALSE(RunUnelevated(program, u"", u"", 1));
  EXPECT_FALSE(RunElevatedAndWait(program, u"", 1));
  const std::u16string folder = Wide((home_.root() / "sec").string()) + u'\xD800';
  EXPECT_FALSE(RunUnelevated(Wide((home_.root() / "who?.sh").string()), u"", folder, 1));
  EXPECT_FALSE(fs::exists(out));  // nothing was started that could write it
  EXPECT_EQ(TerminateProcessByName(Wide(probeName_), nullptr), 1);
  EXPECT_EQ(probe.Wait(5000), platform::kWaitObject0);
}

// Ending by name ends only processes of this process's user (for root, also of the desktop
// user it runs for): another user's program of the same name lives on.
TEST_F(ProcessTest, TerminateByNameSparesOtherUsersProcesses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to start a process of another user";
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv";
  // Under sudo or pkexec these variables would name a desktop user whose processes root may end,
  // so both are cleared for the first half.
  ScopedEnv sudoUid("SUDO_UID", nullptr);
  ScopedEnv pkexecUid("PKEXEC_UID", nullptr);
  // User 65534 must be able to pass through this folder to reach the program.
  fs::permissions(home_.root(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  const fs::path dir = home_.root() / "shared";
  fs::create_directories(dir);
  const fs::path program = dir / probeName_;
  fs::copy_file("/bin/sleep", program);
  fs::permissions(program, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  platform::ChildProcess foreign;
  // setpriv changes the user and then replaces itself with the probe under the same process id, so
  // foreign keeps tracking it.
  ASSERT_EQ(platform::Launch({.program = "/usr/bin/setpriv",
                              .args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                       program.string(), "30"}},
                             foreign),
            0u);
  // Wait until setpriv has become the probe, so both share the name.
  const std::u16string name = Wide(probeName_);
  testsupport::WaitUntil([&] { return IsProcessRunning(name) != 0; }, std::chrono::seconds(5));
  // Started after the foreign probe, so ending by name has to pass over a process it may not touch
  // and still find this one.
  auto own = StartProbe("shared");

  ASSERT_EQ(TerminateProcessByName(name, nullptr), 1);
  EXPECT_EQ(own.Wait(5000), platform::kWaitObject0);
  // Only the foreign probe is left now, and neither function may count it.
  EXPECT_EQ(TerminateProcessByName(name, nullptr), 0);
  EXPECT_EQ(TerminateFirstProcess(name), 0);
  EXPECT_EQ(foreign.ExitCode(), STILL_ACTIVE);
  EXPECT_TRUE(IsProcessRunning(name));  // still seen: only ending is kept to one's own

  // Root running for that desktop user may end it.
  ScopedEnv desktop("SUDO_UID", "65534");
  EXPECT_EQ(TerminateFirstProcess(name), 1);
  EXPECT_EQ(foreign.Wait(5000), platform::kWaitObject0);
}

TEST_F(ProcessTest, RunElevatedAndWaitResults) {
  platform::ScopedHostProfile user(Host(false));
  // Exit code 126 plays the dismissed prompt; otherwise the helper becomes the command it was
  // given, so that command's exit code comes through.
  const fs::path helper =
      Script("helper.sh", "[ \"$HELPER_MODE\" = refuse ] && exit 126\nexec \"$@\"\n");
  const fs::path program = Script("prog.sh", "exit \"$1\"\n");
  ScopedEnv elevate("PELMOR_ELEVATE", helper.c_str());
  // Success means that the program ran and returned 0: exit code 1 and a refused prompt both give
  // 0.
  const struct {
    const char* mode;
    const char16_t* parameters;
    int result;
  } cases[] = {{"run", u"0", 1}, {"run", u"1", 0}, {"refuse", u"0", 0}};
  for (const auto& c : cases) {
    ScopedEnv mode("HELPER_MODE", c.mode);
    EXPECT_EQ(RunElevatedAndWait(Wide(program.string()), c.parameters, 0), c.result) << c.mode;
  }
  EXPECT_EQ(RunElevatedAndWait(Wide((home_.root() / "missing").string()), u"", 0), 0);
}

TEST_F(ProcessTest, RelaunchElevatedAddsAdminWhenNotElevated) {
  const fs::path out = home_.root() / "args.txt";
  // The script ends each argument with a bar, so the text shows where arguments were split. Output
  // goes to a .tmp file first, because a rename makes the finished file appear at once and Wait
  // cannot read half of it.
  const fs::path program =
      Script("relaunch.sh", "printf '%s|' \"$@\" > \"" + out.string() +
                                ".tmp\"\n"
                                "mv \"" +
                                out.string() + ".tmp\" \"" + out.string() + "\"\n");
  const fs::path helper =
      Script("helper.sh", "[ \"$HELPER_MODE\" = refuse ] && exit 126\nexec \"$@\"\n");
  ScopedEnv elevate("PELMOR_ELEVATE", helper.c_str());
  {
    platform::ScopedHostProfile user(Host(false));
    {
      // A dismissed prompt is no elevated start.
      ScopedEnv mode("HELPER_MODE", "refuse");
      EXPECT_FALSE(RelaunchElevated(Wide(program.string()), u"/a", u"", 0));
      EXPECT_FALSE(fs::exists(out));
    }
    // The quoted part arrives as one argument without its quotes, and -Admin is added last: /a, b
    // c, -Admin.
    ASSERT_TRUE(RelaunchElevated(Wide(program.string()), u"/a \"b c\"", u"", 0));
    EXPECT_EQ(Wait(out), "/a|b c|-Admin|");
  }
  // With the old file in place, the next Wait would return its text at once.
  fs::remove(out);
  platform::ScopedHostProfile admin(Host(true));
  // An elevated caller gets no -Admin, and null parameters mean no arguments.
  ASSERT_TRUE(RelaunchElevated(Wide(program.string()), nullptr, u"", 0));
  EXPECT_EQ(Wait(out), "|");  // printf prints the format once without arguments
}

TEST_F(ProcessTest, RunUnelevated) {
  const fs::path out = home_.root() / "who am i.txt";
  // The script may run as user 65534 further down and has to create its output here.
  fs::permissions(home_.root(), fs::perms::all);
  const fs::path program = Script("who.sh",
                                  "echo \"$(id -u) ${PELMOR_ELEVATED:-none} $1\" > \"$2.tmp\"\n"
                                  "mv \"$2.tmp\" \"$2\"\n");
  // Both values contain spaces, so the quotes must survive until the parameters are split.
  const std::u16string parameters = Wide("\"first arg\" \"" + out.string() + "\"");
  {
    // No host profile is set in this block, so the variable alone marks the caller as elevated.
    // The expected "none" shows that it is not handed on to the unelevated program.
    ScopedEnv simulated("PELMOR_ELEVATED", "1");
    ScopedEnv sudo("SUDO_UID", nullptr);
    ScopedEnv pk("PKEXEC_UID", nullptr);
    ASSERT_TRUE(RunUnelevated(Wide(program.string()), parameters, u"", 1));
    EXPECT_EQ(Wait(out), std::to_string(geteuid()) + " none first arg\n");
  }
  fs::remove(out);
  {
    platform::ScopedHostProfile user(Host(false));
    ScopedEnv simulated("PELMOR_ELEVATED", "1");
    ASSERT_TRUE(RunUnelevated(Wide(program.string()), parameters, u"", 1));
    EXPECT_EQ(Wait(out), std::to_string(geteuid()) + " 1 first arg\n");  // not elevated: as is
  }
  EXPECT_FALSE(RunUnelevated(Wide((home_.root() / "missing").string()), u"", u"", 1));
  // Changing to another user needs root, so the rest is left out for everyone else.
  if (geteuid() != 0) return;
  fs::remove(out);
  platform::ScopedHostProfile admin(Host(true));
  // These name the desktop user behind the root process; the shell token and the launched script
  // must both show user 65534.
  ScopedEnv sudo("SUDO_UID", "65534");
  ScopedEnv sudoGid("SUDO_GID", "65534");
  ASSERT_TRUE(GetShellProcessToken().has_value());
  EXPECT_EQ(GetShellProcessToken()->uid, 65534u);
  ASSERT_TRUE(RunUnelevated(Wide(program.string()), parameters, u"", 1));
  EXPECT_EQ(Wait(out), "65534 none first arg\n");
}

TEST(ProcessTests, VistaAndAdmin) {
  // Version 5 is just below the limit and 6 is the first that passes. The profiles are not
  // elevated, so IsUserAdmin stays false whatever the version.
  const struct {
    std::uint32_t major;
    bool vista;
  } cases[] = {{5, false}, {6, true}, {10, true}};
  for (const auto& c : cases) {
    platform::ScopedHostProfile profile(Host(false, c.major));
    EXPECT_EQ(IsVistaOrLater(), c.vista) << c.major;
    EXPECT_FALSE(IsUserAdmin());
  }
  platform::ScopedHostProfile admin(Host(true));
  EXPECT_TRUE(IsUserAdmin());
}

}  // namespace

/*
 * Launches copies of system programs and a small script from a temporary home, then checks how the
 * process table reports them by pid, name, path and user. The same children then serve as targets
 * for termination, first with arguments that must be refused and then with matching ones. A second
 * test covers a child that has exited but has not been waited for.
 */
#include "platform/process_table.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/launcher.h"
#include "platform/win_error.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

// The result points into the list, so the list must outlive it. A pid that is not there gives
// null.
const platform::ProcessEntry* Find(const std::vector<platform::ProcessEntry>& list, pid_t pid) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.pid == pid; });
  return it == list.end() ? nullptr : &*it;
}

TEST(ProcessTable, ListsProgramsAndScriptsByName) {
  testsupport::TempHome home;
  const fs::path program = home.root() / "PelmorProbe.exe";
  fs::copy_file("/bin/sleep", program);
  const fs::path script = home.root() / "Pelmor64.exe";
  testsupport::WriteScript(script, "sleep 5\n");

  platform::ChildProcess binary, shell;
  ASSERT_EQ(platform::Launch({.program = program.string(), .args = {"30"}}, binary), 0u);
  ASSERT_EQ(platform::Launch({.program = "sleep", .args = {"30"}}, shell), 0u);
  platform::ChildProcess scripted;
  // Its own child outlives it; keep that one off the test's output.
  ASSERT_EQ(platform::Launch({.program = script.string(), .outputFile = "/dev/null"}, scripted),
            0u);
  usleep(100 * 1000);  // let the script's interpreter take over

  const auto list = platform::ListProcesses();
  const auto* self = Find(list, getpid());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->path, fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(self->uid, getuid());
  EXPECT_EQ(self->euid, geteuid());
  const auto* copy = Find(list, binary.pid());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name, "PelmorProbe.exe");
  EXPECT_EQ(copy->path, program.string());
  const auto* byScript = Find(list, scripted.pid());
  ASSERT_NE(byScript, nullptr);
  EXPECT_EQ(byScript->name, "Pelmor64.exe");
  EXPECT_EQ(byScript->path, script.string());

  // Case is ignored, but the whole name has to match, extension included.
  EXPECT_TRUE(platform::ProcessNameMatches("pelmorprobe.EXE", copy->name));
  EXPECT_FALSE(platform::ProcessNameMatches("PelmorProbe", copy->name));

  EXPECT_FALSE(platform::TerminateProcessId(getpid()));
  // This call and the next differ from the accepted one further down in a single respect each: the
  // path here, the uid there.
  EXPECT_FALSE(platform::TerminateProcessId(binary.pid(), "/some/other/path"));
  EXPECT_FALSE(platform::TerminateProcessId(binary.pid(), program.string(), getuid() + 1));
  // The timeout shows that the refused calls left the child running; it sleeps for 30 seconds.
  EXPECT_EQ(binary.Wait(50), WAIT_TIMEOUT);
  EXPECT_TRUE(platform::TerminateProcessId(binary.pid(), program.string()));
  EXPECT_EQ(binary.Wait(5000), platform::kWaitObject0);
  EXPECT_TRUE(shell.Terminate());
  EXPECT_TRUE(scripted.Terminate());
  shell.Wait(5000);
  scripted.Wait(5000);
}

// A program that has ended but is not yet reaped by the one holding it is not running: a wait
// for its end by name must end.
TEST(ProcessTable, EndedButUnreapedProcessIsNotListed) {
  testsupport::TempHome home;
  const fs::path program = home.root() / "PelmorEnded.exe";
  fs::copy_file("/bin/true", program);
  platform::ChildProcess child;
  ASSERT_EQ(platform::Launch({.program = program.string()}, child), 0u);
  siginfo_t info{};
  // WNOWAIT waits for the exit but leaves the child unreaped, so the zombie is there for the
  // checks and child.Wait can still collect it.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0);
  ASSERT_TRUE(fs::exists("/proc/" + std::to_string(child.pid())));  // a zombie, still in /proc
  EXPECT_EQ(Find(platform::ListProcesses(), child.pid()), nullptr);
  EXPECT_EQ(child.Wait(5000), platform::kWaitObject0);
}

}  // namespace

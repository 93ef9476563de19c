// What the setup starts from the install folder: the product after the install, the main
// program and the repair tool of the package road, the product's own uninstaller. Each is
// opened without following a link and run from that descriptor only when root or the setup's
// user alone can have put it there; another user's program never runs, and the log says why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "foundation/text_convert.h"
#include "tests/installer/setup_dlg_fixture.h"
#include "tests/support/built_runner.h"
#include "tests/support/second_user.h"
#include "tests/support/wait_until.h"

namespace setuptest {
namespace {

namespace fs = std::filesystem;

// How the program is found in the install folder.
struct Arrangement {
  const char* name;
  bool needsSecondUser;
  // Puts the program `name` into `folder` (not made yet, right in a sticky folder every user
  // may write, which stands for /tmp) from `source`.
  std::function<void(const testsupport::SecondUser* other, const fs::path& folder, const std::string& name,
                     const fs::path& source)>
      arrange;
  bool programNamed;  // the log names the program, else the folder
  const char* why;    // ... and why it is not started; empty: it runs
};

void PrintTo(const Arrangement& a, std::ostream* out) { *out << a.name; }

// A road that starts a program of the install folder, and the program's name there.
struct Road {
  const char* name;
  std::function<std::string(TestDialog&)> program;
  std::function<void(TestDialog&, const std::u16string& folder)> run;
};

const Road kRoads[] = {
    {"LaunchProduct", [](TestDialog& d) { return WideToUtf8(d.PackageMainExeName()); },
     [](TestDialog& d, const std::u16string& folder) {
       d.SetInstallPath(folder);
       d.LaunchProduct(u" --installmode --runapp");
     }},
    {"RunMainExe", [](TestDialog&) { return std::string("Pelmor64.exe"); },
     [](TestDialog& d, const std::u16string& folder) {
       bool restart = false;
       d.RunMainExe(folder, u"Pelmor64.exe", true, restart);
     }},
    {"RepairTool", [](TestDialog&) { return std::string("LumRepair.exe"); },
     [](TestDialog& d, const std::u16string& folder) {
       bool restart = false;
       d.RunMainExe(folder, u"Missing.exe", true, restart);
     }},
    {"RunUninstaller", [](TestDialog& d) { return d.IsX64() ? std::string("Pelmor64.exe") : std::string("Pelmor.exe"); },
     [](TestDialog& d, const std::u16string& folder) {
       bool restart = false;
       d.RunUninstaller(true, folder, u"Pelmor.exe", restart);
     }},
};

class InstalledProgramTest : public DialogTest, public ::testing::WithParamInterface<Arrangement> {
 protected:
  // Without root the elevation helper stand-in runs the built runner, which runs the program.
  testsupport::AcceptingElevation elevation_{home_.root()};
  // Started from root, the product runs as root itself: no desktop user to drop to.
  testsupport::ScopedEnv sudoUid_{"SUDO_UID", nullptr};
  testsupport::ScopedEnv pkexecUid_{"PKEXEC_UID", nullptr};
};

TEST_P(InstalledProgramTest, OnlyAProgramNoOtherUserCanHavePutThereRuns) {
  const Arrangement& a = GetParam();
  std::optional<testsupport::SecondUser> other;
  if (a.needsSecondUser) {
    other.emplace();
    if (!other->made()) GTEST_SKIP() << other->skipReason();
  }
  const fs::path shared = home_.root() / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(01777));
  testsupport::SecondUser::OpenWay(shared);
  // The program: it notes that it ran.
  const fs::path ran = shared / "ran";
  const fs::path source = home_.root() / "program";
  testsupport::WriteScript(source, "echo \"$*\" >> '" + ran.string() + "'\n", fs::perms(0755));

  TestDialog dialog;
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    const fs::path folder = shared / (std::string(road.name) + " Pelmor 12");
    const std::string name = road.program(dialog);
    a.arrange(other ? &*other : nullptr, folder, name, source);
    fs::remove(ran);
    road.run(dialog, folder.u16string());
    if (*a.why == '\0') {
      // The product is not waited for.
      EXPECT_TRUE(testsupport::WaitUntil([&] { return fs::exists(ran); })) << Log();
      continue;
    }
    const std::string because = (a.programNamed ? folder / name : folder).string() + " " + a.why;
    EXPECT_NE(Log().find(because), std::string::npos) << because << "\n" << Log();
    EXPECT_FALSE(fs::exists(ran)) << testsupport::ReadFileBytes(ran);
  }
}

void MakeOwnFolder(const fs::path& folder) {
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(0755));
}

INSTANTIATE_TEST_SUITE_P(
    Arrangements, InstalledProgramTest,
    ::testing::Values(
        // The setup's own install: its folder and program, which runs.
        Arrangement{"TheSetupsOwn", false,
                    [](auto*, const fs::path& folder, const std::string& name, const fs::path& source) {
                      MakeOwnFolder(folder);
                      fs::copy_file(source, folder / name);
                    },
                    false, ""},
        // As found: another user made the folder first, let the child write into it and put
        // their own program in the product's place.
        Arrangement{"AnotherUserMadeTheFolder", true,
                    [](const testsupport::SecondUser* other, const fs::path& folder, const std::string& name,
                       const fs::path& source) {
                      ASSERT_EQ(other->Run({"/bin/mkdir", "-m", "0777", folder.string()}), 0);
                      ASSERT_EQ(other->Run({"/bin/cp", source.string(), (folder / name).string()}), 0);
                    },
                    false, "belongs to another user"},
        Arrangement{"TheProgramIsAnotherUsers", true,
                    [](const testsupport::SecondUser* other, const fs::path& folder, const std::string& name,
                       const fs::path& source) {
                      MakeOwnFolder(folder);
                      fs::copy_file(source, folder / name);
                      ASSERT_EQ(::chown((folder / name).c_str(), other->uid(), other->gid()), 0);
                    },
                    true, "belongs to another user"},
        Arrangement{"EveryUserMayWriteTheProgram", false,
                    [](auto*, const fs::path& folder, const std::string& name, const fs::path& source) {
                      MakeOwnFolder(folder);
                      fs::copy_file(source, folder / name);
                      fs::permissions(folder / name, fs::perms(0777));
                    },
                    true, "may be written by every user"},
        Arrangement{"TheProgramIsALink", false,
                    [](auto*, const fs::path& folder, const std::string& name, const fs::path& source) {
                      MakeOwnFolder(folder);
                      fs::create_symlink(source, folder / name);
                    },
                    true, "is a link"}),
    [](const ::testing::TestParamInfo<Arrangement>& info) { return info.param.name; });

}  // namespace
}  // namespace setuptest

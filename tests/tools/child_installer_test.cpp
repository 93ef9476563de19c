// The stand-in product installer as the setup runs it: the padded file the manifests describe,
// started with the setup's switches, reporting through the setup's progress section.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/other_user.h"
#include "tests/support/temp_home.h"
#include "tests/tools/stand_in_process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;

const std::string kInstaller =
    std::string(PELMOR_BINARY_DIR) + "/resources/installers/57/pelmor12mini_12108.exe";

// A section as the setup makes it: "/" + name, 4096 zero bytes (or `size`), removed at the end.
class Section {
 public:
  explicit Section(off_t size = 4096) {
    static int counter = 0;
    name_ = "pelmor-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    int fd = shm_open(("/" + name_).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, size), 0);
    view_ = static_cast<char*>(mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0));
    size_ = static_cast<size_t>(size);
    close(fd);
  }
  ~Section() {
    munmap(view_, size_);
    shm_unlink(("/" + name_).c_str());
  }
  const std::string& name() const { return name_; }
  // What the setup reads: the text up to the first zero, at most 4095 bytes.
  std::string Text() const { return std::string(view_, strnlen(view_, std::min<size_t>(size_, 4095))); }

 private:
  std::string name_;
  char* view_ = nullptr;
  size_t size_ = 0;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool IsExecutable(const fs::path& path) { return access(path.c_str(), X_OK) == 0; }

TEST(ChildInstaller, ReportsProgressRecordsItsArgumentsAndInstallsTheProduct) {
  testsupport::TempHome home;
  Section section;
  const fs::path folder = home.sysroot() / "opt/Pelmor 12";
  const fs::path record = home.root() / "child.argv";
  const std::vector<std::string> args = {"/start_mode_online", "/very_silent",
                                         "/output_progress:" + section.name(), "/desktop",
                                         "/install_path" + folder.string()};
  std::vector<int> seen;
  int code = standin::RunProgram(
      kInstaller, args,
      {"PELMOR_CHILD_DURATION_MS=400", "PELMOR_CHILD_ARGV_FILE=" + record.string()}, [&] {
        // The child may be half way through a write: a text without digits is skipped.
        const std::string text = section.Text();
        int value = 0;
        if (text.starts_with("install:") &&
            std::from_chars(text.data() + 8, text.data() + text.size(), value).ec == std::errc() &&
            (seen.empty() || seen.back() != value))
          seen.push_back(value);
      });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(section.Text(), "install:1000");
  ASSERT_GE(seen.size(), 3u);  // it moved while it ran
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
  EXPECT_LE(seen.back(), 1000);

  std::vector<std::string> recorded = Lines(ReadFileBytes(record));
  ASSERT_EQ(recorded.size(), args.size() + 1);
  EXPECT_EQ(std::vector<std::string>(recorded.begin() + 1, recorded.end()), args);

  for (const char* name : {"Pelmor.exe", "Pelmor64.exe", "uninstall.exe"})
    EXPECT_TRUE(IsExecutable(folder / name)) << name;

  // The product it leaves behind records how it is started, beside itself.
  EXPECT_EQ(standin::RunProgram((folder / "Pelmor.exe").string(), {"--installmode", "--runapp"},
                                {"PELMOR_PRODUCT_ARGV_FILE="}),
            0);
  EXPECT_EQ(Lines(ReadFileBytes(folder / "Pelmor.exe.argv")),
            (std::vector<std::string>{(folder / "Pelmor.exe").string(), "--installmode", "--runapp"}));
}

TEST(ChildInstaller, EndsAsAskedAndSurvivesAMissingOrShortSection) {
  testsupport::TempHome home;
  Section small(100);  // too small to map as a progress section
  testsupport::WriteFileBytes(home.root() / "plain", "x");
  struct Case {
    const char* what;
    std::string section, installArg;
    std::string exitCode;
    int expected;
    fs::path installed;  // where Pelmor.exe must appear, or empty
  };
  const fs::path quoted = home.root() / "quoted folder";
  const Case kCases[] = {
      {"exit code asked for", "", "/install_path" + (home.root() / "a").string(), "7", 7,
       home.root() / "a"},
      {"no such section", "nosuch-section", "/install_path" + (home.root() / "b").string(), "", 0,
       home.root() / "b"},
      {"section too small", small.name(), "", "", 0, {}},
      {"switch left unsplit", "", "/install_path\"" + quoted.string() + "\"", "", 0, quoted},
      {"folder cannot be made", "", "/install_path" + (home.root() / "plain/sub").string(), "3", 1, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"/start_mode_online", "/very_silent"};
    if (!c.section.empty()) args.push_back("/output_progress:" + c.section);
    if (!c.installArg.empty()) args.push_back(c.installArg);
    std::vector<std::string> env = {"PELMOR_CHILD_DURATION_MS=0",
                                    "PELMOR_CHILD_ARGV_FILE=" + (home.root() / "argv").string()};
    if (!c.exitCode.empty()) env.push_back("PELMOR_CHILD_EXIT_CODE=" + c.exitCode);
    EXPECT_EQ(standin::RunProgram(kInstaller, args, env), c.expected);
    if (!c.installed.empty()) {
      EXPECT_TRUE(IsExecutable(c.installed / "Pelmor.exe"));
    }
  }
  EXPECT_EQ(small.Text(), "");  // never written
}

// The section's name is the same for every user: one that another user made first, for anyone
// to write, is never written by the installer, which runs as root.
TEST(ChildInstaller, WritesNoSectionOfAnotherUser) {
  if (const std::string why = testsupport::OtherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  testsupport::TempHome home;
  const std::string name = "pelmor-test-foreign-" + std::to_string(getpid());
  ASSERT_EQ(testsupport::RunShellAsOtherUser("truncate -s 4096 /dev/shm/" + name), 0);
  const std::vector<std::string> args = {"/start_mode_online", "/very_silent", "/output_progress:" + name,
                                         "/install_path" + (home.root() / "a").string()};
  EXPECT_EQ(standin::RunProgram(kInstaller, args,
                                {"PELMOR_CHILD_DURATION_MS=0", "PELMOR_CHILD_ARGV_FILE=" + (home.root() / "argv").string()}),
            0);
  EXPECT_TRUE(IsExecutable(home.root() / "a/Pelmor.exe"));
  const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  char first = 1;
  EXPECT_EQ(pread(fd, &first, 1, 0), 1);
  EXPECT_EQ(first, 0);  // never written
  close(fd);
  shm_unlink(("/" + name).c_str());
}

// Whoever owns the section may shrink it while the installer writes: that costs the progress,
// never the install.
TEST(ChildInstaller, ASectionThatShrinksUnderItCostsOnlyTheProgress) {
  testsupport::TempHome home;
  const std::string name = "pelmor-test-shrink-" + std::to_string(getpid());
  const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  bool shrunk = false;
  const std::vector<std::string> args = {"/start_mode_online", "/very_silent", "/output_progress:" + name,
                                         "/install_path" + (home.root() / "a").string()};
  const int code = standin::RunProgram(
      kInstaller, args, {"PELMOR_CHILD_DURATION_MS=400", "PELMOR_CHILD_ARGV_FILE=" + (home.root() / "argv").string()},
      [&] {
        // Read through the descriptor: a view of the shrunk section would fault here too.
        char text[8] = {};
        if (!shrunk && pread(fd, text, sizeof text, 0) == sizeof text && std::memcmp(text, "install:", 8) == 0)
          shrunk = ftruncate(fd, 0) == 0;
      });
  EXPECT_TRUE(shrunk);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(IsExecutable(home.root() / "a/Pelmor.exe"));
  close(fd);
  shm_unlink(("/" + name).c_str());
}

}  // namespace

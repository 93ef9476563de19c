// The package tool: the package it writes reads back as the unpacker reads it, and it refuses,
// with a plain message and without touching the output, what would make a package that misleads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/package_file.h"
#include "tests/support/temp_home.h"
#include "tests/tools/stand_in_process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Runs the real package tool through a shell against small files in a temporary folder, then
// judges it by its exit code, its two output streams and the file it leaves. The fixture writes
// the inputs, builds a command line that the tool accepts, and captures the output, so a test
// changes just the argument it is about. The success test reads the package back through the
// archive code's own reader, and the refusal test plants an earlier package to show that it
// survives.
const std::string kTool = std::string(PELMOR_BINARY_DIR) + "/tools/make-package/pelmor-make-package";

class MakePackage : public testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(root() / "payload/bin/main", "program");
    WriteFileBytes(root() / "uninstaller", "uninstaller image");
    // 2 + 126 = 128 bytes: above the 40 byte minimum, and with bytes 32 to 39 zero, which the tool
    // requires to be free.
    WriteFileBytes(root() / "base.exe", "MZ" + std::string(126, '\0'));
  }

  fs::path root() const { return home_.root(); }

  // Tests replace values by position: index 1 is the payload folder, 5 the base and 7 the output,
  // so a new option belongs at the end.
  std::vector<std::string> Args(const std::string& base, const std::string& folder = "Pelmor/Pelmor12") const {
    return {"--payload", (root() / "payload").string(), "--uninstaller", (root() / "uninstaller").string(),
            "--base", base, "--output", output_.string(), "--program-folder", folder};
  }

  // Runs the tool in the test's folder with its output streams in files; the exit code.
  int Run(const std::vector<std::string>& args) {
    // The cd makes a relative argument resolve inside the test's folder. Arguments stand in single
    // quotes, so they may hold spaces but no single quote.
    std::string command = "cd '" + root().string() + "' && '" + kTool + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    // The redirections truncate both files, so Out() and Err() hold the latest run only.
    return standin::RunProgram("/bin/sh", {"-c", command + " >'" + (root() / "out.txt").string() + "' 2>'" +
                                                    (root() / "err.txt").string() + "'"},
                               {});
  }
  std::string Out() const { return ReadFileBytes(root() / "out.txt"); }
  std::string Err() const { return ReadFileBytes(root() / "err.txt"); }

  // Nothing of the tool's work is left beside the package.
  void ExpectNoWorkLeft() const {
    // Looks only at names directly in the folder that begin with a dot; the inputs and captured
    // streams have none.
    for (const auto& entry : fs::directory_iterator(root()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }

  testsupport::TempHome home_;
  // Initialised from home_, so it must stay declared after it.
  fs::path output_ = home_.root() / "package.exe";
};

TEST_F(MakePackage, WritesTheLayoutTheUnpackerReads) {
  std::vector<std::string> args = Args((root() / "base.exe").string());
  args.insert(args.end(), {"--product-name", "Pelmor", "--version", "12.0.1", "--x64"});
  ASSERT_EQ(Run(args), 0) << Err();

  const std::string bytes = ReadFileBytes(output_);
  EXPECT_EQ(bytes.substr(0, 2), "MZ");
  PackageInfoBlock block;
  ASSERT_EQ(ReadPackageInfoBlock(output_.u16string().c_str(), block), S_OK);
  // The payload starts right where the 128 byte base ends.
  EXPECT_EQ(block.PayloadOffset(), 128);
  EXPECT_EQ(bytes.substr(128, 6), "7z\xBC\xAF\x27\x1C");
  EXPECT_EQ(bytes.substr(block.UninstallerOffset(), block.UninstallerSize()), "uninstaller image");
  // Exactly 4096 bytes follow the uninstaller, up to the end of the file.
  EXPECT_EQ(block.UninstallerOffset() + block.UninstallerSize() + 4096, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(block.GetText(PackageInfoBlock::Text::ProgramFolder), "Pelmor/Pelmor12");
  EXPECT_EQ(block.GetText(PackageInfoBlock::Text::ProductName), "Pelmor");
  EXPECT_EQ(block.GetText(PackageInfoBlock::Text::Version), "12.0.1");
  EXPECT_TRUE(block.IsX64());
  EXPECT_TRUE(CheckPackageDigest(output_.u16string().c_str()));
  ExpectNoWorkLeft();

  // Named relative to the current folder, as a person types it.
  args[7] = output_.filename().string();
  ASSERT_EQ(Run(args), 0) << Err();
  EXPECT_TRUE(CheckPackageDigest(output_.u16string().c_str()));
  ExpectNoWorkLeft();
}

TEST_F(MakePackage, HelpGoesToStandardOutput) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_TRUE(Out().starts_with("usage: pelmor-make-package"));
  EXPECT_TRUE(Err().empty());
}

TEST_F(MakePackage, RefusesWhatWouldMakeABadPackageAndLeavesTheOutputAlone) {
  // One byte below the minimum of 40.
  WriteFileBytes(root() / "short.exe", std::string(39, '\0'));
  WriteFileBytes(output_, "earlier package");
  struct Case { const char* name; std::vector<std::string> args; const char* message; };
  // The tool's own binary serves as the ELF base: a 64-bit ELF header keeps its program header
  // offset in bytes 32 to 39, so they are not zero.
  const std::vector<Case> cases = {
      {"an ELF base uses bytes 32-39", Args(kTool), "bytes 32 to 39 of the base file are in use"},
      {"base too short", Args((root() / "short.exe").string()), "at least 40 bytes"},
      {"base missing", Args((root() / "none.exe").string()), "cannot read"},
      {"folder climbs", Args((root() / "base.exe").string(), "Pelmor/../../etc"), "relative path of plain names"},
      {"folder absolute", Args((root() / "base.exe").string(), "/opt/Pelmor"), "relative path of plain names"},
      {"folder too long", Args((root() / "base.exe").string(), std::string(64, 'p')), "too long for its field"},
      {"no program folder", {"--payload", (root() / "payload").string()}, "are required"},
      {"unknown option", {"--payload-dir", "x"}, "unknown option --payload-dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.args), 1);
    EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
    // Unchanged text shows the refusal came before the output was replaced.
    EXPECT_EQ(ReadFileBytes(output_), "earlier package");
    ExpectNoWorkLeft();
  }
  std::vector<std::string> missingPayload = Args((root() / "base.exe").string());
  missingPayload[1] = (root() / "no-payload").string();
  EXPECT_EQ(Run(missingPayload), 1);
  EXPECT_NE(Err().find("no such folder"), std::string::npos);
}

}  // namespace

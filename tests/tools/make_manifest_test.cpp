// The manifest tool: block counts at the 1 MiB boundary, the name and URLs it builds, the copy a
// mirror serves, and the inputs it refuses rather than write a manifest the setup would misread.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/tools/stand_in_process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

const std::string kTool = std::string(PELMOR_BINARY_DIR) + "/tools/make-manifest/pelmor-make-manifest";

// Builds a complete command line that the tool should accept; the refusal cases spoil one part of
// it. The build is fixed at 12108, which the expected names repeat. An empty mirror list leaves
// out --mirror altogether.
std::vector<std::string> Arguments(const fs::path& installer, const fs::path& output,
                                   std::vector<std::string> mirrors, const std::string& fileName = "setup.exe",
                                   const std::string& folderId = "57") {
  std::vector<std::string> args = {"--installer", installer.string(), "--file-name", fileName,
                                   "--folder-id", folderId,           "--build",     "12108",
                                   "--output",    output.string()};
  for (const std::string& m : mirrors) {
    args.push_back("--mirror");
    args.push_back(m);
  }
  return args;
}

TEST(MakeManifest, CountsBlocksAndBuildsNamesAndUrls) {
  testsupport::TempHome home;
  struct Case { std::size_t size; int hashSize; };
  // The expected hash size is the number of started 1 MiB blocks plus one: 1 byte and exactly 1
  // MiB both give 1 + 1 = 2, one byte more starts a second block and gives 3, and 3 MiB gives 4.
  for (Case c : {Case{1, 2}, Case{1024 * 1024, 2}, Case{1024 * 1024 + 1, 3}, Case{3 * 1024 * 1024, 4}}) {
    SCOPED_TRACE(c.size);
    // The test creates neither out nor www, so the tool has to. All four sizes share these paths,
    // so later runs meet the manifest and the published copy of the run before.
    const fs::path installer = home.root() / "in.exe", output = home.root() / "out/m.xml",
                   docroot = home.root() / "www";
    WriteFileBytes(installer, std::string(c.size, 'p'));
    std::vector<std::string> args =
        Arguments(installer, output, {"http://127.0.0.11:18080/", "https://127.0.0.17"});
    args.insert(args.end(), {"--publish", docroot.string()});
    ASSERT_EQ(standin::RunProgram(kTool, args, {}), 0);

    const std::string manifest = ReadFileBytes(output);
    std::smatch m;
    // The eight hex digits are not known here, so the name is captured and reused to check the
    // URLs and the published path.
    ASSERT_TRUE(std::regex_search(manifest, m,
        std::regex("<download size=\"" + std::to_string(c.size) +
                   "\" name=\"(57_12108_[0-9a-f]{8}/setup\\.exe)\" version=\"1\">")))
        << manifest;
    const std::string name = m[1].str();
    EXPECT_NE(manifest.find("<url size=\"2\">"), std::string::npos);
    // The trailing slash of a mirror does not double.
    EXPECT_NE(manifest.find("<item_0 value=\"http://127.0.0.11:18080/download/" + name + "\"/>"),
              std::string::npos);
    EXPECT_NE(manifest.find("<item_1 value=\"https://127.0.0.17/download/" + name + "\"/>"),
              std::string::npos);
    EXPECT_NE(manifest.find("<hash size=\"" + std::to_string(c.hashSize) + "\">"), std::string::npos);
    // URL entries have the same item_N form; asking for exactly 32 upper-case hex digits keeps
    // them out of the count.
    const std::regex digest("<item_[0-9]+ value=\"[0-9A-F]{32}\"/>");
    EXPECT_EQ(std::distance(std::sregex_iterator(manifest.begin(), manifest.end(), digest),
                            std::sregex_iterator()),
              c.hashSize);
    EXPECT_EQ(ReadFileBytes(docroot / "download" / name), ReadFileBytes(installer));
    // One build's copy replaces the one before it.
    int published = 0;
    // The name begins with a folder of its own, so this counts build folders, not files. A folder
    // left by an earlier size under another name would push the count above 1.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(docroot / "download")) ++published;
    EXPECT_EQ(published, 1);
  }
}

// Each refusal must give exit status 1 and leave no manifest at the usual output path.
TEST(MakeManifest, RefusesInputsThatWouldGiveABadManifest) {
  testsupport::TempHome home;
  const fs::path installer = home.root() / "in.exe", empty = home.root() / "empty.exe",
                 output = home.root() / "m.xml";
  WriteFileBytes(installer, "program");
  WriteFileBytes(empty, "");
  const fs::path folder = home.root() / "folder", plainFile = home.root() / "plain";
  fs::create_directories(folder);
  WriteFileBytes(plainFile, "x");
  // The publish root is a plain file, so no download folder can be made under it. The manifest
  // must be absent here as well, although its own path is writable.
  std::vector<std::string> unpublishable = Arguments(installer, output, {"http://127.0.0.11:18080"});
  unpublishable.insert(unpublishable.end(), {"--publish", plainFile.string()});
  const std::string ok = "http://127.0.0.11:18080";
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  // Some of these sit close to accepted input: the path /a after a mirror's host is refused, while
  // the test above passes with a bare trailing slash.
  const Case kCases[] = {
      {"eleven mirrors", Arguments(installer, output, std::vector<std::string>(11, ok))},
      {"no mirror", Arguments(installer, output, {})},
      {"not http", Arguments(installer, output, {"ftp://127.0.0.11"})},
      {"quote in a mirror", Arguments(installer, output, {"http://127.0.0.11\"/><x"})},
      {"path in a mirror", Arguments(installer, output, {"http://127.0.0.11/a"})},
      {"file name with a folder", Arguments(installer, output, {ok}, "../setup.exe")},
      {"folder id not a number", Arguments(installer, output, {ok}, "setup.exe", "5x")},
      {"missing installer", Arguments(home.root() / "nothing", output, {ok})},
      {"empty installer", Arguments(empty, output, {ok})},
      {"mirror root that cannot be written", unpublishable},
      {"output that is a folder", Arguments(installer, folder, {ok})},
      {"unknown switch", {"--installer", installer.string(), "--output", output.string(), "--x", "1"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(standin::RunProgram(kTool, c.args, {}), 1);
    // The cases share this path, so a manifest written by one would also fail those after it.
    // Where the output is a folder, the tool is pointed elsewhere and the exit status is the real
    // check.
    EXPECT_FALSE(fs::exists(output));
  }
}

}  // namespace

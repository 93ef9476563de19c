// The embedded download manifests describe the installers they were made from exactly: size,
// name, mirror URLs and every digest, checked with an MD5 of our own (OpenSSL).
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
// Every block digest in a manifest covers this many bytes, except that the last block may be
// shorter.
constexpr std::size_t kBlock = 1024 * 1024;

// Writes the high half of each byte first, so 0x3F becomes "3F". The buffer has room for the
// largest digest; length says how much of it is used, 16 bytes for MD5, which gives 32 characters.
std::string Md5Upper(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr), 1);
  static const char* kHex = "0123456789ABCDEF";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Splits the comma-separated build setting and keeps its order, which the URL check relies on. An
// empty setting gives no mirrors.
std::vector<std::string> Mirrors() {
  std::vector<std::string> mirrors;
  std::stringstream list(PELMOR_MANIFEST_MIRRORS);
  for (std::string item; std::getline(list, item, ',');) mirrors.push_back(item);
  return mirrors;
}

// The value attributes of <prefix>item_N elements, in document order, checking N counts up.
std::vector<std::string> Items(const std::string& section) {
  std::vector<std::string> values;
  const std::regex item("<item_([0-9]+) value=\"([^\"]*)\"/>");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), item); it != std::sregex_iterator();
       ++it) {
    // The number of values so far is the index expected next, so the first element must be item_0
    // and a gap or repeat fails.
    EXPECT_EQ(std::stoul((*it)[1].str()), values.size());
    values.push_back((*it)[2].str());
  }
  return values;
}

struct Expected {
  int id;
  const char* folderId;
  const char* fileName;
};

// GoogleTest finds this by its name and signature and uses it to print the parameter in messages.
void PrintTo(const Expected& expected, std::ostream* out) { *out << "xml " << expected.id; }

class ManifestTest : public testing::TestWithParam<Expected> {};

TEST_P(ManifestTest, DescribesItsInstallerExactly) {
  if (std::string(PELMOR_RESOURCE_OVERLAY_DIR).size() > 0)
    GTEST_SKIP() << "this build replaces resources through an overlay";
  const Expected& expected = GetParam();
  auto resource = platform::FindResource("xml", expected.id);
  ASSERT_TRUE(resource);
  const std::string manifest(reinterpret_cast<const char*>(resource->data()), resource->size());

  // A match holds iterators into manifest, not copies, so that string has to stay alive and
  // unchanged while the matches are used.
  std::smatch root;
  ASSERT_TRUE(std::regex_search(manifest, root,
      std::regex("^<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\n"
                 "<download size=\"([0-9]+)\" name=\"([^\"]+)\" version=\"1\">\n")))
      << manifest;
  const std::string name = root[2].str();

  // The file a mirror serves under that name, as the build laid it out.
  const std::string installer =
      testsupport::ReadFileBytes(fs::path(PELMOR_BINARY_DIR) / "mirror-root/download" / name);
  ASSERT_FALSE(installer.empty()) << name;
  EXPECT_EQ(std::stoull(root[1].str()), installer.size());
  const std::string digest = Md5Upper(installer);
  // With a digest that begins 0A1B2C3D, the first build's name is
  // 57_12108_0a1b2c3d/pelmor12mini_12108.exe. The name thus contains a folder, which is also part
  // of the path read above.
  EXPECT_EQ(name, std::string(expected.folderId) + "_12108_" + Lower(digest.substr(0, 8)) + "/" +
                      expected.fileName);

  std::smatch url, hash;
  // [^] matches any character, line breaks included, and the lazy repeat stops at the first
  // closing tag.
  ASSERT_TRUE(std::regex_search(manifest, url, std::regex("<url size=\"([0-9]+)\">([^]*?)</url>")));
  ASSERT_TRUE(std::regex_search(manifest, hash, std::regex("<hash size=\"([0-9]+)\">([^]*?)</hash>")));

  std::vector<std::string> urls = Items(url[2].str());
  EXPECT_EQ(std::stoul(url[1].str()), urls.size());
  std::vector<std::string> mirrors = Mirrors();
  ASSERT_EQ(urls.size(), mirrors.size());
  for (std::size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(urls[i], mirrors[i] + "/download/" + name);

  std::vector<std::string> digests = Items(hash[2].str());
  // Rounds up: 2.5 MiB gives three blocks, and exactly 2 MiB gives two with no empty one after
  // them.
  const std::size_t blocks = (installer.size() + kBlock - 1) / kBlock;
  // Item 0 is the digest of the whole file, so block j is found at item j + 1.
  EXPECT_EQ(std::stoul(hash[1].str()), blocks + 1);
  ASSERT_EQ(digests.size(), blocks + 1);
  EXPECT_EQ(digests[0], digest);
  for (std::size_t j = 0; j < blocks; ++j)
    EXPECT_EQ(digests[j + 1], Md5Upper(std::string_view(installer).substr(j * kBlock, kBlock)))
        << "block " << j;

  if (PELMOR_MANIFEST_STAND_IN) {
    // The stand-in: a few MiB with a short last block, the child installer's image at its start.
    EXPECT_GE(blocks, 3u);
    // A remainder makes sure that the short last block is really exercised.
    EXPECT_NE(installer.size() % kBlock, 0u);
    const std::string program = testsupport::ReadFileBytes(
        fs::path(PELMOR_BINARY_DIR) / "tools/child-installer/pelmor-child-installer");
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(installer.compare(0, program.size(), program), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, ManifestTest,
                         testing::Values(Expected{501, "57", "pelmor12mini_12108.exe"},
                                         Expected{502, "58", "pelmor12mini_x64_12108.exe"}),
                         [](const auto& info) { return std::to_string(info.param.id); });

TEST(Manifests, TheTwoBuildsAreDifferentFiles) {
  auto x86 = platform::FindResource("xml", 501), x64 = platform::FindResource("xml", 502);
  ASSERT_TRUE(x86 && x64);
  // The form of std::equal with both end iterators also copes with different lengths, which simply
  // count as unequal.
  EXPECT_FALSE(std::equal(x86->begin(), x86->end(), x64->begin(), x64->end()));
}

}  // namespace

/*
 * Checks how ReadManifest turns manifest XML into a DownloadConfig, and which error code, result
 * and needsUpdate flag come back when it refuses. A test starts from BaseSpec, changes the spec
 * before ManifestXml renders it or edits the rendered text with Replace, then passes the XML
 * through Read. Accepted input is judged by the filled config, refused input by the returned
 * ManifestError. No download takes place: the URLs are only text to be read back.
 */
#include "download/manifest.h"

#include <gtest/gtest.h>

#include "foundation/xml_parse.h"
#include "platform/win_error.h"
#include "tests/support/mirror_fixture.h"

namespace {

using testsupport::ManifestSpec;
using testsupport::ManifestXml;

const std::string kDigest = "0123456789ABCDEF0123456789ABCDEF";

// The values here are tied to the literals KeyErrorsTable searches for, such as size="2100000" and
// <url size="2">; change one and the matching Replace calls must change too.
ManifestSpec BaseSpec() {
  ManifestSpec spec;
  spec.size = 2100000;
  spec.urls = {"http://127.0.0.2:1/download/a/setup.exe",
               "http://127.0.0.7:1/download/a/setup.exe"};
  spec.fileHash = kDigest;
  // Two block digests plus the file digest give the three items behind <hash size="3"> in the
  // rendered XML.
  spec.blockHashes = {kDigest, kDigest};
  return spec;
}

// A parse failure is recorded with EXPECT, since gtest's ASSERT macros cannot be used in a
// function that returns a value; ReadManifest therefore still runs afterwards.
ManifestError Read(const std::string& xml, DownloadConfig& config,
                   const std::string& target = "/tmp/setup.exe") {
  std::shared_ptr<IXMLParse> doc;
  CreateXMLParse(doc);
  EXPECT_EQ(doc->Parse(xml.c_str(), static_cast<int>(xml.size())), 1) << xml;
  return ReadManifest(*doc, target, config);
}

// Changes the first match only. A missing search text fails the test, so a table case cannot
// quietly run on the unaltered manifest.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ManifestTest, ReadsEveryField) {
  DownloadConfig config;
  const ManifestError error = Read(ManifestXml(BaseSpec()), config);
  EXPECT_EQ(error.code, DownloadErrorCode::NoError);
  EXPECT_STREQ(config.targetPath, "/tmp/setup.exe");
  EXPECT_EQ(config.fileSize, 2100000);
  EXPECT_STREQ(config.urls[1].url, "http://127.0.0.7:1/download/a/setup.exe");
  EXPECT_TRUE(config.urls[0].valid && config.urls[1].valid);
  // Two URLs were listed, so the third slot must stay marked as unused.
  EXPECT_FALSE(config.urls[2].valid);
  EXPECT_EQ(config.fileHash, kDigest);
  EXPECT_EQ(config.blockHashes.size(), 2u);
  // BaseSpec sets no thread count, so this 2 comes from a default.
  EXPECT_EQ(config.threadsPerUrl, 2);
}

// Every case damages one spot of a manifest that is otherwise accepted, so the code points at that
// spot. Only the version cases ask for an update. A declared count above the items present is an
// item error (7 URLs declared, 2 there), while a missing count has a size error of its own.
TEST(ManifestTest, KeyErrorsTable) {
  const std::string base = ManifestXml(BaseSpec());
  // The prefix has 26 characters, so the whole URL is 1066 long.
  const std::string longUrl = "http://127.0.0.2/download/" + std::string(1040, 'a');
  struct Case {
    const char* what;
    std::string xml;
    DownloadErrorCode code;
    bool needsUpdate;
  } cases[] = {
      {"version 2", Replace(base, "version=\"1\"", "version=\"2\""),
       DownloadErrorCode::NeedUpdateDownload, true},
      {"version unreadable", Replace(base, "version=\"1\"", "version=\"x\""),
       DownloadErrorCode::ConfigLoadVersionError, true},
      {"version is the not-read value", Replace(base, "version=\"1\"", "version=\"-9999999\""),
       DownloadErrorCode::ConfigLoadVersionError, true},
      {"size missing", Replace(base, "size=\"2100000\"", ""),
       DownloadErrorCode::ConfigLoadFileSizeError, false},
      {"size 0", Replace(base, "size=\"2100000\"", "size=\"0\""),
       DownloadErrorCode::ConfigLoadFileSizeError, false},
      {"size negative", Replace(base, "size=\"2100000\"", "size=\"-5\""),
       DownloadErrorCode::ConfigLoadFileSizeError, false},
      {"url size missing", Replace(base, "<url size=\"2\">", "<url>"),
       DownloadErrorCode::ConfigLoadUrlSizeError, false},
      {"url size 7, two items", Replace(base, "<url size=\"2\">", "<url size=\"7\">"),
       DownloadErrorCode::ConfigLoadUrlError, false},
      {"url too long", Replace(base, "http://127.0.0.2:1/download/a/setup.exe", longUrl),
       DownloadErrorCode::ConfigLoadUrlError, false},
      {"hash size missing", Replace(base, "<hash size=\"3\">", "<hash>"),
       DownloadErrorCode::ConfigLoadHashSizeError, false},
      {"hash size 4, three items", Replace(base, "<hash size=\"3\">", "<hash size=\"4\">"),
       DownloadErrorCode::ConfigLoadHashError, false},
      {"lower-case digest",
       Replace(base, "item_0 value=\"0123456789ABCDEF", "item_0 value=\"0123456789abcdef"),
       DownloadErrorCode::ConfigLoadHashError, false},
      {"short digest", Replace(base, "item_2 value=\"" + kDigest, "item_2 value=\"0123"),
       DownloadErrorCode::ConfigLoadHashError, false},
  };
  for (const Case& c : cases) {
    // A fresh config per case keeps values read by an earlier case out of the next.
    DownloadConfig config;
    const ManifestError error = Read(c.xml, config);
    EXPECT_EQ(error.code, c.code) << c.what;
    EXPECT_EQ(error.needsUpdate, c.needsUpdate) << c.what;
    // The result is the same for every content error; only the code tells them apart.
    EXPECT_EQ(error.result, E_ABORT) << c.what;
  }
}

// The accepted side of the version limit; the table above covers 2, which is refused with a
// request to update.
TEST(ManifestTest, VersionZeroAndOneAreAccepted) {
  for (const char* version : {"0", "1"}) {
    ManifestSpec spec = BaseSpec();
    spec.version = version;
    DownloadConfig config;
    EXPECT_EQ(Read(ManifestXml(spec), config).code, DownloadErrorCode::NoError) << version;
  }
}

// Twelve URLs are listed, numbered 0 to 11. Reading succeeds, the tenth slot holds number 9, and
// the surplus is dropped without an error.
TEST(ManifestTest, ReadsAtMostTenUrls) {
  ManifestSpec spec = BaseSpec();
  spec.urls.clear();
  for (int i = 0; i < 12; ++i)
    spec.urls.push_back("http://127.0.0.2/download/" + std::to_string(i));
  DownloadConfig config;
  // ASSERT ends the test here on failure, so the slots are not examined after a refused read.
  ASSERT_EQ(Read(ManifestXml(spec), config).code, DownloadErrorCode::NoError);
  EXPECT_STREQ(config.urls[9].url, "http://127.0.0.2/download/9");
  for (const UrlCfg& entry : config.urls) EXPECT_TRUE(entry.valid);
}

// With no block digests the hash list holds just the file digest, which is valid and leaves
// blockHashes empty.
TEST(ManifestTest, OneDigestGivesNoBlockDigests) {
  ManifestSpec spec = BaseSpec();
  spec.blockHashes.clear();
  DownloadConfig config;
  ASSERT_EQ(Read(ManifestXml(spec), config).code, DownloadErrorCode::NoError);
  EXPECT_EQ(config.fileHash, kDigest);
  EXPECT_TRUE(config.blockHashes.empty());
}

// Pins the length limit from both sides: "/" plus 259 letters is 260 characters and is refused,
// while 259 characters pass. A bad target is the caller's argument, not manifest content, hence
// E_INVALIDARG where the table expects E_ABORT.
TEST(ManifestTest, TargetPathLongerThanItsFieldIsRefused) {
  DownloadConfig config;
  const ManifestError error = Read(ManifestXml(BaseSpec()), config, "/" + std::string(259, 'a'));
  EXPECT_EQ(error.code, DownloadErrorCode::ConfigLoadError);
  EXPECT_EQ(error.result, E_INVALIDARG);
  // Reuses the config from the refused call, so a refusal must not stop a later read into the same
  // object.
  EXPECT_EQ(Read(ManifestXml(BaseSpec()), config, std::string(259, 'a')).code,
            DownloadErrorCode::NoError);
}

}  // namespace

// The same engine over HTTPS: verification on, trusting only the test CA.
#include <gtest/gtest.h>

#include "download/engine_settings.h"
#include "tests/download/engine_harness.h"
#include "tests/support/test_ca.h"

namespace {

using enginetest::EngineTest;
using enginetest::Harness;
using testsupport::MirrorFarm;
using testsupport::MirrorFaults;

// Gives a test https mirrors with a certificate from a CA made for that test. SetUp points the
// engine at this CA, and a test can point it elsewhere before it starts a download. Mirrors speak
// TLS only when added through AddTls; a plain farm.Add gives an http one.
class TlsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string error;
    ASSERT_TRUE(ca_.Make(home_.root() / "ca", &error)) << error;
    SetCaFile(ca_.CaFile());
  }
  // A mirror without faults, only slowed down. Tests take the result and set one more field for
  // the fault they want.
  MirrorFaults Rate() {
    MirrorFaults f;
    f.rateBytesPerSecond = 3000000;
    return f;
  }
  // host is the last number of the 127.0.0.x address, so 7 stands for the CDN here as well.
  void AddTls(MirrorFarm& farm, int host, const MirrorFaults& faults) {
    farm.Add(host, faults, ca_.CertFile(), ca_.KeyFile());
  }
  // The return value isn't looked at: success and failure are both read from the engine after
  // WaitEnd.
  void Run(Harness& h, const std::string& manifest) {
    h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
    ASSERT_TRUE(h.WaitEnd());
  }

  testsupport::TestCa ca_;
};

TEST_F(TlsTest, HttpsMirrorsWithTheTestCa) {
  const auto payload = testsupport::MakePayload(2 * 1048576 + 77);
  MirrorFarm farm(home_.root() / "www", payload);
  AddTls(farm, 2, Rate());
  AddTls(farm, 3, Rate());
  AddTls(farm, 7, Rate());
  Harness h;
  Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(TargetBytes(), payload.bytes);
  const auto used = h->GetUsedUrlConfigs();
  ASSERT_EQ(used.size(), 3u);
  EXPECT_TRUE(used[0].networkNotFull);
  // The https flag request answered, its reply escaped in the log.
  EXPECT_TRUE(enginetest::LogHas("Result(1\\x0A)"));
}

// Replaces the test CA with the system's bundle, so the mirrors' certificates have no trusted
// issuer. The handshake already fails during probing, hence an error about the URLs and not about
// the transfer.
TEST_F(TlsTest, AnUntrustedCertificateIsRefused) {
  SetCaFile("/etc/ssl/certs/ca-certificates.crt");
  const auto payload = testsupport::MakePayload(100000);
  MirrorFarm farm(home_.root() / "www", payload);
  AddTls(farm, 2, {});
  AddTls(farm, 7, {});
  Harness h;
  Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
  EXPECT_EQ(h->GetState(), kDownloadFailed);
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::DownloadCheckUrlError);
  // A client that breaks off the handshake sends no HTTP request, so the mirror's list has to be
  // empty; whatever it holds is reported by path.
  for (const auto& r : farm.At(0).Requests()) ADD_FAILURE() << "request got through: " << r.path;
}

// One faulty mirror stands between two good ones. The download has to recover without reporting
// the fault as a final code of its own.
TEST_F(TlsTest, FaultsOverHttps) {
  struct Case {
    const char* what;
    MirrorFaults faults;
  } cases[3];
  cases[0] = {"cut", Rate()};
  cases[0].faults.cutAfter = 30000;
  cases[1] = {"stall", Rate()};
  cases[1].faults.stallAtByte = 30000;
  cases[2] = {"corrupt once", Rate()};
  cases[2].faults.corruptOffset = 1048576 + 5;
  // Only one delivery is spoiled, so fetching the bytes again can succeed even from the same
  // mirror.
  cases[2].faults.corruptCount = 1;
  for (const Case& c : cases) {
    // A finished target with the same bytes would end the next case without a request, and its
    // fault would go untested.
    std::filesystem::remove(Target());
    const auto payload = testsupport::MakePayload(2 * 1048576 + 3);
    MirrorFarm farm(home_.root() / "www", payload);
    AddTls(farm, 2, Rate());
    AddTls(farm, 3, c.faults);
    AddTls(farm, 4, Rate());
    Harness h;
    Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
    EXPECT_EQ(h->GetState(), kDownloadFinished) << c.what << " " << h->GetErrorName();
    EXPECT_TRUE(TargetBytes() == payload.bytes) << c.what;
    EXPECT_EQ(h.Finals().size(), 1u) << c.what;
  }
}

TEST_F(TlsTest, ManifestOverHttps) {
  const auto payload = testsupport::MakePayload(300000);
  MirrorFarm farm(home_.root() / "www", payload);
  AddTls(farm, 2, {});
  // Written after AddTls, because the manifest lists the URLs of the mirrors added so far. The
  // same https mirror then serves both the manifest and the file.
  testsupport::WriteFileBytes(farm.Root() / "download/manifest.xml",
                              ManifestXml(SpecFor(payload, farm.Urls())));
  Harness h;
  EXPECT_EQ(h->DownloadFromConfigUrl(farm.At(0).BaseUrl() + "/download/manifest.xml", Target()), 0);
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(TargetBytes(), payload.bytes);
}

}  // namespace

namespace {

// Cast to int so that it compares with a plain 0 without a signed and unsigned mismatch.
int RequestsOf(testsupport::MirrorServer& mirror) {
  return static_cast<int>(mirror.Requests().size());
}

// An https mirror that sends its client on to a plain http one: neither the probe, nor a
// range, nor the manifest fetch follows it there.
TEST_F(TlsTest, RedirectsFromHttpsNeverGoOnOverHttp) {
  const auto payload = testsupport::MakePayload(2 * 1048576);
  {
    // Every request redirected: the HEAD fails, so the mirror is not chosen.
    MirrorFarm farm(home_.root() / "www", payload);
    auto& plain = farm.Add(5, Rate());
    MirrorFaults away;
    away.redirectTo = plain.BaseUrl();
    AddTls(farm, 2, away);
    AddTls(farm, 3, Rate());
    Harness h;
    // The plain mirror has index 0 in the farm and is left out of the manifest, so a request it
    // records can only have come through the redirect. Entry 0 of GetAllUrlConfigs is therefore
    // the redirecting mirror.
    Run(h, ManifestXml(SpecFor(payload, {farm.Url(1), farm.Url(2)})));
    EXPECT_EQ(h->GetState(), kDownloadFinished);
    EXPECT_EQ(h->GetAllUrlConfigs()[0].webSize, -1);
    EXPECT_EQ(RequestsOf(plain), 0);
  }
  {
    // Only the ranges redirected: they fail and move to the other https mirror.
    std::filesystem::remove(Target());
    MirrorFarm farm(home_.root() / "www2", payload);
    auto& plain = farm.Add(5, Rate());
    MirrorFaults away = Rate();
    // HEADs are still answered in place, so this mirror passes its probe and is given ranges.
    away.getRedirectTo = plain.BaseUrl();
    AddTls(farm, 2, away);
    AddTls(farm, 3, Rate());
    Harness h;
    Run(h, ManifestXml(SpecFor(payload, {farm.Url(1), farm.Url(2)})));
    EXPECT_EQ(h->GetState(), kDownloadFinished) << h->GetErrorName();
    EXPECT_TRUE(TargetBytes() == payload.bytes);
    EXPECT_EQ(RequestsOf(plain), 0);
    int replaced = 0;
    DownloadProgress progress;
    h->GetProgress(progress);
    for (const auto& [id, item] : progress.items) replaced += item.status == E_Status_Replaced;
    EXPECT_GE(replaced, 1);
  }
  {
    // The manifest URL: three fetches fail, none of them over http.
    MirrorFarm farm(home_.root() / "www3", payload);
    auto& plain = farm.Add(5, Rate());
    // The manifest lies in the root that the plain mirror serves too and names that mirror's own
    // URL. Following the redirect would thus lead to a working download, and the error below shows
    // that it wasn't followed.
    testsupport::WriteFileBytes(farm.Root() / "download/manifest.xml",
                                ManifestXml(SpecFor(payload, {farm.Url(0)})));
    MirrorFaults away;
    away.redirectTo = plain.BaseUrl();
    AddTls(farm, 2, away);
    Harness h;
    ASSERT_EQ(h->DownloadFromConfigUrl(farm.At(1).BaseUrl() + "/download/manifest.xml", Target()),
              0);
    ASSERT_TRUE(h.WaitEnd());
    EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::ConfigDownloadError);
    EXPECT_EQ(h.Finals().size(), 1u);
    EXPECT_EQ(RequestsOf(plain), 0);
  }
}

}  // namespace

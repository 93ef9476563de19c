#include "tests/installer/roads_fixture.h"

#include <sys/stat.h>

#include "foundation/paths.h"
#include "foundation/registry.h"
#include "foundation/text_convert.h"
#include "platform/clock.h"
#include "stats/stats_settings.h"
#include "tests/support/stats_timings.h"
#include "tests/tools/stand_in_process.h"

namespace setuptest {
namespace {

// Both programs are taken from the build tree, so they must be built before a test here copies or
// runs them.
const std::string kStandIn = std::string(PELMOR_BINARY_DIR) + "/tools/product-stand-in/pelmor-product-stand-in";
const std::string kPackageTool = std::string(PELMOR_BINARY_DIR) + "/tools/make-package/pelmor-make-package";

}  // namespace

void RoadTest::SetUp() {
  DialogTest::SetUp();
  // The roads' pauses (the desktop refresh, the look at the running product) cost nothing.
  platform::SetSleepHook([](std::uint32_t) {});
  std::string error;
  // The authority comes first because the server below is constructed with its certificate and key
  // files.
  ASSERT_TRUE(ca_.Make(home_.root() / "ca", &error)) << error;
  services_ = std::make_unique<testsupport::ServiceServer>(ca_.CertFile(), ca_.KeyFile());
  // The names are the keys by which HostOf, UrlOf and Requests find these listeners later.
  for (const auto& [name, role] : {std::pair{"stats", testsupport::ServiceRole::Stats},
                                   std::pair{"profile", testsupport::ServiceRole::Profile}}) {
    testsupport::ListenerOptions options;
    options.name = name;
    options.role = role;
    ASSERT_TRUE(services_->Add(options, &error)) << name << ": " << error;
  }
  // Only the profile hosts and the authority's file are changed here. The address for reports is
  // given to each dialog in StartRoadDialog.
  StatsServices services = DefaultStatsServices();
  services.profileHost = services.profileTestHost = services_->HostOf("profile");
  services.caFile = ca_.CaFile();
  SetStatsServices(services);
  SetStatsTimings(testsupport::FastStatsTimings());
  for (const fs::path& folder : {Desktop(), UserMenu(), CommonMenu()}) fs::create_directories(folder);
}

// The dialog and its thread end first, so that nothing is still talking to the services when they
// stop or reading the settings while they are restored.
void RoadTest::TearDown() {
  DialogTest::TearDown();
  services_.reset();
  SetStatsServices(DefaultStatsServices());
  SetStatsTimings(StatsTimings{});
  platform::SetSleepHook({});
}

TestDialog& RoadTest::StartRoadDialog(bool uninstaller) {
  TestDialog& dialog = Make();
  // The qualified name calls SetupDlg's own DoInstall without virtual dispatch, so an override in
  // TestDialog cannot take the call.
  dialog.worker = [](SetupDlg& d) { d.SetupDlg::DoInstall(); };
  dialog.m_nTestStartMode = uninstaller ? 0 : -1;
  dialog.m_strTestProcessScope = StringToWString(home_.root().string());
  dialog.m_strTestStatsUrl = StatsUrl();
  // ASSERT_TRUE cannot be used in a function that returns a value, so after a failed start the
  // caller still gets the dialog.
  EXPECT_TRUE(Start(dialog));
  return dialog;
}

void RoadTest::PlaceStandIn(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::copy_file(kStandIn, path, fs::copy_options::overwrite_existing);
  fs::permissions(path, fs::perms(0755));
}

std::string RoadTest::MakePackageBytes(bool withPrograms) {
  // Each kind of package has its own folder; otherwise a bare package made after a full one would
  // pick up the programs left in the payload.
  const fs::path work = home_.root() / (withPrograms ? "package-work" : "package-work-bare");
  for (const char* program : {"Pelmor.exe", "Pelmor64.exe", "LumRepair.exe"}) {
    if (withPrograms || std::string(program) == "LumRepair.exe") PlaceStandIn(work / "payload" / program);
  }
  testsupport::WriteFileBytes(work / "payload/data/codecs.dat", "codec data");
  // A base of our own: an executable header whose bytes 32-39 are free, as the format needs.
  std::string base(512, '\0');
  // Two bytes replace two, so the length stays 512 and the other 510 bytes stay zero.
  base.replace(0, 2, "MZ");
  testsupport::WriteFileBytes(work / "base.exe", base);
  const fs::path output = work / "package.exe";
  const int exit = standin::RunProgram(
      kPackageTool, {"--payload", (work / "payload").string(), "--uninstaller", kStandIn, "--base",
                     (work / "base.exe").string(), "--output", output.string(), "--program-folder",
                     "Pelmor\\Pelmor 12", "--product-name", "Pelmor 12", "--version", "12.1.0.8"},
      {});
  EXPECT_EQ(exit, 0);
  return testsupport::ReadFileBytes(output);
}

fs::path RoadTest::WritePackage(const std::string& name, const std::string& bytes) {
  const fs::path path = home_.root() / "downloads" / name;
  testsupport::WriteFileBytes(path, bytes);
  return path;
}

fs::path RoadTest::DefaultInstallFolder() const { return home_.sysroot() / "opt/Pelmor/Pelmor 12"; }

// Tries the value as a number first and as text second; a DWORD of 1 comes back as "1". Both
// queries report success as 0.
std::optional<std::string> RoadTest::UninstallValue(const std::string& key, const char* name) const {
  CMyRegKey entry;
  if (entry.OpenEx(HKEY_LOCAL_MACHINE, (std::string(kUninstallKeyPath) + key).c_str(), KEY_READ) != 0) {
    return std::nullopt;
  }
  int value = 0;
  if (entry.QueryDwordChecked(name, value) == 0) return std::to_string(value);
  std::string text;
  if (entry.QueryString(name, text) == 0) return text;
  return std::nullopt;
}

// The pointer only has to be non-null for the deleter to run; the deleter ignores it. Keep the
// result in a variable declared after the dialog, so that it is destroyed first. The subclass flag
// is cleared because the next window needs its own subclass in OnDialogThread.
RoadTest::WindowEnd RoadTest::EndWindowFirst() {
  return WindowEnd(this, [this](void*) {
    thread_.reset();
    subclassed_ = false;
  });
}

std::string RoadTest::StatsUrl() const { return services_->UrlOf("stats") + "/api/common_json_post/"; }

std::vector<std::string> RoadTest::Reports(const std::string& recordKey) const {
  std::vector<std::string> reports;
  for (const testsupport::ServiceRequest& post : services_->Requests("stats")) {
    const auto json = post.fields.find("json_data");
    CJsonObject record;
    if (json != post.fields.end() && CJsonObject(json->second).Get(recordKey, record)) reports.push_back(json->second);
  }
  return reports;
}

CJsonObject RoadTest::LastReport(const std::string& recordKey) const {
  const std::vector<std::string> reports = Reports(recordKey);
  return reports.empty() ? CJsonObject() : CJsonObject(reports.back());
}

}  // namespace setuptest

// The package and uninstall roads under the headless display: the dialog with its real install
// worker, the simulated elevation (the Uninstall entry and the RunOnce value go to the test's
// own HKLM), the product stand-in as the product's programs, packages made by the package
// tool on a base file of our own, and the statistics stand-in recording every report.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json_object.h"
#include "tests/installer/setup_dlg_fixture.h"
#include "tests/support/service_server.h"
#include "tests/support/test_ca.h"

namespace setuptest {

namespace fs = std::filesystem;

class RoadTest : public DialogTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A dialog whose install worker is the dialog's own, whose roads end and wait for only the
  // programs below the test's folder, and whose uninstall report goes to the stand-in. It
  // starts in the uninstaller's mode when `uninstaller` is set.
  TestDialog& StartRoadDialog(bool uninstaller);

  // For a dialog of the test's own making: ends its window's thread before the dialog goes,
  // whichever way the test leaves the scope, so that the next one can start.
  using WindowEnd = std::unique_ptr<void, std::function<void(void*)>>;
  WindowEnd EndWindowFirst();

  // Copies the product stand-in to `path`, executable.
  static void PlaceStandIn(const fs::path& path);
  // A package of the package tool: the product's programs (the stand-in; left out without
  // `withPrograms`), its repair tool and a data file, with the stand-in as its uninstaller.
  std::string MakePackageBytes(bool withPrograms = true);
  fs::path WritePackage(const std::string& name, const std::string& bytes);

  // The install folder the dialog offers (Program Files/Pelmor/Pelmor 12 below the test's root).
  fs::path DefaultInstallFolder() const;
  fs::path Desktop() const { return home_.home() / "Desktop"; }
  fs::path UserMenu() const { return home_.home() / ".local/share/applications"; }
  fs::path CommonMenu() const { return home_.sysroot() / "usr/share/applications"; }
  // A value of the product's Uninstall entry as text (a DWORD in decimal); nothing when the
  // entry or the value is missing.
  std::optional<std::string> UninstallValue(const std::string& key, const char* name) const;

  std::string StatsUrl() const;
  // The "json_data" of each statistics post that carries a `recordKey` record ("uninstall",
  // "install"), in the order they came. The start report, which the dialog sends on its own
  // schedule whatever the road does, carries none.
  std::vector<std::string> Reports(const std::string& recordKey) const;
  // The last of them, parsed; empty when none came.
  CJsonObject LastReport(const std::string& recordKey) const;

  testsupport::ScopedEnv elevated_{"PELMOR_ELEVATED", "1"};
  testsupport::TestCa ca_;
  std::unique_ptr<testsupport::ServiceServer> services_;
};

}  // namespace setuptest

// The dialog's statistics object and the calls that reach it from the dialog's start, its
// threads and its painting; the install road tells it the road's steps itself (m_pStats).
#include <algorithm>
#include <limits>

#include "foundation/paths.h"
#include "foundation/system_info.h"
#include "foundation/text_convert.h"
#include "installer/install_options.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "stats/setup_stats.h"
#include "ui/lang.h"

namespace {

// Gathers the dialog's settings into one record, builds the statistics object from it and forwards
// later events to that object. CreateStatistics reads the option, source, version and origin texts
// as they stand, so OnInitDialog must fill them before it calls. The forwarding calls first test
// the object and do nothing without it. Speeds arrive as 64-bit values and are capped, so
// 3,000,000,000 is passed on as 2,147,483,647 instead of turning negative.
std::int32_t ToInt32(std::uint64_t value) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

StatsInitInfo SetupDlg::MakeStatsInitInfo(const std::string& installType) {
  StatsInitInfo info;
  info.strUuid = NewGuidString();
  info.strProductId = CfgGetProductId();
  info.strOption = m_strOption;
  info.strSource = m_strSource;
  info.strVersion = m_strStatsVersion;
  info.strLogPath =
      WStringToString(MakeDocumentsPath(PathJoin(CfgGetDataSubDirW(), u"Log"), u"install.log", false));
  info.strMakerDomain = CfgGetMakerDomain();
  info.strAppId = CfgGetAppId(IsX64());
  info.strDisplayName = CfgGetProductName();
  info.bX64Package = IsX64();
  info.bX64System = Is64BitOS();
  info.bSilent = InstallOptions::IsSilent() != 0;
  info.strInstallWay = InstallOptions::GetOnline() ? "online" : "offline";
  // Empty in uninstaller mode, where OnInitDialog runs no detection.
  info.strInstallType = installType;
  info.strLanguageCode = GetLanguageCode();
  return info;
}

std::string SetupDlg::StatsUrl() const { return m_strTestStatsUrl.empty() ? CfgGetStatsUrl() : m_strTestStatsUrl; }

void SetupDlg::CreateStatistics(const std::string& installType) {
  m_pStats = std::make_unique<SetupStats>(StatsUrl(), MakeStatsInitInfo(installType));
  m_pStats->SetAppFrom(m_strAppFrom);
}

// Without a statistics object there is nothing to deliver, and that counts as success.
bool SetupDlg::SendStartReport() { return m_pStats ? m_pStats->DeliverStartReport() : true; }

void SetupDlg::CheckUserToken(const std::string& installFolder) {
  if (!m_pStats) return;
  // With no folder there is nothing to search, yet the check is still marked as done.
  if (installFolder.empty()) {
    m_pStats->MarkCookieTokenChecked();
  } else {
    m_pStats->CheckCookieToken(installFolder);
  }
}

void SetupDlg::ReportDownloadProgress(int percent, std::uint64_t speed, std::uint64_t averageSpeed,
                                      bool backupUsed) {
  if (m_pStats) m_pStats->SetDownloadProgress(percent, ToInt32(speed), ToInt32(averageSpeed), backupUsed);
}

std::string SetupDlg::UserTokenId() { return GetUserTokenId(); }

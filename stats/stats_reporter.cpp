#include "stats/stats_keys.h"
#include "stats/stats_reporter.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "foundation/debug_switches.h"
#include "foundation/log.h"
#include "foundation/system_info.h"
#include "platform/host_profile.h"
#include "platform/locale.h"
#include "stats/report_document.h"
#include "stats/stats_settings.h"
#include "stats/web_stats_manager.h"

namespace {

// The token id of the last profile fetch, under a lock of its own. Constant-initialised.
constinit std::mutex g_userTokenIdLock;
constinit std::string g_userTokenId;

// The profile client's config for this run's identity.
WebStatsConfig ConfigFor(const std::string& domain, const std::string& productId, bool x64Package) {
  WebStatsConfig config;
  config.app_id = productId;
  config.app_platform = x64Package ? "x64" : "x86";
  config.machine_id = QueryMachineId();
  config.domain = domain;
  // The low ten bits of a Windows language id are the primary language, so regional variants fall
  // together: 0x0407 and 0x0C07 both give 0x07, hence "GER".
  switch (platform::GetHostProfile().uiLanguage & 0x3FF) {
    case 0x11: config.language = "JPN"; break;
    case 0x07: config.language = "GER"; break;
    default: config.language = "ENU"; break;
  }
  return config;
}

}  // namespace

std::string GetUserTokenId() {
  std::lock_guard guard(g_userTokenIdLock);
  return g_userTokenId;
}

void StatsReporter::SetRun(const StatsInitInfo& info) {
  std::lock_guard guard(m_lock);
  m_strDomain = info.strMakerDomain;
  m_strAppId = info.strAppId;
  m_strProductId = info.strProductId;
  m_bX64Package = info.bX64Package;
  m_strUuid = info.strUuid;
  m_strOption = info.strOption;
  m_strSource = info.strSource;
  m_strLogPath = info.strLogPath;
  m_strVersion = info.strVersion;
  m_strDisplayName = info.strDisplayName;
  m_strInstallType = info.strInstallType;
  m_strInstallWay = info.strInstallWay;
  m_strLanguageCode = info.strLanguageCode;
  m_bX64System = info.bX64System;
  m_bSilent = info.bSilent;
  // LOCALE_SENGLANGUAGE read into a 32-byte buffer: at most 31 bytes.
  m_strSystemLanguage = std::string(platform::EnglishLanguageName(platform::GetHostProfile().uiLanguage).substr(0, 31));
}

void StatsReporter::AddExtraString(const std::string& key, const std::string& value) {
  std::lock_guard guard(m_lock);
  m_mapExtraString.emplace(key, value);
}

void StatsReporter::AddExtraInt(const std::string& key, std::int32_t value) {
  std::lock_guard guard(m_lock);
  m_mapExtraInt.emplace(key, value);
}

void StatsReporter::AddExtraFields(CJsonObject& record) const {
  for (const auto& [key, value] : m_mapExtraInt) record.Add(key, value);
  for (const auto& [key, value] : m_mapExtraString) record.Add(key, value);
}

// The lock is free during the fetch, so two callers that both find no text may both fetch, and the
// later one's text stays. An empty result is stored too, which makes the next call fetch again.
std::string StatsReporter::Profile(bool refetch, const ReportBudget& budget) {
  std::string domain, appId, productId;
  bool x64 = false;
  {
    std::lock_guard guard(m_lock);
    if (!refetch && !m_strUserInfo.empty()) return m_strUserInfo;
    domain = m_strDomain;
    appId = m_strAppId;
    productId = m_strProductId;
    x64 = m_bX64Package;
  }
  std::string profile = FetchUserInfo(domain, appId, productId, x64, budget);
  std::lock_guard guard(m_lock);
  m_strUserInfo = profile;
  return profile;
}

CJsonObject StatsReporter::AppBlock(const char* installWay, StartMode startMode) {
  std::string productId, version, displayName, appId, startWay;
  bool x64Package = false;
  {
    std::lock_guard guard(m_lock);
    productId = m_strProductId;
    version = m_strVersion;
    displayName = m_strDisplayName;
    appId = m_strAppId;
    x64Package = m_bX64Package;
    startWay = m_strInstallWay;
  }
  CJsonObject app = BuildAppInfo(productId, version, displayName, appId, x64Package);
  app.Add(statskeys::kInstallWay, installWay);
  if (startMode == StartMode::Sent) app.Add(statskeys::kStartMode, startWay);
  return app;
}

CJsonObject StatsReporter::StartRecord(SilentFlag silent, const ReportBudget& budget) {
  CJsonObject record;
  {
    std::lock_guard guard(m_lock);
    record.Add(statskeys::kDataVersion, kReportDataVersion);
    record.Add(statskeys::kUuid, m_strUuid);
    record.Add(statskeys::kOption, m_strOption);
    record.Add(statskeys::kSource, m_strSource);
    record.Add(statskeys::kSystemType, m_bX64System ? "x64" : "x86");
    record.Add(statskeys::kLocaltime, LocalTimeText(StatsLocalTime()));
    record.Add(statskeys::kInstallStatus, "start");
    record.Add(statskeys::kInstallType, m_strInstallType);
    if (silent == SilentFlag::Sent) record.Add(statskeys::kSilent, FlagText(m_bSilent));
  }
  // The cookie flags are read after the token check, or after waiting for it long enough.
  WaitForTokenCheck(budget);
  std::lock_guard guard(m_lock);
  record.Add(statskeys::kHasPelmorCookie, FlagText(m_nCookieFlags & 1));
  record.Add(statskeys::kHasVantoroCookie, FlagText(m_nCookieFlags & 2));
  return record;
}

void StatsReporter::SetAppFrom(const std::string& appFrom) {
  std::lock_guard guard(m_lock);
  m_strAppFrom = appFrom;
}

std::string StatsReporter::FetchUserInfo(const std::string& domain, const std::string& appId,
                                         const std::string& productId, bool x64Package, const ReportBudget& budget) {
  {
    std::lock_guard guard(m_lock);
    m_strDomain = domain;
    m_strAppId = appId;
    m_strProductId = productId;
    m_bX64Package = x64Package;
  }
  WebStatsConfig config = ConfigFor(domain, productId, x64Package);
  if (budget.IsBounded()) config.request_budget_ms = budget.Cap(GetStatsTimings().transferTimeoutMs);
  std::shared_ptr<IWebStatsManager> client;
  if (!CreateWebStatsManager(config, client)) return {};
  client->SetLogCallback(WriteLog);
  if (!client->Init()) return {};
  client->StartCheckNewVersion();
  const std::uint32_t pollMs = GetStatsTimings().workDonePollMs;
  // The client's request ends within its own limits, so this wait ends too.
  while (!client->IsWorkDone()) std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  const std::string profile = client->GetUserInfo();
  const std::string token = client->GetTokenId();
  {
    std::lock_guard guard(g_userTokenIdLock);
    g_userTokenId = token;
  }
  client->JoinThreads();
  if (token.empty()) {
    std::lock_guard guard(m_lock);
    m_bTokenMissing = true;
  }
  return profile;
}

CJsonObject StatsReporter::BuildAppInfo(const std::string& productId, const std::string& version,
                                        const std::string& displayName, const std::string& appId, bool x64Package) {
  std::string language, appFrom;
  {
    std::lock_guard guard(m_lock);
    language = m_strLanguageCode;
    appFrom = m_strAppFrom;
  }
  CJsonObject app;
  app.Add(statskeys::kLanguage, language);
  app.Add(statskeys::kSystemVersion, GetOsName());
  app.Add(statskeys::kId, productId);
  app.Add(statskeys::kType, x64Package ? "x64" : "x86");
  app.Add(statskeys::kVersion, version);
  app.Add(statskeys::kClientId, appId);
  app.Add(statskeys::kAppName, displayName);
  app.Add(statskeys::kAppFrom, appFrom);
  app.Add(statskeys::kMachineId, QueryMachineId());
  return app;
}

CJsonObject StatsReporter::BuildUserInfo(const std::string& tokenId) {
  CJsonObject user;
  user.Add(statskeys::kMachineId, QueryMachineId());
  user.Add(statskeys::kTokenId, tokenId);
  return user;
}

int StatsReporter::CheckCookieToken(const std::string& installFolder) {
  std::string domain, productId;
  bool x64 = false;
  std::int32_t flags = 0;
  {
    std::lock_guard guard(m_lock);
    domain = m_strDomain;
    productId = m_strProductId;
    x64 = m_bX64Package;
    flags = m_nCookieFlags;
  }
  std::shared_ptr<IWebStatsManager> client;
  std::int32_t result = 0;
  if (CreateWebStatsManager(ConfigFor(domain, productId, x64), client) && client->Init()) {
    // The client works on a local copy of the flags, so m_lock stays free during the call. Result
    // and flags are then stored together under one lock.
    result = client->GetTokenFromCookies(installFolder, 0, &flags);
    std::lock_guard guard(m_lock);
    m_nCookieTokenResult = result;
    m_nCookieFlags = flags;
  }
  // Set after the results are stored and also when no client came up; otherwise StartRecord()
  // would wait its full time. The release pairs with the acquire load in WaitForTokenCheck().
  m_bTokenReportDone.store(true, std::memory_order_release);
  WriteLog("Get Token From Cookies return: %d \n", result);
  return 0;
}

void StatsReporter::MarkCookieTokenChecked() { m_bTokenReportDone.store(true, std::memory_order_release); }

void StatsReporter::WaitForTokenCheck(const ReportBudget& budget) const {
  const StatsTimings timings = GetStatsTimings();
  // With the default timings this is at most 60 steps of 500 ms, about 30 seconds. The last step
  // is cut to the remaining budget, and running out of steps is no error: the caller goes on with
  // the flags as they are.
  for (int step = 0; step < timings.tokenWaitSteps && !budget.Expired(); ++step) {
    if (m_bTokenReportDone.load(std::memory_order_acquire)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timings.tokenWaitStepMs, budget.RemainingMs())));
  }
}

bool StatsReporter::LogsDueBesidesResult() const {
  {
    std::lock_guard guard(m_lock);
    // A missing token alone is not enough: with a token-check result of 0 the debug switch
    // decides.
    if (m_bTokenMissing && m_nCookieTokenResult != 0) return true;
  }
  return IsTestTokenFromCookies();
}

// StatsReporter: the base of the statistics objects (SetupStats, OfflineSetupStats). It knows
// the run's identity, fetches the user's profile through the user-profile client, checks the
// browser-token state, builds the "app" and fallback "user_info" blocks of every report, and
// posts a finished report to the statistics service as a multipart form, with the zipped logs
// when a failure report carries them. It also holds the process-wide token id of the last
// profile fetch, which the web pages the setup opens carry.
//
// Files by role: stats_reporter.cpp (identity, profile, token check, blocks, the start record),
// report_upload.cpp (the posts), report_logs.cpp (the zipped logs); the key names stats_keys.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "foundation/json_object.h"
#include "stats/report_delivery.h"
#include "stats/stats_records.h"

class StatsReporter {
 public:
  StatsReporter(const StatsReporter&) = delete;
  StatsReporter& operator=(const StatsReporter&) = delete;

  // The app-from text of the "app" block ("official" when the settings give none). UI
  // thread, right after construction.
  void SetAppFrom(const std::string& appFrom);

  // The user-profile JSON text of the service, or empty. Sets the identity from the arguments
  // and the process-wide token id; a fetch without a token id marks the token missing for
  // the rest of the run. Any thread; blocks for the profile request, which is bounded by the
  // request limits of StatsTimings and by `budget`.
  std::string FetchUserInfo(const std::string& domain, const std::string& appId, const std::string& productId,
                            bool x64Package, const ReportBudget& budget = ReportBudget::Unbounded());
  // The "app" block without "install_way": language, system_version, id, type, version,
  // client_id, app_name, app_from, machine_id. Any thread; does not block.
  CJsonObject BuildAppInfo(const std::string& productId, const std::string& version, const std::string& displayName,
                           const std::string& appId, bool x64Package);
  // The fallback "user_info": machine_id, then token_id. Any thread; does not block.
  CJsonObject BuildUserInfo(const std::string& tokenId);
  // Posts the report to `url` + "?index=" + index: the fields "index" and "json_data", and,
  // when `uploadFile` names a regular file of the user's, "upload_type" and the file as
  // "upload_file". True only when the service answered a status below 400 with a JSON object
  // whose "result"."res" is the JSON literal true. Any thread; blocks for the post, bounded
  // as the fetch is.
  bool UploadReport(const std::string& url, const std::string& index, const std::string& json,
                    const std::string& uploadType, const std::string& uploadFile,
                    const ReportBudget& budget = ReportBudget::Unbounded());
  // The browser-token check of the token-check thread: reads the token state through a
  // user-profile client (this system reads no browser data: the result stays 0) and always
  // marks the check done. Returns 0; does not block on the network.
  int CheckCookieToken(const std::string& installFolder);
  // The token check of a run that has no install folder to look in: nothing is read, and the
  // check counts as done, so no report waits for it. Any thread; does not block.
  void MarkCookieTokenChecked();

  // Extra fields of the exit record; a key already present keeps its first value. Any thread.
  void AddExtraString(const std::string& key, const std::string& value);
  void AddExtraInt(const std::string& key, std::int32_t value);

 protected:
  StatsReporter() = default;
  ~StatsReporter() = default;

  // The derived constructors: the identity fields, this run's copy of the record and the
  // English name of the user's language.
  void SetRun(const StatsInitInfo& info);
  // This run's profile text: fetched when none is kept yet, or always with `refetch`.
  std::string Profile(bool refetch, const ReportBudget& budget);
  // The "app" block with "install_way", then the record's install way as "start_mode" when
  // asked for.
  enum class StartMode { Sent, Left };
  CJsonObject AppBlock(const char* installWay, StartMode startMode);
  // The start record of both setups, with the record's "silent" flag when asked for; the cookie
  // flags come after the wait for the token check.
  enum class SilentFlag { Sent, Left };
  CJsonObject StartRecord(SilentFlag silent, const ReportBudget& budget);
  // The extra fields, the integers and then the texts, each in key order. m_lock held.
  void AddExtraFields(CJsonObject& record) const;
  // The start record's wait for the token check: while it is not done, up to
  // StatsTimings::tokenWaitSteps steps, never beyond `budget`.
  void WaitForTokenCheck(const ReportBudget& budget) const;
  // The exit report's upload: with `logsDue`, the zipped logs go along as `resultText` and
  // the zip is deleted afterwards (kept with the debug switch "test_token_from_cookies");
  // otherwise the report goes without type and file.
  bool UploadExitReport(const std::string& url, const std::string& json, const std::string& resultText,
                        bool logsDue, const ReportBudget& budget);
  // The exit report's rule beyond the result: a missing token with a non-zero token-check
  // result, or the debug switch, also sends the logs.
  bool LogsDueBesidesResult() const;

  std::string m_strDomain;
  std::string m_strAppId;
  std::string m_strProductId;
  std::string m_strAppFrom;
  bool m_bTokenMissing = false;
  std::int32_t m_nCookieTokenResult = 0;
  bool m_bX64Package = false;
  std::int32_t m_nCookieFlags = 0;
  std::atomic<bool> m_bTokenReportDone{false};
  // Guards every member above but the flag, and the derived classes' members. Never held
  // across a request or a wait.
  mutable std::mutex m_lock;
  // This run's record as the derived classes report it (SetRun copies it), and what they keep
  // beside it.
  std::string m_strUuid;
  std::string m_strOption;
  std::string m_strSource;
  std::string m_strLogPath;
  std::string m_strVersion;
  std::string m_strDisplayName;
  std::string m_strInstallType;
  std::string m_strInstallWay;    // "online" or "offline"
  std::string m_strLanguageCode;  // the UI language's three-letter code
  bool m_bX64System = false;
  bool m_bSilent = false;
  std::string m_strSystemLanguage;
  std::string m_strUserInfo;  // the profile text of this run; empty until a fetch gave one
  std::map<std::string, std::string> m_mapExtraString;
  std::map<std::string, std::int32_t> m_mapExtraInt;
};

// A copy of the token id of the last profile fetch; empty until one returned it. Any thread.
std::string GetUserTokenId();

// Posts {"machine_id", "email", "domain"} as the form field "json_data" to `url` as it stands;
// true with the reply when the post went through, whatever the reply says.
bool PostUserInfoForm(const std::string& url, const std::string& machineId, const std::string& email,
                      const std::string& domain, std::string& reply);

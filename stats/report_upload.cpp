// The statistics service's multipart posts: the reports, the profile form, and the exit
// report's upload with its zipped logs.
#include <curl/curl.h>

#include <cstdio>

#include "foundation/debug_switches.h"
#include "foundation/json_object.h"
#include "foundation/log.h"
#include "foundation/text_convert.h"
#include "stats/report_logs.h"
#include "stats/stats_keys.h"
#include "stats/stats_reporter.h"
#include "stats/web_request.h"

namespace {

// A handle and its form, released together on every path.
struct FormPost {
  CURL* curl = curl_easy_init();
  curl_mime* mime = curl ? curl_mime_init(curl) : nullptr;
  ~FormPost() {
    curl_mime_free(mime);
    if (curl) curl_easy_cleanup(curl);
  }
  void Field(const char* name, const std::string& value) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, name);
    curl_mime_data(part, value.data(), value.size());
  }
  // Posts to `url` within `budget`; true with the reply when the service answered below 400.
  bool Post(const std::string& url, const ReportBudget& budget, std::string& reply) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    ApplyRequestOptions(curl, RequestLimitsWithin(budget));
    ReplySink sink{&reply, kStatsReplyLimit};
    CaptureBody(curl, &sink);
    return PerformRequest(curl);
  }
};

// The service's acknowledgement: {"result": {"res": true}}, names in any letter case.
bool Acknowledged(const std::string& reply) {
  CJsonObject answer(reply);
  CJsonObject result;
  bool res = false;
  return answer.IsObject() && answer.Get(statskeys::kResult, result) && result.IsObject() &&
         result.Get(statskeys::kRes, res) && res;
}

std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

bool StatsReporter::UploadReport(const std::string& url, const std::string& index, const std::string& json,
                                 const std::string& uploadType, const std::string& uploadFile,
                                 const ReportBudget& budget) {
  FormPost post;
  if (post.curl == nullptr || post.mime == nullptr) return false;
  post.Field(statskeys::kIndex, index);
  post.Field(statskeys::kJsonData, json);
  if (!uploadFile.empty()) {
    if (const auto bytes = ReadPrivateFile(uploadFile, kReportFileLimit, false)) {
      post.Field(statskeys::kUploadType, uploadType);
      curl_mimepart* part = curl_mime_addpart(post.mime);
      curl_mime_name(part, "upload_file");
      curl_mime_data(part, bytes->data(), bytes->size());
      curl_mime_filename(part, FileName(uploadFile).c_str());
      curl_mime_type(part, "application/octet-stream");
    } else {
      WriteLog("Upload file left out (missing, a link, not a regular file of the user's, or over %zu MiB): %s\n",
               kReportFileLimit >> 20, LogSafe(uploadFile).c_str());
    }
  }
  std::string reply;
  return post.Post(url + "?index=" + UrlEncode(index), budget, reply) && Acknowledged(reply);
}

bool PostUserInfoForm(const std::string& url, const std::string& machineId, const std::string& email,
                      const std::string& domain, std::string& reply) {
  CJsonObject profile;
  profile.Add(statskeys::kMachineId, machineId);
  profile.Add(statskeys::kEmail, email);
  profile.Add(statskeys::kDomain, domain);
  FormPost post;
  if (post.curl == nullptr || post.mime == nullptr) return false;
  post.Field(statskeys::kJsonData, profile.ToString());
  std::string answer;
  if (!post.Post(url, ReportBudget::Unbounded(), answer)) return false;
  reply = answer;
  return true;
}

bool StatsReporter::UploadExitReport(const std::string& url, const std::string& json, const std::string& resultText,
                                     bool logsDue, const ReportBudget& budget) {
  if (!logsDue) return UploadReport(url, statskeys::kCommonSoftInstall, json, "", "", budget);
  std::string logPath;
  {
    std::lock_guard guard(m_lock);
    logPath = m_strLogPath;
  }
  // Each attempt zips the logs afresh, so the upload carries the latest lines.
  const std::string zipPath = LogZipPath(logPath);
  const bool zipped = !logPath.empty() && ZipReportLogs(logPath, zipPath);
  const bool sent = UploadReport(url, statskeys::kCommonSoftInstall, json, resultText, zipped ? zipPath : "", budget);
  if (zipped && !IsTestTokenFromCookies()) std::remove(zipPath.c_str());
  return sent;
}

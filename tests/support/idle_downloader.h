// A downloader that does nothing and reports nothing: the base of the stand-ins that tests and
// benchmarks put where the dialog expects the engine. Override what the case needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "download/downloader.h"

namespace testsupport {

class IdleDownloader : public IDownloader {
 public:
  int DownloadFromConfigBuffer(const char*, int, std::string) override { return 0; }
  int DownloadFromConfigUrl(std::string, std::string) override { return 0; }
  int DownloadFromConfigFile(std::u16string, std::string) override { return 0; }
  int BeginDownload(DownloadConfig) override { return 0; }
  int StopDownload() override { return 0; }
  bool IsDownloading() override { return true; }
  int SetNotifyCallback(DownloadNotifyCallback) override { return 0; }
  int GetProgress(DownloadProgress&) override { return 0; }
  DownloadState GetState() override { return DownloadState{}; }
  void SetProxy(ProxySettings) override {}
  bool IsBackupUsed() override { return false; }
  DownloadErrorCode GetErrorCode() override { return DownloadErrorCode{}; }
  std::string GetErrorName() override { return {}; }
  std::string GetFailedLink() override { return {}; }
  std::string GetRepairLink() override { return {}; }
  int DuplicateVerifiedFile() override { return -1; }
  std::int32_t GetCurlResult() override { return 0; }
  std::vector<UrlCfg> GetAllUrlConfigs() override { return {}; }
  std::vector<UrlCfg> GetUsedUrlConfigs() override { return {}; }
  double GetCdnDownloadedKB() override { return 0; }
  std::vector<MirrorKB> GetMirrorDownloadedKB() override { return {}; }
  std::vector<BackupSwitch> GetBackupSwitches() override { return {}; }
};

}  // namespace testsupport

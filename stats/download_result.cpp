/*
 * Joins separate download records into one result by host name. FromUrlCfg turns each URL setting
 * into a mirror row; the overload taking vectors then folds the kilobytes and the backup switches
 * into the used rows. The overload taking a downloader feeds it the accessors' values and
 * afterwards adds what concerns the whole download: state, error and links.
 */
#include "stats/download_result.h"

namespace {

const char* ReasonWord(BackupSwitchReason reason) {
  switch (reason) {
    case kBackupSwitchRepair: return "repair";
    case kBackupSwitchStall: return "timeOut";
    case kBackupSwitchFail: return "fail";
    case kBackupSwitchSplit: return "success_new";
  }
  return "";
}

MirrorStat FromUrlCfg(const UrlCfg& cfg) {
  MirrorStat stat;
  stat.strUrl = cfg.url;
  stat.bValid = cfg.valid;
  stat.nPingTime = cfg.pingTime;
  stat.strHost = cfg.host;
  stat.bNotFull = cfg.networkNotFull;
  stat.bPingOk = cfg.pingOk;
  stat.llCfgSize = cfg.expectedSize;
  stat.llWebSize = cfg.webSize;
  return stat;
}

}  // namespace

DownloadResultInfo MakeDownloadResultInfo(const std::vector<UrlCfg>& all, const std::vector<UrlCfg>& used,
                                          const std::vector<MirrorKB>& kilobytes,
                                          const std::vector<BackupSwitch>& switches) {
  DownloadResultInfo info;
  for (const UrlCfg& cfg : all) info.vecAllMirrors.push_back(FromUrlCfg(cfg));
  for (const UrlCfg& cfg : used) {
    MirrorStat stat = FromUrlCfg(cfg);
    // The first record for the host wins; a host without a record keeps the row's initial amount.
    for (const MirrorKB& record : kilobytes) {
      if (record.host == stat.strHost) {
        stat.llDownloadedKB = record.kilobytes;
        break;
      }
    }
    for (const BackupSwitch& record : switches) {
      if (record.host != stat.strHost) continue;
      const std::string word = ReasonWord(record.reason);
      // Each word is listed once, with a trailing comma: stall, fail, stall for one host gives
      // "timeOut,fail,".
      if (stat.strSwitchReasons.find(word) == std::string::npos) stat.strSwitchReasons += word + ",";
      // The three flags gather over all used mirrors, so one matching switch sets them for the
      // whole download. A switch whose host is not among the used mirrors leaves them alone.
      info.bFailUsedBackup |= record.reason == kBackupSwitchFail;
      info.bTimeoutUsedBackup |= record.reason == kBackupSwitchStall;
      info.bSplitUsedBackup |= record.reason == kBackupSwitchSplit;
    }
    info.vecUsedMirrors.push_back(std::move(stat));
  }
  // The engine records a repair with an empty host, which matches no mirror by host: any
  // repair record means the repair used the backup server.
  for (const BackupSwitch& record : switches) info.bRepairUsedBackup |= record.reason == kBackupSwitchRepair;
  return info;
}

DownloadResultInfo MakeDownloadResultInfo(IDownloader& downloader) {
  DownloadResultInfo info =
      MakeDownloadResultInfo(downloader.GetAllUrlConfigs(), downloader.GetUsedUrlConfigs(),
                             downloader.GetMirrorDownloadedKB(), downloader.GetBackupSwitches());
  info.dBackupCdnKB = downloader.GetCdnDownloadedKB();
  // Any state but finished counts as no success.
  info.bSuccess = downloader.GetState() == kDownloadFinished;
  info.nErrorCode = static_cast<std::int32_t>(downloader.GetErrorCode());
  info.strErrorName = downloader.GetErrorName();
  info.nCurlResult = downloader.GetCurlResult();
  info.strFailedLink = downloader.GetFailedLink();
  info.strRepairLink = downloader.GetRepairLink();
  return info;
}

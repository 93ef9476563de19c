// The install worker: downloading the product's installer with the download engine, telling
// the statistics how it went, and handing the proved file on to the child-installer step (or
// putting the dialog on the error page with its retry).
#include <unistd.h>

#include <cstdio>

#include "archive/resource_text.h"
#include "download/downloader.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/text_convert.h"
#include "installer/install_road.h"
#include "installer/path_checks.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "installer/setup_globals.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/window/message_box.h"
#include "stats/download_result.h"
#include "stats/setup_stats.h"
#include "ui/common_dlg.h"
#include "ui/lang.h"

namespace {

constexpr std::chrono::milliseconds kDownloadPoll{1000};
constexpr std::uint32_t kAfterDownloadMs = 2000;
constexpr std::uint32_t kBeforeInstallerMs = 1000;

bool IsFinalState(DownloadState state) {
  return state == kDownloadNeedUpdate || state == kDownloadFailed || state == kDownloadFinished;
}

}  // namespace

bool SetupDlg::LoadDownloadManifest(std::string& text) {
  return LoadResourceText(IsX64() ? 502 : 501, u"xml", text) && !text.empty();
}

IDownloader* SetupDlg::NewDownloader() {
  IDownloader* downloader = nullptr;
  return CreateDownloader(&downloader) ? downloader : nullptr;
}

void SetupDlg::DoInstall() {
  if (m_pStats) m_pStats->OnInstallBegin();
  if (!PackagePath().empty()) {
    InstallFromPackage();
    return;
  }

  // The target: "<product>(<version>).exe" in the product's folder under Downloads. The engine
  // makes it 0600 in a folder only the user may write; a path it could only cut is refused.
  const std::u16string targetWide =
      MakeDownloadsPath(CfgGetDataSubDirW(), DownloadTargetName(CfgGetProductName(), m_strVersion).c_str(), true);
  const std::string target = platform::NativePath(targetWide);
  if (target.empty() || target.size() >= kPathCapacity) {
    WriteLog("Download target path too long: %s\n", LogSafe(targetWide).c_str());
    ShowPage(E_Page_DownloadError);
    return;
  }

  IDownloader* downloader = nullptr;
  {
    std::lock_guard lock(m_mxDownloader);
    if (m_pDownloader) ReleaseDownloaderAsync(m_pDownloader);
    m_pDownloader = nullptr;
    downloader = NewDownloader();
    m_pDownloader = downloader;
  }
  if (!downloader) {
    WriteLog("SetupDlg::DoInstall pDownload = NULL.\n");
    ShowPage(E_Page_DownloadError);
    return;
  }
  if (m_pStats) m_pStats->OnDownloadStart();

  // Cleared before the download starts: a file already present ends it before the start call
  // returns, and its notify must not be lost. A retry starts on the download page again.
  g_downloadDone = false;
  m_bDownloadFinished = false;
  m_nDownloadPercent = 0;
  downloader->SetNotifyCallback([gate = m_notifyGate](std::int32_t code, std::uint32_t value, std::intptr_t extra) {
    std::lock_guard lock(gate->mx);
    return gate->dialog ? gate->dialog->OnDownloadNotify(code, value, extra) : 1;
  });
  // Released on its own thread: the worker never waits for the engine's threads.
  auto release = [&] {
    std::lock_guard lock(m_mxDownloader);
    if (m_pDownloader == downloader) m_pDownloader = nullptr;
    ReleaseDownloaderAsync(downloader);
  };
  std::string manifest;
  if (!LoadDownloadManifest(manifest)) {
    release();
    ShowPage(E_Page_DownloadError);
    return;
  }
  ManifestFacts facts;
  ReadManifestFacts(manifest, facts);  // a manifest it cannot read fails in the engine too

  downloader->DownloadFromConfigBuffer(manifest.data(), static_cast<int>(manifest.size()), target);
  g_downloadStartTick = platform::GetTickCount();

  // The engine's activity flag alone does not end the wait (it is clear between the manifest
  // and the transfers); the final notify does, or the engine idle in a final state.
  for (;;) {
    if (!downloader->IsDownloading() && (g_downloadDone || IsFinalState(downloader->GetState()))) break;
    m_bBackupMirrorUsed = downloader->IsBackupUsed();
    if (m_bClosing) break;
    WaitWake(kDownloadPoll, [&] { return g_downloadDone && !downloader->IsDownloading(); });
  }
  g_downloadSeconds = static_cast<int>((platform::GetTickCount() - g_downloadStartTick) / 1000u);

  // A setup that closes during the download ends it: nothing more is reported, so the exit
  // report tells of a download that was cut off.
  if (m_bClosing || !Pause(kAfterDownloadMs)) {
    downloader->StopDownload();
    release();
    return;
  }
  if (g_downloadAlreadyPresent) g_downloadSeconds = 1;

  const DownloadState state = downloader->GetState();
  WriteLog("Download Finish Result : %s(%d).\n", state == kDownloadFinished ? "succeed" : "failed",
           static_cast<int>(state));
  // The statistics read the engine as the download left it, before the stop.
  if (m_pStats) m_pStats->OnDownloadEnd(MakeDownloadResultInfo(*downloader));
  m_bBackupMirrorUsed = downloader->IsBackupUsed();
  // What will run is the very file the engine proved, through its own descriptor.
  const int proved = state == kDownloadFinished ? downloader->DuplicateVerifiedFile() : -1;
  downloader->StopDownload();
  release();
  const std::string manifestCopy = target + ".cfg";
  if (IsFilePath(AnsiToWideCounted(manifestCopy))) unlink(manifestCopy.c_str());

  if (state == kDownloadFinished && proved >= 0 && IsFilePath(targetWide) && !facts.md5.empty()) {
    WriteLog("Begin install...\n");
    ReleaseProvedInstaller();
    m_nProvedInstaller = proved;
    m_strInstallerMd5 = facts.md5;
    SetPackagePath(targetWide);
    {
      PaintGuard guard(*this);
      SetPage(E_Page_Installing);
      m_ePage = E_Page_Installing;
      m_eAnim = E_Anim_Ripple;
    }
    Wake();
    if (!Pause(kBeforeInstallerMs)) {
      ReleaseProvedInstaller();
      return;
    }
    RunDownloadedInstaller();
    return;
  }
  if (proved >= 0) close(proved);
  if (state == kDownloadNeedUpdate) {
    WriteLog("Download Failed. App need update.\n");
    platform::MessageBox(nullptr, GetLangString(E_Lang_InstallerOutdated), u"ERROR", platform::MB_OK);
  } else {
    WriteLog("Download Failed. Show retry.\n");
  }
  ShowPage(E_Page_DownloadError);
}

int SetupDlg::OnDownloadNotify(int code, std::uint32_t value, std::intptr_t extra) {
  switch (code) {
    case kNotifyWritten:
      if (const std::optional<int> percent = DownloadPercent(value, extra)) {
        m_nDownloadPercent = *percent;
        char line[64];
        std::snprintf(line, sizeof line, "Current Download Pos : %d.\n", *percent);
        DebugOutput(line);
      }
      break;
    case kNotifyFailed:
      g_downloadDone = true;
      std::fputs("\nDownload Failed!!\n", stdout);
      Wake();
      break;
    case kNotifyFinished:
      std::fputs("\nDownload Finish!!\n", stdout);
      m_bDownloadFinished = true;
      if (extra == 1) g_downloadAlreadyPresent = true;
      g_downloadDone = true;
      Wake();
      break;
    default:
      break;
  }
  return 1;
}

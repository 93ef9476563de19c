// The dialog's start (WM_INITDIALOG) in its steps, the version text, and the background threads
// it starts: the repaint thread, the start report and the token check.
#include <cctype>

#include "archive/resource_text.h"
#include "foundation/log.h"
#include "foundation/registry.h"
#include "foundation/system_info.h"
#include "foundation/text_convert.h"
#include "installer/install_options.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "platform/resources.h"
#include "platform/thread.h"
#include "platform/window/window.h"
#include "ui/lang.h"
#include "ui/static_ctrl.h"

namespace {

constexpr char kFallbackVersion[] = "1.0.0.1";
constexpr std::size_t kResourceStringCapacity = 260;

// A version word is one to four numbers joined by dots, and fits the data block's field.
bool IsVersionWord(const std::string& word) {
  if (word.empty() || word.size() >= 32) return false;
  int pieces = 0;
  std::size_t start = 0;
  while (start <= word.size()) {
    const std::size_t dot = std::min(word.find('.', start), word.size());
    if (dot == start) return false;  // an empty piece: "", "1..2", ".1", "1."
    for (std::size_t i = start; i < dot; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
    }
    ++pieces;
    start = dot + 1;
  }
  return pieces <= 4;
}

// Identifiers never reach the log in the clear: the first four characters, then stars.
std::string MaskIdentifier(const std::string& id) {
  if (id.size() <= 4) return std::string(id.size(), '*');
  return id.substr(0, 4) + std::string(id.size() - 4, '*');
}

std::string StringResource(int id) {
  std::string text;
  if (!ResourceBytesToText(platform::FindResource("string", id), text)) return {};
  if (text.size() >= kResourceStringCapacity) text.resize(kResourceStringCapacity - 1);
  return text;
}

}  // namespace

int SetupDlg::OnInitDialog(HWND hwnd) {
  // 1. Mode, size and page. This product always starts as the installer.
  m_bInstallerMode = m_nTestStartMode >= 0 ? m_nTestStartMode : 1;
  if (m_bInstallerMode) {
    m_nWidth = 622;
    m_nHeight = 405;
    m_ePage = E_Page_Welcome;
    m_bStoreInstall = IsStoreInstall();
  } else if (CfgHasUninstallSurvey()) {
    m_nWidth = 750;
    m_nHeight = 568;
    m_ePage = E_Page_UninstallWelcome;
  } else {
    m_nWidth = 622;
    m_nHeight = 405;
    m_ePage = E_Page_Welcome;
  }
  // 2. Store the window, size it by DPI, centre it.
  CommonDlg::OnInitDialog(hwnd);
  // 3, 4. Title and icon.
  platform::SetWindowText(hwnd, StringToWString(CfgGetProductName() + " Installer"));
  if (const auto bytes = platform::FindResource("icon", 107)) {
    if (auto icon = platform::DecodePng(*bytes)) {
      m_icon = std::make_unique<platform::Bitmap>(std::move(*icon));
      const LPARAM handle = reinterpret_cast<LPARAM>(m_icon.get());
      platform::SendMessage(hwnd, WM_SETICON, ICON_BIG, handle);
      platform::SendMessage(hwnd, WM_SETICON, ICON_SMALL, handle);
    }
  }
  // 5, 6. The package path of the settings; the text language.
  SetPackagePath(InstallOptions::GetPackagePath());
  InitLanguage(CfgGetProductNameW().c_str(), 0);
  // 7. Where the setup came from.
  const std::u16string appFrom = InstallOptions::GetAppFrom();
  if (!appFrom.empty()) {
    WideToOem(appFrom, m_strAppFrom);
  } else {
    m_strAppFrom = StringResource(1500);
  }
  // 8. The painters' fonts.
  m_hFontLarge = MakeFont(22, FontUnit::Points, GetUiFontName());
  m_hFontSmall =
      MakeFont(14, FontUnit::Pixels, IsJapaneseSystem() ? GetUiFontName() : GetDefaultFontFace());
  // 9, 10. The animation state; the data block.
  PrepareAnimation();
  FillPackageInfoFromConfig();
  // 11, 12. The option flags; the machine.
  ReadCfgFlag();
  WriteLog("Serial number is: %s", MaskIdentifier(QueryMachineId()).c_str());
  // 13. The controls.
  CreateControls();
  // 14. The version text.
  std::string version, edition;
  if (GetVersionText(version, edition)) {
    if (m_pEditionText) {
      m_pEditionText->SetText(StringToWString(edition).c_str());
      m_pEditionText->SetVisible(!edition.empty());
    }
    m_packageInfo.SetText(PackageInfoBlock::Text::Version, version);
    m_strVersion = version;
    m_strStatsVersion.clear();
    for (char c : version) {
      if (c != '.') m_strStatsVersion += c;
    }
  } else {
    m_strVersion = kFallbackVersion;
  }
  // 15, 16. The setup's own file name; the repaint thread.
  ParseSetupFileName(m_strOption, m_strSource);
  StartRepaintThread();
  // 17, 18. Install type and the statistics object.
  std::string installType;
  if (m_bInstallerMode) {
    installType = InstallTypeText(m_installTypeDetector.Detect());
    WriteLog("Install type %s.\n", installType.c_str());
  }
  CreateStatistics(installType);
  // 19, 20. The start report and the token check.
  m_startReportThread = platform::Thread::Start([this] { StartReportThreadProc(this); });
  if (m_bInstallerMode) {
    m_tokenCheckThread = platform::Thread::Start([this] { TokenCheckThreadProc(this); });
  }
  // 21. A parent process that follows the progress (never asked for by this product).
  if (InstallOptions::GetUseParentMapping()) {
    if (OpenParentMapping(InstallOptions::GetParentMappingName())) {
      WriteLog("Create Shared Memory success!\n");
    } else {
      WriteLog("Create Shared Memory fail! %d \n", errno);
    }
  }
  // 22. A silent run starts at once; otherwise the countdown runs.
  if (InstallOptions::IsSilent()) {
    if (InstallOptions::GetMode() == 0) {
      OnBtnInstall();
    } else if (InstallOptions::GetMode() == 1) {
      OnBtnUninstall();
    }
  } else if (InstallOptions::GetMode() == 0 && m_bInstallerMode) {
    platform::SetTimer(hwnd, kTimerAutoInstall, 1000);
  }
  return 1;
}

void SetupDlg::ReadCfgFlag() {
  const std::string key = MakeRegistryKeyName(m_packageInfo.GetText(PackageInfoBlock::Text::ProgramFolder));
  // Read-only, and only a 4-byte REG_DWORD counts: any other value leaves the flag at -1.
  CMyRegKey entry;
  const std::string path = std::string(kUninstallKeyPath) + key;
  if (entry.OpenEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) == 0) {
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (platform::reg::QueryValue(entry.key(), "cfg_flag", &type, &data) == 0 &&
        type == REG_DWORD && data.size() == 4) {
      int value = 0;
      if (platform::reg::DwordOut(data, value) == 0) m_nCfgFlag = value;
    }
  }
  WriteLog("Read Setup Cfg Flag : %d, root(%s), key(%s).\n", m_nCfgFlag.load(),
           LogSafe(key).c_str(), "cfg_flag");
}

bool SetupDlg::GetVersionText(std::string& version, std::string& edition) {
  std::string text;
  if (!LoadResourceText(IsX64Package() ? 504 : 503, u"txt", text)) {
    WriteLog("Get version error!!\n");
    return false;
  }
  std::string date;
  if (!ParseVersionText(text, version, edition, date)) {
    if (text.size() > 5) WriteLog("Version text without a version: %s\n", LogSafe(text).c_str());
    return false;
  }
  // Cut to its field when longer.
  if (!date.empty()) m_packageInfo.SetText(PackageInfoBlock::Text::Date, date);
  return true;
}

bool SetupDlg::ParseVersionText(const std::string& text, std::string& version,
                                std::string& edition, std::string& date) {
  if (text.size() <= 5) return false;
  std::vector<std::string> words;
  SplitString(words, text, " ");
  if (words.empty() || !IsVersionWord(words[0])) return false;
  std::u16string wide = StringToWString(text);
  ReplaceAllW(wide, u"official", GetLangString(E_Lang_Official));
  if (IsProductNameInVersionText()) wide = CfgGetProductNameW() + u" " + wide;
  WideToOem(wide, edition);
  version = words[0];
  date.clear();
  if (words.size() >= 3) {
    for (char c : words[2]) {
      if (c != '(' && c != ')') date += c;
    }
  }
  return true;
}

void SetupDlg::StartRepaintThread() {
  if (!m_repaintThread) {
    m_repaintThread = platform::Thread::Start([this] { RepaintThreadProc(this); });
  }
}

bool SetupDlg::RepaintThreadRunning() const {
  return m_repaintThread && !m_repaintThread->WaitFor(0);
}

bool SetupDlg::AnimationThreadRunning() const {
  return m_animationThread && !m_animationThread->WaitFor(0);
}

void SetupDlg::StartAnimationThread() {
  if (AnimationThreadRunning()) return;
  // One animation thread at a time; one that has ended is joined and started again.
  if (m_animationThread) m_animationThread->Join();
  m_animationThread = platform::Thread::Start([this] { AnimationThreadProc(this); });
}

void SetupDlg::StartInstallWorker() {
  std::lock_guard lock(m_mxWorkers);
  // Workers that have ended are let go; the rest are joined when the dialog goes.
  std::erase_if(m_installWorkers, [](const auto& worker) { return worker->WaitFor(0); });
  if (auto worker = platform::Thread::Start([this] { DoInstallThreadProc(this); })) {
    m_installWorkers.push_back(std::move(worker));
  }
}

void SetupDlg::StopDrawing() {
  m_bClosing = true;
  Wake();
  if (m_repaintThread) m_repaintThread->Join();
  if (m_animationThread) m_animationThread->Join();
}

int RepaintThreadProc(SetupDlg* dialog) {
  if (!dialog) return 0;
  while (!dialog->m_bClosing) {
    {
      CommonDlg::PaintGuard guard(*dialog);
      dialog->m_bScheduledPaint = true;
      dialog->OnPaint();
      dialog->m_bScheduledPaint = false;
    }
    int period = 200;
    if (dialog->m_ePage == E_Page_Installing) period = 10;
    if (dialog->m_ePage == E_Page_UninstallWelcome) period = 500;
    dialog->WaitWake(std::chrono::milliseconds(period), [] { return false; });
  }
  return 0;
}

int StartReportThreadProc(SetupDlg* dialog) {
  // The statistics' delivery rule makes the tries (10, 500 ms apart) and bounds them all.
  if (dialog) dialog->SendStartReport();
  return 0;
}

int TokenCheckThreadProc(SetupDlg* dialog) { return dialog ? dialog->RunTokenCheck() : 0; }

int AnimationThreadProc(SetupDlg* dialog) {
  if (dialog) dialog->AnimationLoop();
  return 0;
}

int DoInstallThreadProc(SetupDlg* dialog) {
  if (!dialog) return -1;
  dialog->DoInstall();
  return 0;
}

int ExitReportThreadProc(SetupDlg* dialog) { return dialog ? dialog->DoExitReport() : 0; }

int UninstallThreadProc(SetupDlg* dialog) {
  if (!dialog) return -1;
  dialog->UninstallWork();
  return 0;
}

// The package road: installing from a package file instead of downloading (never taken by this
// product's settings, whose package path is empty). The install worker's branch runs here from
// the Install command to the finish page: the product's programs are closed, further files are
// moved aside, the package is unpacked with its progress on the install page, the links are
// replaced, the main program runs with its install switches and the Uninstall entry is written;
// or, when a restart is needed first, the restart road with its RunOnce entry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "archive/package_unpack.h"
#include "archive/unpack_result.h"
#include "foundation/folders.h"
#include "foundation/icon_cache.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/process.h"
#include "foundation/proved_launch.h"
#include "foundation/registry.h"
#include "foundation/shortcuts.h"
#include "foundation/system_info.h"
#include "foundation/text_convert.h"
#include "installer/install_options.h"
#include "installer/install_road.h"
#include "installer/path_checks.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "installer/setup_globals.h"
#include "platform/command_line.h"
#include "platform/file_stream.h"
#include "platform/launcher.h"
#include "platform/private_files.h"
#include "stats/setup_stats.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/skin_message_box.h"

namespace {

constexpr char16_t kInstallerTemp[] = u"InstallerTemp";
constexpr char16_t kUninstaller[] = u"uninstall.exe";
constexpr std::uint32_t kEstimatedSize = 227016;
constexpr std::uint32_t kEstimatedSize2 = 229986;

// YYYYMMDD from the block's date text: "DD/MM/YYYY" (the product's version text) or
// "YYYY-MM-DD" (any one-character separators); empty for any other form.
std::string InstallDateText(const std::string& date) {
  const auto digits = [&date](std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
      if (date[i] < '0' || date[i] > '9') return false;
    }
    return true;
  };
  if (date.size() != 10) return {};
  if (digits(0, 2) && digits(3, 2) && digits(6, 4) && !digits(2, 1) && !digits(5, 1)) {
    return date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2);
  }
  if (digits(0, 4) && digits(5, 2) && digits(8, 2) && !digits(4, 1) && !digits(7, 1)) {
    return date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2);
  }
  return {};
}

// The folder itself, reached by name without following a link in its last place.
int OpenFolderNoFollow(const std::u16string& folder) {
  return ::open(platform::NativePath(folder).c_str(),
                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void LogMoveError(int error, const std::u16string& from, const std::u16string& to) {
  WriteLog("MoveFileEx error : %p. old=%s, new=%s\n",
           reinterpret_cast<void*>(static_cast<std::uintptr_t>(error)), LogSafe(from).c_str(),
           LogSafe(to).c_str());
}

}  // namespace

std::u16string LinkDescription(const std::u16string& linkName, int textId) {
  // The text carries its leading blank in some tables and not in others.
  const std::u16string text = GetLangString(textId);
  return linkName + (text.starts_with(u' ') ? text : u" " + text);
}

void SetupDlg::InstallFromPackage() {
  const std::u16string package = PackagePath();
  const std::u16string installFolder = InstallPath();
  // Nothing to download: the install page, with the ripple, shows the unpack's progress (the
  // download page would show a download that never comes).
  m_bDownloadFinished = true;
  ShowPage(E_Page_Installing);
  m_eAnim = E_Anim_Ripple;
  if (m_pStats) m_pStats->OnInstallerStart();
  WriteLog("Do Install File : %s", LogSafe(package).c_str());
  TerminateProductProcesses(m_strTestProcessScope);
  const std::u16string mainExe = PackageMainExeName();
  OnInstallFolderKnown(installFolder, mainExe);
  WriteLog("Install Path : %s", LogSafe(installFolder).c_str());
  const bool previous = HasPreviousProduct();
  const bool newInstall = IsNewInstall(installFolder);
  TerminateProductProcesses(m_strTestProcessScope);
  WriteLog("Begin depack file.\n");

  bool restart = false;
  if (!ProcessBeforeInstall(installFolder, restart)) WriteLog("process Before Install Error.\n");
  m_bRestartNeeded = restart;
  if (restart) {
    TakeRestartRoad(package);
    return;
  }

  const long result = InstallPackageFile(package, installFolder);
  WriteLog("Install File Result %0X", static_cast<unsigned>(result));
  if (result < 0) {
    // The unpack's failure event has shown its box already.
    WriteLog("Install File FAILED error code = %0X, last error = %d.\n", static_cast<unsigned>(result),
             GetUnpackErrorCode());
    ShowPage(E_Page_Finish);
    if (m_pStats) m_pStats->OnInstallerEnd(false, GetUnpackErrorCode(), GetUnpackErrorName(), false);
    return;
  }

  m_nProgress = 1000;
  const std::u16string programFolder = GetUnpackProgramPath();
  const std::u16string linkName = StringToWString(MakeDisplayName(CfgGetProductName()));
  const std::string version = m_packageInfo.GetText(PackageInfoBlock::Text::Version);
  WriteLog("Create Icons for %s", IsX64() ? "x64" : "x86");
  ShortcutInfo info;
  info.installFolder = programFolder;
  info.mainExeName = mainExe;
  info.linkName = linkName;
  info.homePageUrl = StringToWString(CfgGetHomePageUrl() + version);
  bool runAfter = false;
  {
    PaintGuard guard(*this);
    info.desktop = (InstallOptions::IsSilent() && (m_nCfgFlag & 1)) ||
                   (m_pChkDesktop && m_pChkDesktop->GetCheck());
    runAfter = m_pChkRunAfter && m_pChkRunAfter->GetCheck();
  }
  info.startMenu = info.commonMenu = IsStoreInstall();
  if (!InstallOptions::GetAllowDesktopIcon()) info.desktop = false;

  // The links of an earlier install; the desktop link is simply replaced.
  if (IsPlainFolderName(linkName)) {
    for (int round = 0; round < 3; ++round) {
      DeleteStartMenuFolder(linkName);
      DeleteShortcutLink(linkName + u".lnk", ShortcutKind::QuickLaunch);
      DeleteShortcutLink(linkName + u".lnk", ShortcutKind::PinnedTaskbar);
    }
  }
  CreateShortcuts(info);
  for (int round = 0; round < 3; ++round) RefreshDesktopIconCache();
  WriteLog("Refresh Icons Finish.");

  m_strInstallId = RandomHexId();
  m_bShowThankYou = IsStoreInstall() ? false : ShowFinishWebPage(newInstall, previous) != 0;
  WriteLog("New : %d\n", newInstall ? 1 : 0);
  if (m_pStats) {
    m_pStats->OnInstallerEnd(true, GetUnpackErrorCode(), GetUnpackErrorName(), m_bShowThankYou);
  }

  restart = m_bRestartNeeded;
  RunMainExe(programFolder, mainExe, newInstall, restart);
  m_bRestartNeeded = restart;
  WriteLog("UpdateCtrlStatus(AfterInstall)");
  ShowPage(E_Page_Finish);

  WriteUninstallEntry();
  m_eAnim = E_Anim_Finished;
  for (int round = 0; round < 3; ++round) ShowPage(E_Page_Finish);
  WriteLog("Finish(AfterInstall)");
  if (m_pStats) {
    m_pStats->OnInstallerEnd(true, GetUnpackErrorCode(), GetUnpackErrorName(), m_bShowThankYou);
  }

  if (InstallOptions::IsSilent()) {
    g_autoRunApp = false;
    if (InstallOptions::GetRunAppAfterSilent()) LaunchProduct(u" --installmode --runapp");
    CloseWithReason("silent");
  } else if (runAfter) {
    g_autoRunApp = true;
    LaunchProduct(u" --installmode --runapp");
    CloseWithReason("auto_run_app");
  } else {
    g_autoRunApp = false;
  }
}

void SetupDlg::TakeRestartRoad(const std::u16string& packagePath) {
  // The restart is offered, never forced: "later" leaves it to the user, and the RunOnce
  // entry runs the package again after whichever restart comes.
  const int answer = ShowSkinConfirmBox(m_hWnd, CfgGetProductNameW(), GetLangString(E_Lang_RestartRequired),
                                        GetLangString(E_Lang_RestartNow), GetLangString(E_Lang_No));
  SetProgress(1, 1000);
  ShowPage(E_Page_Finish);
  std::string name = CfgGetProductName();
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  name += "_Once";
  // Quoted, so that a path with blanks runs as one program.
  const std::string command = platform::QuotedArgument(WideToUtf8(packagePath));
  const int written = SetRunOnceValue(name.c_str(), command.c_str());
  WriteLog("Add Run Once : Rel = %d, path(%s)", written, LogSafe(command).c_str());
  if (m_pStats) {
    m_pStats->OnInstallerEnd(true, GetUnpackErrorCode(), GetUnpackErrorName(), m_bShowThankYou);
  }
  if (answer == kBoxIdButton1) RebootSystem();
  CloseWithReason("restart");
}

bool SetupDlg::ProcessBeforeInstall(const std::u16string& installFolder, bool& restartNeeded) {
  restartNeeded = false;
  const std::u16string temp = PathJoin(installFolder, kInstallerTemp);
  if (!installFolder.empty() && !temp.empty()) DeleteFolderTree(temp);
  const std::vector<std::u16string> extra = CfgGetExtraFileList();
  int folderFd = -1;
  int tempFd = -1;
  if (!installFolder.empty() && !temp.empty() && CreateDirectories(installFolder)) {
    folderFd = OpenFolderNoFollow(installFolder);
    // Made in the folder it was just deleted from (one that could not be deleted whole is
    // used as it is); a link put in its place is never moved into.
    if (folderFd >= 0) {
      const bool made = ::mkdirat(folderFd, "InstallerTemp", 0700) == 0;
      tempFd = ::openat(folderFd, "InstallerTemp", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (made && tempFd >= 0) ::fchmod(tempFd, platform::FolderModeFor(WideToUtf8(temp)));
    }
  }
  WriteLog("Begin move file of delay remove.\n");
  WriteLog("move file %d\n", static_cast<int>(extra.size()));
  for (const std::u16string& name : extra) {
    const std::u16string from = PathJoin(installFolder, name);
    const std::u16string to = PathJoin(temp, name);
    struct stat info;
    if (folderFd < 0 || !IsPlainFolderName(name) ||
        ::fstatat(folderFd, platform::NativePath(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    const std::string native = platform::NativePath(name);
    // Within the install folder's file system, never replacing what is there.
    if (tempFd < 0) {
      LogMoveError(ENOENT, from, to);
    } else if (::renameat2(folderFd, native.c_str(), tempFd, native.c_str(), RENAME_NOREPLACE) != 0) {
      LogMoveError(errno, from, to);
    }
  }
  if (tempFd >= 0) ::close(tempFd);
  if (folderFd >= 0) ::close(folderFd);
  WriteLog("end move file of delay remove.\n");
  return true;
}

long SetupDlg::InstallPackageFile(const std::u16string& packagePath, const std::u16string& installFolder) {
  // The unpack's events drive the install page's progress: 0 resets, 100 sets the percentage,
  // 2 shows the failure box, 1 completes.
  const ArchiveEventCallback events = [this](std::int32_t type, std::uint32_t value, std::int32_t) {
    SetProgress(type, static_cast<int>(value));
    return 0;
  };
  // A folder too long for a path is refused by the unpacker's folder step, never cut.
  const long result = UnpackPackage(packagePath.c_str(), events, installFolder.c_str(), true, true);
  WriteLog("Install File Result %0X", static_cast<unsigned>(result));
  return result;
}

void SetupDlg::DeleteProductFiles(const std::u16string& installFolder) {
  if (installFolder.empty()) return;
  // What cannot be deleted is most likely running: it is ended, and goes with the folder.
  for (const std::u16string& name : DeleteFolderEntries(installFolder, CfgGetExtraFileList())) {
    TerminateProcessByName(name, m_strTestProcessScope.empty() ? nullptr : m_strTestProcessScope.c_str());
  }
}

void SetupDlg::OnInstallFolderKnown(const std::u16string&, const std::u16string&) {}

bool SetupDlg::NeedRestartForExitCode(std::uint32_t) { return false; }

std::string SetupDlg::MainExeParameters(const MainExeSwitches& s) {
  std::string parameters = "/install";
  if (!s.silent) {
    if (s.joinPlanChecked) parameters += " /add_plan";
    if (!s.installId.empty()) parameters += " /ID:" + s.installId;
  } else if (s.joinPlanWhenSilent) {
    parameters = "/install  /add_plan";
  }
  if (s.newInstall) parameters += " /new ";
  parameters += " --app-from " + (s.appFrom.empty() ? std::string("official") : platform::QuoteArgument(s.appFrom));
  // The option and source come from the setup's file name, which anyone may choose.
  if (const std::string option = CommandLineSafe(s.option); !option.empty()) parameters += " /option:" + option;
  if (const std::string source = CommandLineSafe(s.source); !source.empty()) parameters += " /source:" + source;
  if (s.downloadSeconds > 0) parameters += " /time:" + std::to_string(s.downloadSeconds) + " ";
  return parameters;
}

std::uint32_t SetupDlg::StartInstalledElevated(const std::u16string& program, const std::string& parameters,
                                              platform::ChildProcess& child) {
  // Opened and checked first, and what runs is what was opened: a program another user could
  // have put in the install folder never runs as root.
  std::string why;
  const int fd = OpenInstalledProgram(program, why);
  if (fd < 0) {
    WriteLog("Not started: %s\n", LogSafe(why).c_str());
    return ERROR_ACCESS_DENIED;
  }
  platform::LaunchRequest request;
  request.program = platform::NativePath(program);
  request.args = platform::SplitCommandLine(parameters);
  request.verb = platform::LaunchVerb::RunAs;
  request.programFd = fd;
  const std::uint32_t result = LaunchAsOpened(request, child);
  close(fd);
  return result;
}

std::uint32_t SetupDlg::RunElevatedAndWaitHidden(const std::u16string& program, const std::string& parameters,
                                                 std::uint32_t waitMs) {
  platform::ChildProcess child;
  if (StartInstalledElevated(program, parameters, child) != 0 || !child.IsValid()) return 0;
  if (child.Wait(waitMs) != platform::kWaitObject0) {
    EndAtBound(child, platform::NativePath(program));
    return 0;
  }
  return child.ExitCode();
}

void SetupDlg::EndAtBound(const platform::ChildProcess& child, const std::string& name) {
  const std::string safe = LogSafe(name);
  WriteLog("%s still runs at its bound: ending it", safe.c_str());
  if (const std::uint32_t error = child.End(platform::kEndWaitMs)) {
    WriteLog("%s could not be ended (%u)", safe.c_str(), error);
  }
}

bool SetupDlg::RunMainExe(const std::u16string& installFolder, const std::u16string& mainExeName, bool newInstall,
                          bool& restartNeeded) {
  const std::u16string path = PathJoin(installFolder, mainExeName);
  WriteLog("Run MainExe.exe /install");
  if (!IsFilePath(path)) {
    WriteLog("Run exe failed. main exe con't found\n.");
    restartNeeded = false;  // nothing ran that could ask for one
    return false;
  }
  MainExeSwitches switches;
  switches.silent = InstallOptions::IsSilent();
  switches.joinPlanWhenSilent = InstallOptions::GetJoinPlanWhenSilent();
  {
    PaintGuard guard(*this);
    switches.joinPlanChecked = m_pChkJoinPlan && m_pChkJoinPlan->GetCheck();
  }
  switches.installId = m_strInstallId;
  switches.newInstall = newInstall;
  switches.appFrom = m_strAppFrom;
  switches.option = m_strOption;
  switches.source = m_strSource;
  switches.downloadSeconds = g_downloadSeconds;
  const std::string parameters = MainExeParameters(switches);
  WriteLog("Run Install Params: %s.\n", LogSafe(parameters).c_str());
  const std::uint32_t exitCode = RunElevatedAndWaitHidden(
      path, parameters, static_cast<std::uint32_t>(GetMainExeWaitSeconds()) * 1000u);
  restartNeeded = NeedRestartForExitCode(exitCode);
  return true;
}

void SetupDlg::WriteUninstallEntry() {
  const std::string key = UninstallKeyName();
  // The name comes from the product's texts: it must name one key below the Uninstall list.
  if (!IsPlainFolderName(StringToWString(key))) {
    WriteLog("Uninstall entry refused: %s\n", LogSafe(key).c_str());
    return;
  }
  const std::u16string programFolder = GetUnpackProgramPath();
  const std::u16string mainExe = PackageMainExeName();
  const std::string version = m_packageInfo.GetText(PackageInfoBlock::Text::Version);
  const std::string date = m_packageInfo.GetText(PackageInfoBlock::Text::Date);
  const std::string help = m_packageInfo.GetText(PackageInfoBlock::Text::HelpAddress);
  const std::string displayName =
      IsStoreInstall() ? CfgGetStoreProductName()
                       : MakeDisplayName(m_packageInfo.GetText(PackageInfoBlock::Text::ProductName)) + " (" + date + ")";
  const std::string uninstaller = platform::QuotedArgument(WStringToString(PathJoin(programFolder, kUninstaller)));
  const char* entry = key.c_str();
  SetUninstallString(entry, "DisplayIcon", WStringToString(PathJoin(programFolder, mainExe)).c_str());
  SetUninstallString(entry, "Version", version.c_str());
  SetUninstallString(entry, "DisplayVersion", version.c_str());
  SetUninstallString(entry, "DisplayName", displayName.c_str());
  SetUninstallDword(entry, "EstimatedSize", kEstimatedSize);
  SetUninstallString(entry, "HelpLink", help.c_str());
  SetUninstallString(entry, "InstallDate", InstallDateText(date).c_str());
  SetUninstallString(entry, "InstallLocation", WStringToString(programFolder).c_str());
  SetUninstallDword(entry, "NoModify", 1);
  SetUninstallDword(entry, "NoRepair", 1);
  SetUninstallString(entry, "Publisher", CfgGetPublisher().c_str());
  SetUninstallString(entry, "QuietUninstallString", (uninstaller + " /SILENT").c_str());
  SetUninstallDword(entry, "sEstimatedSize2", kEstimatedSize2);
  SetUninstallString(entry, "UninstallString", uninstaller.c_str());
  SetUninstallString(entry, "URLInfoAbout", help.c_str());
  SetUninstallString(entry, "URLUpdateInfo", help.c_str());
  if (!InstallOptions::IsSilent()) {
    SetUninstallDword(entry, "cfg_flag", static_cast<std::uint32_t>(m_nCfgFlag.load()));
    WriteLog("Write Setup Cfg Flag : %d, root(%s), key(%s).\n", m_nCfgFlag.load(), LogSafe(key).c_str(), "cfg_flag");
  }
}

void SetupDlg::CreateShortcuts(const ShortcutInfo& info) {
  const std::u16string mainExe = PathJoin(info.installFolder, info.mainExeName);
  const std::u16string uninstaller = PathJoin(info.installFolder, kUninstaller);
  ShortcutLink program;
  program.target = mainExe;
  program.workingFolder = info.installFolder;
  program.name = info.linkName;
  program.description = LinkDescription(info.linkName, E_Lang_Application);
  if (info.desktop) {
    program.kind = ShortcutKind::Desktop;
    CreateShortcutLink(program);
    WriteLog("Create DESKTOP Icons Finish.");
  }
  // The uninstaller and the home page in a Programs menu's folder of the product. A web link
  // is the browser opener with the address.
  const auto menuLinks = [&](ShortcutKind kind) {
    ShortcutLink remove;
    remove.target = uninstaller;
    remove.workingFolder = info.installFolder;
    remove.name = GetLangString(E_Lang_UninstallProduct);
    remove.kind = kind;
    remove.subFolder = info.linkName;
    remove.description = LinkDescription(info.linkName, E_Lang_UninstallApplication);
    CreateShortcutLink(remove);
    ShortcutLink web;
    web.target = u"xdg-open";
    web.arguments = StringToWString(platform::QuoteArgument(WideToUtf8(info.homePageUrl)));
    web.icon = u"text-html";
    web.name = GetLangString(E_Lang_ProductOnline);
    web.kind = kind;
    web.subFolder = info.linkName;
    web.description = LinkDescription(info.linkName, E_Lang_Homepage);
    CreateShortcutLink(web);
  };
  if (info.startMenu) {
    menuLinks(ShortcutKind::UserPrograms);
    WriteLog("Create START_MENU Icons Finish.");
  }
  if (info.commonMenu) {
    menuLinks(ShortcutKind::CommonPrograms);
    WriteLog("Create COMMON_MENU Icons Finish.");
  }
  program.subFolder = info.linkName;
  for (ShortcutKind kind : {ShortcutKind::UserPrograms, ShortcutKind::CommonPrograms}) {
    program.kind = kind;
    CreateShortcutLink(program);
  }
}

void SetupDlg::DeleteShortcuts(const std::u16string& linkName) {
  // The name says which links are the product's: one that could name another place removes
  // nothing.
  if (!IsPlainFolderName(linkName)) {
    WriteLog("Link name refused: %s\n", LogSafe(linkName).c_str());
    return;
  }
  for (int round = 0; round < 3; ++round) {
    DeleteStartMenuFolder(linkName);
    for (ShortcutKind kind : {ShortcutKind::Desktop, ShortcutKind::QuickLaunch, ShortcutKind::PinnedTaskbar}) {
      DeleteShortcutLink(linkName + u".lnk", kind);
    }
  }
  WriteLog("End delete Icon.");
}

bool SetupDlg::CreateShortcutLink(const ShortcutLink& link) {
  const auto text = [](const std::u16string& s) { return s.empty() ? nullptr : s.c_str(); };
  return CreateShortcut(link.target.c_str(), link.workingFolder.c_str(), link.name.c_str(),
                        static_cast<unsigned>(link.kind), text(link.subFolder),
                        text(link.description), text(link.icon), text(link.arguments)) == S_OK;
}

void SetupDlg::DeleteShortcutLink(const std::u16string& fileName, ShortcutKind kind) {
  DeleteShortcut(static_cast<unsigned>(kind), fileName);
}

// The settings that choose how a run of the setup behaves. Nothing sets them: the setup reads no
// command line and no settings file, so the defaults are the values of every run and put it on
// the online install road. One process-wide record, built before main and never written after.
#pragma once

#include <string>
#include <string_view>

class InstallOptions {
 public:
  constexpr InstallOptions() = default;

  static int IsSilent();
  static int GetMode();  // 0 install, 1 uninstall
  static const char16_t* GetPackagePath();
  static int GetRunAppAfterSilent();
  static int GetShowWindow();
  static int GetAllowDesktopIcon();
  static int GetShowFinishPage();
  static int GetOnline();
  static int GetJoinPlanWhenSilent();
  static int GetUseParentMapping();
  static std::u16string GetParentMappingName();
  static std::u16string GetAppFrom();
  static std::u16string GetInstallPath();

  int m_bSilent = 0;                 // no countdown or confirmations, install at once
  int m_nMode = 0;                   // 0 install, 1 uninstall
  std::u16string m_strPackagePath;   // install from this package instead of downloading
  int m_bRunAppAfterSilent = 0;      // start the product after a silent package install
  int m_bShowWindow = 1;             // 0 keeps the dialog hidden
  int m_bAllowDesktopIcon = 1;       // 0 suppresses the package road's desktop shortcut
  int m_bShowFinishPage = 1;         // 0 suppresses the thank-you web page
  int m_bOnline = 0;                 // the statistics' install way: 1 "online", 0 "offline"
  int m_bJoinPlanWhenSilent = 1;     // a silent package install joins the experience programme
  int m_bUseParentMapping = 0;       // report progress into a parent process's section
  std::u16string m_strParentMappingName;
  std::u16string m_strAppFrom;       // where the setup came from; "winstore": a store install
  std::u16string m_strInstallPath;   // install folder of silent runs
};

extern const InstallOptions g_installOptions;

// True when the app-from text is exactly "winstore" (case-sensitive).
bool IsStoreAppFrom(std::u16string_view appFrom);
// IsStoreAppFrom of the settings' app-from text.
bool IsStoreInstall();

/*
 * Hands out the fields of one constant process-wide record through static getters, and tests its
 * app-from text for a store install. The record is const and constant-initialised, so the getters
 * need no lock and no set-up call first.
 */
#include "installer/install_options.h"

// Constant-initialised, so even code that runs before main reads the defaults.
constinit const InstallOptions g_installOptions;

int InstallOptions::IsSilent() { return g_installOptions.m_bSilent; }
int InstallOptions::GetMode() { return g_installOptions.m_nMode; }
// Points into the record's own string, which is never changed, so callers may keep the pointer
// while the program runs but must not free it.
const char16_t* InstallOptions::GetPackagePath() { return g_installOptions.m_strPackagePath.c_str(); }
int InstallOptions::GetRunAppAfterSilent() { return g_installOptions.m_bRunAppAfterSilent; }
int InstallOptions::GetShowWindow() { return g_installOptions.m_bShowWindow; }
int InstallOptions::GetAllowDesktopIcon() { return g_installOptions.m_bAllowDesktopIcon; }
int InstallOptions::GetShowFinishPage() { return g_installOptions.m_bShowFinishPage; }
int InstallOptions::GetOnline() { return g_installOptions.m_bOnline; }
int InstallOptions::GetJoinPlanWhenSilent() { return g_installOptions.m_bJoinPlanWhenSilent; }
int InstallOptions::GetUseParentMapping() { return g_installOptions.m_bUseParentMapping; }
std::u16string InstallOptions::GetParentMappingName() { return g_installOptions.m_strParentMappingName; }
std::u16string InstallOptions::GetAppFrom() { return g_installOptions.m_strAppFrom; }
std::u16string InstallOptions::GetInstallPath() { return g_installOptions.m_strInstallPath; }

bool IsStoreAppFrom(std::u16string_view appFrom) { return appFrom == u"winstore"; }

// An empty app-from text, the default, makes this false.
bool IsStoreInstall() { return IsStoreAppFrom(g_installOptions.m_strAppFrom); }

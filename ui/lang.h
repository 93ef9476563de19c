// Every text the user sees, looked up by id in built-in tables: English, which also fills every
// gap, and fifteen other languages. "__PRODUCT_NAME__" in a text becomes the product's display
// name; "XXX" stands for a number that the caller puts in.
#pragma once

#include <cstdint>
#include <string>

#include "deployment_config.h"

enum LangStringId : std::int32_t {
  E_Lang_ClickToInstall = 0,
  E_Lang_Custom = 1,
  E_Lang_Accept = 2,
  E_Lang_UserLicenseAgreement = 3,
  E_Lang_CreateDesktopShortcut = 4,
  E_Lang_CreateStartMenuShortcut = 5,
  E_Lang_AutoRunOnStartup = 6,
  E_Lang_Join = 7,
  E_Lang_UserExperienceProgram = 8,
  E_Lang_StartProduct = 9,
  E_Lang_ConfirmQuitInstall = 10,
  E_Lang_OK = 11,
  E_Lang_Cancel = 12,
  E_Lang_OtherAppRunning = 13,
  E_Lang_TryAgain = 14,
  E_Lang_ForceClose = 15,
  E_Lang_CreateQuickLaunchIcon = 16,
  E_Lang_SelectFolderPrompt = 17,
  E_Lang_WhatsNew = 18,
  E_Lang_Yes = 19,
  E_Lang_No = 20,
  E_Lang_Installing = 21,
  E_Lang_Abort = 22,
  E_Lang_ConfirmUninstall = 23,
  E_Lang_Uninstall = 24,
  E_Lang_KeepPersonalConfig = 25,
  E_Lang_Uninstalling = 26,
  E_Lang_UninstallComplete = 27,
  E_Lang_Finish = 28,
  E_Lang_RemoveConfiguration = 29,
  E_Lang_ConfirmRemoveProduct = 30,
  E_Lang_XpNotSupported = 31,
  E_Lang_VistaNotSupported = 32,
  E_Lang_OsNotSupported = 33,
  E_Lang_InvalidInstallPath = 34,
  E_Lang_NotEnoughSpace = 35,
  E_Lang_Only64BitGet32Bit = 36,
  E_Lang_Only64Bit = 37,
  E_Lang_Uninstall2 = 38,
  E_Lang_UninstallApplication = 39,
  E_Lang_Application = 40,
  E_Lang_Online = 41,
  E_Lang_Homepage = 42,
  E_Lang_RestartRequired = 43,
  E_Lang_RestartNow = 44,
  E_Lang_DownloadFailed = 45,
  E_Lang_InstallerOutdated = 46,
  E_Lang_Downloading = 47,
  E_Lang_CheckingData = 48,
  E_Lang_GatheringDownloadInfo = 49,
  E_Lang_ProductOnline = 50,
  E_Lang_UninstallProduct = 51,
  E_Lang_Launch = 52,
  E_Lang_AutoInstallCountdown = 53,
  E_Lang_DownloadingSetupFile = 54,
  E_Lang_StartAfterInstall = 55,
  E_Lang_Official = 56,
  E_Lang_BuyNow = 57,
  E_Lang_Continue = 58,
  E_Lang_Remove = 59,
  E_Lang_MoreInfo = 60,
  E_Lang_SurveyQuestion = 61,
  E_Lang_SurveyOther = 62,
  E_Lang_SurveyPrice = 63,
  E_Lang_SurveyCannotOpen = 64,
  E_Lang_SurveyHardToUse = 65,
  E_Lang_SurveyJustUninstall = 66,
  E_Lang_SurveyConversionQuality = 67,
  E_Lang_SurveyFunctions = 68,
  E_Lang_SurveyCannotDownload = 69,
  E_Lang_SurveyDownloadSpeed = 70,
  E_Lang_SurveyOffer1 = 71,
  E_Lang_SurveyOffer2 = 72,
  E_Lang_SurveyUserGuide = 73,
  E_Lang_SurveyHardwareAccel = 74,
  E_Lang_ProductRunning = 75,
  E_Lang_CloseInstancesPrompt = 76,
  E_Lang_ProductRunning2 = 77,
  E_Lang_CloseInstancesPrompt2 = 78,
  E_Lang_UninstallSucceeded = 79,
  E_Lang_UninstallFailed = 80,
  E_Lang_SecondsLeft = 81,
  E_Lang_ThanksForUsing = 82,
  E_Lang_MoreApps = 83,
  E_Lang_PromoApp1 = 84,
  E_Lang_PromoApp2 = 85,
  E_Lang_PromoApp3 = 86,
  E_Lang_PromoApp4 = 87,
  E_Lang_UacHint = 88,
  E_Lang_UacSafeHint = 89,
  E_Lang_ContinueInstallPrompt = 90,
  E_Lang_ConfirmCancelInstall = 91,
};

inline constexpr int kLangStringCount = 92;

// One text of a language table.
struct LangEntry {
  std::int32_t id;
  const char16_t* text;
};

// Chooses the UI language: `langId` when its low word is set, else the system's UI language;
// the debug ini's "setup_test_language" overrides both. Loads the texts over English and
// records the name, code and layout widths. `productName` (null keeps "Demo") replaces
// "__PRODUCT_NAME__"; only the first name given is kept. Called again, it chooses afresh and
// forgets the finished texts, but pointers handed out earlier stay valid. Returns 1.
int InitLanguage(const char16_t* productName, int langId);

// The finished text of `id` in the chosen language ("UnKnow" for an id without a text, and
// for every id before InitLanguage). The pointer stays valid for the rest of the process.
const char16_t* GetLangString(int id);
// The same from the English texts; the uninstall survey reports the English answer.
const char16_t* GetEnglishLangString(int id);

// The chosen language's three-letter code for reports ("ENU", "GER", ...) and English name;
// empty before InitLanguage.
std::string GetLanguageCode();
std::string GetLanguageName();

// The chosen language's layout width `index` (0 to 5) for the first page; 0 outside that
// range and before InitLanguage.
int GetLanguageMetric(int index);

// True when the system's UI language (not the chosen one) is Japanese.
bool IsJapaneseSystem();

// Writes the table's (id, text) pairs into the chosen-language map in order; a later pair
// replaces an earlier one with the same id.
void ApplyLanguageTable(const LangEntry* table, int count);

// The web host that the download-failed and out-of-date texts (45, 46) name; a painter that
// shows another host replaces this text.
inline constexpr char16_t kLangWebHost[] = u"" PELMOR_WEB_HOST;

// SetupDlg: the setup's one main window and the object that carries the whole run: its pages,
// state flags, controls, timers and threads, and every step of the install road. The object the
// entry point creates is the product's subclass PelmorSetupDlg (pelmor_setup_dlg.h).
//
// One header, the work in files by role:
//   setup_dlg.cpp                 object, message hook, command and timer dispatch, SetPage
//   setup_dlg_start.cpp           OnInitDialog, version text, the background threads
//   setup_dlg_layout.cpp          controls and layout of the installer and uninstaller pages
//   setup_dlg_paint.cpp           page painting, the download ring and figures
//   setup_dlg_ripple.cpp          the animation thread and its frames
//   setup_dlg_survey.cpp          survey list and recommendation tiles
//   setup_dlg_commands.cpp        custom-area commands, mouse dispatch, progress setters
//   setup_dlg_install_type.cpp    install type and previous installation
//   setup_dlg_names.cpp           the data block and the product's names
//   setup_dlg_tracking.cpp        tracking parameters of the web pages, opening them
//   setup_dlg_stats.cpp           the calls into the statistics
//   setup_dlg_install_start.cpp   the install button, the countdown, the checks
//   setup_dlg_install_download.cpp  the install worker's download phase
//   setup_dlg_child_installer.cpp   the downloaded installer and its progress section
//   setup_dlg_finish.cpp          the thank-you page and starting the product
//   setup_dlg_page_shots.cpp      a screenshot of every page (PELMOR_SCREENSHOT_DIR)
//   setup_dlg_closing.cpp         closing, exit report and token check
//   setup_dlg_package_road.cpp    installing from a package file
//   setup_dlg_processes.cpp       ending the product's running programs before either road
//   setup_dlg_uninstall_road.cpp  the uninstaller's road
//
// Threads. The user-interface thread runs the hook, the commands, the timers and the pump's
// painting. The repaint thread calls OnPaint on its own schedule, the animation thread renders
// frames, the install worker switches pages. Every field they share is atomic; the shared
// strings (install and package path) go through a lock. Painting and page switches are
// serialised by the painting lock of CommonDlg; the animation's working frame has a lock of its
// own, always taken after the painting lock, never before it. No thread but the dialog's calls
// into the window system in a way that waits for the dialog's thread while holding either lock.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archive/package_info_block.h"
#include "installer/install_type.h"
#include "installer/product_config.h"
#include "installer/shortcut_info.h"
#include "installer/speed_meter.h"
#include "platform/canvas/bitmap.h"
#include "platform/canvas/damage.h"
#include "platform/shared_section.h"
#include "ui/common_ctrl.h"
#include "ui/common_dlg.h"
#include "ui/skin.h"
#include "ui/wnd_shadow.h"

class ButtonCtrlEx;
class ButtonColorCtrlEx;
class ButtonColorWithTitleCtrl;
class CheckButtonCtrl;
class CheckButtonCtrlEx;
class HyLinkCtrlEx;
class StaticCtrl;
class ProcessCtrl;
class IDownloader;
namespace platform {
class ChildProcess;
}
class OfflineSetupStats;
struct StatsInitInfo;
class SetupStats;
namespace platform {
class ChildProcess;
class Font;
class Thread;
}  // namespace platform

enum SetupPage : int {
  E_Page_Welcome = 0,           // options, install button, auto-install countdown
  E_Page_Installing = 1,        // download progress, then install progress with the ripple
  E_Page_Finish = 2,            // the main button starts the product (or restarts)
  E_Page_DownloadError = 3,     // the main button reads "Try Again" and retries
  E_Page_UninstallWelcome = 4,  // uninstaller: survey and recommendation lists
  E_Page_Uninstalling = 5,
  E_Page_UninstallDone = 6,
  E_Page_UninstallFailed = 7,
};

// What the animation thread draws; 2 draws as E_Anim_Ripple, any other value as E_Anim_Idle.
enum AnimState : int {
  E_Anim_Idle = 0,
  E_Anim_Ripple = 1,
  E_Anim_Finished = 3,
  E_Anim_Starting = 4,
};

// Command ids of the dialog's controls.
inline constexpr int kIdBtnClose = 1612;
inline constexpr int kIdBtnMinimize = 1613;
inline constexpr int kIdBtnInstall = 1614;
inline constexpr int kIdChkCustom = 1615;
inline constexpr int kIdChkAccept = 1616;
inline constexpr int kIdLnkLicense = 1617;
inline constexpr int kIdBtnBrowse = 1619;
inline constexpr int kIdChkDesktop = 1620;
inline constexpr int kIdChkJoinPlan = 1622;
inline constexpr int kIdLnkUserExperience = 1623;
inline constexpr int kIdChkKeepConfig = 1624;
inline constexpr int kIdBtnUninstall = 1625;
inline constexpr int kIdBtnCancel = 1626;
inline constexpr int kIdBtnFinish = 1627;
inline constexpr int kIdChkRunAfter = 1631;
inline constexpr int kIdSurveyGroup = 1000;
inline constexpr int kIdTileGroup = 2000;

// Timer ids.
inline constexpr WPARAM kTimerAutoInstall = 1;        // 1000 ms, the countdown
inline constexpr WPARAM kTimerUninstallCountdown = 100;
inline constexpr WPARAM kTimerChildProgress = 101;    // 500 ms, the child installer's progress

// The survey's free text: what its box takes, and what the uninstall report reads of it.
inline constexpr int kSurveyCommentLimit = 780;

// One expanding ring of the ripple.
struct RippleRing {
  int radius = 0;
  std::uint32_t birth = 0xFFFFFFFF;  // tick at creation
  float alpha = 0.05f;
  std::uint32_t colour = 0x999999;
};

// One row of the uninstall survey. The controls are the dialog's; the row only points at them.
struct SurveyListItem {
  CheckButtonCtrlEx* control = nullptr;  // id textId + 1000, group 1000
  SurveyReason reason;
  RECT itemRect{};
  StaticCtrl* detailText = nullptr;      // kind bit 2
  ButtonCtrlEx* actionButton = nullptr;  // kind bit 4; id textId + 1100, group 1000
  HyLinkCtrlEx* link = nullptr;          // kind bit 8; id textId + 1100, group 1000
  HWND editBox = nullptr;                // kind bit 1
  RECT editRect{};
};

// One recommendation tile.
struct RecommendListItem {
  ButtonColorWithTitleCtrl* tile = nullptr;  // id 2001 + index, group 2000
  std::u16string url;
};

// What the product's main program is told after a package install (SetupDlg::MainExeParameters).
struct MainExeSwitches {
  bool silent = false;
  bool joinPlanWhenSilent = false;  // the settings' choice for a silent run
  bool joinPlanChecked = false;     // the Join box, when it exists
  std::string installId;
  bool newInstall = false;
  std::string appFrom;
  std::string option;  // from the setup's own file name
  std::string source;  // from the setup's own file name
  int downloadSeconds = 0;
};

// The pauses the dialog makes. Tests shorten them; nothing else changes them.
struct SetupTimings {
  std::chrono::milliseconds stillFrame{300};        // after a start or idle frame
  std::chrono::milliseconds progressEnd{200};       // after a completed or failed progress
  std::chrono::milliseconds repairCheck{100};       // between two looks at the repair tool
};

class SetupDlg : public CommonDlg {
 public:
  SetupDlg();
  // Stops and joins every thread the dialog started, then frees what it owns.
  ~SetupDlg() override;
  // Sets the closing flag, wakes every wait and joins every thread the dialog started. A
  // subclass whose overrides run on those threads calls it first in its own destructor.
  void StopThreads();

  // ---- Virtual operations, in the order of the class's table.
  int OnInitDialog(HWND hwnd) override;
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  INT_PTR OnCommand(WPARAM wparam, LPARAM lparam) override;
  void OnPaint() override;
  // Attaches the dialog's own drop shadow, shown; refused when the window has one already.
  void OnCreate() override;
  virtual void CreateShortcuts(const ShortcutInfo& info);
  virtual void DeleteShortcuts(const std::u16string& linkName);
  virtual bool RunMainExe(const std::u16string& installFolder, const std::u16string& mainExeName,
                          bool newInstall, bool& restartNeeded);
  virtual bool RunUninstaller(bool fullRemoval, const std::u16string& installFolder,
                              const std::u16string& mainExeName, bool& restartNeeded);
  // An HRESULT: negative on failure.
  virtual long InstallPackageFile(const std::u16string& packagePath,
                                  const std::u16string& installFolder);
  virtual void UninstallWork();
  virtual void OnTimer(WPARAM id);
  virtual bool IsNewInstallByRegistry();
  virtual int OnClose();
  virtual int DoExitReport();
  virtual int RunTokenCheck();
  virtual bool ProcessBeforeInstall(const std::u16string& installFolder, bool& restartNeeded);
  virtual void DeleteProductFiles(const std::u16string& installFolder);
  virtual std::string MakeRegistryKeyName(const std::string& name);
  virtual std::string MakeDisplayName(const std::string& name);
  virtual std::string GetPackageProductName();
  virtual std::string GetOldInstallPath();
  virtual int ShowFinishWebPage(int newInstall, int previousProduct);
  virtual void LaunchProduct(const std::u16string& arguments);
  virtual void OnInstallFolderKnown(const std::u16string& installFolder,
                                    const std::u16string& mainExeName);
  virtual bool IsNewInstall(const std::u16string& folder);
  virtual bool NeedRestartForExitCode(std::uint32_t exitCode);
  virtual bool HasPreviousProduct();
  virtual bool CheckInstallCondition();
  virtual bool IsSupportedOS();
  virtual std::u16string GetDefaultInstallFolder();
  virtual int GetDisplayProgress(int progress) { return progress; }
  // The install worker's body (DoInstallThreadProc). Virtual so that tests stand a worker of
  // their own in for the install road.
  virtual void DoInstall();

  // ---- Pages (setup_dlg.cpp).
  // Re-lays the controls for `page`; does not change m_ePage. Takes the painting lock. The
  // welcome page and the uninstaller's pages show or hide edit boxes, which waits for the
  // dialog's thread: those only on that thread; the other pages from any thread.
  void SetPage(SetupPage page);
  // The one page setter: m_ePage := page and SetPage, under one hold of the painting lock.
  void ShowPage(SetupPage page);
  COLORREF GetBackgroundColor() const;
  // "微软雅黑" in the installer mode, the default face "ArialMT" otherwise.
  const char16_t* GetUiFontName() const;
  void OnBtnMinimize();

  // ---- Start (setup_dlg_start.cpp).
  // The version ("12.1.0.8") and edition texts of resource 503 or 504; false when missing, of
  // five characters or fewer, or when the version word is not digits and dots.
  bool GetVersionText(std::string& version, std::string& edition);
  // The rules of GetVersionText for a text at hand; `date` is the third word without its
  // parentheses (empty when there is none).
  static bool ParseVersionText(const std::string& text, std::string& version,
                               std::string& edition, std::string& date);

  // ---- Layout (setup_dlg_layout.cpp).
  void CreateControls();
  void CreateCustomAreaControls();
  // Opens or closes the custom-install area (175 pixels at 96 DPI below the base height).
  void ShowCustomArea(bool shown);

  // ---- Painting (setup_dlg_paint.cpp). Each runs under the painting lock.
  void PaintWelcomePage();
  void PaintDownloadPage(bool error);
  void PaintInstallPage();
  void PaintFinishPage();
  void PaintUninstallWelcomePage();
  void PaintUninstallPages();
  // The download ring for m_nDownloadPercent into `frame` (W x H pixels, background included).
  void DrawCircularProgress(platform::Bitmap& frame);

  // ---- Ripple animation (setup_dlg_ripple.cpp).
  void PrepareAnimation();
  void AnimationLoop();
  // Each renders into the working frame and takes the frame lock itself.
  void DrawRippleFrame();
  void DrawStartFrame();
  void DrawIdleFrame();
  void DrawFinishFrame();
  // Brings the working frame into the back buffer the animation thread writes and marks it
  // ready for the painter.
  void CopyFrameToBackBuffer();
  int GetLayoutValue124() const { return 124; }
  int GetLayoutValue356() const { return 356; }

  // ---- Survey list and tiles (setup_dlg_survey.cpp).
  void CreateSurveyList();
  void LayoutSurveyList();
  void OnSurveyListCommand(int id);
  void ShowSurveyPanel(bool shown);
  void CreateRecommendList();
  void OnRecommendListCommand(int id);
  void ShowProgressPanel(bool shown);
  void ShowResultPanel(bool shown);

  // ---- Commands, mouse, progress (setup_dlg_commands.cpp).
  void OnBtnCustom();
  void OnBtnAccept();
  void OnBtnLicense();
  void OnBtnBrower();
  void OnBtnDesktopIcon();
  void OnBtnJoinPlan();
  void OnBtnUserExperience();
  void OnBtnRunAfterInstall();
  void OnBtnKeepConfig();
  int DispatchMouseMove(int x, int y);
  int DispatchLButtonDown(int x, int y);
  int DispatchLButtonUp(int x, int y);
  void SetProgress(int type, int value);
  void SetUninstallProgress(int type, int value);
  // The install folder a folder chosen in the browser stands for (see the .cpp).
  static std::u16string InstallFolderForChoice(const std::u16string& chosen,
                                               const std::u16string& folderName);

  // ---- Install start (setup_dlg_install_start.cpp).
  void OnBtnInstall();
  bool CheckBeforeInstall();
  void OnAutoInstallTimer();

  // ---- Download phase (setup_dlg_install_download.cpp).
  // The downloader's notify callback, through the notify gate: called on the engine's threads
  // (range transfers, dispatcher, manifest worker), never on the dialog's thread; it only records
  // the progress and the end and wakes the install worker.
  int OnDownloadNotify(int code, std::uint32_t value, std::intptr_t extra);

  // ---- Child installer (setup_dlg_child_installer.cpp).
  void RunDownloadedInstaller();
  bool CreateProgressMapping(const std::u16string& name);
  void CloseProgressMapping();
  std::string ReadChildProgress();
  void OnChildProgressTimer();
  bool OpenParentMapping(const std::u16string& name);
  void WriteParentProgress(const std::string& text);

  // ---- Tracking parameters and web pages (setup_dlg_tracking.cpp).
  std::string AppendClientParams(const std::string& url);
  std::string AppendCampaignParams(const std::string& url, bool automatic, int campaignType,
                                   const std::string& text);
  std::string AppendAppFromParam(const std::string& url);
  // The three appenders in their order, not automatic, campaign type 0, then "&v=" and the
  // version when `versionSuffix` is set: what the links, survey and tiles open.
  std::string ClickedPageUrl(const std::string& url, bool versionSuffix);
  // Opens an http: or https: address in the browser; anything else is refused and logged.
  // Above 32 when the page opened, else an error code of at most 32 (as the system's open call
  // answers); -1 when nothing was started.
  int OpenWebPage(const std::string& url);
  // The address as the log may show it: the values of the machine and token identifiers are
  // left out (every occurrence).
  static std::string UrlForLog(std::string url);

  // ---- Closing (setup_dlg_closing.cpp).
  void CloseWithReason(const std::string& reason);
  void OnBtnClose();
  // Whether a close on the current page asks the user first (welcome page, while installing).
  bool AsksBeforeClosing() const;

  // ---- Package road (setup_dlg_package_road.cpp).
  // The install worker's branch for a package (PackagePath() not empty at its start): unpacks
  // into the install folder, makes the links, runs the product and writes its Uninstall entry,
  // ending on the finish page, in the restart road or with the close. Worker thread.
  void InstallFromPackage();
  void WriteUninstallEntry();
  // The main program's command line; the option and source keep only [a-z0-9._-], so a name
  // the setup's file was given can add no switch of its own.
  static std::string MainExeParameters(const MainExeSwitches& switches);
  // Runs the program elevated and hidden with the Windows command line `parameters` and waits
  // up to `waitMs` for it, ending it at the bound. Its exit code, 0 when it did not start or
  // was ended.
  static std::uint32_t RunElevatedAndWaitHidden(const std::u16string& program,
                                                const std::string& parameters,
                                                std::uint32_t waitMs);
  // Ends a program that outran its bound (through the elevation helper, by asking the runner
  // on the root side), logging it as `name`, and logging an end that failed.
  static void EndAtBound(const platform::ChildProcess& child, const std::string& name);
  // Starts a program of the install folder elevated with the Windows command line
  // `parameters`, from the descriptor OpenInstalledProgram gives (logged and
  // ERROR_ACCESS_DENIED when it refuses). Launch's results.
  static std::uint32_t StartInstalledElevated(const std::u16string& program, const std::string& parameters,
                                              platform::ChildProcess& child);
  // One link through the shortcut functions.
  bool CreateShortcutLink(const ShortcutLink& link);
  void DeleteShortcutLink(const std::u16string& fileName, ShortcutKind kind);

  // ---- Uninstall road (setup_dlg_uninstall_road.cpp).
  void OnBtnUninstall();
  void OnUninstallCountdownTimer();
  void GetUninstallReason();
  // The per-user data a store install leaves, removed when the uninstaller closes.
  void RemoveStoreInstallData();
  // Deletes the install folder whole when it is the folder recorded for this product and no
  // folder that a tree deletion refuses; otherwise only the product's own files in it. Logs
  // what is left.
  void RemoveInstallFolder(const std::u16string& folder);
  // Whether a process of that name runs (within m_strTestProcessScope when set).
  bool IsProductRunning(const std::u16string& exeName) const;

  // ---- Data block and names (setup_dlg_names.cpp).
  void FillPackageInfoFromConfig();
  // The product's Uninstall key: the configured name (with " (x64)" for the 64-bit package),
  // else MakeRegistryKeyName of the product name.
  std::string UninstallKeyName();
  bool IsX64() const { return m_packageInfo.IsX64(); }
  // The package's main program: the 64-bit one for the x64 package.
  std::u16string PackageMainExeName() const;

  // ---- Statistics (setup_dlg_stats.cpp).
  void CreateStatistics(const std::string& installType);
  // The run's record for a statistics object: its identity, names and flags; `installType`
  // empty for the uninstaller.
  StatsInitInfo MakeStatsInitInfo(const std::string& installType);
  // Where the statistics post: the settings' address, or a test's own.
  std::string StatsUrl() const;
  // The start report under the statistics' delivery rule (its attempts, pauses and deadline);
  // true when it went through (or there is nothing to send).
  bool SendStartReport();
  // The statistics' token check for the install folder; an empty folder reads nothing and only
  // tells the statistics that the check is done, so no report waits for it.
  void CheckUserToken(const std::string& installFolder);
  void ReportDownloadProgress(int percent, std::uint64_t speed, std::uint64_t averageSpeed,
                              bool backupUsed);
  // The user's token identifier for "client_t"; empty when none.
  std::string UserTokenId();

  // ---- Shared strings: copies taken under their lock.
  std::u16string InstallPath() const;
  void SetInstallPath(const std::u16string& path);
  std::u16string PackagePath() const;
  void SetPackagePath(const std::u16string& path);

  // ---- Waiting. Every wait of the dialog's threads ends early when the dialog closes.
  // Wakes them to look at their conditions again.
  void Wake();
  // Waits up to `timeout` for `ready` (checked under the wake lock); its last answer.
  bool WaitWake(std::chrono::milliseconds timeout, const std::function<bool()>& ready);
  // One of the road's fixed pauses: `ms` through platform::Sleep (a test's manual clock moves
  // instead of waiting), cut short when the dialog closes. False when it closes.
  bool Pause(std::uint32_t ms);

  // ---- Threads (setup_dlg_start.cpp, setup_dlg_install_start.cpp).
  void StartRepaintThread();
  void StartAnimationThread();  // when none runs
  void StartInstallWorker();
  bool AnimationThreadRunning() const;
  bool RepaintThreadRunning() const;
  // Stops the repaint and animation threads and joins them (closing).
  void StopDrawing();

  // ==== Fields, after those of CommonDlg.
  std::atomic<bool> m_bClosing{false};
  std::atomic<int> m_bResultOk{1};

  // Controls of the main page; owned by m_ownedCtrls, null when not created.
  ButtonColorCtrlEx* m_pBtnInstall = nullptr;
  ButtonCtrlEx* m_pBtnClose = nullptr;
  ButtonCtrlEx* m_pBtnMinimize = nullptr;
  StaticCtrl* m_pStatusText = nullptr;
  StaticCtrl* m_pCentrePicture = nullptr;
  StaticCtrl* m_pLogo = nullptr;
  StaticCtrl* m_pLogoAlt = nullptr;
  StaticCtrl* m_pEditionText = nullptr;
  CheckButtonCtrlEx* m_pChkCustom = nullptr;
  CheckButtonCtrlEx* m_pChkAccept = nullptr;
  HyLinkCtrlEx* m_pLnkLicense = nullptr;
  HWND m_hPathEdit = nullptr;
  ButtonCtrlEx* m_pBtnBrowse = nullptr;
  CheckButtonCtrlEx* m_pChkDesktop = nullptr;
  CheckButtonCtrlEx* m_pChkRunAfter = nullptr;
  CheckButtonCtrlEx* m_pChkJoinPlan = nullptr;
  HyLinkCtrlEx* m_pLnkUserExperience = nullptr;
  StaticCtrl* m_pUninstallTitle = nullptr;
  StaticCtrl* m_pUninstallPicture = nullptr;
  StaticCtrl* m_pKeepConfigLabel = nullptr;
  StaticCtrl* m_pProductTitle = nullptr;
  CheckButtonCtrl* m_pChkKeepConfig = nullptr;
  ButtonCtrlEx* m_pBtnUninstall = nullptr;
  ButtonCtrlEx* m_pBtnCancel = nullptr;
  ProcessCtrl* m_pUninstallProgress = nullptr;
  // Survey layout.
  std::vector<SurveyListItem> m_vecSurveyItems;
  std::vector<RecommendListItem> m_vecRecommendItems;
  ButtonCtrlEx* m_pBtnFinish = nullptr;
  StaticCtrl* m_pMoreAppsTitle = nullptr;
  StaticCtrl* m_pThanksText = nullptr;
  StaticCtrl* m_pResultText = nullptr;
  StaticCtrl* m_pCountdownText = nullptr;
  RECT m_rcSurveyPanel{};
  // Mouse targets in creation order, and the draw list (pictures and texts, then the targets).
  std::vector<CommonCtrl*> m_vecActiveCtrls;
  std::vector<CommonCtrl*> m_vecAllCtrls;
  RECT m_rcPathEdit{};
  TextColors m_textColors{};

  // Animation hand-over (setup_dlg_ripple.cpp): two back buffers with ready marks (set with
  // release by the animation thread once a copy is complete, cleared with release by the
  // painter once it has shown it).
  std::array<platform::Bitmap, 2> m_pBackBuf;
  std::array<std::atomic<bool>, 2> m_bBufReady{};
  int m_nWriteBuf = 0;  // the animation thread's
  int m_nReadBuf = 0;   // the painter's, under the painting lock
  std::atomic<AnimState> m_eAnim{E_Anim_Starting};
  std::atomic<SetupPage> m_ePage{E_Page_Welcome};
  std::atomic<bool> m_bDownloadFinished{false};
  std::atomic<int> m_nDownloadPercent{0};
  std::u16string m_strPackagePath;  // through PackagePath / SetPackagePath
  std::u16string m_strInstallPath;  // through InstallPath / SetInstallPath
  std::atomic<int> m_bInstallerMode{0};
  PackageInfoBlock m_packageInfo;
  CWndShadow m_shadow;

  // Skin bitmaps of the painters and the animation.
  BMData m_bmRingEmpty;     // 190: the empty download ring and the start picture
  BMData m_bmRingFull;      // 183
  BMData m_bmFailed;        // 182
  BMData m_bmFinishBack;    // 185: the finish page and the revealed background
  BMData m_bmStartBack;     // 191: the welcome page and the start background
  BMData m_bmOverlay;       // 132: idle picture and ripple overlay
  BMData m_bmFinishPicture; // 133
  std::atomic<int> m_nProgress{0};  // per mille

  // Animation geometry and buffers (set by PrepareAnimation).
  POINT m_ptRippleCentre{};
  int m_nMaxRadius = 0;
  POINT m_ptLogo{};
  int m_nLogoRadius = 0;
  std::vector<double> m_pDistTable;           // W x H distances from the ripple centre
  std::vector<std::uint16_t> m_pWholeDist;    // their whole-pixel parts: what a scan reads
  std::vector<std::uint32_t> m_pRingColours;  // 1024 entries, one per whole-pixel radius
  platform::Bitmap m_pRevealBuf;              // a copy of 185, made by the first reveal
  platform::Bitmap m_pFrame;                  // the animation's working frame, under m_mxFrame
  // What of the working frame changed since the back buffers were last brought up to date
  // (through FrameChanges, under m_mxFrame).
  platform::Damage m_frameChanged;
  // How far, in frame pixels, a changed frame pixel reaches in the back buffers: one when they
  // hold another DPI (the scaling filter blends each pixel with its neighbours), else none.
  int m_nFrameReach = 0;
  // Per back buffer, where it may differ from the working frame (the animation thread's), what
  // the frame it got changed since the frame the buffer before it got, and what the painter
  // drew over it (both go with the buffer).
  std::array<platform::Damage, 2> m_backStale;
  std::array<platform::Damage, 2> m_backFresh;
  std::array<platform::Damage, 2> m_backDrawnOver;
  // The painter's drawing over the buffer it presented last, and the window's draw count after
  // that present (PresentChanges), under the painting lock.
  platform::Damage m_shownDrawnOver;
  HWND m_hChangesShownOn = nullptr;
  std::uint64_t m_nSurfaceDrawsShown = 0;
  std::atomic<int> m_nVisibleRadius{0};
  std::vector<RippleRing> m_vecRings;  // the animation thread's
  // What the working frame holds of the last ripple frame, so that the next one recomputes
  // only the pixels whose colour can have changed (the animation thread's). Drawn whole when
  // `drawnOn` is not the frame's pixels (another frame came between, the frame was replaced).
  struct RippleDrawn {
    const std::uint32_t* drawnOn = nullptr;
    std::vector<std::uint32_t> ringColours;
    int radius = 0;
    bool overlay = false;
  } m_rippleDrawn;

  // The painters' composition buffer, under the painting lock (the install page is drawn on
  // the back buffer it shows).
  platform::Bitmap m_pDisplayBuf;

  HFONT m_hFontLarge = nullptr;  // 22 pt
  HFONT m_hFontSmall = nullptr;  // 14 px
  // The current downloader; read by the painter and swapped by the worker under
  // m_mxDownloader, so the painter never reads one that is being released.
  IDownloader* m_pDownloader = nullptr;
  std::mutex m_mxDownloader;
  // The engine's notify reaches the dialog only through its gate: the engine's threads may
  // outlive a dialog that closes during the download, so the dialog shuts the gate as it goes,
  // after a notify under way has finished.
  struct NotifyGate {
    std::mutex mx;
    SetupDlg* dialog = nullptr;
  };
  const std::shared_ptr<NotifyGate> m_notifyGate = std::make_shared<NotifyGate>();
  std::atomic<int> m_bLButtonDown{0};
  std::string m_strInstallId;
  std::atomic<int> m_nCfgFlag{-1};  // bit 1 desktop shortcut, bit 2 join the programme
  std::atomic<bool> m_bBackupMirrorUsed{false};
  std::atomic<bool> m_bShowThankYou{false};
  // The last speed and percent texts drawn (painter only).
  std::string m_strSpeedText;
  std::string m_strPercentText;
  std::string m_strVersion;  // "12.1.0.8", or "1.0.0.1" when the version text is unusable
  std::string m_strStatsVersion;  // the version without its dots, empty on failure
  std::unique_ptr<SetupStats> m_pStats;
  std::string m_strOption;
  std::string m_strSource;
  std::string m_strAppFrom;
  // The child installer's progress section and its view, and a parent process's section
  // (dormant); each view is its section's data, both under m_mxSections.
  std::unique_ptr<platform::SharedSection> m_hMapping;
  char* m_pMappingView = nullptr;
  std::unique_ptr<platform::SharedSection> m_hParentMapping;
  char* m_pParentMappingView = nullptr;
  // The downloaded installer as the engine proved it (a descriptor of the verified file) and
  // the manifest's digest it is proved against again before it runs; -1 when none is held.
  int m_nProvedInstaller = -1;
  std::string m_strInstallerMd5;
  std::atomic<bool> m_bRestartNeeded{false};
  std::atomic<bool> m_bKeepConfig{true};
  std::atomic<int> m_nUninstallSeconds{0};
  std::atomic<bool> m_bUninstallDone{false};
  std::string m_strUninstallReason;
  std::u16string m_strUninstallComment;
  // The countdown's seconds left, from m_nUninstallSeconds at its first tick (dialog thread).
  int m_nUninstallLeft = 0;
  bool m_bUninstallCountStarted = false;
  std::atomic<bool> m_bExitReportDone{true};
  std::atomic<bool> m_bTokenCheckDone{true};
  std::atomic<bool> m_bLaunchTried{false};
  std::atomic<bool> m_bUacRetryChosen{false};
  std::atomic<bool> m_bInstallerStarted{false};
  std::atomic<bool> m_bShellExecReturned{false};
  std::atomic<bool> m_bUacRefused{false};
  InstallTypeDetector m_installTypeDetector;
  std::atomic<bool> m_bStoreInstall{false};

  // ---- Test seams.
  // The mode OnInitDialog takes instead of the installer mode when 0 or 1 (-1: the installer
  // mode, as every run of this product). Set before the dialog starts.
  int m_nTestStartMode = -1;
  SetupTimings m_timings;
  // The download manifest's text: resource "xml" 502 for the 64-bit package, else 501. False
  // when it is missing or empty. Tests hand in one for mirrors on free ports.
  virtual bool LoadDownloadManifest(std::string& text);
  // The engine of a new download attempt (CreateDownloader); null when none can be made. The
  // worker releases it with ReleaseDownloaderAsync. Tests hand in a stand-in.
  virtual IDownloader* NewDownloader();
  // When not empty, the roads end and wait for only the processes whose program path contains
  // it (tests: their private folder, so that another test's programs of the product's names
  // are left alone). Empty in every run of the product.
  std::u16string m_strTestProcessScope;
  // When not empty, where the statistics post (tests: the stand-in).
  std::string m_strTestStatsUrl;
  // When not empty, the name of the install's progress section (tests: one of their own, as
  // every setup on the machine names it by the product). Empty in every run of the product.
  std::string m_strTestSectionName;
  // Counts the pages presented; tests wait for a paint after a change.
  std::atomic<unsigned> m_nPaintCount{0};

 protected:
  // The painting lock and then the frame lock, in that order only.
  std::mutex m_mxFrame;

  // Owns a control created for the layout; returns it.
  template <class Ctrl>
  Ctrl* Own(std::unique_ptr<Ctrl> ctrl) {
    Ctrl* raw = ctrl.get();
    m_ownedCtrls.push_back(std::move(ctrl));
    return raw;
  }
  // A font the dialog keeps: `size` in pixels or points at the window's DPI.
  enum class FontUnit { Pixels, Points };
  HFONT MakeFont(int size, FontUnit unit, const char16_t* face, int weight = 0,
                 bool underline = false);
  // A skin bitmap the dialog keeps, loaded once per id; null when the resource is missing.
  HBITMAP LoadBitmap(int id);

  // Controls of the layouts (setup_dlg_layout.cpp). Pictures and texts go to the draw list,
  // buttons to the active list; a text's colour is its colour in every state.
  StaticCtrl* AddPicture(const RECT& rect, int bitmap, bool visible);
  StaticCtrl* AddText(const RECT& rect, const std::u16string& text, HFONT font, COLORREF colour,
                      UINT format, bool visible);
  ButtonCtrlEx* AddBitmapButton(int id, const RECT& rect, int normal, int hover, int pressed);
  // A bitmap button with a white caption.
  ButtonCtrlEx* AddCaptionButton(int id, const RECT& rect, const char16_t* caption, HFONT font,
                                 int normal, int hover, int pressed);
  // The uninstaller's progress bar (0 to 100, hidden) at `rect`.
  void AddUninstallProgress(const RECT& rect);
  // The size the survey's Continue and Cancel and the plain layout's buttons share.
  HFONT UninstallButtonFont();

 private:
  void CreateInstallerLayout();
  void CreatePlainUninstallLayout();
  void CreateSurveyUninstallLayout();
  void ReadCfgFlag();
  // Presents rows [0, height) of `frame`, leaving out `hole` when it is not empty.
  void Present(const platform::Bitmap& frame, int height, const RECT& hole);
  // Presents rows [0, height) of `frame`, which differs from the picture presented before it
  // only in `changed`: just that is copied while the window still holds that picture.
  void PresentChanges(const platform::Bitmap& frame, int height, const platform::Damage& changed);
  // The button-family controls that take the mouse, in the order the dispatch offers the
  // point, and the one of them drawn on top at (x, y) (null when none).
  std::vector<ButtonCtrlEx*> MouseTargets();
  ButtonCtrlEx* TopTargetAt(int x, int y);
  int DispatchMouse(UINT message, int x, int y);
  // m_frameChanged, sized as the working frame (all of it marked when it was not); under
  // m_mxFrame.
  platform::Damage& FrameChanges();
  // The client height, at least the base height: what the welcome and uninstaller pages paint.
  int PageHeight() const;
  // The display buffer at W x `height` pixels, made again only when its size changes.
  void EnsureDisplay(int height);
  // Toggles the box under the painting lock; its new state (false for a null box).
  bool Toggle(CheckButtonCtrl* box);
  void StillFramePause();
  void SetProgressPause();
  // Lets go of the proved installer's descriptor.
  void ReleaseProvedInstaller();
  // Saves the page the window shows as PELMOR_SCREENSHOT_DIR/page-NN-<page>.png, again at
  // most every 500 ms while it stays; nothing without the switch. Under the painting lock.
  void SavePageScreenshot();
  // Paints the page once more for its screenshot, right before the window hides (closing).
  void ShootClosingPage();
  // The package road's restart: the box, the RunOnce entry, the close.
  void TakeRestartRoad(const std::u16string& packagePath);
  // The two starts of the Uninstall command.
  void StartSurveyUninstall();
  void StartPlainUninstall();
  // The uninstall report: made when the worker begins, sent once its removals are done.
  std::unique_ptr<OfflineSetupStats> MakeUninstallStats();
  void SendUninstallReport(OfflineSetupStats& stats, const std::u16string& installFolder);

  std::vector<std::unique_ptr<CommonCtrl>> m_ownedCtrls;
  std::vector<std::unique_ptr<platform::Font>> m_fonts;
  std::map<int, std::unique_ptr<platform::Bitmap>> m_bitmaps;
  std::unique_ptr<platform::Bitmap> m_icon;
  SpeedMeter m_speed;
  // Set while the repaint thread paints (not WM_PAINT): a scheduled paint of a download page
  // that would show what the window shows already is left out. Under the painting lock.
  bool m_bScheduledPaint = false;
  // What the download page last presented (percent, row texts, close button); empty once any
  // other page was presented. Under the painting lock.
  std::string m_strDownloadShown;
  platform::Bitmap m_scratch;  // the survey layout measures captions in it
  HFONT m_hSurveyFont = nullptr;      // a survey row's caption
  HFONT m_hSurveyBoldFont = nullptr;  // the chosen row's caption

  mutable std::mutex m_mxStrings;  // m_strInstallPath, m_strPackagePath
  // The sections and their views: timer 101 reads one while the worker may close it.
  std::mutex m_mxSections;
  // The page screenshots' state (SavePageScreenshot), under the painting lock.
  std::string m_strShotPage;
  int m_nShotCount = 0;
  std::uint32_t m_nShotTick = 0;
  std::mutex m_mxWake;
  std::condition_variable m_cvWake;
  std::atomic<bool> m_bCloseAsked{false};
  // The close question is open; a close of the road's own that came meanwhile, and its reason
  // (dialog thread only).
  bool m_bAskingToClose = false;
  bool m_bRoadCloseHeld = false;
  std::string m_strHeldCloseReason;
  std::atomic<bool> m_bBrowsing{false};  // the folder chooser is open

  std::shared_ptr<platform::Thread> m_repaintThread;
  std::shared_ptr<platform::Thread> m_animationThread;  // the ripple animation (AnimationLoop)
  std::shared_ptr<platform::Thread> m_startReportThread;
  std::shared_ptr<platform::Thread> m_tokenCheckThread;
  std::shared_ptr<platform::Thread> m_exitReportThread;
  std::shared_ptr<platform::Thread> m_uninstallThread;
  std::mutex m_mxWorkers;
  std::vector<std::shared_ptr<platform::Thread>> m_installWorkers;

  friend int RepaintThreadProc(SetupDlg* dialog);
  friend int UninstallThreadProc(SetupDlg* dialog);
};

// The thread bodies; a null dialog returns at once, with 0 (-1 from the install and uninstall
// bodies).
int RepaintThreadProc(SetupDlg* dialog);
int StartReportThreadProc(SetupDlg* dialog);
int TokenCheckThreadProc(SetupDlg* dialog);
int AnimationThreadProc(SetupDlg* dialog);
int DoInstallThreadProc(SetupDlg* dialog);  // -1 for a null dialog
int ExitReportThreadProc(SetupDlg* dialog);
int UninstallThreadProc(SetupDlg* dialog);  // -1 for a null dialog

// The product's running programs, ended before the package road and the uninstaller touch
// their files: every name of the process list, and the further files' programs that run from
// the current folder. Same user only (foundation/process.h); with `scope`, only programs whose
// path contains it.
void TerminateProductProcesses(const std::u16string& scope = {});
void TerminateExtraProcesses(const std::u16string& scope = {});
// A link's description: its name, then the language text `textId` after one blank.
std::u16string LinkDescription(const std::u16string& linkName, int textId);

// Ripple arithmetic.
std::uint32_t BlendColor(std::uint32_t a, std::uint32_t b, float x);
int BlendChannel(std::uint8_t a, std::uint8_t b, float x);
double PixelDistance(int dx, int dy);
inline int GetRValue32(std::uint32_t v) { return (v >> 16) & 0xFF; }
inline int GetGValue32(std::uint32_t v) { return (v >> 8) & 0xFF; }
inline int GetBValue32(std::uint32_t v) { return v & 0xFF; }
inline std::uint32_t ReadPixel24(const std::uint32_t* p) { return *p & 0xFFFFFF; }

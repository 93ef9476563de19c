// The statistics key names, defined once for every report and for the user-profile service;
// every record, block and request spells its keys from here. The texts are the services' own
// (their spellings included); "common_soft_install" is the upload's "index" value, not a key.
#pragma once

namespace statskeys {

// Each constant is an inline array, so all translation units share one object, and sizeof counts
// the closing zero: 20 for this one. stats_reporter.cpp spells the keys it sends as literals of
// its own, so a text changed here has to be changed there too.
inline constexpr char kCommonSoftInstall[] = "common_soft_install";
inline constexpr char kLanguage[] = "language";
inline constexpr char kSystemVersion[] = "system_version";
// Carries the product id, while "client_id" carries the app id. BuildAppInfo() takes both as plain
// strings, so swapped arguments would still compile.
inline constexpr char kId[] = "id";
// Describes the package; "system_type" uses the same two words for the system. A 32-bit package on
// a 64-bit system gives "x86" here and "x64" there.
inline constexpr char kType[] = "type";
inline constexpr char kVersion[] = "version";
inline constexpr char kClientId[] = "client_id";
inline constexpr char kAppName[] = "app_name";
inline constexpr char kInstallWay[] = "install_way";
// Filled from the record's strInstallWay ("online" or "offline"), while "install_way" takes the
// text that the caller of AppBlock() passes.
inline constexpr char kStartMode[] = "start_mode";
inline constexpr char kMachineId[] = "machine_id";
inline constexpr char kTokenId[] = "token_id";
inline constexpr char kUseCookiesToken[] = "use_cookies_token";
inline constexpr char kUseCookiesTokenError[] = "use_cookies_token_error";
// Bit 1 of the cookie flags; "has_vantoro_cookie" is bit 2. Flags of 2 therefore report only the
// second cookie, flags of 3 both.
inline constexpr char kHasPelmorCookie[] = "has_pelmor_cookie";
inline constexpr char kHasVantoroCookie[] = "has_vantoro_cookie";
// One of its values, "auto_run_app", is also a key of its own (kAutoRunApp), so a text search
// finds both uses.
inline constexpr char kCloseWay[] = "close_way";
inline constexpr char kInstallType[] = "install_type";
inline constexpr char kDataVersion[] = "data_version";
inline constexpr char kUuid[] = "uuid";
inline constexpr char kSource[] = "source";
inline constexpr char kOption[] = "option";
inline constexpr char kSystemType[] = "system_type";
inline constexpr char kSystemLanguage[] = "system_language";
inline constexpr char kInstallStatus[] = "install_status";
inline constexpr char kLocaltime[] = "localtime";
inline constexpr char kDownloadLastError[] = "download_last_error";
inline constexpr char kInstallLastError[] = "install_last_error";
inline constexpr char kAmazonDownload[] = "amazon_download";
inline constexpr char kShowThankyou[] = "show_thankyou";
inline constexpr char kDownloadSecond[] = "download_second";
inline constexpr char kDownloadTimeString[] = "download_time_string";
inline constexpr char kProgressRate[] = "progress_rate";
inline constexpr char kSpeed[] = "speed";
inline constexpr char kAverageSpeed[] = "average_speed";
inline constexpr char kSpeedString[] = "speed_string";
inline constexpr char kAverageSpeedString[] = "average_speed_string";
inline constexpr char kInstallSecond[] = "install_second";
inline constexpr char kInstallTimeString[] = "install_time_string";
inline constexpr char kAppRunSecond[] = "app_run_second";
inline constexpr char kAppRuntimeString[] = "app_runtime_string";
inline constexpr char kAutoInstall[] = "auto_install";
inline constexpr char kRunApp[] = "run_app";
inline constexpr char kAutoRunApp[] = "auto_run_app";
inline constexpr char kSilent[] = "silent";
inline constexpr char kShellexeReturn[] = "shellexe_return";
inline constexpr char kUacContine[] = "uac_contine";
inline constexpr char kUacShow[] = "uac_show";
inline constexpr char kUacDlgContine[] = "uac_dlg_contine";
inline constexpr char kUacDlgShow[] = "uac_dlg_show";
inline constexpr char kChangeInstallPath[] = "change_install_path";
inline constexpr char kAddPlan[] = "add_plan";
inline constexpr char kCreateDesktop[] = "create_desktop";
inline constexpr char kCurlError[] = "curl_error";
inline constexpr char kLastFailLink[] = "last_fail_link";
inline constexpr char kRepairLink[] = "repair_link";
// "amazom" here and in the four keys below, but "amazon" in kAmazonDownload: a search for one
// spelling misses the other.
inline constexpr char kDownloadAmazomSizeKb[] = "download_amazom_size_kb";
inline constexpr char kRepairUseAmazom[] = "repair_use_amazom";
inline constexpr char kFailUseAmazom[] = "fail_use_amazom";
inline constexpr char kTimeoutUseAmazom[] = "timeout_use_amazom";
inline constexpr char kSuccessUseAmazom[] = "success_use_amazom";
inline constexpr char kAllUrlInfo[] = "all_url_info";
inline constexpr char kUsedUrlInfo[] = "used_url_info";
inline constexpr char kAllUrlInfoStr[] = "all_url_info_str";
inline constexpr char kUsedUrlInfoStr[] = "used_url_info_str";
inline constexpr char kFullUninstall[] = "full_uninstall";
inline constexpr char kDetailFailureReason[] = "detail_failure_reason";
inline constexpr char kUninstallDetailReason[] = "uninstall_detail_reason";
inline constexpr char kUninstallReason[] = "uninstall_reason";
// Belongs to the "app" block despite its place here: BuildAppInfo() adds it between "app_name" and
// "machine_id".
inline constexpr char kAppFrom[] = "app_from";

// The report document: its blocks and the record's block for each road.
inline constexpr char kApp[] = "app";
inline constexpr char kUserInfo[] = "user_info";
inline constexpr char kInstall[] = "install";
inline constexpr char kUninstall[] = "uninstall";

// One mirror of "all_url_info" / "used_url_info".
inline constexpr char kInvalid[] = "invalid";
inline constexpr char kDomain[] = "domain";
inline constexpr char kPingTime[] = "ping_time";
inline constexpr char kPing[] = "ping";
inline constexpr char kIsFull[] = "is_full";
inline constexpr char kCfgFileSizeKb[] = "cfg_file_size_kb";
inline constexpr char kWebFileSizeKb[] = "web_file_size_kb";
inline constexpr char kDownloadFileSizeKb[] = "download_file_size_kb";
inline constexpr char kSwitchAmazon[] = "switch_amazon";
inline constexpr char kSwitchAmazonReason[] = "switch_amazon_reason";

// The upload's form fields and the service's acknowledgement.
inline constexpr char kIndex[] = "index";
inline constexpr char kJsonData[] = "json_data";
inline constexpr char kUploadType[] = "upload_type";
inline constexpr char kHash[] = "hash";
inline constexpr char kResult[] = "result";
inline constexpr char kRes[] = "res";

// The user-profile service: its request, its answer and the cached profile record.
inline constexpr char kEmail[] = "email";
inline constexpr char kAppId[] = "app_id";
inline constexpr char kAppPlatform[] = "app_platform";
inline constexpr char kAppVersion[] = "app_version";
inline constexpr char kCscode[] = "cscode";
inline constexpr char kData[] = "data";
inline constexpr char kApiVersion[] = "api_version";
inline constexpr char kUpdateTime[] = "update_time";
inline constexpr char kWebToken[] = "web_token";
inline constexpr char kTokenList[] = "token_list";
inline constexpr char kItem[] = "item";

}  // namespace statskeys

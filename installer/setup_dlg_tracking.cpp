// The tracking parameters every web page the setup opens carries, in their fixed order, and the
// opening itself: only http: and https: addresses are opened, always through the browser.
#include <cctype>

#include "foundation/log.h"
#include "foundation/system_info.h"
#include "foundation/text_convert.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "platform/launcher.h"
#include "platform/win_error.h"

namespace {

// The open call's answers: any value above 32 means opened; 31 is "no program for it".
constexpr int kWebPageOpened = 42;
constexpr int kWebPageNoHandler = 31;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A block that begins with "?" and ends with "&" goes right after the URL's "?", before its
// own parameters; a URL without one gets the block (without its "&") appended.
std::string InsertBlock(std::string url, const std::string& block) {
  if (url.find('?') == std::string::npos) return url + block;
  ReplaceAll(url, "?", block + "&");
  return url;
}

bool IsWebAddress(const std::string& url) {
  const std::string lower = [&] {
    std::string s = url.substr(0, 8);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }();
  return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

std::string SetupDlg::AppendClientParams(const std::string& url) {
  const std::string id = QueryMachineId();
  std::string block = "?client_m=" + UrlEncode(Base64Encode(id.data(), id.size()));
  const std::string token = UserTokenId();
  if (!token.empty()) block += "&client_t=" + UrlEncode(token);
  return InsertBlock(url, block);
}

std::string SetupDlg::AppendCampaignParams(const std::string& url, bool automatic,
                                           int campaignType, const std::string& text) {
  std::string copy = url;
  if (copy.find('?') == std::string::npos) copy += "?";
  const std::string brand = Upper(CfgGetBrandName());
  const std::string product = Upper(CfgGetProductId());
  std::string block = "?c_bm=" + brand + "&c_app=" + product + "&c_sys=" +
                      (IsX64() ? "x64" : "x86") + (automatic ? "&c_dt=popup" : "&c_dt=click") +
                      (m_bInstallerMode ? "&c_wh=install" : "&c_wh=uninstall");
  if (url.find("&c_ad=") == std::string::npos) {
    block += "&c_ad=" + brand + "_" + product;
    if (campaignType == 1) block += "_thankyou";
    if (campaignType == 2) block += "_intsall_old";
    if (campaignType == 3) block += "_" + text;
  }
  std::string version = m_packageInfo.GetText(PackageInfoBlock::Text::Version);
  ReplaceAll(version, ".", "");
  block += "&c_ver=" + version + "&";
  ReplaceAll(copy, "?", block);
  return copy;
}

std::string SetupDlg::AppendAppFromParam(const std::string& url) {
  if (m_strAppFrom.empty()) return url;
  return InsertBlock(url, "?c_app_from=" + UrlEncode(m_strAppFrom));
}

std::string SetupDlg::ClickedPageUrl(const std::string& url, bool versionSuffix) {
  std::string page = AppendAppFromParam(AppendCampaignParams(AppendClientParams(url), false, 0, ""));
  if (versionSuffix) page += "&v=" + m_strVersion;
  return page;
}

std::string SetupDlg::UrlForLog(std::string url) {
  for (const char* key : {"client_m=", "client_t="}) {
    const std::size_t length = std::char_traits<char>::length(key);
    for (std::size_t at = url.find(key); at != std::string::npos; at = url.find(key, at + length)) {
      const std::size_t value = at + length;
      const std::size_t end = url.find('&', value);
      url.erase(value, end == std::string::npos ? std::string::npos : end - value);
    }
  }
  return url;
}

int SetupDlg::OpenWebPage(const std::string& url) {
  if (!IsWebAddress(url)) {
    WriteLog("Not a web page, not opened: %s\n", LogSafe(UrlForLog(url)).c_str());
    return -1;
  }
  platform::LaunchRequest request;
  request.program = url;
  request.verb = platform::LaunchVerb::Open;
  request.user = platform::LaunchUser::Unelevated;
  platform::ChildProcess child;
  const std::uint32_t error = platform::Launch(request, child);
  // The result as the statistics read it from the system's open call: above 32 when the page
  // opened, else an error code of at most 32.
  if (error == ERROR_SUCCESS) return kWebPageOpened;
  return error <= 32 ? static_cast<int>(error) : kWebPageNoHandler;
}

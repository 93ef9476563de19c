/*
 * Supplies the longer values of the product's built-in configuration: web addresses, process and
 * file names, survey rows, promoted products and button colours. GetProductConfig creates one
 * instance of the product class and hands it out; an operation that class does not override falls
 * back to the brand class, then to the defaults. Texts and lists are assembled afresh on each
 * call, mostly from fixed host names and literals, while the statistics address also depends on
 * the machine's UI language. The only state kept here is the shared pointer to the instance.
 */
#include "installer/product_config.h"

#include "deployment_config.h"
#include "foundation/text_convert.h"
#include "platform/host_profile.h"
#include "ui/lang.h"

namespace {

// RgbColor puts red in the low byte, so F1 8F 04 is stored as 0x00048FF1; a web-style literal
// written straight into a COLORREF would swap red and blue.
constexpr COLORREF kBrandOrange = RgbColor(0xF1, 0x8F, 0x04);
constexpr COLORREF kProductBlue = RgbColor(0x47, 0x47, 0xA7);
constexpr COLORREF kWhite = RgbColor(0xFF, 0xFF, 0xFF);

// The pieces are joined as they stand, so pathAndQuery has to begin with "/" and be escaped
// already.
std::string WebSite(const char* scheme, const char* pathAndQuery) {
  return std::string(scheme) + "://" + PELMOR_WEB_HOST + pathAndQuery;
}
// Every page that is opened with the tracking parameters (machine identifier, token) is
// HTTPS, so they never travel in the clear; only the Start-menu home link, which carries
// none, stays HTTP.
std::string Http(const char* pathAndQuery) { return WebSite("http", pathAndQuery); }
std::string Https(const char* pathAndQuery) { return WebSite("https", pathAndQuery); }

// The other ids stay -1 and the url stays empty, so a row whose kind has the detail, button or
// link bit needs those fields filled in afterwards.
SurveyReason Reason(std::int32_t kind, std::int32_t textId) {
  SurveyReason reason;
  reason.kind = kind;
  reason.textId = textId;
  return reason;
}

}  // namespace

namespace productconfig {

std::string StatsHostForLanguage(std::uint16_t langId) {
  // The mask keeps the primary language and drops the region: 0x0407 and 0x0C07 both become 0x07
  // and get the German host, 0x0411 becomes 0x11 and gets the Japanese one.
  switch (langId & 0x3FF) {
    case 0x11: return PELMOR_STATS_HOST_JA;
    case 0x07: return PELMOR_STATS_HOST_DE;
    default: return PELMOR_STATS_HOST;
  }
}

}  // namespace productconfig

SkinColors ProductConfigBase::GetSkinColors() {
  return {kBrandOrange, kWhite, kWhite, RgbColor(0xD7, 0xD7, 0xD7),
          kBrandOrange, kBrandOrange, kBrandOrange, kBrandOrange,
          RgbColor(0xFF, 0xED, 0xC7), kBrandOrange, kBrandOrange, RgbColor(0xD7, 0x00, 0xD7)};
}

// The product class replaces the skin colours but not these, so this set is the one in use.
TextColors ProductConfigBase::GetTextColors() {
  return {RgbColor(0x19, 0x8C, 0xE5), RgbColor(0xBF, 0xBF, 0xBF), RgbColor(0x37, 0x37, 0x37),
          RgbColor(0x37, 0x37, 0x37)};
}

std::string LumProductConfig::GetMakerDomain() { return PELMOR_MAKER_DOMAIN; }

std::string LumProductConfig::GetStatsUrl() {
  // WebSite cannot be used here because it inserts the web host, while this address needs the host
  // picked by language.
  return "https://" + productconfig::StatsHostForLanguage(platform::GetHostProfile().uiLanguage) +
         "/api/common_json_post/";
}

std::string LumProductConfig::GetWebHost() { return PELMOR_WEB_HOST; }

std::string LumProductConfig::GetUninstallFeedbackUrl() { return Https("/uninstall-software.htm"); }

// CfgGetProcessList splits this text at commas. It repeats both main executable names and the
// LumRepair.exe that PelmorSetupDlg runs, so a renamed executable has to be changed here too.
std::string PelmorLumProductConfig::GetProcessList() {
  return "Pelmor64.exe,Pelmor.exe,LumUpdate.exe,LumRepair.exe,LumProcess.exe,LumReport.exe,"
         "LumRegOp.exe,LumCheck.exe,LumCore.exe,LumCopy.exe,Tamberlo.exe,Gastrel.exe,Ferrund.exe,"
         "Calvenor.exe,LumIOS64.exe,LumIOS.exe,Pimbrook.exe";
}

std::string PelmorLumProductConfig::GetExtraFileList() {
  return "Trevanne.exe,LumRuntime64.dll,LumRuntime.dll,utilities.dll";
}

std::string PelmorLumProductConfig::GetUserExperienceUrl() {
  // The query ends in an open "v=", so text appended to the address becomes that value; a new
  // parameter has to go before it. The other addresses with this ending follow the same rule.
  return Https("/u-experience.htm?s=pelmor12&ad=pelmor12_client&v=");
}

std::string PelmorLumProductConfig::GetLicenseUrl() {
  return Https("/pelmor-user-license-agreement.htm?s=pelmor12&ad=pelmor12_client&v=");
}

std::string PelmorLumProductConfig::GetHomePageUrl() { return Http("/?s=pelmor12&v="); }

std::string PelmorLumProductConfig::GetThankYouUrlDownloadMode() {
  return Https("/thankyou.htm?s=pelmor12&ad=pelmor12_client_x86_thankyou&downloadmode=1&v=");
}

std::string PelmorLumProductConfig::GetThankYouUrlDownloadMode64() {
  return Https("/thankyou.htm?s=pelmor12&platform=x64&ad=pelmor12_client_x64_thankyou&downloadmode=1&v=");
}

// The update forms change s to pelmor12_update but keep the ad value of a first install, so s
// alone tells the two apart.
std::string PelmorLumProductConfig::GetUpdateThankYouUrlDownloadMode() {
  return Https("/thankyou.htm?s=pelmor12_update&ad=pelmor12_client_x86_thankyou&downloadmode=1&v=");
}

std::string PelmorLumProductConfig::GetUpdateThankYouUrlDownloadMode64() {
  return Https(
      "/thankyou.htm?s=pelmor12_update&platform=x64&ad=pelmor12_client_x64_thankyou&downloadmode=1&v=");
}

std::string PelmorLumProductConfig::GetThankYouUrl() {
  return Https("/thankyou.htm?s=pelmor12&ad=pelmor12_client_x86_thankyou&v=");
}

std::string PelmorLumProductConfig::GetThankYouUrl64() {
  return Https("/thankyou.htm?s=pelmor12&platform=x64&ad=pelmor12_client_x64_thankyou&v=");
}

std::string PelmorLumProductConfig::GetOutOfDateUrl() {
  return Https("/pelmor12.htm?s=pelmor12_update&ad=pelmor12_client_update_old&v=");
}

// Here ad is the same as in the 32-bit form, so platform=x64 is the only difference between the
// two.
std::string PelmorLumProductConfig::GetOutOfDateUrl64() {
  return Https("/pelmor12.htm?s=pelmor12_update&ad=pelmor12_client_update_old&platform=x64&v=");
}

std::string PelmorLumProductConfig::GetUpdateThankYouUrl() {
  return Https("/thankyou.htm?s=pelmor12_update&ad=pelmor12_client_x86_thankyou&v=");
}

std::string PelmorLumProductConfig::GetUpdateThankYouUrl64() {
  return Https("/thankyou.htm?s=pelmor12_update&platform=x64&ad=pelmor12_client_x64_thankyou&v=");
}

// Rows are returned in the order they are pushed. Each kind is a sum of bits that says which parts
// the row has: the price row is 2 + 4 = 6 (detail text and button), the hard-to-use row 1 + 2 + 8
// = 11 (edit box, detail text and link).
std::vector<SurveyReason> PelmorLumProductConfig::GetSurveyReasons() {
  using K = SurveyReason::Kind;
  std::vector<SurveyReason> rows;

  SurveyReason price = Reason(K::kDetailText | K::kButton, E_Lang_SurveyPrice);
  price.detailTextId = E_Lang_SurveyOffer1;
  price.buttonTextId = E_Lang_BuyNow;
  price.url = Https("/checkout.htm?pid=712&qty=1&opt712=LFT&coupon=") + "KWUE63";
  rows.push_back(price);

  rows.push_back(Reason(K::kEditBox, E_Lang_SurveyCannotOpen));

  SurveyReason hardToUse = Reason(K::kEditBox | K::kDetailText | K::kLink, E_Lang_SurveyHardToUse);
  hardToUse.detailTextId = E_Lang_SurveyUserGuide;
  hardToUse.url = Https("/manual");
  hardToUse.linkTextId = E_Lang_MoreInfo;
  rows.push_back(hardToUse);

  // Kind 0 means the row is its caption alone, with nothing to type or open.
  rows.push_back(Reason(0, E_Lang_SurveyJustUninstall));

  SurveyReason quality = Reason(K::kEditBox | K::kDetailText | K::kLink, E_Lang_SurveyConversionQuality);
  quality.detailTextId = E_Lang_SurveyHardwareAccel;
  quality.url = Https("/skelvin-fold.htm");
  quality.linkTextId = E_Lang_MoreInfo;
  rows.push_back(quality);

  rows.push_back(Reason(K::kEditBox, E_Lang_SurveyFunctions));
  rows.push_back(Reason(K::kEditBox, E_Lang_SurveyOther));
  return rows;
}

std::vector<RecommendedProduct> PelmorLumProductConfig::GetRecommendedProducts() {
  return {
      {u"Vantoro", StringToWString(Https("/vantoro-product.htm?page=downloader")), E_Lang_PromoApp1, 354},
      {u"Orbisel", StringToWString(Https("/orbisel-product.htm?page=orbisel")), E_Lang_PromoApp2, 355},
      {u"Kelvaris", StringToWString(Https("/kelvaris.htm")), E_Lang_PromoApp3, 356},
  };
}

SkinColors PelmorLumProductConfig::GetSkinColors() {
  // At rest a blue caption (index 0) lies on a pale fill (8); on hover and press a white caption
  // (1, 2) lies on a blue fill (9, 10). Change captions and fills in pairs to keep the text
  // readable.
  return {kProductBlue, kWhite, kWhite, RgbColor(0xD7, 0xD7, 0xD7),
          kProductBlue, kProductBlue, kProductBlue, RgbColor(0xD7, 0x7D, 0xD7),
          RgbColor(0xE9, 0xE9, 0xFF), kProductBlue, kProductBlue, RgbColor(0xD7, 0x00, 0xD7)};
}

std::shared_ptr<IProductConfig>& GetProductConfig() {
  // Made from the concrete type, so the deleter destroys that type.
  static std::shared_ptr<IProductConfig> config(new PelmorLumProductConfig());
  // The function returns a reference to the pointer itself, so a caller can empty it; the next
  // call then builds a new instance instead of returning null.
  if (!config) config.reset(new PelmorLumProductConfig());
  return config;
}

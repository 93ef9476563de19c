// The product family's built-in configuration: one object behind IProductConfig, built as a
// chain of classes (defaults, brand, product). Callers use the Cfg* accessors
// (installer/product_config_access.h), never the object.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using COLORREF = std::uint32_t;  // 0x00BBGGRR

constexpr COLORREF RgbColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}

// One row of the uninstall survey. Ids are LangStringId values; -1 is none.
struct SurveyReason {
  enum Kind : std::int32_t { kEditBox = 1, kDetailText = 2, kButton = 4, kLink = 8 };
  std::int32_t kind = 0;
  std::int32_t textId = -1;
  std::int32_t detailTextId = -1;
  std::int32_t buttonTextId = -1;
  std::string url;  // the page the button or link opens; empty = none
  std::int32_t linkTextId = -1;
};

// One tile of the recommended products.
struct RecommendedProduct {
  std::u16string name;
  std::u16string url;
  std::int32_t textId = -1;    // LangStringId of the pitch
  std::int32_t bitmapId = -1;  // bitmap resource of the icon
};

// The main install button: captions 0-3, borders 4-7, fills 8-11, each group in the order
// normal, hover, pressed, disabled.
using SkinColors = std::array<COLORREF, 12>;
using TextColors = std::array<COLORREF, 4>;

class IProductConfig {
 public:
  virtual std::string GetBrandName() = 0;
  virtual std::string GetProductName() = 0;
  virtual std::string GetProductTitle() = 0;
  virtual std::string GetInstallDirName() = 0;
  virtual std::string GetDataDirName() = 0;
  virtual std::string GetStoreProductName() = 0;
  virtual std::string GetAppId() = 0;
  virtual std::string GetAppId64() = 0;
  virtual std::string GetUninstallKeyName() = 0;
  virtual std::string GetMainExeName() = 0;
  virtual std::string GetMainExe64Name() = 0;
  virtual int GetPlatformType() = 0;
  virtual int GetSupportedOsMask() = 0;
  virtual std::string GetProcessList() = 0;
  virtual std::string GetExtraFileList() = 0;
  virtual std::string GetProductId() = 0;
  virtual std::string GetMakerDomain() = 0;
  virtual std::string GetStatsUrl() = 0;
  virtual std::string GetWebHost() = 0;
  virtual std::string GetUserExperienceUrl() = 0;
  virtual std::string GetLicenseUrl() = 0;
  virtual std::string GetHomePageUrl() = 0;
  virtual std::string GetPublisher() = 0;
  virtual std::string GetPreviousProductName() = 0;
  virtual std::string GetThankYouUrlDownloadMode() = 0;
  virtual std::string GetThankYouUrlDownloadMode64() = 0;
  virtual std::string GetUpdateThankYouUrlDownloadMode() = 0;
  virtual std::string GetUpdateThankYouUrlDownloadMode64() = 0;
  virtual std::string GetThankYouUrl() = 0;
  virtual std::string GetThankYouUrl64() = 0;
  virtual std::string GetOutOfDateUrl() = 0;
  virtual std::string GetOutOfDateUrl64() = 0;
  virtual std::string GetUpdateThankYouUrl() = 0;
  virtual std::string GetUpdateThankYouUrl64() = 0;
  virtual std::string GetUninstallFeedbackUrl() = 0;
  virtual bool HasUninstallSurvey() = 0;
  virtual std::vector<SurveyReason> GetSurveyReasons() = 0;
  virtual std::vector<RecommendedProduct> GetRecommendedProducts() = 0;
  virtual SkinColors GetSkinColors() = 0;
  virtual TextColors GetTextColors() = 0;

 protected:
  // Not virtual: the owner deletes the object through its concrete type.
  ~IProductConfig() = default;
};

// Defaults of the optional operations.
class ProductConfigBase : public IProductConfig {
 public:
  std::string GetStoreProductName() override { return GetProductName(); }
  std::string GetUninstallKeyName() override { return {}; }
  std::string GetUpdateThankYouUrlDownloadMode() override { return {}; }
  std::string GetUpdateThankYouUrlDownloadMode64() override { return {}; }
  std::string GetUpdateThankYouUrl() override { return {}; }
  std::string GetUpdateThankYouUrl64() override { return {}; }
  std::string GetUninstallFeedbackUrl() override { return {}; }
  bool HasUninstallSurvey() override { return false; }
  std::vector<SurveyReason> GetSurveyReasons() override { return {}; }
  SkinColors GetSkinColors() override;
  TextColors GetTextColors() override;

 protected:
  ~ProductConfigBase() = default;
};

// The brand level.
class LumProductConfig : public ProductConfigBase {
 public:
  std::string GetBrandName() override { return "Pelmor"; }
  std::string GetMakerDomain() override;
  std::string GetStatsUrl() override;
  std::string GetWebHost() override;
  std::string GetPublisher() override { return "Pelmor Software Inc."; }
  std::string GetUninstallFeedbackUrl() override;

 protected:
  ~LumProductConfig() = default;
};

// The product level; the only class that is instantiated.
class PelmorLumProductConfig final : public LumProductConfig {
 public:
  ~PelmorLumProductConfig() = default;

  std::string GetProductName() override { return "Pelmor 12"; }
  std::string GetProductTitle() override { return GetProductName(); }
  std::string GetInstallDirName() override { return GetProductName(); }
  std::string GetDataDirName() override { return "Pelmor12"; }
  std::string GetAppId() override { return "57"; }
  std::string GetAppId64() override { return "58"; }
  std::string GetMainExeName() override { return "Pelmor.exe"; }
  std::string GetMainExe64Name() override { return "Pelmor64.exe"; }
  int GetPlatformType() override { return 17; }
  int GetSupportedOsMask() override { return 255; }
  std::string GetProcessList() override;
  std::string GetExtraFileList() override;
  std::string GetProductId() override { return "pelmor12"; }
  std::string GetUserExperienceUrl() override;
  std::string GetLicenseUrl() override;
  std::string GetHomePageUrl() override;
  std::string GetPreviousProductName() override { return "Pelmor 11"; }
  std::string GetThankYouUrlDownloadMode() override;
  std::string GetThankYouUrlDownloadMode64() override;
  std::string GetUpdateThankYouUrlDownloadMode() override;
  std::string GetUpdateThankYouUrlDownloadMode64() override;
  std::string GetThankYouUrl() override;
  std::string GetThankYouUrl64() override;
  std::string GetOutOfDateUrl() override;
  std::string GetOutOfDateUrl64() override;
  std::string GetUpdateThankYouUrl() override;
  std::string GetUpdateThankYouUrl64() override;
  bool HasUninstallSurvey() override { return true; }
  std::vector<SurveyReason> GetSurveyReasons() override;
  std::vector<RecommendedProduct> GetRecommendedProducts() override;
  SkinColors GetSkinColors() override;
};

// The process-wide instance, made on first use.
std::shared_ptr<IProductConfig>& GetProductConfig();

namespace productconfig {

// The statistics host for a system UI language: Japanese and German have their own.
std::string StatsHostForLanguage(std::uint16_t langId);

}  // namespace productconfig

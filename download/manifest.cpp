/*
 * Fills a DownloadConfig from the fixed dotted keys of an already parsed document, stopping at the
 * first key that is missing or unusable and returning the error code of that key. The version is
 * tested before the size, URLs and digests, so a newer layout is refused before its other fields
 * are read. An error can leave the config partly filled, so callers must look at the returned code
 * before using it.
 */
#include "download/manifest.h"

#include <cstdio>
#include <cstring>

#include "foundation/xml_parse.h"
#include "platform/win_error.h"

namespace {

// The digest is later compared as plain text with the one computed from the target file, so only
// one letter case is let through.
bool IsDigestText(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

ManifestError Abort(DownloadErrorCode code, bool needsUpdate = false) {
  return {code, E_ABORT, needsUpdate};
}

}  // namespace

void ClearDownloadConfig(DownloadConfig& config) {
  std::memset(config.targetPath, 0, sizeof config.targetPath);
  for (UrlCfg& entry : config.urls) entry = UrlCfg{};
}

ManifestError ReadManifest(IXMLParse& document, const std::string& targetPath,
                           DownloadConfig& config) {
  config = DownloadConfig{};
  ClearDownloadConfig(config);
  // A path of exactly the field's size is refused too, since the copy below also takes the
  // terminating zero.
  if (targetPath.size() >= sizeof config.targetPath) {
    return {DownloadErrorCode::ConfigLoadError, E_INVALIDARG, false};
  }
  std::memcpy(config.targetPath, targetPath.c_str(), targetPath.size() + 1);
  config.threadsPerUrl = 2;

  int version = 0;
  // A missing version counts like one that is too new: both set needsUpdate, which ParseConfig
  // turns into the state kDownloadNeedUpdate.
  if (!document.GetInt("download.version", version)) {
    return Abort(DownloadErrorCode::ConfigLoadVersionError, true);
  }
  if (version > 1) return Abort(DownloadErrorCode::NeedUpdateDownload, true);
  if (!document.GetInt("download.size", config.fileSize) || config.fileSize <= 0) {
    return Abort(DownloadErrorCode::ConfigLoadFileSizeError);
  }
  int urlCount = 0;
  if (!document.GetInt("download.url.size", urlCount)) {
    return Abort(DownloadErrorCode::ConfigLoadUrlSizeError);
  }
  char key[128];
  // Entries beyond kMaxManifestUrls are ignored without an error. A count of 0 or less reads no
  // URL and still succeeds here; CheckDownload then fails for lack of a mirror.
  for (int i = 0; i < urlCount && i < kMaxManifestUrls; ++i) {
    std::snprintf(key, sizeof key, "download.url.item_%d.value", i);
    std::string url;
    if (!document.GetString(key, url) || url.size() >= sizeof config.urls[i].url) {
      return Abort(DownloadErrorCode::ConfigLoadUrlError);
    }
    std::memcpy(config.urls[i].url, url.c_str(), url.size() + 1);
    config.urls[i].valid = true;
  }
  int hashCount = 0;
  if (!document.GetInt("download.hash.size", hashCount)) {
    return Abort(DownloadErrorCode::ConfigLoadHashSizeError);
  }
  for (int j = 0; j < hashCount; ++j) {
    std::snprintf(key, sizeof key, "download.hash.item_%d.value", j);
    std::string digest;
    if (!document.GetString(key, digest) || !IsDigestText(digest)) {
      return Abort(DownloadErrorCode::ConfigLoadHashError);
    }
    // The first digest covers the whole file and the others are kept as block hashes, so a count
    // of 5 gives one file hash and four block hashes.
    if (j == 0) {
      config.fileHash = digest;
    } else {
      config.blockHashes.push_back(digest);
    }
  }
  return {};
}

// Reading a download manifest document into a DownloadConfig.
#pragma once

#include <string>

#include "download/downloader.h"

class IXMLParse;

struct ManifestError {
  DownloadErrorCode code = DownloadErrorCode::NoError;
  int result = 0;            // S_OK, E_ABORT or E_INVALIDARG
  bool needsUpdate = false;  // the version asks for a newer setup: state 3
};

// Fills `config` from the document: the keys in order, each checked (a size of 0 or less, a
// digest that is not 32 upper-case hexadecimal characters, a URL or target path too long for
// its field are errors of that key, never cut).
ManifestError ReadManifest(IXMLParse& document, const std::string& targetPath,
                           DownloadConfig& config);
void ClearDownloadConfig(DownloadConfig& config);

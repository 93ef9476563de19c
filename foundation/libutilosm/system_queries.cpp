/*
 * Each query reads the machine afresh, keeps nothing between calls and folds a failure into its
 * plain result, such as 0 bytes or capability 0. The CUDA query is split in two: one function
 * loads and frees the driver table, the other walks the devices through the table it is handed.
 */
#include "foundation/libutilosm/system_queries.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/libutilosm/dbg_log.h"
#include "foundation/paths.h"
#include "platform/drives.h"
#include "platform/registry_store.h"
#include "platform/utf.h"
#include "platform/win_error.h"

// The loader's failures go to the library's diagnostic log, not to stderr.
#define FFNV_LOG_FUNC(logctx, msg, ...) ::libutilosm::DbgPrint((msg), __VA_ARGS__)
// Both macros must stand before the loader's header, which otherwise falls back to its own
// definitions.
#define FFNV_DEBUG_LOG_FUNC(logctx, msg, ...)
#include <ffnvcodec/dynlink_loader.h>

namespace libutilosm {

std::uint64_t GetSystemDriveFreeBytes() {
  platform::SpaceFacts facts;
  const std::string folder = platform::Utf16ToUtf8(GetSystemFolder(false));
  return platform::FileSystemSpace(folder, facts) ? facts.free : 0;
}

int GetIeHttpProxy(char (&buffer)[kProxyBufferSize]) {
  namespace reg = platform::reg;
  platform::RegKey key;
  if (reg::Open(HKEY_CURRENT_USER, kInternetSettingsKey, platform::RegAccess::Read,
                platform::RegView::Native, key) != ERROR_SUCCESS)
    return 0;
  std::uint32_t type = REG_NONE;
  std::vector<std::uint8_t> data;
  std::string proxy;
  if (reg::QueryValue(key, "ProxyServer", &type, &data) == ERROR_SUCCESS && reg::IsTextType(type)) {
    proxy.assign(data.begin(), data.end());  // ends where the size read ends
    proxy = proxy.substr(0, proxy.find('\0'));
    // Checked before the "http=" cut, so the whole value has to fit: at most 255 characters.
    if (proxy.size() >= kProxyBufferSize) proxy.clear();  // would not fit with its terminator
  }
  // "ftp=a:21;http=b:80;https=c:81" becomes "b:80". "https=" does not match, and a text without
  // "http=" stays whole.
  const std::size_t http = proxy.find("http=");
  if (http != std::string::npos) {
    proxy = proxy.substr(http + 5);
    proxy = proxy.substr(0, proxy.find(';'));
  }
  std::memcpy(buffer, proxy.c_str(), proxy.size() + 1);
  return 1;
}

void GetVideoControllers(std::vector<VideoControllerInfo>& list) {
  list = platform::ReadVideoControllers();
}

int MaxCudaComputeCapabilityOf(const CudaFunctions& cuda) {
  int count = 0;
  // cuInit has to succeed before other driver calls are made.
  if (cuda.cuInit(0) != CUDA_SUCCESS || cuda.cuDeviceGetCount(&count) != CUDA_SUCCESS) return 0;
  int best = 0;
  for (int ordinal = 0; ordinal < count; ++ordinal) {
    CUdevice device = 0;
    int major = 0, minor = 0;
    if (cuda.cuDeviceGet(&device, ordinal) != CUDA_SUCCESS ||
        cuda.cuDeviceComputeCapability(&major, &minor, device) != CUDA_SUCCESS)
      continue;
    // Version 8.6 gives 8 * 16 + 6 = 134. A device that fails a query is skipped and the rest
    // still count.
    best = std::max(best, major * 16 + minor);
  }
  return best;
}

int GetMaxCudaComputeCapability() {
  CudaFunctions* cuda = nullptr;
  if (cuda_load_functions(&cuda, nullptr) != 0) {
    cuda_free_functions(&cuda);
    return 0;
  }
  const int best = MaxCudaComputeCapabilityOf(*cuda);
  cuda_free_functions(&cuda);
  return best;
}

}  // namespace libutilosm

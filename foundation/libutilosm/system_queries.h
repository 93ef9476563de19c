// The library's queries of the machine: free space of the system's drive, the browser's HTTP
// proxy setting, the display controllers and the highest CUDA compute capability.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/video_controllers.h"

struct CudaFunctions;  // the CUDA driver table of the dynamic loader (ffnvcodec)

namespace libutilosm {

// Every free byte of the file system that holds the system folder; 0 when it cannot be read.
std::uint64_t GetSystemDriveFreeBytes();

inline constexpr const char* kInternetSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr std::size_t kProxyBufferSize = 256;
// With the current user's internet-settings key open (0 when it does not open): the buffer
// gets "ProxyServer" (the text ends where the value's size ends; empty when it is missing, not
// a text or longer than the buffer), cut to the part after "http=" up to the next ";" when it
// holds one. 1.
int GetIeHttpProxy(char (&buffer)[kProxyBufferSize]);

using VideoControllerInfo = platform::VideoController;
// Empties the list and fills it with the machine's display controllers (/sys/class/drm).
void GetVideoControllers(std::vector<VideoControllerInfo>& list);

// The highest major * 16 + minor of the CUDA devices; 0 without a driver or without devices.
int GetMaxCudaComputeCapability();
// The same over a driver table already loaded.
int MaxCudaComputeCapabilityOf(const CudaFunctions& cuda);

}  // namespace libutilosm

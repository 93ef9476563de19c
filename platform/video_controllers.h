// The display controllers of the machine, from /sys/class/drm: one per "cardN" entry, in card
// order. The name is the kernel driver's with the PCI vendor and device ids ("i915 8086:3e92");
// the driver version is the driver module's own when it has one, else the kernel release
// (in-tree drivers carry the kernel's version).
#pragma once

#include <string>
#include <vector>

namespace platform {

struct VideoController {
  std::string name;
  std::string driverVersion;
};

struct VideoSources {
  std::string sysClassDrm = "/sys/class/drm";
  std::string sysModule = "/sys/module";
  std::string osRelease = "/proc/sys/kernel/osrelease";
};

std::vector<VideoController> ReadVideoControllers(const VideoSources& sources = {});

}  // namespace platform

/*
 * Lists graphics cards by walking a sysfs folder: matching entries are sorted by number, and each
 * card's device folder supplies the driver link and PCI ids its name is made of. A file that
 * cannot be read counts as an empty string, and the fallbacks build on that.
 */
#include "platform/video_controllers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// "card0" and the like; "card0-HDMI-A-1" is a connector and "renderD128" a render node.
int CardNumber(const std::string& name) {
  // Asks for at least one character after the prefix, since the digit test passes on an empty rest
  // and stoi would throw on it.
  if (name.size() <= 4 || name.compare(0, 4, "card") != 0) return -1;
  if (!std::all_of(name.begin() + 4, name.end(), [](unsigned char c) { return std::isdigit(c); }))
    return -1;
  return std::stoi(name.substr(4));
}

// "0x8086" -> "8086".
std::string PciId(const fs::path& path) {
  std::string id = FirstLine(path);
  if (id.rfind("0x", 0) == 0) id.erase(0, 2);
  return id;
}

}  // namespace

std::vector<VideoController> ReadVideoControllers(const VideoSources& sources) {
  std::vector<std::pair<int, fs::path>> cards;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sources.sysClassDrm, ec)) {
    const int number = CardNumber(entry.path().filename().string());
    if (number >= 0) cards.emplace_back(number, entry.path());
  }
  // Sorting by number puts card2 before card10, which sorting by name would not.
  std::sort(cards.begin(), cards.end());

  std::vector<VideoController> controllers;
  for (const auto& [number, card] : cards) {
    const fs::path device = card / "device";
    std::error_code linkError;
    // The link's target folder carries the driver's name; when no driver is bound the link does
    // not resolve and linkError is set.
    const std::string driver = fs::canonical(device / "driver", linkError).filename().string();
    std::string name = linkError || driver.empty() ? std::string("unbound") : driver;
    const std::string vendor = PciId(device / "vendor"), product = PciId(device / "device");
    if (!vendor.empty() && !product.empty()) name += " " + vendor + ":" + product;
    // Without a driver the name is empty, and the path would point at a version file directly in
    // the module folder.
    std::string version = linkError ? std::string() : FirstLine(fs::path(sources.sysModule) / driver / "version");
    if (version.empty()) version = FirstLine(sources.osRelease);
    controllers.push_back({std::move(name), std::move(version)});
  }
  return controllers;
}

}  // namespace platform

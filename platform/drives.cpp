#include "platform/drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

// mountinfo writes blanks, tabs, line breaks and backslashes as "\ooo".
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "\040" is octal for 32, a blank. The index moves on by 3 here and by 1 in the loop.
    if (text[i] == '\\' && i + 3 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "36 35 98:0 /root /mnt rw,noatime master:1 - ext3 /dev/root rw": the optional fields end at "-".
std::optional<MountEntry> ParseMountLine(const std::string& line) {
  std::istringstream in(line);
  std::string id, parent, device, root, mountPoint, options, field;
  if (!(in >> id >> parent >> device >> root >> mountPoint >> options)) return std::nullopt;
  // The number of optional fields varies, so they are skipped up to the "-"; a line that ends
  // without one is rejected below.
  while (in >> field && field != "-") {
  }
  MountEntry entry;
  if (field != "-" || !(in >> entry.fsType)) return std::nullopt;
  in >> entry.source;
  entry.mountPoint = Unescape(mountPoint);
  entry.source = Unescape(entry.source);
  if (std::sscanf(device.c_str(), "%u:%u", &entry.devMajor, &entry.devMinor) != 2) return std::nullopt;
  // Some file systems (btrfs) report an anonymous device; the source names the real one.
  struct stat info {};
  // stat follows links such as those under /dev/mapper, and st_rdev is the number of the device
  // the node stands for, not of the file system holding the node.
  if (entry.devMajor == 0 && entry.source.rfind("/dev/", 0) == 0 &&
      ::stat(entry.source.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
    entry.devMajor = major(info.st_rdev);
    entry.devMinor = minor(info.st_rdev);
  }
  return entry;
}

// The character after the prefix must be a slash: "/mnt/a" contains "/mnt/a/x" but not "/mnt/ab".
bool Contains(const std::string& folder, const std::string& path) {
  if (folder == "/") return true;
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// A missing file reads as an empty line, so callers' comparisons with "1" or "5" simply fail.
std::string ReadLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// "E:KEY=value" from the udev database entry of a block device.
std::string UdevProperty(const MountEntry& mount, const std::string& key, const DriveSources& sources) {
  if (mount.devMajor == 0) return {};
  std::ifstream in(sources.udevData + "/b" + std::to_string(mount.devMajor) + ":" +
                   std::to_string(mount.devMinor));
  const std::string prefix = "E:" + key + "=";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return {};
}

// The names in /dev/disk/by-label escape unsafe bytes as "\xHH".
std::string UnescapeHex(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "\x20" becomes a blank; anything short of two hex digits is copied as it stands.
    if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Upper(std::string text) {
  // toupper is undefined for negative values, which a plain char above 127 may have.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsOneOf(const std::string& value, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* name) { return value == name; });
}

// The path made absolute, or its nearest existing ancestor when it is missing; none for an
// empty path or one that cannot be made absolute.
std::optional<fs::path> NearestExisting(const std::string& path) {
  std::error_code ec;
  if (path.empty()) return std::nullopt;
  // The climb below needs an absolute path; it ends at the root, which has no relative part left.
  fs::path at = fs::absolute(path, ec);
  if (ec) return std::nullopt;
  while (!fs::exists(at, ec) && at.has_relative_path()) at = at.parent_path();
  return at;
}

}  // namespace

std::vector<MountEntry> ReadMounts(const DriveSources& sources) {
  std::vector<MountEntry> mounts;
  std::ifstream in(sources.mountInfo);
  for (std::string line; std::getline(in, line);) {
    if (auto entry = ParseMountLine(line)) mounts.push_back(std::move(*entry));
  }
  return mounts;
}

std::optional<MountEntry> MountOf(const std::string& path, const DriveSources& sources) {
  const auto at = NearestExisting(path);
  if (!at) return std::nullopt;
  std::error_code ec;
  // Links are resolved first, so a link into another mount is credited to the mount it leads to.
  const std::string resolved = fs::weakly_canonical(*at, ec).string();
  if (ec) return std::nullopt;
  std::optional<MountEntry> best;
  for (MountEntry& mount : ReadMounts(sources)) {
    if (!Contains(mount.mountPoint, resolved)) continue;
    // With "/" and "/home" mounted, "/home/x" matches both and the longer wins. On a tie >= takes
    // the later entry, since it covers the earlier one.
    if (!best || mount.mountPoint.size() >= best->mountPoint.size()) best = std::move(mount);
  }
  return best;
}

BlockDevice BlockDeviceOf(unsigned devMajor, unsigned devMinor, const DriveSources& sources) {
  BlockDevice device;
  std::error_code ec;
  // The entry is a link into the device tree. Resolving it yields a path whose parent folders show
  // the bus, which the search for "/usb" below relies on.
  fs::path node = fs::canonical(
      fs::path(sources.sysDevBlock) / (std::to_string(devMajor) + ":" + std::to_string(devMinor)), ec);
  if (ec) return device;
  // A partition's folder has a "partition" file and lies inside its disk's folder, where the
  // removable flag is kept.
  if (fs::exists(node / "partition", ec)) node = node.parent_path();
  device.known = true;
  device.disk = node.filename().string();
  device.removable = ReadLine(node / "removable") == "1";
  device.optical = device.disk.rfind("sr", 0) == 0 || ReadLine(node / "device/type") == "5";
  const std::string chain = node.string();
  if (chain.find("/usb") != std::string::npos)
    device.bus = StorageBus::Usb;
  else if (chain.find("/firewire") != std::string::npos || chain.find("/fw") != std::string::npos)
    device.bus = StorageBus::Ieee1394;
  else
    device.bus = StorageBus::Other;
  return device;
}

DriveType DriveTypeOf(const MountEntry& mount, const DriveSources& sources) {
  // The file system type decides first, so a disc image on a hard disk is still CdRom. The device
  // is consulted only for types not listed and with a nonzero major number; the rest are Fixed.
  const std::string& type = mount.fsType;
  if (IsOneOf(type, {"iso9660", "udf"})) return DriveType::CdRom;
  if (IsOneOf(type, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph", "glusterfs",
                     "fuse.sshfs"}))
    return DriveType::Remote;
  if (IsOneOf(type, {"tmpfs", "ramfs"})) return DriveType::RamDisk;
  if (IsOneOf(type, {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs",
                     "debugfs", "tracefs", "mqueue", "hugetlbfs", "pstore", "bpf", "configfs",
                     "fusectl", "autofs", "binfmt_misc"}))
    return DriveType::Unknown;
  if (mount.devMajor != 0) {
    const BlockDevice device = BlockDeviceOf(mount.devMajor, mount.devMinor, sources);
    if (device.optical) return DriveType::CdRom;
    if (device.removable) return DriveType::Removable;
  }
  return DriveType::Fixed;
}

std::string WindowsFileSystemName(const MountEntry& mount, const DriveSources& sources) {
  const std::string& type = mount.fsType;
  // "fuseblk" names only the FUSE mechanism, so udev must confirm NTFS; otherwise the name falls
  // through to "FUSEBLK".
  if (IsOneOf(type, {"ntfs", "ntfs3"}) ||
      (type == "fuseblk" && UdevProperty(mount, "ID_FS_TYPE", sources) == "ntfs"))
    return "NTFS";
  if (IsOneOf(type, {"vfat", "msdos", "fat"})) {
    const std::string version = UdevProperty(mount, "ID_FS_VERSION", sources);
    // An empty or unfamiliar version gives plain "FAT".
    return IsOneOf(version, {"FAT12", "FAT16", "FAT32"}) ? version : "FAT";
  }
  if (type == "exfat") return "exFAT";
  if (type == "udf") return "UDF";
  if (type == "iso9660") return "CDFS";
  return Upper(type);
}

std::string VolumeLabelOf(const MountEntry& mount, const DriveSources& sources) {
  std::string label = UdevProperty(mount, "ID_FS_LABEL", sources);
  // The link search is a fallback for when udev gives no label, and it needs a device path to
  // compare with.
  if (!label.empty() || mount.source.rfind("/dev/", 0) != 0) return label;
  std::error_code ec;
  const fs::path device = fs::canonical(mount.source, ec);
  if (ec) return {};
  for (const auto& entry : fs::directory_iterator(sources.diskByLabel, ec)) {
    // Each link has its own error code, so a dangling one is passed over and the search goes on.
    std::error_code linkError;
    if (fs::canonical(entry.path(), linkError) == device && !linkError)
      return UnescapeHex(entry.path().filename().string());
  }
  return {};
}

bool FileSystemSpace(const std::string& folder, SpaceFacts& facts) {
  const auto at = NearestExisting(folder);
  struct statvfs info {};
  if (!at || ::statvfs(at->c_str(), &info) != 0) return false;
  // Counts are in units of f_frsize, widened before multiplying so that large volumes do not
  // overflow. f_bavail leaves out blocks reserved for privileged users, so it can be below
  // f_bfree.
  facts.freeToCaller = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  facts.free = static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize;
  facts.total = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
  const auto id = static_cast<std::uint64_t>(info.f_fsid);
  // The upper half is mixed into the lower by XOR: 0x0000000100000002 gives 3.
  facts.serial = static_cast<std::uint32_t>(id ^ (id >> 32));
  return true;
}

bool OnSameFileSystem(const std::string& a, const std::string& b) {
  const auto first = NearestExisting(a), second = NearestExisting(b);
  struct stat one {}, two {};
  return first && second && ::stat(first->c_str(), &one) == 0 && ::stat(second->c_str(), &two) == 0 &&
         one.st_dev == two.st_dev;
}

}  // namespace platform

// Drives as this system has them: a drive is the mounted file system that holds a folder.
// Mounts come from /proc/self/mountinfo, the device behind one from /sys/dev/block (removable
// flag, bus, optical or not), the file system's label and version from the udev database,
// and sizes from statvfs of the folder's nearest existing ancestor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Where the facts are read; tests point them at fixture folders.
struct DriveSources {
  std::string mountInfo = "/proc/self/mountinfo";
  std::string sysDevBlock = "/sys/dev/block";
  std::string udevData = "/run/udev/data";
  std::string diskByLabel = "/dev/disk/by-label";
};

struct MountEntry {
  std::string mountPoint;  // octal escapes of mountinfo undone
  std::string fsType;      // "ext4", "vfat", "iso9660", ...
  std::string source;      // "/dev/sda1", "tmpfs", "server:/share", ...
  unsigned devMajor = 0;   // of the block device; 0 for a file system without one
  unsigned devMinor = 0;
};

// Every mount, in the order of the table.
std::vector<MountEntry> ReadMounts(const DriveSources& sources = {});
// The mount that holds `path` (resolved, its nearest existing ancestor for a missing one): the
// longest mount point above it, the later of two on the same point. None for a relative path
// that cannot be resolved or an empty table.
std::optional<MountEntry> MountOf(const std::string& path, const DriveSources& sources = {});

// The Windows drive types (GetDriveType's values).
enum class DriveType : std::uint32_t {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6,
};

// The Windows bus types of a storage device that the system tells apart.
enum class StorageBus : std::uint32_t { Unknown = 0, Ieee1394 = 4, Usb = 7, Other = 0xFF };

struct BlockDevice {
  bool known = false;      // found below sysDevBlock
  std::string disk;        // the whole disk's kernel name ("sda" for sda1, "sr0")
  bool removable = false;  // the disk's removable flag
  bool optical = false;    // a CD, DVD or Blu-ray drive
  StorageBus bus = StorageBus::Unknown;
};
BlockDevice BlockDeviceOf(unsigned major, unsigned minor, const DriveSources& sources = {});

// Removable: a removable disk that is not optical. CdRom: an optical drive or a disc image's
// file system. Remote: a network file system. RamDisk: tmpfs and ramfs. Fixed: anything else
// that stores files.
DriveType DriveTypeOf(const MountEntry& mount, const DriveSources& sources = {});

// The file system's name as Windows gives it: "NTFS", "FAT32", "FAT16", "FAT12", "FAT" (a FAT
// of unknown width), "exFAT", "UDF", "CDFS", else the Linux name in upper case.
std::string WindowsFileSystemName(const MountEntry& mount, const DriveSources& sources = {});
// The file system's label; empty when it has none or it cannot be read.
std::string VolumeLabelOf(const MountEntry& mount, const DriveSources& sources = {});

struct SpaceFacts {
  std::uint64_t freeToCaller = 0;  // what this user may still write
  std::uint64_t free = 0;          // every free block
  std::uint64_t total = 0;
  std::uint32_t serial = 0;  // the file system's id, folded to 32 bits
};
// Of the file system that holds `folder` (its nearest existing ancestor); false when it cannot
// be read.
bool FileSystemSpace(const std::string& folder, SpaceFacts& facts);
// Whether one file system holds both `a` and `b` (each by its nearest existing ancestor).
bool OnSameFileSystem(const std::string& a, const std::string& b);

}  // namespace platform

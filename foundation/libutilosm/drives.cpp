/*
 * Answers questions about drives and disc folders. The type, file system and label queries look up
 * the mount entry of a path through Mount and derive their answer from it, while the two CD
 * lookups walk the whole mount table. Serial and disk space come from a query on the path itself,
 * and the HD DVD, Blu-ray and disc folder checks only test for directories.
 */
#include "foundation/libutilosm/drives.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <string_view>

#include "foundation/libutilosm/file_ops.h"
#include "foundation/libutilosm/path_names.h"
#include "foundation/libutilosm/text_utils.h"

namespace libutilosm {
namespace {

using platform::DriveType;

std::optional<platform::MountEntry> Mount(const char* root, const platform::DriveSources& sources) {
  if (!root || !*root) return std::nullopt;
  return platform::MountOf(root, sources);
}

// A null or empty root, or one with no mount entry, gives NoRootDir, so IsRemovableDrive and
// IsFixedDrive are both false for it.
DriveType TypeOf(const char* root, const platform::DriveSources& sources) {
  const auto mount = Mount(root, sources);
  return mount ? platform::DriveTypeOf(*mount, sources) : DriveType::NoRootDir;
}

std::string FileSystemName(const char* root, const platform::DriveSources& sources) {
  const auto mount = Mount(root, sources);
  return mount ? platform::WindowsFileSystemName(*mount, sources) : std::string();
}

bool IsFolderAt(const std::string& root, const char* part) {
  std::string path = root;
  if (!path.empty() && path.back() != '/') path += '/';
  return IsDirectory((path + part).c_str());
}

// The last part of a path and the rest before it ("/a/b" -> "b", "/a").
std::string_view LastPart(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The parent of "/BDMV" comes out empty, not as "/"; ProbeDiscFolder puts the "/" back when it
// strips.
std::string Parent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string GetCdDriveLetter(int index, const platform::DriveSources& sources) {
  int seen = 0;
  for (const platform::MountEntry& mount : platform::ReadMounts(sources)) {
    if (platform::DriveTypeOf(mount, sources) != DriveType::CdRom) continue;
    // `index` counts from 0 over the optical mounts alone, in mount table order; a negative or too
    // large one matches nothing and ends in the empty result.
    if (seen++ == index) return mount.mountPoint;
  }
  return {};
}

std::string GetCdDriveByDevice(int number, const platform::DriveSources& sources) {
  if (number < 0) return {};
  const std::string device = "sr" + std::to_string(number);
  for (const platform::MountEntry& mount : platform::ReadMounts(sources)) {
    if (mount.devMajor == 0) continue;
    const platform::BlockDevice block = platform::BlockDeviceOf(mount.devMajor, mount.devMinor, sources);
    // Number 0 looks for the disk "sr0", and the device must also be optical.
    if (block.optical && CompareNoCase(block.disk, device.c_str()) == 0) return mount.mountPoint;
  }
  return {};
}

std::uint32_t GetVolumeSerial(const char* root) {
  platform::SpaceFacts facts;
  return root && *root && platform::FileSystemSpace(root, facts) ? facts.serial : 0;
}

bool GetVolumeLabel(const char* root, std::string& label, const platform::DriveSources& sources) {
  const auto mount = Mount(root, sources);
  // The label is overwritten in every case, so it is empty whenever the result is false.
  label = mount ? platform::VolumeLabelOf(*mount, sources) : std::string();
  return !label.empty();
}

bool GetDiskSpace(const char* root, std::uint64_t* freeToCaller, std::uint64_t* total) {
  platform::SpaceFacts facts;
  const bool read = root && *root && platform::FileSystemSpace(root, facts);
  // On failure the outputs are still written, as 0; either pointer may be null.
  if (freeToCaller) *freeToCaller = read ? facts.freeToCaller : 0;
  if (total) *total = read ? facts.total : 0;
  return read;
}

bool IsFatDrive(const char* root, const platform::DriveSources& sources) {
  return FileSystemName(root, sources).rfind("FAT", 0) == 0;
}

int GetFileSystemType(const char* root, const platform::DriveSources& sources) {
  const std::string name = FileSystemName(root, sources);
  // The fourth character decides: "FAT12" and "FAT16" give 1, "FAT32" gives 2, and a plain "FAT"
  // gives 0.
  if (name.rfind("FAT", 0) == 0) return name.size() > 3 && name[3] == '1' ? 1 : name.size() > 3 && name[3] == '3' ? 2 : 0;
  return name == "NTFS" ? 3 : 0;
}

bool IsRemovableDrive(const char* path, const platform::DriveSources& sources) {
  return TypeOf(path, sources) == DriveType::Removable;
}

bool IsFixedDrive(const char* path, const platform::DriveSources& sources) {
  return TypeOf(path, sources) == DriveType::Fixed;
}

bool IsInternalFixedDrive(const char* root, const platform::DriveSources& sources) {
  const auto mount = Mount(root, sources);
  if (!mount || platform::DriveTypeOf(*mount, sources) != DriveType::Fixed) return false;
  if (mount->devMajor == 0) return true;  // no disk of its own (overlay and the like): not plugged in
  const platform::BlockDevice block = platform::BlockDeviceOf(mount->devMajor, mount->devMinor, sources);
  // The type alone does not settle it: a disk typed Fixed is still refused when it hangs on USB or
  // IEEE 1394.
  return block.bus != platform::StorageBus::Usb && block.bus != platform::StorageBus::Ieee1394;
}

bool StorageQueryProperty(int fd, StorageDeviceRecord& record, const platform::DriveSources& sources) {
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0) return false;
  // A descriptor of a block device node means that device (st_rdev); for anything else it is the
  // device holding the file (st_dev). `record` is written only once the device is known.
  const dev_t device = S_ISBLK(info.st_mode) ? info.st_rdev : info.st_dev;
  const platform::BlockDevice block = platform::BlockDeviceOf(major(device), minor(device), sources);
  if (!block.known) return false;
  record = {block.removable, block.bus, block.disk};
  return true;
}

bool IsHdDvdDrive(const char* root) {
  return root && (IsFolderAt(root, "HVDVD_TS/") || IsFolderAt(root, "ADV_OBJ/"));
}

bool IsBluRayDrive(const char* root) { return root && IsFolderAt(root, "BDMV/"); }

// Tests first whether the folder is itself a disc folder, then whether it contains one; 0 means
// VIDEO_TS, 2 BDMV and -1 neither, with the arguments unchanged. `name` receives the name of the
// folder holding the disc folder. With `strip`, "/media/Film/VIDEO_TS" becomes "/media/Film", the
// name is "Film" and the result 0.
int ProbeDiscFolder(std::string& folder, bool strip, std::string* name) {
  const std::string trimmed = WithoutTrailingSlash(folder);
  const std::string last(LastPart(trimmed));
  for (const auto& [part, kind] : {std::pair{"VIDEO_TS", 0}, std::pair{"BDMV", 2}}) {
    if (CompareNoCase(last, part) != 0) continue;
    const std::string holder = Parent(trimmed);
    if (name) *name = holder.empty() ? std::string() : std::string(LastPart(holder));
    if (strip) folder = holder.empty() ? std::string("/") : holder;
    return kind;
  }
  const bool slash = !folder.empty() && folder.back() == '/';
  // BDMV is tried first, so a folder containing both gives 2.
  for (const auto& [part, kind] : {std::pair{"BDMV", 2}, std::pair{"VIDEO_TS", 0}}) {
    const std::string candidate = slash ? folder + part + "/" : folder + "/" + part;
    if (!IsDirectory(candidate.c_str())) continue;
    if (name) *name = trimmed == "/" ? std::string() : std::string(LastPart(trimmed));
    // Without `strip`, "/media/Film" becomes "/media/Film/BDMV/"; with it the caller's path
    // already is the holder and stays as passed.
    if (!strip) folder = candidate;
    return kind;
  }
  return -1;
}

}  // namespace libutilosm

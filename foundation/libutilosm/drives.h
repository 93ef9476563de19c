// The library's drive, volume and disc queries. A drive here is the mounted file system that
// holds a folder: callers pass the folder (a mount point or any folder on it) where Windows
// takes a letter, and the "letters" of the optical drives are their mount points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/drives.h"

namespace libutilosm {

// The mount point of the n-th mounted optical drive or disc image (from 0), or empty.
std::string GetCdDriveLetter(int index, const platform::DriveSources& sources = {});
// The mount point of the optical drive "/dev/sr<n>" (the kernel's own device names), or empty.
std::string GetCdDriveByDevice(int number, const platform::DriveSources& sources = {});
// The file system's id folded to 32 bits; 0 when it cannot be read.
std::uint32_t GetVolumeSerial(const char* root);
// The file system's label; false and empty when it has none.
bool GetVolumeLabel(const char* root, std::string& label, const platform::DriveSources& sources = {});
// Bytes the caller may still write and all bytes of the file system (either pointer may be
// null); zeros and false when it cannot be read.
bool GetDiskSpace(const char* root, std::uint64_t* freeToCaller, std::uint64_t* total);
// The Windows name of the file system begins with "FAT".
bool IsFatDrive(const char* root, const platform::DriveSources& sources = {});
// FAT12 or FAT16: 1; FAT32: 2; NTFS: 3; anything else (a FAT of unknown width too): 0.
int GetFileSystemType(const char* root, const platform::DriveSources& sources = {});
bool IsRemovableDrive(const char* path, const platform::DriveSources& sources = {});
bool IsFixedDrive(const char* path, const platform::DriveSources& sources = {});
// A fixed drive whose disk is not on USB or FireWire.
bool IsInternalFixedDrive(const char* root, const platform::DriveSources& sources = {});

// The standard device record of an open block device, or of the device behind an open file.
struct StorageDeviceRecord {
  bool removable = false;
  platform::StorageBus bus = platform::StorageBus::Unknown;
  std::string disk;  // the kernel's name of the disk
};
bool StorageQueryProperty(int fd, StorageDeviceRecord& record, const platform::DriveSources& sources = {});

// "<root>/HVDVD_TS/" or "<root>/ADV_OBJ/" is a folder.
bool IsHdDvdDrive(const char* root);
// "<root>/BDMV/" is a folder.
bool IsBluRayDrive(const char* root);
// 0 for a DVD-Video structure ("VIDEO_TS"), 2 for Blu-ray ("BDMV"), -1 for none: the folder
// itself when it ends in one of them (its last part cut off with `strip`), else the first of
// "<folder>/BDMV" and "<folder>/VIDEO_TS" that is a folder (then, without `strip`, the text
// becomes that folder). `name` gets the name of the folder that holds the structure (empty for
// a bare root).
int ProbeDiscFolder(std::string& folder, bool strip, std::string* name);

}  // namespace libutilosm

/*
 * Checks drive queries against a machine that exists only as files. SetUp writes a mount table,
 * device folders with removable flags and one udev record, and sources_ carries their paths into
 * the calls that take it, so those answers don't depend on the host. A lookup goes from a path to
 * its mount, from the mount's device number to the link in sysDevBlock, and from there to the
 * device folder. The disk space, serial and disc structure calls get no sources_ and work on the
 * real temporary folders instead.
 */
#include "foundation/libutilosm/drives.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

using namespace libutilosm;

// A machine of its own: mounts, the block devices behind them and udev's records, below one
// temporary folder. The mount points are real folders there.
class UtilosmDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sources_.mountInfo = (root() / "mountinfo").string();
    sources_.sysDevBlock = (root() / "sys/dev/block").string();
    sources_.udevData = (root() / "udev").string();
    sources_.diskByLabel = (root() / "by-label").string();
    fs::create_directories(sources_.sysDevBlock);
    // sda and sdc are both non-removable and both carry ext4; they differ in the device path
    // alone. The "usb" part of that path is what makes sdc a fixed drive that is not internal, so
    // keep it when editing these strings.
    Disk("8:0", "pci0000:00/0000:00:17.0/ata1/host0/block/sda", "sda1", "8:1", false);
    Disk("8:16", "pci0000:00/0000:00:14.0/usb1/1-1/host6/block/sdb", "sdb1", "8:17", true);
    Disk("8:32", "pci0000:00/0000:00:14.0/usb1/1-2/host7/block/sdc", "sdc1", "8:33", false);
    // The optical drive has its removable flag set, yet KindsOfDrives expects it not to count as
    // removable. The flag alone therefore can't decide the kind of a drive.
    Disk("11:0", "pci0000:00/0000:00:17.0/ata2/host1/block/sr0", "", "", true);
    // Just 8:17 gets a udev record. It supplies the FAT32 version, which the "vfat" of the mount
    // table doesn't tell, and the label STICK; the other devices have to be judged without one.
    testsupport::WriteFileBytes(root() / "udev/b8:17", "E:ID_FS_TYPE=vfat\nE:ID_FS_VERSION=FAT32\nE:ID_FS_LABEL=STICK\n");
    const std::string m = (root() / "mnt").string();
    for (const char* point : {"data", "stick", "usbdisk", "cdrom", "ram", "net", "data/inner"})
      fs::create_directories(root() / "mnt" / point);
    // The nfs4 line has the extra field "shared:5" before the dash, so the type must be read after
    // the dash and not from a fixed column. "\\040" reaches the file as \040, the octal escape for
    // a blank. The last line is malformed and must not spoil the lines before it.
    testsupport::WriteFileBytes(root() / "mountinfo",
                                "20 1 8:1 / " + m + " rw - ext4 /dev/sda1 rw\n"
                                "21 20 8:1 /d " + m + "/data rw - ntfs3 /dev/sda1 rw\n"
                                "22 20 8:17 / " + m + "/stick rw - vfat /dev/sdb1 rw\n"
                                "23 20 8:33 / " + m + "/usbdisk rw - ext4 /dev/sdc1 rw\n"
                                "24 20 11:0 / " + m + "/cdrom ro - udf /dev/sr0 ro\n"
                                "25 20 0:40 / " + m + "/ram rw - tmpfs tmpfs rw\n"
                                "26 20 0:41 / " + m + "/net rw shared:5 - nfs4 server:/x rw\n"
                                "27 21 0:42 / " + m + "/data/inner\\040dir rw - exfat /dev/x rw\n"
                                "broken line\n");
    // The folder that the escaped mount point names once decoded. The loop above made
    // "data/inner", which is a plain folder and no mount point.
    fs::create_directories(root() / "mnt/data/inner dir");
  }

  // A disk below /sys/devices with its removable flag, and its link (and its partition's) in
  // /sys/dev/block.
  void Disk(const std::string& id, const std::string& path, const std::string& partition,
            const std::string& partitionId, bool removable) {
    // The partition's folder lies inside the disk's, as in sysfs, so the removable flag of a
    // mounted partition is found one level above the folder its link leads to.
    const fs::path disk = root() / "sys/devices" / path;
    testsupport::WriteFileBytes(disk / "removable", removable ? "1\n" : "0\n");
    fs::create_symlink(disk, fs::path(sources_.sysDevBlock) / id);
    // A disk without partitions is mounted under its own number, as 11:0 is in the mount table.
    if (partition.empty()) return;
    testsupport::WriteFileBytes(disk / partition / "partition", "1\n");
    fs::create_symlink(disk / partition, fs::path(sources_.sysDevBlock) / partitionId);
  }

  fs::path root() const { return home_.root() / "machine"; }
  std::string Mnt(const std::string& relative) const { return (root() / "mnt" / relative).string(); }

  testsupport::TempHome home_;
  platform::DriveSources sources_;
};

TEST_F(UtilosmDrivesTest, KindsOfDrives) {
  // The expected file system codes are 3 for NTFS, 2 for FAT32 and 0 for the rest of these rows.
  // The optical, memory and network rows are false in every column, so a drive can be neither
  // removable nor fixed.
  const struct {
    const char* where;
    bool removable, fixed, internal;
    int fileSystem;
    bool fat;
  } cases[] = {
      {"", false, true, true, 0, false},               // ext4 on an internal disk
      {"data/file.txt", false, true, true, 3, false},  // NTFS; a path on it names the drive
      {"stick", true, false, false, 2, true},          // FAT32 on a USB stick
      {"usbdisk", false, true, false, 0, false},       // a USB hard disk: fixed, not internal
      {"cdrom", false, false, false, 0, false},
      {"ram", false, false, false, 0, false},
      {"net", false, false, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // For the empty name this gives the "mnt" folder with a trailing slash, while the mount table
    // lists it without one; the lookup has to match both forms.
    const std::string path = Mnt(c.where);
    EXPECT_EQ(IsRemovableDrive(path.c_str(), sources_), c.removable);
    EXPECT_EQ(IsFixedDrive(path.c_str(), sources_), c.fixed);
    EXPECT_EQ(IsInternalFixedDrive(path.c_str(), sources_), c.internal);
    EXPECT_EQ(GetFileSystemType(path.c_str(), sources_), c.fileSystem);
    EXPECT_EQ(IsFatDrive(path.c_str(), sources_), c.fat);
  }
  // The file "x" is never created, so the mount must be found for a path that doesn't exist. Three
  // mounts contain it: "mnt", "mnt/data" and "mnt/data/inner dir".
  const auto mount = platform::MountOf(Mnt("data/inner dir/x"), sources_);
  ASSERT_TRUE(mount);
  EXPECT_EQ(mount->mountPoint, Mnt("data/inner dir"));  // the escaped blank, and the deepest mount
  // Device 0:42 has neither a udev record nor a device link, so the name can come only from the
  // mount's type "exfat".
  EXPECT_EQ(platform::WindowsFileSystemName(*mount, sources_), "exFAT");
  // The yes/no questions above answer alike for these two mounts; the drive type is what tells
  // them apart.
  EXPECT_EQ(platform::DriveTypeOf(*platform::MountOf(Mnt("ram"), sources_), sources_),
            platform::DriveType::RamDisk);
  EXPECT_EQ(platform::DriveTypeOf(*platform::MountOf(Mnt("net"), sources_), sources_),
            platform::DriveType::Remote);
}

TEST_F(UtilosmDrivesTest, OpticalDrivesLabelsAndSpace) {
  // The index counts optical drives from 0. There is one such mount, so index 1 is past the end
  // and gives an empty text.
  EXPECT_EQ(GetCdDriveLetter(0, sources_), Mnt("cdrom"));
  EXPECT_EQ(GetCdDriveLetter(1, sources_), "");
  EXPECT_EQ(GetCdDriveByDevice(0, sources_), Mnt("cdrom"));
  EXPECT_EQ(GetCdDriveByDevice(1, sources_), "");

  // The starting text shows that the label is replaced on success, and the second call shows that
  // it is emptied when the drive has none.
  std::string label = "stale";
  EXPECT_TRUE(GetVolumeLabel(Mnt("stick").c_str(), label, sources_));
  EXPECT_EQ(label, "STICK");
  EXPECT_FALSE(GetVolumeLabel(Mnt("data").c_str(), label, sources_));
  EXPECT_EQ(label, "");

  std::uint64_t free = 1, total = 1;
  EXPECT_TRUE(GetDiskSpace(home_.root().c_str(), &free, &total));
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
  EXPECT_TRUE(GetDiskSpace((home_.root() / "not/yet/made").c_str(), nullptr, &total));  // its ancestor's
  // An empty path fails and sets the free count to 0, so a caller that ignores the result doesn't
  // go on with the earlier number.
  EXPECT_FALSE(GetDiskSpace("", &free, &total));
  EXPECT_EQ(free, 0u);
  EXPECT_EQ(GetVolumeSerial(home_.root().c_str()), GetVolumeSerial(Mnt("data").c_str()));  // one file system
}

TEST_F(UtilosmDrivesTest, DiscStructures) {
  fs::create_directories(root() / "discs/Movie/VIDEO_TS");
  fs::create_directories(root() / "discs/Film/BDMV");
  fs::create_directories(root() / "discs/Both/BDMV");
  fs::create_directories(root() / "discs/Both/VIDEO_TS");
  fs::create_directories(root() / "discs/Hd/HVDVD_TS");
  const std::string d = (root() / "discs").string();
  // The folder argument is both input and output: "after" is what it must hold once the call
  // returns. Kind 0 stands for VIDEO_TS, 2 for BDMV and -1 for neither. Without strip, "Film/"
  // grows to "Film/BDMV/" and keeps its trailing slash; with strip, "Movie/video_ts/" shrinks to
  // "Movie", matched regardless of case. "MYVIDEO_TS" fails because the whole last part must
  // match, not just its ending.
  const struct {
    std::string folder;
    bool strip;
    int kind;
    std::string after;
    std::string name;
  } cases[] = {
      {d + "/Movie/VIDEO_TS", false, 0, d + "/Movie/VIDEO_TS", "Movie"},
      {d + "/Movie/video_ts/", true, 0, d + "/Movie", "Movie"},
      {d + "/Film/BDMV", true, 2, d + "/Film", "Film"},
      {d + "/Movie", false, 0, d + "/Movie/VIDEO_TS", "Movie"},
      {d + "/Film/", false, 2, d + "/Film/BDMV/", "Film"},
      {d + "/Both", false, 2, d + "/Both/BDMV", "Both"},  // Blu-ray is looked for first
      {d + "/Movie", true, 0, d + "/Movie", "Movie"},
      {d + "/Hd", false, -1, d + "/Hd", "unset"},
      {d + "/MYVIDEO_TS", false, -1, d + "/MYVIDEO_TS", "unset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // Both are set afresh for each row, since the call changes them. "unset" has to survive when
    // no structure is found.
    std::string folder = c.folder, name = "unset";
    EXPECT_EQ(ProbeDiscFolder(folder, c.strip, &name), c.kind);
    EXPECT_EQ(folder, c.after);
    EXPECT_EQ(name, c.name);
  }
  // The "Hd" folder gives -1 in the table above and still counts here: ProbeDiscFolder doesn't
  // report this structure, so callers need the separate question.
  EXPECT_TRUE(IsHdDvdDrive((d + "/Hd").c_str()));
  EXPECT_FALSE(IsHdDvdDrive((d + "/Film").c_str()));
  EXPECT_TRUE(IsBluRayDrive((d + "/Film/").c_str()));
  EXPECT_FALSE(IsBluRayDrive((d + "/Movie").c_str()));
}

}  // namespace

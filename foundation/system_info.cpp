#include "foundation/system_info.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "foundation/libutilosm/machine_id.h"
#include "foundation/log.h"
#include "foundation/md5.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/file_stream.h"
#include "platform/host_profile.h"
#include "platform/power.h"

namespace {

constexpr std::size_t kMacListAdapters = 3;

// Fills the buffer from the kernel's random source; false only if it cannot.
bool RandomBytes(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  // getrandom may return fewer bytes than asked, notably for requests above 256 bytes such as the
  // 1,024 of RandomHexId, so the loop moves on by what arrived.
  while (size > 0) {
    const ssize_t got = getrandom(bytes, size, 0);
    if (got < 0) {
      // A signal came before any byte was delivered; pointer and size are unchanged, so the same
      // request is repeated.
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void CopyFileInto(int out, const char* path) {
  const int in = open(path, O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened adds nothing; the record goes on with its next part.
  if (in < 0) return;
  char buffer[4096];
  ssize_t got;
  // Files under /proc report no useful size, so the copy reads until read returns 0 instead of
  // asking for a length first.
  while ((got = read(in, buffer, sizeof buffer)) > 0) {
    if (write(out, buffer, static_cast<std::size_t>(got)) != got) break;
  }
  close(in);
}

}  // namespace

void GetWindowsVersion(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& build) {
  const auto version = platform::HostWindowsVersion();
  major = version.major;
  minor = version.minor;
  build = version.build;
}

bool IsWin7OrLaterVersion(std::uint32_t major, std::uint32_t minor) {
  // 6.0 fails, 6.1 passes, and 10.0 passes on the major number alone although its minor is 0.
  return major > 6 || (major == 6 && minor >= 1);
}

bool IsWin7OrLater() {
  std::uint32_t major = 0, minor = 0, build = 0;
  GetWindowsVersion(major, minor, build);
  WriteLog("Window Version : %d,%d", static_cast<int>(major), static_cast<int>(minor));
  return IsWin7OrLaterVersion(major, minor);
}

std::string OsNameOf(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  // The mask drops the flag bits: 0xF00055F0 & 0xFFFF is 22000. This test must precede the major
  // test, because Windows 11 also reports major 10.
  if ((build & 0xFFFFu) >= 22000) return "win11";
  if (major >= 10) return "win10";
  if (major == 6) {
    switch (minor) {
      case 3:
        return "win8.1";
      case 2:
        return "win8";
      case 1:
        return "win7";
      case 0:
        return "vista";
      default:
        return "unknown";
    }
  }
  // Every major number below 6 ends here, a zero version included.
  return "xp";
}

std::string GetOsName() {
  std::uint32_t major = 0, minor = 0, build = 0;
  GetWindowsVersion(major, minor, build);
  return OsNameOf(major, minor, build);
}

void GetNativeSystemInfoOrFallback(SystemInfoRecord* info) {
  if (!info) return;
  info->processorArchitecture =
      platform::HostIs64Bit() ? kProcessorArchitectureAmd64 : kProcessorArchitectureIntel;
  info->pageSize = static_cast<std::uint32_t>(sysconf(_SC_PAGESIZE));
  // hardware_concurrency returns 0 when the count is unknown; the record then says 1.
  info->numberOfProcessors = std::max(1u, std::thread::hardware_concurrency());
}

bool Is64BitOS() {
  SystemInfoRecord info;
  GetNativeSystemInfoOrFallback(&info);
  return info.processorArchitecture == kProcessorArchitectureAmd64 ||
         info.processorArchitecture == kProcessorArchitectureIa64;
}

std::int64_t FreeBytesToMB(std::uint64_t bytes) {
  // The cast cuts the fraction off: 1,572,864 bytes are 1.5 MiB and give 1.
  return static_cast<std::int64_t>(static_cast<double>(bytes) / 1024.0 / 1024.0);
}

std::int64_t GetDiskFreeMB(const std::string& folder) {
  platform::SpaceFacts facts;
  // A full disk and an unreadable one both give 0, so callers cannot tell them apart.
  return platform::FileSystemSpace(folder, facts) ? FreeBytesToMB(facts.free) : 0;
}

void GetMacAddressList(std::vector<std::string>& list) {
  list.clear();
  const auto adapters = platform::HostNetAdapters();
  // The limit counts adapters before the filter: with one virtual adapter among the first three
  // the list gets two entries, and a fourth adapter is not looked at.
  for (std::size_t i = 0; i < adapters.size() && i < kMacListAdapters; ++i) {
    const std::string mac = libutilosm::FormatMac(adapters[i].mac);
    if (!libutilosm::HasVirtualMachinePrefix(mac)) list.push_back(mac);
  }
  // Sorting makes the list independent of the order in which the adapters were reported.
  std::sort(list.begin(), list.end());
}

std::string QueryMachineId() { return libutilosm::GetMachineId(); }

std::string NewGuidString() {
  unsigned char bytes[16] = {};
  RandomBytes(bytes, sizeof bytes);
  // Sets the top two bits to 10, the GUID variant, and keeps six random ones: 0xFF becomes 0xBF.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // a version-4 GUID
  std::uint32_t data1;
  std::uint16_t data2, data3;
  std::memcpy(&data1, bytes, 4);
  std::memcpy(&data2, bytes + 4, 2);
  std::memcpy(&data3, bytes + 6, 2);
  // The top four bits carry the version, so 0xABCD becomes 0x4BCD.
  data3 = static_cast<std::uint16_t>((data3 & 0x0FFF) | 0x4000);
  // 8 + 4 + 4 digits and eight bytes of two digits make 32, plus the closing NUL.
  char text[33];
  std::snprintf(text, sizeof text, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", data1, data2,
                data3, bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                bytes[15]);
  return text;
}

std::string RandomHexId() {
  // 256 32-bit values, as before, but from the kernel's source: an unseeded generator would
  // give every machine the same id.
  std::uint32_t values[256];
  if (!RandomBytes(values, sizeof values)) {
    // Refills all 256 values, so a buffer that RandomBytes left half filled does not matter.
    std::random_device source;
    for (auto& value : values) value = source();
  }
  MD5 md5;
  unsigned char digest[16];
  md5.Digest(values, sizeof values, digest);
  return md5.ToHex();
}

bool RandomChance(int percentage) {
  thread_local std::minstd_rand generator;
  generator.seed(platform::GetTickCount());
  const int index = static_cast<int>(generator() % 100u);
  WriteLog("Random : max(%d), index(%d).\n", percentage, index);
  // The index lies between 0 and 99, so 0 percent is never true and 100 percent always is.
  return index < percentage;
}

bool WriteMiniDump(const void* signalInfo, const std::u16string& path) {
  const std::string file = platform::NativePath(path);
  if (file.empty()) return false;
  const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return false;
  char head[160];
  int length =
      std::snprintf(head, sizeof head, "crash record of process %d\n", static_cast<int>(getpid()));
  if (signalInfo) {
    const auto* info = static_cast<const siginfo_t*>(signalInfo);
    length += std::snprintf(head + length, sizeof head - static_cast<std::size_t>(length),
                            "signal %d code %d address %p\n", info->si_signo, info->si_code,
                            info->si_addr);
  }
  (void)!write(out, head, static_cast<std::size_t>(length));
  CopyFileInto(out, "/proc/self/status");
  CopyFileInto(out, "/proc/self/maps");
  close(out);
  return true;
}

bool EnableShutdownPrivilege() { return true; }

void RebootSystem() {
  WriteLog("Do Restart ...");
  if (!EnableShutdownPrivilege()) WriteLog("Get privilege fail !");
  constexpr std::uint32_t kRebootForce = 6;  // EWX_REBOOT | EWX_FORCE
  const std::string line =
      platform::RequestPowerAction(platform::PowerAction::Reboot, kRebootForce, 0);
  // Goes through "%s" so that a percent sign in the line is not read as a format.
  WriteLog("%s", line.c_str());
}

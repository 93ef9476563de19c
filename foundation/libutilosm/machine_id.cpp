/*
 * Derives a text that identifies the machine from the MAC addresses of its network adapters and
 * caches it for the process. Addresses of physical adapters are preferred, as judged by the host
 * profile or by two registry lookups. If there are none, the first few adapters without a virtual
 * machine prefix are used, and failing that the first few of any kind. The addresses are sorted at
 * the end, so the order in which the system lists the adapters does not change the identity.
 */
#include "foundation/libutilosm/machine_id.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "foundation/libutilosm/dbg_log.h"
#include "foundation/libutilosm/reg_key.h"
#include "foundation/libutilosm/text_utils.h"
#include "platform/host_profile.h"
#include "platform/win_error.h"

namespace libutilosm {
namespace {

constexpr const char* kNetClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";
constexpr const char* kNetworkKey =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
constexpr int kPhysicalCharacteristic = 0x4;  // NCF_PHYSICAL
constexpr std::size_t kFallbackAdapters = 3;
constexpr std::size_t kMaxKeyPath = 259;
constexpr std::uint32_t kValueBuffer = 260;

// Guards g_machineId, where an empty text means that nothing has been computed yet.
std::mutex g_idLock;  // the first computation runs once; later callers wait for it
std::string g_machineId;

std::string Upper(std::string text) {
  ToUpperInPlace(text);
  return text;
}

// The list mixes cases, so each prefix is raised to upper case once, to match the upper-case text
// that HasVirtualMachinePrefix searches.
const std::vector<std::string>& VirtualMachinePrefixes() {
  static const std::vector<std::string> prefixes = [] {
    std::vector<std::string> list;
    for (const char* prefix : {"00-05-69", "00-0C-29", "00-50-56", "00-1c-14", "00-1C-42",
                               "00-03-FF", "00-0F-4B", "00-16-3E", "08-00-27"})
      list.push_back(Upper(prefix));
    return list;
  }();
  return prefixes;
}

// A colon is free to separate addresses because FormatMac puts hyphens inside them; SortMacList
// relies on this when it splits the list.
void Append(std::string& list, const std::string& mac) {
  if (!list.empty()) list += ':';
  list += mac;
}

std::string ComputeMachineId() {
  const auto adapters = platform::HostNetAdapters();
  if (adapters.empty()) {
    DbgPrint("failed to call GetAdaptersInfo\n");
    return {};
  }
  std::string identity;
  std::string fallback;
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    const auto& adapter = adapters[i];
    const std::string mac = FormatMac(adapter.mac);
    // The index counts all adapters, not just accepted ones: if the first of four is virtual, the
    // fallback holds the second and third, and the fourth is not considered.
    if (i < kFallbackAdapters && !HasVirtualMachinePrefix(mac)) Append(fallback, mac);
    // A device behind the interface in sysfs is what the class key's physical bit says there.
    if (adapter.physical || IsPciAdapterByConnection(adapter.name) ||
        IsPhysicalAdapterByClass(adapter.name))
      Append(identity, mac);
  }
  // The order of these two steps matters: GetFirstMacAddresses does not filter by prefix, so it
  // comes last and still gives an identity when the first adapters are all virtual.
  if (identity.empty()) identity = fallback;
  if (identity.empty()) identity = GetFirstMacAddresses();
  return SortMacList(identity);
}

}  // namespace

std::string FormatMac(const std::array<std::uint8_t, 6>& mac) {
  // Six pairs of digits, five hyphens and the terminator make 18 characters. The digits are lower
  // case, so equal addresses give equal texts and sort consistently.
  char text[18];
  std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

bool HasVirtualMachinePrefix(const std::string& macText) {
  const std::string upper = Upper(macText);
  const auto& prefixes = VirtualMachinePrefixes();
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
    return upper.find(prefix) != std::string::npos;
  });
}

std::string GetMachineId() {
  std::lock_guard guard(g_idLock);
  // An empty result is not remembered as final, so after a failure the next call computes again.
  if (g_machineId.empty()) g_machineId = ComputeMachineId();
  return g_machineId;
}

void ResetMachineIdCache() {
  std::lock_guard guard(g_idLock);
  g_machineId.clear();
}

std::string GetFirstMacAddresses() {
  const auto adapters = platform::HostNetAdapters();
  std::string list;
  for (std::size_t i = 0; i < adapters.size() && i < kFallbackAdapters; ++i)
    Append(list, FormatMac(adapters[i].mac));
  return list;
}

bool IsPhysicalAdapterByClass(const std::string& adapterName) {
  CMyRegKey classKey;
  if (classKey.OpenEx(HKEY_LOCAL_MACHINE, kNetClassKey, KEY_READ) != ERROR_SUCCESS) return false;
  RegKeyInfo info;
  if (classKey.QueryInfo(info) != ERROR_SUCCESS) return false;
  for (std::uint32_t i = 0; i < info.subKeys; ++i) {
    char name[256];
    if (classKey.EnumKey(i, name) != ERROR_SUCCESS) continue;
    char path[kMaxKeyPath + 1];
    // snprintf returns the length the whole path needs. Above 259 the text was cut and could name
    // a different key, so the entry is skipped.
    const int length = std::snprintf(path, sizeof path, "%s\\%s", kNetClassKey, name);
    if (length < 0 || static_cast<std::size_t>(length) > kMaxKeyPath) continue;
    CMyRegKey entry;
    if (entry.OpenEx(HKEY_LOCAL_MACHINE, path, KEY_READ) != ERROR_SUCCESS) continue;
    char id[kValueBuffer];
    std::uint32_t size = sizeof id;
    // The instance id ties a class entry to the adapter. An entry that cannot be read or belongs
    // to another adapter is passed over, and the search goes on.
    if (entry.QueryString("NetCfgInstanceId", id, size) != ERROR_SUCCESS || adapterName != id)
      continue;
    int characteristics = 0;
    // Only the one bit is tested, so other flags do not matter: 0x84 counts as physical, 0x80 does
    // not.
    if (entry.QueryDword("Characteristics", characteristics) == ERROR_SUCCESS &&
        (characteristics & kPhysicalCharacteristic))
      return true;
  }
  return false;
}

bool IsPciAdapterByConnection(const std::string& adapterName) {
  char path[kMaxKeyPath + 1];
  // kNetworkKey already ends with a backslash, so the adapter's name follows it directly.
  const int length =
      std::snprintf(path, sizeof path, "%s%s\\Connection", kNetworkKey, adapterName.c_str());
  if (length < 0 || static_cast<std::size_t>(length) > kMaxKeyPath) return false;
  CMyRegKey connection;
  if (connection.OpenEx(HKEY_LOCAL_MACHINE, path, KEY_READ) != ERROR_SUCCESS) return false;
  char id[kValueBuffer];
  std::uint32_t size = sizeof id;
  if (connection.QueryString("PnpInstanceID", id, size) != ERROR_SUCCESS) return false;
  // Device instance ids start with their bus and a backslash: "PCI\VEN_8086&...".
  return Upper(std::string(id).substr(0, 4)) == "PCI\\";
}

std::string SortMacList(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    // For the last piece `colon` is npos; the resulting count is larger than what remains, and
    // substr stops at the end of the text.
    pieces.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // A text without a colon has nothing to sort and is returned as it is, the empty text included.
  if (pieces.size() < 2) return text;
  std::sort(pieces.begin(), pieces.end());
  return JoinStrings(pieces, ":");
}

std::string JoinStrings(const std::vector<std::string>& texts, const std::string& separator) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The separator goes before each text except the first, so a single text gets none and an
    // empty list gives an empty result.
    if (i) joined += separator;
    joined += texts[i];
  }
  return joined;
}

}  // namespace libutilosm

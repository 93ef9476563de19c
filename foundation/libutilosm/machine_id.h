// The machine identity: the MAC addresses of the machine's physical network adapters, each as
// "xx-xx-xx-xx-xx-xx", sorted and joined with ":". Computed once per process (an empty result
// is not kept), from the host's adapter list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace libutilosm {

std::string GetMachineId();
// The MACs of the first three adapters in the system's order, joined with ":", unfiltered.
std::string GetFirstMacAddresses();
// The adapter's entry under the network class key has NCF_PHYSICAL (0x4) in "Characteristics".
bool IsPhysicalAdapterByClass(const std::string& adapterName);
// The adapter's connection key names a PCI device ("PnpInstanceID" begins with "PCI\").
bool IsPciAdapterByConnection(const std::string& adapterName);
// Splits at ":", sorts the pieces bytewise and joins them again; fewer than two pieces come
// back unchanged.
std::string SortMacList(const std::string& text);
std::string JoinStrings(const std::vector<std::string>& texts, const std::string& separator);

// "%02x-%02x-%02x-%02x-%02x-%02x".
std::string FormatMac(const std::array<std::uint8_t, 6>& mac);
// True when the MAC text holds a virtual-machine vendor prefix, compared without case.
bool HasVirtualMachinePrefix(const std::string& macText);

// Forgets the kept identity; for tests.
void ResetMachineIdCache();

}  // namespace libutilosm

// FIXME: stand-ins for two answers of the system-information profile (HostProfile), until it
// lands; the callers then ask it instead and this file goes.
#pragma once

#include <cstdint>

namespace standin {

// Whether the operating system is 64-bit (the machine name of uname says so).
bool Is64BitOS();
// The system UI language as a Windows LANGID, from LC_ALL, LC_MESSAGES or LANG; only the
// primary languages the setup tells apart (Japanese, German) are mapped, the rest is 0x0409.
std::uint16_t SystemDefaultLangId();

}  // namespace standin

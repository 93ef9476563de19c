// Starts through the elevation helper hand it the elevated runner: the built setup, since the
// test executables have no runner mode of their own.
#pragma once

#include "platform/elevated_start.h"

namespace testsupport {

inline void UseBuiltRunner() { platform::SetElevatedRunner(PELMOR_BINARY_DIR "/installer/pelmor-setup"); }

}  // namespace testsupport

// The running program's own file.
#pragma once

#include <string>

namespace platform {

// The absolute path of the running executable (UTF-8); empty when it cannot be read.
std::string ModuleFilePath();

}  // namespace platform

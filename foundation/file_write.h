// Writing a whole file in one step: the bytes go to a new file of an unguessable name beside
// the target, which then takes the target's place. Readers never see half a file, and a link
// standing at the target is replaced, never followed.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// True when `path` holds exactly `bytes` afterwards, with `mode` whatever the umask; on
// failure the target is as it was and nothing is left beside it.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode);

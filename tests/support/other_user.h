// Another local user for the tests that run what such a user could do: "nobody" (65534), which
// every Debian system has, acting through setpriv. Only root can act as another user; those
// tests skip with OtherUserUnavailable's reason otherwise.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

inline constexpr uid_t kOtherUser = 65534;

// Why no test can act as the other user here; empty when one can.
std::string OtherUserUnavailable();

// Runs `script` with /bin/sh as the other user (its own group, no others, umask 0) and waits
// for it; its exit code, or -1 when it could not run or was killed.
int RunShellAsOtherUser(const std::string& script);

}  // namespace testsupport

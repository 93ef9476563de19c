// A bounded wait on a condition that no event reports: what a test uses instead of a sleep or
// a counted loop.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// The longest a test waits for an event: far beyond what the event takes on a loaded machine
// (the sanitizer build at twice as many jobs as processors), since a wait that holds ends at
// the event and only one that fails lasts the whole bound.
inline constexpr std::chrono::seconds kEventBound{60};

// Polls `done` every few milliseconds until it holds or `timeout` has passed; its last answer.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = kEventBound);

}  // namespace testsupport

// A bounded wait on a condition that no event reports: what a test uses instead of a sleep or
// a counted loop.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Polls `done` every few milliseconds until it holds or `timeout` has passed; its last answer.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace testsupport

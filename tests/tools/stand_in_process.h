// Runs a program of the build for a test, with extra environment, and waits with a bound.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace standin {

// The exit code, or -1 when the program could not start, was killed, or outlived the bound (it is
// then killed). `poll` runs about every 5 ms while the program runs.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv, const std::function<void()>& poll = {},
               int timeoutMs = 20000);

}  // namespace standin

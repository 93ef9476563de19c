// What the archiver's commands throw; ArchiverConsoleMain turns each into its text, its event
// and its exit code. Internal to the archiver.
#pragma once

#include <string>

// Ctrl+C during the run.
struct ArchiverBreakSignaled {};

// The command line asks for something the archiver does not know; the message says what.
struct ArchiverCommandLineError {
  std::string message;
};

// A system call failed with the error number; `what` names the file or the step.
struct ArchiverSystemError {
  int error;
  std::string what;
};

// The archiver's "x" command (see archive/archiver_console.h for what it refuses and how it
// writes). Internal to the archiver: called by its dispatcher inside a run.
#pragma once

#include <string>

#include "archive/archiver_command_line.h"

// Extracts the whole archive into the command's output folder: the exit code (0, or 2 when the
// archive could not be read, was refused or had errors). Throws the archiver's errors
// (archive/archiver_errors.h) for a break and for a target folder that cannot be made.
int RunExtractCommand(const ArchiverCommand& command);

// The extract callback's overwrite question: prints it with both descriptions and answers
// "yes to all"; the break check runs before and after.
class CExtractCallbackConsole {
 public:
  static constexpr int kAnswerYesToAll = 1;
  int AnswerOverwrite(const std::string& existing, const std::string& fromArchive);
};

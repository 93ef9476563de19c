// The archiver's "a" command. Internal to the archiver: called by its dispatcher inside a run.
//
// Each path is a file or a folder, stored under its own name with everything below it; a last
// element with "*" or "?" ("folder/*") stands for the matching entries of its folder. Links,
// devices, names that are not UTF-8 and missing paths are skipped with a warning. The archive
// is written beside its final name and renamed into place at the end, so a failed run leaves
// an earlier archive as it was; an existing archive keeps the entries the run does not replace.
#pragma once

#include "archive/archiver_command_line.h"

// The exit code: 0, 1 when inputs were skipped, 2 (with kArchiverEventFatal) when a password
// was given. Throws the archiver's errors (archive/archiver_errors.h) and std::runtime_error for
// an archive that cannot be written or updated.
int RunAddCommand(const ArchiverCommand& command);

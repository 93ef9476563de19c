// The in-process archiver: the "a" (add) and "x" (extract) commands of a 7z console archiver,
// run as a function of this process on libarchive. The command lines are described in
// archive/archiver_command_line.h.
//
// Two limits of libarchive: it reads and writes 7z (LZMA2) but can neither encrypt nor decrypt
// it. A password switch and an encrypted archive are therefore refused before anything is
// written, with the events an archive with a wrong password raises; the thread-count switch is
// accepted and has no effect.
//
// Extracting is strict about what the archive says: a name is "\"-or-"/"-separated below the
// target folder; an archive with an absolute name, a ".." component, a link, a device or any
// other non-file entry, or an encrypted entry is refused whole, before anything is written.
// Files are made 0644 (0755 when the entry has an execute bit) and folders 0755, less the
// umask; owners and other mode bits in the archive are ignored. Existing files are replaced
// without a question; a link in the way is replaced, never followed.
#pragma once

#include <cstdint>

// Codes handed to the error hook.
enum ArchiverEvent : int {
  kArchiverEventFatal = 2,            // a system error or an unexpected failure
  kArchiverEventOutOfMemory = 8,
  kArchiverEventBreak = 255,          // Ctrl+C, and also a command-line error
  kArchiverEventPasswordAsked = 260,  // the archive is encrypted; the answer is no password
  kArchiverEventDataError = 261,      // an item failed with a data error
  kArchiverEventArchiveErrors = 262,  // the extract ended with errors in the archive
  kArchiverEventFileMissing = 263,    // raised by the archive runner, never by the archiver
};

// Exit codes of a run.
enum ArchiverExitCode : int {
  kArchiverExitOk = 0,
  kArchiverExitWarning = 1,  // "a" skipped inputs that are missing or not files or folders
  kArchiverExitFatal = 2,
  kArchiverExitCommandLine = 7,
  kArchiverExitOutOfMemory = 8,
  kArchiverExitBreak = 255,
};

// Plain hooks, the host's context first. Progress is an unsigned 64-bit value in two halves: a
// percentage (never 0), or whole MiB when the total is unknown.
using ArchiverErrorHook = void (*)(void* obj, int event);
using ArchiverProgressHook = void (*)(void* obj, std::uint32_t low, std::uint32_t high);

// Runs one command line (argv[0] is the program path and is skipped) and returns its exit code.
// Blocks until the command is done; one run at a time in the process: a second caller waits for
// the first. The hooks are called on the calling thread, during the call only; they must not
// start another run. Prints to standard output and error what a console archiver prints (each
// argument first, a password as "-p***"). Ctrl+C (SIGINT) during the run ends it with 255.
int ArchiverConsoleMain(int argc, const char* const* argv, void* obj, ArchiverErrorHook errFn,
                        ArchiverProgressHook progFn);

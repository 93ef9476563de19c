// What the archiver's commands call back into while a run is in progress: the host's hooks, the
// console text, the percent display, the password question, item error texts and the break
// state. Internal to the archiver; everything here runs on the thread of the run.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archiver_console.h"

// The hooks of the run in progress, set by ArchiverConsoleMain under its lock and cleared after.
void ArchiverSetHooks(void* obj, ArchiverErrorHook errFn, ArchiverProgressHook progFn);

// The error hook with the event, when one is set.
void ArchiverRaise(int event);

// printf-style console output (standard output) and error stream (standard error). Outside
// text (names from an archive or the disk) goes in through LogSafe.
void ArchiverPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ArchiverPrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One redraw of the percent display: a total of all bits set means unknown (whole MiB are
// shown); a value of 0 reaches no hook.
inline constexpr std::uint64_t kArchiverTotalUnknown = ~std::uint64_t{0};
void ArchiverReportPercent(std::uint64_t completed, std::uint64_t total);

// Redraws when the state changed, at most once per redraw interval (the tick count moves it),
// and a last time at Finish when the state changed since the last redraw.
class ArchiverPercentPrinter {
 public:
  static constexpr std::uint32_t kRedrawIntervalMs = 200;

  void Update(std::uint64_t completed, std::uint64_t total);
  void Finish();

 private:
  bool drawn_ = false, pending_ = false;
  std::uint32_t lastTick_ = 0;
  std::uint64_t completed_ = 0, total_ = 0;
};

// The password question of an encrypted archive: prints the prompt, raises
// kArchiverEventPasswordAsked and answers with an empty password (nobody types here).
std::string ArchiverGetPassword();

// Results of one item, as the extract reports them.
enum ArchiverOperationResult : int {
  kArchiverOpOk = 0,
  kArchiverOpUnsupportedMethod = 1,
  kArchiverOpDataError = 2,
  kArchiverOpCrcError = 3,
  kArchiverOpUnavailable = 4,
  kArchiverOpUnexpectedEnd = 5,
  kArchiverOpDataAfterEnd = 6,
  kArchiverOpIsNotArchive = 7,
  kArchiverOpHeadersError = 8,
  kArchiverOpWrongPassword = 9,
};

// "ERROR: " and the message for 1 to 9, "Error #" and the number otherwise. A data error first
// raises kArchiverEventDataError.
std::string ArchiverExtractErrorText(int operationResult);

// After an extract: with a count above 0, prints "Archives with Errors: " and the count and
// raises kArchiverEventArchiveErrors.
void ArchiverReportArchiveErrors(int count);

// Ctrl+C turns into the break state while the scope lives (the earlier SIGINT action comes back
// after; a host that ignores SIGINT keeps ignoring it); ArchiverCheckBreak throws
// ArchiverBreakSignaled once it is set.
class ArchiverBreakScope {
 public:
  ArchiverBreakScope();
  ~ArchiverBreakScope();
  ArchiverBreakScope(const ArchiverBreakScope&) = delete;
  ArchiverBreakScope& operator=(const ArchiverBreakScope&) = delete;
};
void ArchiverCheckBreak();

/*
 * Keeps the state of the archiver run in progress and turns what happens in it into console text
 * and hook calls. The hooks are set before the run; after that, text goes out through one flushing
 * printer, percent updates are thinned by time before a redraw, and errors reach the host as event
 * numbers. An interrupt just sets a flag, which the run polls and turns into an exception where it
 * can unwind.
 */
#include "archive/archiver_host.h"

#include <signal.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "archive/archiver_errors.h"
#include "platform/clock.h"

namespace {

struct Hooks {
  void* obj = nullptr;
  ArchiverErrorHook errFn = nullptr;
  ArchiverProgressHook progFn = nullptr;
};
// Only the run that holds the archiver's lock touches these.
Hooks g_hooks;

// Atomic, because the signal handler can set it at any moment while the run is reading it.
std::atomic<bool> g_break{false};
struct sigaction g_previousInt;

extern "C" void OnInterrupt(int) { g_break.store(true); }

// Flushes each piece at once: percent text ends in "\r", and line-buffered output would hold it
// back until a newline.
void PrintTo(std::FILE* stream, const char* format, va_list args) {
  std::vfprintf(stream, format, args);
  std::fflush(stream);
}

// Null stands for 0 and for unlisted numbers, which sends ArchiverExtractErrorText to its numbered
// form.
const char* OperationMessage(int result) {
  switch (result) {
    case kArchiverOpUnsupportedMethod: return "Unsupported Method";
    case kArchiverOpDataError: return "Data Error";
    case kArchiverOpCrcError: return "CRC Failed";
    case kArchiverOpUnavailable: return "Unavailable data";
    case kArchiverOpUnexpectedEnd: return "Unexpected end of data";
    case kArchiverOpDataAfterEnd: return "There are some data after the end of the payload data";
    case kArchiverOpIsNotArchive: return "Is not archive";
    case kArchiverOpHeadersError: return "Headers Error";
    case kArchiverOpWrongPassword: return "Wrong password";
    default: return nullptr;
  }
}

}  // namespace

void ArchiverSetHooks(void* obj, ArchiverErrorHook errFn, ArchiverProgressHook progFn) {
  g_hooks = Hooks{obj, errFn, progFn};
}

void ArchiverRaise(int event) {
  if (g_hooks.errFn) g_hooks.errFn(g_hooks.obj, event);
}

void ArchiverPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintTo(stdout, format, args);
  va_end(args);
}

void ArchiverPrintError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintTo(stderr, format, args);
  va_end(args);
}

// 50 of 200 gives " 25%"; 5 MiB of an unknown total gives "  5M". A total of 0 shows 0 instead of
// dividing by it.
void ArchiverReportPercent(std::uint64_t completed, std::uint64_t total) {
  std::uint64_t value = 0;
  char unit = '%';
  if (total == kArchiverTotalUnknown) {
    value = completed >> 20;
    unit = 'M';
  } else if (total != 0) {
    // completed * 100 / total without overflow for any 64-bit sizes.
    value = static_cast<std::uint64_t>(static_cast<unsigned __int128>(completed) * 100 / total);
  }
  // The hook takes the 64-bit value as two 32-bit halves, low half first.
  if (g_hooks.obj && g_hooks.progFn && value != 0)
    g_hooks.progFn(g_hooks.obj, static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32));
  char text[32];
  std::snprintf(text, sizeof text, "%llu%c", static_cast<unsigned long long>(value), unit);
  ArchiverPrint("%4s\r", text);
}

void ArchiverPercentPrinter::Update(std::uint64_t completed, std::uint64_t total) {
  if (drawn_ && completed == completed_ && total == total_) return;
  // Stored before the interval test, so that Finish can draw the newest state even when this call
  // is held back.
  completed_ = completed;
  total_ = total;
  const std::uint32_t now = platform::GetTickCount();
  // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32 ms.
  if (drawn_ && now - lastTick_ < kRedrawIntervalMs) {
    pending_ = true;
    return;
  }
  drawn_ = true;
  pending_ = false;
  lastTick_ = now;
  ArchiverReportPercent(completed, total);
}

void ArchiverPercentPrinter::Finish() {
  if (pending_) ArchiverReportPercent(completed_, total_);
  pending_ = false;
  if (drawn_) ArchiverPrint("\n");
}

std::string ArchiverGetPassword() {
  // There is no console to read from; the prompt is kept so the text shows what happened.
  ArchiverPrint("\nEnter password (will not be echoed):\n");
  if (g_hooks.obj) ArchiverRaise(kArchiverEventPasswordAsked);
  return {};
}

std::string ArchiverExtractErrorText(int operationResult) {
  if (operationResult == kArchiverOpDataError && g_hooks.obj) ArchiverRaise(kArchiverEventDataError);
  if (const char* message = OperationMessage(operationResult)) return std::string("ERROR: ") + message;
  return "Error #" + std::to_string(operationResult);
}

void ArchiverReportArchiveErrors(int count) {
  if (count <= 0) return;
  ArchiverPrintError("\nArchives with Errors: %d\n", count);
  ArchiverRaise(kArchiverEventArchiveErrors);
}

ArchiverBreakScope::ArchiverBreakScope() {
  g_break.store(false);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // The earlier action is known only once ours is installed, so an ignored SIGINT is put back
  // afterwards.
  sigaction(SIGINT, &action, &g_previousInt);
  // A host that ignores Ctrl+C keeps ignoring it.
  if (g_previousInt.sa_handler == SIG_IGN) sigaction(SIGINT, &g_previousInt, nullptr);
}

ArchiverBreakScope::~ArchiverBreakScope() {
  // The handler goes first; a signal arriving between the two steps then cannot leave the flag
  // set.
  sigaction(SIGINT, &g_previousInt, nullptr);
  g_break.store(false);
}

// The flag is not cleared here, so later checks in the same scope throw again.
void ArchiverCheckBreak() {
  if (g_break.load()) throw ArchiverBreakSignaled{};
}

#include "archive/archiver_console.h"

#include <locale.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archiver_command_line.h"
#include "archive/archiver_compress.h"
#include "archive/archiver_errors.h"
#include "archive/archiver_extract.h"
#include "archive/archiver_host.h"

namespace {

// libarchive turns 7z's UTF-16 names into the thread's locale; the run's thread gets a UTF-8
// one for the run, whatever locale the process has.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope() {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8) previous_ = ::uselocale(utf8);
  }
  ~Utf8LocaleScope() {
    if (previous_) ::uselocale(previous_);
  }
  Utf8LocaleScope(const Utf8LocaleScope&) = delete;
  Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

class HooksScope {
 public:
  HooksScope(void* obj, ArchiverErrorHook errFn, ArchiverProgressHook progFn) {
    ArchiverSetHooks(obj, errFn, progFn);
  }
  ~HooksScope() { ArchiverSetHooks(nullptr, nullptr, nullptr); }
};

void PrintOutOfMemory() { ArchiverPrintError("\nERROR: Can't allocate required memory!\n"); }

// The arguments as given (printed first, a password masked); the dispatcher skips argv[0].
std::vector<std::string> ArchiverGetArguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    ArchiverPrint("%s \n", PrintableArgument(arg).c_str());
    args.push_back(arg);
  }
  return args;
}

int ArchiverConsoleRun(int argc, const char* const* argv) {
  std::vector<std::string> args = ArchiverGetArguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());  // the program path
  const ArchiverCommand command = ParseArchiverCommandLine(args);
  return command.kind == ArchiverCommand::Kind::Add ? RunAddCommand(command) : RunExtractCommand(command);
}

}  // namespace

int ArchiverConsoleMain(int argc, const char* const* argv, void* obj, ArchiverErrorHook errFn,
                        ArchiverProgressHook progFn) {
  static std::mutex runLock;
  const std::lock_guard lock(runLock);
  const HooksScope hooks(obj, errFn, progFn);
  const ArchiverBreakScope breakScope;
  const Utf8LocaleScope locale;
  try {
    return ArchiverConsoleRun(argc, argv);
  } catch (const std::bad_alloc&) {
    PrintOutOfMemory();
    ArchiverRaise(kArchiverEventOutOfMemory);
    return kArchiverExitOutOfMemory;
  } catch (const ArchiverBreakSignaled&) {
    ArchiverPrintError("\nBreak signaled\n");
    ArchiverRaise(kArchiverEventBreak);
    return kArchiverExitBreak;
  } catch (const ArchiverCommandLineError& e) {
    ArchiverPrintError("\n\nCommand Line Error:\n%s\n", e.message.c_str());
    ArchiverRaise(kArchiverEventBreak);
    return kArchiverExitCommandLine;
  } catch (const ArchiverSystemError& e) {
    if (e.error == ENOMEM) {
      PrintOutOfMemory();
      ArchiverRaise(kArchiverEventOutOfMemory);
      return kArchiverExitOutOfMemory;
    }
    ArchiverPrintError("\n\nSystem ERROR:\n%s : %s\n", e.what.c_str(), std::strerror(e.error));
    ArchiverRaise(kArchiverEventFatal);
    return kArchiverExitFatal;
  } catch (const std::exception& e) {
    ArchiverPrintError("\n\nERROR:\n%s\n", e.what());
    ArchiverRaise(kArchiverEventFatal);
    return kArchiverExitFatal;
  } catch (...) {
    ArchiverPrintError("\n\nUnknown Error\n");
    ArchiverRaise(kArchiverEventFatal);
    return kArchiverExitFatal;
  }
}

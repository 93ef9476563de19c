#include "archive/archiver_command_line.h"

#include <cctype>

#include "archive/archiver_errors.h"
#include "foundation/log.h"

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "-mmt" with its optional value; the rest of a "-m" switch is a method setting we do not take.
bool IsThreadSwitch(std::string_view lowered) {
  if (!lowered.starts_with("-mmt")) return false;
  std::string_view value = lowered.substr(4);
  if (value.empty() || IsDigits(value)) return true;
  if (!value.starts_with('=')) return false;
  value.remove_prefix(1);
  return value == "on" || value == "off" || IsDigits(value);
}

[[noreturn]] void Refuse(const std::string& message) { throw ArchiverCommandLineError{message}; }

}  // namespace

ArchiverCommand ParseArchiverCommandLine(const std::vector<std::string>& args) {
  ArchiverCommand command;
  std::vector<std::string> words;
  bool switchesEnded = false, outputGiven = false;
  for (const std::string& arg : args) {
    if (switchesEnded || arg.size() < 2 || arg[0] != '-') {
      words.push_back(arg);
      continue;
    }
    const std::string lowered = Lower(arg);
    if (arg == "--") {
      switchesEnded = true;
    } else if (lowered[1] == 'p') {
      command.passwordGiven = true;
    } else if (lowered[1] == 'o') {
      if (arg.size() == 2) Refuse("-o needs a folder");
      command.outputFolder = arg.substr(2);
      outputGiven = true;
    } else if (!IsThreadSwitch(lowered)) {
      Refuse("Unsupported switch: " + LogSafe(arg));
    }
  }
  if (words.empty()) Refuse("Cannot find command");
  const std::string verb = Lower(words[0]);
  if (verb == "a") command.kind = ArchiverCommand::Kind::Add;
  else if (verb == "x") command.kind = ArchiverCommand::Kind::Extract;
  else Refuse("Unsupported command: " + LogSafe(words[0]));
  if (words.size() < 2 || words[1].empty()) Refuse("Cannot find archive name");
  command.archive = words[1];
  command.paths.assign(words.begin() + 2, words.end());
  if (command.kind == ArchiverCommand::Kind::Add) {
    if (outputGiven) Refuse("-o is a switch of the x command");
    if (command.paths.empty()) Refuse("Nothing to add: no path given");
  } else if (!command.paths.empty()) {
    Refuse("x extracts the whole archive; it takes no file names");
  }
  return command;
}

std::string PrintableArgument(std::string_view arg) {
  if (arg.size() >= 2 && arg[0] == '-' && (arg[1] == 'p' || arg[1] == 'P')) return "-p***";
  return std::string(arg);
}

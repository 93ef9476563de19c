// The command lines the in-process archiver takes, after the program path:
//
//   a [switches] ARCHIVE PATH...   add the paths to the 7z archive (made, or updated when it exists)
//   x [switches] ARCHIVE           extract everything into the -o folder (else the current one)
//
// Switches may stand anywhere; "--" ends them. The command is matched without case.
//   -o<folder>                     the extract's target folder (x only)
//   -p<password>                   asks for encryption or decryption; taken so that it can be
//                                  refused (7z encryption is not available here)
//   -mmt, -mmt<N>, -mmt=<N|on|off> the number of threads: accepted, without effect
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ArchiverCommand {
  enum class Kind { Add, Extract };
  Kind kind = Kind::Extract;
  std::string archive;
  std::vector<std::string> paths;  // what "a" adds
  std::string outputFolder = ".";  // where "x" extracts
  bool passwordGiven = false;      // the password itself is never kept
};

// Throws ArchiverCommandLineError for an unknown command or switch, a missing archive name, a
// missing or empty value, or arguments the command does not take.
ArchiverCommand ParseArchiverCommandLine(const std::vector<std::string>& args);

// The argument as it may be printed or logged: a password switch becomes "-p***".
std::string PrintableArgument(std::string_view arg);

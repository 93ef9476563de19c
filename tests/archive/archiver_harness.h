// Runs of the in-process archiver and of Debian's 7zz for the archive suites, and folder trees
// as maps so two trees compare in one assertion.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace archivetest {

// What one run of ArchiverConsoleMain returned, raised and printed.
struct ArchiverRun {
  int exitCode = -1;
  std::vector<int> events;
  std::vector<std::uint64_t> progress;
  std::string out, err;
};

// ArchiverConsoleMain on "archiver" + args, with recording hooks and the console captured.
// `onProgress` runs inside the progress hook.
ArchiverRun RunArchiver(const std::vector<std::string>& args, void (*onProgress)() = nullptr);

// /usr/bin/7zz with the arguments (quiet): its exit code.
int Run7zz(const std::vector<std::string>& args);
// The same with its standard output returned.
std::string Run7zzOutput(const std::vector<std::string>& args);

// Relative path -> contents for files, "<dir>" for folders, "<link:target>" for links.
using Tree = std::map<std::string, std::string>;
Tree ReadTree(const std::filesystem::path& root);
void WriteTree(const std::filesystem::path& root, const Tree& tree);

// A varied payload: nested folders, an empty folder and file, names in several scripts, and a
// few hundred KiB of bytes that do not compress.
Tree SampleTree();

// Everything below `root` whose name starts with `prefix` (the archiver's temporary folders).
std::vector<std::filesystem::path> EntriesStartingWith(const std::filesystem::path& root, const std::string& prefix);

}  // namespace archivetest

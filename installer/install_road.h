// The install road's rules that need no dialog: the download target's name, the download
// percent, the manifest facts the road proves and measures against, what text from the setup's
// own file name may go into a command line, which install folders the road takes, the child
// installer's switches, its progress section's name and the progress text it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// "Pelmor 12(12.1.0.8).exe"; "Pelmor 12.exe" for an empty version.
std::u16string DownloadTargetName(const std::string& productName, const std::string& version);

// The percent of a progress notify: written * 100 / total, truncated, clamped to 0..100.
// Nothing for a total of 0 or less (the engine knows no size yet).
std::optional<int> DownloadPercent(std::uint32_t written, std::intptr_t total);

// What the road reads from a download manifest before the engine gets it: the file's size and
// its whole-file MD5 digest (32 upper-case hex digits). False for a manifest the engine would
// refuse (the engine then says why).
struct ManifestFacts {
  std::int64_t size = 0;
  std::string md5;
};
bool ReadManifestFacts(const std::string& text, ManifestFacts& facts);

// The room an install needs on the install folder's drive, in whole MiB: the package's payload
// (counted once more when its copy waits on the same file system), divided by the double just
// above 0.3 and with a tenth added, plus the file the download writes (0 on the package road).
std::int64_t InstallSpaceNeedMB(std::int64_t payloadSize, bool copyBeside, std::int64_t downloadSize);

// Text from the setup's own file name (option, install source) as it may stand in a command
// line: the characters a-z, 0-9, ".", "_" and "-" only; anything else is left out.
std::string CommandLineSafe(const std::string& text);

// Why the road refuses an install folder (typed, chosen or read from the registry).
enum class FolderProblem {
  None,
  NotAbsolute,       // does not begin with "/"
  ControlCharacter,  // below U+0020, or DEL
  Quote,             // a double quote would end the child's quoted switch
  TooLong,           // the folder with one of `fileNames` would not fit a MAX_PATH buffer
  Untrusted,         // another user could change what goes into it (InstallFolderChain)
};
// The text rules first, then the folder chain; `why` (when given) names the entry of the
// chain that failed and how.
FolderProblem CheckInstallFolder(const std::u16string& folder, const std::vector<std::u16string>& fileNames,
                                 std::string* why = nullptr);

// The install folder, when it exists, else the nearest folder above it that does (the child
// installer makes the rest), and every folder above that belong to root or this process's
// user and nobody else may write them (a sticky world-writable folder passes only above the
// folder): what the elevated child writes there, and what the setup later runs from there,
// no other local user can change. Empty when it holds, else the entry that fails and how.
std::string InstallFolderChain(const std::u16string& folder);

// Opens a program of the install folder (`path`, the folder joined with its name) to start it
// from the descriptor: the folder by the rule above (it must exist), the file a regular file
// of root or this user that nobody else may write, never through a link. -1 with the entry
// that failed and how in `why` otherwise. The caller closes the descriptor.
int OpenInstalledProgram(const std::u16string& path, std::string& why);

// The child installer's arguments: "/start_mode_online", "/very_silent",
// "/output_progress:" + section (only when `section` is not empty: a section this setup made),
// "/desktop" when asked for, and "/install_path" + folder, the
// folder whole. That is what the Windows split of "/install_path\"<folder>\"" gives for a
// folder that does not end in "\"; for one that does, the split reads that "\" and the closing
// quote as one literal quote, so the child would get the folder without its last "\" and with
// a quote instead. An argv has no such rule: the folder reaches the child as it is.
std::vector<std::string> ChildInstallerArguments(const std::string& section, bool desktop,
                                                 const std::u16string& folder);

// The progress section's name: the MD5 digest of the product name as 32 upper-case hex digits.
std::string ProgressSectionName(const std::string& productName);

// The per-mille of the child's progress text "<tag>:<number>": split at ":" (empty pieces left
// out), exactly two pieces, the second a base-10 number (leading blanks and a sign allowed,
// what follows the digits ignored) read as 64 bits and within 0..1000. Nothing otherwise.
std::optional<int> ParseChildProgress(const std::string& text);

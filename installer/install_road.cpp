#include "installer/install_road.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <memory>

#include "download/manifest.h"
#include "foundation/md5.h"
#include "foundation/paths.h"
#include "foundation/text_convert.h"
#include "foundation/xml_parse.h"
#include "platform/file_stream.h"
#include "platform/private_files.h"

std::u16string DownloadTargetName(const std::string& productName, const std::string& version) {
  const std::string name = version.empty() ? productName : productName + "(" + version + ")";
  return StringToWString(name + ".exe");
}

std::optional<int> DownloadPercent(std::uint32_t written, std::intptr_t total) {
  // The engine hands the total as a pointer-wide integer; as a size it is a 32-bit number.
  const auto size = static_cast<std::int32_t>(total);
  if (size <= 0) return std::nullopt;
  // The product is formed in double because it can pass 32 bits: 50,000,000 of 200,000,000 bytes
  // gives 25.
  const double percent = static_cast<double>(written) * 100.0 / size;
  return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

bool ReadManifestFacts(const std::string& text, ManifestFacts& facts) {
  // Parse takes its length as an int, so longer text is refused before the cast.
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  std::shared_ptr<IXMLParse> document;
  CreateXMLParse(document);
  if (!document || !document->Parse(text.data(), static_cast<int>(text.size()))) return false;
  DownloadConfig config;
  // The target is the engine's business; any short path lets the keys be read.
  if (ReadManifest(*document, "target", config).code != DownloadErrorCode::NoError) return false;
  // Written only after every check has passed; a false return leaves the caller's facts as they
  // were.
  facts.size = config.fileSize;
  facts.md5 = config.fileHash;
  return true;
}

std::int64_t InstallSpaceNeedMB(std::int64_t payloadSize, bool copyBeside, std::int64_t downloadSize) {
  // Sizes come from the package's block and the manifest: one whose need does not fit 64 bits is
  // no real size, and needs more room than any drive has.
  constexpr std::int64_t kNoDriveHoldsIt = std::numeric_limits<std::int64_t>::max();
  const auto payload = static_cast<std::uint64_t>(std::max<std::int64_t>(0, payloadSize));
  const double scaled = static_cast<double>(payload) / 0.30000000000000004 * 1.1;
  if (!(scaled < 0x1p64)) return kNoDriveHoldsIt;
  std::uint64_t need = copyBeside ? payload : 0;
  if (__builtin_add_overflow(need, static_cast<std::uint64_t>(scaled), &need) ||
      __builtin_add_overflow(need, static_cast<std::uint64_t>(std::max<std::int64_t>(0, downloadSize)), &need))
    return kNoDriveHoldsIt;
  return static_cast<std::int64_t>(static_cast<double>(need) / 1024 / 1024);
}

std::string CommandLineSafe(const std::string& text) {
  std::string safe;
  for (const char c : text) {
    // Upper case is dropped, not folded: "Web 01" becomes "eb01".
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
      safe += c;
    }
  }
  return safe;
}

FolderProblem CheckInstallFolder(const std::u16string& folder, const std::vector<std::u16string>& fileNames,
                                 std::string* why) {
  if (folder.empty() || folder[0] != u'/') return FolderProblem::NotAbsolute;
  for (const char16_t unit : folder) {
    if (unit < 0x20 || unit == 0x7F) return FolderProblem::ControlCharacter;
    if (unit == u'"') return FolderProblem::Quote;
  }
  for (const std::u16string& name : fileNames) {
    if (PathJoin(folder, name).empty()) return FolderProblem::TooLong;
  }
  std::string chain = InstallFolderChain(folder);
  if (chain.empty()) return FolderProblem::None;
  if (why) *why = std::move(chain);
  return FolderProblem::Untrusted;
}

namespace {

std::string ChainText(const platform::ChainCheck& check) { return check.entry + " " + check.why; }

}  // namespace

std::string InstallFolderChain(const std::u16string& folder) {
  platform::ChainCheck check;
  const int fd = platform::OpenTrustedFolder(platform::NativePath(folder), geteuid(),
                                             platform::ChainEnd::NearestExisting, check);
  if (fd < 0) return ChainText(check);
  close(fd);
  return {};
}

int OpenInstalledProgram(const std::u16string& path, std::string& why) {
  const std::string native = platform::NativePath(path);
  const std::size_t slash = native.find_last_of('/');
  if (native.empty() || native[0] != '/' || slash + 1 == native.size()) {
    why = native + " is not a program's path";
    return -1;
  }
  const std::string folder = slash == 0 ? "/" : native.substr(0, slash);
  platform::ChainCheck check;
  const int folderFd = platform::OpenTrustedFolder(folder, geteuid(), platform::ChainEnd::Folder, check);
  if (folderFd < 0) {
    why = ChainText(check);
    return -1;
  }
  const int fd = platform::OpenTrustedFileAt(folderFd, folder, native.substr(slash + 1), geteuid(), check);
  close(folderFd);
  if (fd < 0) why = ChainText(check);
  return fd;
}

std::vector<std::string> ChildInstallerArguments(const std::string& section, bool desktop,
                                                 const std::u16string& folder) {
  std::vector<std::string> arguments = {"/start_mode_online", "/very_silent"};
  if (!section.empty()) arguments.push_back("/output_progress:" + section);
  if (desktop) arguments.push_back("/desktop");
  // One argument, the folder as it is (it holds no double quote, CheckInstallFolder); no
  // command line is split, so a trailing "\" stays the folder's.
  arguments.push_back("/install_path" + WideToUtf8(folder));
  return arguments;
}

std::string ProgressSectionName(const std::string& productName) {
  std::string hex;
  MD5().DigestHex(productName.data(), productName.size(), hex);
  return hex;
}

std::optional<int> ParseChildProgress(const std::string& text) {
  std::vector<std::string> pieces;
  // Empty pieces do not count: ":500" has one piece and is refused, while "a::500" has two and
  // gives 500.
  if (SplitString(pieces, text, ":") != 2) return std::nullopt;
  const char* number = pieces[1].c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would make a good number
  // look bad.
  errno = 0;
  const long long value = std::strtoll(number, &end, 10);
  if (end == number || errno == ERANGE || value < 0 || value > 1000) return std::nullopt;
  return static_cast<int>(value);
}

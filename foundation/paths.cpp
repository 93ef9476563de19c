/*
 * Builds the setup's paths by taking a known folder from the platform layer, converting it to wide
 * text and joining the parts under one length limit. Failure travels as an empty string: the
 * helpers return it for a folder that is too long, MakeUnder stops on it, and the public functions
 * turn it into an empty result or 0.
 */
#include "foundation/paths.h"

#include "foundation/folders.h"
#include "platform/known_folders.h"
#include "platform/utf.h"

namespace {

bool Fits(std::size_t units) { return units < kMaxPathUnits; }

std::u16string Wide(const std::string& path) { return platform::Utf8ToUtf16(path); }

// The folder, or empty when it does not fit.
std::u16string Checked(std::u16string path) { return Fits(path.size()) ? path : std::u16string(); }

// The known folder, or empty when it does not fit.
std::u16string Known(platform::KnownFolder which) {
  return Checked(Wide(platform::KnownFolderPath(which)));
}

// A known folder + sub-folder (made when asked) + file name.
std::u16string MakeUnder(const std::u16string& base, const std::u16string& subFolder,
                         const char16_t* fileName, bool create) {
  // Without this stop the join would yield a path relative to the current folder, and folders
  // could be made there.
  if (base.empty()) return {};
  std::u16string path = subFolder.empty() ? base : PathJoin(base, subFolder);
  if (path.empty()) return {};
  // Runs before the file name is added, so the name itself never becomes a folder. A name that
  // makes the path too long gives an empty result after the folders were made.
  if (create) CreateDirectories(path);
  if (fileName) path = PathJoin(path, fileName);
  return path;
}

}  // namespace

// "/a/" and "//b" give "/a/b". The leading slashes of `second` go even when `first` is empty, so
// "" and "/b" give the relative "b".
std::u16string PathJoin(const std::u16string& first, const std::u16string& second) {
  std::u16string result = first;
  std::size_t from = 0;
  while (from < second.size() && second[from] == u'/') ++from;
  if (from < second.size()) {
    if (!result.empty() && result.back() != u'/') result += u'/';
    result.append(second, from, std::u16string::npos);
  }
  return Checked(std::move(result));
}

std::string PathJoinA(const std::string& first, const std::string& second) {
  return platform::Utf16ToUtf8(PathJoin(Wide(first), Wide(second)));
}

int GetDocumentsFolder(std::u16string& folder) {
  const std::u16string documents = Known(platform::KnownFolder::Documents);
  // The caller's string is assigned only on success.
  if (documents.empty()) return 0;
  folder = documents;
  return 1;
}

std::u16string MakeDocumentsPath(const std::u16string& subFolder, const char16_t* fileName, bool create) {
  std::u16string documents;
  if (!GetDocumentsFolder(documents)) return {};
  return MakeUnder(documents, subFolder, fileName, create);
}

std::u16string MakeDownloadsPath(const std::u16string& subFolder, const char16_t* fileName, bool create) {
  // An unknown folder needs no check here, as MakeUnder returns empty for an empty base.
  return MakeUnder(Known(platform::KnownFolder::Downloads), subFolder, fileName, create);
}

int GetAppDataFolder(std::u16string& folder) {
  const std::u16string appData = Known(platform::KnownFolder::AppData);
  if (appData.empty()) return 0;
  folder = appData;
  return 1;
}

int MakeProgramFilesPath(std::u16string& path, const std::u16string& subFolder, bool create, bool native) {
  const platform::KnownFolder which =
      native ? platform::KnownFolder::ProgramFiles : platform::KnownFolder::ProgramFilesX86;
  // No file name is passed, so the result is the folder itself. `path` keeps its old value on
  // failure.
  const std::u16string result = MakeUnder(Known(which), subFolder, nullptr, create);
  if (result.empty()) return 0;
  path = result;
  return 1;
}

std::u16string GetSystemFolder(bool x86) {
  const std::string root = platform::KnownFolderPath(platform::KnownFolder::SysRoot);
  // The root is put in front as it stands: an empty one gives "/usr/lib", "/r" gives "/r/usr/lib".
  return Wide(root + (x86 ? "/usr/lib32" : "/usr/lib"));
}

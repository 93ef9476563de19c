// The folder kinds of the links, over the known folders. Quick Launch and the pinned task-bar
// items have no place of their own on a Linux desktop: they are plain folders under the
// application data, at the paths Windows keeps them in.
#include "foundation/paths.h"
#include "foundation/shortcuts.h"
#include "platform/known_folders.h"
#include "platform/utf.h"

namespace {

constexpr const char16_t* kQuickLaunchTail = u"Microsoft/Internet Explorer/Quick Launch";
constexpr const char16_t* kPinnedTail = u"User Pinned/TaskBar";

int Known(platform::KnownFolder which, std::u16string& folder) {
  const std::u16string path = platform::Utf8ToUtf16(platform::KnownFolderPath(which));
  if (path.empty() || path.size() >= kMaxPathUnits) return 0;
  folder = path;
  return 1;
}

// `base` + `tail`, or 0 when the join does not fit.
int Under(const std::u16string& base, const char16_t* tail, std::u16string& folder) {
  const std::u16string path = PathJoin(base, tail);
  if (path.empty()) return 0;
  folder = path;
  return 1;
}

}  // namespace

int GetQuickLaunchFolder(std::u16string& folder) {
  std::u16string appData;
  return Known(platform::KnownFolder::AppData, appData) && Under(appData, kQuickLaunchTail, folder);
}

int GetTaskbarPinnedFolder(std::u16string& folder) {
  std::u16string quickLaunch;
  return GetQuickLaunchFolder(quickLaunch) && Under(quickLaunch, kPinnedTail, folder);
}

int GetProgramsFolder(std::u16string& folder) {
  return Known(platform::KnownFolder::UserPrograms, folder);
}

int GetCommonProgramsFolder(std::u16string& folder) {
  return Known(platform::KnownFolder::CommonPrograms, folder);
}

int GetDesktopFolder(std::u16string& folder) { return Known(platform::KnownFolder::Desktop, folder); }

int GetDocumentsFolderByIdList(std::u16string& folder) {
  return Known(platform::KnownFolder::Documents, folder);
}

int GetShortcutFolder(unsigned kind, std::u16string& folder) {
  switch (kind) {
    case kShortcutQuickLaunch:
      return GetQuickLaunchFolder(folder);
    case kShortcutTaskbarPinned:
      return GetTaskbarPinnedFolder(folder);
    case kShortcutPrograms:
      return GetProgramsFolder(folder);
    case kShortcutCommonPrograms:
      return GetCommonProgramsFolder(folder);
    default:
      return GetDesktopFolder(folder);
  }
}

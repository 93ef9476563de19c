// PelmorSetupDlg: the product's own setup dialog, the object the entry point creates. It adds no
// data and no pages: its shortcuts get a second, mini-mode set, their removal covers that set
// too, and before the main program runs after a package install the product's repair tool runs.
#pragma once

#include <string>
#include <vector>

#include "installer/setup_dlg.h"

class PelmorSetupDlg : public SetupDlg {
 public:
  PelmorSetupDlg() = default;
  // Joins the dialog's threads first: these overrides run on them.
  ~PelmorSetupDlg() override;

  // The mini-mode links, then the base class's links.
  void CreateShortcuts(const ShortcutInfo& info) override;
  // The base class's links, then the mini-mode link (three times, as the base does).
  void DeleteShortcuts(const std::u16string& linkName) override;
  // Clears the product's cache, runs the repair tool "LumRepair.exe" of the install folder
  // (elevated, hidden, at most about ten seconds), then the base class's RunMainExe.
  bool RunMainExe(const std::u16string& installFolder, const std::u16string& mainExeName,
                  bool newInstall, bool& restartNeeded) override;

  // Removes the product's cache files from its folder "Pelmor 12" in Documents.
  void CleanProductCache();
};

// The mini-mode links the record asks for, in the order they are made.
std::vector<ShortcutLink> MiniModeLinks(const ShortcutInfo& info, bool x64);
// The mini link's file name for the product link `linkName`: "Pelmor 12 Mini.lnk", or with
// the x64 package "(x64)" turned into "Mini (x64)".
std::u16string MiniModeLinkFileName(const std::u16string& linkName, bool x64);
// The product's own cache files in `folder`: its regular files whose names end in ".cache"
// (any case). They are removed through the folder's descriptor; the folder itself is left, a
// folder that is a link is not entered, and a link inside is never followed or removed.
// Returns the names removed.
std::vector<std::u16string> RemoveProductCacheFiles(const std::u16string& folder);

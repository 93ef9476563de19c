// The install worker: downloading the product's installer and handing it on.
#include "installer/setup_dlg.h"

void SetupDlg::DoInstall() {
  if (!PackagePath().empty()) {
    InstallFromPackage();
    return;
  }
  // No download road in the program yet: the worker ends where a download that cannot start
  // ends, on the error page with its retry button.
  ShowPage(E_Page_DownloadError);
}

int SetupDlg::OnDownloadNotify(int, std::uint32_t, std::intptr_t) { return 1; }

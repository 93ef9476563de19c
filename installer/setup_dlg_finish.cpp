// Finish: the thank-you page after a new installation, and starting the installed product.
#include "installer/setup_dlg.h"

// The thank-you page comes with the install road; until then none is opened.
int SetupDlg::ShowFinishWebPage(int, int) { return 0; }

// Starting the product comes with the install road; until then nothing is started.
void SetupDlg::LaunchProduct(const std::u16string&) {}

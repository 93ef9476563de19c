// The dialog's calls into the statistics. The statistics classes are not part of the program
// yet: until they are, each call is the one place that will make it, and does nothing.
#include "installer/setup_dlg.h"

void SetupDlg::CreateStatistics(const std::string&) {}

bool SetupDlg::SendStartReport() { return true; }

void SetupDlg::CheckUserToken(const std::string&) {}

void SetupDlg::ReportDownloadProgress(int, std::uint64_t, std::uint64_t, bool) {}

std::string SetupDlg::UserTokenId() { return {}; }

// The downloaded installer, run elevated and hidden, and the progress section it writes into;
// also the section of a parent process that follows this setup (dormant here).
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"
#include "foundation/text_convert.h"
#include "installer/setup_dlg.h"

namespace {

constexpr std::size_t kSectionSize = 4096;

}  // namespace

void SetupDlg::RunDownloadedInstaller() {}

bool SetupDlg::CreateProgressMapping(const std::u16string&) { return false; }

void SetupDlg::CloseProgressMapping() {
  if (m_pMappingView) munmap(m_pMappingView, kSectionSize);
  if (m_hMapping >= 0) close(m_hMapping);
  m_pMappingView = nullptr;
  m_hMapping = -1;
}

std::string SetupDlg::ReadChildProgress() {
  if (!m_pMappingView) return {};
  // The child may be writing: read at most the section less one byte, up to the first zero.
  return std::string(m_pMappingView, strnlen(m_pMappingView, kSectionSize - 1));
}

void SetupDlg::OnChildProgressTimer() {
  std::vector<std::string> pieces;
  if (SplitString(pieces, ReadChildProgress(), ":") != 2) return;
  const char* text = pieces[1].c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || value < 0 || value > 1000) return;
  SetProgress(3, static_cast<int>(value));
}

bool SetupDlg::OpenParentMapping(const std::u16string& name) {
  WriteLog("Create Shared Memory fail! -- %s \n", LogSafe(name).c_str());
  if (m_pParentMappingView) return false;
  // No parent process ever asks for it in this product; the section is not offered.
  WriteLog("Create Shared Memory fail! ---1 %d \n", ENOSYS);
  return false;
}

void SetupDlg::WriteParentProgress(const std::string& text) {
  if (!m_pParentMappingView) return;
  const std::size_t length = std::min(text.size(), kSectionSize - 1);
  std::memcpy(m_pParentMappingView, text.data(), length);
  m_pParentMappingView[length] = '\0';
}

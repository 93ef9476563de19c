// The debug information window itself: a plain modeless dialog with a group box "Info :", the
// buttons "Info" and "Log", and the two painted lists, of which one shows at a time. Lines and
// table rows arrive as posted payloads on the window's own thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/font.h"
#include "ui/button_ctrl_ex.h"
#include "ui/common_dlg.h"
#include "ui/info_view_lists.h"

inline constexpr int kInfoViewListView = 1001;
inline constexpr int kInfoViewListBox = 1005;
inline constexpr int kInfoViewInfoButton = 1006;
inline constexpr int kInfoViewLogButton = 1007;

class InfoViewDlg : public CommonDlg {
 public:
  InfoViewDlg();
  ~InfoViewDlg() override;

  int OnInitDialog(HWND hwnd) override;
  INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  void OnPaint() override;

  void InitListColumns();
  // On the window's thread.
  void SetRows(std::vector<std::vector<std::u16string>> rows);
  void AppendLog(std::u16string line);

  // What the window shows (window thread, or under the painting lock).
  bool ShowsLog() const { return shows_log_; }
  const InfoReportView& report() const { return report_; }
  const InfoLogList& log() const { return log_; }
  // Pixel rectangles of the controls, for the window's own layout and for tests.
  RECT ButtonRect(int id);

 private:
  void ShowPage(bool log);
  int Dlu(int n, bool vertical);

  InfoReportView report_;
  InfoLogList log_;
  bool shows_log_ = false;
  RECT group_{};
  std::vector<std::unique_ptr<ButtonCtrlEx>> buttons_;
  std::vector<ButtonCtrlEx*> button_ptrs_;
  bool button_down_ = false;
};

// The window's options: template 189, 803 by 410 dialog units.
platform::WindowOptions InfoViewWindowOptions();

// The open window's dialog object (null when none). Touch it on the window's thread only, or
// while that thread is idle.
InfoViewDlg* GetInfoViewDialog();

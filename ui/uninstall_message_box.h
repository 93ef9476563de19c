// The uninstaller's confirmation: "Are you sure you want to remove ...?" with a check box
// "Remove the configuration", Remove and Cancel.
#pragma once

#include <string>
#include <string_view>

#include "ui/check_ctrl.h"
#include "ui/skin_box_base.h"

class UninstallMessageBox : public SkinBoxBase {
 public:
  // `product_name` is the title band's text.
  explicit UninstallMessageBox(std::u16string_view product_name);
  ~UninstallMessageBox() override { StopRepainting(); }

  int OnInitDialog(HWND hwnd) override;
  INT_PTR OnCommand(WPARAM wparam, LPARAM lparam) override;

  // 1 when Remove confirmed, else 0.
  int GetResult() const { return result_; }
  bool GetCheckState() const { return check_ && check_->GetCheck() != 0; }
  void CreateControls();

 protected:
  void PaintBackground(platform::Canvas& canvas, const RECT& client) override;

 private:
  int result_ = 0;
  CheckButtonCtrlEx* check_ = nullptr;
  std::u16string product_name_;
  int band_height_ = 36;
};

// True when Remove confirmed; *remove_config (when given) receives whether "Remove the
// configuration" is checked.
bool ShowUninstallConfirm(HWND parent, std::u16string_view product_name, bool* remove_config);

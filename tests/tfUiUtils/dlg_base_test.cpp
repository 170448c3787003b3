#include "tfUiUtils/dlg_base.h"

#include <gtest/gtest.h>

#include "os/ui/controls/control_messages.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "tests/tfUiUtils/toolkit_test_support.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/soft_key_bar.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/core/paint.h"

namespace zet::ui {
namespace {

const DialogIdRecord kDemo = makeDialogIdRecord(29800, 29801, 29802, 29803);

// A dialog base made modeless on the test's screen; the flags are set by
// the test before it is made.
class TestDialog : public CDlgBase {
 public:
  explicit TestDialog(os::CWnd* parent = nullptr) : CDlgBase(kDemo, parent) {}
  bool make() { return Create(currentDialogId()) && (ShowWindow(os::SW_SHOW), true); }
  int deferredInits = 0;
  int screenChanges = 0;
  std::vector<int> commands;

 protected:
  void OnDeferredInit() override { ++deferredInits; }
  void OnScreenChanged() override {
    ++screenChanges;
    CDlgBase::OnScreenChanged();
  }
  bool OnCommand(os::WPARAM wParam, os::LPARAM lParam) override {
    commands.push_back(static_cast<int>(wParam));
    return CDlgBase::OnCommand(wParam, lParam);
  }
};

TEST(DlgBase, FontsReachTheControls) {
  test::HeadlessScreen screen(480, 640);
  resetDialogFonts();
  TestDialog dialog;
  dialog.disableMenuSoftKey();
  ASSERT_TRUE(dialog.make());
  screen.settle();
  for (int id : {1000, 1003, 1004, 1009}) {
    EXPECT_EQ(reinterpret_cast<os::HFONT>(dialog.SendDlgItemMessage(id, os::WM_GETFONT)), getDialogFont()) << id;
  }
}

}  // namespace
}  // namespace zet::ui

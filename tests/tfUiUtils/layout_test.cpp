/*
 * Checks how dialogs made from templates are laid out, scaled to the screen and given toolkit
 * classes, and how the redraw lock affects painting. The scaling arithmetic is tested directly;
 * the rest creates a real dialog on a headless screen and reads its controls back by id. The
 * screen is built before the dialog, so the dialog is destroyed first.
 */
#include "tfUiUtils/layout.h"

#include <gtest/gtest.h>

#include "os/ui/controls/control_messages.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"
#include "tests/tfUiUtils/toolkit_test_support.h"
#include "tfUiUtils/check_button.h"
#include "tfUiUtils/control_wrapping.h"
#include "tfUiUtils/dlg_base.h"
#include "tfUiUtils/menus.h"
#include "tfUiUtils/zet_button.h"
#include "tfUiUtils/zet_edit.h"
#include "tfUiUtils/zet_label.h"

namespace zet::ui {
namespace {

const DialogIdRecord kDemo = makeDialogIdRecord(29800, 29801, 29802, 29803);

class LayoutDialog : public CDlgBase {
 public:
  LayoutDialog() : CDlgBase(kDemo) { disableMenuSoftKey(); }
  bool make() { return Create(currentDialogId()); }
  int layoutChanges = 0;

 protected:
  void OnLayoutChanged(os::WPARAM, os::LPARAM) override { ++layoutChanges; }
};

bool sameRect(const os::RECT& a, const os::RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Layout, ScaleRectRoundsAsMulDiv) {
  const struct {
    os::RECT in;
    int nw, ow, nh, oh;
    os::RECT out;
  } cases[] = {
      {{0, 0, 240, 320}, 480, 240, 272, 320, {0, 0, 480, 272}},
      {{3, 5, 7, 9}, 3, 2, 1, 2, {5, 3, 11, 5}},  // halves round away from zero
      {{-3, -5, 1, 1}, 3, 2, 1, 2, {-5, -3, 2, 1}},
      {{10, 10, 20, 20}, 1, 0, 1, 1, {-1, 10, -1, 20}},  // MulDiv's -1 for a zero divisor
  };
  for (const auto& c : cases) {
    // For {3, 5, 7, 9} the factors are 3/2 across and 1/2 down: 4.5 becomes 5, 2.5 becomes 3, 10.5
    // becomes 11 and 4.5 becomes 5. In the zero divisor row only left and right turn into -1,
    // because the vertical factor is still 1/1.
    const os::RECT r = scaleRect(c.in, c.nw, c.ow, c.nh, c.oh);
    EXPECT_TRUE(sameRect(r, c.out)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  // 102 is 20 * 5 plus twice the 1. With 0 in place of the 5 the result is 200, not 2, so an empty
  // list still gets room to drop down.
  EXPECT_EQ(comboDropDownHeight(20, 5, 1), 102);
  EXPECT_EQ(comboDropDownHeight(20, 0, 1), 200);
}

TEST(Layout, UnknownTemplateLeavesTheDialogAlone) {
  test::HeadlessScreen screen(240, 320);
  LayoutDialog dialog;
  ASSERT_TRUE(dialog.make());
  const os::RECT before = test::childRect(os::getDlgItem(dialog.m_hWnd, 1007));
  EXPECT_FALSE(relayoutToTemplate(dialog.m_hWnd, nullptr, 4242, true));
  EXPECT_TRUE(sameRect(test::childRect(os::getDlgItem(dialog.m_hWnd, 1007)), before));
  // Applying 29800 again reports success, unlike 4242, yet must not move anything: a relayout that
  // built on the current positions would shift the control here.
  EXPECT_TRUE(relayoutToTemplate(dialog.m_hWnd, nullptr, 29800, true));
  EXPECT_TRUE(sameRect(test::childRect(os::getDlgItem(dialog.m_hWnd, 1007)), before)) << "the same template";
}

// A screen of no standard size: the page is scaled from its template to the
// whole screen; single-line edits keep their height.
TEST(Layout, NonStandardScreenScalesThePage) {
  // Only these two rectangles outlive the inner scope; the 240 by 320 screen and its dialog are
  // gone before the 480 by 272 screen is made.
  os::RECT standard, standardEdit;
  {
    test::HeadlessScreen screen(240, 320);
    LayoutDialog dialog;
    ASSERT_TRUE(dialog.make());
    standard = test::childRect(os::getDlgItem(dialog.m_hWnd, 1007));
    standardEdit = test::childRect(os::getDlgItem(dialog.m_hWnd, 1003));
    EXPECT_EQ(dialog.layoutChanges, 0) << "a standard screen is not scaled";
  }
  test::HeadlessScreen screen(480, 272);
  ASSERT_TRUE(isScalableDisplay());
  LayoutDialog dialog;
  ASSERT_TRUE(dialog.make());
  EXPECT_EQ(dialog.layoutChanges, 1) << "41833 after the scaling";
  const os::RECT list = test::childRect(os::getDlgItem(dialog.m_hWnd, 1007));
  const os::RECT edit = test::childRect(os::getDlgItem(dialog.m_hWnd, 1003));
  // The screen is twice as wide (480 against 240). Asking for more than 1.5 times leaves slack for
  // rounding.
  EXPECT_GT(list.right - list.left, (standard.right - standard.left) * 3 / 2) << "wider";
  EXPECT_LE(list.bottom, 272);
  EXPECT_EQ(edit.bottom - edit.top, standardEdit.bottom - standardEdit.top) << "a single-line edit keeps its height";
}

TEST(Layout, TemplateControlsGetTheToolkitClasses) {
  test::HeadlessScreen screen(240, 320);
  LayoutDialog dialog;
  ASSERT_TRUE(dialog.make());
  // The permanent lookup makes no temporary object, so null means that no toolkit object is
  // attached to the control.
  auto object = [&](int id) { return os::CWnd::FromHandlePermanent(os::getDlgItem(dialog.m_hWnd, id)); };
  EXPECT_NE(dynamic_cast<CZetLabel*>(object(1000)), nullptr);
  EXPECT_NE(dynamic_cast<CZetEdit*>(object(1003)), nullptr);
  EXPECT_NE(dynamic_cast<CZetButton*>(object(1009)), nullptr) << "push buttons";
  for (int id : {1004, 1005}) {
    const auto* box = dynamic_cast<CZetCheckRadioButton*>(object(id));
    ASSERT_NE(box, nullptr) << "check boxes";
    EXPECT_EQ(box->kind(), CZetCheckRadioButton::kCheckBox);
  }
  // A group box made later is wrapped by the next call.
  const os::HWND frame = os::createWindowEx(0, u"Button", u"Options", os::WS_CHILD | os::BS_GROUPBOX, 4, 4, 100, 40,
                                            dialog.m_hWnd, 1100, nullptr);
  // The count covers newly wrapped controls only. The frame is the one: the other template
  // controls were wrapped before, and list view 1007 has no class registered yet.
  EXPECT_EQ(wrapChildControls(dialog.m_hWnd), 1);
  EXPECT_NE(dynamic_cast<CZetGroupBox*>(os::CWnd::FromHandlePermanent(frame)), nullptr);
  // A kind without a class stays as it is, and is wrapped once a class registers.
  EXPECT_EQ(object(1007), nullptr);
  // Which class is registered does not matter here, as only the attachment is checked.
  setControlWrapper(kControlListView, [] { return static_cast<os::CWnd*>(new CZetAutoLabel); });
  EXPECT_EQ(wrapChildControls(dialog.m_hWnd), 1);
  EXPECT_NE(object(1007), nullptr);
  EXPECT_EQ(wrapChildControls(dialog.m_hWnd), 0) << "only controls without an object";
  setControlWrapper(kControlListView, nullptr);
}

TEST(Layout, RedrawLockStopsAndRestoresPainting) {
  test::HeadlessScreen screen(240, 320);
  LayoutDialog dialog;
  ASSERT_TRUE(dialog.make());
  dialog.ShowWindow(os::SW_SHOW);
  // Finishes the painting caused by showing the window, so that the update regions checked below
  // come from this test's own steps.
  screen.settle();
  os::RECT update{};
  {
    RedrawLock lock(dialog.m_hWnd, 2);
    dialog.Invalidate();
  }
  EXPECT_FALSE(os::getUpdateRect(dialog.m_hWnd, &update, false)) << "mode 2 validates";
  {
    // The test invalidates nothing in this scope, so the update region found afterwards has to
    // come from the lock.
    RedrawLock lock(dialog.m_hWnd, 0);
  }
  EXPECT_TRUE(os::getUpdateRect(dialog.m_hWnd, &update, false)) << "mode 0 invalidates";
}

}  // namespace
}  // namespace zet::ui

/*
 * Drives the toolkit's combo boxes, check boxes and radio buttons on a dialog shown on a headless
 * screen, and compares what the controls report with what a user would expect. Each case opens the
 * page at a chosen size, sends key messages straight to a control or plays taps at screen
 * coordinates, lets the screen settle and reads state back. The fixture owns screen and page, and
 * the page has to go first because its windows live on that screen. Notifications are checked
 * through counters that the page raises as its parent handler runs.
 */
#include "tfUiUtils/combo_box.h"

#include <gtest/gtest.h>

#include "os/ui/core/screen.h"
#include "os/ui/classlib/dialog.h"
#include "tests/tfUiUtils/toolkit_test_support.h"
#include "tfUiUtils/check_button.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/wait_cursor.h"
#include "tfUiUtils/window3d.h"

namespace zet::ui {
namespace {

using namespace zet::os;

constexpr UINT kControlsDialog = 14950;

// The controls page of the toolkit's demo, its controls ours; records the
// combo notifications its parent hears.
class ControlsPage : public CDialog {
 public:
  ControlsPage() : CDialog(kControlsDialog, nullptr, toolkitModule()) {}
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    // The dialog template has already created the controls, so the objects attach to existing
    // windows. Strings can go in only after that, because adding one is a message to the window.
    list.SubclassDlgItem(1001, this);
    for (int i = 0; i < 200; ++i) list.AddString(CString::Formatted(u"Item %03d", i));
    list.SetCurSel(5);
    edit.SubclassDlgItem(1002, this);
    for (const char16_t* text : {u"one", u"two", u"three"}) edit.AddString(text);
    edit.SetCurSel(0);
    // Index and id run in parallel: 0 and 1 are ids 1010 and 1011, while 2 to 4 are 1020 to 1022.
    for (int i = 0; i < 5; ++i) buttons[i].SubclassDlgItem(kButtonIds[i], this);
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == CBN_SELENDOK) ++selEndOk;
    // BN_CLICKED is 0, the same high word a plain OK or Cancel command carries. The id test keeps
    // those low ids out of the count.
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) >= 1010) ++clicks;
    return CDialog::OnCommand(wParam, lParam);
  }
  static constexpr UINT kButtonIds[5] = {1010, 1011, 1020, 1021, 1022};
  CZetComboBox list;
  CZetComboBox edit;
  CZetCheckRadioButton buttons[5];
  int selEndOk = 0;
  int clicks = 0;
};

class ComboBox : public ::testing::Test {
 protected:
  // The screen must exist before a window is created on it. A failed ASSERT returns only from this
  // helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE; otherwise they would go on
  // with a page that has no window.
  void open(int width, int height) {
    screen_ = std::make_unique<test::HeadlessScreen>(width, height);
    page_ = std::make_unique<ControlsPage>();
    ASSERT_TRUE(page_->Create(kControlsDialog));
    page_->ShowWindow(SW_SHOW);
    screen_->settle();
  }
  void TearDown() override {
    // Runs after a failed open too, so both the page and its window may be absent.
    if (page_ && page_->m_hWnd) page_->DestroyWindow();
    page_.reset();
    screen_.reset();
  }
  // The drop-down list is a window of its own, found through the combo's info. The result is in
  // screen coordinates.
  RECT listRect() {
    COMBOBOXINFO info;
    getComboBoxInfo(page_->list.m_hWnd, &info);
    RECT r;
    getWindowRect(info.hwndList, &r);
    return r;
  }
  // Sends the key directly to the control, so neither the focus nor the dialog's own key handling
  // plays a part.
  void key(CWnd& target, UINT vk) {
    target.SendMessage(WM_KEYDOWN, vk, 0);
    screen_->settle();
  }

  // Declared before the page, so even plain member destruction would release the page first.
  std::unique_ptr<test::HeadlessScreen> screen_;
  std::unique_ptr<ControlsPage> page_;
};

TEST_F(ComboBox, ALongListFitsASmallScreen) {
  ASSERT_NO_FATAL_FAILURE(open(320, 240));
  const int before = int(page_->list.SendMessage(CB_GETITEMHEIGHT, 0));
  key(page_->list, VK_DOWN);  // a closed list opens
  ASSERT_TRUE(page_->list.GetDroppedState());
  EXPECT_TRUE(CZetComboBox::isAnyListOpen());
  // Items grow by five thirds while the list is open, in integer arithmetic: a height of 16
  // becomes 80 / 3 = 26.
  EXPECT_EQ(int(page_->list.SendMessage(CB_GETITEMHEIGHT, 0)), before * 5 / 3);
  const RECT r = listRect();
  EXPECT_GE(r.top, kListAreaTop);
  EXPECT_LE(r.bottom, 240 - kListAreaBottomMargin);
  // Together with the two bounds above, 214 of 240 pixels leaves at most 26 for the top and bottom
  // margins combined.
  EXPECT_EQ(r.bottom - r.top, 214);
  EXPECT_GE(r.left, 0);
  EXPECT_LE(r.right, 320);
  // Widened to the texts and a scroll bar.
  EXPECT_GT(r.right - r.left, 0);
  key(page_->list, VK_ESCAPE);
  EXPECT_FALSE(page_->list.GetDroppedState());
  EXPECT_FALSE(CZetComboBox::isAnyListOpen());
}

TEST_F(ComboBox, AnOpenListPausesThe3DWindow) {
  ASSERT_NO_FATAL_FAILURE(open(240, 320));
  CWnd view;
  // A plain popup plays the 3D window; it is never shown, since only its handle is needed.
  ASSERT_TRUE(view.CreateEx(0, nullptr, u"3DWindow", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  setRemembered3DWindow(view.m_hWnd);
  // The counter outlives a single test, so only the difference from its starting value is checked.
  const unsigned before = pause3DCounter();
  key(page_->list, VK_DOWN);
  EXPECT_EQ(pause3DCounter(), before + 1);
  key(page_->list, VK_ESCAPE);
  EXPECT_EQ(pause3DCounter(), before);
  // The remembered handle is shared state and would otherwise still name this test's window later
  // on.
  setRemembered3DWindow(0);
}

// The busy indicator covers the whole screen: an open list withdraws a
// request for it and gives it back when it closes, but makes none where
// there was none (the indicator would come up over an idle page).
TEST_F(ComboBox, AnOpenListKeepsTheBusyIndicatorAway) {
  ASSERT_NO_FATAL_FAILURE(open(240, 320));
  CWaitCursor* cursor = CWaitCursor::instance();
  // With true, the request goes from set to withdrawn and back to set; with false it stays unset
  // throughout. Ending on false also leaves the shared cursor without a request.
  for (const bool requested : {true, false}) {
    SCOPED_TRACE(requested);
    cursor->Show(requested, true);
    key(page_->list, VK_DOWN);
    EXPECT_FALSE(cursor->showRequested());
    key(page_->list, VK_ESCAPE);
    EXPECT_EQ(requested, cursor->showRequested());
  }
}

TEST_F(ComboBox, AFewItemsOpenBelowTheField) {
  ASSERT_NO_FATAL_FAILURE(open(240, 320));
  key(page_->edit, VK_DOWN);
  ASSERT_TRUE(page_->edit.GetDroppedState());
  COMBOBOXINFO info;
  getComboBoxInfo(page_->edit.m_hWnd, &info);
  RECT list;
  RECT field;
  getWindowRect(info.hwndList, &list);
  page_->edit.GetWindowRect(&field);
  // Both rectangles are in screen coordinates, so equality means that the list touches the field
  // with no gap or overlap.
  EXPECT_EQ(list.top, field.bottom);
  key(page_->edit, VK_RETURN);
}

TEST_F(ComboBox, EscapeRestoresTheSelectionReturnConfirms) {
  ASSERT_NO_FATAL_FAILURE(open(240, 320));
  key(page_->list, VK_RETURN);  // Return opens a closed list
  ASSERT_TRUE(page_->list.GetDroppedState());
  // Opening with Return leaves the selection at the page's initial 5, and that value is remembered
  // for Escape.
  EXPECT_EQ(page_->list.savedSelection(), 5);
  key(page_->list, VK_DOWN);
  key(page_->list, VK_DOWN);
  EXPECT_EQ(page_->list.GetCurSel(), 7);
  key(page_->list, VK_ESCAPE);
  EXPECT_FALSE(page_->list.GetDroppedState());
  // Two steps down went from 5 to 7; cancelling goes back to the saved 5 and sends the parent no
  // CBN_SELENDOK.
  EXPECT_EQ(page_->list.GetCurSel(), 5);
  EXPECT_EQ(page_->selEndOk, 0);

  key(page_->list, VK_RETURN);
  key(page_->list, VK_DOWN);
  key(page_->list, VK_RETURN);
  EXPECT_FALSE(page_->list.GetDroppedState());
  EXPECT_EQ(page_->list.GetCurSel(), 6);
  // The count covers the whole test, so 1 means that the earlier Escape added nothing and this
  // Return notified once.
  EXPECT_EQ(page_->selEndOk, 1);
}

TEST_F(ComboBox, TheArrowOpensAndCancels) {
  ASSERT_NO_FATAL_FAILURE(open(240, 320));
  CZetComboBox& combo = page_->edit;  // a short list, which leaves the arrow free
  CZetButton* arrow = combo.arrowButton();
  ASSERT_TRUE(arrow && arrow->m_hWnd);
  RECT field;
  RECT button;
  combo.GetClientRect(&field);
  getWindowRect(arrow->m_hWnd, &button);
  combo.ScreenToClient(&button);
  EXPECT_EQ(button.right, field.right);  // square at the right end
  // The width follows the field's height but never drops below a scroll bar's: 20 high with a
  // 13-pixel bar gives 20, 10 high gives 13.
  EXPECT_EQ(button.right - button.left, std::max(int(field.bottom), getSystemMetrics(SM_CXVSCROLL)));
  EXPECT_EQ(combo.GetStyle() & WS_VSCROLL, 0u);
  RECT editRect;
  getWindowRect(combo.companionEdit()->m_hWnd, &editRect);
  combo.ScreenToClient(&editRect);
  EXPECT_LE(editRect.right, button.left);

  // Reads the arrow's rectangle anew for each tap and aims at its centre, in the screen
  // coordinates the script expects.
  const auto tapArrow = [&] {
    RECT r;
    getWindowRect(arrow->m_hWnd, &r);
    screen_->play("tap " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
    screen_->settle();
  };
  tapArrow();
  ASSERT_TRUE(combo.GetDroppedState());
  key(combo, VK_DOWN);
  EXPECT_EQ(combo.GetCurSel(), 1);
  tapArrow();
  EXPECT_FALSE(combo.GetDroppedState());
  // Down had moved the selection from 0 to 1, so the second tap acts like Escape and not like
  // Return.
  EXPECT_EQ(combo.GetCurSel(), 0);

  combo.EnableWindow(false);
  EXPECT_FALSE(arrow->IsWindowEnabled());
  combo.EnableWindow(true);
  EXPECT_TRUE(arrow->IsWindowEnabled());
}

TEST_F(ComboBox, KeysReachTheComboBeforeTheDialog) {
  ASSERT_NO_FATAL_FAILURE(open(240, 320));
  ASSERT_TRUE(page_->edit.companionEdit());
  MSG msg;
  // The message is addressed to the inner edit field, where the focus would be while typing. A
  // true result means that the combo consumed the key and the dialog never sees it.
  msg.hwnd = page_->edit.companionEdit()->m_hWnd;
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_DOWN;
  EXPECT_TRUE(page_->edit.PreTranslateMessage(&msg));
  EXPECT_TRUE(page_->edit.GetDroppedState());
  msg.wParam = VK_ESCAPE;
  EXPECT_TRUE(page_->edit.PreTranslateMessage(&msg));
  EXPECT_FALSE(page_->edit.GetDroppedState());
  // Escape with no list open, and Return when it may not open lists, stay the dialog's.
  EXPECT_FALSE(page_->edit.PreTranslateMessage(&msg));
  page_->edit.setReturnOpensList(false);
  msg.wParam = VK_RETURN;
  EXPECT_FALSE(page_->edit.PreTranslateMessage(&msg));
  msg.wParam = 'A';
  EXPECT_FALSE(page_->edit.PreTranslateMessage(&msg));
}

TEST_F(ComboBox, AutomaticRadioButtonsKeepToTheirGroup) {
  ASSERT_NO_FATAL_FAILURE(open(240, 320));
  CZetCheckRadioButton* b = page_->buttons;  // 0, 1 check boxes; 2, 3, 4 radio buttons
  EXPECT_EQ(b[0].kind(), CZetCheckRadioButton::kCheckBox);
  EXPECT_EQ(b[2].kind(), CZetCheckRadioButton::kRadioButton);
  EXPECT_EQ(b[0].SendMessage(WM_GETDLGCODE), DLGC_BUTTON);
  EXPECT_EQ(b[2].SendMessage(WM_GETDLGCODE), DLGC_RADIOBUTTON);
  b[1].SetCheck(1);
  b[2].SetCheck(1);
  b[4].SetCheck(1);
  // Checking button 4 cleared button 2, as both belong to the group that starts at id 1020.
  EXPECT_EQ(b[2].GetCheck(), 0);
  // The raw message has to clear the rest of the group just as SetCheck does.
  b[3].SendMessage(BM_SETCHECK, 1);
  EXPECT_EQ(b[3].GetCheck(), 1);
  EXPECT_EQ(b[4].GetCheck(), 0);
  EXPECT_EQ(b[1].GetCheck(), 1);  // before the group start: untouched
  // A tap toggles a check box and checks a radio button.
  screen_->settle();
  const auto tap = [&](CWnd& w) {
    RECT r;
    w.GetWindowRect(&r);
    // The hit area is relative to the control's own corner, so the window's screen position is
    // added below.
    const RECT hit = static_cast<CZetCheckRadioButton&>(w).hitRect();
    screen_->play("tap " + std::to_string(r.left + (hit.left + hit.right) / 2) + " " +
                  std::to_string(r.top + (hit.top + hit.bottom) / 2));
    screen_->settle();
  };
  tap(b[0]);
  EXPECT_EQ(b[0].GetCheck(), 1);
  // A total of 1 also shows that the SetCheck calls and BM_SETCHECK above sent no click.
  EXPECT_EQ(page_->clicks, 1);  // the page hears of it too
  tap(b[0]);
  EXPECT_EQ(b[0].GetCheck(), 0);
  tap(b[2]);
  EXPECT_EQ(b[2].GetCheck(), 1);
  EXPECT_EQ(b[3].GetCheck(), 0);
}

// Learns its buddy's size as a window learns its own.
class Buddy : public CWnd {
 public:
  // The told counter separates a repeated notification from one that never came, which the size
  // alone could not show.
  int width = 0, height = 0, told = 0;

 protected:
  void OnSize(UINT, int cx, int cy) {
    width = cx;
    height = cy;
    ++told;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Buddy, CWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()

TEST_F(ComboBox, CheckBoxesFitTheirText) {
  ASSERT_NO_FATAL_FAILURE(open(240, 320));
  CZetCheckRadioButton& box = page_->buttons[0];
  Buddy buddy;
  ASSERT_TRUE(buddy.CreateEx(0, nullptr, u"", WS_CHILD, RECT{0, 0, 10, 10}, page_.get(), 99));
  // Creating the window may already have delivered a WM_SIZE, so counting starts afresh here.
  buddy.told = 0;
  box.SendMessage(kMsgSetBuddy, WPARAM(buddy.m_hWnd));
  ASSERT_EQ(buddy.told, 1);  // asked: told even without a change
  RECT before;
  box.GetWindowRect(&before);
  EXPECT_EQ(buddy.width, before.right - before.left);
  box.SetWindowText(u"A much longer caption here");
  RECT after;
  box.GetWindowRect(&after);
  EXPECT_GT(after.right - after.left, before.right - before.left);
  // One notification for the attachment and one for the growth: a single text change must not
  // resize the buddy twice.
  EXPECT_EQ(buddy.told, 2);
  EXPECT_EQ(buddy.width, after.right - after.left);
  EXPECT_EQ(buddy.height, after.bottom - after.top);
}

}  // namespace
}  // namespace zet::ui

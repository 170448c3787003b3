/*
 * Tests the Button and Static window classes by sending messages and by playing taps and keys at
 * screen positions. The fixture creates controls with make under a parent that records what they
 * send: codesFrom gives the notification codes of one control id, and draws holds the owner-draw
 * requests. Since those records are shared within a test, they are cleared or read off before a
 * step whose effects are to be judged alone. Hit tests with windowFromPoint show which control a
 * tap would reach.
 */
#include <algorithm>

#include "os/ui/core/paint.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/present/input.h"
#include "tests/os_ui/control_test_support.h"

namespace zet::os::test {
namespace {

using ButtonTest = ControlTest;

// Gives 0 for unchecked, 1 for checked and 2 for indeterminate.
LRESULT check(HWND h) { return sendMessage(h, BM_GETCHECK, 0, 0); }

TEST_F(ButtonTest, DialogCodesFollowTheType) {
  const struct {
    DWORD type;
    LRESULT code;
  } cases[] = {
      {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON}, {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {BS_AUTOCHECKBOX, DLGC_BUTTON},                       {BS_3STATE, DLGC_BUTTON},
      {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},     {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_GROUPBOX, DLGC_STATIC},                           {BS_OWNERDRAW, DLGC_BUTTON},
  };
  for (const auto& c : cases) {
    HWND b = make(u"Button", u"b", c.type, RECT{0, 0, 80, 20}, 1);
    EXPECT_EQ(sendMessage(b, WM_GETDLGCODE, 0, 0), c.code) << c.type;
    // The next type reuses the same place and id, so the old button has to go first.
    destroyWindow(b);
  }
  // The dialog manager turns a push button into the default one and back.
  HWND b = make(u"Button", u"b", BS_PUSHBUTTON, RECT{0, 0, 80, 20}, 1);
  sendMessage(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
  EXPECT_EQ(sendMessage(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  // BM_SETSTYLE replaces the button type only; the window style bits in the same word must survive
  // it.
  EXPECT_EQ(getWindowLong(b, GWL_STYLE) & WS_VISIBLE, WS_VISIBLE);
}

TEST_F(ButtonTest, TapSpaceAndClickChangeTheCheckAsTheTypeSays) {
  const struct {
    DWORD type;
    // The check state after a tap, after the space key and after BM_CLICK, in that order. A
    // BS_AUTO3STATE button goes from 0 to 1, then 2, and back to 0.
    std::vector<LRESULT> afterEachClick;
  } cases[] = {
      {BS_AUTOCHECKBOX, {1, 0, 1}},
      {BS_AUTO3STATE, {1, 2, 0}},
      {BS_CHECKBOX, {0, 0, 0}},  // the application checks it itself
      {BS_PUSHBUTTON, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    HWND b = make(u"Button", u"Option", c.type | WS_TABSTOP, RECT{10, 10, 110, 30}, 7);
    notes.clear();
    play("tap 20 20");
    EXPECT_EQ(check(b), c.afterEachClick[0]) << c.type;
    // The tap has to give the button the focus, or the space key played next would not reach it.
    EXPECT_EQ(getFocus(), b);
    play("key SPACE");
    EXPECT_EQ(check(b), c.afterEachClick[1]) << c.type;
    sendMessage(b, BM_CLICK, 0, 0);
    EXPECT_EQ(check(b), c.afterEachClick[2]) << c.type;
    // The three ways of clicking notify alike, even for the types whose check does not change.
    EXPECT_EQ(codesFrom(7), (std::vector<uint16_t>{BN_CLICKED, BN_CLICKED, BN_CLICKED})) << c.type;
    destroyWindow(b);
  }
}

TEST_F(ButtonTest, StylusLeavingTheButtonCancelsTheClick) {
  HWND b = make(u"Button", u"OK", BS_PUSHBUTTON, RECT{10, 10, 110, 40}, 1);
  // The point lies inside the button, so it goes down and stays pushed while the stylus rests
  // there.
  stylusDown(POINT{20, 20});
  pumpAll();
  EXPECT_TRUE(sendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  // Outside the button but with the stylus still down: the pushed look goes, yet the button keeps
  // tracking until the stylus lifts.
  stylusMove(POINT{200, 200});
  pumpAll();
  EXPECT_FALSE(sendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  stylusUp(POINT{200, 200});
  pumpAll();
  EXPECT_TRUE(codesFrom(1).empty());
  // A capture left behind would send later input to this button.
  EXPECT_EQ(getCapture(), HWND{0});
}

TEST_F(ButtonTest, AutoRadiosUncheckOnlyTheirOwnGroup) {
  // Two groups inside group boxes: the boxes let taps through to the radios.
  make(u"Button", u"First", BS_GROUPBOX | WS_GROUP, RECT{0, 0, 240, 90}, 10);
  // WS_GROUP starts a new group that runs up to the next control with that style. A2 lacks it and
  // so belongs with A1, and the second box ends their group.
  HWND a1 = make(u"Button", u"A1", BS_AUTORADIOBUTTON | WS_GROUP, RECT{10, 20, 200, 40}, 11);
  HWND a2 = make(u"Button", u"A2", BS_AUTORADIOBUTTON, RECT{10, 50, 200, 70}, 12);
  make(u"Button", u"Second", BS_GROUPBOX | WS_GROUP, RECT{0, 100, 240, 190}, 20);
  HWND b1 = make(u"Button", u"B1", BS_AUTORADIOBUTTON | WS_GROUP, RECT{10, 120, 200, 140}, 21);
  HWND b2 = make(u"Button", u"B2", BS_AUTORADIOBUTTON, RECT{10, 150, 200, 170}, 22);
  sendMessage(a1, BM_SETCHECK, BST_CHECKED, 0);
  sendMessage(b1, BM_SETCHECK, BST_CHECKED, 0);

  // Hits A2, which spans 50 to 70 vertically. A1 loses its check, while B1 keeps its own because
  // it is in the other group.
  play("tap 20 60");
  EXPECT_EQ(check(a1), 0);
  EXPECT_EQ(check(a2), 1);
  EXPECT_EQ(check(b1), 1);
  EXPECT_EQ(check(b2), 0);
  EXPECT_EQ(codesFrom(12), (std::vector<uint16_t>{BN_CLICKED}));
  // Tab enters a radio group at its checked button.
  EXPECT_FALSE(getWindowLong(a1, GWL_STYLE) & WS_TABSTOP);
  // The tab stop moves along with the check, from A1 to A2.
  EXPECT_TRUE(getWindowLong(a2, GWL_STYLE) & WS_TABSTOP);

  play("tap 20 160");
  EXPECT_EQ(check(a2), 1);
  EXPECT_EQ(check(b1), 0);
  EXPECT_EQ(check(b2), 1);
  // A tap on a box's empty part reaches the dialog, not the box.
  EXPECT_EQ(windowFromPoint(POINT{230, 85}), parent);
}

TEST_F(ButtonTest, OwnerDrawnButtonsGetTheirStateBits) {
  HWND b = make(u"Button", u"", BS_OWNERDRAW, RECT{10, 10, 110, 40}, 5);
  // Forces one fresh paint and returns the state bits of the last draw request, so a caller sees
  // the state of now and not of an earlier paint.
  auto lastState = [&] {
    draws.clear();
    invalidateRect(b, nullptr, true);
    pumpAll();
    EXPECT_FALSE(draws.empty());
    // EXPECT does not stop the lambda, and back() on an empty vector is undefined. The odd value
    // also fails the caller's comparison.
    if (draws.empty()) return UINT{0xFFFF};
    EXPECT_EQ(draws.back().CtlType, ODT_BUTTON);
    EXPECT_EQ(draws.back().CtlID, 5u);
    EXPECT_EQ(draws.back().hwndItem, b);
    // The rectangle is in the button's own coordinates, so its right edge is the width: 110 - 10 =
    // 100.
    EXPECT_EQ(draws.back().rcItem.right, 100);
    return draws.back().itemState;
  };
  EXPECT_EQ(lastState(), 0u);
  setFocus(b);
  EXPECT_EQ(lastState(), ODS_FOCUS);
  sendMessage(b, BM_SETSTATE, 1, 0);
  EXPECT_EQ(lastState(), ODS_FOCUS | ODS_SELECTED);
  // The pushed state and the focus are both taken away before disabling, so that ODS_DISABLED is
  // the only bit left to find.
  sendMessage(b, BM_SETSTATE, 0, 0);
  setFocus(parent);
  enableWindow(b, false);
  EXPECT_EQ(lastState(), ODS_DISABLED);
  enableWindow(b, true);
  // Pressed by the stylus, drawn selected; a tap is a click.
  stylusDown(POINT{20, 20});
  pumpAll();
  // The press itself causes the repaint here, without an invalidation, and it also brings the
  // focus.
  EXPECT_EQ(draws.back().itemState, ODS_FOCUS | ODS_SELECTED);
  stylusUp(POINT{20, 20});
  pumpAll();
  // Just one code: the BM_SETSTATE calls above changed the look without counting as clicks.
  EXPECT_EQ(codesFrom(5), (std::vector<uint16_t>{BN_CLICKED}));
}

TEST_F(ButtonTest, ThreeStateTakesIndeterminateOthersDoNot) {
  HWND three = make(u"Button", u"", BS_3STATE, RECT{0, 0, 50, 20}, 1);
  HWND two = make(u"Button", u"", BS_CHECKBOX, RECT{0, 30, 50, 50}, 2);
  HWND push = make(u"Button", u"", BS_PUSHBUTTON, RECT{0, 60, 50, 80}, 3);
  // The value sent is 2. The three-state button keeps it, the plain check box turns it into 1 and
  // the push button has no check to set.
  for (HWND h : {three, two, push}) sendMessage(h, BM_SETCHECK, BST_INDETERMINATE, 0);
  EXPECT_EQ(check(three), 2);
  EXPECT_EQ(check(two), 1);
  EXPECT_EQ(check(push), 0);
}

using StaticTest = ControlTest;

TEST_F(StaticTest, NotifyStyleDecidesWhetherATapIsReported) {
  make(u"Static", u"plain", SS_LEFT, RECT{0, 0, 100, 20}, 1);
  make(u"Static", u"notify", SS_LEFT | SS_NOTIFY, RECT{0, 30, 100, 50}, 2);
  play("tap 10 10; tap 10 40");
  EXPECT_TRUE(codesFrom(1).empty());
  notes.clear();
  play("tap 10 40");
  EXPECT_EQ(codesFrom(2), (std::vector<uint16_t>{STN_CLICKED}));
}

// A label that does not notify lets a tap through to what lies under it: a
// notifying static behind it, else the parent. Pictures take their taps.
TEST_F(StaticTest, ATapOnAPlainLabelGoesToWhatIsUnderIt) {
  const HWND label = make(u"Static", u"label", SS_LEFT, RECT{0, 0, 100, 20}, 1);
  // Overlaps the label between 10 and 20 vertically. The label, created first, lies above it, so a
  // tap there meets the label before this one.
  const HWND behind = make(u"Static", u"", SS_LEFT | SS_NOTIFY, RECT{0, 10, 100, 60}, 2);
  const HWND simple = make(u"Static", u"simple", SS_LEFTNOWORDWRAP, RECT{0, 70, 100, 90}, 3);
  const HWND picture = make(u"Static", u"", SS_BITMAP, RECT{0, 100, 100, 120}, 4);
  struct Case {
    POINT at;
    HWND expected;
  };
  // At 15 the label and the static behind overlap, and the latter is found; at 5 there is only the
  // label, so the parent is. The picture at 110 is found itself although it lacks SS_NOTIFY.
  for (const Case& c : {Case{{10, 5}, parent}, Case{{10, 15}, behind}, Case{{10, 80}, parent},
                        Case{{10, 110}, picture}, Case{{10, 40}, behind}}) {
    EXPECT_EQ(windowFromPoint(c.at), c.expected) << c.at.x << "," << c.at.y;
  }
  play("tap 10 15");
  EXPECT_EQ(codesFrom(2), (std::vector<uint16_t>{STN_CLICKED})) << "the tap on the label reached the static behind";
  EXPECT_TRUE(isWindow(label) && isWindow(simple));
}

TEST_F(StaticTest, ParentColoursTheBackground) {
  staticBrush = createSolidBrush(RGB(0x12, 0x34, 0x56));
  make(u"Static", u"", SS_LEFT, RECT{0, 0, 100, 20}, 1);
  // The label has no text, so its middle shows nothing but the parent's brush.
  EXPECT_EQ(pixel(50, 10), 0x123456u);
  EXPECT_NE(std::find(colorRequests.begin(), colorRequests.end(), WM_CTLCOLORSTATIC), colorRequests.end());
  deleteObject(staticBrush);
  // Cleared so that the fixture does not go on answering with a deleted brush.
  staticBrush = nullptr;
}

TEST_F(StaticTest, BitmapResizesTheControlUnlessRealSize) {
  // The screen's device context only serves to give the bitmap a matching format, and can be
  // released at once.
  HDC screen = getDC(0);
  HBITMAP bitmap = createCompatibleBitmap(screen, 30, 12);
  releaseDC(0, screen);
  HWND fit = make(u"Static", u"", SS_BITMAP, RECT{0, 0, 100, 100}, 1);
  HWND real = make(u"Static", u"", SS_BITMAP | SS_REALSIZEIMAGE, RECT{0, 100, 100, 200}, 2);
  HWND wrongType = make(u"Static", u"", SS_LEFT, RECT{0, 200, 100, 300}, 3);
  for (HWND h : {fit, real, wrongType}) sendMessage(h, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  RECT r;
  getWindowRect(fit, &r);
  // The control shrinks from 100 by 100 to the bitmap's 30 by 12, while the SS_REALSIZEIMAGE one
  // keeps its width.
  EXPECT_EQ(r.right - r.left, 30);
  EXPECT_EQ(r.bottom - r.top, 12);
  getWindowRect(real, &r);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(sendMessage(real, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
  // A text static ignores the image it was sent, so there is none to return.
  EXPECT_EQ(sendMessage(wrongType, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  // Both controls still refer to the bitmap, so they go before it does.
  destroyWindow(fit);
  destroyWindow(real);
  deleteObject(bitmap);
}

TEST_F(StaticTest, OwnerDrawnStaticAsksItsParent) {
  make(u"Static", u"", SS_OWNERDRAW, RECT{0, 0, 100, 20}, 9);
  pumpAll();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().CtlType, ODT_STATIC);
  EXPECT_EQ(draws.back().CtlID, 9u);
}

}  // namespace
}  // namespace zet::os::test

// The shell's tap-and-hold recogniser, fed by the screen's input layer: a
// window that asks about its presses is told of a press held still, and
// of nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/ui/present/input.h"
#include "os/ui/shell/gesture.h"
#include "tests/os_ui/common_controls_test_support.h"

namespace zet::os {
namespace {

struct Told {
  HWND window;
  POINT at;
};

TEST(TapAndHold, APressHeldStillBecomesAContextMenu) {
  const int slop = holdSlop();
  const struct Case {
    const char* name;
    DWORD flags;
    bool asks;             // the window gives its press to the recogniser
    int moveBy;            // pixels the stylus wanders while down
    uint32_t heldMs;       // before the lift
    bool toldTheParent;    // else the window itself, when told at all
    bool told;
  } cases[] = {
      {"held still", SHRG_RETURNCMD | SHRG_NOANIMATION, true, 0, 600, false, true},
      {"trembling within the slop", SHRG_RETURNCMD, true, slop, 600, false, true},
      {"lifted before the time", SHRG_RETURNCMD, true, 0, kTapAndHoldMs - 100, false, false},
      {"wandered off", SHRG_RETURNCMD, true, slop + 1, 600, false, false},
      {"not asked about", 0, false, 0, 600, false, false},
      {"the parent told", SHRG_NOTIFYPARENT, true, 0, 600, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CommonControlScreen screen;
    std::vector<Told> told;
    auto record = [&told](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == WM_CONTEXTMENU)
        told.push_back(Told{hwnd, POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))}});
      return defWindowProc(hwnd, message, wParam, lParam);
    };
    HWND parent = test::makeWindow(record, WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, 240, 320});
    const DWORD flags = c.flags;
    const bool asks = c.asks;
    HWND child = test::makeWindow(
        [&, flags, asks](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
          if (message == WM_LBUTTONDOWN && asks) {
            SHRGINFO request;
            request.hwndClient = hwnd;
            request.ptDown = POINT{LOWORD(lParam), HIWORD(lParam)};
            request.dwFlags = flags;
            EXPECT_EQ(shRecognizeGesture(&request), 0u) << "the answer comes later";
          }
          return record(hwnd, message, wParam, lParam);
        },
        WS_CHILD | WS_VISIBLE, parent, 7, RECT{20, 40, 220, 240});
    const POINT press{60, 100};
    stylusDown(press);
    test::pump();
    if (c.moveBy) {
      stylusMove(POINT{press.x + c.moveBy, press.y});
      test::pump();
    }
    screen.time.advance(c.heldMs);
    test::pump();
    stylusUp(press);
    test::pump();
    screen.time.advance(2 * kTapAndHoldMs);
    test::pump();
    ASSERT_EQ(told.size(), c.told ? 1u : 0u);
    if (!c.told) continue;
    EXPECT_EQ(told[0].window, c.toldTheParent ? parent : child);
    EXPECT_EQ(told[0].at.x, press.x) << "the press point, on the screen";
    EXPECT_EQ(told[0].at.y, press.y);
  }
}

// A press that came as a message, with the stylus up, arms nothing.
TEST(TapAndHold, OnlyAPressOfTheStylusIsRecognised) {
  test::CommonControlScreen screen;
  HWND window = test::makeWindow({}, WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, 240, 320});
  SHRGINFO request;
  request.hwndClient = window;
  shRecognizeGesture(&request);
  EXPECT_FALSE(holdPending(window));
  stylusDown(POINT{10, 10});
  test::pump();
  shRecognizeGesture(&request);
  EXPECT_TRUE(holdPending(window));
  stylusUp(POINT{10, 10});
  test::pump();
  EXPECT_FALSE(holdPending(window)) << "the lift ends the wait";
}

}  // namespace
}  // namespace zet::os

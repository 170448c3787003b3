/*
 * Gives each test a parent window whose procedure stores what the controls send it, so that a test
 * can act first and inspect the record afterwards. SetUp registers the control classes before
 * anything is created from them, then activates the parent and settles the presenter. Controls
 * built by make become children of that parent, and their messages land in the fixture's vectors.
 * TearDown destroys the parent first and then the remaining top-level windows.
 */
#include "tests/os_ui/control_test_support.h"

namespace zet::os::test {

void ControlTest::SetUp() {
  registerStandardControls();
  setScreenSize(240, 320);
  parent = makeWindow(
      [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        switch (message) {
          case WM_COMMAND:
            notes.push_back(Notification{LOWORD(wParam), HIWORD(wParam)});
            return 0;
          case WM_DRAWITEM:
            // Stored by value, because the sender's structure is only good while the message is
            // being handled.
            draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
            return 1;
          case WM_MEASUREITEM: {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            measures.push_back(*mi);
            // The record above keeps the height as the control proposed it. With itemHeights {20,
            // 30}, item 1 gets 30 and item 2 keeps its own.
            if (mi->itemID < itemHeights.size()) mi->itemHeight = itemHeights[mi->itemID];
            return 1;
          }
          case WM_CTLCOLORSTATIC:
          case WM_CTLCOLOREDIT:
          case WM_CTLCOLORBTN:
          case WM_CTLCOLORLISTBOX:
            colorRequests.push_back(message);
            // Only static controls can get a brush; the other kinds, and a null staticBrush,
            // answer 0.
            return message == WM_CTLCOLORSTATIC ? reinterpret_cast<LRESULT>(staticBrush) : 0;
          default:
            return defWindowProc(hwnd, message, wParam, lParam);
        }
      },
      WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, 240, 320});
  setActiveWindow(parent);
  pumpAll();
}

void ControlTest::TearDown() {
  destroyWindow(parent);
  for (HWND h : topLevelWindows()) destroyWindow(h);
  pumpAll();
}

HWND ControlTest::make(const char16_t* cls, const char16_t* text, DWORD style, RECT r, int id, DWORD exStyle) {
  return createWindowEx(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, parent, static_cast<uintptr_t>(id), nullptr);
}

void ControlTest::play(const std::string& script) {
  std::string error;
  // A failed ASSERT leaves only this function, so the calling test carries on after it.
  ASSERT_TRUE(presenter.run(script, &error)) << error;
}

std::vector<uint16_t> ControlTest::codesFrom(int id) {
  std::vector<uint16_t> codes;
  for (const Notification& n : notes) {
    if (n.id == id) codes.push_back(n.code);
  }
  // Drops the notifications of the other controls too, so asking for one id loses what another has
  // sent so far.
  notes.clear();
  return codes;
}

uint32_t ControlTest::pixel(int x, int y) {
  pumpAll();
  const Surface s = screenSurface();
  // The stride counts bytes per row and a pixel takes four; the mask removes the top byte. Nothing
  // checks the range, so x and y must lie on the screen.
  return *reinterpret_cast<const uint32_t*>(s.data + static_cast<size_t>(y) * s.stride + x * 4) & 0xFFFFFF;
}

}  // namespace zet::os::test

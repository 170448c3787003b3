/*
 * Looks up demo windows by name and supplies the built-in "gdi" one. Registrars elsewhere put
 * factories into one shared table, mostly before main runs, and createDemoWindow later finds the
 * name there and calls the factory. The gdi window's procedure keeps its taps in a file-wide
 * state: a tap updates that state and asks for a repaint, and the paint handler reads it back to
 * draw the mark.
 */
#include "demo_window.h"

#include <map>

#include "os/ui/core/message_queue.h"
#include "os/ui/demo/gdi_demo.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/present/utf8.h"

namespace zet::os {
namespace {

constexpr int kMarkHalf = 6;

// One state serves every gdi window of the process. lastTap means something only once taps is
// above 0, which the paint handler checks first.
struct DemoState {
  int taps = 0;
  POINT lastTap{-1, -1};
};
DemoState demo;

LRESULT demoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = beginPaint(hwnd, &paint);
      RECT client;
      getClientRect(hwnd, &client);
      drawGdiDemo(dc, client);
      if (demo.taps > 0) {
        HBRUSH mark = createSolidBrush(kTapMarkColor);
        // A tap at (100, 50) gives the rectangle 94, 44 to 106, 56, centred on the tapped point.
        const RECT r{demo.lastTap.x - kMarkHalf, demo.lastTap.y - kMarkHalf, demo.lastTap.x + kMarkHalf,
                     demo.lastTap.y + kMarkHalf};
        fillRect(dc, r, mark);
        deleteObject(mark);
      }
      endPaint(hwnd, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      ++demo.taps;
      // The casts keep the sign of each 16-bit half: 0xFFFF becomes -1, not 65535.
      demo.lastTap = POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
      setWindowText(hwnd, utf16FromUtf8("gdi taps=" + std::to_string(demo.taps)).c_str());
      invalidateRect(hwnd, nullptr, false);
      return 0;
    }
    case WM_SETTINGCHANGE: {
      const SIZE size = screenSize();
      moveWindow(hwnd, 0, 0, size.cx, size.cy, true);
      return 0;
    }
    case WM_DESTROY:
      postQuitMessage(0);
      return 0;
    default:
      return defWindowProc(hwnd, message, wParam, lParam);
  }
}

HWND createGdiDemo() {
  WNDCLASS cls;
  cls.lpfnWndProc = demoProc;
  cls.lpszClassName = u"GdiDemo";
  registerClass(cls);
  const SIZE size = screenSize();
  return createWindowEx(0, u"GdiDemo", u"gdi", WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy, 0, 0, nullptr);
}

// Built on first use: registrars of other files may run before this file's
// statics are made.
std::map<std::string, DemoFactory>& demos() {
  static std::map<std::string, DemoFactory> table{{"gdi", &createGdiDemo}};
  return table;
}

}  // namespace

// Assignment through the index means a second registration under the same name replaces the first,
// "gdi" included.
DemoRegistrar::DemoRegistrar(const char* name, DemoFactory factory) { demos()[name] = factory; }

HWND createDemoWindow(const std::string& name) {
  const auto found = demos().find(name);
  return found == demos().end() ? 0 : found->second();
}

std::string demoNames() {
  std::string names;
  // The map yields the names in sorted order, whatever order they were registered in.
  for (const auto& [name, factory] : demos()) names += (names.empty() ? "" : " ") + name;
  return names;
}

}  // namespace zet::os

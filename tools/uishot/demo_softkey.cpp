// Demos of the soft-key bar: "softkey" shows a page with a menu key, the
// title and OK and Cancel keys; "softkey_menu" shows the same page with the
// menu key's popup open. The open menu runs its own modal loop, so that
// page lives on a user-interface thread of its own while uishot takes the
// screen from the main thread.
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "demo_window.h"
#include "os/ui/controls/menu.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/screen.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/classlib/wnd.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/soft_key_bar.h"
#include "tfUiUtils/dialog_font.h"

namespace zet::os {
namespace {

using zet::ui::CSoftKeyBar;
using zet::ui::ResourceTriple;

constexpr int kMenuCommand = 36069;
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kBodyMargin = 10;

class SoftKeyPage : public CWnd {
 public:
  bool make() {
    const SIZE screen = screenSize();
    if (!CreateEx(0, nullptr, u"Soft keys", WS_POPUP | WS_VISIBLE, RECT{0, 0, screen.cx, screen.cy}, nullptr, 0)) {
      return false;
    }
    HINSTANCE toolkit = findResourceModule("toolkit");
    const bool qvga = zet::ui::getScreenType() == zet::ui::kScreenQvga;
    bar_.addKey('A', CString(), kMenuCommand, loadBitmap(toolkit, qvga ? "key_menu_qvga" : "key_menu_ppc"), nullptr,
                0, 0, nullptr);
    HMENU menu = createPopupMenu();
    appendMenu(menu, MF_STRING, 101, u"Installation folder");
    appendMenu(menu, MF_STRING | MF_CHECKED, 102, u"Show details");
    appendMenu(menu, MF_STRING | MF_GRAYED, 103, u"Restore backup");
    appendMenu(menu, MF_SEPARATOR, 0, nullptr);
    appendMenu(menu, MF_STRING, 50000, u"Help");
    bar_.setKeyMenu('A', menu);
    bar_.setTitleSlot('B', u"Soft keys");
    bar_.addKeyWithBitmapId('Z', CString(), kOk,
                            static_cast<int>(zet::ui::selectByScreenType(ResourceTriple{11006, 13007, 11007})), 0,
                            toolkit);
    bar_.addKeyWithBitmapId('Y', CString(), kCancel,
                            static_cast<int>(zet::ui::selectByScreenType(ResourceTriple{11004, 13005, 11005})), 0,
                            toolkit);
    bar_.attach(this, nullptr, 0);
    return true;
  }

  void openMenu() { bar_.showKeyMenu('A', 0, false); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = beginPaint(m_hWnd, &paint);
        paintBody(dc);
        bar_.paint(dc);
        endPaint(m_hWnd, &paint);
        return 0;
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == kMenuCommand) {
          openMenu();
        } else if (LOWORD(wParam) == kOk || LOWORD(wParam) == kCancel) {
          setWindowText(m_hWnd, LOWORD(wParam) == kOk ? u"OK tapped" : u"Cancel tapped");
          invalidateRect(m_hWnd, nullptr, false);
        }
        return 0;
      case WM_DESTROY:
        bar_.removeAllKeys();
        break;
      default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  void paintBody(HDC dc) {
    RECT client;
    getClientRect(m_hWnd, &client);
    client.top = bar_.barRect().bottom;
    HBRUSH white = createSolidBrush(RGB(255, 255, 255));
    fillRect(dc, client, white);
    deleteObject(white);
    setBkMode(dc, TRANSPARENT);
    HGDIOBJ old = selectObject(dc, zet::ui::getNormalFont());
    RECT text{client.left + kBodyMargin, client.top + kBodyMargin, client.right - kBodyMargin, client.bottom};
    setTextColor(dc, RGB(30, 30, 30));
    const char16_t* body =
        u"The keys across the top replace the title bar. Tap the menu key on the left for more choices; "
        u"OK and Cancel on the right close the page.";
    drawText(dc, body, -1, text, DT_WORDBREAK | DT_NOPREFIX);
    selectObject(dc, old);
  }

  CSoftKeyBar bar_;
};

HWND makeSoftKeyDemo() {
  // Lives until the process ends: the window system's own state goes first.
  auto* page = new SoftKeyPage;
  if (!page->make()) return 0;
  return page->m_hWnd;
}

// The page with its menu open, on a thread of its own; the screen is taken
// once that thread has shown and painted the menu and fallen idle.
struct MenuThread {
  std::thread thread;
  HWND page = 0;
  std::promise<HWND> shown;

  void run() {
    SoftKeyPage window;
    if (!window.make()) {
      shown.set_value(0);
      return;
    }
    page = window.m_hWnd;
    bool signalled = false;
    setIdleHook([&](long) {
      if (!signalled && findWindowW(kMenuWindowClass, nullptr)) {
        signalled = true;
        shown.set_value(page);
      }
      return false;
    });
    window.openMenu();
    setIdleHook({});
    if (!signalled) shown.set_value(page);
    window.DestroyWindow();
  }
};

MenuThread* menuThread = nullptr;

void closeMenuThread() {
  if (!menuThread) return;
  if (HWND menu = findWindowW(kMenuWindowClass, nullptr)) sendMessage(menu, WM_CANCELMODE, 0, 0);
  if (menuThread->thread.joinable()) menuThread->thread.join();
}

HWND makeSoftKeyMenuDemo() {
  menuThread = new MenuThread;
  std::future<HWND> shown = menuThread->shown.get_future();
  menuThread->thread = std::thread([] { menuThread->run(); });
  const bool ready = shown.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Registered once the window system's state exists, so that the thread is
  // closed before that state is torn down at exit.
  std::atexit(closeMenuThread);
  return ready ? shown.get() : 0;
}

DemoRegistrar softKeyDemo("softkey", &makeSoftKeyDemo);
DemoRegistrar softKeyMenuDemo("softkey_menu", &makeSoftKeyMenuDemo);

}  // namespace
}  // namespace zet::os

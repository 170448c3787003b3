/*
 * Copies the device screen into an X window and turns that window's events into device input, both
 * on one thread. open() must succeed before start(), which maps the window and launches run();
 * stop() ends the thread and waits for it. Each round of run() repaints if the screen generation
 * changed, waits at most one frame for events, then handles those pending. Xlib functions are
 * called through the table xlib() binds at run time, while macros such as DefaultScreen read
 * Xlib's structures directly.
 */
#include "os/ui/present/x11_presenter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os/host_library.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/surface_dc.h"
#include "os/ui/present/input.h"
#include "os/ui/present/utf8.h"

namespace zet::os {

// The connection and its handles, plus what the X window shows at present, so that title, icon and
// size are sent again only when they differ. A null handle means not created, which the destructor
// relies on after an open() that failed or found no input method.
struct X11Presenter::X {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XIM im = nullptr;
  XIC ic = nullptr;
  Atom deleteWindow = 0;
  Atom netName = 0;
  Atom netIcon = 0;
  Atom utf8 = 0;
  std::string title;
  // The icon handle last published, compared as a value only.
  intptr_t icon = 0;
  // X pixels per device pixel, in both directions.
  int zoom = 1;
  // The device screen's size as last seen, in device pixels, before the zoom.
  int width = 0;
  int height = 0;
  // The generation last painted. All ones stands for nothing painted, so setting it forces a
  // repaint.
  uint64_t shownGeneration = ~uint64_t{0};
  std::vector<uint32_t> pixels;
};

namespace {

// The functions of the X library the presenter calls, taken from it when
// the first window opens (see os/host_library.h).
#define ZET_X11_FUNCTIONS(X)                                                                                          \
  X(XChangeProperty) X(XCloseDisplay) X(XCloseIM) X(XCreateGC) X(XCreateIC) X(XCreateImage) X(XCreateSimpleWindow)    \
  X(XDestroyIC) X(XFilterEvent) X(XFlush) X(XFreeGC) X(XInitThreads) X(XInternAtom) X(XLookupString) X(XMapWindow)    \
  X(XNextEvent) X(XOpenDisplay) X(XOpenIM) X(XPending) X(XPutImage) X(XResizeWindow) X(XSelectInput)                  \
  X(XSetInputFocus) X(XSetLocaleModifiers) X(XSetWMProtocols) X(XStoreName) X(Xutf8LookupString)                      \
  X(Xutf8SetWMProperties)

// One pointer for each listed function, with that function's own type. decltype needs just the
// declaration from the header, so naming a function here does not link the program to the library.
struct Xlib {
#define ZET_X11_MEMBER(name) decltype(&::name) name = nullptr;
  ZET_X11_FUNCTIONS(ZET_X11_MEMBER)
#undef ZET_X11_MEMBER
  bool loaded = false;
  std::string error;
};

// Binds on the first call, which the language makes thread-safe for a local static. The library
// object is static too, so it outlives the call that loaded it and the pointers stay usable.
const Xlib& xlib() {
  static const Xlib functions = [] {
    static HostLibrary library({"libX11.so.6"});
    Xlib bound;
    bound.loaded = true;
// bind() stands before the && so that it runs for every name, even after one has failed; a single
// miss leaves loaded false.
#define ZET_X11_BIND(name) bound.loaded = library.bind(bound.name, #name) && bound.loaded;
    ZET_X11_FUNCTIONS(ZET_X11_BIND)
#undef ZET_X11_BIND
    bound.error = library.error();
    return bound;
  }();
  return functions;
}

// The longest wait for X events, and so about the longest a screen change or a stop() goes
// unnoticed while the loop is idle.
constexpr int kFrameMilliseconds = 16;

// The window the X window stands for: the active one, else the front one.
HWND presentedWindow() {
  if (const HWND active = getActiveWindow()) return active;
  const std::vector<HWND> top = topLevelWindows();
  return top.empty() ? 0 : top.front();
}

// 0 sends the key on to the typed-text path in run(). Shift+Tab has a key symbol of its own in X,
// XK_ISO_Left_Tab, and has to map to VK_TAB as well.
UINT virtualKeyOf(KeySym key) {
  switch (key) {
    case XK_Return:
    case XK_KP_Enter:
      return VK_RETURN;
    case XK_Escape:
      return VK_ESCAPE;
    case XK_BackSpace:
      return VK_BACK;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return VK_TAB;
    case XK_space:
      return VK_SPACE;
    case XK_Left:
      return VK_LEFT;
    case XK_Right:
      return VK_RIGHT;
    case XK_Up:
      return VK_UP;
    case XK_Down:
      return VK_DOWN;
    case XK_Home:
      return VK_HOME;
    case XK_End:
      return VK_END;
    case XK_Prior:
      return VK_PRIOR;
    case XK_Next:
      return VK_NEXT;
    case XK_Delete:
      return VK_DELETE;
    case XK_F1:
      return VK_F1;
    case XK_F2:
      return VK_F2;
    case XK_KP_Add:
      return VK_ADD;
    case XK_KP_Subtract:
      return VK_SUBTRACT;
    default:
      return 0;
  }
}

}  // namespace

X11Presenter::X11Presenter() : x_(std::make_unique<X>()) {}

X11Presenter::~X11Presenter() {
  // The thread uses everything released below, so it must have ended first. The input context then
  // goes before its input method, and the display last, since the others belong to it.
  stop();
  if (x_->ic) xlib().XDestroyIC(x_->ic);
  if (x_->im) xlib().XCloseIM(x_->im);
  if (x_->gc) xlib().XFreeGC(x_->display, x_->gc);
  if (x_->display) xlib().XCloseDisplay(x_->display);
}

bool X11Presenter::open(int zoom, std::string* error) {
  if (!xlib().loaded) {
    *error = "the X library cannot be loaded: " + xlib().error;
    return false;
  }
  // Has to precede every other Xlib call, because the display is opened on this thread and then
  // used on the presenter's.
  xlib().XInitThreads();
  x_->display = xlib().XOpenDisplay(nullptr);
  if (!x_->display) {
    *error = "no X display (DISPLAY is not set or cannot be reached)";
    return false;
  }
  const SIZE size = screenSize();
  // A zoom of 0 or less chooses by size: a 240x320 screen gets 2 and a 480x640 X window, while a
  // 480x640 screen exceeds 320 and gets 1.
  x_->zoom = zoom > 0 ? zoom : (size.cx <= 320 && size.cy <= 320 ? 2 : 1);
  x_->width = size.cx;
  x_->height = size.cy;
  Display* d = x_->display;
  const int screen = DefaultScreen(d);
  x_->window = xlib().XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(size.cx * x_->zoom),
                                          static_cast<unsigned>(size.cy * x_->zoom), 0, BlackPixel(d, screen),
                                          BlackPixel(d, screen));
  xlib().XStoreName(d, x_->window, "uishot");
  x_->netName = xlib().XInternAtom(d, "_NET_WM_NAME", False);
  x_->utf8 = xlib().XInternAtom(d, "UTF8_STRING", False);
  x_->netIcon = xlib().XInternAtom(d, "_NET_WM_ICON", False);
  xlib().XSelectInput(d, x_->window,
                      ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                          PointerMotionMask | StructureNotifyMask | FocusChangeMask);
  x_->deleteWindow = xlib().XInternAtom(d, "WM_DELETE_WINDOW", False);
  // With this protocol set, a window manager's close button sends a ClientMessage, which run()
  // handles, instead of cutting the connection.
  xlib().XSetWMProtocols(d, x_->window, &x_->deleteWindow, 1);
  x_->gc = xlib().XCreateGC(d, x_->window, 0, nullptr);
  // Typed text comes through the input method, so that composed characters arrive whole.
  std::setlocale(LC_CTYPE, "");
  // The empty string takes the input method named by the user's environment. The locale must be
  // set before this, as the modifiers apply to the current locale.
  xlib().XSetLocaleModifiers("");
  // Having no input method is not a failure: ic stays null and run() falls back to XLookupString.
  x_->im = xlib().XOpenIM(d, nullptr, nullptr, nullptr);
  if (x_->im) {
    x_->ic = xlib().XCreateIC(x_->im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, x_->window,
                              XNFocusWindow, x_->window, nullptr);
  }
  return true;
}

void X11Presenter::start() {
  xlib().XMapWindow(x_->display, x_->window);
  xlib().XFlush(x_->display);
  // Must be cleared before the thread exists; after an earlier stop() the new run() would
  // otherwise return at once.
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void X11Presenter::stop() {
  stopping_ = true;
  // run() tests the flag once per round, so this may wait for a frame or for the events in hand. A
  // thread never started or already joined is skipped, which lets the destructor call stop()
  // again.
  if (thread_.joinable()) thread_.join();
}

// The X window carries the caption of the active window (the wizard and its
// page position, or the box over it), as a desktop lists its windows.
void X11Presenter::showTitle() {
  const HWND active = presentedWindow();
  if (!active) return;
  const std::string title = utf8FromUtf16(storedWindowText(active));
  // An empty caption leaves the previous title in place.
  if (title.empty() || title == x_->title) return;
  x_->title = title;
  Display* d = x_->display;
  xlib().Xutf8SetWMProperties(d, x_->window, title.c_str(), title.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
  // The UTF-8 caption is also stored under _NET_WM_NAME, which desktops following the newer window
  // manager hints read in preference to the older name property.
  xlib().XChangeProperty(d, x_->window, x_->netName, x_->utf8, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

namespace {

// The window's big icon, or that of the first owner that has one.
intptr_t iconOf(HWND window) {
  for (; window; window = getWindow(window, GW_OWNER)) {
    if (const intptr_t icon = storedWindowIcon(window, ICON_BIG)) return icon;
  }
  return 0;
}

// _NET_WM_ICON's cardinals: width, height, then the pixels as straight
// (not premultiplied) ARGB; empty for a bitmap that cannot be read.
std::vector<unsigned long> iconCardinals(HBITMAP bitmap) {
  // The elements are unsigned long because Xlib expects format 32 data as an array of longs, even
  // where a long has 64 bits.
  std::vector<unsigned long> cardinals;
  BITMAP info{};
  if (!getObject(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return cardinals;
  const int width = info.bmWidth;
  const int height = info.bmHeight;
  // Starts fully transparent, so that blending onto it leaves just the bitmap's own colours and
  // alpha, premultiplied.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
  const Surface surface{reinterpret_cast<uint8_t*>(pixels.data()), width, height, width * 4};
  HDC target = createSurfaceDC(surface, POINT{0, 0}, {RECT{0, 0, width, height}});
  HDC source = createCompatibleDC(nullptr);
  if (target && source) {
    HGDIOBJ old = selectObject(source, bitmap);
    BLENDFUNCTION blend;
    // 255 adds no fading of its own; the alpha of each pixel alone decides.
    blend.SourceConstantAlpha = 255;
    blend.AlphaFormat = AC_SRC_ALPHA;
    alphaBlend(target, 0, 0, width, height, source, 0, 0, width, height, blend);
    // The bitmap must be out of the DC before the DC is deleted, and it is not deleted here
    // because it belongs to the window.
    selectObject(source, old);
  }
  if (source) deleteDC(source);
  if (target) deleteSurfaceDC(target);
  cardinals.reserve(pixels.size() + 2);
  cardinals.push_back(static_cast<unsigned long>(width));
  cardinals.push_back(static_cast<unsigned long>(height));
  for (const uint32_t pixel : pixels) {
    const uint32_t alpha = pixel >> 24;
    uint32_t straight = pixel;
    // Undoes the premultiplication: with alpha 128 a colour byte of 64 becomes 64 * 255 / 128 =
    // 127. Opaque pixels need no change, and alpha 0 would divide by zero.
    if (alpha > 0 && alpha < 255) {
      straight = alpha << 24;
      for (const int shift : {16, 8, 0}) straight |= (((pixel >> shift) & 0xFF) * 255 / alpha) << shift;
    }
    cardinals.push_back(straight);
  }
  return cardinals;
}

}  // namespace

// The X window carries the icon of the active window, as a desktop shows
// it in its task bar.
void X11Presenter::showIcon() {
  const intptr_t icon = iconOf(presentedWindow());
  if (!icon || icon == x_->icon) return;
  const std::vector<unsigned long> cardinals = iconCardinals(reinterpret_cast<HBITMAP>(icon));
  // Returning before the handle is stored means an unreadable icon is tried again at the next
  // repaint.
  if (cardinals.empty()) return;
  x_->icon = icon;
  xlib().XChangeProperty(x_->display, x_->window, x_->netIcon, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(cardinals.data()), static_cast<int>(cardinals.size()));
}

void X11Presenter::run() {
  Display* d = x_->display;
  POINT last{};
  for (;;) {
    if (stopping_) return;
    // Show the screen again when it changed.
    const uint64_t generation = screenGeneration();
    const SIZE size = screenSize();
    if (size.cx != x_->width || size.cy != x_->height) {
      x_->width = size.cx;
      x_->height = size.cy;
      // The ConfigureNotify this causes has the orientation already stored above, so it does not
      // turn the device back.
      xlib().XResizeWindow(d, x_->window, static_cast<unsigned>(size.cx * x_->zoom),
                           static_cast<unsigned>(size.cy * x_->zoom));
      x_->shownGeneration = ~uint64_t{0};
    }
    if (generation != x_->shownGeneration) {
      // The number was read before the pixels are copied. Read afterwards, it could mark as shown
      // a change that the copy had missed.
      x_->shownGeneration = generation;
      showTitle();
      showIcon();
      const Surface s = screenSurface();
      const int zoom = x_->zoom;
      const int w = s.width * zoom;
      const int h = s.height * zoom;
      x_->pixels.resize(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y) {
        // Enlarges by repeating pixels: at zoom 2, columns 6 and 7 both read device column 3, and
        // rows likewise. The stride counts bytes, so the row is found before the cast to 32-bit
        // pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(s.data + static_cast<size_t>(y / zoom) * s.stride);
        for (int x = 0; x < w; ++x) x_->pixels[static_cast<size_t>(y) * w + x] = row[x / zoom];
      }
      // The image refers to the vector's storage without copying it, so pixels must not be resized
      // until XPutImage has returned. Rows are w * 4 bytes: 24 bits of colour in 32-bit units.
      XImage* image = xlib().XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0,
                                          reinterpret_cast<char*>(x_->pixels.data()), static_cast<unsigned>(w),
                                          static_cast<unsigned>(h), 32, w * 4);
      if (image) {
        xlib().XPutImage(d, x_->window, x_->gc, image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
        // XDestroyImage frees the data it finds, which would release memory the vector still owns.
        image->data = nullptr;  // the pixels are ours
        XDestroyImage(image);
      }
      xlib().XFlush(d);
    }
    pollfd wait{ConnectionNumber(d), POLLIN, 0};
    // Xlib may already have read events from the socket into its own queue, and poll would not
    // wake for those; it waits only when that queue is empty.
    if (!xlib().XPending(d)) poll(&wait, 1, kFrameMilliseconds);
    while (xlib().XPending(d)) {
      XEvent event;
      xlib().XNextEvent(d, &event);
      // The input method consumes the events it needs for composing. Handling a filtered one here
      // too would deliver the raw key as well as the composed character.
      if (xlib().XFilterEvent(&event, None)) continue;
      const int zoom = x_->zoom;
      switch (event.type) {
        case Expose:
          // Only marks the picture as lost; the next round repaints, so a burst of these events
          // costs one repaint.
          x_->shownGeneration = ~uint64_t{0};
          break;
        case ButtonPress:
          if (event.xbutton.button != Button1) break;
          // From X pixels to device pixels: at zoom 2, x = 101 is device column 50.
          last = POINT{event.xbutton.x / zoom, event.xbutton.y / zoom};
          stylusDown(last);
          break;
        case ButtonRelease:
          if (event.xbutton.button != Button1) break;
          last = POINT{event.xbutton.x / zoom, event.xbutton.y / zoom};
          stylusUp(last);
          break;
        case MotionNotify:
          // Movement with the button up is dropped, as a stylus off the screen reports nothing.
          if (!(event.xmotion.state & Button1Mask)) break;
          last = POINT{event.xmotion.x / zoom, event.xmotion.y / zoom};
          stylusMove(last);
          break;
        case KeyPress:
        case KeyRelease: {
          char text[64] = {};
          KeySym key = NoSymbol;
          Status status = 0;
          int length = 0;
          if (event.type == KeyPress && x_->ic) {
            // This lookup is defined for presses only; releases take the plain one below, which
            // still supplies the key symbol.
            length = xlib().Xutf8LookupString(x_->ic, &event.xkey, text, sizeof text - 1, &key, &status);
          } else {
            length = xlib().XLookupString(&event.xkey, text, sizeof text - 1, &key, nullptr);
          }
          // Tested before the text, so that Return or Tab goes out as a key and not also as typed
          // characters.
          if (const UINT vk = virtualKeyOf(key)) {
            if (event.type == KeyPress) {
              keyDown(vk);
              // Space presses buttons and ticks boxes, and types itself.
              if (vk == VK_SPACE) typeText(u" ");
            } else {
              keyUp(vk);
            }
          } else if (event.type == KeyPress && length > 0 && static_cast<unsigned char>(text[0]) >= 0x20) {
            // Control characters, below 0x20, do not get here. A composed é comes as the two bytes
            // C3 A9 and is typed as a single UTF-16 unit.
            typeText(utf16FromUtf8(std::string(text, static_cast<size_t>(length))));
          }
          break;
        }
        case MapNotify:
          // Without a window manager the keys would go wherever the pointer
          // is: the device's screen takes them as soon as it shows.
          xlib().XSetInputFocus(d, x_->window, RevertToParent, CurrentTime);
          break;
        case ConfigureNotify: {
          // A window resized to the other orientation turns the device.
          const int w = event.xconfigure.width / zoom;
          const int h = event.xconfigure.height / zoom;
          // Acts only on a change of orientation: a 240x320 screen at zoom 2, resized to 700x480,
          // gives 350x240 and turns. A square size says nothing about orientation and is ignored.
          if ((w > h) != (x_->width > x_->height) && w != h) rotateScreen();
          break;
        }
        case ClientMessage:
          if (static_cast<Atom>(event.xclient.data.l[0]) == x_->deleteWindow) closeScreenWindow();
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace zet::os

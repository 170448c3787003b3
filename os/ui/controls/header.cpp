/*
 * Implements a row of resizable, optionally clickable column titles as a window procedure over
 * per-window state. Messages edit the list of columns or feed the stylus handlers; both routes
 * change the state, tell the owner through notifications and invalidate the window, and painting
 * later draws from that state. Hit testing and painting add up the column widths from x = 0, so
 * positions follow from the widths and are not stored. A press starts either a divider drag or a
 * button press, and the release or a loss of capture ends it. The class has to be registered
 * before such a window is created.
 */
#include "os/ui/controls/header.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/ui/controls/control_state.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"

namespace zet::os {

const char16_t* const WC_HEADER = u"SysHeader32";

namespace {

// How near a divider a tap starts a drag, and the text's inset.
constexpr int kDividerGrip = 4;
// Applied on the left and on the right, so a cell 100 wide leaves 88 for image and text.
constexpr int kTextInset = 6;

// Defaults matter here: an inserted item keeps them for the fields its mask leaves out, such as
// image -1, which draws no image.
struct Column {
  std::u16string text;
  int width = 0;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM lParam = 0;
  int image = -1;
};

// State of one window. The pressed and tracking members hold item indexes, -1 meaning none, and
// onButtonDown sets at most one of them per press. The image list and font are handles that this
// code uses but does not delete.
struct Header {
  std::vector<Column> items;
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
  int pressed = -1;
  int tracking = -1;  // the item whose right divider is dragged
  // Where the drag began, in client x, and the item's width then; onMove computes from this pair
  // instead of adding up small steps.
  int trackStart = 0;
  int widthAtStart = 0;
};

using State = ControlState<Header>;

// Sums the widths before the item, so the index must be valid: nothing checks it here. Widths 100,
// 50 and 80 put item 2 at 150 to 230, over the full client height.
RECT itemRect(const Header& h, HWND hwnd, int index) {
  RECT client;
  getClientRect(hwnd, &client);
  int x = 0;
  for (int i = 0; i < index; ++i) x += h.items[static_cast<size_t>(i)].width;
  return RECT{x, 0, x + h.items[static_cast<size_t>(index)].width, client.bottom};
}

// Walks the items from the left and reports one flag with the item's index, or HHT_NOWHERE with
// index -1. With widths 100 and 50, x = 97 and x = 103 both give the divider of item 0, while x =
// 110 gives the header of item 1.
HDHITTESTINFO hitTest(const Header& h, HWND hwnd, POINT p) {
  HDHITTESTINFO info;
  info.pt = p;
  RECT client;
  getClientRect(hwnd, &client);
  if (p.y < 0 || p.y >= client.bottom) {
    info.flags = HHT_NOWHERE;
    return info;
  }
  int x = 0;
  for (size_t i = 0; i < h.items.size(); ++i) {
    const int right = x + h.items[i].width;
    // The divider belongs to the item on its left; the last grip pixels win.
    if (std::abs(p.x - right) <= kDividerGrip) {
      // A later divider overwrites an earlier one. With widths 100 and 0 both dividers lie at 100
      // and item 1 wins, so a column shrunk to nothing can be pulled open again.
      info.flags = HHT_ONDIVIDER;
      info.iItem = static_cast<int>(i);
    } else if (p.x >= x && p.x < right && info.flags != HHT_ONDIVIDER) {
      info.flags = HHT_ONHEADER;
      info.iItem = static_cast<int>(i);
    }
    x = right;
  }
  // Points right of the last grip leave the index at -1.
  if (info.iItem < 0) info.flags = HHT_NOWHERE;
  return info;
}

// Fills an item for a notification. HDI_TEXT is left out of the mask and the text pointer stays
// null, so owners get no text this way.
HDITEM describe(const Column& c) {
  HDITEM item;
  item.mask = HDI_WIDTH | HDI_FORMAT | HDI_LPARAM | HDI_IMAGE;
  item.cxy = c.width;
  item.fmt = c.fmt;
  item.lParam = c.lParam;
  item.iImage = c.image;
  return item;
}

// Sends the address of the embedded header; the owner casts it back to NMHEADER to reach the index
// and item. The result is the owner's answer, which some callers treat as a refusal when it is
// non-zero.
LRESULT notify(HWND hwnd, UINT code, int index, HDITEM* item) {
  NMHEADER nm;
  nm.iItem = index;
  nm.pitem = item;
  return sendNotify(hwnd, code, &nm.hdr);
}

// Changes a width through HDN_ITEMCHANGING (which may refuse) and HDN_ITEMCHANGED.
void changeWidth(Header& h, HWND hwnd, int index, int width) {
  Column& c = h.items[static_cast<size_t>(index)];
  // Clamp before comparing, so a drag that goes on past the left edge at width 0 counts as no
  // change and sends no further change notifications.
  width = std::max(0, width);
  if (c.width == width) return;
  HDITEM item = describe(c);
  item.mask = HDI_WIDTH;
  item.cxy = width;
  if (notify(hwnd, HDN_ITEMCHANGINGW, index, &item)) return;
  c.width = width;
  notify(hwnd, HDN_ITEMCHANGEDW, index, &item);
  // Erase as well: when a column shrinks, the strip right of the last one is uncovered, and
  // drawItem does not paint there.
  invalidateRect(hwnd, nullptr, true);
}

// Copies the fields named in the mask and leaves the others alone. HDI_TEXT with a null pointer
// clears the text, and a negative width is stored as 0.
void setFrom(Column& c, const HDITEM& item) {
  if (item.mask & HDI_TEXT) c.text = item.pszText ? std::u16string(item.pszText) : std::u16string();
  if (item.mask & HDI_WIDTH) c.width = std::max(0, item.cxy);
  if (item.mask & HDI_FORMAT) c.fmt = item.fmt;
  if (item.mask & HDI_LPARAM) c.lParam = item.lParam;
  if (item.mask & HDI_IMAGE) c.image = item.iImage;
}

// The caller's mask chooses the fields, and for text the caller supplies the buffer and its size.
void getInto(const Column& c, HDITEM& item) {
  if (item.mask & HDI_TEXT) copyText(c.text, item.pszText, item.cchTextMax);
  if (item.mask & HDI_WIDTH) item.cxy = c.width;
  if (item.mask & HDI_FORMAT) item.fmt = c.fmt;
  if (item.mask & HDI_LPARAM) item.lParam = c.lParam;
  if (item.mask & HDI_IMAGE) item.iImage = c.image;
}

void drawItem(const Header& h, HDC dc, const Column& c, RECT r, bool pressed) {
  const RECT cell = r;
  // The background comes from the device context, not from the pressed flag, so a colour the owner
  // sets there during the item stage is the one filled.
  HBRUSH bk = createSolidBrush(getBkColor(dc));
  fillRect(dc, cell, bk);
  deleteObject(bk);
  // A flat divider on the right and a line under the row.
  RECT divider{r.right - 1, r.top + 3, r.right, r.bottom - 3};
  fillRect(dc, divider, getSysColorBrush(COLOR_BTNSHADOW));
  RECT base{r.left, r.bottom - 1, r.right, r.bottom};
  fillRect(dc, base, getSysColorBrush(COLOR_BTNSHADOW));
  r.left += kTextInset;
  r.right -= kTextInset;
  // Centring halves the shift: in a row 20 high, an image 16 high moves from y = 2 to y = 3, one
  // pixel down.
  if (pressed) r.top += 2;
  int cx = 0;
  int cy = 0;
  // The size query runs last and fills cx and cy, so a missing list or index skips it and the text
  // keeps the whole inset cell.
  const bool image = (c.fmt & HDF_IMAGE) && c.image >= 0 && h.images && imageListGetIconSize(h.images, &cx, &cy);
  if (image) {
    const int y = (r.top + r.bottom - cy) / 2;
    if (c.fmt & HDF_BITMAP_ON_RIGHT) {
      imageListDraw(h.images, c.image, dc, r.right - cx, y, ILD_TRANSPARENT);
      r.right -= cx + kTextInset / 2;
    } else {
      imageListDraw(h.images, c.image, dc, r.left, y, ILD_TRANSPARENT);
      // The text starts after the image and half an inset: for a cell at 0 and an image 16 wide,
      // at 6 + 16 + 3 = 25.
      r.left += cx + kTextInset / 2;
    }
  }
  UINT align = DT_LEFT;
  if ((c.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) align = DT_RIGHT;
  if ((c.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) align = DT_CENTER;
  setBkMode(dc, TRANSPARENT);
  drawText(dc, c.text.c_str(), static_cast<int>(c.text.size()), r,
           align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// Draws the items from left to right around the custom draw stages. The answer to the first stage
// decides whether items are drawn at all, whether the owner is asked about each, and whether it is
// called again at the end.
void paint(Header& h, HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = beginPaint(hwnd, &ps);
  if (!dc) return;
  HGDIOBJ oldFont = selectObject(dc, h.font ? h.font : getStockObject(DEFAULT_GUI_FONT));
  CustomDraw cd(hwnd, dc);
  const LRESULT pre = cd.stage(CDDS_PREPAINT, clientRect(hwnd));
  if (!(pre & CDRF_SKIPDEFAULT)) {
    for (size_t i = 0; i < h.items.size(); ++i) {
      const Column& c = h.items[i];
      RECT r = itemRect(h, hwnd, static_cast<int>(i));
      const bool pressed = static_cast<int>(i) == h.pressed;
      // Saved and restored around each item, so colours or objects the owner selects for one title
      // do not leak into the next.
      const int saved = saveDC(dc);
      setTextColor(dc, getSysColor(COLOR_BTNTEXT));
      setBkColor(dc, getSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
      LRESULT answer = CDRF_DODEFAULT;
      if (pre & CDRF_NOTIFYITEMDRAW) {
        answer = cd.stage(CDDS_ITEMPREPAINT, r, i, pressed ? CDIS_SELECTED : 0, c.lParam);
      }
      if (!(answer & CDRF_SKIPDEFAULT)) drawItem(h, dc, c, r, pressed);
      if (answer & CDRF_NOTIFYPOSTPAINT) cd.stage(CDDS_ITEMPOSTPAINT, r, i, 0, c.lParam);
      restoreDC(dc, saved);
    }
  }
  if (pre & CDRF_NOTIFYPOSTPAINT) cd.stage(CDDS_POSTPAINT, clientRect(hwnd));
  selectObject(dc, oldFont);
  endPaint(hwnd, &ps);
}

POINT pointOf(LPARAM lParam) {
  // The halves are signed: during a capture the stylus may be left of the window, where a low word
  // of 0xFFF6 must read as -10, not 65526.
  return POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}

void onButtonDown(Header& h, HWND hwnd, POINT p) {
  const HDHITTESTINFO hit = hitTest(h, hwnd, p);
  if (hit.flags == HHT_ONDIVIDER) {
    HDITEM item = describe(h.items[static_cast<size_t>(hit.iItem)]);
    // The owner refuses the drag by answering non-zero.
    if (notify(hwnd, HDN_BEGINTRACKW, hit.iItem, &item)) return;
    // Set after the owner has agreed, so a refused drag leaves no state behind and takes no
    // capture.
    h.tracking = hit.iItem;
    h.trackStart = p.x;
    h.widthAtStart = h.items[static_cast<size_t>(hit.iItem)].width;
    setCapture(hwnd);
    return;
  }
  if (hit.flags == HHT_ONHEADER && (getWindowLong(hwnd, GWL_STYLE) & HDS_BUTTONS)) {
    h.pressed = hit.iItem;
    setCapture(hwnd);
    invalidateRect(hwnd, nullptr, false);
  }
}

void onButtonUp(Header& h, HWND hwnd, POINT p) {
  if (h.tracking >= 0) {
    // Take the index and clear the field before releasing the capture. A WM_CAPTURECHANGED that
    // arrives during the release then finds nothing to cancel.
    const int index = h.tracking;
    h.tracking = -1;
    releaseCapture();
    // The moves have already applied the width, so the item sent here carries the final one.
    HDITEM item = describe(h.items[static_cast<size_t>(index)]);
    notify(hwnd, HDN_ENDTRACKW, index, &item);
    return;
  }
  if (h.pressed < 0) return;
  const int index = h.pressed;
  h.pressed = -1;
  releaseCapture();
  invalidateRect(hwnd, nullptr, false);
  const HDHITTESTINFO hit = hitTest(h, hwnd, p);
  // A click needs the release on the same title. Sliding to another title, or into the grip of a
  // divider, cancels it.
  if (hit.iItem == index && hit.flags == HHT_ONHEADER) notify(hwnd, HDN_ITEMCLICKW, index, nullptr);
}

void onMove(Header& h, HWND hwnd, POINT p) {
  if (h.tracking < 0) return;
  // Working from the start keeps the stylus at the same distance from the divider: a width of 100
  // grabbed at x = 98 and moved to 118 gives 120.
  const int width = std::max(0, h.widthAtStart + p.x - h.trackStart);
  HDITEM item = describe(h.items[static_cast<size_t>(h.tracking)]);
  item.cxy = width;
  // A non-zero answer skips this step alone; the drag goes on with the next move.
  if (notify(hwnd, HDN_TRACKW, h.tracking, &item)) return;
  changeWidth(h, hwnd, h.tracking, width);
}

// State exists from WM_CREATE to WM_DESTROY. Messages outside that span take the default path, so
// the cases below can use h without a check.
LRESULT headerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Header* h = State::get(hwnd);
  if (!h) {
    if (message == WM_CREATE) State::attach(hwnd);
    return defWindowProc(hwnd, message, wParam, lParam);
  }
  switch (message) {
    case WM_DESTROY:
      State::detach(hwnd);
      return 0;
    case WM_PAINT:
      paint(*h, hwnd);
      return 0;
    case WM_ERASEBKGND: {
      // This alone colours the area right of the last title, because paint draws just the items.
      fillRect(reinterpret_cast<HDC>(wParam), clientRect(hwnd), getSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_SETFONT:
      h->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) invalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(h->font);
    case WM_LBUTTONDOWN:
      onButtonDown(*h, hwnd, pointOf(lParam));
      return 0;
    case WM_LBUTTONDBLCLK: {
      const HDHITTESTINFO hit = hitTest(*h, hwnd, pointOf(lParam));
      if (hit.flags == HHT_ONDIVIDER) {
        HDITEM item = describe(h->items[static_cast<size_t>(hit.iItem)]);
        notify(hwnd, HDN_DIVIDERDBLCLICKW, hit.iItem, &item);
      } else {
        // Off a divider, the second tap of a quick pair counts as a normal press, so fast tapping
        // loses no clicks.
        onButtonDown(*h, hwnd, hit.pt);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      onMove(*h, hwnd, pointOf(lParam));
      return 0;
    case WM_LBUTTONUP:
      onButtonUp(*h, hwnd, pointOf(lParam));
      return 0;
    case WM_CAPTURECHANGED:
      if (h->pressed >= 0 || h->tracking >= 0) {
        // Losing the capture ends a press without a click and a drag without HDN_ENDTRACKW; widths
        // already applied stay.
        h->pressed = h->tracking = -1;
        invalidateRect(hwnd, nullptr, false);
      }
      return 0;
    case HDM_GETITEMCOUNT:
      return static_cast<LRESULT>(h->items.size());
    case HDM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const HDITEM*>(lParam);
      if (!item) return -1;
      Column c;
      setFrom(c, *item);
      // A position past the end appends: with three items, 9 becomes 3. An index of -1 also
      // appends, since it is huge as an unsigned value.
      const size_t at = std::min<size_t>(wParam, h->items.size());
      h->items.insert(h->items.begin() + static_cast<long>(at), c);
      invalidateRect(hwnd, nullptr, true);
      return static_cast<LRESULT>(at);
    }
    case HDM_DELETEITEM:
      if (wParam >= h->items.size()) return 0;
      h->items.erase(h->items.begin() + static_cast<long>(wParam));
      invalidateRect(hwnd, nullptr, true);
      return 1;
    case HDM_GETITEMW: {
      auto* item = reinterpret_cast<HDITEM*>(lParam);
      if (!item || wParam >= h->items.size()) return 0;
      getInto(h->items[wParam], *item);
      return 1;
    }
    case HDM_SETITEMW: {
      const auto* item = reinterpret_cast<const HDITEM*>(lParam);
      if (!item || wParam >= h->items.size()) return 0;
      // The owner sees a copy, while the column is filled from the caller's item, so edits made in
      // the handler do not reach the column.
      HDITEM copy = *item;
      if (notify(hwnd, HDN_ITEMCHANGINGW, static_cast<int>(wParam), &copy)) return 0;
      setFrom(h->items[wParam], *item);
      notify(hwnd, HDN_ITEMCHANGEDW, static_cast<int>(wParam), &copy);
      invalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case HDM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || wParam >= h->items.size()) return 0;
      *r = itemRect(*h, hwnd, static_cast<int>(wParam));
      return 1;
    }
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
      if (!info) return -1;
      *info = hitTest(*h, hwnd, info->pt);
      return info->iItem;
    }
    case HDM_SETIMAGELIST: {
      // The previous list is handed back, and its disposal is left to the caller.
      HIMAGELIST old = h->images;
      h->images = reinterpret_cast<HIMAGELIST>(lParam);
      invalidateRect(hwnd, nullptr, true);
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(h->images);
    case HDM_LAYOUT: {
      auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
      if (!layout || !layout->prc || !layout->pwpos) return 0;
      // A hidden header takes no height, which leaves the whole rectangle to the view below.
      const int height = (getWindowLong(hwnd, GWL_STYLE) & HDS_HIDDEN) ? 0 : headerHeight(h->font);
      RECT& r = *layout->prc;
      *layout->pwpos = WINDOWPOS{hwnd, 0, r.left, r.top, r.right - r.left, height, 0};
      // Cut the rectangle after the position has been read from it. A 200 by 100 area at the
      // origin and a height of 20 give the header 0 to 20 and leave 20 to 100.
      r.top += height;
      return 1;
    }
    default:
      return defWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

bool registerHeaderClass() { return registerControlClass(WC_HEADER, headerProc); }

}  // namespace zet::os

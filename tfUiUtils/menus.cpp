/*
 * Builds the file list's menu, runs a button that opens a popup menu, and paints a titled frame.
 * The button catches its own click as it is reflected from the parent, and depending on its kind
 * either tracks the menu or leaves the click to the parent. The frame keeps a copy of its window
 * text, refreshed when the window is attached, resized or given a new text, and its painting works
 * from that copy.
 */
#include "tfUiUtils/menus.h"

#include <algorithm>

#include "os/ui/core/paint.h"
#include "os/ui/gdi/gdi.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/popup_menu.h"
#include "tfUiUtils/theme.h"

namespace zet::ui {

using namespace zet::os;

namespace {

constexpr int kMenuButtonKind = 5;
constexpr UINT kKindsTrackingAlways[] = {3, 5};
constexpr UINT kSplitKinds[] = {6, 7};
constexpr int kCaptionRoom = 24;
constexpr int kCaptionMinLength = 3;
constexpr int kCaptionLeft = 12;
constexpr int kTopLineStub = 8;
constexpr int kCaptionGap = 16;
constexpr int kRightInset = 4;
constexpr char16_t kEllipsis = u'\u2026';

bool isOneOf(int kind, const UINT* kinds, size_t count) {
  return std::find(kinds, kinds + count, static_cast<UINT>(kind)) != kinds + count;
}

}  // namespace

HMENU loadToolkitMenu(int id) {
  if (id != kFileListMenuId) return nullptr;
  HMENU bar = createMenu();
  HMENU list = createPopupMenu();
  appendMenu(list, MF_STRING, kFileListOpenCommand, u"Open");
  appendMenu(list, MF_STRING, kFileListRenameCommand, u"Rename");
  appendMenu(list, MF_SEPARATOR, 0, nullptr);
  appendMenu(list, MF_STRING, kFileListDeleteCommand, u"Delete");
  // Once attached, the popup belongs to the bar and is destroyed along with it, so the caller has
  // one handle to free.
  appendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(list), u"List");
  return bar;
}

CZetMenuButton::CZetMenuButton() {
  setKind(kMenuButtonKind);
  // Created with the object rather than the window, so items can be appended before the button
  // exists on screen.
  menu_.CreatePopupMenu();
}

bool CZetMenuButton::appendMenuItem(UINT command, const CString& text, UINT flags) {
  return menu_.AppendMenu(flags | MF_STRING, command, text.c_str());
}

bool CZetMenuButton::appendMenuSeparator() { return menu_.AppendMenu(MF_SEPARATOR, 0, nullptr); }

// Returning true ends the click here. Kinds 3 and 5 do so on every click, 6 and 7 only when the
// split part was pressed; otherwise false lets the parent receive an ordinary button command.
bool CZetMenuButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) {
    return CZetButton::OnChildNotify(message, wParam, lParam, result);
  }
  const int kind = getKind();
  if (isOneOf(kind, kKindsTrackingAlways, 2) || (isOneOf(kind, kSplitKinds, 2) && splitPartPressed())) {
    trackMenu();
    if (result) *result = 0;
    return true;
  }
  return false;
}

void CZetMenuButton::trackMenu() {
  // The count is -1 for an invalid menu, so this covers that case as well as an empty one.
  if (!m_hWnd || menu_.GetMenuItemCount() <= 0) return;
  RECT r;
  GetWindowRect(&r);
  menuShown_ = true;
  Invalidate(false);
  // Anchored below the button (or above it), at least as wide as it.
  const int y = trackAnchor_ == 1 ? r.bottom : r.top;
  showPopupMenu(menu_.m_hMenu, static_cast<UINT>(trackFlags_), r.left, y, GetParent(), nullptr, r.right - r.left);
  menuShown_ = false;
  // The window may have been destroyed while the menu was up, so the handle is tested again.
  if (m_hWnd) Invalidate(false);
}

CString CZetGroupBox::fitCaption(HDC dc, const CString& caption, int clientWidth, SIZE* size) {
  CString text = caption;
  SIZE measured{0, 0};
  getTextExtentPoint32(dc, text.c_str(), text.GetLength(), measured);
  // Two characters give way to the ellipsis at a time until the caption fits.
  while (measured.cx > clientWidth - kCaptionRoom && text.GetLength() >= kCaptionMinLength) {
    // The first pass turns "Settings" into "Settin…". Later passes cut the ellipsis and one
    // letter, giving "Setti…", so each pass makes the text one character shorter. It stops at one
    // letter plus the ellipsis, even if that is still too wide.
    text = text.Left(text.GetLength() - 2);
    text += kEllipsis;
    getTextExtentPoint32(dc, text.c_str(), text.GetLength(), measured);
    if (text.GetLength() < kCaptionMinLength) break;
  }
  // This is the size of the shortened text, which the painting needs to place the gap in the
  // frame.
  if (size) *size = measured;
  return text;
}

void CZetGroupBox::PreSubclassWindow() {
  GetWindowText(caption_);
  CWnd::PreSubclassWindow();
}

LRESULT CZetGroupBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      // The new text without a flash of the default painting.
      SendMessage(WM_SETREDRAW, 0);
      const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
      SendMessage(WM_SETREDRAW, 1);
      GetWindowText(caption_);
      Invalidate(true);
      return result;
    }
    case WM_SIZE:
      GetWindowText(caption_);
      break;
    case WM_PAINT:
      paint();
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased without painting it, so the frame and caption go over
      // what is already there.
      return 1;
    default:
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

void CZetGroupBox::paint() {
  PAINTSTRUCT ps;
  HDC dc = beginPaint(m_hWnd, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(&client);
  // Lines drawn at the right and bottom coordinates themselves would fall just outside the client
  // area.
  client.right -= 1;
  client.bottom -= 1;
  HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  HGDIOBJ oldFont = selectObject(dc, font ? font : getNormalFont());
  HPEN pen = createPen(PS_SOLID, 1, getThemeColor(3));
  HGDIOBJ oldPen = selectObject(dc, pen);
  // An empty brush keeps the rectangle call from filling the inside of the frame.
  HGDIOBJ oldBrush = selectObject(dc, getStockObject(NULL_BRUSH));
  if (caption_.IsEmpty()) {
    TEXTMETRIC tm;
    getTextMetrics(dc, tm);
    rectangle(dc, client.left, client.top + tm.tmHeight / 2 + 2, client.right, client.bottom);
  } else {
    SIZE size{0, 0};
    const CString shown = fitCaption(dc, caption_, client.right - client.left, &size);
    const int top = client.top + size.cy / 2 + 2;
    // For a caption 60 wide and 14 high in a box starting at 0, the top line lies at 14 / 2 + 2 =
    // 9, the stub covers 0 to 8, the text runs from 12 to 72 and the line resumes at 76. The limit
    // at the right matters only for a caption that could not be shortened enough.
    const int gapEnd = std::min(client.left + size.cx + kCaptionGap, client.right - kRightInset);
    // Runs clockwise from the end of the gap round to the top left corner, leaving the top open
    // where the caption goes.
    const POINT frame[] = {{gapEnd, top},           {client.right, top}, {client.right, client.bottom},
                           {client.left, client.bottom}, {client.left, top}};
    polyline(dc, frame, 5);
    moveToEx(dc, client.left, top, nullptr);
    lineTo(dc, client.left + kTopLineStub, top);
    setBkMode(dc, TRANSPARENT);
    setTextColor(dc, getThemeColor(3));
    textOut(dc, client.left + kCaptionLeft, client.top, shown.c_str(), shown.GetLength());
  }
  // The old objects go back first, because a pen still selected into a device context can't be
  // deleted.
  selectObject(dc, oldBrush);
  selectObject(dc, oldPen);
  selectObject(dc, oldFont);
  deleteObject(pen);
  endPaint(m_hWnd, &ps);
}

}  // namespace zet::ui

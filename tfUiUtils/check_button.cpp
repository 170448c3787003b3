#include "tfUiUtils/check_button.h"

#include <algorithm>

#include "os/ui/gdi/gdi.h"
#include "tfUiUtils/control_images.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/sounds.h"
#include "tfUiUtils/theme.h"

namespace zet::ui {

using namespace os;

namespace {

constexpr int kTextGap = 4;
constexpr int kTextInset = 2;
// Between the text and the focus ring round it.
constexpr int kTextMargin = 2;
constexpr DWORD kRightAlignedEx = 0x1000;
constexpr DWORD kAlignCentre = 0x300;
constexpr DWORD kAlignRight = 0x200;
constexpr DWORD kAlignTop = 0x400;
constexpr DWORD kAlignBottom = 0x800;

}  // namespace

IMPLEMENT_DYNAMIC(CZetCheckRadioButton, CButton)

BEGIN_MESSAGE_MAP(CZetCheckRadioButton, CButton)
// The parent hears of the click too: pages act on their check boxes.
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
ON_WM_LBUTTONDOWN()
ON_WM_ERASEBKGND()
ZET_MSG(WM_ENABLE, *result = self->Default(); self->Invalidate(); return true;)
ZET_MSG(WM_KILLFOCUS, *result = self->Default(); self->Invalidate(); return true;)
ZET_MSG(WM_GETDLGCODE, *result = self->kind() == CZetCheckRadioButton::kRadioButton ? DLGC_RADIOBUTTON : DLGC_BUTTON;
        return true;)
ZET_MSG(BM_SETCHECK, self->SetCheck(int(wParam)); *result = 0; return true;)
ZET_MSG(BM_GETCHECK, *result = self->isChecked() ? BST_CHECKED : BST_UNCHECKED; return true;)
ZET_MSG(WM_SETTEXT, *result = self->Default(); self->fitToText(false); return true;)
ZET_MSG(WM_SETFONT, *result = self->Default(); self->fitToText(false); return true;)
ZET_MSG(kMsgSetBuddy, self->buddy_ = HWND(wParam); self->fitToText(true); *result = 0; return true;)
END_MESSAGE_MAP()

CZetCheckRadioButton::~CZetCheckRadioButton() {
  for (HBITMAP& bitmap : bitmaps_) {
    if (bitmap) deleteObject(bitmap);
  }
}

void CZetCheckRadioButton::PreSubclassWindow() {
  templateType_ = GetStyle() & 0x0F;
  switch (templateType_) {
    case 2: case 3: case 5: case 6: kind_ = kCheckBox; break;
    case 4: case 9: kind_ = kRadioButton; break;
    default: kind_ = kUnknown; break;
  }
  // Still the button's own procedure: it knows the template's state.
  checked_ = SendMessage(BM_GETCHECK) == BST_CHECKED;
  setWindowLong(m_hWnd, GWL_USERDATA, intptr_t(templateType_));
  ModifyStyle(0x0F, BS_OWNERDRAW);
  loadBitmaps();
  RECT window;
  GetWindowRect(&window);
  const int height = window.bottom - window.top;
  if (bitmapHeight_ > height) {
    POINT origin{window.left, window.top};
    if (HWND parent = getParent(m_hWnd)) screenToClient(parent, &origin);
    MoveWindow(origin.x, origin.y - (bitmapHeight_ - height) / 2, window.right - window.left, bitmapHeight_);
  }
  // The template's text too: the ring round it ends where the text does.
  fitToText(false);
}

void CZetCheckRadioButton::loadBitmaps() {
  bitmapsScreenType_ = getScreenType();
  const ResourceTriple* images = kind_ == kRadioButton ? kRadioButtonImages : kCheckBoxImages;
  for (int i = 0; i < kButtonImageCount; ++i) {
    if (bitmaps_[i]) deleteObject(bitmaps_[i]);
    bitmaps_[i] = loadControlImage(selectByScreenType(images[i]));
  }
  BITMAP info{};
  if (bitmaps_[0] && getObject(bitmaps_[0], sizeof info, &info) > 0) {
    bitmapWidth_ = info.bmWidth;
    bitmapHeight_ = info.bmHeight;
  } else {
    // Without art the frame-control glyph is drawn at the menu-check size.
    bitmapWidth_ = bitmapHeight_ = 13;
  }
}

void CZetCheckRadioButton::SetCheck(int state) {
  const bool wasChecked = checked_;
  checked_ = state == BST_CHECKED;
  Invalidate();
  if (checked_ && !wasChecked && templateType_ == BS_AUTORADIOBUTTON) uncheckGroup();
}

// The group runs from the last control with the group style at or before
// this button up to the next control with it.
void CZetCheckRadioButton::uncheckGroup() {
  auto uncheck = [](HWND hwnd) {
    if (auto* other = dynamic_cast<CZetCheckRadioButton*>(CWnd::FromHandlePermanent(hwnd)))
      other->SendMessage(BM_SETCHECK, BST_UNCHECKED);
  };
  HWND at = m_hWnd;
  while (!(getWindowLong(at, GWL_STYLE) & WS_GROUP)) {
    at = getWindow(at, GW_HWNDPREV);
    if (!at) break;
    uncheck(at);
  }
  for (at = getWindow(m_hWnd, GW_HWNDNEXT); at && !(getWindowLong(at, GWL_STYLE) & WS_GROUP);
       at = getWindow(at, GW_HWNDNEXT)) {
    uncheck(at);
  }
}

bool CZetCheckRadioButton::OnClicked() {
  playClickSound();
  SetCheck(kind_ == kRadioButton ? BST_CHECKED : (checked_ ? BST_UNCHECKED : BST_CHECKED));
  return false;
}

void CZetCheckRadioButton::OnLButtonDown(UINT, POINT point) {
  if (point.x >= hitRect_.left && point.x < hitRect_.right && point.y >= hitRect_.top && point.y < hitRect_.bottom)
    Default();
}

bool CZetCheckRadioButton::OnEraseBkgnd(CDC* dc) {
  RECT client;
  GetClientRect(&client);
  HWND parent = getParent(m_hWnd);
  auto brush = parent ? HBRUSH(sendMessage(parent, WM_CTLCOLORBTN, WPARAM(dc->m_hDC), LPARAM(m_hWnd))) : nullptr;
  if (brush)
    fillRect(dc->m_hDC, client, brush);
  else
    dc->FillSolidRect(client, getThemeColor(0));
  return true;
}

void CZetCheckRadioButton::fitToText(bool notify) {
  // A turned screen takes the art of its own type, and the size with it.
  if (bitmapsScreenType_ != getScreenType()) loadBitmaps();
  CString text;
  GetWindowText(text);
  CDC* dc = GetDC();
  SIZE extent{0, 0};
  if (dc) {
    HGDIOBJ font = HGDIOBJ(SendMessage(WM_GETFONT));
    HGDIOBJ previous = font ? dc->SelectObject(font) : nullptr;
    if (!text.IsEmpty()) extent = dc->GetTextExtent(text.c_str(), text.GetLength());
    if (previous) dc->SelectObject(previous);
    ReleaseDC(dc);
  }
  RECT window;
  GetWindowRect(&window);
  const int height = window.bottom - window.top;
  // The text with its margins, and the focus ring outside them (DrawItem).
  int width = bitmapWidth_ + kTextGap + kTextInset + extent.cx + 2 * kTextMargin + focusRingWidth();
  // A long text does not push the control past its page: it stops at the
  // page's margin (as wide as the control's own on the left, at most 12 px at
  // 96 dpi), and the text wraps there (or ends in an ellipsis when the
  // control has one line).
  if (HWND parent = getParent(m_hWnd)) {
    RECT page;
    getClientRect(parent, &page);
    POINT origin{window.left, window.top};
    screenToClient(parent, &origin);
    const int margin = std::clamp(int(origin.x), 0, scaleToDpi(12));
    const int room = int(page.right) - int(origin.x) - margin;
    if (room > bitmapWidth_ && width > room) width = room;
  }
  const bool changed = width != window.right - window.left;
  if (changed) SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The buddy learns the new size as a window learns its own (WM_SIZE's
  // packing); a text message would make it read the size as an address.
  if ((changed || notify) && buddy_ && isWindow(buddy_))
    sendMessage(buddy_, WM_SIZE, SIZE_RESTORED, LPARAM(uint16_t(width) | uint32_t(uint16_t(height)) << 16));
}

void CZetCheckRadioButton::DrawItem(DRAWITEMSTRUCT* item) {
  CDC dc;
  dc.Attach(item->hDC);
  const int saved = dc.SaveDC();
  if (HGDIOBJ font = HGDIOBJ(SendMessage(WM_GETFONT))) dc.SelectObject(font);
  // The text colour is the parent's, as for the background: a drawing that
  // comes without an erase (the focus moving) would else be in the DC's
  // black.
  if (HWND parent = getParent(m_hWnd)) sendMessage(parent, WM_CTLCOLORBTN, WPARAM(dc.m_hDC), LPARAM(m_hWnd));
  const RECT r = item->rcItem;
  const DWORD style = GetStyle();
  const bool bitmapRight = (style & BS_LEFTTEXT) || (GetExStyle() & kRightAlignedEx);
  const bool disabled = item->itemState & ODS_DISABLED;
  const bool focused = item->itemState & ODS_FOCUS;

  RECT bitmapRect;
  bitmapRect.top = r.top + (r.bottom - r.top - bitmapHeight_) / 2;
  bitmapRect.bottom = bitmapRect.top + bitmapHeight_;
  RECT textArea = r;
  if (bitmapRight) {
    bitmapRect.right = r.right;
    bitmapRect.left = r.right - bitmapWidth_;
    textArea.right = bitmapRect.left - kTextGap;
  } else {
    bitmapRect.left = r.left;
    bitmapRect.right = r.left + bitmapWidth_;
    textArea.left = bitmapRect.right + kTextGap;
  }
  textArea.left += kTextInset;
  textArea.right -= kTextInset;

  CString text;
  GetWindowText(text);
  RECT textRect = textArea;
  hitRect_ = bitmapRect;
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
  if (!text.IsEmpty()) {
    const SIZE extent = dc.GetTextExtent(text.c_str(), text.GetLength());
    int w = int(extent.cx) + 2 * kTextMargin;
    int textHeight = int(extent.cy);
    const int room = int(textArea.right - textArea.left);
    if (extent.cx > room) {
      // Too long for one line: wrapped when the control is tall enough for
      // two, else cut with an ellipsis.
      w = room + kTextInset;
      if (r.bottom - r.top >= 2 * extent.cy) {
        RECT wrapped{0, 0, w - 4, 0};
        dc.DrawText(text.c_str(), text.GetLength(), &wrapped, DT_WORDBREAK | DT_CALCRECT);
        textHeight = int(wrapped.bottom - wrapped.top);
        format = DT_WORDBREAK | DT_LEFT;
      } else {
        format = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS;
      }
    }
    const int h = std::min(textHeight + 4, int(r.bottom - r.top));
    const DWORD horizontal = style & kAlignCentre;
    if (horizontal == kAlignCentre)
      textRect.left = (textArea.left + textArea.right - w) / 2;
    else if (horizontal == kAlignRight || bitmapRight)
      textRect.left = textArea.right - w;
    else
      textRect.left = textArea.left;
    textRect.right = textRect.left + w;
    const DWORD vertical = style & (kAlignTop | kAlignBottom);
    if (vertical == kAlignTop)
      textRect.top = r.top;
    else if (vertical == kAlignBottom)
      textRect.top = r.bottom - h;
    else
      textRect.top = r.top + (r.bottom - r.top - h) / 2;
    textRect.bottom = textRect.top + h;
    hitRect_.left = std::min(hitRect_.left, textRect.left);
    hitRect_.top = std::min(hitRect_.top, textRect.top);
    hitRect_.right = std::max(hitRect_.right, textRect.right);
    hitRect_.bottom = std::max(hitRect_.bottom, textRect.bottom);
  }

  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    int image = disabled ? kImageDisabled : focused ? kImageFocused : kImageNormal;
    if (checked_) ++image;  // each image is followed by its checked form
    if (HBITMAP bitmap = bitmaps_[image]) {
      drawBitmap(&dc, bitmapRect.left, bitmapRect.top, bitmapWidth_, bitmapHeight_, bitmap,
                 disabled && getColourScheme() == 0);
    } else {
      RECT glyph = bitmapRect;
      drawFrameControl(dc, glyph, DFC_BUTTON,
                       (kind_ == kRadioButton ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | (checked_ ? DFCS_CHECKED : 0) |
                           (disabled ? DFCS_INACTIVE : 0));
    }
  }
  if ((item->itemAction & ODA_DRAWENTIRE) && !text.IsEmpty()) {
    const int mode = dc.SetBkMode(TRANSPARENT);
    const COLORREF previous = dc.GetTextColor();
    RECT drawn = textRect;
    if (!(format & DT_CENTER)) drawn = RECT{textRect.left + 2, textRect.top + 2, textRect.right - 2, textRect.bottom - 2};
    if (disabled) {
      RECT shifted{drawn.left + 1, drawn.top + 1, drawn.right + 1, drawn.bottom + 1};
      dc.SetTextColor(getSysColor(COLOR_BTNHIGHLIGHT));
      dc.DrawText(text.c_str(), text.GetLength(), &shifted, format);
      dc.SetTextColor(disabledLabelColour());
    }
    dc.DrawText(text.c_str(), text.GetLength(), &drawn, format);
    dc.SetTextColor(previous);
    dc.SetBkMode(mode);
  }
  // A solid ring round the text: the dotted rectangle was too faint to see.
  if (focused && !text.IsEmpty() && (item->itemAction & (ODA_DRAWENTIRE | ODA_FOCUS))) {
    const int line = focusRingWidth();
    drawFocusRing(dc, RECT{std::max(r.left, textRect.left - line), std::max(r.top, textRect.top - 1),
                           std::min(r.right, textRect.right + line), std::min(r.bottom, textRect.bottom + 1)});
  }
  dc.RestoreDC(saved);
  dc.Detach();
}

void fitCheckButtonsToText(HWND dialog) {
  for (HWND child : childWindows(dialog)) {
    if (auto* button = dynamic_cast<CZetCheckRadioButton*>(CWnd::FromHandlePermanent(child))) button->fitToText(false);
  }
}

}  // namespace zet::ui

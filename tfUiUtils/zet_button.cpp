/*
 * Draws a family of owner-drawn buttons and keeps their check state; one kind number picks both
 * the look and the reaction to a tap. A window is switched to owner-draw while it is being
 * subclassed, and DrawItem then paints it in layers: frame, bitmap, glyph or arrow, text and focus
 * ring. Taps and BM_SETCHECK both go through setChecked, which clears the rest of a radio group
 * and posts the new state to the parent. Auto-deleting buttons queue themselves when their windows
 * go and are freed by deletePendingButtons.
 */
#include "tfUiUtils/zet_button.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "core/log.h"
#include "os/ui/core/region.h"
#include "os/ui/core/screen.h"
#include "os/ui/gdi/image_list.h"
#include "tfUiUtils/dialog_flags.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/sounds.h"
#include "tfUiUtils/theme.h"

namespace zet::ui {

using os::CDC;
using os::COLORREF;
using os::ODS_DISABLED;
using os::ODS_FOCUS;
using os::ODS_SELECTED;

namespace {

std::atomic<int> g_liveButtons{0};

// Buttons whose windows are gone but whose objects still wait to be deleted; the mutex guards the
// list.
struct PendingButtons {
  std::mutex mutex;
  std::vector<CZetButton*> list;
};
PendingButtons& pendingButtons() {
  static PendingButtons pending;
  return pending;
}

// Averages each 8-bit channel by itself, rounding down, so that no carry spills into the next
// channel: 0x0000FF with 0x000000 gives 0x00007F.
COLORREF average(COLORREF a, COLORREF b) {
  const COLORREF r = ((a & 0xFF) + (b & 0xFF)) / 2;
  const COLORREF g = (((a >> 8) & 0xFF) + ((b >> 8) & 0xFF)) / 2;
  const COLORREF bl = (((a >> 16) & 0xFF) + ((b >> 16) & 0xFF)) / 2;
  return r | (g << 8) | (bl << 16);
}

// Skips empty and inverted rectangles. A small button can produce them: a width of 4 inset by 3
// runs from 3 to 1.
void fillSolid(CDC& dc, const RECT& r, COLORREF colour) {
  if (r.right > r.left && r.bottom > r.top) dc.FillSolidRect(r, colour);
}

// A rectangle's edges: top and left in one colour, bottom and right in another.
void edge(CDC& dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  fillSolid(dc, RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
  fillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
  // Drawn after the top and left lines, so the bottom-left and top-right corner pixels take the
  // second colour.
  fillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  fillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

RECT inset(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// These kinds show a system check box or radio mark and get no frame, pressed look or focus ring.
bool isGlyphKind(int kind) { return kind == kButtonCheckBox || kind == kButtonRadio; }


}  // namespace

IMPLEMENT_DYNAMIC(CZetButton, CButton)

BEGIN_MESSAGE_MAP(CZetButton, CButton)
ON_MESSAGE(os::WM_ERASEBKGND, OnEraseBackground)
ON_MESSAGE(os::WM_SETFOCUS, OnFocusChange)
ON_MESSAGE(os::WM_KILLFOCUS, OnFocusChange)
ON_MESSAGE(os::WM_SIZE, OnSizeMessage)
ON_MESSAGE(os::BM_GETCHECK, OnGetCheck)
ON_MESSAGE(os::BM_SETCHECK, OnSetCheck)
ON_MESSAGE(os::WM_LBUTTONDOWN, OnButtonDown)
ON_MESSAGE(os::WM_LBUTTONUP, OnButtonUp)
END_MESSAGE_MAP()

CZetButton::CZetButton() {
  ++g_liveButtons;
  setKind(kButtonFlat);
  textColor_ = getThemeColor(24);
  // The QVGA margins are half of the others, value by value.
  margins_ = getScreenType() == kScreenQvga ? Margins{9, 5, 15, 14, 5} : Margins{18, 10, 30, 28, 10};
}

CZetButton::~CZetButton() {
  // The group holds plain pointers, so a button has to leave it before it dies; otherwise the next
  // setChecked in the group would call a destroyed object.
  if (group_) {
    auto& members = *group_;
    members.erase(std::remove(members.begin(), members.end(), this), members.end());
  }
  if (bitmap_) os::deleteObject(bitmap_);
  --g_liveButtons;
}

int CZetButton::liveCount() { return g_liveButtons.load(); }

// Changing the kind also resets the check state, and does so without telling the parent or the
// radio group. An unknown kind changes nothing.
void CZetButton::setKind(int kind) {
  if (kind < 0 || kind >= kButtonKindCount) return;
  kind_ = kind;
  // The toggles start out checked.
  checked_ = kind == kButtonToggle || kind == kButtonToggleFlat || kind == kButtonToggleFilled;
  if (m_hWnd) Invalidate(false);
}

// Returns early when the state is unchanged or the kind lies outside the toggle range, so a
// repeated call posts no second notice. The others in a group are unchecked first: with A checked
// and B tapped, A posts 0 before B posts 1. Unchecking does not go through the group, so the calls
// nest only one level deep.
void CZetButton::setChecked(bool state) {
  if (state == checked_ || kind_ < kButtonToggle || kind_ > kButtonToggleFilled) return;
  if (state && group_) {
    // Copy: unchecking a member never changes the group, but stay safe.
    const RadioGroup members = *group_;
    for (CZetButton* other : members) {
      if (other != this) other->setChecked(false);
    }
  }
  checked_ = state;
  // A radio button or check mark notifies the parent only as a member of a group.
  const bool notifies = kind_ == kButtonToggle || kind_ == kButtonToggleFlat || kind_ == kButtonCheckBox ||
                        kind_ == kButtonToggleFilled || group_ != nullptr;
  if (notifies) notifyParent();
  if (m_hWnd) Invalidate(false);
}

// Posted rather than sent, so the parent handles the change later, after this call has returned.
// wParam carries the control id and lParam the new state.
void CZetButton::notifyParent() {
  if (!m_hWnd) return;
  const os::HWND parent = os::getParent(m_hWnd);
  if (parent) os::postMessage(parent, kMsgToggleState, static_cast<WPARAM>(GetDlgCtrlID()), checked_ ? 1 : 0);
}

void CZetButton::setImageMode(int mode) {
  if (mode < kImageOnly || mode > kImageTextUnder2) return;
  imageMode_ = mode;
  if (m_hWnd) Invalidate(false);
}

void CZetButton::setFillColor(COLORREF color) {
  // 0xFFFFFFFF turns the own fill off. White is 0x00FFFFFF and so remains usable as a fill.
  hasFill_ = color != 0xFFFFFFFF;
  fill_ = color;
  if (m_hWnd) Invalidate(false);
}

// Leaves the old group before joining the new one and is listed there only once. Check states stay
// as they are: joining does not uncheck anyone.
void CZetButton::setRadioGroup(std::shared_ptr<RadioGroup> group) {
  if (group_) {
    auto& members = *group_;
    members.erase(std::remove(members.begin(), members.end(), this), members.end());
  }
  group_ = std::move(group);
  if (group_ && std::find(group_->begin(), group_->end(), this) == group_->end()) group_->push_back(this);
}

void CZetButton::setBitmap(int id, HINSTANCE instance, uint32_t opacity) {
  // Needs a loaded bitmap as well as the same id, so an id that failed to load is tried again on
  // the next call.
  if (id == bitmapId_ && bitmap_) return;
  if (bitmap_) os::deleteObject(bitmap_);
  bitmap_ = nullptr;
  bitmapId_ = id;
  opacity_ = opacity;
  if (id >= 1) {
    bitmap_ = loadToolkitBitmap(instance, id);
    if (!bitmap_) core::logNarrow("CZetButton failed to load bitmap %d", id);
  }
  // The image mode is reset with each new bitmap, so setImageMode has to be called after this to
  // last. The same holds for setBitmapHandle.
  imageMode_ = bitmap_ ? kImageOnly : kImageTextBeside2;
  if (m_hWnd) Invalidate(false);
}

// The button takes ownership: it deletes the handle when another replaces it and in its
// destructor. Passing the handle it already holds keeps that bitmap alive.
void CZetButton::setBitmapHandle(os::HBITMAP bitmap, uint32_t opacity) {
  if (bitmap_ && bitmap_ != bitmap) os::deleteObject(bitmap_);
  bitmap_ = bitmap;
  bitmapId_ = 0;
  opacity_ = opacity;
  imageMode_ = bitmap_ ? kImageOnly : kImageTextBeside2;
  if (m_hWnd) Invalidate(false);
}

bool CZetButton::attachAndSetBitmap(HWND window, CWnd* parent, int id, HINSTANCE instance, uint32_t opacity) {
  (void)parent;
  if (!SubclassWindow(window)) return false;
  setBitmap(id, instance, opacity);
  return true;
}

// Gives the bitmap's size plus 4 each way, which leaves room for the two edge lines on each side:
// 24 by 24 becomes 28 by 28.
bool CZetButton::getBitmapSize(os::SIZE* size) const {
  if (!size || !bitmap_) return false;
  os::BITMAP info{};
  if (os::getObject(bitmap_, sizeof info, &info) <= 0) return false;
  *size = os::SIZE{info.bmWidth + 4, info.bmHeight + 4};
  return true;
}

// The anchor picks the corner of the button, in screen coordinates, where the menu opens: 1 top
// right, 2 bottom left, 3 bottom right, anything else top left.
intptr_t CZetButton::showMenu(CMenu* menu, CWnd* owner, int anchor, UINT flags) {
  if (!menu || !m_hWnd) return 0;
  if (!owner) owner = GetParent();
  RECT r;
  GetWindowRect(&r);
  int x = r.left, y = r.top;
  switch (anchor) {
    case 1: x = r.right; break;
    case 2: y = r.bottom; break;
    case 3: x = r.right; y = r.bottom; break;
    default: break;
  }
  return menu->TrackPopupMenuEx(flags, x, y, owner);
}

// DrawItem is reached only for owner-drawn buttons, so the type bits are replaced by BS_OWNERDRAW
// here. The former type is kept in the window's user data, and a type other than 0 (a plain push
// button) sets formerDefault_. A button that is owner-drawn already keeps its style and user data.
void CZetButton::PreSubclassWindow() {
  const os::DWORD style = GetStyle();
  const os::DWORD type = style & os::BS_TYPEMASK;
  if (type != os::BS_OWNERDRAW) {
    os::setWindowLong(m_hWnd, os::GWL_USERDATA, static_cast<intptr_t>(type));
    if (type != 0) formerDefault_ = true;
    os::setWindowLong(m_hWnd, os::GWL_STYLE, static_cast<intptr_t>((style & ~os::BS_TYPEMASK) | os::BS_OWNERDRAW));
  }
  CButton::PreSubclassWindow();
}

// The focus is visible only through what DrawItem paints, so gaining or losing it needs a repaint.
LRESULT CZetButton::OnFocusChange(WPARAM, LPARAM) {
  const LRESULT result = Default();
  Invalidate(false);
  return result;
}

LRESULT CZetButton::OnSizeMessage(WPARAM, LPARAM) {
  const LRESULT result = Default();
  // Bitmap, text and arrows are placed from the button's rectangle, so a new size makes the whole
  // picture stale.
  Invalidate(false);
  return result;
}

LRESULT CZetButton::OnSetCheck(WPARAM wParam, LPARAM) {
  // Any nonzero value counts as checked, and the parent is notified just as for a tap.
  setChecked(wParam != 0);
  return 0;
}

LRESULT CZetButton::OnButtonDown(WPARAM, LPARAM lParam) {
  if (hasSplitArrow()) {
    RECT client;
    GetClientRect(&client);
    // With a client width of 200 and a split width of 30, x from 170 on belongs to the split part.
    const int x = static_cast<int16_t>(os::LOWORD(lParam));
    // The split part is the right-hand strip of split width.
    splitPressed_ = x >= client.right - margins_.splitWidth;
  }
  return Default();
}

// The check state changes before the default handling at the end, so a handler called from there
// already reads the new state. A release outside the button changes no state, plays no sound and
// is not logged.
LRESULT CZetButton::OnButtonUp(WPARAM, LPARAM lParam) {
  RECT client;
  GetClientRect(&client);
  // The coordinates are signed: a release 5 pixels left of the button arrives as 65531 and must
  // become -5, or the hit test would see a point far to the right.
  const POINT p{static_cast<int16_t>(os::LOWORD(lParam)), static_cast<int16_t>(os::HIWORD(lParam))};
  if (os::ptInRect(client, p)) {
    if (kind_ == kButtonRadio || kind_ == kButtonCheckMark) {
      // A tap can only switch these two on; a group member goes off when another one is checked.
      setChecked(true);
    } else if (kind_ == kButtonToggle || kind_ == kButtonToggleFlat || kind_ == kButtonCheckBox ||
               kind_ == kButtonToggleFilled) {
      setChecked(!checked_);
    }
    playClickSound();
    // The keyboards mark themselves: every key tap would be typed text in
    // the log. Their template ids are no test, as other modules reuse them.
    CWnd* parent = GetParent();
    if (!parent || !areDialogClicksUnlogged(parent->m_hWnd)) {
      CString text;
      GetWindowText(text);
      core::logWide(u"Button %ld \"%s\"", static_cast<long>(GetDlgCtrlID()), text.c_str());
    }
  }
  splitPressed_ = false;
  Invalidate(false);
  return Default();
}

// ---- drawing ----

void CZetButton::DrawItem(DRAWITEMSTRUCT* item) {
  if (!item || !item->hDC) return;
  CDC dc;
  // The context is borrowed from the caller. It is detached at the end, as the wrapper would
  // otherwise free it on destruction, and SaveDC with RestoreDC undoes the fonts, colours and
  // modes set on the way.
  dc.Attach(item->hDC);
  const int saved = dc.SaveDC();
  const RECT r = item->rcItem;
  const UINT state = item->itemState;
  const bool selected = (state & ODS_SELECTED) != 0;
  // Checked toggles look pressed, except the check-mark kind, which shows a mark.
  const bool pressed = selected || (checked_ && kind_ != kButtonCheckMark && !isGlyphKind(kind_));

  if (isGlyphKind(kind_)) {
    // No frame: the parent's background (the skin behind the control) shows.
    os::CWnd* parent = GetParent();
    const auto brush = parent ? reinterpret_cast<os::HBRUSH>(parent->SendMessage(
                                    os::WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(item->hDC),
                                    static_cast<LPARAM>(m_hWnd)))
                              : nullptr;
    // Without a brush from the parent, the area is left as it was.
    if (brush) os::fillRect(item->hDC, r, brush);
  } else {
    drawFrameAndFill(dc, r, state, pressed);
  }
  // Starts with no width, which tells the glyph and text steps that there is no bitmap;
  // drawBitmapPart fills it in once it has drawn one.
  RECT bitmapRect{r.left, r.top, r.left, r.top};
  drawBitmapPart(dc, r, state, pressed, &bitmapRect);
  if (isGlyphKind(kind_)) {
    drawGlyph(dc, r, state, bitmapRect.right > r.left ? bitmapRect.right + 2 : r.left + 2);
  }
  if (hasMenuArrow() || hasSplitArrow()) drawArrow(dc, r, state);
  if (kind_ == kButtonCheckMark && checked_) drawCheckMark(dc, r);
  if (showText_) drawTextPart(dc, r, state, bitmapRect);

  const bool focused = (state & ODS_FOCUS) != 0;
  if (!isFrameless() && !isFlat() && focused && focusStyle_ != 0) dc.DrawFocusRect(inset(r, 4));
  // The focused frame lies under a bitmap that fills the button (the soft
  // keys), and frameless buttons have none: the ring goes over everything,
  // so that the focus always shows.
  if (focused && !pressed && !isGlyphKind(kind_)) drawFocusRing(dc, r);
  // Comes last because it covers the outer two pixels of whatever frame or focus ring is there.
  if (formerDefault_ && focused && focusStyle_ == 2 &&
      (kind_ == kButtonPush || kind_ == kButtonMenuDown || kind_ == kButtonMenuUp || kind_ == kButtonSplit)) {
    edge(dc, r, os::getSysColor(os::COLOR_3DDKSHADOW), os::getSysColor(os::COLOR_3DDKSHADOW));
    edge(dc, inset(r, 1), os::getSysColor(os::COLOR_3DHIGHLIGHT), os::getSysColor(os::COLOR_3DSHADOW));
  }
  dc.RestoreDC(saved);
  dc.Detach();
}

// Focus takes precedence over disabled, and disabled over pressed, except that a pressed button
// with the focus skips the focus frame. An own fill colour replaces the interior in each of these
// states, while the edges still follow the state.
void CZetButton::drawFrameAndFill(CDC& dc, const RECT& r, UINT state, bool pressed) {
  const bool disabled = (state & ODS_DISABLED) != 0;
  const bool focused = (state & ODS_FOCUS) != 0;
  if (isFrameless()) {
    if (hasFill_) fillSolid(dc, r, fill_);
    return;
  }
  if (kind_ == kButtonToggleFilled && checked_) fillSolid(dc, r, getThemeColor(0));
  RECT inside = inset(r, 2);
  if (focused && !pressed) {
    const COLORREF c = getThemeColor(23);
    edge(dc, r, c, c);
    edge(dc, inset(r, 1), c, c);
    edge(dc, inset(r, 2), c, c);
    // The third focus line takes one more pixel, so the interior starts at 3 instead of 2.
    inside = inset(r, 3);
  } else if (disabled) {
    edge(dc, r, getThemeColor(29), getThemeColor(27));
    edge(dc, inset(r, 1), getThemeColor(27), getThemeColor(29));
  } else if (pressed) {
    // Top and left take the colours that the normal frame has at bottom and right, and the other
    // way round, which makes the button look sunken.
    edge(dc, r, getThemeColor(29), getThemeColor(27));
    edge(dc, inset(r, 1), getThemeColor(28), getThemeColor(26));
  } else {
    edge(dc, r, getThemeColor(26), getThemeColor(28));
    edge(dc, inset(r, 1), getThemeColor(27), getThemeColor(29));
  }
  if (hasFill_) {
    fillSolid(dc, inside, fill_);
  } else if (disabled) {
    fillSolid(dc, inside, getThemeColor(31));
  } else if (pressed) {
    fillSolid(dc, inside, getThemeColor(23));
  } else {
    // Two flat halves stand in for a gradient. The upper one averages theme colours 15 and 16 (19
    // and 20 with system colours), the lower one the next two. An interior from 2 to 33 splits at
    // 17, so the odd row goes to the lower half.
    const int middle = (inside.top + inside.bottom) / 2;
    const int a = systemColours_ ? 19 : 15;
    fillAverage(dc, RECT{inside.left, inside.top, inside.right, middle}, getThemeColor(a), getThemeColor(a + 1));
    fillAverage(dc, RECT{inside.left, middle, inside.right, inside.bottom}, getThemeColor(a + 2),
                getThemeColor(a + 3));
  }
}

void CZetButton::drawBitmapPart(CDC& dc, const RECT& r, UINT state, bool pressed, RECT* bitmapRect) {
  if (!bitmap_) return;
  os::BITMAP info{};
  if (os::getObject(bitmap_, sizeof info, &info) <= 0) return;
  const int w = info.bmWidth, h = info.bmHeight;
  // An empty caption counts as no text, so the bitmap is centred even in a mode that leaves room
  // for text.
  const bool textShown = showText_ && GetWindowTextLength() > 0 && imageMode_ != kImageOnly;
  const bool textUnder = textShown && (imageMode_ == kImageTextUnder || imageMode_ == kImageTextUnder2);
  const bool textBeside = textShown && !textUnder;
  const int top = getScreenType() == kScreenQvga ? 2 : 4;
  // A 24 by 24 bitmap in a 100 by 40 button at the origin lands at 38, 8, and at 39, 9 while
  // pressed.
  int x = r.left + (r.right - r.left - w) / 2;
  if (isGlyphKind(kind_) || textBeside) x = r.left + 5;
  int y = textUnder ? r.top + top : r.top + (r.bottom - r.top - h) / 2;
  // The one-pixel shift imitates a pushed button; it is left out while the split part is pressed,
  // since then the main part should stay still.
  if (pressed && !isGlyphKind(kind_) && !isFrameless() && !splitPressed_) {
    ++x;
    ++y;
  }
  drawButtonBitmap(dc, x, y, w, h, bitmap_, opacity_,
                   (state & ODS_DISABLED) != 0);
  *bitmapRect = RECT{x, y, x + w, y + h};
}

void CZetButton::drawGlyph(CDC& dc, const RECT& r, UINT state, int left) {
  // A menu check width of 16 gives 13, and 10 gives the minimum of 8. drawTextPart repeats this
  // formula to place the label, so the two have to change together.
  const int size = std::max(8, os::getSystemMetrics(os::SM_CXMENUCHECK) - 3);
  RECT box{left, r.top + (r.bottom - r.top - size) / 2, left + size, 0};
  box.bottom = box.top + size;
  UINT glyph = kind_ == kButtonRadio ? os::DFCS_BUTTONRADIO : os::DFCS_BUTTONCHECK;
  if (checked_) glyph |= os::DFCS_CHECKED;
  if (state & ODS_SELECTED) glyph |= os::DFCS_PUSHED;
  if (state & ODS_DISABLED) glyph |= os::DFCS_INACTIVE;
  dc.DrawFrameControl(&box, os::DFC_BUTTON, glyph);
}

void CZetButton::drawArrow(CDC& dc, const RECT& r, UINT state) {
  COLORREF colour = getThemeColor((state & ODS_SELECTED) ? 25 : 24);
  // Being disabled overrides the selected colour.
  if (state & ODS_DISABLED) colour = getThemeColor(30);
  // The triangle takes half the arrow's room each way: a light mark, which
  // grows with the dpi as the text beside it does.
  const int w = std::max(4, scaleToDpi(margins_.arrowWidth / 2) & ~1);
  const int h = w / 2 + 1;
  int centreX;
  if (hasSplitArrow()) {
    const int splitLeft = r.right - margins_.splitWidth;
    centreX = (splitLeft + r.right) / 2;
    // The separator between the button and its split part.
    os::CBrush separator(getThemeColor((state & ODS_DISABLED) ? 30 : 29));
    frameRect(dc, RECT{splitLeft, r.top + 4, splitLeft + 1, r.bottom - 4}, separator);
    // Filled before the triangle is drawn, which would otherwise be covered.
    if (splitPressed_) fillSolid(dc, RECT{splitLeft + 1, r.top + 2, r.right - 2, r.bottom - 2}, getThemeColor(23));
  } else {
    // Puts the right tip textOffset away from the edge: with right at 100, an offset of 10 and w
    // of 8, the centre is 86 and the tip 90.
    centreX = r.right - margins_.textOffset - w / 2;
  }
  const int top = r.top + (r.bottom - r.top - h) / 2;
  const bool up = kind_ == kButtonMenuUp;
  // A triangle of horizontal lines, the widest at the base.
  for (int row = 0; row < h; ++row) {
    // The width w is even, so each row loses one pixel per side: w of 8 gives 5 rows, 9, 7, 5, 3
    // and 1 pixels wide, or the reverse order when pointing up.
    const int half = up ? row : h - 1 - row;
    const int halfWidth = half * (w / 2) / std::max(1, h - 1);
    fillSolid(dc, RECT{centreX - halfWidth, top + row, centreX + halfWidth + 1, top + row + 1}, colour);
  }
}

void CZetButton::drawCheckMark(CDC& dc, const RECT& r) {
  // Loaded once, on the first check mark drawn, and shared by all buttons from then on, so no
  // button may delete it. A failed load is not repeated.
  static const os::HBITMAP mark = loadToolkitBitmap(nullptr, kCheckMarkBitmapId);
  if (!mark) return;
  os::BITMAP info{};
  if (os::getObject(mark, sizeof info, &info) <= 0) return;
  drawButtonBitmap(dc, r.right - 5 - info.bmWidth, r.top + (r.bottom - r.top - info.bmHeight) / 2, info.bmWidth,
                   info.bmHeight, mark, kNoOpacity, false);
}

void CZetButton::drawTextPart(CDC& dc, const RECT& r, UINT state, const RECT& bitmapRect) {
  CString text;
  GetWindowText(text);
  if (text.IsEmpty() || imageMode_ == kImageOnly) return;
  const bool disabled = (state & ODS_DISABLED) != 0;
  const bool selected = (state & ODS_SELECTED) != 0;
  const bool hasBitmap = bitmapRect.right > bitmapRect.left;
  const bool under = hasBitmap && (imageMode_ == kImageTextUnder || imageMode_ == kImageTextUnder2);

  os::HGDIOBJ font = reinterpret_cast<os::HGDIOBJ>(SendMessage(os::WM_GETFONT));
  // A window with no font set answers WM_GETFONT with 0.
  if (!font) font = os::getStockObject(os::DEFAULT_GUI_FONT);
  os::LOGFONT base{};
  os::getObject(font, sizeof base, &base);
  // Selected with the plain call: the class library's context wrapper would
  // delete the font it displaced when it goes.
  os::CFont smallFont;
  dc.SetBkMode(os::TRANSPARENT);

  RECT area = inset(r, isFrameless() ? 0 : 2);
  UINT format = os::DT_SINGLELINE | os::DT_VCENTER | os::DT_END_ELLIPSIS | os::DT_NOPREFIX;
  if (under) {
    os::LOGFONT caption = base;
    // Three quarters of the height, keeping the sign: -16 becomes -12.
    caption.lfHeight = base.lfHeight * 3 / 4;
    caption.lfWeight = 700;
    smallFont.CreateFontIndirect(&caption);
    os::selectObject(dc, smallFont);
    area.top = bitmapRect.bottom;
    format = os::DT_SINGLELINE | os::DT_CENTER | os::DT_TOP | os::DT_END_ELLIPSIS | os::DT_NOPREFIX;
  } else {
    os::selectObject(dc, font);
    if (hasBitmap) {
      area.left = bitmapRect.right + margins_.textOffset / 2;
    } else if (isGlyphKind(kind_)) {
      area.left = r.left + 2 + std::max(8, os::getSystemMetrics(os::SM_CXMENUCHECK) - 3) + margins_.textOffset / 2;
    } else {
      format |= os::DT_CENTER;
    }
    // Keeps the text clear of whatever is drawn at the right: the menu arrow, the split part or
    // the check mark.
    if (hasMenuArrow()) area.right -= margins_.arrowWidth + margins_.textOffset;
    if (hasSplitArrow()) area.right = r.right - margins_.splitWidth - 2;
    if (kind_ == kButtonCheckMark) area.right -= margins_.arrowWidth + 5;
  }
  if (area.right <= area.left) return;

  // Not even one letter and an ellipsis fit: only the first letter, smaller.
  const os::SIZE needed = dc.GetTextExtent(u"W\u2026", 2);
  int count = text.GetLength();
  // Captions under a bitmap are left out, as they are small already, and a single character could
  // not be shortened further.
  if (!under && needed.cx > area.right - area.left && text.GetLength() > 1) {
    os::LOGFONT reduced = base;
    reduced.lfHeight = base.lfHeight * 3 / 4;
    reduced.lfWeight = 400;
    smallFont.DeleteObject();
    smallFont.CreateFontIndirect(&reduced);
    os::selectObject(dc, smallFont);
    count = 1;
    // The ellipsis flag has to go, or a letter still too wide could be replaced by dots.
    format = (format & ~os::DT_END_ELLIPSIS) | os::DT_CENTER;
  }
  if (disabled) {
    // A white copy one pixel down and to the right, then the grey text over it, gives the engraved
    // look; the order matters.
    RECT shadow{area.left + 1, area.top + 1, area.right + 1, area.bottom + 1};
    dc.SetTextColor(0xFFFFFF);
    dc.DrawText(text.c_str(), count, &shadow, format);
    dc.SetTextColor(getThemeColor(30));
  } else {
    dc.SetTextColor(selected ? getThemeColor(25) : textColor_);
  }
  dc.DrawText(text.c_str(), count, &area, format);
  // Takes smallFont out of the context before its destructor deletes it, as a font should not be
  // deleted while selected.
  os::selectObject(dc, font);
}

// ---- auto-deleting buttons ----

CZetAutoButton::CZetAutoButton() { setFocusStyle(2); }

// Code further up the call stack may still use the object while its window is being destroyed, so
// it only queues itself here. The later delete means that such a button has to be created with
// new.
void CZetAutoButton::PostNcDestroy() {
  auto& pending = pendingButtons();
  std::lock_guard<std::mutex> lock(pending.mutex);
  pending.list.push_back(this);
}

int deletePendingButtons() {
  std::vector<CZetButton*> list;
  {
    auto& pending = pendingButtons();
    std::lock_guard<std::mutex> lock(pending.mutex);
    // The list is taken over under the lock and deleted outside it, so a button queued meanwhile
    // neither blocks nor gets lost: it waits for the next call.
    list.swap(pending.list);
  }
  for (CZetButton* button : list) delete button;
  return static_cast<int>(list.size());
}

// ---- drawing shortcuts ----

void frameRect(CDC& dc, const RECT& r, os::HBRUSH brush) {
  if (!brush) return;
  // Each side is a one-pixel strip inside the rectangle, so one that is a single pixel wide, like
  // the split separator, becomes a plain line.
  os::fillRect(dc, RECT{r.left, r.top, r.right, r.top + 1}, brush);
  os::fillRect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, brush);
  os::fillRect(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, brush);
  os::fillRect(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, brush);
}

void fillAverage(CDC& dc, const RECT& r, COLORREF a, COLORREF b) { fillSolid(dc, r, average(a, b)); }

// Picks one of four ways to draw. A given opacity comes first and ignores `masked`; then 32-bit
// bitmaps are blended by their alpha; others are copied as they are, or, when masked for a
// disabled button, drawn half blended.
void drawButtonBitmap(CDC& dc, int x, int y, int w, int h, os::HBITMAP bitmap, uint32_t opacity, bool masked) {
  if (!bitmap) return;
  if (opacity != kNoOpacity) {
    // The opacity is a percentage; larger values count as 100.
    drawBitmapTransparent(&dc, x, y, w, h, bitmap, static_cast<int>(std::min<uint32_t>(opacity, 100)));
    return;
  }
  os::BITMAP info{};
  if (os::getObject(bitmap, sizeof info, &info) <= 0) return;
  if (info.bmBitsPixel == 32) {
    // The toolkit's art carries its own alpha: a plain copy would show its
    // transparent corners black. Disabled art is drawn faded.
    drawBitmapTransparent(&dc, x, y, w, h, bitmap, masked ? 45 : 100);
    return;
  }
  CBitmapDC source(bitmap, &dc);
  if (!source.isValid()) return;
  if (!masked) {
    dc.BitBlt(x, y, w, h, &source, 0, 0, os::SRCCOPY);
    return;
  }
  // The top-left pixel decides which colour is treated as transparent in the faded drawing.
  const COLORREF key = source.GetPixel(0, 0);
  os::HIMAGELIST list = os::imageListCreate(info.bmWidth, info.bmHeight, os::ILC_COLOR24 | os::ILC_MASK, 1, 1);
  if (!list) return;
  os::imageListAddMasked(list, bitmap, key);
  os::imageListDrawEx(list, 0, dc, x, y, w, h, os::CLR_NONE, getThemeColor(31), os::ILD_BLEND50);
  os::imageListDestroy(list);
}

}  // namespace zet::ui

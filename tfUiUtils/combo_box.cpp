/*
 * Draws and runs the toolkit's combo box by subclassing the system control, its edit and its
 * drop-down list. Keys typed in the field or its edit pass through PreTranslateMessage to
 * OnKeyDown, which, like the arrow button's command, opens or closes the list. Opening saves the
 * selection, sizes the items and the list and pauses the 3D view; closing undoes the pause. The
 * list corrects its own position whenever it moves or is painted by its frame. Open lists are
 * counted across the process, so each opening must be matched by one close-up or by destruction.
 */
#include "tfUiUtils/combo_box.h"

#include <algorithm>
#include <atomic>

#include "os/ui/core/screen.h"
#include "os/ui/gdi/gdi.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/theme.h"
#include "tfUiUtils/wait_cursor.h"
#include "tfUiUtils/window3d.h"

namespace zet::ui {

using namespace os;

namespace {

constexpr UINT kArrowId = 1;
// Caps the measuring work at each opening: a wider text after the first hundred items does not
// widen the list.
constexpr int kMeasuredItems = 100;
constexpr int kFrameColour = 5;
constexpr int kTextColour = 3;
constexpr int kBackgroundColour = 2;
constexpr int kPressedColour = 3;

// Changes in step with each combo's listOpen_, so one combo adds at most one to it.
std::atomic<int> g_openLists{0};
// The list-item height the first combo box had when a list first opened;
// every list takes 5/3 of it, so that items are large enough for a finger.
int g_firstItemHeight = 0;

}  // namespace

void CZetComboArrow::DrawItem(DRAWITEMSTRUCT* item) {
  CDC dc;
  dc.Attach(item->hDC);
  const RECT r = item->rcItem;
  const bool pressed = item->itemState & ODS_SELECTED;
  const bool disabled = item->itemState & ODS_DISABLED;
  const COLORREF frame = getThemeColor(kFrameColour);
  dc.FillSolidRect(r, getThemeColor(pressed ? kPressedColour : kBackgroundColour));
  dc.FillSolidRect(RECT{r.left, r.top + 3, r.left + 1, r.bottom - 3}, frame);
  // The button covers the field's frame at the right end: it draws that part
  // itself, so the field and its button read as one framed box.
  dc.FillSolidRect(RECT{r.left, r.top, r.right, r.top + 1}, frame);
  dc.FillSolidRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, frame);
  dc.FillSolidRect(RECT{r.right - 1, r.top, r.right, r.bottom}, frame);
  // A chevron of horizontal runs, as the device draws its triangles.
  const int width = r.right - r.left;
  // The chevron is two runs per row that close in on cx. With a width of 20, half is 4 and stroke
  // 2: row 0 fills cx-6 to cx-3 and cx+4 to cx+7, and row 4 fills cx-2 to cx+1 and cx to cx+3,
  // which overlap and form the tip.
  const int half = std::max(2, width / 5);
  const int cx = (r.left + 1 + r.right) / 2;
  const int top = (r.top + r.bottom) / 2 - half / 2 - 1;
  const COLORREF ink = disabled ? frame : getThemeColor(kTextColour);
  const int stroke = std::max(2, width / 10);
  for (int row = 0; row <= half; ++row) {
    const int reach = half - row;
    dc.FillSolidRect(RECT{cx - reach - stroke, top + row, cx - reach + 1, top + row + 1}, ink);
    dc.FillSolidRect(RECT{cx + reach, top + row, cx + reach + stroke + 1, top + row + 1}, ink);
  }
  // The device context came with the draw request, so it is released from the wrapper before the
  // wrapper's destructor could delete it.
  dc.Detach();
}

IMPLEMENT_DYNAMIC(CZetComboEdit, CEdit)
IMPLEMENT_DYNAMIC(CZetComboList, CWnd)

BEGIN_MESSAGE_MAP(CZetComboList, CWnd)
ON_WM_PAINT()
ON_WM_MOVE()
END_MESSAGE_MAP()

void CZetComboList::OnPaint() {
  Default();
  drawWindowFrame(this, getThemeColor(kFrameColour));
}

void CZetComboList::OnMove(int, int) {
  Default();
  keepOnScreen();
}

bool CZetComboList::keepOnScreen() {
  // Our own move below is not examined again.
  if (placing_ || !IsWindowVisible() || !combo_ || combo_->GetCount() <= 0) return false;
  const SIZE screen = screenSize();
  const RECT usable{0, kListAreaTop, screen.cx, screen.cy - kListAreaBottomMargin};
  // The floor of 1 also covers a failed query, which returns a negative value.
  const int itemHeight = std::max(1, int(SendMessage(LB_GETITEMHEIGHT, 0)));
  const int wanted = itemHeight * combo_->GetCount() + 2 * getSystemMetrics(SM_CYBORDER);
  const int height = std::max(0, std::min(int(usable.bottom - usable.top), wanted));
  RECT list;
  GetWindowRect(&list);
  const bool inside = list.left >= usable.left && list.top >= usable.top && list.right <= usable.right &&
                      list.bottom <= usable.bottom;
  // A list that is inside the area and at least as tall as needed stays put; one that is too short
  // is placed again even when it is inside.
  if (height <= list.bottom - list.top && inside) return false;
  RECT combo;
  combo_->GetWindowRect(&combo);
  int top = combo.bottom;
  // On a screen 320 high the usable area is 16 to 310. A list of height 202 under a combo at 150
  // to 170 would end at 372; above the combo it would start at -52, so it is put at 16 and covers
  // the combo.
  if (top + height > usable.bottom) {
    // Above the combo, but never past the top of the usable area.
    top = std::max(int(usable.top), std::min(int(combo.top) - height, int(usable.bottom) - height));
  }
  const int width = list.right - list.left;
  const int left = std::max(0, std::min(int(list.left), int(screen.cx) - width));
  // SetWindowPos sends the move message before it returns, so OnMove would enter this method again
  // without the flag.
  placing_ = true;
  SetWindowPos(nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  placing_ = false;
  return true;
}

IMPLEMENT_DYNAMIC(CZetComboBox, CComboBox)

BEGIN_MESSAGE_MAP(CZetComboBox, CComboBox)
ON_CONTROL_REFLECT_EX(CBN_DROPDOWN, OnDropDownReflect)
ON_CONTROL_REFLECT_EX(CBN_CLOSEUP, OnCloseUpReflect)
ON_COMMAND(kArrowId, OnArrow)
ON_WM_SIZE()
ON_WM_KEYDOWN()
ON_WM_PAINT()
ON_WM_CTLCOLOR_REFLECT()
ON_WM_CTLCOLOR()
ZET_MSG(WM_ENABLE, *result = self->Default();
        if (self->arrowButton()) self->arrowButton()->EnableWindow(wParam != 0); return true;)
ZET_MSG(WM_ERASEBKGND, *result = self->Default();
        if (self->arrowButton()) self->arrowButton()->Invalidate(); return true;)
END_MESSAGE_MAP()

CZetComboBox::CZetComboBox() = default;

// A combo destroyed with its list open gets no close-up handling here, so the count, the 3D view
// and the busy indicator are put right now.
CZetComboBox::~CZetComboBox() {
  if (!listOpen_) return;
  --g_openLists;
  PostResume3D();
  CWaitCursor::restoreRequest(busyWithdrawn_);
}

bool CZetComboBox::isAnyListOpen() { return g_openLists.load() > 0; }

void CZetComboBox::PreSubclassWindow() {
  brush_.CreateSolidBrush(getThemeColor(kBackgroundColour));
  // The scroll bar of the template belongs to the list, not to the field.
  ModifyStyle(WS_VSCROLL, WS_CLIPCHILDREN, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  // Comes before the children are placed, because their heights follow the client height this may
  // change.
  fitFieldToFont();
  arrow_ = std::make_unique<CZetComboArrow>();
  arrow_->setKind(kButtonMenuDown);
  arrow_->setImageMode(kImageOnly);
  arrow_->setFocusStyle(0);
  arrow_->Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{0, 0, 1, 1}, this, kArrowId);
  // The low two style bits hold the combo type; a plain drop-down list has no edit to subclass.
  const DWORD type = GetStyle() & 0x03;
  if ((type == CBS_SIMPLE || type == CBS_DROPDOWN) && getDlgItem(m_hWnd, kComboEditId)) {
    edit_ = std::make_unique<CZetComboEdit>();
    edit_->SubclassDlgItem(kComboEditId, this);
  }
  COMBOBOXINFO info;
  if (getComboBoxInfo(m_hWnd, &info) && info.hwndList) {
    list_ = std::make_unique<CZetComboList>(this);
    list_->SubclassWindow(info.hwndList);
  }
  placeChildren();
}

// The field is as tall as its font needs, whatever the screen's resolution.
void CZetComboBox::fitFieldToFont() {
  HGDIOBJ font = HGDIOBJ(SendMessage(WM_GETFONT));
  CDC* dc = font ? GetDC() : nullptr;
  if (!dc) return;
  HGDIOBJ previous = dc->SelectObject(font);
  TEXTMETRIC metrics;
  const bool measured = dc->GetTextMetrics(&metrics);
  // The old font goes back before the context is released, as the selected one belongs to the
  // control.
  dc->SelectObject(previous);
  ReleaseDC(dc);
  const int wanted = int(metrics.tmHeight) + 2;
  // Item index -1 means the field itself, not a list row. The field is raised when too low, and a
  // taller one is kept.
  if (measured && int(SendMessage(CB_GETITEMHEIGHT, WPARAM(-1))) < wanted)
    SendMessage(CB_SETITEMHEIGHT, WPARAM(-1), LPARAM(wanted));
}

void CZetComboBox::placeChildren() {
  RECT client;
  GetClientRect(&client);
  // The button is square unless the field is lower than a scroll bar is wide. A client area of 100
  // by 22 with a 16-pixel scroll bar gives a button at 78, and an edit 76 wide and 20 high inside
  // the frame.
  const int side = std::max(int(client.bottom), getSystemMetrics(SM_CXVSCROLL));
  const int left = client.right - side;
  if (arrow_ && arrow_->m_hWnd) arrow_->MoveWindow(left, 0, side, client.bottom);
  if (edit_ && edit_->m_hWnd) edit_->MoveWindow(1, 1, std::max(0, left - 2), std::max(0, int(client.bottom) - 2));
}

void CZetComboBox::OnSize(UINT, int, int) {
  Default();
  placeChildren();
}

void CZetComboBox::getItemText(int index, CString& text) const {
  text.Empty();
  const int length = int(SendMessage(CB_GETLBTEXTLEN, WPARAM(index)));
  // An invalid index yields a negative length, so it leaves the text empty just as an empty item
  // does.
  if (length <= 0) return;
  std::u16string buffer(size_t(length) + 1, u'\0');
  const int got = int(SendMessage(CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer.data())));
  if (got > 0) text = CString(buffer.c_str(), std::min(got, length));
}

void CZetComboBox::closeAndRestore(bool always) {
  ShowDropDown(false);
  // With `always`, a saved -1 clears the selection; otherwise a choice made since opening stays
  // when there was none before.
  if (always || savedSelection_ >= 0) SetCurSel(savedSelection_);
}

void CZetComboBox::OnArrow() {
  if (GetDroppedState())
    closeAndRestore(false);
  else
    ShowDropDown(true);
  SetFocus();
}

void CZetComboBox::OnKeyDown(UINT key, UINT, UINT) {
  lastKey_ = key;
  const bool open = GetDroppedState();
  if (key == VK_RETURN) {
    if (!open) {
      ShowDropDown(true);
      return;
    }
    ShowDropDown(false);
    // Return accepts the current selection, and the parent is told in the usual form: control id
    // in the low word, notification in the high word.
    if (CWnd* parent = GetParent())
      parent->SendMessage(WM_COMMAND, WPARAM(uint32_t(GetDlgCtrlID()) | uint32_t(CBN_SELENDOK) << 16),
                          LPARAM(m_hWnd));
    return;
  }
  if (key == VK_ESCAPE && open) {
    closeAndRestore(true);
    return;
  }
  // The first arrow press opens the list and leaves the selection alone; later ones reach the
  // default handling and move it.
  if ((key == VK_UP || key == VK_DOWN) && !open) {
    ShowDropDown(true);
    return;
  }
  Default();
}

bool CZetComboBox::PreTranslateMessage(MSG* msg) {
  const bool keyMessage = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP;
  const bool forUs = msg->hwnd == m_hWnd || (edit_ && msg->hwnd == edit_->m_hWnd);
  if (keyMessage && forUs) {
    const UINT key = UINT(msg->wParam);
    // Escape is claimed while any list in the process is open, so otherwise it stays with the
    // dialog. The range covers the four arrow keys.
    const bool ours = key == VK_RETURN || (key == VK_ESCAPE && isAnyListOpen()) || (key >= VK_LEFT && key <= VK_DOWN);
    if (ours) {
      // Return on a closed list stays the dialog's unless it opens lists.
      if (key == VK_RETURN && msg->message == WM_KEYDOWN && !GetDroppedState() && !returnOpensList_) return false;
      // Sent to the combo even when the edit has the focus, so that OnKeyDown decides; returning
      // true keeps the dialog from handling the key as well.
      SendMessage(msg->message, msg->wParam, msg->lParam);
      return true;
    }
  }
  return CComboBox::PreTranslateMessage(msg);
}

bool CZetComboBox::OnDropDownReflect() {
  // A repeated notification must not count or pause twice, since close-up undoes it once.
  if (!listOpen_) {
    listOpen_ = true;
    ++g_openLists;
    // The open list covers the field application's 3D view, and the busy
    // indicator must not cover the list.
    PostPause3D(0);
    busyWithdrawn_ = CWaitCursor::withdrawRequest();
  }
  const int itemHeight = int(SendMessage(CB_GETITEMHEIGHT, 0));
  if (g_firstItemHeight == 0) g_firstItemHeight = itemHeight;
  // Worked from the remembered height, not the current one, so reopening does not enlarge the
  // items again: 15 gives 25, and at the next opening 25 already matches.
  const int wanted = g_firstItemHeight * 5 / 3;
  if (wanted > 0 && wanted != itemHeight) SetItemHeight(0, UINT(wanted));
  savedSelection_ = GetCurSel();
  if (widenList_) {
    CDC* dc = GetDC();
    if (dc) {
      HGDIOBJ font = HGDIOBJ(SendMessage(WM_GETFONT));
      HGDIOBJ previous = font ? dc->SelectObject(font) : nullptr;
      int widest = 0;
      const int count = std::min(GetCount(), kMeasuredItems);
      CString text;
      for (int i = 0; i < count; ++i) {
        getItemText(i, text);
        if (!text.IsEmpty()) widest = std::max(widest, int(dc->GetTextExtent(text.c_str(), text.GetLength()).cx));
      }
      if (previous) dc->SelectObject(previous);
      ReleaseDC(dc);
      // One and a half scroll bar widths leave room for the bar and a margin: 100 pixels of text
      // and a 16-pixel bar make 124. The list is widened to this but not narrowed.
      const int width = widest + getSystemMetrics(SM_CXVSCROLL) * 3 / 2;
      if (width > int(SendMessage(CB_GETDROPPEDWIDTH))) SendMessage(CB_SETDROPPEDWIDTH, WPARAM(width));
    }
  }
  return false;  // the parent hears of it too
}

bool CZetComboBox::OnCloseUpReflect() {
  if (listOpen_) {
    listOpen_ = false;
    --g_openLists;
    PostResume3D();
    CWaitCursor::restoreRequest(busyWithdrawn_);
    busyWithdrawn_ = false;
  }
  return false;
}

HBRUSH CZetComboBox::CtlColor(CDC* dc, UINT) {
  dc->SetTextColor(getThemeColor(kTextColour));
  dc->SetBkColor(getThemeColor(kBackgroundColour));
  dc->SetBkMode(OPAQUE);
  // The brush stays owned by the combo; the caller uses it without deleting it.
  return brush_;
}

// The field's edit and the list ask the combo for their colours.
HBRUSH CZetComboBox::OnCtlColor(CDC* dc, CWnd*, UINT kind) { return CtlColor(dc, kind); }

void CZetComboBox::OnPaint() {
  // The default painting goes first, as it would otherwise cover the frame.
  Default();
  if (frameByEmptiness_)
    drawControlBorder(this, GetWindowTextLength() == 0, false);
  else
    drawWindowFrame(this, getThemeColor(kFrameColour));
}

}  // namespace zet::ui

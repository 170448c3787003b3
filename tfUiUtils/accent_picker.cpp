#include "tfUiUtils/accent_picker.h"

#include <algorithm>

#include "os/ui/controls/control_messages.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"
#include "tfUiUtils/dialog_flags.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/layout.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/zet_button.h"

namespace zet::ui {

using namespace zet::os;

namespace {

UINT pickerTemplate() {
  const uint32_t type = getScreenType();
  return static_cast<UINT>(kAccentPickerTemplates[type < 4 ? type : 0]);
}

}  // namespace

IMPLEMENT_DYNAMIC(CAccentPickerDlg, CDialog)

CAccentPickerDlg::CAccentPickerDlg(std::vector<CString> variants, const RECT& key, CWnd* parent)
    : CDialog(pickerTemplate(), parent, findResourceModule("toolkit")), variants_(std::move(variants)), key_(key) {
  if (variants_.size() > static_cast<size_t>(kAccentButtonCount)) variants_.resize(kAccentButtonCount);
}

CAccentPickerDlg::~CAccentPickerDlg() {
  if (m_hWnd) DestroyWindow();
  deletePendingButtons();
  if (font_) deleteObject(font_);
}

bool CAccentPickerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Its taps are typed letters, as the keyboard's are: not for the log.
  setDialogClicksUnlogged(m_hWnd, true);
  // The variants look like the keyboard's keys.
  for (HWND child : childWindows(m_hWnd)) {
    if (CWnd::FromHandlePermanent(child)) continue;
    auto* button = new CZetAutoButton;
    if (!button->SubclassWindow(child)) delete button;
  }
  HWND first = getDlgItem(m_hWnd, kAccentButtonFirst);
  HWND close = getDlgItem(m_hWnd, IDCANCEL);
  if (!first) return true;
  const RECT cell = rectInClient(m_hWnd, first);
  const int gap = cell.left;
  const int height = cell.bottom - cell.top;
  RECT outer{};
  RECT client{};
  getWindowRect(m_hWnd, &outer);
  getClientRect(m_hWnd, &client);
  const int frameX = (outer.right - outer.left) - client.right;
  const int frameY = (outer.bottom - outer.top) - client.bottom;
  const RECT screen = getFullScreenRect();
  // A letter with many variants ("a") narrows its keys to stay on the screen.
  const int keys = std::min(static_cast<int>(variants_.size()), kAccentButtonCount) + (close ? 1 : 0);
  const int room = (static_cast<int>(screen.right) - frameX - gap) / std::max(1, keys) - gap;
  const int width = std::max(1, std::min(static_cast<int>(cell.right - cell.left), room));
  LOGFONT lf = getDialogLogFont();
  lf.lfHeight = -std::max(8, height * 5 / 10);
  font_ = createFontIndirect(lf);
  // The variants side by side, then the close key; unused buttons go.
  int x = gap;
  for (int i = 0; i < kAccentButtonCount; ++i) {
    HWND button = getDlgItem(m_hWnd, kAccentButtonFirst + i);
    if (!button) continue;
    if (i >= static_cast<int>(variants_.size())) {
      showWindow(button, SW_HIDE);
      continue;
    }
    setWindowText(button, variants_[static_cast<size_t>(i)].c_str());
    sendMessage(button, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
    moveWindow(button, x, cell.top, width, height, false);
    x += width + gap;
  }
  if (close) {
    moveWindow(close, x, cell.top, width, height, false);
    x += width + gap;
  }
  // Frame included, the picker is as wide as its keys and placed above
  // the held key (below it when there is no room), inside the screen.
  const int totalWidth = x + frameX;
  const int totalHeight = cell.bottom + cell.top + frameY;
  int left = (key_.left + key_.right) / 2 - totalWidth / 2;
  left = std::max(0, std::min(left, static_cast<int>(screen.right) - totalWidth));
  int top = key_.top - totalHeight;
  if (top < 0) top = std::min(static_cast<int>(key_.bottom), static_cast<int>(screen.bottom) - totalHeight);
  setWindowPos(m_hWnd, 0, left, std::max(0, top), totalWidth, totalHeight, SWP_NOZORDER);
  return true;
}

// Enter chooses the variant the focus is on: the dialog's own default, for
// buttons it draws itself, would dismiss the picker.
bool CAccentPickerDlg::PreTranslateMessage(MSG* msg) {
  const HWND focus = getFocus();
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && focus && isChild(m_hWnd, focus)) {
    sendMessage(focus, BM_CLICK, 0, 0);
    return true;
  }
  return CDialog::PreTranslateMessage(msg);
}

bool CAccentPickerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = static_cast<int>(LOWORD(wParam));
  const int index = id - kAccentButtonFirst;
  if (HIWORD(wParam) == BN_CLICKED && index >= 0 && index < static_cast<int>(variants_.size())) {
    choice_ = variants_[static_cast<size_t>(index)];
    EndDialog(IDOK);
    return true;
  }
  return CDialog::OnCommand(wParam, lParam);
}

}  // namespace zet::ui

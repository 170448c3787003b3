#include "tfUiUtils/message_box_dlg.h"

#include <algorithm>
#include <mutex>

#include "core/log.h"
#include "core/tic_timer.h"
#include "core/translation_table.h"
#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/region.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "tfUiUtils/layout.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/toolkit_resources.h"
#include "tfUiUtils/wait_cursor.h"
#include "tfUiUtils/zet_label.h"

namespace zet::ui {
namespace {

using namespace os;

// The style's parts.
constexpr uint32_t kTypeMask = 0xF;
constexpr uint32_t kIconMask = 0xF0;
constexpr uint32_t kDefaultMask = 0xF00;
constexpr uint32_t kDefaultSecond = 0x100;
constexpr uint32_t kDefaultThird = 0x200;

void use(MessageBoxButton& button, const char* caption, int result, bool isDefault = false) {
  button.caption = core::translate(caption);
  button.result = result;
  button.shown = kButtonShown;
  button.isDefault = isDefault;
}

// 0, 0x100, 0x200 pick the first, second or third; `other` for anything else.
int defaultIndexOf(uint32_t style, int other) {
  switch (style & kDefaultMask) {
    case 0:
      return 0;
    case kDefaultSecond:
      return 1;
    case kDefaultThird:
      return 2;
    default:
      return other;
  }
}

void layoutYesNo(MessageBoxButtonLayout& layout, uint32_t style, bool yesToAll, bool noToAll) {
  auto& b = layout.buttons;
  int yes = 3;
  int no = 4;
  if (yesToAll && noToAll) {
    use(b[0], "Yes to All", IDYESTOALL);
    use(b[2], "No to All", IDNOTOALL);
    layout.alignFirstAndThird = true;
  } else if (yesToAll || noToAll) {
    if (yesToAll) use(b[0], "Yes to All", IDYESTOALL);
    if (noToAll) use(b[0], "No to All", IDNOTOALL);
    yes = 1;
    no = 2;
  }
  const bool noIsDefault = (style & kDefaultMask) == kDefaultSecond;
  use(b[yes], "Yes", IDYES, !noIsDefault);
  use(b[no], "No", IDNO, noIsDefault);
  layout.focus = noIsDefault ? no : yes;
}

}  // namespace

MessageBoxButtonLayout layoutMessageBoxButtons(uint32_t style, bool yesToAll, bool noToAll) {
  MessageBoxButtonLayout layout;
  auto& b = layout.buttons;
  const bool second = (style & kDefaultMask) == kDefaultSecond;
  switch (style & kTypeMask) {
    case 0:
      use(b[1], "Close", IDOK, true);
      break;
    case 1:
      use(b[3], "Ok", IDOK, !second);
      use(b[4], "Cancel", IDCANCEL, second);
      break;
    case 2: {
      use(b[0], "Abort", IDABORT);
      use(b[1], "Retry", IDRETRY);
      use(b[2], "Ignore", IDIGNORE);
      b[defaultIndexOf(style, 0)].isDefault = true;
      break;
    }
    case 3: {
      use(b[0], "Yes", IDYES);
      use(b[1], "No", IDNO);
      use(b[2], "Cancel", IDCANCEL);
      if (yesToAll) use(b[3], "Yes to All", IDYESTOALL);
      if (noToAll) use(b[4], "No to All", IDNOTOALL);
      const int chosen = defaultIndexOf(style, 0);
      b[chosen].isDefault = true;
      layout.focus = chosen;
      if (!noToAll) {
        b[2].isDefault = true;
        layout.focus = 2;
      }
      return layout;
    }
    case 4:
      layoutYesNo(layout, style, yesToAll, noToAll);
      return layout;
    case 5: {
      const bool anyDefault = (style & kDefaultMask) != 0;
      use(b[3], "Retry", IDRETRY, !anyDefault);
      use(b[4], "Cancel", IDCANCEL, anyDefault);
      break;
    }
    case 7: {
      use(b[0], "Append", IDAPPEND);
      use(b[1], "Overwrite", IDOVERWRITE);
      use(b[2], "Cancel", IDCANCEL);
      b[defaultIndexOf(style, 2)].isDefault = true;
      break;
    }
    default:
      // No button: only Cancel or closing ends the box.
      return layout;
  }
  for (int i = 0; i < kMsgBoxButtonCount; ++i) {
    if (b[i].isDefault) {
      layout.focus = i;
      break;
    }
  }
  return layout;
}

int messageBoxIconControl(uint32_t style) {
  switch (style & kIconMask) {
    case 0x10:
      return kMsgBoxIconStop;
    case 0x20:
      return kMsgBoxIconQuestion;
    case 0x30:
      return kMsgBoxIconExclamation;
    case 0x40:
      return kMsgBoxIconInformation;
    default:
      return 0;
  }
}

int messageBoxBeep(uint32_t style) {
  if (style == 0xFFFFFFFFu) return -1;
  const uint32_t icon = style & kIconMask;
  return icon >= 0x10 && icon <= 0x40 ? static_cast<int>(icon) : 0;
}

namespace {

struct Beeps {
  std::mutex lock;
  std::vector<int> made;
};

Beeps& beeps() {
  static Beeps instance;
  return instance;
}

// Enough for any test; older beeps go first.
constexpr size_t kBeepsKept = 64;

}  // namespace

void messageBeep(int type) {
  Beeps& b = beeps();
  std::lock_guard<std::mutex> guard(b.lock);
  if (b.made.size() >= kBeepsKept) b.made.erase(b.made.begin());
  b.made.push_back(type);
}

std::vector<int> takeMessageBeeps() {
  Beeps& b = beeps();
  std::lock_guard<std::mutex> guard(b.lock);
  std::vector<int> made;
  made.swap(b.made);
  return made;
}

CString escapeAmpersands(const CString& text) {
  CString escaped(text);
  escaped.Replace(u"&", u"&&");
  return escaped;
}

// --- the dialog --------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMessageBoxDlg, CDlgBase)
  ON_WM_TIMER()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CMessageBoxDlg::CMessageBoxDlg(HWND owner, const CString& text, const CString& caption, uint32_t style,
                               uint32_t timeoutMs, bool yesToAll, bool noToAll, bool deleteOnDestroy)
    : CDlgBase(withToolkitResources(templateRecord())),
      m_owner(owner),
      m_text(text),
      m_caption(caption),
      m_style(style),
      m_timeout(timeoutMs),
      m_yesToAll(yesToAll),
      m_noToAll(noToAll),
      m_deleteOnDestroy(deleteOnDestroy) {
  // The base took the toolkit's module as the box's own; the caller's
  // current module comes back.
  restoreResourcesAfterBase();
  m_hResource = findResourceModule("toolkit");
  // No Back key and no Cancel on the left: Cancel sits on the right key.
  setCancelOnRightKey();
  disableBackSoftKey();
}

CMessageBoxDlg::~CMessageBoxDlg() { killTimers(); }

// The box's templates and key bitmaps are the toolkit's whatever module the
// caller works with (the ids of the modules collide).
DialogIdRecord CMessageBoxDlg::templateRecord() {
  return makeDialogIdRecord(kMessageBoxDialogIds[0], kMessageBoxDialogIds[1], kMessageBoxDialogIds[2],
                            kMessageBoxDialogIds[3]);
}

uint32_t CMessageBoxDlg::templateId() { return dialogIdForScreen(templateRecord()); }

intptr_t CMessageBoxDlg::DoModal() {
  m_lpszTemplateName = templateId();
  if (!makeOwnedWindow()) return -1;
  // The box waits for the user, as every modal dialog of the toolkit.
  const bool busyWithdrawn = CWaitCursor::withdrawRequest();
  const intptr_t result = runModalDialog(m_hWnd, false);
  CWaitCursor::restoreRequest(busyWithdrawn);
  return result == -1 && m_result ? m_result : result;
}

bool CMessageBoxDlg::createModeless() {
  m_modeless = true;
  m_lpszTemplateName = templateId();
  if (!makeOwnedWindow()) return false;
  ShowWindow(SW_SHOW);
  return true;
}

bool CMessageBoxDlg::OnInitDialog() {
  if (m_extraText.IsEmpty()) disableMenuSoftKey();
  // The template's own size, before the base makes the box cover the screen.
  RECT templateClient;
  GetClientRect(&templateClient);
  CDlgBase::OnInitDialog();
  // On a screen of another size the base has already scaled the controls
  // to the box's new client area.
  if (isScalableDisplay()) GetClientRect(&templateClient);
  m_beep = messageBoxBeep(m_style);
  if (m_beep) messageBeep(m_beep);
  SetWindowText(m_caption.c_str());
  SetDlgItemText(kMsgBoxText, m_text.c_str());
  showIcon();
  m_layout = layoutMessageBoxButtons(m_style, m_yesToAll, m_noToAll);
  applyButtons();
  placeControls(SIZE{templateClient.right, templateClient.bottom});
  if (m_timeout > 0) {
    m_timerTarget = windowHandle();
    if (m_timerTarget) core::TicTimer::setTimer(m_timerTarget, kMsgBoxTimeoutTimer, m_timeout);
    releaseCapture();
  }
  if (m_lockButtons && m_timeout > 0) {
    setButtonsLocked(true);
    if (m_timerTarget) core::TicTimer::setTimer(m_timerTarget, kMsgBoxUnlockTimer, kMsgBoxLockMs);
  }
  // The focus is placed here, not by the dialog's first control.
  return false;
}

void CMessageBoxDlg::showIcon() {
  const int icon = messageBoxIconControl(m_style);
  for (int id : {kMsgBoxIconStop, kMsgBoxIconInformation, kMsgBoxIconQuestion, kMsgBoxIconExclamation}) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(id == icon ? SW_SHOW : SW_HIDE);
  }
  if (!icon) return;
  static const struct {
    int control;
    const char* name;
  } kIcons[] = {{kMsgBoxIconStop, "icon_stop"},
                {kMsgBoxIconInformation, "icon_information"},
                {kMsgBoxIconQuestion, "icon_question"},
                {kMsgBoxIconExclamation, "icon_exclamation"}};
  // Icons come in two sizes; screens of twice the usual dpi take the large one.
  const char* size = getLogicalDpi().x >= 144 ? "_64" : "_32";
  for (const auto& entry : kIcons) {
    if (entry.control != icon) continue;
    HBITMAP image = loadBitmap(m_hResource, (std::string(entry.name) + size).c_str());
    if (!image) {
      core::logNarrow("Message box icon %s%s is missing", entry.name, size);
      return;
    }
    HGDIOBJ old = reinterpret_cast<HGDIOBJ>(SendDlgItemMessage(icon, STM_SETIMAGE, IMAGE_ICON,
                                                               reinterpret_cast<LPARAM>(image)));
    if (old) deleteObject(old);
  }
}

bool CMessageBoxDlg::makeOwnedWindow() {
  // The desktop stands for "no owner": a modal run must not disable it.
  const bool ownerUsable = m_owner && m_owner != getDesktopWindow() && isWindow(m_owner);
  const bool made = Create(m_lpszTemplateName, ownerUsable ? CWnd::FromHandle(m_owner) : nullptr);
  // The owner's object is a temporary one of this thread; it is not kept.
  m_pParentWnd = nullptr;
  return made;
}

void CMessageBoxDlg::applyButtons() {
  for (int i = 0; i < kMsgBoxButtonCount; ++i) {
    const MessageBoxButton& button = m_layout.buttons[i];
    CWnd* control = GetDlgItem(kMsgBoxFirstButton + i);
    if (!control) continue;
    if (button.shown != kButtonShown) {
      control->ModifyStyle(WS_TABSTOP | BS_DEFPUSHBUTTON, 0);
      control->ShowWindow(SW_HIDE);
      continue;
    }
    control->SetWindowText(escapeAmpersands(button.caption).c_str());
    control->ModifyStyle(BS_DEFPUSHBUTTON, WS_TABSTOP | (button.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
    control->ShowWindow(SW_SHOW);
  }
  if (CWnd* check = GetDlgItem(kMsgBoxCheckBox)) {
    check->ShowWindow(m_showCheckBox ? SW_SHOW : SW_HIDE);
    check->ModifyStyle(m_showCheckBox ? 0 : WS_TABSTOP, m_showCheckBox ? WS_TABSTOP : 0);
    CheckDlgButton(kMsgBoxCheckBox, 0);
    m_checked = false;
  }
  if (CWnd* extra = GetDlgItem(kMsgBoxExtraText)) {
    extra->SetWindowText(m_extraText.c_str());
    extra->ShowWindow(m_extraText.IsEmpty() ? SW_HIDE : SW_SHOW);
  }
  if (m_layout.focus >= 0) {
    if (CWnd* focus = GetDlgItem(kMsgBoxFirstButton + m_layout.focus)) GotoDlgCtrl(focus);
  }
}

namespace {

void placeChild(CWnd* parent, int id, const RECT& r) {
  if (CWnd* child = parent->GetDlgItem(id)) child->MoveWindow(r, false);
}

bool shownButton(const MessageBoxButtonLayout& layout, int index) {
  return layout.buttons[index].shown == kButtonShown;
}

}  // namespace

// The template holds every control at its largest and for its nominal
// size; the box moves them to fit the screen and what it shows: the rows of
// buttons stay at the bottom and spread across the width, without an icon
// the text takes the icon's place, and the text reaches down to whatever
// is shown below it.
void CMessageBoxDlg::placeControls(SIZE templateClient) {
  RECT client;
  GetClientRect(&client);
  const int dx = client.right - templateClient.cx;
  const int dy = client.bottom - templateClient.cy;
  const auto spread = [&](int x) { return templateClient.cx > 0 ? x * client.right / templateClient.cx : x; };
  RECT buttons[kMsgBoxButtonCount];
  for (int i = 0; i < kMsgBoxButtonCount; ++i) {
    RECT r = rectInClient(m_hWnd, getDlgItem(m_hWnd, kMsgBoxFirstButton + i));
    r.left = spread(r.left);
    r.right = spread(r.right);
    r.top += dy;
    r.bottom += dy;
    buttons[i] = r;
  }
  // The gap the template leaves between its rows, kept between every part.
  const int gap = buttons[3].top - buttons[0].bottom;
  RECT text = rectInClient(m_hWnd, getDlgItem(m_hWnd, kMsgBoxText));
  text.right += dx;
  // On a screen where the template's top rows lie under the soft-key bar's
  // band, the icon and the text start below it.
  const RECT icon = rectInClient(m_hWnd, getDlgItem(m_hWnd, kMsgBoxIconStop));
  const int down = std::max(0, contentTopBelowBar() - static_cast<int>(std::min(text.top, icon.top)));
  if (down > 0) {
    for (int id : {kMsgBoxIconStop, kMsgBoxIconInformation, kMsgBoxIconQuestion, kMsgBoxIconExclamation}) {
      placeChild(this, id, offsetRect(rectInClient(m_hWnd, getDlgItem(m_hWnd, id)), 0, down));
    }
    text.top += down;
  }
  if (!messageBoxIconControl(m_style)) {
    text.left = 1;
    text.right = client.right - 10;
  }
  const bool lowUsed = shownButton(m_layout, 3) || shownButton(m_layout, 4);
  const bool highUsed = shownButton(m_layout, 0) || shownButton(m_layout, 1) || shownButton(m_layout, 2);
  // With the lower row empty, the upper row moves down into its place.
  const int shift = lowUsed ? 0 : buttons[3].top - buttons[0].top;
  for (int i = 0; i < 3; ++i) {
    RECT& r = buttons[i];
    if (m_layout.alignFirstAndThird && i != 1) {
      const RECT& below = buttons[i == 0 ? 3 : 4];
      r.left = below.left;
      r.right = below.right;
    }
    r.top += shift;
    r.bottom += shift;
  }
  for (int i = 0; i < kMsgBoxButtonCount; ++i) placeChild(this, kMsgBoxFirstButton + i, buttons[i]);
  int bottom = highUsed ? buttons[0].top : (lowUsed ? buttons[3].top : client.bottom);
  // The check box and the extra text stack up from the buttons.
  for (int id : {kMsgBoxCheckBox, kMsgBoxExtraText}) {
    const bool shown = id == kMsgBoxCheckBox ? m_showCheckBox : !m_extraText.IsEmpty();
    if (!shown) continue;
    RECT r = rectInClient(m_hWnd, getDlgItem(m_hWnd, id));
    r.right += dx;
    const int height = r.bottom - r.top;
    r.bottom = bottom - gap;
    r.top = r.bottom - height;
    placeChild(this, id, r);
    bottom = r.top;
  }
  text.bottom = std::max(text.top, bottom - gap);
  placeChild(this, kMsgBoxText, text);
}

void CMessageBoxDlg::setButtonsLocked(bool locked) {
  m_locked = locked;
  for (int i = 0; i < kMsgBoxButtonCount; ++i) {
    if (shownButton(m_layout, i)) {
      if (CWnd* control = GetDlgItem(kMsgBoxFirstButton + i)) control->EnableWindow(!locked);
    }
  }
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->EnableWindow(!locked);
  if (!locked && m_layout.focus >= 0) {
    if (CWnd* focus = GetDlgItem(kMsgBoxFirstButton + m_layout.focus)) GotoDlgCtrl(focus);
  }
}

bool CMessageBoxDlg::PreTranslateMessage(MSG* msg) {
  // Enter answers with the button the focus ring is on, as Space does: a
  // user who moved the ring to No has declined. With the focus elsewhere
  // (the check box) it answers with the default button.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && (msg->hwnd == m_hWnd || IsChild(CWnd::FromHandle(msg->hwnd)))) {
    if (!pressFocusedPushButton()) OnOK();
    return true;
  }
  return CDlgBase::PreTranslateMessage(msg);
}

bool CMessageBoxDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (id >= kMsgBoxFirstButton && id < kMsgBoxFirstButton + kMsgBoxButtonCount && code == BN_CLICKED) {
    const MessageBoxButton& button = m_layout.buttons[id - kMsgBoxFirstButton];
    if (button.shown == kButtonShown && !m_locked) finish(button.result);
    return true;
  }
  if (id == kMsgBoxCheckBox && code == BN_CLICKED) {
    // The toolkit's check box turns itself over when the click reaches it.
    CDlgBase::OnCommand(wParam, lParam);
    m_checked = IsDlgButtonChecked(kMsgBoxCheckBox) == BST_CHECKED;
    return true;
  }
  return CDlgBase::OnCommand(wParam, lParam);
}

void CMessageBoxDlg::OnOK() {
  if (m_locked) return;
  for (const MessageBoxButton& button : m_layout.buttons) {
    if (button.shown == kButtonShown && button.isDefault) {
      finish(button.result);
      return;
    }
  }
}

void CMessageBoxDlg::OnCancel() {
  if (m_locked) return;
  finish(IDCANCEL);
}

void CMessageBoxDlg::finish(int result) {
  if (m_result) return;
  m_result = result;
  killTimers();
  // A modal box ends through its close, on its own loop.
  if (m_modeless) {
    endBox();
  } else {
    PostMessage(WM_CLOSE);
  }
}

void CMessageBoxDlg::endBox() {
  EndDialog(m_result);
  // The filtered loop sees the result and destroys the box; a box that owns
  // itself goes at once, so that it is not left hidden forever.
  if (m_modeless && m_deleteOnDestroy) DestroyWindow();
}

void CMessageBoxDlg::OnClose() {
  if (!m_result && m_locked) return;
  if (!m_result) {
    // Closed without an answer (the soft key, the X window): Cancel.
    m_result = IDCANCEL;
    killTimers();
  }
  endBox();
}

void CMessageBoxDlg::OnTimer(uintptr_t id) {
  if (id == kMsgBoxTimeoutTimer) {
    // Unanswered in time: the box ends as by OK, with OK's value.
    if (m_timerTarget) core::TicTimer::killTimer(m_timerTarget, kMsgBoxTimeoutTimer);
    m_locked = false;
    finish(IDOK);
  } else if (id == kMsgBoxUnlockTimer) {
    if (m_timerTarget) core::TicTimer::killTimer(m_timerTarget, kMsgBoxUnlockTimer);
    setButtonsLocked(false);
  } else {
    CDlgBase::OnTimer(id);
  }
}

void CMessageBoxDlg::killTimers() {
  if (!m_timerTarget) return;
  core::TicTimer::killTimer(m_timerTarget, kMsgBoxTimeoutTimer);
  core::TicTimer::killTimer(m_timerTarget, kMsgBoxUnlockTimer);
}

void CMessageBoxDlg::OnDestroy() {
  killTimers();
  // The icon's image is ours unless the toolkit's static that wraps the
  // control owns it.
  const int iconId = messageBoxIconControl(m_style);
  if (CWnd* icon = iconId ? GetDlgItem(iconId) : nullptr) {
    auto* owner = dynamic_cast<CZetStatic*>(CWnd::FromHandlePermanent(icon->m_hWnd));
    if (!owner || !owner->ownsImage()) {
      HGDIOBJ image = reinterpret_cast<HGDIOBJ>(icon->SendMessage(STM_SETIMAGE, IMAGE_ICON, 0));
      if (image) deleteObject(image);
    }
  }
  CDlgBase::OnDestroy();
}

void CMessageBoxDlg::PostNcDestroy() {
  if (m_deleteOnDestroy) delete this;
}

}  // namespace zet::ui

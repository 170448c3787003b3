/*
 * Runs a dialog from creation to close: it places the soft keys, routes the hardware keys, paints,
 * and lays the window out again when the screen type changes. The init message runs OnInitDialog,
 * which places and attaches the keys; then the controls are wrapped, the menu is built, and a
 * timer starts the deferred part. The key flags are only stored by their setters and read during
 * this course. OnOK and OnCancel wait while registered child dialogs are open, and the last
 * child's farewell finishes the close.
 */
#include "tfUiUtils/dlg_base.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/message_hooks.h"
#include "core/translation_table.h"
#include "os/ui/controls/common_controls.h"
#include "os/ui/controls/control_messages.h"
#include "os/ui/controls/listview.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/present/utf8.h"
#include "tfUiUtils/check_button.h"
#include "tfUiUtils/control_wrapping.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/layout.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/shell_utils.h"
#include "tfUiUtils/soft_key_bar.h"
#include "tfUiUtils/theme.h"
#include "tfUiUtils/translatable_window.h"
#include "tfUiUtils/wait_cursor.h"
#include "tfUiUtils/window_utils.h"
#include "tfUiUtils/zet_button.h"

namespace zet::ui {
namespace {

constexpr char kLeftKey = 'Y';
constexpr char kRightKey = 'Z';
constexpr char kMenuKeyLetter = 'A';
// Letters of the bar's slots, for finding the key windows.
constexpr char kSlotLetters[] = "ABCDEFGHIRSTUVWXYZ";
// WM_SYSKEY* with this bit come from Alt; the dialog leaves them alone.
constexpr os::LPARAM kContextBit = 1 << 29;
constexpr os::UINT kDeviceKey = 135;
constexpr os::UINT kNumpadAdd = 107;
constexpr os::UINT kNumpadSubtract = 109;

// One setting covers the whole process. A dialog looks at it when its activation changes and when
// the device key arrives, and refreshes slot 'R' only if it is on.
std::atomic<bool> keyboardKey{false};

std::string utf8(const CString& text) { return os::utf8FromUtf16(std::u16string(static_cast<const char16_t*>(text))); }

// The wizard's blank dialog is told synchronously; the class is the
// wizard's, so it is known by name.
bool isBlankDialog(const os::CWnd* wnd) {
  if (!wnd) return false;
  // Walks up the base classes, so a class derived from the blank dialog counts as one too.
  for (const os::CRuntimeClass* c = wnd->GetRuntimeClass(); c; c = c->m_pBaseClass) {
    if (std::strcmp(c->m_lpszClassName, "CBlankDlg") == 0) return true;
  }
  return false;
}

CString windowTitle(os::HWND hwnd) { return CString(os::windowText(hwnd).c_str()); }

// The name of the module whose templates the dialog uses; empty when it is
// not one of the registered modules.
const char* moduleName(os::HINSTANCE instance) {
  // The name must lead back to this very instance; a module that is not registered, or whose name
  // another one holds, yields an empty name.
  if (!instance || !instance->name || os::findResourceModule(instance->name) != instance) return "";
  return instance->name;
}

// Some keys arrive as system keys without Alt: F10 comes as WM_SYSKEYDOWN with the context bit
// clear and counts as a plain key here, while Alt+Down has the bit set and does not.
bool isKeyDown(const os::MSG& msg) {
  return msg.message == os::WM_KEYDOWN || (msg.message == os::WM_SYSKEYDOWN && !(msg.lParam & kContextBit));
}

bool isKeyUp(const os::MSG& msg) {
  return msg.message == os::WM_KEYUP || (msg.message == os::WM_SYSKEYUP && !(msg.lParam & kContextBit));
}

// The list views of a dialog and their column widths as parts of their
// client width, so that a relayout keeps the proportions. Widths that are
// still those the last relayout set keep that relayout's shares: shares
// taken again from rounded pixels would drift with every turn.
std::vector<CDlgBase::ColumnShares> rememberColumnShares(os::HWND dialog,
                                                         const std::vector<CDlgBase::ColumnShares>& kept) {
  std::vector<CDlgBase::ColumnShares> all;
  for (os::HWND child : os::childWindows(dialog)) {
    if (classifyControl(child) != kControlListView) continue;
    os::RECT client{};
    os::getClientRect(child, &client);
    const int width = client.right - client.left;
    // No shares can be taken of a width of zero, so such a list is left out and its columns are
    // not touched afterwards.
    if (width <= 0) continue;
    CDlgBase::ColumnShares entry{child, {}, {}};
    // The scan ends at the first column that answers no width, and at 64 columns at the latest.
    // With a client width of 240, columns of 80 and 160 give the shares 1/3 and 2/3.
    for (int column = 0; column < 64; ++column) {
      const auto w = os::sendMessage(child, os::LVM_GETCOLUMNWIDTH, static_cast<os::WPARAM>(column), 0);
      if (w <= 0) break;
      entry.widths.push_back(static_cast<int>(w));
      entry.shares.push_back(static_cast<double>(w) / width);
    }
    for (const CDlgBase::ColumnShares& before : kept) {
      // Example of the drift: a share of 1/3 becomes 107 pixels at a width of 320, and 107 / 320
      // would be 0.3344. Equal widths mean that no column was resized since, so the exact share
      // stays.
      if (before.list == child && before.widths == entry.widths) entry.shares = before.shares;
    }
    all.push_back(entry);
  }
  return all;
}

void restoreColumnShares(std::vector<CDlgBase::ColumnShares>& all) {
  for (CDlgBase::ColumnShares& entry : all) {
    if (!os::isWindow(entry.list)) continue;
    os::RECT client{};
    os::getClientRect(entry.list, &client);
    const int width = client.right - client.left;
    for (size_t column = 0; column < entry.shares.size(); ++column) {
      // Rounds to the nearest pixel and keeps the result, because the next rememberColumnShares
      // compares the list's widths with these numbers: 1/3 of 320 is 106.67 and is stored as 107.
      entry.widths[column] = static_cast<int>(entry.shares[column] * width + 0.5);
      os::sendMessage(entry.list, os::LVM_SETCOLUMNWIDTH, column, static_cast<os::LPARAM>(entry.widths[column]));
    }
  }
}

// A font object that does not own the process-wide dialog font.
struct BorrowedFont {
  explicit BorrowedFont(os::HFONT font) { object.Attach(font); }
  // Without the Detach, the destructor of CFont would delete the font that the other dialogs still
  // use.
  ~BorrowedFont() { object.Detach(); }
  os::CFont object;
};

}  // namespace

using os::CDialog;
IMPLEMENT_DYNAMIC(CDlgBase, CDialog)

BEGIN_MESSAGE_MAP(CDlgBase, os::CDialog)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
  ON_WM_SIZE()
  ON_WM_ACTIVATE()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_SETTINGCHANGE()
  ON_COMMAND(kCmdMenuKey, ShowMenuKeyMenu)
  ON_COMMAND(kCmdBack, GoBack)
  ON_COMMAND(kCmdSoftKeyBMenu, OnSoftKeyBMenu)
  ON_COMMAND(kCmdNext, OnNext)
  ON_MESSAGE(kMsgKeyboardClosed, OnKeyboardClosed)
  ON_MESSAGE(kMsgOpenKeyboardFor, OnOpenKeyboardFor)
  ON_MESSAGE(os::WM_INITDIALOG, OnInitDialogMessage)
  ON_MESSAGE(kMsgScreenCheck, OnScreenCheck)
  ON_MESSAGE(kMsgLayoutChanged, OnLayoutChangedMessage)
  ON_MESSAGE(os::WM_HELP, OnHelpMessage)
  ON_MESSAGE(kMsgDialogIdQuery, OnDialogIdQuery)
  ON_MESSAGE(kMsgPageKindQuery, OnPageKindQuery)
  ON_MESSAGE(kMsgEditFocus, OnEditFocus)
  ON_MESSAGE(kMsgRegisterChild, OnRegisterChild)
  ON_MESSAGE(kMsgIgnored41914, OnKeyboardClosed)
END_MESSAGE_MAP()

CDlgBase::CDlgBase(const DialogIdRecord& record, os::CWnd* parent, bool counting)
    : os::CDialog(dialogIdForScreen(record), parent, os::defaultResourceModule()),
      softKeyBar_(std::make_unique<CSoftKeyBar>()),
      painter_(createSkinPainter()),
      counting_(counting),
      record_(record),
      screenType_(getScreenType()),
      resourceInstance_(os::defaultResourceModule()) {
  parentIsDialog_ = parent && parent->IsKindOf(RUNTIME_CLASS(CDialog));
  // Only a parent that already has a window can be told about this child. Its own handle goes
  // along as wParam, by which OnRegisterChild recognises that the message is meant for it.
  if (parent && parent->m_hWnd) {
    registeredParent_ = parent->m_hWnd;
    os::sendMessage(registeredParent_, kMsgRegisterChild, registeredParent_, 1);
  }
}

CDlgBase::~CDlgBase() {
  // The window goes first, while this object can still handle its last messages.
  if (m_hWnd && os::isWindow(m_hWnd)) DestroyWindow();
  // A dialog whose window was never created gets no WM_DESTROY, so its registration is taken back
  // here. OnDestroy zeroes the handle when it has done this, which keeps the parent's count from
  // dropping twice.
  if (registeredParent_) {
    os::sendMessage(registeredParent_, kMsgRegisterChild, registeredParent_, 0);
    registeredParent_ = 0;
  }
  deletePendingButtons();
}

// --- flags ------------------------------------------------------------------

void CDlgBase::setOkSoftKey() {
  okKey_ = true;
  nextKey_ = backA_ = backB_ = secondOkKey_ = cancelKey_ = false;
}

void CDlgBase::setCancelOnRightKey() {
  cancelRight_ = true;
  cancelKey_ = false;
}

void CDlgBase::disableCancelSoftKey() { cancelKey_ = false; }
void CDlgBase::disableBackSoftKey() { backA_ = backB_ = false; }
void CDlgBase::disableMenuSoftKey() { menuKey_ = false; }
void CDlgBase::hideTitleOnSoftKeyBar() { titleOnBar_ = false; }
void CDlgBase::setFullScreen(bool fullScreen) { fullScreen_ = fullScreen; }
// Must be set before the window is created and then left alone: OnInitDialog reads it to push the
// dialog and OnDestroy to remove it.
void CDlgBase::excludeFromDialogStack() { offStack_ = true; }

void CDlgBase::setKeyboardKeyOption(bool on) { keyboardKey.store(on); }
bool CDlgBase::keyboardKeyOption() { return keyboardKey.load(); }
void CDlgBase::setTapKeyboardOption(bool on) { ::zet::ui::setTapTracking(on); }
bool CDlgBase::tapKeyboardOption() { return ::zet::ui::tapTracking(); }

// Anything that is not a CDlgBase, a null pointer included, counts as full screen.
bool ownerUsesFullScreen(os::CWnd* dialog) {
  auto* base = dynamic_cast<CDlgBase*>(dialog);
  return !base || base->fullScreen();
}

// --- the menu of soft key 'A' --------------------------------------------------

int CDlgBase::menuInsertPosition() {
  // Finds the place for a new item so that the separator and Help stay behind it. In the menu {X,
  // Help}, Help is at 1; a separator inserted there moves it to 2, so it is looked up again, the
  // item at 1 proves to be a separator, and 1 is returned. The result -1 means that there is no
  // Help item.
  int help = softKeyBar_->findMenuItem(kMenuKeyLetter, kCmdHelp);
  if (help < 0) return -1;
  softKeyBar_->insertMenuSeparator(kMenuKeyLetter, help);
  help = softKeyBar_->findMenuItem(kMenuKeyLetter, kCmdHelp);
  if (help <= 0) return help;
  os::MENUITEMINFO info;
  info.fMask = os::MIIM_TYPE;
  const bool separator = os::getMenuItemInfo(softKeyBar_->keyMenu(kMenuKeyLetter), static_cast<os::UINT>(help - 1),
                                             true, &info) &&
                         (info.fType & os::MF_SEPARATOR);
  return separator ? help - 1 : help;
}

bool CDlgBase::addMenuItem(const CString& text, os::UINT command) {
  return softKeyBar_->insertMenuItem(kMenuKeyLetter, text, static_cast<int>(command), menuInsertPosition(),
                                     os::MF_STRING);
}

bool CDlgBase::addMenuSeparator() { return softKeyBar_->insertMenuSeparator(kMenuKeyLetter, menuInsertPosition()); }

bool CDlgBase::removeMenuItem(os::UINT command) { return softKeyBar_->removeMenuItem(kMenuKeyLetter, command, true); }

bool CDlgBase::checkMenuItem(os::UINT command, bool checked) {
  return softKeyBar_->checkMenuItem(kMenuKeyLetter, static_cast<int>(command), checked);
}

int CDlgBase::findMenuItem(os::UINT command) {
  return softKeyBar_->findMenuItem(kMenuKeyLetter, static_cast<int>(command));
}

void CDlgBase::addHelpMenuItem() {
  // The menu key must be in its slot already, so this runs after placeSoftKeys; a dialog that got
  // no menu key gets no Help item either.
  if (!softKeyBar_->hasKey(kMenuKeyLetter)) return;
  softKeyBar_->insertMenuSeparator(kMenuKeyLetter, -1);
  softKeyBar_->insertMenuItem(kMenuKeyLetter, core::translate("Help"), kCmdHelp, -1, os::MF_STRING);
}

void CDlgBase::RemoveMenuItemsFrom(int first, int keep) {
  // Help and the separator before it stay with the kept items.
  if (findMenuItem(kCmdHelp) >= 0) keep += 2;
  // With Help present, a keep of 1 has become 3 by now: the kept item, the separator and Help.
  softKeyBar_->removeKeyMenuItemsFrom(kMenuKeyLetter, first, keep);
}

int CDlgBase::addSoftKey(char letter, os::UINT command, uint32_t bitmapId, bool flag) {
  return softKeyBar_->addKeyWithBitmapId(letter, CString(), static_cast<int>(command), static_cast<int>(bitmapId),
                                         flag ? 1 : 0, resourceInstance_);
}

int CDlgBase::addMenuKey(os::UINT command, bool flag) {
  core::ApplicationVariant* variant = core::getApplicationVariant();
  uint32_t bitmap = 0;
  // The key's picture comes from the application variant. Without a variant or a bitmap id no key
  // is added, and the 0 returned says so.
  if (!variant || !variant->menuBitmap(1, bitmap) || !bitmap) return 0;
  return softKeyBar_->addKeyWithMenu(kMenuKeyLetter, CString(), static_cast<int>(command), static_cast<int>(bitmap),
                                     nullptr, flag ? 1 : 0, resourceInstance_);
}

int CDlgBase::addCommandKey(char letter) {
  return addSoftKey(letter, kCmdSoftKey, selectByScreenType(kCommandKeyBitmaps), false);
}

void CDlgBase::SetWindowText(const char16_t* text) {
  os::CWnd::SetWindowText(text);
  // A null text empties the title on the bar.
  if (titleOnBar_) softKeyBar_->setTitle(CString(text ? text : u""));
}

// --- control shortcuts --------------------------------------------------------

os::CWnd* CDlgBase::getItem(int id) {
  os::CWnd* item = GetDlgItem(id);
  // A missing control is logged and answered with null; the shortcuts built on this method then
  // return false, 0 or an empty text.
  if (!item) {
    core::logWide(u"GetDlgItem failed for window:'%s' and ID:%u", static_cast<const char16_t*>(windowTitle(m_hWnd)),
                  static_cast<unsigned>(id));
  }
  return item;
}

bool CDlgBase::setItemText(int id, const CString& text) {
  os::CWnd* item = getItem(id);
  if (!item) return false;
  item->SetWindowText(text);
  return true;
}

// Works on the bare handle and logs nothing when the control is missing, so it suits ids that a
// template may lack. The UTF-8 overload goes through here as well.
bool CDlgBase::setItemTextQuiet(int id, const CString& text) {
  os::HWND item = os::getDlgItem(m_hWnd, id);
  return item && os::setWindowText(item, text);
}

bool CDlgBase::setItemText(int id, const std::string& utf8Text) {
  return setItemTextQuiet(id, CString(os::utf16FromUtf8(utf8Text).c_str()));
}

int CDlgBase::getItemText(int id, char16_t* buffer, int size) {
  os::CWnd* item = getItem(id);
  if (!item || !buffer || size <= 0) return 0;
  return item->GetWindowText(buffer, size);
}

CString CDlgBase::getItemText(int id) {
  os::CWnd* item = getItem(id);
  CString text;
  if (item) item->GetWindowText(text);
  return text;
}

bool CDlgBase::enableItem(int id, bool on) {
  os::CWnd* item = getItem(id);
  if (!item) return false;
  item->EnableWindow(on);
  return true;
}

bool CDlgBase::showItem(int id, bool show) {
  os::CWnd* item = getItem(id);
  if (!item) return false;
  item->ShowWindow(show ? os::SW_SHOW : os::SW_HIDE);
  return true;
}

bool CDlgBase::isItemChecked(int id) {
  os::CWnd* item = getItem(id);
  // The mixed state of a three-state box answers BST_INDETERMINATE and so counts as not checked.
  return item && item->SendMessage(os::BM_GETCHECK) == os::BST_CHECKED;
}

bool CDlgBase::focusItem(int id) {
  os::CWnd* item = getItem(id);
  if (!item) return false;
  // WM_NEXTDLGCTL moves the focus by way of the dialog, which keeps the marking of the default
  // button in step; a bare SetFocus would not. Being posted, it takes effect after the current
  // handler has returned.
  return PostMessage(os::WM_NEXTDLGCTL, item->m_hWnd, 1);
}

// States: 0 enables, 1 disables, 2 hides without changing the enabled state, 3 enables and shows.
// Ids of 0 are skipped, and a null list does nothing.
bool CDlgBase::setItemsState(const int* ids, int count, int state) {
  bool handled = false;
  for (int i = 0; ids && i < count; ++i) {
    if (!ids[i]) continue;
    os::CWnd* item = getItem(ids[i]);
    handled = item != nullptr;
    if (!item) continue;
    switch (state) {
      case 0:
        item->EnableWindow(true);
        break;
      case 1:
        item->EnableWindow(false);
        break;
      case 2:
        item->ShowWindow(os::SW_HIDE);
        break;
      case 3:
        item->EnableWindow(true);
        item->ShowWindow(os::SW_SHOW);
        break;
      default:
        handled = false;
        break;
    }
  }
  return handled;
}

bool CDlgBase::hideItems(const int* ids, int count) { return setItemsState(ids, count, 2); }

int CDlgBase::dialogMessageBox(const CString& text, const CString& caption, uint32_t flags) {
  return showMessageBoxToTopDialog(text, caption, flags);
}

void CDlgBase::useResourcesOf() const {
  if (resourceInstance_) os::setDefaultResourceModule(resourceInstance_);
}

// --- running ---------------------------------------------------------------------

intptr_t CDlgBase::DoModal() {
  m_lpszTemplateName = currentDialogId();
  // The default module of this moment replaces the one from construction and is then used for the
  // template, the key bitmaps and later relayouts.
  if (os::HINSTANCE current = os::defaultResourceModule()) resourceInstance_ = current;
  m_hResource = resourceInstance_;
  os::HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : 0;
  os::HWND parentFocus = os::getFocus();
  // The focus is remembered only if it lies inside the parent. It is posted back after the modal
  // loop if both windows still exist, since whatever ran in the loop may have destroyed them.
  if (!parent || !os::isChild(parent, parentFocus)) parentFocus = 0;
  inModal_ = true;
  modalEnded_ = false;
  // A modal dialog waits for the user: the busy indicator that the work
  // asking it stands for (a page move's checks) must not cover it.
  const bool busyWithdrawn = CWaitCursor::withdrawRequest();
  const intptr_t result = os::CDialog::DoModal();
  CWaitCursor::restoreRequest(busyWithdrawn);
  inModal_ = false;
  if (parent && os::isWindow(parent) && parentFocus && os::isWindow(parentFocus)) {
    os::postMessage(parent, os::WM_NEXTDLGCTL, parentFocus, 1);
  }
  return result;
}

// The order of steps matters. The depth is counted before placeSoftKeys compares it, embedded_ and
// backA_ are settled before the keys are chosen from them, and the keys are placed before the bar
// is attached. An override that needs the keys or the fonts has to call this first.
bool CDlgBase::OnInitDialog() {
  if (counting_) nestingDepth_ = changeDialogDepth(true);
  os::postMessage(os::HWND_BROADCAST, os::WM_CANCELMODE, 0, 0);
  os::CDialog::OnInitDialog();
  core::logNarrow("Dialog %u@%s@%s@", static_cast<unsigned>(currentDialogId()), moduleName(resourceInstance_),
                  utf8(windowTitle(m_hWnd)).c_str());
  windowHandle_ = std::make_shared<CWindowHandle>(m_hWnd);

  if (backForced_) {
    backA_ = true;
    embedded_ = false;
  } else {
    if (!embedded_) embedded_ = IsEmbedded();
    // Back belongs to dialogs with a place in a sequence; a dialog without
    // one (position -1) gets no Back key from the default flag.
    if (position_ < 0) backA_ = false;
  }

  // The client size of the bare template has to be read before makeOwnerFullScreen can change the
  // window; the fitting step needs the size the controls were laid out for.
  os::RECT templateClient{};
  os::getClientRect(m_hWnd, &templateClient);
  softKeyBar_->makeOwnerFullScreen(this, false);
  if (fitBelowBar_ && !isScalableDisplay()) {
    fitTemplateBelowBar(m_hWnd, os::SIZE{templateClient.right, templateClient.bottom});
  }
  if (!offStack_) pushDialog(m_hWnd);
  translateWindow(m_hWnd);

  placeSoftKeys();
  BorrowedFont font(getDialogFont());
  softKeyBar_->attach(this, &font.object, 0);
  applyDialogFont(m_hWnd, dialogFontIsBold(), false);
  // The timer message is delivered by a message loop, so OnDeferredInit runs after the
  // initialisation has returned and not in the middle of it.
  SetTimer(kDeferredInitTimer, 0);
  return true;
}

// Chooses the slots from the flags. The accepting or forward key stands on the right by itself and
// moves to the left when a Cancel flag is set. A dialog without a position that called only
// setOkSoftKey gets OK on 'Z' and no Cancel; one that called setCancelOnRightKey has Cancel on
// 'Z', and its OK goes to 'Y'.
void CDlgBase::placeSoftKeys() {
  auto add = [&](char letter, os::UINT command, const ResourceTriple& bitmaps) {
    const char used = softKeyBar_->addKeyWithBitmapId(letter, CString(), static_cast<int>(command),
                                                      static_cast<int>(selectByScreenType(bitmaps)), 0,
                                                      resourceInstance_);
    // Only keys the bar has taken are recorded, under the letter it answered. reloadKeyArt goes
    // through this list to pick the bitmaps of a new screen type.
    if (used) placedKeys_.emplace_back(used, bitmaps);
  };
  const bool cancelShown = cancelRight_ || cancelKey_;
  if (okKey_) add(cancelShown ? kLeftKey : kRightKey, os::IDOK, kOkKeyBitmaps);
  if (nextKey_) add(cancelShown ? kLeftKey : kRightKey, kCmdNext, kNextKeyBitmaps);
  if (secondOkKey_) add(cancelShown ? kLeftKey : kRightKey, os::IDOK, kOkKeyBitmaps);
  if (cancelRight_) {
    add(kRightKey, os::IDCANCEL, kCancelRightKeyBitmaps);
  } else {
    if (position_ >= 0 && embedded_) {
      add(kRightKey, kCmdBack, kCancelRightKeyBitmaps);
    } else if (position_ >= 0 || ((backA_ || backB_) && !softKeyBar_->hasKey(kRightKey))) {
      add(kRightKey, kCmdBack, kBackKeyBitmaps);
    }
    // Without a position, this flag brings up Cancel only from the third nesting level on. At
    // depth 1 with no other key, the fallback below supplies it instead.
    if (cancelKey_ && (position_ >= 0 || nestingDepth_ >= 3)) {
      add(softKeyBar_->hasKey(kRightKey) ? kLeftKey : kRightKey, os::IDCANCEL, kCancelKeyBitmaps);
    }
  }
  // With both slots empty the user would have no key to leave the dialog, so Cancel is put on the
  // right whatever the flags say.
  if (!softKeyBar_->hasKey(kRightKey) && !softKeyBar_->hasKey(kLeftKey)) {
    add(kRightKey, os::IDCANCEL, kCancelKeyBitmaps);
  }
  if (menuKey_) addMenuKey(kCmdMenuKey, false);
  if (titleOnBar_) softKeyBar_->setTitleSlot('B', windowTitle(m_hWnd));
}

os::LRESULT CDlgBase::OnInitDialogMessage(os::WPARAM, os::LPARAM) {
  const os::LRESULT result = Default();
  // The initialisation just run may have destroyed the window already, and then there are no
  // controls or menu to work on.
  if (!m_hWnd) return result;
  // The template's controls get the toolkit's class for their kind.
  wrapChildControls(m_hWnd);
  // The dialog's own items come first, and Help is appended after them so that it ends the menu.
  OnBuildMenu();
  if (menuKey_) addHelpMenuItem();
  return result;
}

// While child dialogs are registered, the close is only noted and the window hidden.
// OnRegisterChild calls OnOK again when the last child leaves, so an override must cope with
// running a second time. modalEnded_ is set only on the call that really closes.
void CDlgBase::OnOK() {
  if (isSipVisible()) positionInputPanel(m_hWnd, false, 0);
  closeReason_ = kCloseAccepted;
  if (openChildren_ > 0) {
    pendingClose_ = kPendingOk;
    ShowWindow(os::SW_HIDE);
    return;
  }
  modalEnded_ = true;
  os::CDialog::OnOK();
}

// Waits for child dialogs as OnOK does, but the window stays visible meanwhile. The noted close is
// overwritten by a later one, so of OK and Cancel the last wins.
void CDlgBase::OnCancel() {
  if (isSipVisible()) positionInputPanel(m_hWnd, false, 0);
  closeReason_ = kCloseCancelled;
  if (openChildren_ > 0) {
    pendingClose_ = kPendingCancel;
    return;
  }
  modalEnded_ = true;
  os::CDialog::OnCancel();
}

// Counts the open child dialogs: a positive lParam adds one, any other takes one off, never below
// zero. With two children and a pending OK, the first farewell leaves 1 and nothing happens; the
// second reaches 0 and closes the dialog.
os::LRESULT CDlgBase::OnRegisterChild(os::WPARAM wParam, os::LPARAM lParam) {
  if (static_cast<os::HWND>(wParam) != m_hWnd) return 0;
  if (lParam > 0) {
    ++openChildren_;
    return 1;
  }
  if (openChildren_ > 0) --openChildren_;
  if (openChildren_ == 0 && pendingClose_ != kPendingNone) {
    const int pending = pendingClose_;
    // Reset before the call, so that messages handled during OnOK or OnCancel do not start the
    // same close again.
    pendingClose_ = kPendingNone;
    if (pending == kPendingOk) {
      OnOK();
    } else {
      OnCancel();
    }
  }
  return 1;
}

// The window of a modal dialog lives on until the modal loop has unwound, so its handle does not
// tell whether the dialog was closed; modalEnded_ does. Without a modal loop the window itself is
// the answer.
bool CDlgBase::hasClosed() const {
  if (isBlankDialog(this)) return true;
  if (inModal_) return modalEnded_;
  return !m_hWnd || !os::isWindow(m_hWnd);
}

// Without a direct parent the top-level parent is told, unless that is this dialog itself.
// Ordinary owners get the command posted and handle it after the current handler has returned; the
// blank dialog has handled it by the time this returns.
void CDlgBase::notifyOwner(os::UINT command) {
  os::HWND owner = os::getParent(m_hWnd);
  if (!owner) {
    os::CWnd* top = GetTopLevelParent();
    owner = top && top->m_hWnd != m_hWnd ? top->m_hWnd : 0;
  }
  if (!owner) return;
  const os::WPARAM wParam = command;
  if (isBlankDialog(os::CWnd::FromHandlePermanent(owner))) {
    os::sendMessage(owner, os::WM_COMMAND, wParam, static_cast<os::LPARAM>(owner));
  } else {
    os::postMessage(owner, os::WM_COMMAND, wParam, static_cast<os::LPARAM>(owner));
  }
}

void CDlgBase::OnNext() {
  // The low word is IDOK, and the 1 in the high word with no control handle is the form of an
  // accelerator command. The close thus takes the normal command route, overrides included.
  SendMessage(os::WM_COMMAND, 0x10001, 0);
  if (!nextNotifies_) return;
  closeReason_ = kCloseAccepted;
  // The owner is told the dialog went forward, not back.
  notifyOwner(kCmdNext);
}

void CDlgBase::GoBack() {
  const os::HWND self = m_hWnd;
  closeReason_ = kCloseAccepted;
  SendMessage(os::WM_COMMAND, 0x10002, 0);
  // Cancel's own reason would hide that the dialog went back.
  closeReason_ = kCloseAccepted;
  // If open children delayed the close, or an override refused it, the dialog is still there and
  // the owner must not be told to go back.
  if (!hasClosed() || !self) return;
  if (embedded_ && position_ == 0) return;
  notifyOwner(kCmdBack);
}

void CDlgBase::ShowMenuKeyMenu() { softKeyBar_->showKeyMenu(kMenuKeyLetter, 0, false); }

void CDlgBase::OnSoftKeyBMenu() { softKeyBar_->showKeyMenu('B', 2, false); }

// Asks the parents, from the nearest upward, for their dialog id. A positive answer means that a
// dialog surrounds this one; 0, the usual answer of a window that does not know the message, ends
// the search; a negative answer passes the question on to the next parent.
bool CDlgBase::IsEmbedded() {
  for (os::HWND parent = os::getParent(m_hWnd); parent; parent = os::getParent(parent)) {
    const auto answer = static_cast<int32_t>(os::sendMessage(parent, kMsgDialogIdQuery, 0, 0));
    if (answer > 0) return true;
    if (answer == 0) return false;
  }
  return false;
}

os::SIZE CDlgBase::sizeForScreen(os::SIZE portrait, os::SIZE landscape, os::SIZE ic) {
  // The type is read at the time of the call, not from screenType_. Types without a case of their
  // own get the portrait size.
  switch (getScreenType()) {
    case kScreenQvga:
    case kScreenPpcWide:
      return landscape;
    case kScreenIc:
      return ic;
    default:
      return portrait;
  }
}

os::SIZE CDlgBase::GetRequiredSize() { return sizeForScreen({137, 183}, {183, 137}, {315, 166}); }

// Shows in slot 'R' what the key panel answers; a panel that is not there counts as an answer of
// 0. The bitmap is looked for in the dialog's module and then in the toolkit's, and if neither has
// it the slot stays as it is.
void CDlgBase::UpdateKeyboardKey() {
  const os::HWND panel = os::findWindowW(u"KeyPanel Window", nullptr);
  const bool alpha = panel && os::sendMessage(panel, os::WM_COMMAND, 7, 0) != 0;
  const char* name = alpha ? "IDB_ALPHAKEY" : "IDB_TITLEBAR_EMPTY";
  os::HBITMAP bitmap = resourceInstance_ ? os::loadBitmap(resourceInstance_, name) : nullptr;
  if (!bitmap) bitmap = os::loadBitmap(toolkitModule(), name);
  if (bitmap) softKeyBar_->setSlotBitmap('R', bitmap, 100);
}

// --- keys ------------------------------------------------------------------------

int CDlgBase::OnCtrlUpKey() {
  ctrlHeld_ = false;
  return 0;
}

int CDlgBase::OnCtrlDownKey() {
  ctrlHeld_ = false;
  return 0;
}

namespace {

// A button that Enter presses when it has the focus: a push button, or one
// the toolkit draws itself, unless it is drawn as a check box or radio.
bool isPushButton(os::HWND window) {
  const ControlKind kind = classifyControl(window);
  if (kind != kControlPushButton && kind != kControlOwnerDrawnButton) return false;
  const auto* button = dynamic_cast<const CZetButton*>(os::CWnd::FromHandlePermanent(window));
  // A window without a CZetButton object has no drawing kind to ask for, so its window class alone
  // decides.
  if (!button) return true;
  const int drawnAs = button->getKind();
  return drawnAs != kButtonCheckBox && drawnAs != kButtonRadio && drawnAs != kButtonCheckMark;
}

}  // namespace

// Answers the focused button only if it is a visible, enabled descendant that belongs to this
// dialog itself. With 0, Enter goes on to the default commands.
os::HWND CDlgBase::focusedPushButton() const {
  const os::HWND focus = os::getFocus();
  if (!m_hWnd || !focus || !os::isChild(m_hWnd, focus)) return 0;
  if (!os::isWindowVisible(focus) || !os::isWindowEnabled(focus)) return 0;
  if (!isPushButton(focus) && !isSoftKey(focus)) return 0;
  // A button of a dialog inside this one (a page in the wizard's frame) is
  // that dialog's to press.
  for (os::HWND parent = os::getParent(focus); parent != m_hWnd; parent = os::getParent(parent)) {
    if (!parent || classifyControl(parent) == kControlDialog) return 0;
  }
  return focus;
}

// Keys given as pictures are static windows; a key is pressed all the same.
bool CDlgBase::isSoftKey(os::HWND window) const {
  // The window must not be null, since a slot without a key window could match it; the callers
  // check the focus first.
  for (const char* letter = kSlotLetters; *letter; ++letter) {
    if (softKeyBar_->getKeyWindow(*letter) == window) return true;
  }
  return false;
}

namespace {

// Labels, pictures and frames show things; arrows pass them over.
bool takesArrowFocus(os::HWND window) {
  if (!os::isWindowVisible(window) || !os::isWindowEnabled(window)) return false;
  switch (classifyControl(window)) {
    case kControlLabel:
    case kControlImage:
    case kControlRealSizeImage:
    case kControlGroupBox:
    case kControlDialog:
      return false;
    default:
      return true;
  }
}

}  // namespace

// Arrows walk this dialog's controls in their order, across groups, and stop
// at the first and the last: the platform's walk would stay inside one group
// and land on labels. Moving the focus changes no choice; Space does.
bool CDlgBase::moveFocusByArrow(const os::MSG& msg) {
  const os::HWND focus = os::getFocus();
  // Only a focus on a direct child is handled. With the focus inside a nested window or on a soft
  // key, the arrow is left to the default handling.
  if (!focus || os::getParent(focus) != m_hWnd || isSoftKey(focus)) return false;
  os::MSG copy = msg;
  // Asks the control whether it needs the key itself, as an edit does to move its caret. It gets a
  // copy of the message because the pointer handed over is writable.
  const os::LRESULT code = os::sendMessage(focus, os::WM_GETDLGCODE, msg.wParam, reinterpret_cast<os::LPARAM>(&copy));
  if (code & (os::DLGC_WANTARROWS | os::DLGC_WANTALLKEYS | os::DLGC_WANTMESSAGE)) return false;
  std::vector<os::HWND> controls;
  for (os::HWND child : os::childWindows(m_hWnd)) {
    // The focused control is listed even if it would fail the test, so the search below finds it
    // and the step to its neighbour is valid.
    if (child == focus || (!isSoftKey(child) && takesArrowFocus(child))) controls.push_back(child);
  }
  const auto at = std::find(controls.begin(), controls.end(), focus);
  const bool back = msg.wParam == os::VK_UP || msg.wParam == os::VK_LEFT;
  os::HWND target = 0;
  // With {edit, check, list} and the focus on check, Down and Right lead to list, Up and Left to
  // edit. At either end target stays 0, and the key is still used up.
  if (back && at != controls.begin()) target = *(at - 1);
  if (!back && at + 1 != controls.end()) target = *(at + 1);
  if (target) SendMessage(os::WM_NEXTDLGCTL, reinterpret_cast<os::WPARAM>(target), 1);
  return true;
}

// Imitates the notification of a click, which also works for soft keys that are static windows. It
// is posted, so a handler that closes the dialog runs after the key message is done with and not
// inside PreTranslateMessage.
bool CDlgBase::pressFocusedPushButton() {
  const os::HWND button = focusedPushButton();
  if (!button) return false;
  PostMessage(os::WM_COMMAND, os::MAKEWPARAM(static_cast<uint16_t>(os::getDlgCtrlID(button)), os::BN_CLICKED),
              static_cast<os::LPARAM>(button));
  return true;
}

// Uses Enter up in every case, so the platform's default-button handling does not act on it a
// second time. Without a focused button, the first control that exists among OK, Next and Back is
// taken; with none of them, a plain IDOK command is posted.
int CDlgBase::OnEnterKey() {
  if (isComboDropped()) return 1;
  // As on the device: Enter presses the button the focus ring is on, and
  // only with the focus elsewhere the dialog's default action.
  if (pressFocusedPushButton()) return 1;
  for (int id : {static_cast<int>(os::IDOK), static_cast<int>(kCmdNext), static_cast<int>(kCmdBack)}) {
    if (os::HWND control = os::getDlgItem(m_hWnd, id)) {
      PostMessage(os::WM_COMMAND, static_cast<os::WPARAM>(id), static_cast<os::LPARAM>(control));
      return 1;
    }
  }
  PostMessage(os::WM_COMMAND, os::IDOK, 0);
  return 1;
}

// Offers each key to this dialog's handlers before the control sees it. A nonzero answer means the
// key is used up and goes no further. A key press left over is tried as an arrow move of the
// focus, and what remains goes to the base class. The state of Ctrl is followed here from the
// messages and chooses between handlers such as OnUpKey and OnCtrlUpKey.
bool CDlgBase::PreTranslateMessage(os::MSG* msg) {
  if (!msg) return false;
  // The busy indicator learns from here whether this thread is still at
  // work on something other than painting.
  if (CWaitCursor::isCreated()) CWaitCursor::instance()->noteMessage(msg->message);
  // The open drop-down list of a combo box keeps the keys.
  if (focusedDroppedCombo()) return false;
  const auto key = static_cast<os::UINT>(msg->wParam);
  if (isKeyUp(*msg)) {
    int consumed = 0;
    switch (key) {
      case os::VK_UP:
        consumed = OnUpKeyUp();
        break;
      case os::VK_DOWN:
        consumed = OnDownKeyUp();
        break;
      case os::VK_LEFT:
        consumed = OnLeftKeyUp();
        break;
      case os::VK_RIGHT:
        consumed = OnRightKeyUp();
        break;
      case kNumpadAdd:
        // Plus and minus act on release and only while Ctrl counts as held; otherwise they pass on
        // as ordinary input.
        if (ctrlHeld_) consumed = OnCtrlPlusKeyUp();
        break;
      case kNumpadSubtract:
        if (ctrlHeld_) consumed = OnCtrlMinusKeyUp();
        break;
      case os::VK_SHIFT:
        shiftHeld_ = false;
        break;
      case os::VK_CONTROL:
        ctrlHeld_ = false;
        break;
      default:
        break;
    }
    if (consumed) return true;
  } else if (isKeyDown(*msg)) {
    int consumed = 0;
    switch (key) {
      case os::VK_DOWN:
        consumed = ctrlHeld_ ? OnCtrlDownKey() : OnDownKey();
        break;
      case os::VK_UP:
        consumed = ctrlHeld_ ? OnCtrlUpKey() : OnUpKey();
        break;
      case os::VK_F1:
        consumed = OnHelpKey();
        break;
      case os::VK_F1 + 1:
        consumed = OnF2Key();
        break;
      case os::VK_RIGHT:
        consumed = OnRightKey();
        break;
      case os::VK_LEFT:
        consumed = OnLeftKey();
        break;
      case os::VK_RETURN:
        consumed = OnEnterKey();
        break;
      case os::VK_ESCAPE:
        consumed = OnEscapeKey();
        break;
      case os::VK_SHIFT:
        shiftHeld_ = true;
        break;
      case os::VK_CONTROL:
        ctrlHeld_ = true;
        // The press of Ctrl is used up here, so the focused control does not see it; the release
        // is passed on.
        consumed = 1;
        break;
      case kDeviceKey:
        if (keyboardKeyOption()) UpdateKeyboardKey();
        break;
      default:
        break;
    }
    if (consumed) return true;
    keyFlag_ = 0;
    const bool arrow = key == os::VK_UP || key == os::VK_DOWN || key == os::VK_LEFT || key == os::VK_RIGHT;
    if (arrow && moveFocusByArrow(*msg)) return true;
  }
  const bool handled = os::CDialog::PreTranslateMessage(msg);
  // Posted, so that the keyboard opens after the tap has been handled. The edit's handle travels
  // in lParam.
  if (tapTracking_ && trackEditTap(msg)) PostMessage(kMsgOpenKeyboardFor, 0, static_cast<os::LPARAM>(msg->hwnd));
  return handled;
}

bool CDlgBase::OnCommand(os::WPARAM wParam, os::LPARAM lParam) {
  if (os::HIWORD(wParam) == os::EN_SETFOCUS && lParam) {
    // Selects the whole text of an edit that gets the focus. Posting lets the edit finish its own
    // focus and mouse handling first, which could otherwise change the selection again.
    os::postMessage(static_cast<os::HWND>(lParam), os::EM_SETSEL, 0, -1);
  }
  if (os::LOWORD(wParam) == kCmdSoftKey) {
    // The whole wParam is passed on, and true keeps this command from the message map.
    OnSoftKeyCommand(wParam, kCmdSoftKey);
    return true;
  }
  return os::CDialog::OnCommand(wParam, lParam);
}

os::LRESULT CDlgBase::WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
  // The lambda may capture by reference because guardedCall runs it before returning. After an
  // exception the message is answered with 0.
  return guardedCall(kGuardSource, kGuardLine, [&] { return guardedWindowProc(message, wParam, lParam); });
}

os::LRESULT CDlgBase::guardedWindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
  if (message == os::WM_MEASUREITEM && lParam) {
    auto* item = reinterpret_cast<os::MEASUREITEMSTRUCT*>(lParam);
    // An itemID of -1 stands for the selection field of an owner-drawn combo box, not for an item
    // of its list. The height is that of the dialog font plus 2: a text 13 pixels high gives 15.
    if (item->CtlType == os::ODT_COMBOBOX && item->itemID == static_cast<os::UINT>(-1) && item->CtlID != 0) {
      os::HDC dc = os::getDC(m_hWnd);
      os::HGDIOBJ old = os::selectObject(dc, getDialogFont());
      const int height = textExtent(dc, u"WMWM", 4).cy + 2;
      // The old font has to be back in the device context before the context is released.
      os::selectObject(dc, old);
      os::releaseDC(m_hWnd, dc);
      item->itemHeight = static_cast<os::UINT>(height);
      os::HWND combo = os::getDlgItem(m_hWnd, static_cast<int>(item->CtlID));
      if (combo && (os::getWindowLong(combo, os::GWL_STYLE) & os::CBS_OWNERDRAWFIXED)) {
        // Gives the list items the same height as the selection field. It is posted because the
        // combo box is still waiting for the answer to this message.
        os::postMessage(combo, os::CB_SETITEMHEIGHT, 0, height);
      }
      return 1;
    }
  }
  return os::CDialog::WindowProc(message, wParam, lParam);
}

// --- messages ------------------------------------------------------------------

void CDlgBase::OnPaint() {
  os::PAINTSTRUCT paint;
  // beginPaint and endPaint run even when there is no bar to paint: they validate the update
  // region, without which WM_PAINT would keep coming.
  os::HDC dc = os::beginPaint(m_hWnd, &paint);
  if (dc && softKeyBar_->isAttached()) softKeyBar_->paint(dc);
  os::endPaint(m_hWnd, &paint);
}

bool CDlgBase::OnEraseBkgnd(os::CDC* dc) { return painter_ ? painter_->onEraseBackground(dc, this) : false; }

os::HBRUSH CDlgBase::OnCtlColor(os::CDC* dc, os::CWnd* wnd, os::UINT kind) {
  return painter_ ? painter_->onCtlColor(this, dc, wnd, kind) : nullptr;
}

void CDlgBase::OnSize(os::UINT, int cx, int cy) {
  // A message with the size already known is dropped, default handling included.
  if (cx == lastClientSize_.cx && cy == lastClientSize_.cy) return;
  Default();
  lastClientSize_ = os::SIZE{cx, cy};
}

void CDlgBase::OnActivate(os::UINT state, os::CWnd*, bool) {
  Default();
  softKeyBar_->activate(static_cast<int>(state));
  if (keyboardKeyOption()) UpdateKeyboardKey();
  // The 3D window hears only of activation, not of its loss.
  if (state != os::WA_INACTIVE) send3DWindowMessage(kDialogActivated3DMessage, 0, 0);
}

// Undoes OnInitDialog while the handle is still valid. The farewell to the parent is sent, not
// posted, so a parent with a pending close runs its OnOK or OnCancel inside this call. counting_
// must have the value it had at initialisation, or the dialog depth gets out of balance.
void CDlgBase::OnDestroy() {
  KillTimer(kDeferredInitTimer);
  if (registeredParent_) {
    os::sendMessage(registeredParent_, kMsgRegisterChild, registeredParent_, 0);
    registeredParent_ = 0;
  }
  softKeyBar_->removeAllKeys();
  if (!offStack_) removeDialog(m_hWnd);
  if (counting_) changeDialogDepth(false);
  Default();
}

void CDlgBase::OnTimer(uintptr_t id) {
  if (id != kDeferredInitTimer) {
    Default();
    return;
  }
  KillTimer(kDeferredInitTimer);
  // KillTimer does not remove a timer message that is already queued, so the flag limits
  // OnDeferredInit to one run.
  if (deferredInitDone_) return;
  deferredInitDone_ = true;
  OnDeferredInit();
}

void CDlgBase::OnSettingChange(os::UINT flags, const char16_t*) {
  if (flags == kSettingChangeScreen) checkScreenType();
}

os::LRESULT CDlgBase::OnScreenCheck(os::WPARAM, os::LPARAM) { return checkScreenType() ? 1 : 0; }

bool CDlgBase::checkScreenType() {
  const uint32_t type = getScreenType();
  if (type == screenType_) return false;
  // Stored before the relayout, so a check that arrives while OnScreenChanged is at work finds no
  // difference. The setting change and the screen-check message can thus both announce the same
  // turn and cause one relayout.
  screenType_ = type;
  OnScreenChanged();
  return true;
}

void CDlgBase::relayoutForScreen() {
  std::vector<os::HWND> keys;
  for (const char* letter = kSlotLetters; *letter; ++letter) {
    if (os::HWND key = softKeyBar_->getKeyWindow(*letter)) keys.push_back(key);
  }
  // Has to come before anything is moved, because the shares are ratios to the list's client width
  // in the old shape.
  columnShares_ = rememberColumnShares(m_hWnd, columnShares_);
  // The shell gives a full-screen window the whole screen of the new shape;
  // a dialog inside another keeps the place its parent gives it.
  if (fullScreen_ && !(GetStyle() & os::WS_CHILD)) {
    const os::RECT screen = getFullScreenRect();
    MoveWindow(screen, false);
  }
  relayoutToTemplate(m_hWnd, resourceInstance_, currentDialogId(), UsesWholeScreen(), keys.data(),
                     static_cast<int>(keys.size()), relayoutScales_);
  if (fitBelowBar_ && !isScalableDisplay()) {
    fitTemplateBelowBar(m_hWnd, getTemplatePixelSize(resourceInstance_, currentDialogId(), m_hWnd), keys.data(),
                        static_cast<int>(keys.size()));
  }
  // Check boxes and radios take the template's full width back: they end
  // at their texts again, where their focus rings belong.
  fitCheckButtonsToText(m_hWnd);
  ++relayoutCount_;
  // Comes last, since the lists have their final client widths only after the layout steps above.
  restoreColumnShares(columnShares_);
}

void CDlgBase::reloadKeyArt() {
  // A key keeps its letter, and only the bitmap is chosen again from its triple. The menu key is
  // not in this list, as its picture comes from the application variant, and is renewed separately
  // below.
  for (const auto& [letter, bitmaps] : placedKeys_) {
    // An empty text puts the key back to the size of the new metrics; the
    // bar is laid out once afterwards, when it is attached again.
    softKeyBar_->resetKeyText(letter);
    softKeyBar_->setKeyBitmaps(letter, static_cast<int>(selectByScreenType(bitmaps)), resourceInstance_);
  }
  core::ApplicationVariant* variant = core::getApplicationVariant();
  uint32_t menuBitmap = 0;
  if (menuKey_ && softKeyBar_->hasKey(kMenuKeyLetter) && variant && variant->menuBitmap(1, menuBitmap) && menuBitmap) {
    softKeyBar_->resetKeyText(kMenuKeyLetter);
    softKeyBar_->setKeyBitmaps(kMenuKeyLetter, static_cast<int>(menuBitmap), resourceInstance_);
  }
}

void CDlgBase::OnScreenChanged() {
  if (painter_) painter_->onScreenChanged();
  // The bar's height of the new shape decides where the content starts:
  // the relayout below, and the frame placing its page when it is resized,
  // must not read the height of the shape before.
  CSoftKeyBar::refreshMetrics();
  relayoutForScreen();
  reloadKeyArt();
  BorrowedFont font(getDialogFont());
  softKeyBar_->attach(this, &font.object, 0);
  // The dialog was moved without repainting, so the window and its children are invalidated
  // together here, after the keys are in place.
  RedrawWindow(nullptr, os::RDW_INVALIDATE | os::RDW_ERASE | os::RDW_ALLCHILDREN);
}

os::LRESULT CDlgBase::OnLayoutChangedMessage(os::WPARAM wParam, os::LPARAM lParam) {
  OnLayoutChanged(wParam, lParam);
  return 0;
}

// This is the answer IsEmbedded of an inner dialog looks for: a positive id tells it that it sits
// inside another dialog.
os::LRESULT CDlgBase::OnDialogIdQuery(os::WPARAM, os::LPARAM) { return static_cast<os::LRESULT>(currentDialogId()); }

os::LRESULT CDlgBase::OnPageKindQuery(os::WPARAM, os::LPARAM) { return GetPageKind(); }

os::LRESULT CDlgBase::OnEditFocus(os::WPARAM wParam, os::LPARAM lParam) {
  // Losing the focus leaves the handle as it is, so the edit used last is still known after the
  // focus has moved on.
  if (wParam) lastFocusedEdit_ = static_cast<os::HWND>(lParam);
  return 0;
}

os::LRESULT CDlgBase::OnKeyboardClosed(os::WPARAM, os::LPARAM) { return 0; }

os::LRESULT CDlgBase::OnOpenKeyboardFor(os::WPARAM, os::LPARAM lParam) {
  const auto edit = static_cast<os::HWND>(lParam);
  // The message was posted, so the edit may have been destroyed in the meantime.
  if (os::isWindow(edit)) showSoftKeyboardFor(edit, m_hWnd);
  return 0;
}

os::LRESULT CDlgBase::OnHelpMessage(os::WPARAM, os::LPARAM) {
  // Turns the platform's help request into the command of the Help menu item, so that one handler
  // serves both.
  PostMessage(os::WM_COMMAND, kCmdHelp, 0);
  return 1;
}

}  // namespace zet::ui

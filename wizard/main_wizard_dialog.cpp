#include "wizard/main_wizard_dialog.h"

#include <algorithm>

#include "core/message_hooks.h"
#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "engine/page_sequence.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/resource_module.h"
#include "os/ui/gdi/gdi.h"
#include "packages/http_downloader.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/message_hooks_ui.h"
#include "tfUiUtils/soft_key_bar.h"
#include "wizard/busy_section.h"
#include "wizard/common_dialogs.h"
#include "wizard/end_page.h"
#include "wizard/installer_app.h"
#include "wizard/page_dialogs.h"

namespace zet::wizard {

using engine::adminLog;
using engine::adminLogSection;

namespace {

// The soft key that carries the menu.
constexpr char kMenuKey = 'A';

// The wizard's menu key (Minimize, proxy, About, Exit) carries the
// toolkit's command-key art.
class WizardMenuVariant : public core::ApplicationVariant {
 public:
  int menuBitmap(int menuKind, uint32_t& bitmapId) override {
    if (menuKind != 1) return 0;
    bitmapId = ui::selectByScreenType(ui::kCommandKeyBitmaps);
    return 1;
  }
};

}  // namespace

using ui::CDlgBase;
IMPLEMENT_DYNAMIC(MainWizardDialog, CDlgBase)

BEGIN_MESSAGE_MAP(MainWizardDialog, CDlgBase)
  ON_WM_SIZE()
  ON_WM_ACTIVATE()
  ON_MESSAGE(kMsgWizardNext, OnNextPage)
  ON_MESSAGE(kMsgWizardBack, OnPreviousPage)
  ON_MESSAGE(ui::kMsgTypedMessage, OnTypedMessage)
END_MESSAGE_MAP()

MainWizardDialog::MainWizardDialog(const engine::InstallerOptions& options,
                                   std::unique_ptr<engine::Installer>* installerHolder, os::CWnd* parent)
    : CDlgBase(ui::makeDialogIdRecord(kWizardTemplates[0], kWizardTemplates[1], kWizardTemplates[2],
                                      kWizardTemplates[3]),
               parent),
      installerHolder_(installerHolder),
      options_(options),
      screenType_(ui::getScreenType()) {
  static WizardMenuVariant menuVariant;
  if (!core::getApplicationVariant()) core::setApplicationVariant(&menuVariant);
  icon_ = os::loadBitmap(resourceInstance(), kWizardIconId);
  ui::setDialogFontBold(false);
  setCancelOnRightKey();
  disableBackSoftKey();
}

MainWizardDialog::~MainWizardDialog() {
  if (pageWindow_ && pageWindow_->m_hWnd) pageWindow_->DestroyWindow();
  if (icon_) os::deleteObject(icon_);
}

void MainWizardDialog::giveBarBackground() {
  softKeyBar().setBackgroundBitmap(
      os::loadBitmap(resourceInstance(), static_cast<int>(ui::selectByScreenType(kWizardBarBackgrounds))));
}

bool MainWizardDialog::OnInitDialog() {
  CDlgBase::OnInitDialog();
  SendMessage(os::WM_SETICON, os::ICON_BIG, reinterpret_cast<os::LPARAM>(icon_));
  SendMessage(os::WM_SETICON, os::ICON_SMALL, reinterpret_cast<os::LPARAM>(icon_));
  giveBarBackground();
  // Boxes asked for without an owner, and typed messages, come to the wizard.
  ui::setMainWindowHandle(m_hWnd);
  if (onCreated_) onCreated_(m_hWnd);
  // A user who left during a script ends the wizard at once; the page goes
  // with the wizard (its code may be what waited for the script).
  pageScripts_ = std::make_unique<PageScripts>(installer(), m_hWnd, [this] {
    leftByUser_ = true;
    EndDialog(kWizardCancelled);
  });
  {
    BusySection busy;
    createPageWindow();
  }
  os::setForegroundWindow(m_hWnd);
  // A page has placed the focus itself (on its Next button).
  return !pageWindow_ || !pageWindow_->m_hWnd;
}

os::RECT MainWizardDialog::pageRect() const {
  os::RECT rect{};
  os::getClientRect(m_hWnd, &rect);
  rect.top += ui::softKeyBarHeight();
  if (rect.top > rect.bottom) rect.top = rect.bottom;
  return rect;
}

// The caption counts the pages the user walks; kinds without a dialog are
// gone through at once, so that the frame never waits on an empty page.
bool MainWizardDialog::skipPagesWithoutDialog() {
  for (;;) {
    const int32_t kind = installer().pageSequence().currentPageKind();
    if (pageKindHasDialog(kind)) return true;
    engine::WizardPage* page = installer().currentPage();
    if (page && !page->onNext()) return false;
    if (!installer().nextPageIfAllowed()) return false;
  }
}

bool MainWizardDialog::leftDuringScript() const { return pageScripts_ && pageScripts_->leaving(); }

void MainWizardDialog::createPageWindow() {
  // The user left during a script of the move: the wizard ends without
  // another page.
  if (leftDuringScript()) return;
  destroyPageWindow();
  const bool shown = skipPagesWithoutDialog();
  if (leftDuringScript()) return;
  if (!shown) {
    // A page that cannot be shown and refuses to move on leaves the user
    // nothing to do: the run ends as a failure rather than on an empty frame.
    adminLogSection(u"Cannot go to next page");
    EndDialog(kWizardCancelled);
    return;
  }
  const int32_t kind = installer().pageSequence().currentPageKind();
  pageWindow_ = makePageDialog(kind, installer(), installer().currentPage(), this);
  if (!pageWindow_) return;
  if (!pageWindow_->createPage()) {
    pageWindow_.reset();
    adminLogSection(u"Cannot create the window page");
    return;
  }
  const os::RECT rect = pageRect();
  os::moveWindow(pageWindow_->m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, true);
  pageWindow_->fitToWindow();
  pageWindow_->ShowWindow(os::SW_SHOW);
  adminLog(u"Window page created");
  pageWindow_->initPage();
  updateCaption();
  // The page starts with the focus on Next, so that Space and Return go on;
  // the frame's activation, posted next, keeps the focus it finds here.
  if (const os::HWND focus = pageWindow_->initialFocus()) os::sendMessage(m_hWnd, os::WM_NEXTDLGCTL, focus, 1);
  PostMessage(os::WM_ACTIVATE, os::WA_ACTIVE, 0);
}

// Back in front (after a box, or restored from the desktop after Minimize
// from the menu), the page has the keys again rather than the menu key.
void MainWizardDialog::OnActivate(os::UINT state, os::CWnd* other, bool minimized) {
  CDlgBase::OnActivate(state, other, minimized);
  if (state != os::WA_INACTIVE && pageWindow_ && pageWindow_->m_hWnd) pageWindow_->takeFocusIfAdrift();
}

// Enter presses the frame's own key the ring is on (Cancel, the menu);
// otherwise it belongs to the page, whichever window has the focus.
int MainWizardDialog::OnEnterKey() {
  if (pressFocusedPushButton()) return 1;
  if (pageWindow_ && pageWindow_->m_hWnd) return pageWindow_->OnEnterKey();
  return CDlgBase::OnEnterKey();
}

// Backspace typed while the frame's own controls have the focus (its soft
// keys) is still the page's Back.
bool MainWizardDialog::PreTranslateMessage(os::MSG* msg) {
  const bool backspace = (msg->message == os::WM_KEYDOWN || msg->message == os::WM_SYSKEYDOWN) &&
                         msg->wParam == os::VK_BACK;
  if (backspace && pageWindow_ && pageWindow_->m_hWnd && msg->hwnd != pageWindow_->m_hWnd &&
      !os::isChild(pageWindow_->m_hWnd, msg->hwnd)) {
    os::MSG forwarded = *msg;
    forwarded.hwnd = pageWindow_->m_hWnd;
    if (pageWindow_->PreTranslateMessage(&forwarded)) return true;
  }
  return CDlgBase::PreTranslateMessage(msg);
}

void MainWizardDialog::destroyPageWindow() {
  if (!pageWindow_) return;
  if (!IsWindowEnabled()) pageWindow_->EnableWindow(false);
  if (pageWindow_->m_hWnd) pageWindow_->DestroyWindow();
  pageWindow_.reset();
  adminLog(u"Window page destroyed");
}

namespace {

// The pages of the sequence the user sees, and how many of them up to the
// given index: pages without a dialog pass at once and are not counted, so
// that the number never jumps.
struct DialogSteps {
  int upTo = 0;
  int total = 0;
};
DialogSteps dialogSteps(const engine::PageSequence& sequence, std::size_t index) {
  const std::vector<int32_t>& pages = sequence.pages();
  DialogSteps steps;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!pageKindHasDialog(pages[i])) continue;
    ++steps.total;
    if (i <= index) ++steps.upTo;
  }
  return steps;
}

}  // namespace

void MainWizardDialog::updateCaption() {
  const CString title = installerTitle(installer(), true);
  const bool counted = !options_.uninstallMode &&
                       !(options_.createBackup && options_.updateMode != engine::kUpdateModeNewVersion);
  const engine::PageSequence& sequence = installer().pageSequence();
  // A new course keeps the steps already made: the page shown last counts
  // as the same step in the new sequence, or as the step before its first
  // page when the new sequence has it no more.
  if (sequence.runMode() != countedMode_) {
    const auto& pages = sequence.pages();
    const auto last = std::find(pages.begin(), pages.end(), lastCountedKind_);
    const int lastInNew = last == pages.end() ? 0 : dialogSteps(sequence, last - pages.begin()).upTo;
    stepsBefore_ = countedMode_ == 0 ? 0 : std::max(0, lastStep_ - lastInNew);
    countedMode_ = sequence.runMode();
  }
  const DialogSteps steps = dialogSteps(sequence, sequence.currentIndex());
  lastCountedKind_ = sequence.currentPageKind();
  lastStep_ = stepsBefore_ + steps.upTo;
  // Where the sequence has no position (its first pages, a new installer's
  // run), none.
  CString position;
  if (counted && !sequence.positionText().IsEmpty()) {
    position = CString::Formatted(u"%d/%d", lastStep_, stepsBefore_ + steps.total);
  }
  if (position.IsEmpty()) {
    SetWindowText(title.c_str());
  } else {
    SetWindowText(CString::Formatted(u"%s (%s)", title.c_str(), position.c_str()).c_str());
  }
}

void MainWizardDialog::OnBuildMenu() {
  RemoveMenuItemsFrom(0, 0);
  addMenuItem(core::translate("Minimize"), kCmdMinimize);
  if (installer().isInternetAvailable()) {
    addMenuItem(core::translate("Use Proxy Settings"), kCmdUseProxy);
    checkMenuItem(kCmdUseProxy, packages::useProxySettings());
  }
  addMenuItem(core::translate("About"), kCmdAbout);
  addMenuSeparator();
  addMenuItem(core::translate("Exit"), os::IDCANCEL);
}

// The toolkit adds its Help item once the menu is built; the wizard has no
// help, so the item goes with the separator before it.
void MainWizardDialog::OnDeferredInit() {
  CDlgBase::OnDeferredInit();
  const int help = findMenuItem(ui::kCmdHelp);
  if (help > 0) softKeyBar().removeKeyMenuItemsFrom(kMenuKey, help - 1, 0);
}

bool MainWizardDialog::OnCommand(os::WPARAM wParam, os::LPARAM lParam) {
  switch (os::LOWORD(wParam)) {
    case kCmdMinimize:
      ShowWindow(os::SW_MINIMIZE);
      return true;
    case kCmdUseProxy: {
      const bool use = !packages::useProxySettings();
      packages::setUseProxySettings(use);
      checkMenuItem(kCmdUseProxy, use);
      return true;
    }
    case kCmdAbout:
      showAboutDialog(installer(), this);
      return true;
    default:
      return CDlgBase::OnCommand(wParam, lParam);
  }
}

os::LRESULT MainWizardDialog::OnNextPage(os::WPARAM, os::LPARAM) {
  if (installer().pageSequence().currentPageKind() == engine::kPageEndInstall) {
    finish();
    return 0;
  }
  BusySection busy;
  if (installer().nextPageIfAllowed()) createPageWindow();
  return 0;
}

void MainWizardDialog::finish() {
  // Result 2, success without changes, is a success as well.
  bool succeeded = isSuccessfulResult(installer().getInstallResult());
  if (succeeded && installer().pageSequence().runMode() == engine::kModeNewInstaller &&
      !installer().relaunchWithoutInstanceCheck()) {
    ui::showMessageBox(m_hWnd, core::translate("Failed to launch the installer of the new version"),
                       installerTitle(installer(), true), ui::MB_ICONWARNING);
    succeeded = false;
  }
  destroyPageWindow();
  EndDialog(succeeded ? kWizardSucceeded : kWizardCancelled);
}

// Back never lands on a page without a dialog: such a page would move on
// again at once.
os::LRESULT MainWizardDialog::OnPreviousPage(os::WPARAM, os::LPARAM) {
  BusySection busy;
  bool moved = false;
  while (installer().previousPage()) {
    moved = true;
    if (pageKindHasDialog(installer().pageSequence().currentPageKind())) break;
  }
  if (moved) createPageWindow();
  return 0;
}

void MainWizardDialog::OnCancel() {
  // While a script of a page runs, the question is the wizard's own: its
  // Yes stops the script, and the wizard ends once the script has.
  if (pageScripts_ && pageScripts_->running()) {
    if (!pageScripts_->leaving() && confirmExit()) pageScripts_->leave();
    return;
  }
  if (pageWindow_ && pageWindow_->onExitRequest()) {
    leftByUser_ = pageWindow_->leftByUser();
    return;
  }
  if (!confirmExit()) return;
  if (pageWindow_ && !pageWindow_->allowExit()) return;
  leftByUser_ = true;
  destroyPageWindow();
  CDlgBase::OnCancel();
}

bool MainWizardDialog::confirmExit() {
  // The question is asked over the wizard, never over an empty desktop.
  if (os::isIconic(m_hWnd)) ShowWindow(os::SW_RESTORE);
  auto messages = installer().getMessages();
  return !messages || messages->askExit();
}

void MainWizardDialog::OnScreenChanged() {
  CDlgBase::OnScreenChanged();
  giveBarBackground();
}

void MainWizardDialog::OnSize(os::UINT type, int cx, int cy) {
  CDlgBase::OnSize(type, cx, cy);
  if (cx == lastWidth_ && cy == lastHeight_) return;
  const bool turned = lastWidth_ != 0 && ((cx > cy) != (lastWidth_ > lastHeight_));
  lastWidth_ = cx;
  lastHeight_ = cy;
  if (pageWindow_ && pageWindow_->m_hWnd) {
    const os::RECT rect = pageRect();
    os::moveWindow(pageWindow_->m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, true);
    if (turned) {
      pageWindow_->OnScreenChanged();
    } else {
      pageWindow_->fitToWindow();
    }
  }
  if (turned) screenType_ = ui::getScreenType();
}

os::LRESULT MainWizardDialog::OnTypedMessage(os::WPARAM wParam, os::LPARAM lParam) {
  const std::unique_ptr<CString> text = ui::takeTypedMessageText(lParam);
  if (!text) return 0;
  const char* caption = "Info";
  uint32_t style = ui::MB_ICONINFORMATION;
  if (wParam == ui::kTypedWarning) {
    caption = "Warning";
    style = ui::MB_ICONWARNING;
  } else if (wParam == ui::kTypedError) {
    caption = "Error";
    style = ui::MB_ICONERROR;
  }
  // A dialog open over the wizard (a file dialog) sent it: the box is that
  // dialog's, so that it comes in front of it and closing it gives the keys
  // back to it. Modal, so that the dialog waits: a late focus message of it
  // would otherwise take the front from the box.
  os::HWND owner = ui::messageBoxOwner();
  if (!os::isWindow(owner) || os::getWindowThreadProcessId(owner, nullptr) != os::currentThreadId()) owner = m_hWnd;
  ui::showMessageBox(owner, *text, core::translate(caption), style);
  return 0;
}

}  // namespace zet::wizard

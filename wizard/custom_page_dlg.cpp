#include "wizard/custom_page_dlg.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/translation_table.h"
#include "engine/page_sequence.h"
#include "os/ui/controls/control_messages.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog.h"
#include "tfUiUtils/control_wrapping.h"
#include "tfUiUtils/file_dialog.h"
#include "tfUiUtils/layout.h"
#include "tfUiUtils/zet_edit.h"

namespace zet::wizard {

namespace {

// How long a page script may run before the wizard takes its messages again.
constexpr auto kQuickScript = std::chrono::milliseconds(1000);

int toPixel(int32_t units, double pixelsPerUnit) { return static_cast<int>(std::lround(units * pixelsPerUnit)); }

// The window class and style of a control the page makes.
const char16_t* controlClass(int32_t kind) {
  switch (kind) {
    case kControlStatic:
      return u"Static";
    case kControlEdit:
      return u"Edit";
    default:
      return u"Button";
  }
}

os::DWORD controlStyle(const CustomPageControl& control) {
  os::DWORD style = os::WS_CHILD;
  switch (control.record.kind) {
    case kControlStatic:
      style |= os::SS_NOPREFIX;
      break;
    case kControlEdit:
      style |= os::WS_BORDER | os::WS_TABSTOP | os::ES_AUTOHSCROLL;
      break;
    case kControlBrowse:
      style |= os::WS_TABSTOP | os::BS_PUSHBUTTON;
      break;
    case kControlRadio:
      // Tab reaches a group of radios once; the arrows move inside it.
      style |= os::BS_AUTORADIOBUTTON | (control.startsGroup ? os::WS_TABSTOP : 0);
      break;
    default:
      break;
  }
  if (control.startsGroup) style |= os::WS_GROUP;
  return style;
}

// While a script of the page runs, what the user does and what would move
// the wizard wait for its end: they would run the page's scripts again or
// take the page away. The screen is drawn, and Escape or the wizard's
// closing goes to its cancel at once.
bool holdWhileScriptRuns(os::MSG& msg, os::HWND wizard, std::vector<os::MSG>& held) {
  switch (msg.message) {
    case os::WM_PAINT:
    case os::WM_TIMER:
    case os::WM_NULL:
    case os::WM_CLOSE:
      return false;
    case os::WM_COMMAND:
      if (msg.hwnd == wizard && (msg.wParam & 0xFFFF) == static_cast<os::WPARAM>(os::IDCANCEL)) return false;
      break;
    case os::WM_KEYDOWN:
      if (msg.wParam == os::VK_ESCAPE && wizard) {
        os::postMessage(wizard, os::WM_COMMAND, os::IDCANCEL, 0);
        return true;
      }
      break;
    default:
      break;
  }
  held.push_back(msg);
  return true;
}

}  // namespace

// --- the builder -----------------------------------------------------------

CustomPageBuilder::~CustomPageBuilder() = default;

void CustomPageBuilder::destroyControls() {
  for (os::HWND control : created_) {
    if (os::isWindow(control)) os::destroyWindow(control);
  }
  created_.clear();
  keys_.clear();
  byKey_.clear();
}

void CustomPageBuilder::build(const std::vector<CustomPageControl>& controls) {
  destroyControls();
  const os::HWND dialog = dialog_.m_hWnd;
  if (!dialog) return;
  const auto font = static_cast<os::WPARAM>(os::sendMessage(dialog, os::WM_GETFONT, 0, 0));
  // In tab order the page's controls come after its title, before Back.
  os::HWND after = os::getDlgItem(dialog, kPageTitleId);
  for (const CustomPageControl& control : controls) {
    const os::RECT rect = dialog_.toPixels(control.record);
    const os::HWND window =
        os::createWindowEx(0, controlClass(control.record.kind), control.text.c_str(), controlStyle(control), rect.left,
                           rect.top, rect.right - rect.left, rect.bottom - rect.top, dialog,
                           static_cast<uintptr_t>(control.id), nullptr);
    if (!window) continue;
    os::sendMessage(window, os::WM_SETFONT, font, 0);
    if (control.checked) os::sendMessage(window, os::BM_SETCHECK, os::BST_CHECKED, 0);
    if (after) os::setWindowPos(window, after, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE | os::SWP_NOACTIVATE);
    after = window;
    created_.push_back(window);
    keys_[control.id] = control.key;
    byKey_[control.key] = window;
  }
  // The toolkit draws them as it draws the template's controls.
  ui::wrapChildControls(dialog);
  for (os::HWND window : created_) {
    // The page takes any text its edits hold: none is shown as wrong.
    if (auto* edit = dynamic_cast<ui::CZetEdit*>(os::CWnd::FromHandlePermanent(window))) {
      edit->setValidator(&ui::anyTextValidator());
    }
    os::showWindow(window, os::SW_SHOW);
  }
}

CString CustomPageBuilder::keyOf(int32_t id) const {
  const auto found = keys_.find(id);
  return found == keys_.end() ? CString() : found->second;
}

os::HWND CustomPageBuilder::control(const CString& key) const {
  const auto found = byKey_.find(key);
  return found == byKey_.end() ? os::HWND{} : found->second;
}

// --- the dialog --------------------------------------------------------------

CustomPageDlg::CustomPageDlg(engine::Installer& installer, engine::WizardPage* page, os::CWnd* wizard)
    : CWizardPageDlg(customPageDialogIds(), installer, page, wizard),
      kind_(installer.pageSequence().currentPageKind()),
      builder_(std::make_shared<CustomPageBuilder>(*this)) {}

CustomPageDlg::~CustomPageDlg() { builder_.reset(); }

CString CustomPageDlg::title() {
  CustomPage* page = customPage();
  return page ? page->title() : CString();
}

bool CustomPageDlg::isBackVisible() {
  if (installer_.pageSequence().currentIndex() == 0) return false;
  return !page_ || page_->canGoBack();
}

void CustomPageDlg::initPage() {
  // The page shows its title while its activation script runs. What the
  // script sets shows in the controls laid out after it; a failed script
  // does not keep the page from showing.
  CWizardPageDlg::initPage();
  if (CustomPage* page = customPage()) runScript([page] { return page->runActivationScript(); });
  layOut();
  CWizardPageDlg::initPage();
}

void CustomPageDlg::OnScreenChanged() {
  CWizardPageDlg::OnScreenChanged();
  layOut();
}

void CustomPageDlg::layOut() {
  CustomPage* page = customPage();
  if (!page || !m_hWnd) return;
  const os::HWND content = os::getDlgItem(m_hWnd, kCustomContentAreaId);
  const os::HWND reference = os::getDlgItem(m_hWnd, kCustomReferenceId);
  if (!content || !reference) return;
  contentPixels_ = ui::rectInClient(m_hWnd, content);
  const os::RECT unit = ui::rectInClient(m_hWnd, reference);
  pixelsX_ = double(unit.right - unit.left) / kCustomReferenceUnits;
  pixelsY_ = double(unit.bottom - unit.top) / kCustomReferenceUnits;
  if (pixelsX_ <= 0 || pixelsY_ <= 0) return;
  // The page is laid out in dialog units, one a layout unit, and placed in
  // pixels as the dialog measures them now.
  const os::RECT area{0, 0, static_cast<int32_t>((contentPixels_.right - contentPixels_.left) / pixelsX_),
                      static_cast<int32_t>((contentPixels_.bottom - contentPixels_.top) / pixelsY_)};
  if (page->layout(area, 1, 1)) {
    builder_->build(page->controls());
  } else {
    builder_->build({});
  }
}

os::RECT CustomPageDlg::toPixels(const ControlRecord& record) const {
  return os::RECT{contentPixels_.left + toPixel(record.left, pixelsX_),
                  contentPixels_.top + toPixel(record.top, pixelsY_),
                  contentPixels_.left + toPixel(record.right, pixelsX_),
                  contentPixels_.top + toPixel(record.bottom, pixelsY_)};
}

CString CustomPageDlg::ownEditKey(os::HWND window) const {
  CustomPage* page = customPage();
  if (!page || !builder_ || !window) return CString();
  const CString key = builder_->keyOf(os::getDlgCtrlID(window));
  if (key.IsEmpty() || builder_->control(key) != window || page->recordKind(key) != kControlEdit) return CString();
  return key;
}

void CustomPageDlg::keepFocusedEdit() {
  const os::HWND focus = os::getFocus();
  const CString key = ownEditKey(focus);
  if (!key.IsEmpty()) customPage()->onEditKillFocus(key, CString(os::windowText(focus).c_str()));
}

// Backspace in an edit of the page corrects the text; it does not go back.
bool CustomPageDlg::onBackKey() {
  if (!ownEditKey(os::getFocus()).IsEmpty()) return false;
  return CWizardPageDlg::onBackKey();
}

bool CustomPageDlg::onNext() {
  keepFocusedEdit();
  engine::WizardPage* page = page_;
  return !page || runScript([page] { return page->onNext(); });
}

bool CustomPageDlg::onBack() {
  keepFocusedEdit();
  CustomPage* page = customPage();
  return !page || runScript([page] { return page->confirmBack(); });
}

// A script runs on a thread of its own. One that ends soon (as page
// scripts do) leaves the page as if it had run on this thread; while one
// takes longer, this thread goes on drawing the wizard and listening for
// its cancel: the user can leave a page whose script would not end, which
// the run's cancel stops at once.
bool CustomPageDlg::runScript(const std::function<bool()>& script) {
  scriptRunning_ = true;
  leaveAfterScript_ = false;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  bool looping = false;
  bool result = false;
  const os::HWND window = m_hWnd;
  const os::HWND wizard = wizard_ ? wizard_->m_hWnd : os::HWND{};
  std::thread worker([&] {
    const bool outcome = script();
    std::lock_guard<std::mutex> hold(lock);
    result = outcome;
    done = true;
    ended.notify_all();
    if (looping) os::endModalLoop(window, 0);
  });
  {
    // Sends from the script's thread (a message box it shows) are served
    // meanwhile; nothing else is.
    const auto until = std::chrono::steady_clock::now() + kQuickScript;
    std::unique_lock<std::mutex> hold(lock);
    while (!done && std::chrono::steady_clock::now() < until) {
      hold.unlock();
      os::MSG pending;
      os::peekMessage(&pending, 0, 0, 0, os::PM_NOREMOVE);
      hold.lock();
      ended.wait_for(hold, std::chrono::milliseconds(5), [&] { return done; });
    }
    looping = !done;
  }
  std::vector<os::MSG> held;
  if (looping) {
    os::runModalLoop(window, [wizard, &held](os::MSG& msg) { return holdWhileScriptRuns(msg, wizard, held); });
  }
  {
    // The loop ends early with the window or the application: the script
    // must not outlive them.
    std::lock_guard<std::mutex> hold(lock);
    if (!done) installer_.cancelScripts();
  }
  worker.join();
  scriptRunning_ = false;
  if (!leaveAfterScript_) {
    for (const os::MSG& msg : held) os::postMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    return result;
  }
  if (auto* dialog = dynamic_cast<os::CDialog*>(wizard_)) dialog->EndDialog(os::IDCANCEL);
  return false;
}

// The wizard asks before it lets a running script go: after Yes the
// script is stopped, and the wizard ends once it has.
bool CustomPageDlg::onExitRequest() { return scriptRunning_ && leaveAfterScript_; }

bool CustomPageDlg::allowExit() {
  if (!scriptRunning_) return true;
  leaveAfterScript_ = true;
  installer_.cancelScripts();
  return false;
}

// Enter in a one-line edit of the page moves on to the next control, as
// Tab does, rather than leaving the page; after the page's last control it
// lands on Next (never on Back, where the next Enter would go back).
bool CustomPageDlg::PreTranslateMessage(os::MSG* msg) {
  if (msg->message == os::WM_KEYDOWN && msg->wParam == os::VK_RETURN && !ownEditKey(msg->hwnd).IsEmpty() &&
      (os::getWindowLong(msg->hwnd, os::GWL_STYLE) & os::ES_MULTILINE) == 0) {
    os::HWND next = os::getNextDlgTabItem(m_hWnd, msg->hwnd, false);
    const int id = next ? os::getDlgCtrlID(next) : 0;
    if (!CustomPage::isOwnControlId(id)) next = os::getDlgItem(m_hWnd, kPageNextId);
    if (next) os::sendMessage(m_hWnd, os::WM_NEXTDLGCTL, next, 1);
    return true;
  }
  return CWizardPageDlg::PreTranslateMessage(msg);
}

os::LRESULT CustomPageDlg::WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
  if (message == os::WM_COMMAND && builder_ && onOwnCommand(wParam, lParam)) return 0;
  return CWizardPageDlg::WindowProc(message, wParam, lParam);
}

bool CustomPageDlg::onOwnCommand(os::WPARAM wParam, os::LPARAM lParam) {
  const auto id = static_cast<int32_t>(os::LOWORD(wParam));
  const auto notification = static_cast<int32_t>(os::HIWORD(wParam));
  const auto source = static_cast<os::HWND>(lParam);
  CustomPage* page = customPage();
  if (!page || !CustomPageBuilder::isOwnControlId(id) || !source || !os::isWindow(source)) return false;
  const CString key = builder_->keyOf(id);
  if (key.IsEmpty()) return false;
  const CString text = notification == kNotifyKillFocus ? CString(os::windowText(source).c_str()) : CString();
  CString browseKey;
  switch (page->onKeyCommand(key, notification, text, browseKey)) {
    case PageCommand::kBrowse:
      browse(browseKey);
      return true;
    case PageCommand::kTaken:
      return true;
    case PageCommand::kTakenPassOn:
    case PageCommand::kNotTaken:
      return false;
  }
  return false;
}

void CustomPageDlg::browse(const CString& buttonKey) {
  CustomPage* page = customPage();
  if (!page) return;
  const os::HWND edit = builder_->control(page->associatedName(buttonKey));
  // A button whose edit is not shown has nothing to fill.
  if (!edit) return;
  ui::COpenFileDlg::Options options;
  options.openFile = false;
  options.chooseFolder = true;
  options.title = core::translate(kCustomPageBrowseTitle);
  options.initialFolder = CString(os::windowText(edit).c_str());
  ui::COpenFileDlg dialog(options, this);
  if (dialog.DoModal() != os::IDOK) return;
  CString editKey;
  CString editText;
  if (!page->onBrowseResult(buttonKey, dialog.GetPathName(), editKey, editText)) return;
  os::setWindowText(edit, editText.c_str());
  const auto end = static_cast<os::WPARAM>(editText.GetLength());
  os::sendMessage(edit, os::EM_SETSEL, end, static_cast<os::LPARAM>(end));
}

}  // namespace zet::wizard

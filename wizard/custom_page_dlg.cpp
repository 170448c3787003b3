#include "wizard/custom_page_dlg.h"

#include <cmath>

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
#include "wizard/common_dialogs.h"

namespace zet::wizard {

namespace {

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
  if (CustomPage* page = customPage()) page->runActivationScript();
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
  return !page_ || page_->onNext();
}

bool CustomPageDlg::onBack() {
  keepFocusedEdit();
  CustomPage* page = customPage();
  return !page || page->confirmBack();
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
  ui::COpenFileDlg::Options options = fileDialogOptions(installer_);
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

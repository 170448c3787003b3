#include "tfUiUtils/message_box.h"

#include <deque>
#include <memory>
#include <mutex>

#include "core/log.h"
#include "core/translation_table.h"
#include "os/last_error.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog.h"
#include "os/ui/classlib/thread.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/message_box_dlg.h"
#include "tfUiUtils/message_hooks_ui.h"
#include "tfUiUtils/sounds.h"

namespace zet::ui {
namespace {

struct Answer {
  int button = IDOK;
  bool checked = false;
};

// Questions come from the engine's worker as well as from the user
// interface's thread.
struct Script {
  std::mutex mutex;
  std::deque<Answer> answers;
  std::vector<ShownBox> shown;
};

Script& script() {
  static Script instance;
  return instance;
}

// Enough for every box of a run; older ones go first.
constexpr std::size_t kShownBoxesKept = 256;

// Records the box; true with the next scripted answer when there is one.
bool takeAnswer(const CString& text, const CString& caption, uint32_t style, Answer& answer) {
  Script& boxes = script();
  std::lock_guard<std::mutex> lock(boxes.mutex);
  if (boxes.shown.size() >= kShownBoxesKept) boxes.shown.erase(boxes.shown.begin());
  boxes.shown.push_back(ShownBox{text, caption, style});
  if (boxes.answers.empty()) return false;
  answer = boxes.answers.front();
  boxes.answers.pop_front();
  return true;
}

// A box nobody can see goes to the core library's notifier, which logs it
// and answers a question with Yes unless something else is installed.
int answerWithoutScreen(const CString& text, uint32_t style) {
  core::MessageNotifier* notifier = core::getMessageNotifier();
  const uint32_t buttons = style & 0xF;
  if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) {
    return notifier->ask(text, style) == core::kAnswerYes ? IDYES : IDNO;
  }
  switch (style & 0xF0) {
    case MB_ICONERROR:
      notifier->showError(text);
      break;
    case MB_ICONINFORMATION:
      notifier->showInfo(text);
      break;
    default:
      notifier->showMessage(text);
      break;
  }
  return IDOK;
}

// A scripted answer or, without a screen, the default one; false when a
// real box is to be shown.
bool answerWithoutBox(const CString& text, const CString& caption, uint32_t style, bool* checked, int& button) {
  Answer answer;
  if (takeAnswer(text, caption, style, answer)) {
    if (checked) *checked = answer.checked;
    button = answer.button;
    return true;
  }
  if (screenIsUp()) return false;
  button = answerWithoutScreen(text, style);
  return true;
}

// The owner of the calling thread's boxes when none is given.
os::HWND threadMainWindow() {
  os::CWinThread* thread = os::currentWinThread();
  os::CWnd* main = thread ? thread->GetMainWnd() : nullptr;
  return main ? main->GetSafeHwnd() : 0;
}

constexpr os::UINT kQueueProbeMessage = 1848;

// Code below the user interface reaches the boxes from start-up on.
UiMessageNotifier& uiHooks = UiMessageNotifier::instance();
constexpr uint32_t kFilterLast = 0x7FFF;

// Takes the probe back out of the owner's queue, and any message 1848;
// false when a quit came out instead (it is posted again for the outer loop).
bool removeProbes(os::HWND owner) {
  os::MSG drop;
  bool more = os::peekMessage(&drop, owner, os::WM_TIMER, os::WM_TIMER, os::PM_REMOVE);
  for (;;) {
    if (more && drop.message == os::WM_QUIT) {
      os::postQuitMessage(static_cast<int>(drop.wParam));
      return false;
    }
    more = os::peekMessage(&drop, 0, kQueueProbeMessage, kQueueProbeMessage, os::PM_REMOVE);
    if (!more) return true;
  }
}

}  // namespace

// A minimized window is still on the screen's desktop: a box shows there,
// and a question is put to the user rather than answered for them.
bool screenIsUp() {
  for (os::HWND window : os::topLevelWindows()) {
    if (os::isWindowVisible(window) || os::isIconic(window)) return true;
  }
  return false;
}

int showMessageBox(os::HWND owner, const CString& text, const CString& caption, uint32_t style,
                   const MessageBoxOptions& options) {
  if (options.sound != -1) playSound(options.sound);
  const CString warning = core::translate("Warning");
  const CString title = caption.IsEmpty() ? warning : caption;
  if (title == warning) style |= MB_ICONWARNING;
  int button = IDOK;
  if (answerWithoutBox(text, title, style, options.dontShowAgain, button)) return button;
  if (!os::isWindow(owner)) owner = threadMainWindow();
  if (options.modeless) {
    // The box owns itself and goes with its window.
    auto* box = new CMessageBoxDlg(owner, escapeAmpersands(text), title, style, options.timeout, options.yesToAll,
                                   options.noToAll, true);
    if (!box->createModeless()) delete box;
    return IDCANCEL;
  }
  // Static controls take '&' as a mnemonic mark: doubled, it shows as itself.
  CMessageBoxDlg box(owner, escapeAmpersands(text), title, style, options.timeout, options.yesToAll, options.noToAll);
  box.m_showCheckBox = options.dontShowAgain != nullptr;
  box.m_extraText = options.extraText;
  box.m_lockButtons = options.lockButtons && options.timeout != 0;
  const int result = static_cast<int>(box.DoModal());
  if (options.dontShowAgain) *options.dontShowAgain = box.m_checked;
  return result;
}

int showMessageBoxToTopDialog(const CString& text, const CString& caption, uint32_t style) {
  return showMessageBox(messageBoxOwner(), text, caption, style);
}

int messageBoxWithFiltering(const CString& text, const CString& caption, uint32_t style,
                            const MessageBoxOptions& options) {
  int button = IDOK;
  if (answerWithoutBox(text, caption, style, nullptr, button)) return button;
  const os::HWND owner = messageBoxOwner();
  std::unique_ptr<CMessageBoxDlg> box(
      new CMessageBoxDlg(owner, escapeAmpersands(text), caption, style, 0, options.yesToAll, options.noToAll));
  if (!box->createModeless()) return IDCANCEL;
  core::logWide(u"[messageBoxWithFiltering] User message. Caption: '%s' Text: '%s'", caption, text);
  // The owner's queue is probed for room only when it is this thread's:
  // another thread's queue cannot be emptied from here.
  const bool probeOwner = os::isWindow(owner) && owner != os::getDesktopWindow() &&
                          os::getWindowThreadProcessId(owner, nullptr) == os::currentThreadId();
  int result = 0;
  os::MSG msg;
  for (;;) {
    if (os::getMessage(&msg, 0, 0, kFilterLast) <= 0) {
      if (msg.message == os::WM_QUIT) os::postQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!box->PreTranslateMessage(&msg) && !os::isDialogMessage(box->m_hWnd, &msg)) {
      os::translateMessage(&msg);
      os::dispatchMessage(&msg);
    }
    if (box->result() || !os::isWindow(box->m_hWnd)) {
      result = box->result();
      break;
    }
    if (!probeOwner) continue;
    if (!os::postMessage(owner, os::WM_TIMER, 0, 0) && os::getLastError() == os::ERROR_NOT_ENOUGH_QUOTA) {
      core::logNarrow("ERROR_NOT_ENOUGH_QUOTA - message queue overflow");
      // The answer the box had, normally none: closing it is no answer.
      result = box->result();
      box->SendMessage(os::WM_CLOSE);
      break;
    }
    // A quit comes out of any filtered peek: it still ends the wait.
    if (!removeProbes(owner)) break;
  }
  if (os::isWindow(box->m_hWnd)) box->DestroyWindow();
  return result;
}

int showMessageBoxFiltered(const CString& text, const CString& caption, uint32_t style) {
  return messageBoxWithFiltering(text, caption, style);
}

void queueAnswer(int button, bool checked) {
  Script& boxes = script();
  std::lock_guard<std::mutex> lock(boxes.mutex);
  boxes.answers.push_back(Answer{button, checked});
}

std::vector<ShownBox> takeShownBoxes() {
  Script& boxes = script();
  std::lock_guard<std::mutex> lock(boxes.mutex);
  std::vector<ShownBox> shown;
  shown.swap(boxes.shown);
  return shown;
}

void clearAnswers() {
  Script& boxes = script();
  std::lock_guard<std::mutex> lock(boxes.mutex);
  boxes.answers.clear();
  boxes.shown.clear();
}

int runDialog(const CString& text, const CString& caption, bool* checked) {
  Answer answer;
  if (!takeAnswer(text, caption, 0, answer)) return IDCANCEL;
  if (checked) *checked = answer.checked;
  return answer.button;
}

}  // namespace zet::ui

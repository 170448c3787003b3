#include "tfUiUtils/message_box.h"

#include <deque>
#include <mutex>

#include "core/message_hooks.h"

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

}  // namespace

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

int showMessageBoxToTopDialog(const CString& text, const CString& caption, uint32_t style) {
  Answer answer;
  if (takeAnswer(text, caption, style, answer)) return answer.button;
  core::MessageNotifier* notifier = core::getMessageNotifier();
  if ((style & 0xF) == MB_YESNO) return notifier->ask(text, style) == core::kAnswerYes ? IDYES : IDNO;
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

int runDialog(const CString& text, const CString& caption, bool* checked) {
  Answer answer;
  if (!takeAnswer(text, caption, 0, answer)) return IDCANCEL;
  if (checked) *checked = answer.checked;
  return answer.button;
}

}  // namespace zet::ui

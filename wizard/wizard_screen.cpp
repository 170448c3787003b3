#include "wizard/wizard_screen.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/present/headless.h"
#include "os/ui/present/input.h"
#include "os/ui/present/x11_presenter.h"
#include "wizard/installation_page_dlg.h"

namespace zet::wizard {

namespace {

struct Step {
  std::string shot;  // non-empty: a screenshot
  os::InputAction action;
};

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool parseSteps(const std::string& script, std::vector<Step>& steps, std::string& error) {
  std::string piece;
  std::vector<std::string> pieces;
  bool quoted = false;
  for (char c : script) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ';' || c == '\n')) {
      pieces.push_back(trimmed(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(trimmed(piece));
  for (const std::string& text : pieces) {
    if (text.empty()) continue;
    if (text.rfind("shot ", 0) == 0) {
      Step step;
      step.shot = trimmed(text.substr(5));
      steps.push_back(step);
      continue;
    }
    std::vector<os::InputAction> actions;
    if (!os::parseInputScript(text, &actions, &error)) return false;
    for (const os::InputAction& action : actions) steps.push_back(Step{std::string(), action});
  }
  return true;
}

bool writeShot(const std::string& path) {
  if (!os::writeScreenPng(path)) return false;
  std::ofstream tree(path + ".txt", std::ios::binary);
  tree << os::dumpWindowTree();
  return static_cast<bool>(tree.flush());
}

// The device keeps its real clock here: a wait lets real time pass, so that
// the engine's threads and timers run as they do for a person.
void play(const os::InputAction& action) {
  if (action.kind == os::InputAction::kAdvance) {
    std::this_thread::sleep_for(std::chrono::milliseconds(action.milliseconds));
  } else {
    os::playInput(action);
  }
}

}  // namespace

bool runScripted(os::CDialog& dialog, const std::string& script, intptr_t leftOpenResult, intptr_t& result,
                 std::string& error) {
  std::vector<Step> steps;
  if (!parseSteps(script, steps, error)) return false;
  std::size_t next = 0;
  bool shotsWritten = true;
  bool leftOpen = false;
  bool afterWait = false;
  os::setIdleHook([&](long) {
    if (next >= steps.size()) {
      // Whatever is on top (the wizard, or a box over it) closes, and so on
      // down to the wizard.
      leftOpen = true;
      const os::HWND active = os::getActiveWindow();
      if (active && active != dialog.m_hWnd) {
        os::postMessage(active, os::WM_COMMAND, 2, 0);
        return true;
      }
      dialog.EndDialog(leftOpenResult);
      return false;
    }
    // While an installation runs under the wizard itself, the next input
    // waits for its end, unless the script chose its moment with a wait
    // (to pause or abort mid-run) or a box is up; waits and screenshots
    // themselves play at once.
    const bool input = steps[next].shot.empty() && steps[next].action.kind != os::InputAction::kAdvance;
    if (input && installationRunning() && !afterWait &&
        os::getActiveWindow() == dialog.m_hWnd) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return true;
    }
    const Step& step = steps[next++];
    if (step.shot.empty()) afterWait = step.action.kind == os::InputAction::kAdvance;
    if (!step.shot.empty()) {
      if (!writeShot(step.shot)) {
        shotsWritten = false;
        error = "cannot write " + step.shot;
      }
    } else {
      play(step.action);
    }
    return true;
  });
  result = dialog.DoModal();
  os::setIdleHook({});
  if (leftOpen) error = "the script ended with the wizard still open";
  return shotsWritten && !leftOpen;
}

bool runOnScreen(os::CDialog& dialog, intptr_t& result, std::string& error) {
  os::registerStandardControls();
  if (const char* script = std::getenv(kWizardScriptVariable)) {
    return runScripted(dialog, script, 2, result, error);
  }
  os::X11Presenter presenter;
  if (!presenter.open(0, &error)) return false;
  presenter.start();
  result = dialog.DoModal();
  presenter.stop();
  return true;
}

}  // namespace zet::wizard

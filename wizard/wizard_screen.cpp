#include "wizard/wizard_screen.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/present/headless.h"
#include "os/ui/present/input.h"
#include "os/ui/present/x11_presenter.h"
#include "wizard/install_hold.h"
#include "wizard/installation_page_dlg.h"
#include "wizard/page_scripts.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Steps on the installation's hold point (install_hold.h), and the wait for
// a page that takes Next.
enum class HoldStep { kNone, kArm, kAwait, kRelease, kEnded, kClosed, kReady, kBox, kScript };

struct Step {
  std::string shot;  // non-empty: a screenshot
  os::InputAction action;
  HoldStep hold = HoldStep::kNone;
  int32_t percent = 0;  // kArm
  std::string text;     // as the script wrote it
};

// Longer than any step of a script waits for a page, a box or the end of
// an installation: past it the script gives up, with the screen in its
// error, rather than keep a run open that nobody watches.
constexpr auto kStepLimit = std::chrono::seconds(120);

// "hold PERCENT", "held", "release", "ended", "closed", "ready", "box" or
// "script"; false for any other text (a held press "hold X Y MS" among
// it), and for a hold without a percentage (with the reason in `error`).
bool parseHoldStep(const std::string& text, Step& step, std::string& error) {
  static const std::pair<const char*, HoldStep> kWords[] = {
      {"held", HoldStep::kAwait}, {"release", HoldStep::kRelease}, {"ended", HoldStep::kEnded},
      {"closed", HoldStep::kClosed}, {"ready", HoldStep::kReady}, {"box", HoldStep::kBox},
      {"script", HoldStep::kScript}};
  for (const auto& [word, hold] : kWords) {
    if (text == word) {
      step.hold = hold;
      return true;
    }
  }
  if (text.rfind("hold ", 0) != 0) return false;
  const std::string number = trimmed(text.substr(5));
  if (number.find_first_of(" \t") != std::string::npos) return false;
  if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(number) > 100) {
    error = "bad hold step: " + text;
    return false;
  }
  step.hold = HoldStep::kArm;
  step.percent = std::stoi(number);
  return true;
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
    Step hold;
    hold.text = text;
    if (parseHoldStep(text, hold, error)) {
      steps.push_back(hold);
      continue;
    }
    if (!error.empty()) return false;
    if (text.rfind("shot ", 0) == 0) {
      Step step;
      step.shot = trimmed(text.substr(5));
      step.text = text;
      steps.push_back(step);
      continue;
    }
    std::vector<os::InputAction> actions;
    if (!os::parseInputScript(text, &actions, &error)) return false;
    for (const os::InputAction& action : actions) steps.push_back(Step{std::string(), action, HoldStep::kNone, 0, text});
  }
  return true;
}

bool writeShot(const std::string& path) {
  if (!os::writeScreenPng(path)) return false;
  std::ofstream tree(path + ".txt", std::ios::binary);
  tree << os::dumpWindowTree();
  return static_cast<bool>(tree.flush());
}

// The page shown in the wizard has its Next button enabled, and no box is over it.
bool nextEnabled(os::HWND wizard) {
  if (os::getActiveWindow() != wizard) return false;
  std::vector<os::HWND> pending{wizard};
  while (!pending.empty()) {
    const os::HWND window = pending.back();
    pending.pop_back();
    for (const os::HWND child : os::childWindows(window)) {
      if (!os::isWindowVisible(child)) continue;
      if (os::getDlgCtrlID(child) == kPageNextId) return os::isWindowEnabled(child);
      pending.push_back(child);
    }
  }
  return false;
}

// A box is up over the wizard, from whichever thread, and waits for input:
// keys sent before it set its focus would go astray. A box of this thread
// is idle whenever the script plays.
bool boxReady(os::HWND wizard) {
  const os::HWND active = os::getActiveWindow();
  if (!active || active == wizard) return false;
  return os::getWindowThreadProcessId(active, nullptr) == os::currentThreadId() || os::waitingForInput(active);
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
  bool awaitEnd = false;
  os::HWND lastBox = 0;
  // A window on top that does not close when asked (one that takes no
  // commands) must not keep the run from ending.
  os::HWND asked = 0;
  int askedTimes = 0;
  constexpr int kCloseRequests = 200;
  bool timedOut = false;
  std::size_t waitedStep = steps.size();
  auto waitStart = std::chrono::steady_clock::now();
  install_hold::reset();
  os::setIdleHook([&](long) {
    if (next < steps.size() && next != waitedStep) {
      waitedStep = next;
      waitStart = std::chrono::steady_clock::now();
    } else if (next < steps.size() && std::chrono::steady_clock::now() - waitStart > kStepLimit) {
      timedOut = true;
      error = "the step \"" + steps[next].text + "\" waited " +
              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kStepLimit).count()) +
              " s; the screen:\n" + os::dumpWindowTree();
      next = steps.size();
    }
    if (next >= steps.size()) {
      // A held worker must not keep the wizard from closing.
      install_hold::reset();
      // Whatever is on top (the wizard, or a box over it) closes, and so on
      // down to the wizard.
      leftOpen = true;
      const os::HWND active = os::getActiveWindow();
      askedTimes = active == asked ? askedTimes + 1 : 0;
      asked = active;
      if (active && active != dialog.m_hWnd && askedTimes < kCloseRequests) {
        os::postMessage(active, os::WM_COMMAND, 2, 0);
        return true;
      }
      dialog.EndDialog(leftOpenResult);
      return false;
    }
    const Step& upcoming = steps[next];
    switch (upcoming.hold) {
      case HoldStep::kArm:
        install_hold::arm(upcoming.percent);
        ++next;
        return true;
      case HoldStep::kAwait:
        // Taken once the worker is held (or its run is over, or the
        // wizard is on another page); what it posted before it stopped is
        // handled before the next step.
        if (install_hold::awaited() && installationPageShown()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return true;
        }
        ++next;
        awaitEnd = false;
        return true;
      case HoldStep::kRelease:
        // From here the steps wait for the end of the run, or a box.
        install_hold::release();
        ++next;
        awaitEnd = true;
        return true;
      case HoldStep::kEnded:
        // Taken once an installation has run to its end (or the wizard is
        // not on its page), whatever is on the screen meanwhile: a box the
        // engine showed on its own thread may still be closing after the
        // key that answered it.
        if (install_hold::endedRuns() == 0 && installationPageShown()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          return true;
        }
        ++next;
        return true;
      case HoldStep::kReady:
        // Taken once the page takes Next: a page whose checks still run
        // does not, nor one whose move waits for a script.
        if (!nextEnabled(dialog.m_hWnd) || pageScriptRunning()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          return true;
        }
        ++next;
        return true;
      case HoldStep::kBox:
      case HoldStep::kScript:
        // Taken once a box is up and ready for keys, or once the wizard
        // waits for a script of a page.
        // A box already waited for does not count again: the key that
        // answered it may not have reached its thread yet.
        if (upcoming.hold == HoldStep::kBox ? !boxReady(dialog.m_hWnd) || os::getActiveWindow() == lastBox
                                            : !pageScriptRunning()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          return true;
        }
        if (upcoming.hold == HoldStep::kBox) lastBox = os::getActiveWindow();
        ++next;
        return true;
      case HoldStep::kClosed:
        // Never taken: the wizard is to end by itself (after work it does
        // in the background, say).
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
      case HoldStep::kNone:
        break;
    }
    // While an installation runs under the wizard itself, the next input
    // waits for its end, unless the script chose its moment with a wait
    // (to pause or abort mid-run), the worker is held, or a box is up and
    // ready for keys; waits and screenshots themselves play at once, but
    // after a release everything waits.
    const bool input = upcoming.shot.empty() && upcoming.action.kind != os::InputAction::kAdvance;
    if ((awaitEnd || (input && !afterWait)) && installationRunning() && !install_hold::holding() &&
        !boxReady(dialog.m_hWnd)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return true;
    }
    const Step& step = steps[next++];
    if (step.shot.empty()) afterWait = step.action.kind == os::InputAction::kAdvance;
    if (step.shot.empty() && afterWait) awaitEnd = false;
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
  install_hold::reset();
  if (leftOpen && !timedOut) error = "the script ended with the wizard still open";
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

#include "wizard/page_scripts.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog.h"

namespace zet::wizard {

namespace {

// How long a script may run before the wizard takes its messages again.
constexpr auto kQuickScript = std::chrono::milliseconds(1000);

std::atomic<int> scriptsWaitedFor{0};

// While a script runs, what the user does and what would move the wizard
// wait for its end: they would run scripts again or take the page away.
// The screen is drawn, and Escape or the wizard's closing goes to its
// cancel at once.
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

bool pageScriptRunning() { return scriptsWaitedFor.load() > 0; }

PageScripts::PageScripts(engine::Installer& installer, os::HWND wizard, std::function<void()> endWizard)
    : installer_(installer), wizard_(wizard), endWizard_(std::move(endWizard)) {
  installer_.setPageScriptRunner([this](const std::function<bool()>& work) { return run(work); });
}

PageScripts::~PageScripts() { installer_.setPageScriptRunner({}); }

void PageScripts::leave() {
  leaving_ = true;
  installer_.cancelScripts();
}

bool PageScripts::run(const std::function<bool()>& work) {
  if (leaving_) return false;
  // A run asked for meanwhile (by a timer the wizard serves) runs here
  // at once, as it would without the wizard.
  if (running_) return work();
  // The window the wizard's thread waits on: the wizard's own loop must
  // not take the end of this one, nor this one the wizard's.
  const os::HWND waiter = os::createWindowEx(0, u"Static", u"", 0, 0, 0, 0, 0, os::HWND{}, 0, nullptr);
  if (!waiter) return work();
  running_ = true;
  ++scriptsWaitedFor;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  bool looping = false;
  bool result = false;
  std::thread worker([&] {
    const bool outcome = work();
    std::lock_guard<std::mutex> hold(lock);
    result = outcome;
    done = true;
    ended.notify_all();
    if (looping) os::endModalLoop(waiter, 0);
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
    os::runModalLoop(waiter, [this, &held](os::MSG& msg) { return holdWhileScriptRuns(msg, wizard_, held); });
  }
  {
    // The loop ends early with the application: the script must not
    // outlive it.
    std::lock_guard<std::mutex> hold(lock);
    if (!done) installer_.cancelScripts();
  }
  worker.join();
  os::destroyWindow(waiter);
  running_ = false;
  --scriptsWaitedFor;
  if (leaving_) {
    endWizard_();
    return false;
  }
  for (const os::MSG& msg : held) os::postMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  return result;
}

}  // namespace zet::wizard

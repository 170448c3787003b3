/*
 * Runs windows and dialogs on a simulated screen whose clock moves when a test advances it. A
 * script is parsed into actions; input goes to the presenter and waits go to the clock, and the
 * message queue is settled after each. DoModal() returns only when its dialog ends, so for modal
 * dialogs the actions are played from the idle hook instead. A HeadlessScreen has to exist before
 * runModal() is called. The window tree can also be read as text and turned into nodes to search.
 */
#include "tests/tfUiUtils/toolkit_test_support.h"

#include <algorithm>
#include <sstream>

#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog.h"
#include "os/ui/classlib/wnd.h"
#include "os/ui/present/headless.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/ui_thread.h"

namespace zet::ui::test {
namespace {

// Enough for any test's burst of messages; a timer of period 0 never lets
// the queue run empty.
constexpr int kSettleLimit = 2000;
// Script waits are played in slices, so that timers fire as they would.
constexpr uint32_t kWaitSlice = 10;

// Dispatches one message as a modal loop of the class library would: the
// PreTranslateMessage chain first, so that the dialogs' key hooks run.
void dispatchWithPreTranslate(os::MSG& msg) {
  if (os::CWnd::WalkPreTranslateTree(&msg)) return;
  os::translateMessage(&msg);
  os::dispatchMessage(&msg);
}

void settleQueue() {
  os::MSG msg;
  for (int i = 0; i < kSettleLimit && os::peekMessage(&msg, 0, 0, 0, os::PM_REMOVE); ++i) {
    if (msg.message == os::WM_QUIT) {
      // Settling also happens inside a modal loop, from its idle hook. A quit message swallowed
      // here would never reach that loop, so it is posted again and the settling stops.
      os::postQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    dispatchWithPreTranslate(msg);
  }
}

HeadlessScreen* currentScreen = nullptr;

}  // namespace

struct HeadlessScreen::Impl {
  // The presenter's clock is its own; this one replaces it as the device's
  // (and outlives the presenter, which unsets the device's clock).
  os::ManualClock clock{0, 100000};
  os::HeadlessPresenter presenter{100000};
};

HeadlessScreen::HeadlessScreen(int width, int height, int dpi) : impl_(std::make_unique<Impl>()) {
  os::registerStandardControls();
  // A positive dpi is taken as given. Otherwise the shorter side decides: 240 by 320 gets 96, 480
  // by 640 gets 192.
  os::setScreenResolution(dpi > 0 ? dpi : (std::min(width, height) >= 480 ? 192 : 96));
  os::setScreenSize(width, height);
  os::setDeviceClock(&impl_->clock);
  if (os::HINSTANCE toolkit = os::findResourceModule("toolkit")) os::setDefaultResourceModule(toolkit);
  rememberUiThread();
  os::installPreTranslateChain();
  clearDialogStack();
  currentScreen = this;
  settle();
}

HeadlessScreen::~HeadlessScreen() {
  if (currentScreen == this) currentScreen = nullptr;
  for (os::HWND h : os::topLevelWindows()) os::destroyWindow(h);
  os::MSG msg;
  // What is left is thrown away without being dispatched, as its windows are gone. A leftover quit
  // message would otherwise end the next test's modal loop.
  while (os::peekMessage(&msg, 0, 0, 0, os::PM_REMOVE)) {
  }
  os::CWnd::DeleteTempMap();
  clearDialogStack();
  setMainWindowHandle(0);
  os::setScreenSize(240, 320);
}

void HeadlessScreen::rotate() {
  os::rotateScreen();
  settle();
}

void HeadlessScreen::resize(int width, int height) {
  os::setScreenSize(width, height);
  settle();
}

void HeadlessScreen::advance(uint32_t milliseconds) {
  // A wait of 25 ms is played as 10, 10 and 5, with the queue settled after each slice.
  for (uint32_t left = milliseconds; left > 0;) {
    const uint32_t slice = std::min(left, kWaitSlice);
    impl_->clock.advance(slice);
    os::wakeAllThreads();
    left -= slice;
    settle();
  }
}

os::ManualClock& HeadlessScreen::clock() { return impl_->clock; }

void HeadlessScreen::settle() { settleQueue(); }

bool HeadlessScreen::play(const std::string& script) {
  std::vector<os::InputAction> actions;
  std::string error;
  if (!os::parseInputScript(script, &actions, &error)) return false;
  settle();
  for (const os::InputAction& action : actions) playAction(action);
  return true;
}

void HeadlessScreen::playAction(const os::InputAction& action) {
  // Waits bypass the presenter, because it has a clock of its own and the device runs on the one
  // in Impl.
  if (action.kind == os::InputAction::kAdvance) {
    advance(action.milliseconds);
    return;
  }
  impl_->presenter.play(action);
  settle();
}

HeadlessScreen* HeadlessScreen::current() { return currentScreen; }

uint32_t HeadlessScreen::ticks() const { return os::getTickCount(); }

intptr_t runModalSteps(os::CDialog& dialog, const std::function<bool(os::CDialog&, int step)>& step) {
  int index = 0;
  bool stopped = false;
  os::setIdleHook([&](long) {
    if (stopped) return false;
    // Idle calls before the window exists do not use up a step.
    if (!dialog.m_hWnd) return false;
    if (!step(dialog, index++)) {
      stopped = true;
      // The step may have closed the dialog itself, so the window is checked before it is ended
      // with -1.
      if (dialog.m_hWnd && os::isWindow(dialog.m_hWnd)) os::endDialog(dialog.m_hWnd, -1);
      return false;
    }
    return true;
  });
  const intptr_t result = dialog.DoModal();
  os::setIdleHook({});
  return result;
}

intptr_t runModal(os::CDialog& dialog, const std::string& script,
                  const std::function<void(os::CDialog&)>& whenDone) {
  std::vector<os::InputAction> actions;
  std::string error;
  // A script that does not parse, or a missing screen, gives -2, distinct from the -1 of a dialog
  // that outlived its steps.
  if (!os::parseInputScript(script, &actions, &error)) return -2;
  HeadlessScreen* screen = HeadlessScreen::current();
  if (!screen) return -2;
  size_t next = 0;
  std::function<void(os::CDialog&)> last = whenDone;
  return runModalSteps(dialog, [&](os::CDialog& d, int) {
    if (next < actions.size()) {
      screen->playAction(actions[next++]);
      return true;
    }
    if (last) {
      last(d);
      // Cleared so that it runs once; the next idle call then returns false and ends the dialog.
      last = nullptr;
      return true;
    }
    return false;
  });
}

std::vector<TreeNode> parseTreeDump(const std::string& dump) {
  std::vector<TreeNode> nodes;
  std::istringstream lines(dump);
  std::string line;
  while (std::getline(lines, line)) {
    TreeNode node;
    size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    // Two spaces make one level, so a line indented by four has depth 2.
    node.depth = static_cast<int>(indent / 2);
    size_t space = line.find(' ', indent);
    node.className = line.substr(indent, space - indent);
    auto field = [&](const char* name) -> std::string {
      // The leading space keeps a name from matching the tail of a longer one.
      const std::string key = std::string(" ") + name + "=";
      size_t at = line.find(key, space);
      if (at == std::string::npos) return {};
      at += key.size();
      if (line[at] == '"') {
        std::string text;
        for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
          if (line[i] == '\\' && i + 1 < line.size()) ++i;
          text += line[i];
        }
        return text;
      }
      // For the last field on a line no space is found, and substr() then stops at the end of the
      // line.
      return line.substr(at, line.find(' ', at) - at);
    };
    node.id = std::atoi(field("id").c_str());
    node.text = field("text");
    std::sscanf(field("rect").c_str(), "%d,%d,%d,%d", &node.rect.left, &node.rect.top, &node.rect.right,
                &node.rect.bottom);
    node.style = std::strtoul(field("style").c_str(), nullptr, 16);
    node.visible = field("visible") == "1";
    node.enabled = field("enabled") == "1";
    node.focus = field("focus") == "1";
    nodes.push_back(node);
  }
  return nodes;
}

std::vector<TreeNode> treeDump() { return parseTreeDump(os::dumpWindowTree()); }

const TreeNode* findNode(const std::vector<TreeNode>& nodes, const std::string& className, int id) {
  for (const TreeNode& node : nodes) {
    // An empty class name matches any class. The pointer returned is into nodes and lasts only as
    // long as that vector is unchanged.
    if ((className.empty() || node.className == className) && node.id == id) return &node;
  }
  return nullptr;
}

os::RECT childRect(os::HWND child) {
  os::RECT rect{};
  os::getWindowRect(child, &rect);
  os::HWND parent = os::getParent(child);
  // The style is tested because getParent() can also return the owner of a popup; such windows
  // keep screen coordinates, while children get those of the parent's client area.
  if (parent && (os::getWindowLong(child, os::GWL_STYLE) & os::WS_CHILD)) {
    os::POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    os::screenToClient(parent, &corners[0]);
    os::screenToClient(parent, &corners[1]);
    rect = os::RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  return rect;
}

}  // namespace zet::ui::test

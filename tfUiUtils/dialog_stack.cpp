/*
 * Keeps track of which dialogs are open and finds the window that should own a message box.
 * Dialogs push themselves on a locked stack and take themselves off; windows that vanished without
 * doing so are dropped when the top is asked for. The main window handle and the nesting depth are
 * independent atomics.
 */
#include "tfUiUtils/dialog_stack.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "os/ui/core/window_tree.h"

namespace zet::ui {
namespace {

// Message boxes of worker threads look up their owner while the user
// interface pushes and pops dialogs: every access holds the lock.
struct DialogStack {
  std::mutex lock;
  std::vector<os::HWND> windows;
};

// Never destroyed: dialogs of other threads may still be closing at exit.
DialogStack& dialogStack() {
  static DialogStack* stack = new DialogStack;
  return *stack;
}

std::atomic<os::HWND> mainWindow{0};
std::atomic<int> depth{0};

}  // namespace

void pushDialog(os::HWND window) {
  if (!window) return;
  DialogStack& stack = dialogStack();
  std::lock_guard<std::mutex> guard(stack.lock);
  auto& windows = stack.windows;
  if (!windows.empty() && windows.back() == window) return;
  auto found = std::find(windows.rbegin(), windows.rend(), window);
  // The base of a reverse iterator points one element further on, hence the step: for B in {A, B,
  // C}, found.base() is C and next(found).base() is B.
  if (found != windows.rend()) windows.erase(std::next(found).base());
  windows.push_back(window);
}

void removeDialog(os::HWND window) {
  DialogStack& stack = dialogStack();
  std::lock_guard<std::mutex> guard(stack.lock);
  auto& windows = stack.windows;
  auto found = std::find(windows.rbegin(), windows.rend(), window);
  if (found != windows.rend()) windows.erase(std::next(found).base());
}

os::HWND topDialog() {
  DialogStack& stack = dialogStack();
  std::lock_guard<std::mutex> guard(stack.lock);
  auto& windows = stack.windows;
  while (!windows.empty() && !os::isWindow(windows.back())) windows.pop_back();
  return windows.empty() ? os::HWND{0} : windows.back();
}

os::HWND messageBoxOwner() {
  if (os::HWND top = topDialog()) return top;
  if (os::HWND main = mainWindow.load()) return main;
  return os::getDesktopWindow();
}

std::vector<os::HWND> dialogStackSnapshot() {
  DialogStack& stack = dialogStack();
  std::lock_guard<std::mutex> guard(stack.lock);
  // Returns a copy, so the caller can walk it without the lock.
  return stack.windows;
}

void clearDialogStack() {
  DialogStack& stack = dialogStack();
  std::lock_guard<std::mutex> guard(stack.lock);
  stack.windows.clear();
}

void setMainWindowHandle(os::HWND window) { mainWindow.store(window); }
os::HWND getMainWindowHandle() { return mainWindow.load(); }

// fetch_add gives the old value, so the step is added once more: from 2 upward it returns 2 + 1 =
// 3.
int changeDialogDepth(bool up) { return depth.fetch_add(up ? 1 : -1) + (up ? 1 : -1); }
int dialogDepth() { return depth.load(); }

}  // namespace zet::ui

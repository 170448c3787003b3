/*
 * Finds the 3D window, sends or posts messages to it, and keeps one shared count of pauses. Pause
 * and resume go only through the remembered handle, while the general send and post calls look for
 * the window by title first. The count changes under a mutex, but the message leaves after the
 * lock is released, so a window procedure that calls back in here does not deadlock.
 */
#include "tfUiUtils/window3d.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "os/device/debugger.h"
#include "os/ui/core/message_queue.h"
#include "platform/app_identity.h"

namespace zet::ui {

using namespace zet::os;

namespace {

std::mutex counterMutex;
unsigned pauseCounter = 0;
std::atomic<HWND> remembered{0};

void trace(const char* operation, unsigned counter) {
  if (!isDebuggerPresent()) return;
  std::fprintf(stderr, "Counter value for pause/resume of 3D Window %s %u\n", operation, counter);
}

// A stored handle whose window is gone reads as 0 here, while remembered3DWindow still gives the
// raw value.
HWND rememberedWindow() {
  const HWND window = remembered.load();
  return isWindow(window) ? window : 0;
}

void pause(const char* operation, WPARAM wParam, bool post) {
  const HWND window = rememberedWindow();
  if (!window) return;
  unsigned counter;
  {
    std::lock_guard<std::mutex> lock(counterMutex);
    counter = ++pauseCounter;
  }
  trace(operation, counter);
  if (post) {
    postMessage(window, kPause3DMessage, wParam, 0);
  } else {
    sendMessage(window, kPause3DMessage, wParam, 0);
  }
}

void resume(const char* operation, bool post) {
  const HWND window = rememberedWindow();
  if (!window) return;
  unsigned counter;
  {
    std::lock_guard<std::mutex> lock(counterMutex);
    // At 0 the count stays put, as the unsigned value would wrap. Pause, pause, resume, resume
    // gives 1, 2, 1, 0: both pauses send their message, but only the last resume does.
    if (pauseCounter > 0) --pauseCounter;
    counter = pauseCounter;
  }
  trace(operation, counter);
  // Another pause is still in force.
  if (counter > 0) return;
  if (post) {
    postMessage(window, kResume3DMessage, 1, 0);
  } else {
    sendMessage(window, kResume3DMessage, 0, 0);
  }
}

}  // namespace

HWND find3DWindow() {
  if (HWND window = findWindowW(nullptr, platform::get3DWindowClassName().c_str())) return window;
  return rememberedWindow();
}

HWND send3DWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND window = find3DWindow();
  if (!window) return 0;
  sendMessage(window, message, wParam, lParam);
  return window;
}

bool post3DWindowMessage(UINT message, WPARAM wParam) {
  const HWND window = find3DWindow();
  return window && postMessage(window, message, wParam, 0);
}

void PostPause3D(WPARAM wParam) { pause("PostPause3D", wParam, true); }
void SendPause3D(WPARAM wParam) { pause("SendPause3D", wParam, false); }
void PostResume3D() { resume("PostResume3D", true); }
void SendResume3D() { resume("SendResume3D", false); }

unsigned pause3DCounter() {
  std::lock_guard<std::mutex> lock(counterMutex);
  return pauseCounter;
}

void setRemembered3DWindow(HWND window) { remembered.store(window); }
HWND remembered3DWindow() { return remembered.load(); }

}  // namespace zet::ui

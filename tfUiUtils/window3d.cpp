#include "tfUiUtils/window3d.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include "os/ui/core/message_queue.h"

namespace zet::ui {

using namespace zet::os;

namespace {

constexpr const char16_t* k3DWindowTitle = u"3DWindow";

std::mutex counterMutex;
unsigned pauseCounter = 0;
std::atomic<HWND> remembered{0};

// A debugger shows in the process status as a tracer.
bool debuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10)) != 0;
  }
  return false;
}

void trace(const char* operation, unsigned counter) {
  if (!debuggerAttached()) return;
  std::fprintf(stderr, "Counter value for pause/resume of 3D Window %s %u\n", operation, counter);
}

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
  if (HWND window = findWindowW(nullptr, k3DWindowTitle)) return window;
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

/*
 * Turns stylus, key and text input into messages posted to a window. Each stylus function updates
 * the pressed state and the tap-and-hold recogniser first, then lets postMouse choose the target;
 * keys and text choose theirs through keyTarget. Messages are posted, not sent, so the calling
 * thread does not wait for the window to handle them. The pressed state is held in atomics, since
 * one thread may report input while another asks getKeyState.
 */
#include "os/ui/present/input.h"

#include <atomic>
#include <cctype>
#include <map>

#include "os/ui/core/desktop.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/shell/gesture.h"

namespace zet::os {
namespace {

std::atomic<bool> stylusIsDown{false};
std::atomic<bool> keysDown[256];

// Input for a disabled window, or one inside a disabled window, goes nowhere.
bool takesInput(HWND hwnd) {
  // Climbs through the parents for as long as the window is a child, so the top-level window is
  // checked too but its owner is not. A null handle skips the loop and gives false.
  for (HWND h = hwnd; h; h = (getWindowLong(h, GWL_STYLE) & WS_CHILD) ? getParent(h) : 0) {
    if (!isWindowEnabled(h)) return false;
  }
  return hwnd != 0;
}

void postMouse(UINT message, POINT screenPoint, WPARAM keys) {
  // A window holding the capture skips both the hit test and the enabled check, so a drag that
  // leaves it still ends with its button-up.
  HWND target = getCapture();
  if (!target) {
    target = windowFromPoint(screenPoint);
    // takesInput(0) is false, so an event given to the desktop is not posted as well.
    if (!target) desktopStylus(message, screenPoint);
    if (!takesInput(target)) return;
  }
  if (message == WM_LBUTTONDOWN) {
    // Activation belongs to the top-level window, and comes before the post so that the press
    // finds its window already active.
    HWND top = target;
    while (getWindowLong(top, GWL_STYLE) & WS_CHILD) top = getParent(top);
    if (top != getActiveWindow()) setActiveWindow(top);
  }
  POINT client = screenPoint;
  screenToClient(target, &client);
  // Each coordinate keeps its low 16 bits: x = -3, from a captured drag left of the window,
  // travels as 0xFFFD and reads as -3 again when taken as signed.
  postMessage(target, message, keys,
              MAKELPARAM(static_cast<uint16_t>(client.x), static_cast<uint16_t>(client.y)));
}

// Keys never reach a window the user minimized out of sight.
HWND keyTarget() {
  HWND target = getFocus();
  if (!target) target = getActiveWindow();
  if (!target) return 0;
  HWND top = target;
  while (getWindowLong(top, GWL_STYLE) & WS_CHILD) top = getParent(top);
  return isIconic(top) ? 0 : target;
}

}  // namespace

void stylusDown(POINT screenPoint) {
  stylusIsDown = true;
  noteStylusDown(screenPoint);
  postMouse(WM_LBUTTONDOWN, screenPoint, MK_LBUTTON);
}

void stylusMove(POINT screenPoint) {
  noteStylusMove(screenPoint);
  postMouse(WM_MOUSEMOVE, screenPoint, stylusIsDown ? MK_LBUTTON : 0);
}

void stylusUp(POINT screenPoint) {
  stylusIsDown = false;
  noteStylusUp(screenPoint);
  postMouse(WM_LBUTTONUP, screenPoint, 0);
}

void keyDown(UINT virtualKey) {
  // Numbers of 256 and above have no slot in the table; they are still posted.
  if (virtualKey < 256) keysDown[virtualKey] = true;
  if (HWND target = keyTarget()) {
    postMessage(target, WM_KEYDOWN, virtualKey, 1);
  } else {
    desktopKey(virtualKey);
  }
}

void keyUp(UINT virtualKey) {
  if (virtualKey < 256) keysDown[virtualKey] = false;
  // Bits 30 and 31: the key was down and is being released.
  if (HWND target = keyTarget()) postMessage(target, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
}

void typeText(const std::u16string& text) {
  // Looked up once, so the whole text goes to one window even if the focus moves meanwhile. A
  // surrogate pair arrives as two WM_CHAR messages.
  HWND target = keyTarget();
  for (char16_t unit : text) {
    if (target) postMessage(target, WM_CHAR, unit, 1);
  }
}

void closeScreenWindow() {
  HWND target = getActiveWindow();
  for (const HWND top : topLevelWindows()) {
    if (target) break;
    if (isWindowVisible(top) || isIconic(top)) target = top;
  }
  if (target) postMessage(target, WM_CLOSE, 0, 0);
}

int16_t getKeyState(UINT virtualKey) {
  return virtualKey < 256 && keysDown[virtualKey] ? static_cast<int16_t>(0x8000) : 0;
}

UINT virtualKeyFromName(const std::string& name) {
  static const std::map<std::string, UINT> keys = {
      {"BACK", VK_BACK},     {"BACKSPACE", VK_BACK}, {"TAB", VK_TAB},       {"RETURN", VK_RETURN},
      {"ENTER", VK_RETURN},  {"SHIFT", VK_SHIFT},    {"CONTROL", VK_CONTROL}, {"CTRL", VK_CONTROL},
      {"ESCAPE", VK_ESCAPE}, {"ESC", VK_ESCAPE},     {"SPACE", VK_SPACE},   {"PRIOR", VK_PRIOR},
      {"PAGEUP", VK_PRIOR},  {"NEXT", VK_NEXT},      {"PAGEDOWN", VK_NEXT}, {"END", VK_END},
      {"HOME", VK_HOME},     {"LEFT", VK_LEFT},      {"UP", VK_UP},         {"RIGHT", VK_RIGHT},
      {"DOWN", VK_DOWN},     {"DELETE", VK_DELETE},  {"ADD", VK_ADD},       {"SUBTRACT", VK_SUBTRACT},
      {"F1", VK_F1},         {"F2", VK_F2}};
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto it = keys.find(upper);
  if (it != keys.end()) return it->second;
  // At most three digits reach stoi, so it cannot overflow. "9" gives key number 9 (VK_TAB), not
  // the digit key; "0" and "300" give 0.
  if (upper.empty() || upper.size() > 3) return 0;
  for (char c : upper) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  }
  const int number = std::stoi(upper);
  return number > 0 && number < 256 ? static_cast<UINT>(number) : 0;
}

}  // namespace zet::os

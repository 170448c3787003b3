/*
 * Drives the windowing system without a display: a text script becomes a list of input actions,
 * and these are played against a clock that moves only when told to. Parsing finishes before
 * playing starts, and the message queue is drained before the first action and after each one, so
 * an action meets the result of the one before. Waiting is cut into short clock steps, each
 * followed by its own drain. The outcome can be read as a text dump of the windows or as a PNG of
 * the screen.
 */
#include "os/ui/present/headless.h"

#include <png.h>

#include <algorithm>

#include <cstdio>
#include <memory>
#include <sstream>

#include "os/ui/present/utf8.h"
#include "os/ui/core/desktop.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/present/input.h"

namespace zet::os {
namespace {

// Virtual time moves in slices, so that timers fire as often as they would.
constexpr uint32_t kTimeSlice = 10;
// Most messages one settle() handles, so a handler that keeps posting new messages cannot hold the
// loop forever.
constexpr int kSettleLimit = 10000;

// Fails on a missing, malformed, overflowing or negative number. Callers cast milliseconds to
// unsigned, so a negative value must not get through.
bool readNumber(std::istringstream& in, int* value) { return static_cast<bool>(in >> *value) && *value >= 0; }

// Appends the actions of one step to out. A blank step succeeds and adds nothing, which allows
// trailing separators and empty lines. On failure, out may already hold actions of this step.
bool parseStep(const std::string& step, std::vector<InputAction>* out, std::string* error) {
  std::istringstream in(step);
  std::string verb;
  if (!(in >> verb)) return true;
  int x = 0;
  int y = 0;
  int ms = 0;
  InputAction action;
  if (verb == "tap" || verb == "hold") {
    if (!readNumber(in, &x) || !readNumber(in, &y) || (verb == "hold" && !readNumber(in, &ms))) {
      *error = "bad step: " + step;
      return false;
    }
    action.point = POINT{x, y};
    action.kind = InputAction::kDown;
    out->push_back(action);
    // The pause sits between down and up: "hold 5 6 700" gives down at 5,6, an advance of 700 ms,
    // then up at 5,6.
    if (verb == "hold") out->push_back(InputAction{InputAction::kAdvance, {}, 0, {}, static_cast<uint32_t>(ms)});
    action.kind = InputAction::kUp;
    out->push_back(action);
  } else if (verb == "key") {
    std::string name;
    in >> name;
    // Modifiers before '+' are held down around the key.
    std::vector<UINT> held;
    // A '+' in last place is not a separator, so the plus key itself can be named: "A++" splits
    // into the modifier "A" and the key "+".
    for (size_t plus; (plus = name.find('+')) != std::string::npos && plus + 1 < name.size();) {
      const UINT modifier = virtualKeyFromName(name.substr(0, plus));
      if (!modifier) {
        *error = "unknown key: " + name.substr(0, plus);
        return false;
      }
      held.push_back(modifier);
      name.erase(0, plus + 1);
    }
    action.key = virtualKeyFromName(name);
    if (!action.key) {
      *error = "unknown key: " + name;
      return false;
    }
    for (UINT modifier : held) out->push_back(InputAction{InputAction::kKeyDown, {}, modifier, {}, 0});
    action.kind = InputAction::kKey;
    out->push_back(action);
    // Released in reverse order: "A+B+C" gives A down, B down, C pressed and released, B up, A up.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
      out->push_back(InputAction{InputAction::kKeyUp, {}, *it, {}, 0});
    }
  } else if (verb == "close") {
    out->push_back(InputAction{InputAction::kClose, {}, 0, {}, 0});
  } else if (verb == "rotate") {
    out->push_back(InputAction{InputAction::kRotate, {}, 0, {}, 0});
  } else if (verb == "wait") {
    if (!readNumber(in, &ms)) {
      *error = "bad step: " + step;
      return false;
    }
    out->push_back(InputAction{InputAction::kAdvance, {}, 0, {}, static_cast<uint32_t>(ms)});
  } else {
    *error = "unknown step: " + step;
    return false;
  }
  // A leftover word makes the step an error, so "tap 1 2 3" is refused rather than played as "tap
  // 1 2".
  std::string rest;
  if (in >> rest) {
    *error = "bad step: " + step;
    return false;
  }
  return true;
}

// Escapes line breaks so that a caption stays on one line of the dump. Going byte by byte is fine
// in UTF-8, as bytes of multibyte characters never equal an ASCII character.
std::string quoted(const std::u16string& text) {
  std::string out = "\"";
  for (char c : utf8FromUtf16(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Writes one line for the window, indented two spaces per level, then recurses into its children.
// The check state is asked for only from class "Button"; others show "-".
void dumpWindow(HWND hwnd, int depth, std::string& out) {
  RECT r{};
  getWindowRect(hwnd, &r);
  const std::u16string cls = windowClassName(hwnd);
  const auto style = static_cast<DWORD>(getWindowLong(hwnd, GWL_STYLE));
  char line[160];
  std::string checked = "-";
  if (cls == u"Button") checked = std::to_string(sendMessage(hwnd, BM_GETCHECK, 0, 0));
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += utf8FromUtf16(cls);
  out += " id=" + std::to_string(getDlgCtrlID(hwnd)) + " text=" + quoted(windowText(hwnd));
  std::snprintf(line, sizeof line, " rect=%d,%d,%d,%d style=0x%08X visible=%d enabled=%d checked=%s focus=%d\n",
                r.left, r.top, r.right, r.bottom, style, isWindowVisible(hwnd) ? 1 : 0, isWindowEnabled(hwnd) ? 1 : 0,
                checked.c_str(), getFocus() == hwnd ? 1 : 0);
  out += line;
  for (HWND child : childWindows(hwnd)) dumpWindow(child, depth + 1, out);
}

}  // namespace

bool parseInputScript(const std::string& script, std::vector<InputAction>* actions, std::string* error) {
  actions->clear();
  std::string step;
  for (size_t i = 0; i <= script.size(); ++i) {
    // The extra round past the end acts as a separator, so the last step needs none of its own.
    const char c = i < script.size() ? script[i] : ';';
    if (c == '"') {
      // chars "TEXT": the text may hold ';' and escaped quotes.
      std::string text;
      size_t j = i + 1;
      for (; j < script.size() && script[j] != '"'; ++j) {
        // A backslash is dropped and the next character taken as it is, so an escaped quote does
        // not end the text.
        if (script[j] == '\\' && j + 1 < script.size()) ++j;
        text += script[j];
      }
      std::istringstream in(step);
      std::string verb;
      std::string extra;
      if (j >= script.size() || !(in >> verb) || verb != "chars" || (in >> extra)) {
        *error = "bad step: " + step + script.substr(i, j - i + 1);
        return false;
      }
      actions->push_back(InputAction{InputAction::kChars, {}, 0, utf16FromUtf8(text), 0});
      // Marks the step as already handled. Whatever follows the closing quote is appended to this
      // marker and checked at the next separator.
      step = "chars-done";
      i = j;
      continue;
    }
    if (c != ';' && c != '\n') {
      step += c;
      continue;
    }
    const bool charsDone = step.rfind("chars-done", 0) == 0;
    // 10 is the length of the marker; only blanks may follow it.
    if (charsDone && step.find_first_not_of(" \t\r", 10) != std::string::npos) {
      *error = "bad step after chars: " + step.substr(10);
      return false;
    }
    if (!charsDone && !parseStep(step, actions, error)) return false;
    step.clear();
  }
  return true;
}

std::string dumpWindowTree() {
  std::string out;
  for (HWND top : topLevelWindows()) dumpWindow(top, 0, out);
  for (const DesktopEntry& entry : desktopEntries()) {
    const RECT& r = entry.rect;
    char line[80];
    std::snprintf(line, sizeof line, " rect=%d,%d,%d,%d\n", r.left, r.top, r.right, r.bottom);
    out += "Desktop entry text=" + quoted(windowText(entry.window)) + line;
  }
  return out;
}

bool writeScreenPng(const std::string& path) {
  const Surface surface = screenSurface();
  // The file is closed on every return path, failures included.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Allocated before setjmp, so that a jump back from libpng does not bypass its destructor.
  std::vector<uint8_t> row(static_cast<size_t>(surface.width) * 3);
  // With no error handler installed, libpng reports a failure in the calls below by jumping back
  // here with a nonzero value.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width), static_cast<png_uint_32>(surface.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < surface.height; ++y) {
    const auto* pixels = reinterpret_cast<const uint32_t*>(surface.data + static_cast<size_t>(y) * surface.stride);
    for (int x = 0; x < surface.width; ++x) {
      // Pixels hold red in bits 16 to 23, then green, then blue; the top byte is dropped.
      // 0x00112233 becomes 11 22 33 in hex.
      row[x * 3] = static_cast<uint8_t>(pixels[x] >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(pixels[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(pixels[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Flushing here brings out errors of buffered writes, which the closing deleter would discard.
  return std::fflush(file.get()) == 0;
}

HeadlessPresenter::HeadlessPresenter(uint32_t ticks) : clock_(0, ticks) { setDeviceClock(&clock_); }

// Unregisters the clock before the member it points to is destroyed.
HeadlessPresenter::~HeadlessPresenter() { setDeviceClock(nullptr); }

void playInput(const InputAction& action) {
  switch (action.kind) {
    case InputAction::kDown:
      stylusDown(action.point);
      break;
    case InputAction::kUp:
      stylusUp(action.point);
      break;
    case InputAction::kKey:
      keyDown(action.key);
      keyUp(action.key);
      break;
    case InputAction::kKeyDown:
      keyDown(action.key);
      break;
    case InputAction::kKeyUp:
      keyUp(action.key);
      break;
    case InputAction::kChars:
      typeText(action.text);
      break;
    case InputAction::kClose:
      closeScreenWindow();
      break;
    case InputAction::kRotate:
      rotateScreen();
      break;
    // Needs the presenter's clock, so play() handles it and nothing happens here.
    case InputAction::kAdvance:
      break;
  }
}

void HeadlessPresenter::play(const InputAction& action) {
  if (action.kind != InputAction::kAdvance) {
    playInput(action);
    return;
  }
  // 25 ms runs as slices of 10, 10 and 5; the minimum keeps the unsigned remainder from wrapping
  // below zero.
  for (uint32_t left = action.milliseconds; left > 0;) {
    const uint32_t slice = std::min(left, kTimeSlice);
    clock_.advance(slice);
    left -= slice;
    wakeAllThreads();
    settle();
  }
}

bool HeadlessPresenter::run(const std::string& script, std::string* error) {
  std::vector<InputAction> actions;
  if (!parseInputScript(script, &actions, error)) return false;
  settle();
  for (const InputAction& action : actions) {
    play(action);
    settle();
  }
  return true;
}

void HeadlessPresenter::settle() {
  MSG msg;
  for (int i = 0; i < kSettleLimit && peekMessage(&msg, 0, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      // The quit message has been removed from the queue, so it is posted again with its exit code
      // for later readers. Returning at once keeps this loop from fetching it again.
      postQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    translateMessage(&msg);
    dispatchMessage(&msg);
  }
}

}  // namespace zet::os

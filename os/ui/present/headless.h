// The headless presenter: the screen as pixels in memory, written as PNG;
// the window tree as text; scripted input on the device clock, which the
// presenter holds still and moves only when the script waits.
//
// Script: steps separated by ';' or new lines:
//   tap X Y          hold X Y MS       key NAME (or MOD+NAME: SHIFT+TAB)
//   chars "TEXT"     wait MS           close (the screen's window is closed)
//   rotate (the device turns: width and height swap)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/device/clock.h"
#include "os/ui/core/messages.h"

namespace zet::os {

struct InputAction {
  enum Kind { kDown, kUp, kKey, kChars, kAdvance, kKeyDown, kKeyUp, kClose, kRotate } kind = kAdvance;
  POINT point;
  UINT key = 0;
  std::u16string text;
  uint32_t milliseconds = 0;
};

// The actions of a script; false with a message naming the bad step.
bool parseInputScript(const std::string& script, std::vector<InputAction>* actions, std::string* error);

// Plays a tap, a key or typed text on the screen; a wait (kAdvance) is
// left to the caller, whose clock decides how time passes.
void playInput(const InputAction& action);

// Every window, front to back and depth first, one line each:
//   <indent>Class id=N text="..." rect=L,T,R,B style=0xXXXXXXXX visible=1 enabled=1 checked=- focus=0
// (screen coordinates; checked is a button's check state, '-' for others),
// then a line for each entry of a minimized window on the desktop:
//   Desktop entry text="..." rect=L,T,R,B
std::string dumpWindowTree();

// The screen as an 8-bit RGB PNG file.
bool writeScreenPng(const std::string& path);

class HeadlessPresenter {
 public:
  // Makes the device clock a still one, starting at `ticks`.
  explicit HeadlessPresenter(uint32_t ticks = 100000);
  ~HeadlessPresenter();
  HeadlessPresenter(const HeadlessPresenter&) = delete;
  HeadlessPresenter& operator=(const HeadlessPresenter&) = delete;

  // Plays one action (for use from an idle hook inside a modal loop).
  void play(const InputAction& action);
  // Plays a whole script on this thread, handling the thread's messages
  // until none is left after each action.
  bool run(const std::string& script, std::string* error);
  // Handles this thread's messages until the queue is empty (a bounded
  // number, as a timer of period 0 never lets it empty).
  void settle();

 private:
  ManualClock clock_;
};

}  // namespace zet::os

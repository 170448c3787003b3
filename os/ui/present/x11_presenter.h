// The X11 presenter: the device screen in one X window (magnified for small
// screens), for a person. The pointer is the stylus, the keyboard types
// through the X input method, closing the window closes the top window, and
// resizing it to the other orientation rotates the screen. The window is
// titled with the caption of the active window and shows its icon (or its
// owner's). It runs its own
// thread; the program's threads run their message loops as usual.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace zet::os {

class X11Presenter {
 public:
  X11Presenter();
  ~X11Presenter();
  X11Presenter(const X11Presenter&) = delete;
  X11Presenter& operator=(const X11Presenter&) = delete;

  // Connects to $DISPLAY and makes the window; zoom 0 picks one that makes
  // small screens comfortable. False with a reason when there is no display.
  bool open(int zoom, std::string* error);
  // Shows the window and starts following the screen and the input.
  void start();
  void stop();

 private:
  struct X;
  void run();
  void showTitle();
  void showIcon();
  std::unique_ptr<X> x_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

}  // namespace zet::os

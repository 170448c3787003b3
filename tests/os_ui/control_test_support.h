// A dialog-like parent for the control tests: a top-level window over the
// whole 240x320 screen that records the notifications, owner-draw calls
// and colour requests its controls send, with the headless presenter's
// scripted input.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/present/headless.h"
#include "tests/os_ui/ui_test_support.h"

namespace zet::os::test {

struct Notification {
  int id;
  uint16_t code;
};

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  HWND make(const char16_t* cls, const char16_t* text, DWORD style, RECT r, int id, DWORD exStyle = 0);
  // Plays input through the headless presenter (screen coordinates).
  void play(const std::string& script);
  void pumpAll() { presenter.settle(); }
  // The codes the parent got from one control, in order, then forgotten.
  std::vector<uint16_t> codesFrom(int id);
  // The screen pixel as 0x00RRGGBB.
  uint32_t pixel(int x, int y);

  HeadlessPresenter presenter;
  HWND parent = 0;
  std::vector<Notification> notes;
  std::vector<DRAWITEMSTRUCT> draws;
  std::vector<MEASUREITEMSTRUCT> measures;
  // What WM_MEASUREITEM answers: a height per item id (others keep theirs).
  std::vector<UINT> itemHeights;
  std::vector<UINT> colorRequests;
  HBRUSH staticBrush = nullptr;
};

}  // namespace zet::os::test

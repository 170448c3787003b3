// A parent window for the owner-drawn control tests: a full-screen window
// object on a 240x320 headless screen that records the toolkit's private
// messages its controls send, answers the dialog-id query, and paints its
// background and control colours with a skin painter. Each test runs on a
// fresh device root with the brand flag set and colour scheme 3.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/ui/classlib/wnd.h"
#include "os/ui/present/headless.h"
#include "tests/support/temp_device.h"
#include "tfUiUtils/theme.h"

namespace zet::ui::test {

struct PostedNote {
  os::UINT message;
  os::WPARAM wParam;
  os::LPARAM lParam;
};

class RecordingParent : public os::CWnd {
 public:
  std::vector<PostedNote> notes;     // 41876 and 41890
  std::vector<os::WPARAM> commands;  // WM_COMMAND from the controls
  os::LRESULT dialogId = 0;          // the answer to 41863
  std::unique_ptr<SkinPainter> painter = createSkinPainter();

  std::vector<PostedNote> take(os::UINT message);

 protected:
  DECLARE_MESSAGE_MAP()
  os::LRESULT OnNote(os::WPARAM wParam, os::LPARAM lParam);
  os::LRESULT OnDialogId(os::WPARAM, os::LPARAM) { return dialogId; }
  os::LRESULT OnEraseBkgnd(os::CDC* dc) { return painter->onEraseBackground(dc, this); }
  os::HBRUSH OnCtlColor(os::CDC* dc, os::CWnd* control, os::UINT kind) {
    return painter->onCtlColor(this, dc, control, kind);
  }
  bool OnCommand(os::WPARAM wParam, os::LPARAM lParam) override;
};

class OwnerDrawTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Plays input through the headless presenter (screen coordinates).
  void play(const std::string& script);
  void settle() { presenter.settle(); }
  // The screen pixel as a COLORREF (0x00BBGGRR), after painting what is due.
  os::COLORREF pixel(int x, int y);
  // Log lines written since the test began.
  static std::vector<std::string> logLines();

  zet::test::TempDevice device;
  os::HeadlessPresenter presenter;
  RecordingParent parent;
};

}  // namespace zet::ui::test

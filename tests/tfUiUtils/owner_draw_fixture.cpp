/*
 * Stands in for the dialog around owner-drawn controls and keeps a record of what they send and
 * log. SetUp empties the log, resets shared toolkit state such as the colour scheme, then creates
 * and activates the parent; TearDown destroys the windows before it releases the skin background
 * and takes the log sink away. Messages collect in arrival order until a test takes them.
 */
#include "tests/tfUiUtils/owner_draw_fixture.h"

#include <mutex>

#include "core/log.h"
#include "core/text_traits.h"
#include "os/ui/controls/controls.h"
#include "os/ui/core/screen.h"
#include "tfUiUtils/skin.h"
#include "tfUiUtils/sounds.h"
#include "tfUiUtils/zet_button.h"
#include "tfUiUtils/zet_edit.h"

namespace zet::ui::test {
namespace {

std::mutex logMutex;
std::vector<std::string> lines;

void recordLine(unsigned, const CString& text) {
  std::lock_guard<std::mutex> lock(logMutex);
  lines.push_back(core::toUtf8(text.c_str()));
}

}  // namespace

BEGIN_MESSAGE_MAP(RecordingParent, os::CWnd)
ON_MESSAGE(kMsgToggleState, OnNote)
ON_MESSAGE(kMsgEditFocus, OnNote)
ON_MESSAGE(kMsgDialogIdQuery, OnDialogId)
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

os::LRESULT RecordingParent::OnNote(os::WPARAM wParam, os::LPARAM lParam) {
  notes.push_back(PostedNote{GetCurrentMessage()->message, wParam, lParam});
  return 0;
}

bool RecordingParent::OnCommand(os::WPARAM wParam, os::LPARAM lParam) {
  commands.push_back(wParam);
  return os::CWnd::OnCommand(wParam, lParam);
}

std::vector<PostedNote> RecordingParent::take(os::UINT message) {
  std::vector<PostedNote> out, rest;
  // Splits the notes into the wanted message and the rest, both in arrival order; the rest stay
  // for a later call.
  for (const PostedNote& note : notes) (note.message == message ? out : rest).push_back(note);
  notes = rest;
  return out;
}

void OwnerDrawTest::SetUp() {
  {
    // The lock ends with this block because recordLine takes the same non-recursive mutex; a log
    // line written later in SetUp would otherwise block for good.
    std::lock_guard<std::mutex> lock(logMutex);
    lines.clear();
  }
  core::setLogSink(&recordLine);
  os::registerStandardControls();
  os::setScreenSize(240, 320);
  setBrandFlag(true);
  setColourScheme(kInitialColourScheme);
  releaseSkinBackground();
  takePlayedSounds();
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"parent", os::WS_POPUP | os::WS_VISIBLE, os::RECT{0, 0, 240, 320},
                              nullptr, 0));
  os::setActiveWindow(parent.m_hWnd);
  settle();
}

void OwnerDrawTest::TearDown() {
  parent.DestroyWindow();
  for (os::HWND h : os::topLevelWindows()) os::destroyWindow(h);
  settle();
  deletePendingButtons();
  releaseSkinBackground();
  overrideToolkitDebugOptions(nullptr);
  setClickSoundEnabled(false);
  core::setLogSink(nullptr);
}

void OwnerDrawTest::play(const std::string& script) {
  std::string error;
  ASSERT_TRUE(presenter.run(script, &error)) << error;
}

os::COLORREF OwnerDrawTest::pixel(int x, int y) {
  settle();
  const os::Surface s = os::screenSurface();
  const uint32_t rgb = *reinterpret_cast<const uint32_t*>(s.data + static_cast<size_t>(y) * s.stride + x * 4);
  // Screen pixels are 0x00RRGGBB; swapping the outer bytes gives a COLORREF, so 0x112233 becomes
  // 0x332211.
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

std::vector<std::string> OwnerDrawTest::logLines() {
  std::lock_guard<std::mutex> lock(logMutex);
  return lines;
}

}  // namespace zet::ui::test

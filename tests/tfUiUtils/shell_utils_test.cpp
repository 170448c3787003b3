// The shell side of the toolkit: the control classifier, editable children,
// tap tracking, the 3D window's counted pause and resume, the input panel,
// the shell's full-screen state and module names.
#include <gtest/gtest.h>

#include "os/ui/controls/control_messages.h"
#include "os/ui/classlib/wnd.h"
#include "tests/tfUiUtils/softkey_test_support.h"
#include "tfUiUtils/shell_utils.h"

namespace zet::ui {
namespace {

using namespace zet::os;
using test::SoftKeyScreen;

// A window class of any name, for the classes the simulated screen lacks.
void ensureClass(const char16_t* name) {
  WNDCLASS existing;
  // A class that exists keeps its own window procedure; only missing names are registered, with
  // default behaviour, so repeated calls register nothing new.
  if (getClassInfo(name, &existing)) return;
  WNDCLASS cls;
  cls.lpfnWndProc = defWindowProc;
  cls.lpszClassName = name;
  registerClass(cls);
}

// Returning 0 reports each message as unhandled, which leaves it to the dialog's default handling.
intptr_t noDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// An empty dialog made from a template in memory (a child one with a parent).
HWND emptyDialog(HWND parent = 0) {
  static const DialogResource resource{0, kAnyScreenType, u"", WS_POPUP, 0, 0, 0, 100, 100, 8, 400, u"Tahoma",
                                       nullptr, 0};
  DialogResource r = resource;
  if (parent) r.style = WS_CHILD | WS_VISIBLE;
  return createDialogIndirectParam(nullptr, r, parent, noDialogProc, 0);
}

HWND child(HWND parent, const char16_t* cls, DWORD style, int id = 0) {
  ensureClass(cls);
  return createWindowEx(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 60, 20, parent, id, nullptr);
}

// Class names match in any case, as the three spellings of Static show. For buttons the style's
// type value decides: 0 and 1 are push buttons, 2, 3, 5 and 6 check boxes, 4 and 9 radio buttons,
// and a value without a kind of its own, such as 8 or 10, gives kControlOther.
TEST(ClassifyControl, ByClassAndStyle) {
  SoftKeyScreen screen(240, 320);
  HWND top = emptyDialog();
  ASSERT_TRUE(top);
  struct Case {
    const char16_t* cls;
    DWORD style;
    ControlKind kind;
  };
  const Case cases[] = {
      {u"Static", SS_LEFT, kControlLabel},
      {u"STATIC", SS_BITMAP, kControlImage},
      {u"static", SS_ICON | 0x800, kControlRealSizeImage},
      {u"Static", SS_BITMAP | 0x800, kControlRealSizeImage},
      {u"Button", 0, kControlPushButton},
      {u"Button", 1, kControlPushButton},
      {u"Button", 2, kControlCheckBox},
      {u"Button", 3, kControlCheckBox},
      {u"Button", 5, kControlCheckBox},
      {u"Button", 6, kControlCheckBox},
      {u"Button", 4, kControlRadioButton},
      {u"Button", 9, kControlRadioButton},
      {u"Button", 7, kControlGroupBox},
      {u"Button", 8, kControlOther},
      {u"Button", 10, kControlOther},
      {u"Button", 11, kControlOwnerDrawnButton},
      {u"Edit", 0, kControlEdit},
      {u"ComboBox", 0, kControlComboBox},
      {u"ListBox", 0, kControlListBox},
      {u"SysListView32", 0, kControlListView},
      {u"SysTreeView32", 0, kControlTreeView},
      {u"WCE_CZetToolbar", 0, kControlToolbar},
      {u"WCE_ZetMapControl", 0, kControlMap},
      {u"msctls_progress32", 0, kControlProgress},
      {u"msctls_trackbar32", 0, kControlTrackbar},
      {u"SomethingElse", 0, kControlOther},
  };
  for (const Case& c : cases) {
    HWND w = child(top, c.cls, c.style);
    ASSERT_TRUE(w);
    EXPECT_EQ(classifyControl(w), c.kind) << std::string(c.cls, c.cls + std::char_traits<char16_t>::length(c.cls))
                                          << " style " << c.style;
  }
  EXPECT_EQ(classifyControl(emptyDialog(top)), kControlDialog);
  EXPECT_EQ(classifyControl(0), kControlOther) << "no window, no class";

  // An owner-drawn button keeps its real style in the user data.
  HWND owned = child(top, u"Button", 11);
  // The stored value is read like a button style: 2 gives a check box and 9 a radio button, while
  // 0 (nothing stored) and 11 leave the button owner-drawn. The last row goes back to 0 to show
  // that the earlier kind is not remembered.
  const struct {
    intptr_t userData;
    ControlKind kind;
  } owners[] = {{0, kControlOwnerDrawnButton}, {11, kControlOwnerDrawnButton}, {2, kControlCheckBox},
                {9, kControlRadioButton}, {0, kControlOwnerDrawnButton}};
  for (const auto& o : owners) {
    setWindowLong(owned, GWL_USERDATA, o.userData);
    EXPECT_EQ(classifyControl(owned), o.kind) << o.userData;
  }
}

TEST(HasEditableChild, EditsAndEditableCombosInChildDialogsToo) {
  SoftKeyScreen screen(240, 320);
  HWND top = emptyDialog();
  child(top, u"Static", 0);
  child(top, u"ComboBox", CBS_DROPDOWNLIST);
  EXPECT_FALSE(hasEditableChild(top)) << "a drop-down list takes no typing";
  // Added empty first, so that the edit put into it afterwards is the only thing that can change
  // the answer.
  HWND inner = emptyDialog(top);
  ASSERT_TRUE(inner);
  EXPECT_FALSE(hasEditableChild(top));
  child(inner, u"Edit", 0);
  EXPECT_TRUE(hasEditableChild(top)) << "found inside a child dialog";

  // A separate dialog, since the first one already has an edit and would give true whatever its
  // combo box.
  HWND other = emptyDialog();
  child(other, u"ComboBox", CBS_DROPDOWN);
  EXPECT_TRUE(hasEditableChild(other));
}

MSG mouse(HWND hwnd, UINT message) {
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  // Packs the point (5, 5), y in the high word and x in the low word.
  msg.lParam = (5 << 16) | 5;
  return msg;
}

// The tracker keeps the pressed window between calls. A press only notes it and returns false; a
// release returns true when it comes from the same editable window, and that uses the press up, so
// a second release gives false.
TEST(TrackEditTap, PressAndReleaseOnTheSameEditableWindow) {
  SoftKeyScreen screen(240, 320);
  HWND top = emptyDialog();
  HWND edit = child(top, u"Edit", 0);
  HWND other = child(top, u"Edit", 0);
  HWND readOnly = child(top, u"Edit", ES_READONLY);
  HWND label = child(top, u"Static", 0);
  ASSERT_TRUE(tapTracking()) << "on from the start";

  MSG down = mouse(edit, WM_LBUTTONDOWN);
  MSG up = mouse(edit, WM_LBUTTONUP);
  EXPECT_FALSE(trackEditTap(&down));
  EXPECT_TRUE(trackEditTap(&up));
  EXPECT_FALSE(trackEditTap(&up)) << "a release is reported once";

  // Pressed on one edit, released on another.
  EXPECT_FALSE(trackEditTap(&down));
  MSG upOther = mouse(other, WM_LBUTTONUP);
  EXPECT_FALSE(trackEditTap(&upOther));

  // Press and release match here, so it is the window itself that is turned down.
  for (HWND w : {readOnly, label}) {
    MSG d = mouse(w, WM_LBUTTONDOWN);
    MSG u = mouse(w, WM_LBUTTONUP);
    EXPECT_FALSE(trackEditTap(&d));
    EXPECT_FALSE(trackEditTap(&u));
  }
  MSG key = mouse(edit, WM_KEYDOWN);
  EXPECT_FALSE(trackEditTap(&key));
  EXPECT_FALSE(trackEditTap(nullptr));

  setTapTracking(false);
  EXPECT_FALSE(trackEditTap(&down));
  EXPECT_FALSE(trackEditTap(&up));
  // Tracking is shared by the whole program and on by default; left off, it would fail later tests
  // that rely on it.
  setTapTracking(true);
}

TEST(Window3D, CountedPauseAndResume) {
  SoftKeyScreen screen(240, 320);
  test::MessageRecorder window({kPause3DMessage, kResume3DMessage});
  ASSERT_TRUE(window.CreateEx(0, nullptr, u"Field 3D", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));

  // Without a remembered window the counted calls do nothing.
  PostPause3D(5);
  test::drain();
  EXPECT_TRUE(window.got.empty());
  EXPECT_EQ(pause3DCounter(), 0u);

  setRemembered3DWindow(window.m_hWnd);
  // With the count already at zero the message still goes out, with wParam 1 instead of the 0 that
  // follows a counted pause.
  PostResume3D();  // no pause before: still resumes
  test::drain();
  ASSERT_EQ(window.got.size(), 1u);
  EXPECT_EQ(window.got[0], std::make_pair(kResume3DMessage, WPARAM{1}));

  window.got.clear();
  PostPause3D(7);
  // Sent directly to the window, so it arrives before the 7 that was posted earlier and still
  // waits in the queue.
  SendPause3D(8);
  EXPECT_EQ(pause3DCounter(), 2u);
  // Lowers the count from 2 to 1 and sends nothing; only the resume that reaches 0 does.
  PostResume3D();
  test::drain();
  EXPECT_EQ(pause3DCounter(), 1u);
  SendResume3D();
  test::drain();
  EXPECT_EQ(pause3DCounter(), 0u);
  const std::vector<std::pair<UINT, WPARAM>> expected = {
      {kPause3DMessage, 8}, {kPause3DMessage, 7}, {kResume3DMessage, 0}};
  EXPECT_EQ(window.got, expected) << "two pauses need two resumes; sent before posted";

  // The direct messages find the window by its title, else the remembered one.
  window.got.clear();
  // The title is "Field 3D" at this point, so the search by title fails and the remembered window
  // is used. Once that is cleared the result is 0, until the title becomes "3DWindow".
  EXPECT_EQ(send3DWindowMessage(kPause3DMessage, 3, 0), window.m_hWnd);
  setRemembered3DWindow(0);
  EXPECT_EQ(send3DWindowMessage(kPause3DMessage, 3, 0), 0u);
  window.SetWindowText(u"3DWindow");
  EXPECT_EQ(find3DWindow(), window.m_hWnd);
  EXPECT_TRUE(post3DWindowMessage(kDialogActivated3DMessage, 1));
  window.DestroyWindow();
  EXPECT_EQ(find3DWindow(), 0u);
}

TEST(InputPanel, ShowPlaceAndHide) {
  SoftKeyScreen screen(240, 320);
  HWND top = createWindowEx(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 20, 0, 200, 320, 0, 0, nullptr);
  EXPECT_FALSE(isSipVisible());
  ASSERT_TRUE(positionInputPanel(top, true, -1));
  EXPECT_TRUE(isSipVisible());
  SIPINFO info;
  ASSERT_TRUE(sipGetInfo(&info));
  EXPECT_EQ(info.rcSipRect.bottom, 320) << "a negative y leaves the panel where it is";
  EXPECT_EQ(info.rcVisibleDesktop.bottom, info.rcSipRect.top);

  // The panel keeps its height of 80 and so covers 100 to 180. The window spans 20 to 220, which
  // puts the centre at 120, the same as the middle of the screen.
  ASSERT_TRUE(positionInputPanel(top, true, 100));
  ASSERT_TRUE(sipGetInfo(&info));
  EXPECT_EQ(info.rcSipRect.top, 100);
  EXPECT_EQ(info.rcSipRect.bottom - info.rcSipRect.top, 80) << "the size is kept";
  EXPECT_EQ((info.rcSipRect.left + info.rcSipRect.right) / 2, 120) << "centred on the window";

  ASSERT_TRUE(positionInputPanel(top, false, 0));
  EXPECT_FALSE(isSipVisible());

  SIPINFO wrong;
  // cbSize tells the call which structure it was given; a size that does not match makes both
  // reading and writing fail.
  wrong.cbSize = 12;
  EXPECT_FALSE(sipGetInfo(&wrong));
  EXPECT_FALSE(sipSetInfo(&wrong));
}

TEST(ShellFullScreen, ShowAndHide) {
  SoftKeyScreen screen(240, 320);
  HWND top = createWindowEx(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, 0, 0, nullptr);
  // Raised first, so that the call below has a panel to force down.
  sipShowIM(SIPF_ON);
  setShellFullScreen(top, false);
  ShellFullScreenState state = shellFullScreenState(top);
  EXPECT_TRUE(state.taskBarHidden);
  EXPECT_TRUE(state.sipButtonHidden);
  EXPECT_EQ(state.lastFlags, 10u);
  EXPECT_FALSE(isSipVisible()) << "the input panel is forced down";
  EXPECT_EQ(getForegroundWindow(), top);

  // Brings back only the input panel's button: flags 4 leave the task bar as the earlier call set
  // it, hidden.
  setShellFullScreen(top, true);
  state = shellFullScreenState(top);
  EXPECT_FALSE(state.sipButtonHidden);
  EXPECT_TRUE(state.taskBarHidden);
  EXPECT_EQ(state.lastFlags, 4u);
  EXPECT_FALSE(shFullScreen(0, 4)) << "no window";
}

TEST(ShellServices, ModuleNamesAndKeyboardLayouts) {
  EXPECT_EQ(getModuleName(nullptr), CString(u"utils"));
  static const ResourceModuleData other{"other", nullptr, 0, nullptr, 0};
  EXPECT_TRUE(getModuleName(&other).IsEmpty());

  // These settings outlive the test, so both are saved here and put back at the end. The mask 1 |
  // 4 | 8 reads back as 13.
  const uint32_t layout = keyboardLayout();
  const uint32_t mask = availableKeyboardLayouts();
  setKeyboardLayout(4);
  setAvailableKeyboardLayouts(1 | 4 | 8);
  EXPECT_EQ(keyboardLayout(), 4u);
  EXPECT_EQ(availableKeyboardLayouts(), 13u);
  setKeyboardLayout(layout);
  setAvailableKeyboardLayouts(mask);
}

}  // namespace
}  // namespace zet::ui

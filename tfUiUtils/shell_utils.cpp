/*
 * Sorts windows into control kinds by class name and style bits, recognises a tap on a field that
 * takes text, and runs the soft keyboard and the shell's full-screen state. trackEditTap only
 * reports a finished tap; bringing up the keyboard is a separate call to showSoftKeyboardFor,
 * which does nothing until a runner has been registered. The tap switch, the pressed window, the
 * in-keyboard flag and the two layout words are process-wide atomics, while the runner, a function
 * object, is guarded by a mutex.
 */
#include "tfUiUtils/shell_utils.h"

#include <atomic>
#include <mutex>

#include "os/ui/controls/controls.h"
#include "os/ui/core/region.h"
#include "os/ui/shell/shell.h"
#include "os/wide_text.h"
#include "tfUiUtils/wait_cursor.h"

namespace zet::ui {

using namespace zet::os;

namespace {

constexpr DWORD kStaticTypeMask = 0x1F;
constexpr DWORD kButtonTypeMask = 0xF;
// The same bit, 0x800, is read as real-size image on a static control and as read-only on an edit,
// so the class has to be known before either test.
constexpr DWORD kRealSizeImage = 0x800;
constexpr DWORD kEditReadOnly = 0x800;
constexpr DWORD kComboTypeMask = 0x3;
constexpr DWORD kComboSimple = 1;
constexpr DWORD kComboDropDown = 2;
constexpr DWORD kOwnerDrawnButton = 11;

struct ClassKind {
  const char16_t* name;
  ControlKind kind;
};
constexpr ClassKind kClassKinds[] = {
    {u"Edit", kControlEdit},
    {u"ComboBox", kControlComboBox},
    {u"ListBox", kControlListBox},
    {u"SysListView32", kControlListView},
    {u"SysTreeView32", kControlTreeView},
    {u"WCE_CZetToolbar", kControlToolbar},
    {u"WCE_ZetMapControl", kControlMap},
    {u"msctls_progress32", kControlProgress},
    {u"msctls_trackbar32", kControlTrackbar},
    {u"Dialog", kControlDialog},
};

ControlKind buttonKind(DWORD type) {
  switch (type & kButtonTypeMask) {
    case 0:
    case 1:
      return kControlPushButton;
    case 2:
    case 3:
    case 5:
    case 6:
      return kControlCheckBox;
    case 4:
    case 9:
      return kControlRadioButton;
    case 7:
      return kControlGroupBox;
    case 11:
      return kControlOwnerDrawnButton;
    default:
      return kControlOther;
  }
}

// A failed query gives an empty string, which equals none of the class names compared with here;
// names longer than 63 characters do not fit the buffer.
std::u16string classOf(HWND window) {
  char16_t name[64] = {};
  if (getClassName(window, name, 64) <= 0) return std::u16string();
  return name;
}

bool sameClass(const std::u16string& a, const char16_t* b) { return textCompareNoCase(a.c_str(), b) == 0; }

DWORD styleOf(HWND window) { return static_cast<DWORD>(getWindowLong(window, GWL_STYLE)); }

bool isEditable(HWND window) {
  const std::u16string name = classOf(window);
  if (sameClass(name, u"Edit")) return true;
  if (!sameClass(name, u"ComboBox")) return false;
  const DWORD type = styleOf(window) & kButtonTypeMask;
  return type == kComboSimple || type == kComboDropDown;
}

// Tap tracking is switched on at start-up; the press remembers its window.
std::atomic<bool> tapSwitch{true};
std::atomic<HWND> pressedWindow{0};
std::atomic<bool> keyboardShown{false};
std::mutex runnerMutex;
SoftKeyboardRunner keyboardRunner;

std::atomic<uint32_t> currentLayout{1};
std::atomic<uint32_t> layoutMask{1};

// An edit takes the tap anywhere unless it is read-only. Among combo boxes only the drop-down type
// with an edit part does, and only on its item area, so a tap on the arrow does not count.
bool takesTap(HWND window, POINT screenPoint) {
  const std::u16string name = classOf(window);
  if (sameClass(name, u"Edit")) return !(styleOf(window) & kEditReadOnly);
  if (!sameClass(name, u"ComboBox") || (styleOf(window) & kComboTypeMask) != kComboDropDown) return false;
  COMBOBOXINFO info;
  if (!getComboBoxInfo(window, &info)) return false;
  POINT client = screenPoint;
  screenToClient(window, &client);
  return ptInRect(info.rcItem, client);
}

}  // namespace

ControlKind classifyControl(HWND window) {
  const std::u16string name = classOf(window);
  if (name.empty()) return kControlOther;
  const DWORD style = styleOf(window);
  if (sameClass(name, u"static")) {
    const DWORD type = style & kStaticTypeMask;
    if (type == SS_BITMAP || type == SS_ICON) return (style & kRealSizeImage) ? kControlRealSizeImage : kControlImage;
    return kControlLabel;
  }
  if (sameClass(name, u"Button")) {
    const ControlKind kind = buttonKind(style);
    // Type 11 says only that the owner draws the button: a stored style of 5 makes the result a
    // check box, while 0 or 11 again leaves it owner-drawn.
    if (kind != kControlOwnerDrawnButton) return kind;
    // An owner-drawn toolkit button keeps its real style in the user data.
    const DWORD real = static_cast<DWORD>(getWindowLong(window, GWL_USERDATA));
    if (real == 0 || real == kOwnerDrawnButton) return kControlOwnerDrawnButton;
    return buttonKind(real);
  }
  for (const ClassKind& entry : kClassKinds) {
    if (sameClass(name, entry.name)) return entry.kind;
  }
  return kControlOther;
}

// Walks the direct children and descends only into those of class Dialog, so fields nested in
// another kind of container are not found. A read-only edit counts here, unlike in takesTap.
bool hasEditableChild(HWND window) {
  for (HWND child = getWindow(window, GW_CHILD); child; child = getWindow(child, GW_HWNDNEXT)) {
    if (isEditable(child)) return true;
    if (sameClass(classOf(child), u"Dialog") && hasEditableChild(child)) return true;
  }
  return false;
}

bool trackEditTap(const MSG* message) {
  if (!tapSwitch.load() || !message) return false;
  if (message->message != WM_LBUTTONDOWN && message->message != WM_LBUTTONUP) return false;
  // The packed coordinates are signed 16-bit values: 0xFFFF is -1, a point just left of or above
  // the client area, and would become 65535 without the cast.
  POINT point{static_cast<int16_t>(LOWORD(message->lParam)), static_cast<int16_t>(HIWORD(message->lParam))};
  clientToScreen(message->hwnd, &point);
  if (!takesTap(message->hwnd, point)) return false;
  if (message->message == WM_LBUTTONDOWN) {
    pressedWindow.store(message->hwnd);
    return false;
  }
  HWND expected = message->hwnd;
  // The exchange succeeds only for the window that took the press and clears it in the same step,
  // so one press completes at most one tap.
  return pressedWindow.compare_exchange_strong(expected, 0);
}

void setTapTracking(bool on) {
  tapSwitch.store(on);
  if (!on) pressedWindow.store(0);
}

bool tapTracking() { return tapSwitch.load(); }

void setSoftKeyboardRunner(SoftKeyboardRunner runner) {
  std::lock_guard<std::mutex> lock(runnerMutex);
  keyboardRunner = std::move(runner);
}

void showSoftKeyboardFor(HWND edit, HWND owner) {
  if (!isWindow(edit) || !isWindow(owner)) return;
  SoftKeyboardRunner runner;
  {
    // The runner is copied and the lock dropped before the call: the keyboard runs modally, and
    // holding the mutex would block setSoftKeyboardRunner, even from inside the runner, until it
    // closed.
    std::lock_guard<std::mutex> lock(runnerMutex);
    runner = keyboardRunner;
  }
  if (!runner) return;
  // The busy indicator covers the whole screen: it stays away while the
  // keyboard is up, and a request it had is given back once it is gone.
  const bool withdrawn = CWaitCursor::withdrawRequest();
  keyboardShown.store(true);
  runner(edit, owner);
  keyboardShown.store(false);
  CWaitCursor::restoreRequest(withdrawn);
}

bool inSoftKeyboard() { return keyboardShown.load(); }

void setShellFullScreen(HWND window, bool show) {
  if (show) {
    setForegroundWindow(window);
    shFullScreen(window, SHFS_SHOWSIPBUTTON);
    return;
  }
  // The input panel is forced down before the dialog takes the whole screen.
  sipShowIM(SIPF_OFF);
  setForegroundWindow(window);
  shFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
  if (HWND menuBar = shFindMenuBar(window)) showWindow(menuBar, SW_HIDE);
}

uint32_t keyboardLayout() { return currentLayout.load(); }
// Stored as given: a layout outside the available mask is not refused.
void setKeyboardLayout(uint32_t layout) { currentLayout.store(layout); }
uint32_t availableKeyboardLayouts() { return layoutMask.load(); }
void setAvailableKeyboardLayouts(uint32_t mask) { layoutMask.store(mask); }

CString getModuleName(HINSTANCE instance) {
  static const char16_t* const kNames[] = {u"utils",   u"stake", u"gnss", u"meas", u"optical", u"opts",
                                           u"cogo",    u"main",  u"ieui", u"jobui", u"jobs",   u"ptlist"};
  // The field application's modules are not loaded beside the installer:
  // every handle of the table is empty, so only a null instance matches,
  // and that names the first module.
  if (instance != nullptr) return CString();
  return CString(kNames[0]);
}

}  // namespace zet::ui

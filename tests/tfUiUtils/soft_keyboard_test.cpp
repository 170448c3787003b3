// The soft keyboard: its tables and key states by input kind, the layout
// cycling, and the keyboard itself typing into an edit through taps on a
// headless screen, with its host switching keyboards.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/log.h"
#include "os/ui/controls/control_messages.h"
#include "os/ui/controls/menu.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/classlib/wnd.h"
#include "os/ui/present/input.h"
#include "tests/tfUiUtils/toolkit_test_support.h"
#include "tfUiUtils/dialog_flags.h"
#include "tfUiUtils/keyboard_host.h"
#include "tfUiUtils/shell_utils.h"
#include "tfUiUtils/soft_key_bar.h"
#include "tfUiUtils/soft_keyboard.h"
#include "tfUiUtils/soft_keyboard_dlg.h"
#include "tfUiUtils/window_utils.h"
#include "tfUiUtils/zet_button.h"

namespace zet::ui {
namespace {

using namespace zet::os;

// Returns a pointer into the caller's own vector, or nullptr when the id is not in the table. The
// pointer stays good until that vector is rebuilt, so callers below look keys up again after each
// buildKeyTables.
const KeyRecord* findKey(const std::vector<KeyRecord>& table, int id) {
  for (const KeyRecord& key : table)
    if (key.id == id) return &key;
  return nullptr;
}

// Builds the unshifted table of the kind and asks keyStateFor about one key, using the forbidden
// characters of that input kind. The result is -1 when the table has no such key, which keeps
// "absent" apart from the kKeyHidden state of a key that is there. Shifted captions are not looked
// at here; a test that needs them calls keyStateFor on the upper table itself.
int stateOf(KeyTableKind kind, int inputKind, int id) {
  std::vector<KeyRecord> lower, upper;
  buildKeyTables(kind, lower, upper);
  const KeyRecord* key = findKey(lower, id);
  if (!key) return -1;
  return keyStateFor(*key, inputKind, keyboardForbiddenCharacters(inputKind));
}

TEST(SoftKeyboardTables, SizesAndSharedIds) {
  // The expected key count of each table. A key added to or taken from a table has to be matched
  // here.
  struct Case {
    KeyTableKind kind;
    size_t keys;
  } cases[] = {{KeyTableKind::FirstFull, 56},    {KeyTableKind::DefaultFull, 57}, {KeyTableKind::Cyrillic, 64},
               {KeyTableKind::CoordinatePad, 25}, {KeyTableKind::FractionPad, 25}, {KeyTableKind::NumberPad, 21}};
  for (const Case& c : cases) {
    std::vector<KeyRecord> lower, upper;
    buildKeyTables(c.kind, lower, upper);
    EXPECT_EQ(lower.size(), c.keys) << static_cast<int>(c.kind);
    // An ASSERT, because the loop below indexes upper by the size of lower.
    ASSERT_EQ(lower.size(), upper.size());
    std::set<int> ids;
    for (size_t i = 0; i < lower.size(); ++i) {
      // Lower and upper must hold the same key at the same position, since one control serves both
      // and just changes its caption.
      EXPECT_EQ(lower[i].id, upper[i].id);
      ids.insert(lower[i].id);
    }
    // The set drops repeats, so its size equals the table's size when no id occurs twice.
    EXPECT_EQ(ids.size(), lower.size()) << "an id twice in table " << static_cast<int>(c.kind);
  }
}

TEST(SoftKeyboardTables, ShiftedCaptions) {
  std::vector<KeyRecord> lower, upper;
  buildKeyTables(KeyTableKind::DefaultFull, lower, upper);
  EXPECT_EQ(findKey(lower, kKeyA)->caption, CString(u"a"));
  EXPECT_EQ(findKey(upper, kKeyA)->caption, CString(u"A"));
  EXPECT_EQ(findKey(upper, kKeyQuestion)->caption, CString(u"|"));
  // The digit ids run on from kKeyDigit1, so +5 is the "6" key, whose shifted caption is "^".
  EXPECT_EQ(findKey(upper, kKeyDigit1 + 5)->caption, CString(u"^"));
  EXPECT_EQ(findKey(upper, kKeyBackspace)->caption, CString(u"Del"));
  EXPECT_EQ(findKey(upper, kKeyFullStop)->caption, CString(u":"));
  // The same two vectors are filled again on purpose: buildKeyTables has to replace their content.
  // If it appended, the letter A of the former table would still be found and the nullptr check
  // three lines down would fail.
  buildKeyTables(KeyTableKind::Cyrillic, lower, upper);
  EXPECT_EQ(findKey(lower, kKeyCyrillicFirst)->caption, CString(u"а"));
  EXPECT_EQ(findKey(upper, kKeyCyrillicLast)->caption, CString(u"Я"));
  EXPECT_EQ(findKey(lower, kKeyA), nullptr);
  buildKeyTables(KeyTableKind::FirstFull, lower, upper);
  EXPECT_EQ(findKey(lower, kKeyShift)->caption, CString(u"abc"));
  EXPECT_EQ(findKey(upper, kKeyParenOpen)->caption, CString(u"/"));
}

TEST(SoftKeyboardTables, TableAndTemplateByKindAndLayout) {
  EXPECT_EQ(keyTableKindFor(0, kLayoutFirst), KeyTableKind::FirstFull);
  EXPECT_EQ(keyTableKindFor(10, kLayoutDefault), KeyTableKind::DefaultFull);
  EXPECT_EQ(keyTableKindFor(5, kLayoutCyrillic), KeyTableKind::Cyrillic);
  // For kinds 15, 30 and 11 the input kind alone decides: each gets its pad although a letter
  // layout is passed.
  EXPECT_EQ(keyTableKindFor(15, kLayoutFirst), KeyTableKind::CoordinatePad);
  EXPECT_EQ(keyTableKindFor(30, kLayoutFirst), KeyTableKind::FractionPad);
  EXPECT_EQ(keyTableKindFor(11, kLayoutFirst), KeyTableKind::NumberPad);
  // Screen types 0, 1, 2, 3.
  struct Case {
    // One row gives an input kind, a layout bit and the four template ids indexed by screen type.
    // The first row says that kind 0 with layout 2 uses template 105 on screen type 0 and 103 on
    // type 3.
    int kind;
    unsigned layout;
    int ids[4];
  } cases[] = {{0, 2, {105, 104, 106, 103}},   {0, 1, {101, 100, 102, 103}}, {3, 8, {124, 123, 126, 125}},
               {3, 4, {108, 107, 109, 110}},   {15, 2, {117, 115, 116, 118}}, {30, 2, {121, 119, 120, 122}},
               {12, 2, {112, 113, 111, 114}}};
  for (const Case& c : cases)
    for (uint32_t type = 0; type < 4; ++type)
      EXPECT_EQ(keyboardTemplateFor(c.kind, c.layout, type), c.ids[type]) << c.kind << "/" << c.layout << "/" << type;
}

TEST(SoftKeyboardKeyStates, ForbiddenCharactersDisableKeys) {
  // Kind 1 forbids "/": its key is shown disabled, letters stay.
  EXPECT_EQ(stateOf(KeyTableKind::DefaultFull, 1, kKeySlash), kKeyDisabled);
  // The counterpart to the slash: a key whose caption is not in the forbidden set stays shown for
  // the same kind.
  EXPECT_EQ(stateOf(KeyTableKind::DefaultFull, 1, kKeyA), kKeyShown);
  // Kind 9 (file names) refuses ':' and '\\' but takes '.'.
  std::vector<KeyRecord> lower, upper;
  // Both tables are needed here because the full stop key carries "." unshifted and ":" shifted.
  // keyStateFor judges the record it is given, so the same key id is enabled in one table and
  // disabled in the other.
  buildKeyTables(KeyTableKind::DefaultFull, lower, upper);
  const CString fileName = keyboardForbiddenCharacters(9);
  EXPECT_EQ(keyStateFor(*findKey(upper, kKeyFullStop), 9, fileName), kKeyDisabled);
  EXPECT_EQ(keyStateFor(*findKey(lower, kKeyFullStop), 9, fileName), kKeyShown);
  // Kinds 0 and 10 disable nothing even where a set exists.
  EXPECT_EQ(stateOf(KeyTableKind::DefaultFull, 0, kKeySlash), kKeyShown);
  // The cursor-key check that follows uses kind 1, which does have forbidden characters, so it
  // shows that keys without a character of their own are left out of that test.
  EXPECT_EQ(stateOf(KeyTableKind::DefaultFull, 10, kKeyAsterisk), kKeyShown);
  // The cursor keys keep the table's state.
  EXPECT_EQ(stateOf(KeyTableKind::DefaultFull, 1, kKeyLeft), kKeyShown);
  // Kind 7: the characters of set 1 also in set 2, and the comma.
  const CString seven = keyboardForbiddenCharacters(7);
  // Find gives the index of the character or a negative number, so "at least 0" means the
  // character is forbidden and "below 0" means it is allowed.
  EXPECT_GE(seven.Find(u','), 0);
  EXPECT_GE(seven.Find(u'|'), 0);
  EXPECT_LT(seven.Find(u'/'), 0);
}

// Checks which of the degree, minute and second keys each input kind hides. True in a row means
// hidden: kind 13 loses the seconds, kind 14 the minutes and seconds, kind 30 just the degrees,
// and kind 15 keeps the three of them.
TEST(SoftKeyboardKeyStates, AngleKeysByInputKind) {
  struct Case {
    int kind;
    bool degree, minute, second;  // hidden
  } cases[] = {{11, true, true, true},   {19, true, true, true},    {25, true, true, true},
               {31, true, true, true},   {13, false, false, true},  {14, false, true, true},
               {18, false, true, true},  {21, false, true, true},   {30, true, false, false},
               {15, false, false, false}, {12, false, false, false}, {32, false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(isAngleKeyHidden(kKeyDegree, c.kind), c.degree) << c.kind;
    EXPECT_EQ(isAngleKeyHidden(kKeyMinute, c.kind), c.minute) << c.kind;
    EXPECT_EQ(isAngleKeyHidden(kKeySecond, c.kind), c.second) << c.kind;
  }
  // Pads: N S E W on the coordinate pad, the fractions on the fraction pad.
  for (int id : {kKeyNorth, kKeySouth, kKeyEast, kKeyWest})
    EXPECT_EQ(stateOf(KeyTableKind::CoordinatePad, 15, id), kKeyShown);
  // Relies on the fraction ids being consecutive from kKeyHalf to kKeySixteenth.
  for (int id = kKeyHalf; id <= kKeySixteenth; ++id) EXPECT_EQ(stateOf(KeyTableKind::FractionPad, 30, id), kKeyShown);
  // The degree key is in the fraction pad's table but hidden for kind 30, while the next line's -1
  // says that the number pad has no north key in its table at all.
  EXPECT_EQ(stateOf(KeyTableKind::FractionPad, 30, kKeyDegree), kKeyHidden);
  EXPECT_EQ(stateOf(KeyTableKind::NumberPad, 11, kKeyNorth), -1);
}

// A format provider whose answers a test can change between two calls. values[0] backs value1()
// and so on up to values[4] for value5(), so the index is one less than the number in the method
// name.
class ScriptedFormat : public FormatProvider {
 public:
  int values[5] = {1, 5, 5, 0, 0};
  int value1() override { return values[0]; }
  int value2() override { return values[1]; }
  int value3() override { return values[2]; }
  int value4() override { return values[3]; }
  int value5() override { return values[4]; }
};

// Checks the mapping from field type to input kind, first without a format provider and then with
// one whose values are changed step by step. Values set earlier stay in force for the later
// checks, so the order of the assignments matters when a line is added.
TEST(SoftKeyboardInputKinds, FieldTypeToInputKind) {
  // Starts from the built-in defaults, whatever provider an earlier test may have installed.
  setFormatProvider(nullptr);
  struct Case {
    int field, kind;
  } defaults[] = {{2, 1},   {11, 10}, {1, 0},   {0, 0},   {18, 0},  {19, 11}, {20, 12}, {22, 11},
                  {24, 16}, {25, 22}, {26, 19}, {38, 32}, {37, 11}, {-5, 0}};
  for (const Case& c : defaults) EXPECT_EQ(inputKindForFieldType(c.field), c.kind) << c.field;

  ScriptedFormat format;
  // The provider is registered once and then edited in place, so inputKindForFieldType has to ask
  // it anew on each call; a cached answer would fail the checks below.
  setFormatProvider(&format);
  format.values[0] = 0;
  EXPECT_EQ(inputKindForFieldType(24), 15);
  // Field type 26 follows the second value: 3 gives kind 17 and 4 gives kind 18, against 19 with
  // no provider.
  format.values[1] = 3;
  EXPECT_EQ(inputKindForFieldType(26), 17);
  format.values[1] = 4;
  EXPECT_EQ(inputKindForFieldType(26), 18);
  // The third value governs types 25 and 27: 3 gives kind 20, 4 gives kind 21.
  format.values[2] = 3;
  EXPECT_EQ(inputKindForFieldType(27), 20);
  format.values[2] = 4;
  EXPECT_EQ(inputKindForFieldType(25), 21);
  // The fourth value governs types 20 and 21: 1 gives kind 13, 2 gives kind 14.
  format.values[3] = 1;
  EXPECT_EQ(inputKindForFieldType(21), 13);
  format.values[3] = 2;
  EXPECT_EQ(inputKindForFieldType(20), 14);
  // For the fifth value both 3 and 4 lead to kind 30.
  format.values[4] = 3;
  EXPECT_EQ(inputKindForFieldType(30), 30);
  format.values[4] = 4;
  EXPECT_EQ(inputKindForFieldType(28), 30);
  // The provider is a local object and was handed over by address, so it must be unregistered
  // before it goes out of scope.
  setFormatProvider(nullptr);
}

// Runs nextKeyboardLayout over the 4 screen types, 16 availability masks and 4 current layouts,
// 256 cases in all. It would hang rather than fail if the walk to the next layout had no end for
// some mask.
TEST(SoftKeyboardLayouts, CyclingEndsForEveryMask) {
  for (uint32_t type = 0; type < 4; ++type) {
    for (unsigned mask = 0; mask < 16; ++mask) {
      for (unsigned layout : {1u, 2u, 4u, 8u}) {
        const unsigned next = nextKeyboardLayout(layout, mask, type);
        // Another available layout, or the current one when there is none.
        const bool other = (mask & ~layout) != 0 && !(type == 2 && (mask & ~layout) == 1);
        if (other) {
          EXPECT_NE(next, layout) << mask << "/" << layout << "/" << type;
          EXPECT_TRUE(mask & next) << mask << "/" << layout << "/" << type;
        } else {
          EXPECT_EQ(next, layout) << mask << "/" << layout << "/" << type;
        }
        // Starting from layout 1 is left out because staying there is the right answer when
        // nothing else is available.
        if (type == 2 && layout != 1) EXPECT_NE(next, 1u) << "layout 1 is skipped on screen type 2";
      }
    }
  }
  // With all four bits set the walk goes from 1 to 2 and wraps from 8 to 1, or to 2 on screen type
  // 2, where layout 1 is skipped. With mask 9 it steps from 2 over the missing 4 to 8.
  EXPECT_EQ(nextKeyboardLayout(1, 15, 0), 2u);
  EXPECT_EQ(nextKeyboardLayout(8, 15, 0), 1u);
  EXPECT_EQ(nextKeyboardLayout(8, 15, 2), 2u);
  EXPECT_EQ(nextKeyboardLayout(2, 9, 0), 8u);
  // Only layout 1 available on screen type 2: it can never be reached from
  // another layout, and the walk stops instead of circling.
  EXPECT_EQ(nextKeyboardLayout(4, 1, 2), 4u);
}

TEST(SoftKeyboardAccents, GroupsAndVariants) {
  // The key at index group - 1 belongs to that accent group, so the order of this list is part of
  // the test. Letters are given as offsets from kKeyA: +4 is "e", the fourth group.
  const int keys[] = {kKeyA,      kKeyA + 2,  kKeyA + 3,  kKeyA + 4,  kKeyA + 6,  kKeyA + 8, kKeyA + 13,
                      kKeyA + 14, kKeyA + 18, kKeyA + 19, kKeyA + 20, kKeyA + 24, kKeyQuestion};
  for (int group = 1; group <= 13; ++group) {
    EXPECT_EQ(accentGroupForKey(keys[group - 1]), group);
    const auto lower = accentVariants(group, false);
    const auto upper = accentVariants(group, true);
    EXPECT_FALSE(lower.empty());
    // Each variant needs a partner in the other case at the same index, so both lists must be
    // equally long.
    EXPECT_EQ(lower.size(), upper.size());
  }
  // Group 0 stands for a key without accents, such as "b". Asking for a group past the last one,
  // 14, gives an empty list instead of failing.
  EXPECT_EQ(accentGroupForKey(kKeyA + 1), 0);
  EXPECT_EQ(accentVariants(4, true)[1], CString(u"É"));
  EXPECT_TRUE(accentVariants(14, false).empty());
}

// ---- the keyboard on a screen -------------------------------------------

// A parent window with an edit, recording the keyboard's messages.
class EditParent : public CWnd {
 public:
  // The parent is a visible popup of its own, and the edit is its child, so the keyboard gets a
  // real target to read from and write back to.
  EditParent() {
    CreateEx(0, nullptr, u"page", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr, 0);
    edit = createWindowEx(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 4, 4, 150, 20,
                          m_hWnd, 77, nullptr);
  }
  // Notes the keyboard's four messages with their wParam and then passes them on, so recording
  // does not change how the window behaves.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kMsgKeyboardResult || message == kMsgKeyboardCancelled || message == kMsgKeyboardOpening ||
        message == kMsgKeyboardGone)
      received.push_back({message, wParam});
    return CWnd::WindowProc(message, wParam, lParam);
  }
  HWND edit = 0;
  std::vector<std::pair<UINT, WPARAM>> received;
  // Gives the wParam of the first recorded message of that kind, not the latest. A test that runs
  // two keyboards on one parent therefore has to clear `received` in between. When nothing
  // matches, *wParam is left as it was.
  bool got(UINT message, WPARAM* wParam = nullptr) const {
    for (const auto& [m, w] : received)
      if (m == message) {
        if (wParam) *wParam = w;
        return true;
      }
    return false;
  }
};

// The middle of the window's rectangle in screen coordinates, which is what the screen's input
// script expects.
POINT centreOf(HWND window) {
  RECT r{};
  getWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Builds the script line for a tap; a window spanning 10,20 to 30,40 gives "tap 20 30".
std::string tapOn(HWND window) {
  const POINT p = centreOf(window);
  return "tap " + std::to_string(p.x) + " " + std::to_string(p.y);
}

// Runs the keyboard modally; `taps` names the key ids tapped in turn (a
// negative id holds that key for the accent picker's delay).
intptr_t runKeyboard(CSoftKeyboardDlg& keyboard, const std::vector<int>& taps,
                     const std::function<void(CSoftKeyboardDlg&)>& atEnd = {}) {
  // Takes the screen the test has already set up, so a HeadlessScreen must be alive before this is
  // called.
  test::HeadlessScreen* screen = test::HeadlessScreen::current();
  size_t next = 0;
  bool ended = false;
  // The step callback does one thing for each call: it plays the next tap, or after the last one
  // runs atEnd, and returns true. It returns false once there is nothing left to do.
  return test::runModalSteps(keyboard, [&](CDialog&, int) {
    if (next < taps.size()) {
      const int id = taps[next++];
      HWND key = getDlgItem(keyboard.m_hWnd, id < 0 ? -id : id);
      // For ids that are not found as a child of the window, the dialog's own GetDlgItem is tried
      // as a second lookup.
      if (!key && id > 0) key = keyboard.GetDlgItem(id) ? keyboard.GetDlgItem(id)->m_hWnd : 0;
      EXPECT_TRUE(key) << "no key " << id;
      // A missing key stops the script here, so the test reports the id rather than tapping at
      // some other place.
      if (!key) return false;
      if (id > 0) {
        screen->play(tapOn(key));
      } else {
        const POINT p = centreOf(key);
        screen->play("hold " + std::to_string(p.x) + " " + std::to_string(p.y) + " 1600");
      }
      return true;
    }
    if (!ended && atEnd) {
      // Set before atEnd runs, so that a step called again from a nested message loop cannot run
      // it a second time.
      ended = true;
      atEnd(keyboard);
      return true;
    }
    return false;
  });
}

TEST(SoftKeyboardDialog, TypesIntoAnEditThroughTapsOn480x640) {
  test::HeadlessScreen screen(480, 640);
  setAvailableKeyboardLayouts(kAllLayouts);
  EditParent parent;
  // The first argument is the input kind, here 0, and the last is the layout to start with.
  CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutDefault);
  // The last tap is on the OK soft key of the bar.
  const intptr_t result = runKeyboard(keyboard, {kKeyA, kKeyShift, kKeyA + 1, IDOK});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(CString(windowText(parent.edit)), CString(u"aB"));
  EXPECT_FALSE(keyboard.shiftOn()) << "Shift lets go after one character";
  screen.settle();
  // Starts at 9, which is neither of the values 0 and 1 the keyboard sends, so a value that was
  // never written cannot pass for an answer.
  WPARAM changed = 9;
  EXPECT_TRUE(parent.got(kMsgKeyboardResult, &changed));
  // The wParam of the result message tells whether the text changed: 1 here, and 0 when OK is
  // pressed on the same text.
  EXPECT_EQ(changed, 1u);
  EXPECT_EQ(sendMessage(parent.edit, EM_GETMODIFY, 0, 0), 1);
  EXPECT_TRUE(parent.got(kMsgKeyboardOpening));
  EXPECT_TRUE(parent.got(kMsgKeyboardGone));
}

// Checks the layout against fractions of the screen, so one set of rules covers two portrait sizes
// and a landscape one. On 240x320, Enter must end below 304 and right of 228, and the Z key must
// be taller than 26 pixels.
TEST(SoftKeyboardDialog, KeysFillTheScreenBelowTheBar) {
  for (auto [w, h] : {std::pair{240, 320}, std::pair{480, 640}, std::pair{320, 240}}) {
    test::HeadlessScreen screen(w, h);
    EditParent parent;
    CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutDefault);
    runKeyboard(keyboard, {}, [&](CSoftKeyboardDlg& k) {
      HWND edit = getDlgItem(k.m_hWnd, kKeyboardEditId);
      RECT e{}, z{}, enter{};
      getWindowRect(edit, &e);
      getWindowRect(getDlgItem(k.m_hWnd, kKeyA + 25), &z);
      // Enter's rectangle is measured even where the key itself is hidden, as on 240x320, because
      // the position is laid out regardless and marks the bottom right corner of the keys.
      getWindowRect(getDlgItem(k.m_hWnd, kKeyEnter), &enter);
      EXPECT_GE(e.top, 25) << w << "x" << h;
      EXPECT_GT(enter.bottom, h - h / 20) << w << "x" << h;
      EXPECT_GT(enter.right, w - w / 20) << w << "x" << h;
      EXPECT_GT(z.bottom - z.top, h / 12) << "keys are big enough to tap";
      k.tapKey(kKeyOk);
    });
  }
}

TEST(SoftKeyboardDialog, OkWithoutChangeAndCancel) {
  test::HeadlessScreen screen(240, 320);
  EditParent parent;
  setWindowText(parent.edit, u"same");
  // With the flag already set, a keyboard that cleared it on an unchanged OK would be caught by
  // the check below.
  sendMessage(parent.edit, EM_SETMODIFY, 1, 0);  // edited before the keyboard opened
  {
    CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutDefault);
    EXPECT_EQ(runKeyboard(keyboard, {}, [](CSoftKeyboardDlg& k) { k.tapKey(kKeyOk); }), IDOK);
  }
  screen.settle();
  WPARAM changed = 9;
  EXPECT_TRUE(parent.got(kMsgKeyboardResult, &changed));
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(sendMessage(parent.edit, EM_GETMODIFY, 0, 0), 1) << "the modified flag is left alone";
  EXPECT_EQ(CString(windowText(parent.edit)), CString(u"same"));

  // Without this the result message of the first run would still be in the record, and the check
  // that cancelling sends none would fail.
  parent.received.clear();
  {
    CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutFirst);
    // Types "x" before cancelling, so there is a change that must not reach the edit.
    EXPECT_EQ(runKeyboard(keyboard, {kKeyA + 23, kKeyCancel}), IDCANCEL);
  }
  screen.settle();
  EXPECT_TRUE(parent.got(kMsgKeyboardCancelled));
  EXPECT_FALSE(parent.got(kMsgKeyboardResult));
  EXPECT_EQ(CString(windowText(parent.edit)), CString(u"same"));
}

TEST(SoftKeyboardDialog, EditingKeys) {
  test::HeadlessScreen screen(480, 640);
  EditParent parent;
  setWindowText(parent.edit, u"abc");
  sendMessage(parent.edit, EM_SETSEL, 3, 3);
  CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutDefault);
  // Shift is tapped once but has to last for both later backspaces: deleting and moving the cursor
  // are not characters and do not release it. Had it let go, the last key would remove the "c" and
  // leave "1a ".
  runKeyboard(keyboard, {kKeyLeft, kKeyBackspace, kKeyHome, kKeyDigit1, kKeyEnd, kKeySpace, kKeyShift, kKeyBackspace,
                         kKeyLeft, kKeyBackspace},
              [](CSoftKeyboardDlg& k) { k.tapKey(kKeyOk); });
  // "abc" -> "ac" -> "1ac" -> "1ac " -> Shift: Bk is Del, nothing after the
  // cursor -> cursor before " " -> Del -> "1ac".
  EXPECT_EQ(CString(windowText(parent.edit)), CString(u"1ac"));
}

TEST(SoftKeyboardDialog, SignKeyAndHardwareKeys) {
  test::HeadlessScreen screen(480, 640);
  EditParent parent;
  setWindowText(parent.edit, u"+5");
  sendMessage(parent.edit, EM_SETSEL, 2, 2);
  CSoftKeyboardDlg keyboard(11, parent.edit, &parent, 0, kLayoutDefault);
  std::vector<CString> seen;
  runKeyboard(keyboard, {}, [&](CSoftKeyboardDlg& k) {
    for (int i = 0; i < 3; ++i) {
      // Each tap changes the sign in turn: "+5" becomes "-5", then "5", then "-5" again. The
      // keyboard's own edit is read here, since the parent's is written on OK.
      k.tapKey(kKeySign);
      seen.push_back(CString(windowText(getDlgItem(k.m_hWnd, kKeyboardEditId))));
    }
    // The cursor is after "-5": Left, a typed "1", then Return ends with OK.
    screen.play("key LEFT; chars \"1\"; key RETURN");
  });
  // Must be an ASSERT, as the next lines index the three entries.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], CString(u"-5"));
  EXPECT_EQ(seen[1], CString(u"5"));
  EXPECT_EQ(seen[2], CString(u"-5"));
  // Left moves the cursor between "-" and "5", so the typed "1" gives "-15", and Return brings it
  // to the parent's edit.
  EXPECT_EQ(CString(windowText(parent.edit)), CString(u"-15"));

  setWindowText(parent.edit, u"kept");
  CSoftKeyboardDlg escaped(0, parent.edit, &parent, 0, kLayoutDefault);
  // Escape counts as cancel: the typed "x" is dropped and the edit keeps its text.
  runKeyboard(escaped, {}, [&](CSoftKeyboardDlg&) { screen.play("chars \"x\"; key ESCAPE"); });
  EXPECT_EQ(CString(windowText(parent.edit)), CString(u"kept"));
}

TEST(SoftKeyboardDialog, NoKeyboardForAReadOnlyEdit) {
  test::HeadlessScreen screen(240, 320);
  EditParent parent;
  // Adds the read-only bit to the existing style and keeps the other bits.
  setWindowLong(parent.edit, GWL_STYLE, getWindowLong(parent.edit, GWL_STYLE) | ES_READONLY);
  EXPECT_EQ(showSoftKeyboard(parent.edit, parent.m_hWnd), 0);
  // The refusal comes before the parent is told of an opening keyboard, so the parent has nothing
  // to undo.
  EXPECT_FALSE(parent.got(kMsgKeyboardOpening));
}

TEST(SoftKeyboardDialog, DisabledKeysDoNotTypeAndPadsShowTheirKeys) {
  test::HeadlessScreen screen(240, 320);
  EditParent parent;
  {
    CSoftKeyboardDlg keyboard(1, parent.edit, &parent, 0, kLayoutDefault);
    runKeyboard(keyboard, {}, [](CSoftKeyboardDlg& k) {
      EXPECT_FALSE(isWindowEnabled(getDlgItem(k.m_hWnd, kKeySlash)));
      EXPECT_TRUE(isWindowEnabled(getDlgItem(k.m_hWnd, kKeyA)));
      // tapKey goes past the mouse input, so this shows that the keyboard itself ignores a
      // disabled key and does not just rely on the window being disabled.
      k.tapKey(kKeySlash);
      k.tapKey(kKeyOk);
    });
    // Read after the modal run has ended: the dialog object keeps its text for the caller.
    EXPECT_EQ(keyboard.text(), CString());
  }
  {
    CSoftKeyboardDlg keyboard(30, parent.edit, &parent, 0, kLayoutDefault);
    runKeyboard(keyboard, {}, [](CSoftKeyboardDlg& k) {
      for (int id = kKeyHalf; id <= kKeySixteenth; ++id) EXPECT_TRUE(isWindowVisible(getDlgItem(k.m_hWnd, id)));
      // The same rule as in the key-state tests, now seen on real controls: kind 30 hides the
      // degrees and keeps the minutes.
      EXPECT_FALSE(isWindowVisible(getDlgItem(k.m_hWnd, kKeyDegree)));
      EXPECT_TRUE(isWindowVisible(getDlgItem(k.m_hWnd, kKeyMinute)));
      k.tapKey(kKeyOk);
    });
  }
  {
    CSoftKeyboardDlg keyboard(15, parent.edit, &parent, 0, kLayoutDefault);
    runKeyboard(keyboard, {}, [](CSoftKeyboardDlg& k) {
      for (int id : {kKeyNorth, kKeySouth, kKeyEast, kKeyWest})
        EXPECT_TRUE(isWindowVisible(getDlgItem(k.m_hWnd, id)));
      // On the coordinate pad the letter has no control at all, which is why the handle is
      // compared with 0 instead of asking for visibility.
      EXPECT_EQ(getDlgItem(k.m_hWnd, kKeyA), 0u);
      k.tapKey(kKeyOk);
    });
  }
}

TEST(SoftKeyboardDialog, EnterHiddenOnPortraitCapOnWide) {
  {
    test::HeadlessScreen screen(240, 320);
    EditParent parent;
    CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutDefault);
    runKeyboard(keyboard, {}, [](CSoftKeyboardDlg& k) {
      EXPECT_FALSE(isWindowVisible(getDlgItem(k.m_hWnd, kKeyEnter)));
      k.tapKey(kKeyOk);
    });
  }
  {
    test::HeadlessScreen screen(640, 480);
    EditParent parent;
    CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutDefault2);
    runKeyboard(keyboard, {}, [](CSoftKeyboardDlg& k) {
      EXPECT_TRUE(isWindowVisible(getDlgItem(k.m_hWnd, kKeyEnter)));
      EXPECT_EQ(CString(windowText(getDlgItem(k.m_hWnd, kKeyCaps))), CString(u"CAP"));
      k.tapKey(kKeyOk);
    });
  }
}

TEST(SoftKeyboardDialog, RotationLaysTheKeysOutForTheNewScreen) {
  test::HeadlessScreen screen(240, 320);
  EditParent parent;
  CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutDefault);
  int step = 0;
  test::runModalSteps(keyboard, [&](CDialog&, int) {
    // Counts its own steps. The rotation and the checks that follow it are separate steps, so the
    // dialog can lay itself out in between.
    switch (step++) {
      case 0:
        EXPECT_FALSE(isWindowVisible(getDlgItem(keyboard.m_hWnd, kKeyEnter)));
        screen.rotate();
        return true;
      case 1: {
        RECT enter{}, z{};
        getWindowRect(getDlgItem(keyboard.m_hWnd, kKeyEnter), &enter);
        getWindowRect(getDlgItem(keyboard.m_hWnd, kKeyA + 25), &z);
        EXPECT_TRUE(isWindowVisible(getDlgItem(keyboard.m_hWnd, kKeyEnter))) << "landscape shows Enter";
        // On the rotated 320x240 screen Enter must end right of 304 and below 228, and Z must be
        // wider than 22 pixels.
        EXPECT_GT(enter.right, 320 - 16);
        EXPECT_GT(enter.bottom, 240 - 12);
        EXPECT_GT(z.right - z.left, 320 / 14) << "keys span the wider screen";
        // The bar's switch key takes the art of the landscape screen.
        const CZetButton* pads = keyboard.softKeyBar().getKeyButton('A');
        // A missing button yields 0 here, so the test fails on the comparison instead of reading
        // through a null pointer.
        EXPECT_EQ(pads ? pads->getBitmapId() : 0, 15769);
        keyboard.tapKey(kKeyOk);
        return true;
      }
      default:
        return false;
    }
  });
  // The bar's metrics are shared by the whole program and outlive this screen, so the portrait
  // size is put back and they are worked out again for the tests that follow.
  screen.resize(240, 320);
  CSoftKeyBar::refreshMetrics();
}

// The word keys of the small landscape screen show their whole captions.
TEST(SoftKeyboardDialog, WordKeysShowTheirWholeCaptionOnTheSmallLandscape) {
  test::HeadlessScreen screen(320, 240);
  CSoftKeyBar::refreshMetrics();
  EditParent parent;
  CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutFirst);
  runKeyboard(keyboard, {}, [](CSoftKeyboardDlg& k) {
    for (const int id : {kKeyCancel, kKeySpace, kKeyEnter}) {
      const HWND key = getDlgItem(k.m_hWnd, id);
      ASSERT_TRUE(key && isWindowVisible(key)) << id;
      const CString caption(windowText(key));
      HDC dc = createCompatibleDC(nullptr);
      // Measures with the key's own font; the device context's default font would give another
      // width.
      const HGDIOBJ old = selectObject(dc, reinterpret_cast<HGDIOBJ>(sendMessage(key, WM_GETFONT, 0, 0)));
      const SIZE text = zet::ui::textExtent(dc, caption.c_str(), caption.GetLength());
      // The former font goes back in before the context is deleted, so the key's font is not left
      // selected in it.
      selectObject(dc, old);
      deleteDC(dc);
      RECT client{};
      getClientRect(key, &client);
      // Asks for four pixels to spare: a caption 50 pixels wide needs a client width of at least
      // 54. client.right is the width, as a client rectangle starts at 0.
      EXPECT_LE(text.cx + 4, client.right) << id;
    }
    k.tapKey(kKeyOk);
  });
  screen.resize(240, 320);
  CSoftKeyBar::refreshMetrics();
}

TEST(SoftKeyboardDialog, FirstLayoutOnWideScreenHidesTheDefaultLayoutsKeys) {
  test::HeadlessScreen screen(640, 480);
  EditParent parent;
  CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutFirst);
  runKeyboard(keyboard, {}, [](CSoftKeyboardDlg& k) {
    EXPECT_TRUE(isWindowVisible(getDlgItem(k.m_hWnd, kKeyCancel)));
    EXPECT_FALSE(isWindowVisible(getDlgItem(k.m_hWnd, kKeyClear)));
    EXPECT_FALSE(isWindowVisible(getDlgItem(k.m_hWnd, kKeyComma)));
    k.tapKey(kKeyOk);
  });
}

TEST(SoftKeyboardDialog, CapsStaysShiftLetsGo) {
  test::HeadlessScreen screen(480, 640);
  EditParent parent;
  CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutDefault);
  // Caps stays on for both letters and gives "AB"; once it is switched off, the third letter comes
  // out as "c". Shift, in contrast, would have ended after the first.
  runKeyboard(keyboard, {kKeyCaps, kKeyA, kKeyA + 1}, [](CSoftKeyboardDlg& k) {
    // FromHandlePermanent gives the C++ object attached to the control, and the cast makes sure
    // that it is the button class that can be checked.
    auto* caps = dynamic_cast<CZetButton*>(CWnd::FromHandlePermanent(getDlgItem(k.m_hWnd, kKeyCaps)));
    ASSERT_TRUE(caps);
    EXPECT_TRUE(caps->isChecked()) << "Caps shows that it is on";
    k.tapKey(kKeyCaps);
    EXPECT_FALSE(caps->isChecked());
    k.tapKey(kKeyA + 2);
    k.tapKey(kKeyOk);
  });
  EXPECT_EQ(CString(windowText(parent.edit)), CString(u"ABc"));
}

// The picker lies on the screen with all its keys, also for "a", which has
// the most variants, on the narrowest screen.
TEST(SoftKeyboardDialog, HoldingALetterOffersItsAccents) {
  struct Case {
    int width, height;
    int key;
    const char16_t* second;
  };
  for (const Case& c : {Case{480, 640, kKeyA + 4, u"é"}, Case{240, 320, kKeyA, u"á"}}) {
    SCOPED_TRACE(c.width);
    test::HeadlessScreen screen(c.width, c.height);
    EditParent parent;
    CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutDefault);
    RECT pickerRect{}, closeRect{};
    test::HeadlessScreen* s = &screen;
    int step = 0;
    test::runModalSteps(keyboard, [&](CDialog&, int) {
      // The counter moves on before the case runs. If the picker's loop calls this function again
      // while a case is still at work, it goes on to the next step and does not press the letter
      // twice.
      switch (step++) {
        case 0: {  // press the letter and keep it down past the delay
          const POINT p = centreOf(getDlgItem(keyboard.m_hWnd, c.key));
          // A press without a release: the finger stays down while the clock is moved on by 1600,
          // past the hold delay.
          InputAction down{InputAction::kDown, p, 0, {}, 0};
          s->playAction(down);
          s->advance(1600);
          return true;
        }
        case 1: {
          // The picker is up: tap its second variant.
          HWND picker = 0;
          // The picker is recognised by holding a control with id 6002, which is also its second
          // variant. If it is not found, its rectangle stays empty and the check after the run
          // fails.
          for (HWND w : topLevelWindows())
            if (getDlgItem(w, 6002) && isWindowVisible(w)) picker = w;
          if (picker) {
            getWindowRect(picker, &pickerRect);
            getWindowRect(getDlgItem(picker, IDCANCEL), &closeRect);
            s->play(tapOn(getDlgItem(picker, 6002)));
          }
          return true;
        }
        case 2:
          keyboard.tapKey(kKeyOk);
          return true;
        default:
          return false;
      }
    });
    // The picker's own loop plays the steps while it is up, so it is found
    // from inside it.
    EXPECT_GT(pickerRect.right, pickerRect.left) << "the picker was seen";
    EXPECT_GE(pickerRect.left, 0);
    EXPECT_LE(pickerRect.right, c.width);
    EXPECT_LE(closeRect.right, pickerRect.right) << "the close key is on the picker";
    // The chosen accent replaces or stands in for the plain letter: the edit holds one character,
    // "é" or "á", with no "e" or "a" beside it.
    EXPECT_EQ(CString(windowText(parent.edit)), CString(c.second));
  }
}

TEST(SoftKeyboardDialog, ClicksOfTheKeyboardAreNotLogged) {
  test::HeadlessScreen screen(240, 320);
  EditParent parent;
  CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutDefault);
  HWND window = 0;
  runKeyboard(keyboard, {}, [&](CSoftKeyboardDlg& k) {
    // The handle is kept aside because it is needed after the keyboard has closed.
    window = k.m_hWnd;
    EXPECT_TRUE(areDialogClicksUnlogged(k.m_hWnd));
    EXPECT_FALSE(areDialogClicksUnlogged(parent.m_hWnd));
    k.tapKey(kKeyOk);
  });
  // The mark must go away with the window, so that it cannot be taken for a property of something
  // else later on.
  EXPECT_FALSE(areDialogClicksUnlogged(window));
}

// A 240-pixel bar holds all four keys (they narrow): the layout key is
// there to tap, beside the letter/pad switch.
TEST(SoftKeyboardDialog, NarrowBarKeepsBothSwitches) {
  test::HeadlessScreen screen(240, 320);
  CSoftKeyBar::refreshMetrics();  // a test before may have rotated the screen
  // Two layouts are made available so that there is a next one to switch to.
  setAvailableKeyboardLayouts(kLayoutDefault | kLayoutCyrillic);
  EditParent parent;
  CSoftKeyboardDlg keyboard(0, parent.edit, &parent, 0, kLayoutDefault);
  int step = 0;
  test::runModalSteps(keyboard, [&](CDialog&, int) {
    // One step is enough: tapping the layout key ends this dialog by itself, with an exit code
    // that tells its caller which switch was asked for.
    if (step++ > 0) return false;
    const HWND pads = getDlgItem(keyboard.m_hWnd, kCmdLetterPadSwitch);
    const HWND layout = getDlgItem(keyboard.m_hWnd, kCmdNextLayout);
    EXPECT_TRUE(pads && isWindowVisible(pads));
    EXPECT_TRUE(layout && isWindowVisible(layout));
    RECT a{}, b{}, ok{};
    getWindowRect(pads, &a);
    getWindowRect(layout, &b);
    getWindowRect(getDlgItem(keyboard.m_hWnd, IDOK), &ok);
    // The bar's order from left to right is pad switch, layout key, OK, and none may overlap the
    // next.
    EXPECT_LE(a.right, b.left);
    EXPECT_LE(b.right, ok.left);
    if (layout) screen.play(tapOn(layout));
    return true;
  });
  EXPECT_EQ(keyboard.exitCode(), kKeyboardExitNextLayout);
  // The set of available layouts is shared between tests, so it is put back to the full set.
  setAvailableKeyboardLayouts(kAllLayouts);
}

// Global because the log sink is installed as a plain function address and cannot carry a pointer
// to a test's own list.
std::vector<std::string> g_logLines;
void recordLog(unsigned, const CString& text) {
  std::string narrow;
  // Narrows each UTF-16 unit to one byte and writes "?" for those from 0x80 up, which is enough to
  // search for an ASCII message.
  for (char16_t c : text.str()) narrow += static_cast<char>(c < 0x80 ? c : '?');
  g_logLines.push_back(narrow);
}

TEST(SoftKeyboardDialog, AKeyWithoutControlIsLoggedAndSkipped) {
  test::HeadlessScreen screen(240, 320);
  EditParent page;  // stands in for a template that lacks key 5011
  // Controls exist for "a" and "b" but not for "c", so one of the three records below must be
  // reported.
  createWindowEx(0, u"Button", u"a", WS_CHILD, 0, 0, 10, 10, page.m_hWnd, kKeyA, nullptr);
  createWindowEx(0, u"Button", u"b", WS_CHILD, 0, 0, 10, 10, page.m_hWnd, kKeyA + 1, nullptr);
  std::vector<KeyRecord> lower, upper;
  buildKeyTables(KeyTableKind::DefaultFull, lower, upper);
  // Takes the records at positions 8, 9 and 10. The ASSERT after it pins them to a, b and c, so a
  // reordered table shows up there and not as a puzzling count later.
  const std::vector<KeyRecord> three(lower.begin() + 8, lower.begin() + 11);  // a, b, c
  ASSERT_EQ(three[2].id, kKeyA + 2);
  g_logLines.clear();
  zet::core::setLogSink(&recordLog);
  EXPECT_EQ(reportMissingKeys(page.m_hWnd, three), 1);
  // The sink is removed before the next ASSERT, which may leave the test early and would otherwise
  // leave it installed.
  zet::core::setLogSink(nullptr);
  ASSERT_EQ(g_logLines.size(), 1u);
  EXPECT_NE(g_logLines[0].find("Missed keyboard button id=5011"), std::string::npos) << g_logLines[0];
}

// ---- the host -------------------------------------------------------------

TEST(KeyboardHost, SwitchesPadsAndLayoutsAndKeepsTheText) {
  test::HeadlessScreen screen(480, 640);
  setAvailableKeyboardLayouts(kLayoutDefault | kLayoutCyrillic);
  setKeyboardLayout(kLayoutDefault);
  EditParent parent;
  CString text;
  // The host gets the edit, the caller's string for the result, and field type 2, which maps to
  // input kind 1.
  CKeyboardHostDlg host(parent.edit, &text, 2, &parent);
  std::vector<int> kinds;
  std::vector<unsigned> layouts;
  int step = 0;
  // Finds the keyboard that is on the screen now. The host puts up a new one for each switch, so a
  // pointer from an earlier step must not be kept.
  auto top = []() -> CSoftKeyboardDlg* {
    for (HWND w : topLevelWindows())
      if (auto* k = dynamic_cast<CSoftKeyboardDlg*>(CWnd::FromHandlePermanent(w)))
        if (isWindowVisible(w)) return k;
    return nullptr;
  };
  const intptr_t result = test::runModalSteps(host, [&](CDialog&, int) {
    CSoftKeyboardDlg* k = top();
    // While no keyboard is up, as between two of them, the script waits for at most 50 steps and
    // then gives up, so a failure cannot loop for ever.
    if (!k) return step < 50 && ++step;
    kinds.push_back(k->inputKind());
    layouts.push_back(k->layout());
    // One entry is recorded for each step with a keyboard up, so the size of the list serves as
    // the step number.
    switch (kinds.size()) {
      case 1:
        k->tapKey(kKeyA + 23);  // "x"
        k->SendMessage(WM_COMMAND, kCmdLetterPadSwitch, 0);
        break;
      case 2:
        k->tapKey(kKeyDigit1 + 6);  // "7"
        k->SendMessage(WM_COMMAND, kCmdLetterPadSwitch, 0);
        break;
      case 3:
        k->SendMessage(WM_COMMAND, kCmdNextLayout, 0);
        break;
      default:
        k->tapKey(kKeyCyrillicFirst);  // "а"
        k->tapKey(kKeyOk);
        return false;
    }
    return true;
  });
  EXPECT_EQ(result, IDOK);
  // "x" comes from the letters, "7" from the number pad and "а" from the Cyrillic layout, so the
  // text has survived three changes of keyboard.
  EXPECT_EQ(text, CString(u"x7а"));
  EXPECT_EQ(CString(windowText(parent.edit)), CString(u"x7а"));
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds[0], 1);   // field type 2
  EXPECT_EQ(kinds[1], 11);  // field type 19: the number pad
  EXPECT_EQ(kinds[2], 1);   // back to the edit's own type
  EXPECT_EQ(layouts[2], kLayoutDefault);
  EXPECT_EQ(layouts[3], kLayoutCyrillic);
  // The layout reached through the switch is remembered as the current one, which is why the test
  // sets it back afterwards.
  EXPECT_EQ(keyboardLayout(), kLayoutCyrillic);
  setKeyboardLayout(kLayoutDefault);
  setAvailableKeyboardLayouts(kAllLayouts);
}

TEST(KeyboardHost, CancelLeavesTheCallersTextAlone) {
  test::HeadlessScreen screen(240, 320);
  EditParent parent;
  setWindowText(parent.edit, u"keep");
  // Differs from the edit's "keep", so a cancel that copied the edit's text into the caller's
  // string would be noticed as well.
  CString text = u"untouched";
  CKeyboardHostDlg host(parent.edit, &text, -1, &parent);
  const intptr_t result = test::runModalSteps(host, [&](CDialog&, int step) {
    for (HWND w : topLevelWindows())
      if (auto* k = dynamic_cast<CSoftKeyboardDlg*>(CWnd::FromHandlePermanent(w))) {
        // Types a letter first, so that cancelling has something to throw away.
        k->tapKey(kKeyA);
        k->OnCancel();
        return false;
      }
    // Keeps waiting for the keyboard to appear, but for no more than 50 steps.
    return step < 50;
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(text, CString(u"untouched"));
  EXPECT_EQ(CString(windowText(parent.edit)), CString(u"keep"));
}

}  // namespace
}  // namespace zet::ui

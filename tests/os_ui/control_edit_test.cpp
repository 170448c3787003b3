/*
 * Tests the Edit window class and the clipboard it cuts, copies and pastes through. Text goes in
 * as played input, as direct messages or by way of putOnClipboard, and is read back with
 * windowText and selection. The clipboard outlives a single control, so one test can paste into
 * several edits and later check that none of them overwrote it. Line and scroll positions are
 * compared with each other where they depend on the font, and with fixed numbers where they do
 * not.
 */
#include <algorithm>
#include <cstring>

#include "os/ui/controls/clipboard.h"
#include "os/ui/present/input.h"
#include "tests/os_ui/control_test_support.h"

namespace zet::os::test {
namespace {

using EditTest = ControlTest;

// EM_GETSEL writes the two ends through the pointers. Equal values mean a bare caret with nothing
// selected.
std::pair<DWORD, DWORD> selection(HWND e) {
  DWORD a = 0;
  DWORD b = 0;
  sendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return {a, b};
}

void putOnClipboard(const char16_t* text) {
  // A failed assertion leaves only this helper; the calling test goes on. The clipboard must be
  // open before it is emptied or set, and closed again so that an edit can open it to paste.
  ASSERT_TRUE(openClipboard(0));
  emptyClipboard();
  setClipboardData(CF_UNICODETEXT, text);
  closeClipboard();
}

TEST_F(EditTest, TapTypeAndMoveTheCaret) {
  HWND e = make(u"Edit", u"", WS_BORDER | ES_AUTOHSCROLL, RECT{10, 10, 200, 34}, 3);
  // LEFT puts the caret between a and b, so X lands there and the caret ends behind it, at 2.
  play("tap 100 20; chars \"ab\"; key LEFT; chars \"X\"");
  EXPECT_EQ(windowText(e), u"aXb");
  EXPECT_EQ(getFocus(), e);
  EXPECT_EQ(selection(e), (std::pair<DWORD, DWORD>{2, 2}));
  // The focus comes first, then EN_UPDATE before EN_CHANGE for each of the three characters. The
  // LEFT key changes no text and sends neither.
  const std::vector<uint16_t> expected{EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE};
  EXPECT_EQ(codesFrom(3), expected);
  EXPECT_EQ(sendMessage(e, EM_GETMODIFY, 0, 0), 1);
  // A tap at the left end puts the caret before the text.
  play("tap 13 20");
  EXPECT_EQ(selection(e), (std::pair<DWORD, DWORD>{0, 0}));
}

TEST_F(EditTest, KeysEditAndSelect) {
  // One keyboard message: a key code, or key 0 with a character for WM_CHAR.
  struct Step {
    UINT key;  // WM_KEYDOWN, or 0 for the character
    char16_t ch;
  };
  // These two values lie above the virtual key codes, which end below 256, so they can mark shift
  // going down and up in a step list.
  const UINT shiftDown = 1000;
  const UINT shiftUp = 1001;
  const struct {
    const char* name;
    std::vector<Step> steps;
    // The text and selection expected at the end, starting from hello with the caret at 5. Shift
    // with two LEFT keys selects positions 3 to 5, and typing p over them gives help with the
    // caret at 4.
    std::u16string text;
    std::pair<DWORD, DWORD> sel;
  } cases[] = {
      {"backspace", {{0, u'\b'}}, u"hell", {4, 4}},
      {"home then delete", {{VK_HOME, 0}, {VK_DELETE, 0}}, u"ello", {0, 0}},
      {"shift selects, typing replaces", {{shiftDown, 0}, {VK_LEFT, 0}, {VK_LEFT, 0}, {shiftUp, 0}, {0, u'p'}}, u"help", {4, 4}},
      {"shift home then backspace", {{shiftDown, 0}, {VK_HOME, 0}, {shiftUp, 0}, {0, u'\b'}}, u"", {0, 0}},
      {"left collapses a selection to its start", {{shiftDown, 0}, {VK_LEFT, 0}, {shiftUp, 0}, {VK_LEFT, 0}}, u"hello", {4, 4}},
      {"end after home", {{VK_HOME, 0}, {VK_END, 0}, {0, u'!'}}, u"hello!", {6, 6}},
      {"return does nothing in one line", {{0, u'\r'}}, u"hello", {5, 5}},
  };
  for (const auto& c : cases) {
    HWND e = make(u"Edit", u"", WS_BORDER, RECT{10, 10, 200, 34}, 3);
    setFocus(e);
    // Inserting the text, rather than creating the edit with it, leaves the caret behind the last
    // letter, where the cases expect to start.
    sendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"hello"));
    for (const Step& s : c.steps) {
      // The cases that press shift also release it, so it does not stay down for the next one.
      if (s.key == shiftDown) sendMessage(e, WM_KEYDOWN, VK_SHIFT, 0);
      else if (s.key == shiftUp) sendMessage(e, WM_KEYUP, VK_SHIFT, 0);
      else if (s.key) sendMessage(e, WM_KEYDOWN, s.key, 0);
      else sendMessage(e, WM_CHAR, s.ch, 0);
    }
    EXPECT_EQ(windowText(e), c.text) << c.name;
    EXPECT_EQ(selection(e), c.sel) << c.name;
    destroyWindow(e);
  }
}

TEST_F(EditTest, PasteKeepsTheFirstLineOfASingleLineEdit) {
  putOnClipboard(u"first\r\nsecond");
  HWND single = make(u"Edit", u"", WS_BORDER, RECT{0, 0, 200, 24}, 1);
  HWND multi = make(u"Edit", u"", WS_BORDER | ES_MULTILINE, RECT{0, 30, 200, 100}, 2);
  sendMessage(single, WM_PASTE, 0, 0);
  sendMessage(multi, WM_PASTE, 0, 0);
  // Pasting stops at the line break; it does not join the two lines.
  EXPECT_EQ(windowText(single), u"first");
  EXPECT_EQ(windowText(multi), u"first\r\nsecond");
  EXPECT_EQ(sendMessage(multi, EM_GETLINECOUNT, 0, 0), 2);
  // Left from the second line's start steps over the whole line break.
  sendMessage(multi, EM_SETSEL, 7, 7);
  sendMessage(multi, WM_KEYDOWN, VK_LEFT, 0);
  // The break fills positions 5 and 6, so the caret goes from 7 to 5 and does not stop between its
  // two characters.
  EXPECT_EQ(selection(multi), (std::pair<DWORD, DWORD>{5, 5}));
}

TEST_F(EditTest, StylesAndLimitsRefuseInput) {
  HWND number = make(u"Edit", u"", ES_NUMBER, RECT{0, 0, 100, 20}, 1);
  // The letter and the minus sign are dropped one by one, and the digits around them still get in.
  for (char16_t c : std::u16string(u"1a2-3")) sendMessage(number, WM_CHAR, c, 0);
  EXPECT_EQ(windowText(number), u"123");

  HWND limited = make(u"Edit", u"", 0, RECT{0, 30, 100, 50}, 2);
  sendMessage(limited, EM_LIMITTEXT, 4, 0);
  putOnClipboard(u"abcdef");
  // Drops what the setup sent, so that the count below covers just the paste and the typed
  // character.
  notes.clear();
  sendMessage(limited, WM_PASTE, 0, 0);
  EXPECT_EQ(windowText(limited), u"abcd");
  sendMessage(limited, WM_CHAR, u'x', 0);
  EXPECT_EQ(windowText(limited), u"abcd");
  const std::vector<uint16_t> codes = codesFrom(2);
  // Once for the paste that was cut short to four characters, and once for the x that no longer
  // fitted.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 2);

  HWND readOnly = make(u"Edit", u"fixed", ES_READONLY, RECT{0, 60, 100, 80}, 3);
  sendMessage(readOnly, WM_CHAR, u'x', 0);
  sendMessage(readOnly, WM_PASTE, 0, 0);
  // Selects everything, so that the cut has something it could remove.
  sendMessage(readOnly, EM_SETSEL, 0, -1);
  sendMessage(readOnly, WM_CUT, 0, 0);
  EXPECT_EQ(windowText(readOnly), u"fixed");

  // A password is never copied out.
  HWND password = make(u"Edit", u"secret", ES_PASSWORD, RECT{0, 90, 100, 110}, 4);
  EXPECT_EQ(sendMessage(password, EM_GETPASSWORDCHAR, 0, 0), u'*');
  sendMessage(password, EM_SETPASSWORDCHAR, u'#', 0);
  EXPECT_EQ(sendMessage(password, EM_GETPASSWORDCHAR, 0, 0), u'#');
  sendMessage(password, EM_SETSEL, 0, -1);
  sendMessage(password, WM_COPY, 0, 0);
  ASSERT_TRUE(openClipboard(0));
  // The clipboard still holds the text from the limit check, so neither the cut from the read-only
  // edit nor the copy from the password edit replaced it.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(getClipboardData(CF_UNICODETEXT))), u"abcdef");
  closeClipboard();
}

TEST_F(EditTest, CutPasteAndUndo) {
  HWND e = make(u"Edit", u"one two", 0, RECT{0, 0, 200, 20}, 1);
  // An end of -1 means the end of the text, so this selects the space and the word two.
  sendMessage(e, EM_SETSEL, 3, -1);
  sendMessage(e, WM_CUT, 0, 0);
  EXPECT_EQ(windowText(e), u"one");
  sendMessage(e, EM_SETSEL, 0, 0);
  sendMessage(e, WM_PASTE, 0, 0);
  EXPECT_EQ(windowText(e), u" twoone");
  EXPECT_EQ(sendMessage(e, EM_CANUNDO, 0, 0), 1);
  // Takes back only the paste; the earlier cut stays done.
  sendMessage(e, WM_UNDO, 0, 0);
  EXPECT_EQ(windowText(e), u"one");
  // Setting the text forgets the undo and the modified flag.
  setWindowText(e, u"new");
  EXPECT_EQ(sendMessage(e, EM_CANUNDO, 0, 0), 0);
  EXPECT_EQ(sendMessage(e, EM_GETMODIFY, 0, 0), 0);
}

TEST_F(EditTest, ReadOnlyMultiLineScrollsByKeysBarAndWheel) {
  std::u16string text;
  // The remainder keeps the letters within A to Z as the 40 lines go by.
  for (int i = 0; i < 40; ++i) text += u"line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"\r\n";
  HWND e = make(u"Edit", text.c_str(), WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, RECT{10, 10, 210, 110}, 5);
  pumpAll();
  auto first = [&] { return sendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0); };
  auto barPos = [&] { return getScrollPos(e, SB_VERT); };
  EXPECT_EQ(first(), 0);
  // The tap gives the focus. With no text to edit, DOWN scrolls by a line at once instead of
  // moving a caret.
  play("tap 50 50; key DOWN; key DOWN");
  EXPECT_EQ(first(), 2);
  EXPECT_EQ(barPos(), 2);
  // The bar is at the right inside the 1-pixel border; its lower arrow at the bottom.
  const int bar = getSystemMetrics(SM_CXVSCROLL);
  // The middle of the bar, measured from the edit's right edge at 210.
  const int x = 210 - 1 - bar / 2;
  play("tap " + std::to_string(x) + " 105");
  EXPECT_EQ(first(), 3);
  play("key NEXT");
  // The page length depends on the font, so it is measured here and used below.
  const LRESULT page = first() - 3;
  EXPECT_GT(page, 3);
  sendMessage(e, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<uint16_t>(120)), 0);
  // One wheel notch of 120 goes back three lines, from 3 + page to page.
  EXPECT_EQ(first(), 3 + page - 3);
  sendMessage(e, WM_VSCROLL, SB_BOTTOM, 0);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  getScrollInfo(e, SB_VERT, &si);
  EXPECT_EQ(si.nMax, 40);  // 41 lines: the text ends with a line break
  EXPECT_EQ(si.nPos, 41 - static_cast<int>(si.nPage));
  EXPECT_EQ(first(), si.nPos);
  EXPECT_EQ(windowText(e), text);
}

TEST_F(EditTest, MultiLineWrapsAtSpaces) {
  HWND e = make(u"Edit", u"", ES_MULTILINE, RECT{0, 0, 80, 200}, 1);
  setWindowText(e, u"alpha beta gamma delta epsilon");
  const LRESULT lines = sendMessage(e, EM_GETLINECOUNT, 0, 0);
  EXPECT_GE(lines, 3);
  // Every line after the first starts a word.
  for (LRESULT i = 1; i < lines; ++i) {
    const LRESULT start = sendMessage(e, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
    // The space stays at the end of the line before, so it sits just in front of the new line's
    // first index.
    EXPECT_EQ(windowText(e)[start - 1], u' ') << i;
  }
}

// A list of paths breaks after separators, never at the spaces inside a
// name, in either separator style.
TEST_F(EditTest, PathListWrapsOnlyAfterSeparators) {
  HWND e = make(u"Edit", u"", ES_MULTILINE | ES_PATHWRAP, RECT{0, 0, 130, 200}, 1);
  setWindowText(e, u"\\Program Files\\Field Notes\\help\\user guide.htm\r\n/Storage Card/My Jobs/road works.csv");
  const std::u16string text = windowText(e);
  const LRESULT lines = sendMessage(e, EM_GETLINECOUNT, 0, 0);
  EXPECT_GE(lines, 5);
  for (LRESULT i = 1; i < lines; ++i) {
    const LRESULT start = sendMessage(e, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
    const char16_t before = text[start - 1];
    // The line feed is allowed because the second path starts after a real line break, not a wrap.
    EXPECT_TRUE(before == u'\\' || before == u'/' || before == u'\n') << i;
  }
}

TEST(Clipboard, TextIsOfferedInEveryTextFormat) {
  ASSERT_TRUE(openClipboard(0));
  ASSERT_TRUE(emptyClipboard());
  EXPECT_EQ(enumClipboardFormats(0), 0u);
  // The byte E9 is one é in this 8-bit text, and reading it as Unicode below yields U+00E9.
  ASSERT_NE(setClipboardData(CF_TEXT, "caf\xE9"), nullptr);
  EXPECT_EQ(setClipboardData(2, "bitmap?"), nullptr);
  std::vector<UINT> formats;
  // Zero starts the listing and ends it; otherwise the format last returned asks for the one after
  // it.
  for (UINT f = enumClipboardFormats(0); f; f = enumClipboardFormats(f)) formats.push_back(f);
  EXPECT_EQ(formats, (std::vector<UINT>{CF_TEXT, CF_UNICODETEXT, CF_OEMTEXT}));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(getClipboardData(CF_UNICODETEXT))), u"caf\u00E9");
  EXPECT_STREQ(static_cast<const char*>(getClipboardData(CF_OEMTEXT)), "caf\xE9");
  EXPECT_TRUE(closeClipboard());
  // Asking which formats are available works without opening the clipboard, unlike reading the
  // data.
  EXPECT_TRUE(isClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(isClipboardFormatAvailable(2));
  // Closed: nothing to read or change.
  EXPECT_EQ(getClipboardData(CF_TEXT), nullptr);
  EXPECT_FALSE(emptyClipboard());
}

}  // namespace
}  // namespace zet::os::test

/*
 * Tests a text field that judges its content, shows the verdict in its frame, strips line breaks
 * from pasted text, tells its parent about focus changes and, for passwords, carries a button that
 * reveals the text. Text, focus and clipboard changes go in as calls, messages or scripted keys;
 * validity, text, pixels and the parent's notes are read back. A validator's normalised text
 * replaces an invalid one at once, but a valid one only when the field loses the focus. The
 * clipboard is shared state, so tests that depend on it set it first.
 */
#include <memory>
#include <string>

#include "os/ui/controls/clipboard.h"
#include "os/ui/controls/controls.h"
#include "tests/tfUiUtils/owner_draw_fixture.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/zet_edit.h"

namespace zet::ui::test {
namespace {

using namespace zet::os;

// Upper-cases what it is given; a text with a 'x' is invalid (0), one with
// a '!' highlighted (2), any other valid.
class UpperCaseValidator : public EditValidator {
 public:
  // Fills `normalised` whatever the verdict is. Only a to z are changed, by 32, the distance
  // between the cases in ASCII: b (98) becomes B (66). The verdict looks at the text as given, so
  // a capital X passes, and x wins over an exclamation mark when both are there.
  int validate(const CString& text, CString& normalised) override {
    ++calls;
    std::u16string upper(text.c_str());
    for (char16_t& c : upper) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    normalised = CString(upper);
    if (text.Find(u'x') >= 0) return kEditInvalid;
    if (text.Find(u'!') >= 0) return kEditHighlighted;
    return kEditValid;
  }
  int calls = 0;
};

class ZetEditTest : public OwnerDrawTest {
 protected:
  CZetEdit& make(DWORD style = 0, RECT r = RECT{20, 20, 160, 44}, UINT id = 50) {
    edits.push_back(std::make_unique<CZetEdit>());
    CZetEdit& e = *edits.back();
    EXPECT_TRUE(e.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | style, r, &parent, id));
    settle();
    return e;
  }
  // `text` must fit the format, UTF-16 for CF_UNICODETEXT and bytes for CF_TEXT, since the void
  // pointer checks nothing. Emptying first removes the other format, which a paste could otherwise
  // pick up. The function returns void because ASSERT_TRUE requires it.
  static void putOnClipboard(UINT format, const void* text) {
    ASSERT_TRUE(openClipboard(0));
    emptyClipboard();
    setClipboardData(format, text);
    closeClipboard();
  }
  std::vector<std::unique_ptr<CZetEdit>> edits;
};

TEST_F(ZetEditTest, WithoutAValidatorOnlyDigitsAreValidAndTheTextIsKept) {
  CZetEdit& e = make();
  const struct {
    const char16_t* text;
    int state;
  } cases[] = {{u"12a", kEditInvalid}, {u"", kEditValid}, {u"0042", kEditValid}, {u" 17 ", kEditValid},
               {u"-3", kEditInvalid},  {u"1.5", kEditInvalid}, {u"\u0661", kEditInvalid}};
  for (const auto& c : cases) {
    e.SetWindowText(c.text);
    EXPECT_EQ(e.getValidity(), c.state) << std::string(c.text, c.text + 1);
    EXPECT_TRUE(e.getText() == CString(c.text));
  }
  e.SetWindowText(u"  7 ");
  EXPECT_TRUE(e.getTrimmedText() == CString(u"7"));
}

TEST_F(ZetEditTest, AValidatorNormalisesAnInvalidTextAndOnLeavingAValidOne) {
  UpperCaseValidator validator;
  CZetEdit& e = make();
  CZetEdit& other = make(0, RECT{20, 60, 160, 84}, 51);
  e.setValidator(&validator);
  e.SetWindowText(u"box");
  // The "BOX" written back would pass by itself, since only a small x is refused. The verdict
  // remains that of the text that was set.
  EXPECT_EQ(e.getValidity(), kEditInvalid);
  EXPECT_TRUE(e.getText() == CString(u"BOX"));
  e.SetWindowText(u"abc");
  EXPECT_EQ(e.getValidity(), kEditValid);
  EXPECT_TRUE(e.getText() == CString(u"abc"));
  // Leaving a valid field writes the normalised text back, keeping the modified flag.
  e.SetFocus();
  e.SendMessage(EM_SETMODIFY, 0);
  other.SetFocus();
  settle();
  EXPECT_TRUE(e.getText() == CString(u"ABC"));
  EXPECT_EQ(e.SendMessage(EM_GETMODIFY), 0);
  // Typing validates as the text changes.
  e.SetFocus();
  // Selects the whole text so that typing replaces it.
  e.SendMessage(EM_SETSEL, 0, -1);
  play("chars \"ax\"");
  EXPECT_EQ(e.getValidity(), kEditInvalid);
  play("key BACK; chars \"!\"");
  EXPECT_EQ(e.getValidity(), kEditHighlighted);
}

TEST_F(ZetEditTest, TheFrameShowsTheValidity) {
  UpperCaseValidator validator;
  CZetEdit& e = make();
  // Read-only and disabled fields keep the normal frame even when the text is invalid, and a
  // read-only one also when it is highlighted: the user cannot correct the text there.
  const struct {
    const char16_t* text;
    bool withValidator;
    DWORD style;
    bool enabled;
    COLORREF frame;
  } cases[] = {
      {u"12", false, 0, true, getThemeColor(29)},
      {u"ab", false, 0, true, kErrorBorderColour},
      {u"ab", false, ES_READONLY, true, getThemeColor(29)},
      {u"ab", false, 0, false, getThemeColor(29)},
      {u"xy", true, 0, true, kErrorBorderColour},
      {u"hi!", true, 0, true, focusBorderColour()},
      {u"hi!", true, ES_READONLY, true, getThemeColor(29)},
      {u"ok", true, 0, true, getThemeColor(29)},
  };
  for (const auto& c : cases) {
    // One field serves all cases, so each sets every property anew. The text comes last and is
    // judged by the validator of its own case.
    e.setValidator(c.withValidator ? &validator : nullptr);
    e.SetReadOnly((c.style & ES_READONLY) != 0);
    e.EnableWindow(c.enabled);
    e.SetWindowText(c.text);
    e.Invalidate();
    EXPECT_EQ(pixel(20, 30), c.frame) << std::string(c.text, c.text + 2) << " " << c.withValidator;
    // x = 159 is the last column of the field. The normal frame has another colour on this side
    // (27) than on the left (29), while the error and highlight colours are the same on both.
    EXPECT_EQ(pixel(159, 30), c.frame == getThemeColor(29) ? getThemeColor(27) : c.frame);
  }
}

TEST_F(ZetEditTest, FreeTextKeepsItsTextAndANormalFrame) {
  CZetEdit& e = make();
  // Without this validator the path and "  a b  " would be invalid, as they are not numbers.
  e.setValidator(&anyTextValidator());
  for (const char16_t* text : {u"\\My Documents\\crew.7z", u"", u"  a b  "}) {
    e.SetWindowText(text);
    e.Invalidate();
    EXPECT_EQ(e.getValidity(), kEditValid);
    EXPECT_TRUE(e.getText() == CString(text));
    EXPECT_EQ(pixel(20, 30), getThemeColor(29));
  }
}

TEST_F(ZetEditTest, PastingDropsLineBreaks) {
  CZetEdit& e = make();
  e.SetFocus();
  putOnClipboard(CF_UNICODETEXT, u"a\r\nb");
  e.SendMessage(WM_PASTE);
  EXPECT_TRUE(e.getText() == CString(u"ab"));
  // Covers a lone \n, a lone \r and the pair, in the other clipboard format. The cleaned "xy" goes
  // in at the caret, which the first paste left behind "ab".
  putOnClipboard(CF_TEXT, "\nx\ry\r\n");
  e.SendMessage(WM_PASTE);
  EXPECT_TRUE(e.getText() == CString(u"abxy"));
  // The clean text stays on the clipboard.
  ASSERT_TRUE(openClipboard(0));
  EXPECT_EQ(std::string(static_cast<const char*>(getClipboardData(CF_TEXT))), "xy");
  closeClipboard();
  // A clipboard without text leaves the paste to the control.
  ASSERT_TRUE(openClipboard(0));
  emptyClipboard();
  closeClipboard();
  e.SendMessage(WM_PASTE);
  EXPECT_TRUE(e.getText() == CString(u"abxy"));
  // The clipboard is still empty here, so there is nothing to clean and the result is false.
  EXPECT_FALSE(cleanClipboardLineBreaks(0));
}

TEST_F(ZetEditTest, FocusChangesAreReportedToTheParent) {
  CZetEdit& a = make();
  CZetEdit& b = make(0, RECT{20, 60, 160, 84}, 51);
  // Drops notes from creating the fields, so that the count below covers the two focus changes
  // alone.
  parent.notes.clear();
  a.SetFocus();
  b.SetFocus();
  settle();
  const auto notes = parent.take(kMsgEditFocus);
  // wParam is 1 for gaining the focus and 0 for losing it, and lParam is the field's window. The
  // order is a gains, a loses, b gains.
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].wParam, 1u);
  EXPECT_EQ(notes[0].lParam, static_cast<LPARAM>(a.m_hWnd));
  EXPECT_EQ(notes[1].wParam, 0u);
  EXPECT_EQ(notes[1].lParam, static_cast<LPARAM>(a.m_hWnd));
  EXPECT_EQ(notes[2].wParam, 1u);
  EXPECT_EQ(notes[2].lParam, static_cast<LPARAM>(b.m_hWnd));
}

TEST_F(ZetEditTest, TheContextMenuOffersWhatApplies) {
  CZetEdit& e = make();
  // Builds a fresh menu per call and gives one sign per command, in the order cut, copy, paste,
  // delete, select all. EnableMenuItem gives back the former state, so enabling an item is also
  // the way to read it; the change is lost with the local menu.
  auto states = [&e]() {
    CZetPopupMenu menu;
    EXPECT_TRUE(buildEditContextMenu(e.m_hWnd, &menu));
    std::string out;
    for (UINT id : {kEditCmdCut, kEditCmdCopy, kEditCmdPaste, kEditCmdDelete, kEditCmdSelectAll}) {
      const UINT previous = menu.EnableMenuItem(id, MF_BYCOMMAND | MF_ENABLED);
      out += (previous & MF_GRAYED) ? '-' : '+';
    }
    EXPECT_EQ(menu.items().size(), 6u);  // five commands and a separator
    EXPECT_TRUE(menu.items()[2].text == CString(u"Paste"));  // the context after "@@" is dropped
    return out;
  };
  ASSERT_TRUE(openClipboard(0));
  emptyClipboard();
  closeClipboard();
  EXPECT_EQ(states(), "-----");  // empty text, empty clipboard
  e.SetWindowText(u"hello");
  EXPECT_EQ(states(), "----+");
  e.SendMessage(EM_SETSEL, 1, 3);
  // With "el" selected, cut, copy and delete apply; paste stays grey because the clipboard is
  // still empty.
  EXPECT_EQ(states(), "++-++");
  putOnClipboard(CF_UNICODETEXT, u"x");
  EXPECT_EQ(states(), "+++++");
  e.SetReadOnly(true);
  // Read-only leaves the commands that do not change the text: copy and select all.
  EXPECT_EQ(states(), "-+--+");
}

TEST_F(ZetEditTest, APasswordEditHasAnEyeThatShowsAndHidesTheText) {
  CZetEdit& e = make(ES_PASSWORD);
  CZetButton* eye = e.passwordEye();
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->GetDlgCtrlID(), kPasswordEyeId);
  EXPECT_EQ(eye->getKind(), kButtonFrameless);
  EXPECT_TRUE(eye->IsWindowVisible());
  // Keeps the edit from painting over the eye, which is its child window.
  EXPECT_TRUE(e.GetStyle() & WS_CLIPCHILDREN);
  RECT client, r;
  e.GetClientRect(&client);
  eye->GetWindowRect(&r);
  e.ScreenToClient(&r);
  EXPECT_EQ(r.right, client.right - 8);
  EXPECT_EQ(r.bottom - r.top, client.bottom - client.top);
  EXPECT_EQ(eye->getBitmapId(), kEyeBitmapsA[1]);  // masked, scheme 3, portrait

  // Sets a mask character of the test's own, so that hiding the text again must bring back this
  // one and not a default.
  e.SendMessage(EM_SETPASSWORDCHAR, u'#');
  // Sends the edit the WM_COMMAND that a click on its child button would cause. A password
  // character of 0 afterwards means that the text is shown unmasked.
  e.SendMessage(WM_COMMAND, MAKEWPARAM(kPasswordEyeId, BN_CLICKED), static_cast<LPARAM>(eye->m_hWnd));
  EXPECT_EQ(e.SendMessage(EM_GETPASSWORDCHAR), 0);
  EXPECT_TRUE(e.isPasswordShown());
  // Read through the class, not through `e`: the remembered character is not kept per field.
  EXPECT_EQ(CZetEdit::rememberedPasswordChar(), u'#');
  EXPECT_EQ(eye->getBitmapId(), kEyeBitmapsB[1]);
  e.SendMessage(WM_COMMAND, MAKEWPARAM(kPasswordEyeId, BN_CLICKED), static_cast<LPARAM>(eye->m_hWnd));
  EXPECT_EQ(e.SendMessage(EM_GETPASSWORDCHAR), u'#');
  EXPECT_FALSE(e.isPasswordShown());

  e.EnableWindow(false);
  EXPECT_FALSE(eye->IsWindowVisible());
  e.EnableWindow(true);
  EXPECT_TRUE(eye->IsWindowVisible());
  // A plain edit has none.
  EXPECT_EQ(make(0, RECT{20, 60, 160, 84}, 51).passwordEye(), nullptr);
}

}  // namespace
}  // namespace zet::ui::test

namespace zet::ui::test {
namespace {

TEST_F(ZetEditTest, ATemplateEditWithABorderGetsTheFrameOverIt) {
  HWND raw = createWindowEx(0, u"Edit", u"Field tools", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 20, 20,
                            120, 24, parent.m_hWnd, 60, nullptr);
  CZetEdit e;
  ASSERT_TRUE(e.SubclassWindow(raw));
  // The text was in the control before the subclassing, so the check is asked for here. "Field
  // tools" has no digits and there is no validator, which makes it invalid.
  e.refreshValidity();
  e.Invalidate();
  EXPECT_EQ(e.getValidity(), kEditInvalid);
  EXPECT_EQ(pixel(20, 30), kErrorBorderColour);
  // The second column has the error colour too, so the control's own border does not show inside
  // the frame.
  EXPECT_EQ(pixel(21, 30), kErrorBorderColour);
}

}  // namespace
}  // namespace zet::ui::test

/*
 * Runs modal keyboards in a loop behind one host dialog, passing the text and selection of each to
 * the next until one ends without asking for a switch. showSoftKeyboard builds the host, which
 * posts itself a message while it initialises; the handler of that message runs the loop and
 * closes the host with the last keyboard's result. installSoftKeyboard registers showSoftKeyboard
 * as the runner and ties the suggestion keys to the dictionary of the edit being typed for.
 */
#include "tfUiUtils/keyboard_host.h"

#include "os/ui/controls/control_messages.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "tfUiUtils/edit_completion.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/shell_utils.h"
#include "tfUiUtils/soft_key_bar.h"
#include "tfUiUtils/soft_keyboard.h"
#include "tfUiUtils/soft_keyboard_dlg.h"
#include "tfUiUtils/toolkit_resources.h"

namespace zet::ui {

using namespace zet::os;

namespace {

// Field types from 19 up are typed on the pads.
constexpr int kFirstPadFieldType = 19;

}  // namespace

// A missing or destroyed edit and an answer of zero or less all give type 1, so the result is
// always positive.
int fieldTypeOfEdit(HWND edit) {
  if (!edit || !isWindow(edit)) return 1;
  const LRESULT answer = sendMessage(edit, kMsgFieldTypeQuery, 0, 0);
  return answer > 0 ? static_cast<int>(answer) : 1;
}

IMPLEMENT_DYNAMIC(CKeyboardHostDlg, CDlgBase)

BEGIN_MESSAGE_MAP(CKeyboardHostDlg, CDlgBase)
ON_MESSAGE(kMsgRunKeyboards, OnRunKeyboards)
END_MESSAGE_MAP()

CKeyboardHostDlg::CKeyboardHostDlg(HWND edit, CString* text, int fieldType, CWnd* parent)
    : CDlgBase(withToolkitResources(makeDialogIdRecord(173, 175, 174, 131)), parent),
      edit_(isWindow(edit) ? edit : 0),
      text_(text),
      fieldType_(fieldType) {
  restoreResourcesAfterBase();
  disableCancelSoftKey();
  disableBackSoftKey();
  disableMenuSoftKey();
  hideTitleOnSoftKeyBar();
}

intptr_t CKeyboardHostDlg::DoModal() {
  ToolkitResourceScope resources;
  return CDlgBase::DoModal();
}

bool CKeyboardHostDlg::OnInitDialog() {
  CDlgBase::OnInitDialog();
  // The host only lies behind the keyboards: no keys of its own.
  softKeyBar().removeAllKeys();
  // Posted rather than called: the loop blocks in modal keyboards and ends the dialog, so it must
  // wait until initialisation has returned.
  postMessage(m_hWnd, kMsgRunKeyboards, 0, 0);
  return true;
}

LRESULT CKeyboardHostDlg::OnRunKeyboards(WPARAM, LPARAM) {
  EndDialog(runKeyboards());
  return 0;
}

intptr_t CKeyboardHostDlg::runKeyboards() {
  const int ownType = fieldType_ >= 0 ? fieldType_ : fieldTypeOfEdit(edit_);
  int fieldType = ownType;
  unsigned layout = keyboardLayout();
  // Only one of the single bits 1, 2, 4 and 8 is a usable start; a stored 0 or a combination such
  // as 3 gives the default layout.
  if (layout != 1 && layout != 2 && layout != 4 && layout != 8) layout = kLayoutDefault;
  CString text;
  int selStart = 0;
  int selEnd = 0;
  bool handOver = false;
  // Without an edit the first keyboard starts from the caller's text, with the caret at its end.
  // With an edit the first keyboard is given no text here, only the later ones are.
  if (!edit_ && text_) {
    text = *text_;
    selStart = selEnd = text.GetLength();
    handOver = true;
  }
  intptr_t result = IDCANCEL;
  for (;;) {
    lastInputKind_ = inputKindForFieldType(fieldType);
    lastLayout_ = layout;
    CSoftKeyboardDlg keyboard(lastInputKind_, edit_, this, 0, layout);
    if (handOver) keyboard.setInitialText(text, selStart, selEnd);
    result = keyboard.DoModal();
    ++keyboardsRun_;
    // Taken over whatever the exit code, because a keyboard left for another layout or pad has
    // text that the next one must continue.
    text = keyboard.text();
    selStart = keyboard.selStart();
    selEnd = keyboard.selEnd();
    handOver = true;
    const int exit = keyboard.exitCode();
    if (exit == kKeyboardExitNextLayout) {
      layout = nextKeyboardLayout(layout, availableKeyboardLayouts(), getScreenType());
      setKeyboardLayout(layout);
    } else if (exit == kKeyboardExitLetterPad) {
      // The key toggles between the edit's own type and one from the other group. An own type of 5
      // goes to 19 and back to 5; an own type of 21 goes to 1 and back to 21.
      if (fieldType < kFirstPadFieldType)
        fieldType = ownType >= kFirstPadFieldType ? ownType : kFirstPadFieldType;
      else
        fieldType = ownType < kFirstPadFieldType ? ownType : 1;
    } else {
      break;
    }
  }
  // Any result but OK leaves the caller's text as it was.
  if (result == IDOK && text_) *text_ = text;
  return result;
}

void installSoftKeyboard() {
  setSoftKeyboardRunner([](HWND edit, HWND owner) { showSoftKeyboard(edit, owner); });
  // The suggestion keys ask the word store behind the edit typed for, and
  // the text the keyboard confirms goes into it.
  KeyboardSuggestionSource suggestions;
  suggestions.offers = [](HWND edit) { return dictionaryOfEdit(edit) != nullptr; };
  suggestions.candidates = [](HWND edit, const CString& text) {
    return completionCandidates(edit, text, kKeySuggestion4 - kKeySuggestion1 + 1);
  };
  suggestions.remember = [](HWND edit, const CString& text) {
    if (AutoCompleteDictionary* dictionary = dictionaryOfEdit(edit)) dictionary->recordUse(text);
  };
  setKeyboardSuggestionSource(std::move(suggestions));
}

intptr_t showSoftKeyboard(HWND edit, HWND owner) {
  if (!isWindow(edit)) return 0;
  // A read-only edit takes no text, from the keyboard neither.
  if (windowClassName(edit) == u"Edit" && (getWindowLong(edit, GWL_STYLE) & ES_READONLY)) return 0;
  if (!isWindow(owner)) owner = getParent(edit);
  // The host keeps its parent object for its whole run: a temporary object
  // of the class library would be deleted at the next idle time.
  CWnd* parent = CWnd::FromHandlePermanent(owner);
  CWnd holder;
  if (!parent && isWindow(owner) && holder.Attach(owner)) parent = &holder;
  CString text;
  intptr_t result = 0;
  {
    CKeyboardHostDlg host(edit, &text, -1, parent);
    result = host.DoModal();
  }
  // The owner's window is only borrowed: a CWnd still attached when it is destroyed would destroy
  // that window too.
  if (holder.m_hWnd) holder.Detach();
  return result;
}

}  // namespace zet::ui

// uishot demos of the soft keyboard and the text input dialog, shown
// modeless so that a script can type on them:
//   keyboard           the default full layout with some text
//   keyboard_first     the first full layout
//   keyboard_cyrillic  the Cyrillic layout
//   keyboard_coord     the coordinate pad
//   keyboard_fraction  the fraction pad
//   keyboard_number    the number pad (input kind 11)
//   keyboard_accent    the accent picker of a held "e" over the keyboard
//   text_input         the text input dialog asking for a name
#include "os/ui/core/window_tree.h"
#include "tfUiUtils/accent_picker.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/soft_keyboard_dlg.h"
#include "tfUiUtils/text_input_dlg.h"
#include "tools/uishot/demo_window.h"

namespace zet::os {
namespace {

using zet::ui::CAccentPickerDlg;
using zet::ui::CSoftKeyboardDlg;
using zet::ui::CTextInputDlg;

// The demo's objects live as long as the process: uishot shows one demo.
HWND showKeyboard(int inputKind, unsigned layout, const char16_t* text) {
  auto* keyboard = new CSoftKeyboardDlg(inputKind, 0, nullptr, 0, layout);
  const CString initial(text);
  keyboard->setInitialText(initial, initial.GetLength(), initial.GetLength());
  if (!keyboard->Create(keyboard->currentDialogId(), nullptr)) return 0;
  keyboard->ShowWindow(SW_SHOW);
  return keyboard->m_hWnd;
}

HWND keyboardDemo() { return showKeyboard(0, zet::ui::kLayoutDefault, u"Survey 12"); }
HWND firstLayoutDemo() { return showKeyboard(0, zet::ui::kLayoutFirst, u"job_a"); }
HWND cyrillicDemo() { return showKeyboard(0, zet::ui::kLayoutCyrillic, u"\u0422\u043e\u0447\u043a\u0430"); }
HWND coordinateDemo() { return showKeyboard(15, zet::ui::kLayoutDefault, u"47\u00b012'"); }
HWND fractionDemo() { return showKeyboard(30, zet::ui::kLayoutDefault, u"3 1/4"); }
HWND numberDemo() { return showKeyboard(11, zet::ui::kLayoutDefault, u"1250.5"); }

HWND accentDemo() {
  HWND keyboard = keyboardDemo();
  HWND key = getDlgItem(keyboard, zet::ui::kKeyA + 4);
  if (!key) return 0;
  RECT rect{};
  getWindowRect(key, &rect);
  auto* picker = new CAccentPickerDlg(zet::ui::accentVariants(zet::ui::accentGroupForKey(zet::ui::kKeyA + 4), false),
                                      rect, CWnd::FromHandlePermanent(keyboard));
  if (!picker->Create(zet::ui::kAccentPickerTemplates[zet::ui::getScreenType() < 4 ? zet::ui::getScreenType() : 0],
                      CWnd::FromHandlePermanent(keyboard)))
    return 0;
  picker->ShowWindow(SW_SHOW);
  return picker->m_hWnd;
}

HWND textInputDemo() {
  static CString name(u"Survey points.csv");
  auto* dialog = new CTextInputDlg(&name, u"Rename", nullptr);
  if (!dialog->Create(dialog->currentDialogId(), nullptr)) return 0;
  dialog->ShowWindow(SW_SHOW);
  return dialog->m_hWnd;
}

const DemoRegistrar r1("keyboard", &keyboardDemo);
const DemoRegistrar r2("keyboard_first", &firstLayoutDemo);
const DemoRegistrar r3("keyboard_cyrillic", &cyrillicDemo);
const DemoRegistrar r4("keyboard_coord", &coordinateDemo);
const DemoRegistrar r5("keyboard_fraction", &fractionDemo);
const DemoRegistrar r6("keyboard_number", &numberDemo);
const DemoRegistrar r7("text_input", &textInputDemo);
const DemoRegistrar r8("keyboard_accent", &accentDemo);

}  // namespace
}  // namespace zet::os

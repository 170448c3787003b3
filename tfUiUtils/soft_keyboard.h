// The toolkit's on-screen keyboard: its key tables, the rules that show,
// hide and disable keys by the kind of text an edit takes, the choice of
// template and the cycling of keyboard layouts. The dialog that shows the
// keys is CSoftKeyboardDlg (soft_keyboard_dlg.h); CKeyboardHostDlg
// (keyboard_host.h) runs keyboards in turn for one edit.
//
// showSoftKeyboard is the entry point of the dialog base (a tap on an edit,
// message 41784) and of the shell utilities.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"
#include "os/ui/core/messages.h"

namespace zet::ui {

using zet::os::HWND;

// Messages of the keyboard (posted or sent to the edit's parent or the
// window told about the keyboard).
constexpr unsigned kMsgKeyboardResult = 41999;     // OK; wParam 1 when the text changed
constexpr unsigned kMsgKeyboardCancelled = 42000;  // Cancel
constexpr unsigned kMsgKeyboardGone = 41782;       // the keyboard is gone
constexpr unsigned kMsgKeyboardOpening = 41783;    // a keyboard is about to open

// Soft-key commands of the keyboard.
constexpr unsigned kCmdLetterPadSwitch = 50363;
constexpr unsigned kCmdNextLayout = 50364;

// Exit codes a keyboard ends with for its host.
constexpr int kKeyboardExitDone = 0;
constexpr int kKeyboardExitNextLayout = 1;
constexpr int kKeyboardExitLetterPad = 2;

// Keyboard layouts (bits of the available-layout mask).
constexpr unsigned kLayoutFirst = 1;     // the first full layout ("abc"/"ABC", "Cal")
constexpr unsigned kLayoutDefault = 2;   // the default full layout
constexpr unsigned kLayoutDefault2 = 4;  // the default full layout ("CAP" on wide screens)
constexpr unsigned kLayoutCyrillic = 8;
constexpr unsigned kAllLayouts = 15;

// Key control ids.
enum KeyId : int {
  kKeyLeft = 5002,
  kKeyRight = 5003,
  kKeyBackspace = 5004,  // "Bk", "Del" with Shift
  kKeyEnter = 5005,
  kKeyCancel = 5008,  // "Cal"
  kKeyA = 5009,       // a to z: 5009 to 5034
  kKeyZ = 5034,
  kKeyDigit1 = 5035,  // 1 to 9, then 0: 5035 to 5044
  kKeyDigit0 = 5044,
  kKeyApostrophe = 5045,
  kKeyQuote = 5046,
  kKeySlash = 5047,
  kKeyAsterisk = 5048,
  kKeyPlus = 5049,
  kKeyMinus = 5050,
  kKeyEquals = 5051,
  kKeyGrave = 5052,
  kKeyUnderscore = 5053,
  kKeyAmpersand = 5054,
  kKeyParenOpen = 5055,
  kKeyParenClose = 5056,
  kKeyNumberSign = 5057,
  kKeyDollar = 5058,
  kKeyNorth = 5059,
  kKeySouth = 5060,
  kKeyEast = 5061,
  kKeyWest = 5062,
  kKeySpace = 5065,
  kKeyComma = 5066,
  kKeyFullStop = 5067,
  kKeyHome = 5071,
  kKeyShift = 5072,  // "abc"/"ABC" in the first full layout
  kKeySuggestion1 = 5073,  // 5073 to 5076: auto-completion candidates
  kKeySuggestion4 = 5076,
  kKeyClear = 5077,
  kKeyOk = 5080,
  kKeyCaps = 5081,
  kKeyEnd = 5082,
  kKeyQuestion = 5083,
  kKeySign = 5085,  // toggles a leading minus
  kKeyDegree = 5086,
  kKeyMinute = 5087,
  kKeySecond = 5088,
  kKeyHalf = 5089,  // /2 /4 /8 /16: 5089 to 5092
  kKeySixteenth = 5092,
  kKeyCyrillicFirst = 5093,  // the 33 Cyrillic letters: 5093 to 5125
  kKeyCyrillicLast = 5125,
};

// Shown states of a key.
constexpr int kKeyShown = 5;
constexpr int kKeyHidden = 0;
// A disabled key, shown greyed (a state of our own beside the two above).
constexpr int kKeyDisabled = 1;

struct KeyRecord {
  int id = 0;
  CString caption;
  int state = kKeyShown;
  bool translated = false;  // the caption is an English key ("Space", "Bk")
};

enum class KeyTableKind { FirstFull, DefaultFull, Cyrillic, CoordinatePad, FractionPad, NumberPad };

// The table an input kind uses in a keyboard layout.
KeyTableKind keyTableKindFor(int inputKind, unsigned layout);
// The lower and upper (shifted) tables: the same ids in the same order.
// Translated captions are left as their English keys.
void buildKeyTables(KeyTableKind kind, std::vector<KeyRecord>& lower, std::vector<KeyRecord>& upper);

// The keyboard's template id by screen type (0, 1, 2, 3).
struct KeyboardTemplates {
  int byScreenType[4];
};
KeyboardTemplates keyboardTemplatesFor(int inputKind, unsigned layout);
int keyboardTemplateFor(int inputKind, unsigned layout, uint32_t screenType);

// The characters the keyboard refuses for an input kind (empty: none).
CString keyboardForbiddenCharacters(int inputKind);
// Whether the degree, minute or second key is hidden for the input kind.
bool isAngleKeyHidden(int keyId, int inputKind);
// The state a key of the shown table gets (the "Enter" key is not asked).
int keyStateFor(const KeyRecord& key, int inputKind, const CString& forbidden);

// The field type of an edit (message 41909) to the keyboard's input kind.
// The format provider supplies five values the host application chooses;
// without one they are 1, 5, 5, 0 and 0.
class FormatProvider {
 public:
  virtual ~FormatProvider() = default;
  virtual int value1() { return 1; }
  virtual int value2() { return 5; }
  virtual int value3() { return 5; }
  virtual int value4() { return 0; }
  virtual int value5() { return 0; }
};
// Installs the process-wide provider (null: the defaults). Not owned.
void setFormatProvider(FormatProvider* provider);
FormatProvider* formatProvider();
int inputKindForFieldType(int fieldType);

// The layout after `layout` among the available ones: the value is doubled
// (8 wraps to 1; on screen type 2 a 1 becomes 2) until it is available.
// Every mask ends: with no other layout available the current one stays.
unsigned nextKeyboardLayout(unsigned layout, unsigned availableMask, uint32_t screenType);

// The accent picker's group of a key (1 to 13), 0 for keys without one.
int accentGroupForKey(int keyId);
// The variants a group offers, lower or upper case.
std::vector<CString> accentVariants(int group, bool upper);

// Opens the keyboard for an edit (or an editable combo box), modally, and
// returns the last keyboard's result (1 OK, 2 Cancel, 0 when nothing ran).
// Called by the dialog base for message 41784 (through the shell's
// showSoftKeyboardFor, for which it is registered as the runner).
intptr_t showSoftKeyboard(HWND edit, HWND owner);

// Makes showSoftKeyboard the shell's keyboard runner (showSoftKeyboardFor),
// so that a tap on an edit of a dialog opens the keyboard, and the word
// stores of the edits (edit_completion.h) the source of its suggestion
// keys. The application calls it at start-up (not from a static
// initialiser: the shell's runner is a global of another file); the text
// input dialog calls it as well.
void installSoftKeyboard();

}  // namespace zet::ui

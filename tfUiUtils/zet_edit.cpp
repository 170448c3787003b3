/*
 * Implements a single-line style edit control whose frame reflects the state of its text, together
 * with its clipboard clean-up, context menu and password eye. Text arriving by typing, paste or
 * WM_SETTEXT ends in validateText, and setValidity stores the outcome that drawFrame later reads
 * while painting. Rewriting accepted text to the validator's form waits until focus leaves, so
 * typing is not disturbed. The eye is a child button that placeEye creates on demand and
 * repositions, and its click returns to the edit as a command. The remembered mask character is
 * shared by the edits of the whole process.
 */
#include "tfUiUtils/zet_edit.h"

#include <atomic>
#include <string>

#include "core/translation_table.h"
#include "os/ui/controls/clipboard.h"
#include "os/ui/controls/menu.h"
#include "os/ui/classlib/menu.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/shell_utils.h"
#include "tfUiUtils/theme.h"

namespace zet::ui {
namespace {

// The mask a shown password gets back; '*' until an edit reports another.
std::atomic<char16_t> g_passwordChar{u'*'};

constexpr os::DWORD kReadOnly = os::ES_READONLY;


CString trimmed(CString text) { return text.Trim(); }

// Empty text passes, since the loop finds nothing to reject; "12a" fails at the 'a', and so do
// signs, spaces and decimal points.
bool onlyDigits(const CString& text) {
  for (int i = 0; i < text.GetLength(); ++i) {
    const char16_t c = text.c_str()[i];
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// The inequality acts as an exclusive or: in scheme 0 a hidden password gives false != false, so
// the B triple, and a shown one gives the A triple; in other schemes it is the reverse.
// selectByScreenType then picks one id of the triple.
int eyeBitmapId(bool shown) {
  // Scheme 0 is dark: the two triples swap meaning there.
  const bool firstTriple = (getColourScheme() != 0) != shown;
  const int* ids = firstTriple ? kEyeBitmapsA : kEyeBitmapsB;
  const ResourceTriple triple{static_cast<uint32_t>(ids[0]), static_cast<uint32_t>(ids[1]),
                              static_cast<uint32_t>(ids[2])};
  return static_cast<int>(selectByScreenType(triple));
}

// Written once for both char and char16_t clipboard text. Breaks are dropped without a space in
// their place, so "ab\r\ncd" becomes "abcd". The text must be null-terminated.
template <typename Unit>
std::basic_string<Unit> withoutLineBreaks(const Unit* text) {
  std::basic_string<Unit> out;
  for (; *text; ++text) {
    if (*text != Unit('\r') && *text != Unit('\n')) out.push_back(*text);
  }
  return out;
}

}  // namespace

// Every path after a successful open must reach closeClipboard, because an open clipboard is
// locked to other windows.
bool cleanClipboardLineBreaks(HWND owner) {
  if (!os::openClipboard(owner)) return false;
  // The first listed format decides which text is read: CF_TEXT or CF_OEMTEXT is taken as it is,
  // anything else is tried as Unicode. An empty clipboard reports 0 and so also takes the Unicode
  // path, where no data is found and the result is false.
  const UINT first = os::enumClipboardFormats(0);
  UINT format = os::CF_UNICODETEXT;
  if (first == os::CF_TEXT || first == os::CF_OEMTEXT) format = first;
  bool cleaned = false;
  if (format == os::CF_UNICODETEXT) {
    if (const auto* text = static_cast<const char16_t*>(os::getClipboardData(format))) {
      // The clean copy must be made before emptyClipboard, which frees the data that text points
      // to. Emptying also removes the other formats, so only the cleaned text remains to be
      // pasted.
      const std::u16string clean = withoutLineBreaks(text);
      os::emptyClipboard();
      cleaned = os::setClipboardData(format, clean.c_str()) != nullptr;
    }
  } else if (const auto* text = static_cast<const char*>(os::getClipboardData(format))) {
    const std::string clean = withoutLineBreaks(text);
    os::emptyClipboard();
    cleaned = os::setClipboardData(format, clean.c_str()) != nullptr;
  }
  os::closeClipboard();
  return cleaned;
}

IMPLEMENT_DYNAMIC(CZetEdit, CEdit)

BEGIN_MESSAGE_MAP(CZetEdit, CEdit)
ON_MESSAGE(os::WM_PAINT, OnPaintMessage)
ON_MESSAGE(os::WM_SETTEXT, OnSetTextMessage)
ON_MESSAGE(os::WM_PASTE, OnPasteMessage)
ON_MESSAGE(os::WM_ENABLE, OnEnableMessage)
ON_MESSAGE(kMsgAutoComplete, OnAutoComplete)
ON_MESSAGE(kMsgAutoComplete2, OnAutoComplete2)
ON_COMMAND(kPasswordEyeId, OnEyePressed)
ON_CONTROL_REFLECT_EX(os::EN_CHANGE, OnChangeReflected)
ON_MESSAGE(os::WM_CONTEXTMENU, OnContextMenuMessage)
ON_MESSAGE(os::WM_CHAR, OnCharMessage)
ON_MESSAGE(os::WM_MOVE, OnGeometryMessage)
ON_MESSAGE(os::WM_SIZE, OnGeometryMessage)
ON_MESSAGE(os::WM_SETFOCUS, OnSetFocusMessage)
ON_MESSAGE(os::WM_KILLFOCUS, OnKillFocusMessage)
ON_MESSAGE(os::WM_LBUTTONDOWN, OnLButtonDownMessage)
END_MESSAGE_MAP()

CZetEdit::CZetEdit() = default;

CZetEdit::~CZetEdit() {
  // The eye is a child window of the edit: it goes before the edit does.
  if (eye_ && eye_->m_hWnd) eye_->DestroyWindow();
}

char16_t CZetEdit::rememberedPasswordChar() { return g_passwordChar.load(); }

bool CZetEdit::Create(os::DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CEdit::Create(style, rect, parent, id)) return false;
  placeEye();
  return true;
}

// Covers an edit attached to an existing control, which never goes through Create. placeEye may
// run repeatedly: once the eye exists it is only repositioned.
void CZetEdit::PreSubclassWindow() {
  CEdit::PreSubclassWindow();
  placeEye();
}

// The caller keeps ownership, so the validator must outlive its use here or be replaced with null
// first. Without a window there is no text to judge, and the state stays as it was.
void CZetEdit::setValidator(EditValidator* validator) {
  validator_ = validator;
  if (m_hWnd) refreshValidity();
}

EditValidator& anyTextValidator() {
  class AnyText : public EditValidator {
   public:
    int validate(const CString& text, CString& normalised) override {
      normalised = text;
      return kEditValid;
    }
  };
  // One stateless instance serves all callers; its static lifetime suits edits that hold only a
  // plain pointer to their validator.
  static AnyText validator;
  return validator;
}

// Repaints only on a real change. Callers whose frame depends on something besides the state, such
// as enabling, must invalidate on their own.
void CZetEdit::setValidity(int state) {
  if (state == validity_) return;
  validity_ = state;
  if (m_hWnd) Invalidate(false);
}

CString CZetEdit::getText() const {
  CString text;
  if (m_hWnd) GetWindowText(text);
  return text;
}

CString CZetEdit::getTrimmedText() const { return trimmed(getText()); }

// Without a validator the rule is digits only, so a free-text field needs anyTextValidator to
// avoid the error state. Callers trim the text beforehand; this method does not.
int CZetEdit::validateText(const CString& text, CString* normalised) const {
  if (validator_) {
    // Starts as a copy of the input, so a validator that leaves its output untouched keeps the
    // text unchanged.
    CString out = text;
    const int state = validator_->validate(text, out);
    if (normalised) *normalised = out;
    return state;
  }
  if (normalised) *normalised = text;
  return onlyDigits(text) ? kEditValid : kEditInvalid;
}

void CZetEdit::refreshValidity() { setValidity(validateText(getTrimmedText(), nullptr)); }

void CZetEdit::startAutoComplete(CWnd* dialog, int controlId, int mode) {
  if (!dialog || !dialog->m_hWnd) return;
  dialog->SendDlgItemMessage(controlId, kMsgAutoComplete, static_cast<WPARAM>(mode), 0x7000F);
}

LRESULT CZetEdit::OnPaintMessage(WPARAM, LPARAM) {
  // The default painting comes first; drawn earlier, the frame could be painted over.
  const LRESULT result = Default();
  drawFrame();
  return result;
}

void CZetEdit::drawFrame() {
  // A disabled or read-only edit shows neither the error nor the highlighted frame, whatever its
  // stored state, because the user cannot correct it there.
  const bool editable = IsWindowEnabled() && (GetStyle() & kReadOnly) == 0;
  const bool highlighted = editable && validity_ >= kEditHighlighted && validity_ <= kEditHighlighted4;
  const bool error = editable && validity_ == kEditInvalid;
  drawControlBorder(this, error && !highlighted, highlighted);
}

LRESULT CZetEdit::OnSetTextMessage(WPARAM wParam, LPARAM lParam) {
  const auto* text = reinterpret_cast<const char16_t*>(lParam);
  CString normalised;
  const int state = validateText(trimmed(CString(text)), &normalised);
  LRESULT result;
  if (validator_ && state == kEditInvalid) {
    // The validator's form replaces what was given. Without a validator the
    // text is kept as given: its validity only changes the frame.
    result = DefWindowProc(os::WM_SETTEXT, wParam, reinterpret_cast<LPARAM>(normalised.c_str()));
  } else {
    // Default passes on the original message, so accepted text goes in exactly as given,
    // untrimmed; OnKillFocusMessage applies the normalised form later.
    result = Default();
  }
  setValidity(state);
  return result;
}

LRESULT CZetEdit::OnPasteMessage(WPARAM, LPARAM) {
  // Runs before the default paste, which reads the clipboard itself. The result is ignored: if
  // nothing could be cleaned, the ordinary paste still goes ahead.
  cleanClipboardLineBreaks(m_hWnd);
  return Default();
}

LRESULT CZetEdit::OnEnableMessage(WPARAM wParam, LPARAM) {
  const LRESULT result = Default();
  refreshValidity();
  if (eye_ && eye_->m_hWnd) eye_->ShowWindow(wParam ? os::SW_SHOW : os::SW_HIDE);
  // Needed even when the validity is unchanged, since drawFrame also depends on whether the window
  // is enabled.
  Invalidate(false);
  return result;
}

LRESULT CZetEdit::OnAutoComplete(WPARAM wParam, LPARAM lParam) {
  if (!completion_) return 0;
  // The point comes high word first.
  const LPARAM swapped = static_cast<LPARAM>((static_cast<uint32_t>(lParam) >> 16) |
                                             ((static_cast<uint32_t>(lParam) & 0xFFFF) << 16));
  // The halves of lParam have changed places: the 0x7000F sent by startAutoComplete arrives here
  // as 0x000F0007. kMsgAutoComplete2 is forwarded without this swap.
  return completion_->onAutoCompleteRequest(kMsgAutoComplete, wParam, swapped);
}

LRESULT CZetEdit::OnAutoComplete2(WPARAM wParam, LPARAM lParam) {
  return completion_ ? completion_->onAutoCompleteRequest(kMsgAutoComplete2, wParam, lParam) : 0;
}

bool CZetEdit::OnChangeReflected() {
  changedSeen_ = changed_;
  refreshValidity();
  Invalidate(false);
  // Not consumed: the parent hears of the change too.
  return false;
}

LRESULT CZetEdit::OnCharMessage(WPARAM, LPARAM) {
  const LRESULT result = Default();
  // Bring the start of the text into view, then the caret again.
  const LRESULT selection = SendMessage(os::EM_GETSEL);
  // Moving to position 0 scrolls the field back to its beginning; restoring the selection then
  // scrolls only as far as the caret needs. Text that fits the field is thus shown from its first
  // character.
  SendMessage(os::EM_SETSEL, 0, 0);
  SendMessage(os::EM_SCROLLCARET);
  SendMessage(os::EM_SETSEL, os::LOWORD(static_cast<uintptr_t>(selection)),
              os::HIWORD(static_cast<uintptr_t>(selection)));
  SendMessage(os::EM_SCROLLCARET);
  return result;
}

LRESULT CZetEdit::OnGeometryMessage(WPARAM, LPARAM) {
  const LRESULT result = Default();
  placeEye();
  return result;
}

LRESULT CZetEdit::OnSetFocusMessage(WPARAM, LPARAM) {
  const LRESULT result = Default();
  if (const HWND parent = os::getParent(m_hWnd)) {
    // Posted rather than sent, so the parent handles it from its queue after this focus change has
    // been processed.
    os::postMessage(parent, kMsgEditFocus, 1, static_cast<LPARAM>(m_hWnd));
  }
  Invalidate(false);
  return result;
}

LRESULT CZetEdit::OnKillFocusMessage(WPARAM, LPARAM) {
  const LRESULT result = Default();
  // Invalid text is left alone, so the user finds what was typed when returning to the field.
  if (validator_ && validity_ != kEditInvalid) {
    CString normalised;
    validateText(getTrimmedText(), &normalised);
    // Compares with the untrimmed text, so surrounding spaces count as a difference: with
    // anyTextValidator, " abc " normalises to "abc" and is written back.
    if (normalised != getText()) {
      // WM_SETTEXT clears the edit's modify flag, so it is saved and put back; otherwise a user's
      // change would look like none. DefWindowProc bypasses OnSetTextMessage and a second
      // validation.
      const LRESULT modified = SendMessage(os::EM_GETMODIFY);
      DefWindowProc(os::WM_SETTEXT, 0, reinterpret_cast<LPARAM>(normalised.c_str()));
      SendMessage(os::EM_SETMODIFY, modified ? 1 : 0);
    }
  }
  if (const HWND parent = os::getParent(m_hWnd)) {
    os::postMessage(parent, kMsgEditFocus, 0, static_cast<LPARAM>(m_hWnd));
  }
  Invalidate(false);
  return result;
}

LRESULT CZetEdit::OnLButtonDownMessage(WPARAM, LPARAM) {
  // The soft keyboard's hand-over watches taps on editable fields.
  trackEditTap(GetCurrentMessage());
  return Default();
}

bool buildEditContextMenu(HWND edit, CZetPopupMenu* menu) {
  if (!edit || !menu) return false;
  const bool readOnly = (os::getWindowLong(edit, os::GWL_STYLE) & kReadOnly) != 0;
  const LRESULT selection = os::sendMessage(edit, os::EM_GETSEL, 0, 0);
  // EM_GETSEL packs the start in the low word and the end in the high word; equal halves mean a
  // bare caret with nothing selected.
  const bool emptySelection =
      os::LOWORD(static_cast<uintptr_t>(selection)) == os::HIWORD(static_cast<uintptr_t>(selection));
  const bool clipboardHasText = os::isClipboardFormatAvailable(os::CF_TEXT) ||
                                os::isClipboardFormatAvailable(os::CF_OEMTEXT) ||
                                os::isClipboardFormatAvailable(os::CF_UNICODETEXT);
  const bool emptyText = os::getWindowTextLength(edit) == 0;
  auto add = [menu](UINT id, const char* key, bool disabled) {
    const CString text = core::translate(key);
    menu->appendItem(os::MF_STRING | (disabled ? os::MF_GRAYED : 0), id, text);
  };
  add(kEditCmdCut, "Cut@@menuEdit", readOnly || emptySelection);
  // Copy and Select All ignore the read-only style because they do not alter the text.
  add(kEditCmdCopy, "Copy", emptySelection);
  add(kEditCmdPaste, "Paste@@menuEdit", readOnly || !clipboardHasText);
  add(kEditCmdDelete, "Delete", readOnly || emptySelection);
  menu->appendSeparator();
  add(kEditCmdSelectAll, "Select All", emptyText);
  return true;
}

LRESULT CZetEdit::OnContextMenuMessage(WPARAM, LPARAM lParam) {
  SetFocus();
  CZetPopupMenu menu;
  if (!buildEditContextMenu(m_hWnd, &menu)) return 0;

  // The words are read as signed because screen coordinates are negative on a monitor left of or
  // above the primary one: 0xFFF6 means -10, not 65526.
  POINT at{static_cast<int16_t>(os::LOWORD(static_cast<uintptr_t>(lParam))),
           static_cast<int16_t>(os::HIWORD(static_cast<uintptr_t>(lParam)))};
  if (lParam == -1) {
    // From the keyboard: under the edit's top-left corner.
    RECT r;
    GetWindowRect(&r);
    at = POINT{r.left, r.bottom};
  }
  // With TPM_RETURNCMD the chosen id comes back as the result instead of a command message, and a
  // dismissed menu matches no case. Paste is sent as WM_PASTE to this edit, so it passes through
  // OnPasteMessage and loses its line breaks too.
  const int command = menu.track(os::TPM_RETURNCMD | os::TPM_LEFTALIGN, at.x, at.y, this, nullptr);
  switch (command) {
    case kEditCmdCut: SendMessage(os::WM_CUT); break;
    case kEditCmdCopy: SendMessage(os::WM_COPY); break;
    case kEditCmdPaste: SendMessage(os::WM_PASTE); break;
    case kEditCmdDelete: SendMessage(os::WM_CLEAR); break;
    case kEditCmdSelectAll: SendMessage(os::EM_SETSEL, 0, -1); break;
    default: break;
  }
  return 0;
}

void CZetEdit::placeEye() {
  if (!m_hWnd || (GetStyle() & os::ES_PASSWORD) == 0) return;
  if (!eye_) {
    eye_ = std::make_unique<CZetButton>();
    eye_->setKind(kButtonFrameless);
    eye_->setFocusStyle(0);
    eye_->setFillColor(getThemeColor(2));
    // The 1 by 1 rectangle is a placeholder; the real place is set below. If creation fails the
    // object is dropped, so a later call can try again.
    if (!eye_->Create(u"", os::WS_CHILD | os::BS_OWNERDRAW, RECT{0, 0, 1, 1}, this, kPasswordEyeId)) {
      eye_.reset();
      return;
    }
    updateEyeBitmap();
    // Keeps the edit's own painting from covering the eye.
    ModifyStyle(0, os::WS_CLIPCHILDREN);
  }
  os::SIZE size{0, 0};
  eyeWidth_ = eye_->getBitmapSize(&size) ? size.cx : 16;
  RECT client;
  GetClientRect(&client);
  // With a client width of 200 and an eye 16 wide, the eye spans 176 to 192, leaving 8 at the
  // right. The right margin, passed in the high word, is 28, so text ends at 172, 4 short of the
  // eye. Change both offsets together.
  eye_->MoveWindow(client.right - eyeWidth_ - 8, 0, eyeWidth_, client.bottom - client.top);
  SendMessage(os::EM_SETMARGINS, os::EC_RIGHTMARGIN, static_cast<LPARAM>(eyeWidth_ + 12) << 16);
  eye_->ShowWindow(IsWindowEnabled() ? os::SW_SHOW : os::SW_HIDE);
}

void CZetEdit::updateEyeBitmap() {
  if (!eye_) return;
  eye_->setBitmap(eyeBitmapId(passwordShown_));
  eye_->setImageMode(kImageOnly);
}

void CZetEdit::OnEyePressed() {
  if (!passwordShown_) {
    const auto current = static_cast<char16_t>(SendMessage(os::EM_GETPASSWORDCHAR));
    // The mask is saved before it is cleared, as the control no longer knows it afterwards. A
    // reported 0 is not stored, so the previous character stays available for hiding the text
    // again.
    if (current) g_passwordChar = current;
    SendMessage(os::EM_SETPASSWORDCHAR, 0);
    passwordShown_ = true;
  } else {
    SendMessage(os::EM_SETPASSWORDCHAR, g_passwordChar.load());
    passwordShown_ = false;
  }
  updateEyeBitmap();
  // The edit erases its background here because masked and plain text differ in width, and remains
  // of the wider form could stay visible.
  Invalidate(true);
  if (eye_ && eye_->m_hWnd) eye_->Invalidate(false);
}

// ---- read-only field ----

IMPLEMENT_DYNAMIC(CZetReadOnlyEdit, CEdit)

BEGIN_MESSAGE_MAP(CZetReadOnlyEdit, CEdit)
ON_MESSAGE(os::WM_PAINT, OnPaintMessage)
END_MESSAGE_MAP()

LRESULT CZetReadOnlyEdit::OnPaintMessage(WPARAM, LPARAM) {
  // Has no validity of its own, so both flags are false and the frame never shows an error or
  // highlight.
  const LRESULT result = Default();
  drawControlBorder(this, false, false);
  return result;
}

}  // namespace zet::ui

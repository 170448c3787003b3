#include "tfUiUtils/soft_keyboard_dlg.h"

#include <algorithm>
#include <cstdlib>

#include "core/log.h"
#include "core/translation_table.h"
#include "os/ui/controls/control_messages.h"
#include "os/ui/controls/menu.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"
#include "tfUiUtils/accent_picker.h"
#include "tfUiUtils/dialog_flags.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/input_panel.h"
#include "tfUiUtils/layout.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/shell_utils.h"
#include "tfUiUtils/soft_key_bar.h"
#include "tfUiUtils/toolkit_resources.h"
#include "tfUiUtils/zet_button.h"

namespace zet::ui {

using namespace zet::os;

namespace {

KeyboardSuggestionSource g_suggestions;

// Soft-key images of the letter/pad switch, {type 1, types 0 and 3, type 2}.
constexpr ResourceTriple kToPadImages{15769, 15770, 13771};
constexpr ResourceTriple kToLettersImages{15771, 15772, 13772};
// Images of the layout key: two per layout (small screens, large screens), 15773 to 15780.
uint32_t layoutImageFor(unsigned layout) {
  int index = layout == 1 ? 0 : layout == 2 ? 1 : layout == 4 ? 2 : 3;
  return 15773 + 2 * index + (getScreenType() == kScreenQvga ? 0 : 1);
}

DialogIdRecord recordFor(int inputKind, unsigned layout) {
  const KeyboardTemplates t = keyboardTemplatesFor(inputKind, layout);
  return makeDialogIdRecord(t.byScreenType[0], t.byScreenType[3], t.byScreenType[1], t.byScreenType[2]);
}

int scaled(int value, int numerator, int denominator) {
  return static_cast<int>((static_cast<int64_t>(value) * numerator + denominator / 2) / denominator);
}

bool isKeyId(int id) { return id >= kKeyLeft && id <= kKeyCyrillicLast + 6; }

CString windowTextOf(HWND window) { return CString(windowText(window)); }

// The largest height from `start` down to 8 at which both captions fit
// `width`; a word must also leave room for a letter and an ellipsis, or
// the button would show only its first letter.
int fittingHeight(HDC dc, const LOGFONT& base, int start, int width, const CString& lower, const CString& upper,
                  bool word) {
  static const CString kEllipsisProbe(u"W\u2026");
  int height = std::max(8, start);
  for (; height > 8; --height) {
    LOGFONT lf = base;
    lf.lfHeight = -height;
    HFONT probe = createFontIndirect(lf);
    HGDIOBJ old = selectObject(dc, probe);
    int widest = 0;
    for (const CString* caption : {&lower, &upper, word ? &kEllipsisProbe : &lower}) {
      SIZE extent{};
      getTextExtentPoint32(dc, caption->c_str(), caption->GetLength(), extent);
      widest = std::max(widest, static_cast<int>(extent.cx));
    }
    selectObject(dc, old);
    deleteObject(probe);
    if (widest <= width) break;
  }
  return height;
}

RECT clientRectOf(HWND window) {
  RECT r{};
  getClientRect(window, &r);
  return r;
}

}  // namespace

void setKeyboardSuggestionSource(KeyboardSuggestionSource source) { g_suggestions = std::move(source); }

int reportMissingKeys(HWND dialog, const std::vector<KeyRecord>& table) {
  int missing = 0;
  for (const KeyRecord& key : table) {
    if (getDlgItem(dialog, key.id)) continue;
    zet::core::logNarrow("Missed keyboard button id=%d", key.id);
    ++missing;
  }
  return missing;
}

IMPLEMENT_DYNAMIC(CSoftKeyboardDlg, CDlgBase)

BEGIN_MESSAGE_MAP(CSoftKeyboardDlg, CDlgBase)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSoftKeyboardDlg::CSoftKeyboardDlg(int inputKind, HWND target, CWnd* parent, HWND told, unsigned layout)
    : CDlgBase(withToolkitResources(recordFor(inputKind, layout ? layout : keyboardLayout())),
               parent),
      inputKind_(inputKind),
      target_(isWindow(target) ? target : 0),
      told_(told),
      layout_(layout ? layout : keyboardLayout()) {
  restoreResourcesAfterBase();
  if (!told_ && parent) told_ = parent->GetSafeHwnd();
  if (told_) sendMessage(told_, kMsgKeyboardOpening, 0, 0);
  disableBackSoftKey();
  setOkSoftKey();
  setCancelOnRightKey();
  disableMenuSoftKey();
  hideTitleOnSoftKeyBar();
  forbidden_ = keyboardForbiddenCharacters(inputKind_);
}

CSoftKeyboardDlg::~CSoftKeyboardDlg() {
  if (m_hWnd) DestroyWindow();
  for (HFONT font : fonts_) deleteObject(font);
  if (editFont_) deleteObject(editFont_);
}

void CSoftKeyboardDlg::setInitialText(const CString& text, int selStart, int selEnd) {
  text_ = text;
  selStart_ = selStart;
  selEnd_ = selEnd;
  haveInitialText_ = true;
}

intptr_t CSoftKeyboardDlg::DoModal() {
  modal_ = true;
  ToolkitResourceScope resources;
  const intptr_t result = CDlgBase::DoModal();
  modal_ = false;
  return result;
}

namespace {

// The short names the key tables give two keys, as they read where no
// dictionary has a word for them: the erase-left sign and the word.
struct ReadableCaption {
  const char16_t* name;
  const char16_t* shown;
};
constexpr ReadableCaption kReadableCaptions[] = {{u"Bk", u"\u232B"}, {u"Cal", u"Cancel"}};

CString translatedCaption(const CString& name) {
  const CString caption = zet::core::translateWideKey(name.c_str());
  if (caption != name) return caption;
  for (const ReadableCaption& readable : kReadableCaptions) {
    if (name == readable.name) return CString(readable.shown);
  }
  return caption;
}

}  // namespace

void CSoftKeyboardDlg::fillTables() {
  buildKeyTables(keyTableKindFor(inputKind_, layout_), lower_, upper_);
  const uint32_t screen = getScreenType();
  for (std::vector<KeyRecord>* table : {&lower_, &upper_}) {
    for (KeyRecord& key : *table) {
      if (key.translated) key.caption = translatedCaption(key.caption);
      if (key.id == kKeyEnter && screen == kScreenPpc) key.state = kKeyHidden;
      if (key.id == kKeyCaps && screen == kScreenPpcWide && layout_ == kLayoutDefault2) key.caption = u"CAP";
    }
  }
}

bool CSoftKeyboardDlg::OnInitDialog() {
  CDlgBase::OnInitDialog();
  setDialogClicksUnlogged(m_hWnd, true);
  fillTables();

  // The switch keys of the bar: letters <-> pads, and the next layout.
  addSoftKey('A', kCmdLetterPadSwitch, padSwitchImage(), false);
  const unsigned nextLayout = nextLayoutKey();
  if (nextLayout != layout_) {
    // The bar narrows its keys to hold all four on a 240-pixel screen.
    addSoftKey('B', kCmdNextLayout, layoutImageFor(nextLayout), false);
  }

  // Keys of the table without a control are logged and skipped; controls
  // of the template without a key of this table (a template can serve two
  // layouts) are hidden.
  reportMissingKeys(m_hWnd, lower_);
  for (HWND child : childWindows(m_hWnd)) {
    const int id = getDlgCtrlID(child);
    if (isKeyId(id) && !shownKey(id) && (id < kKeySuggestion1 || id > kKeySuggestion4)) showWindow(child, SW_HIDE);
  }

  // The text: handed over by the host, or the target's.
  HWND edit = getDlgItem(m_hWnd, kKeyboardEditId);
  if (!haveInitialText_ && target_) {
    text_ = windowTextOf(target_);
    DWORD start = 0;
    DWORD end = 0;
    sendMessage(target_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    selStart_ = static_cast<int>(start);
    selEnd_ = static_cast<int>(end);
  }
  textAtOpening_ = target_ ? windowTextOf(target_) : text_;
  if (edit) {
    if (target_) {
      const LRESULT limit = sendMessage(target_, EM_GETLIMITTEXT, 0, 0);
      if (limit > 0) sendMessage(edit, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
      const LRESULT password = sendMessage(target_, EM_GETPASSWORDCHAR, 0, 0);
      if (password) sendMessage(edit, EM_SETPASSWORDCHAR, static_cast<WPARAM>(password), 0);
    }
    setWindowText(edit, text_.c_str());
    const int length = text_.GetLength();
    selStart_ = std::clamp(selStart_, 0, length);
    selEnd_ = std::clamp(selEnd_, 0, length);
    sendMessage(edit, EM_SETSEL, static_cast<WPARAM>(selStart_), selEnd_);
    sendMessage(edit, EM_SCROLLCARET, 0, 0);
  }

  applyKeyStates();
  addSuggestionRow();
  updateSuggestions();
  fitToScreen();
  applyFonts();
  if (edit) setFocus(edit);
  return false;  // the focus is set
}

const KeyRecord* CSoftKeyboardDlg::shownKey(int id) const {
  for (const KeyRecord& key : shownTable())
    if (key.id == id) return &key;
  return nullptr;
}

bool CSoftKeyboardDlg::isKeyWindow(HWND window, int* id) const {
  if (!window || getParent(window) != m_hWnd) return false;
  const int controlId = getDlgCtrlID(window);
  if (!isKeyId(controlId)) return false;
  if (id) *id = controlId;
  return true;
}

void CSoftKeyboardDlg::applyKeyStates() {
  if (!m_hWnd) return;
  for (const KeyRecord& key : shownTable()) {
    HWND button = getDlgItem(m_hWnd, key.id);
    if (!button) continue;
    if (key.id == kKeyEnter) {
      showWindow(button, key.state == kKeyHidden ? SW_HIDE : SW_SHOW);
      continue;
    }
    // The keys draw their captions without mnemonic prefixes, so "&" is
    // shown as it is (a doubled marker would show twice); a tap types the
    // table's caption, never the window text.
    const CString& caption = key.caption;
    if (windowTextOf(button) != caption) setWindowText(button, caption.c_str());
    const int state = keyStateFor(key, inputKind_, forbidden_);
    showWindow(button, state == kKeyHidden ? SW_HIDE : SW_SHOW);
    enableWindow(button, state != kKeyDisabled);
  }
  // Shift and Caps show whether they are on as filled toggle keys.
  for (int id : {kKeyShift, kKeyCaps}) {
    auto* button = dynamic_cast<CZetButton*>(CWnd::FromHandlePermanent(getDlgItem(m_hWnd, id)));
    if (!button) continue;
    button->setKind(kButtonToggleFilled);
    button->setChecked(id == kKeyShift ? shift_ : caps_);
  }
}

// Keys and the edit are laid out in the template's proportions, stretched
// to the whole screen below the soft-key bar: dialog units alone leave a
// margin on screens whose font does not scale with the pixels.
void CSoftKeyboardDlg::fitToScreen() {
  RECT client = clientRectOf(m_hWnd);
  int top = softKeyBar().barRect().bottom;
  if (top <= 0 || top >= client.bottom) top = softKeyBarHeight();
  RECT content{};
  bool first = true;
  std::vector<std::pair<HWND, RECT>> items;
  for (HWND child : childWindows(m_hWnd)) {
    const int id = getDlgCtrlID(child);
    if (id != kKeyboardEditId && !isKeyId(id)) continue;
    const RECT r = rectInClient(m_hWnd, child);
    items.push_back({child, r});
    // The keys this input kind hides give up their room (a pad without its
    // angle row); the suggestion keys keep theirs, they come and go.
    const bool suggestion = id >= kKeySuggestion1 && id <= kKeySuggestion4;
    const bool shown = (getWindowLong(child, GWL_STYLE) & WS_VISIBLE) != 0;
    if (!shown && !suggestion) continue;
    if (first) {
      content = r;
      first = false;
    } else {
      content.left = std::min(content.left, r.left);
      content.top = std::min(content.top, r.top);
      content.right = std::max(content.right, r.right);
      content.bottom = std::max(content.bottom, r.bottom);
    }
  }
  const int oldWidth = content.right - content.left;
  const int oldHeight = content.bottom - content.top;
  if (first || oldWidth <= 0 || oldHeight <= 0) return;
  const int margin = std::max(2, static_cast<int>(client.right / 80));
  const RECT target{margin, top + margin, client.right - margin, client.bottom - margin};
  const int newWidth = target.right - target.left;
  const int newHeight = target.bottom - target.top;
  if (newWidth <= 0 || newHeight <= 0) return;
  for (auto& [child, r] : items) {
    const int left = target.left + scaled(r.left - content.left, newWidth, oldWidth);
    const int right = target.left + scaled(r.right - content.left, newWidth, oldWidth);
    const int upper = target.top + scaled(r.top - content.top, newHeight, oldHeight);
    const int lower = target.top + scaled(r.bottom - content.top, newHeight, oldHeight);
    setWindowPos(child, 0, left, upper, right - left, lower - upper, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CSoftKeyboardDlg::applyFonts() {
  for (HFONT font : fonts_) deleteObject(font);
  fonts_.clear();
  LOGFONT base = getDialogLogFont();
  HWND edit = getDlgItem(m_hWnd, kKeyboardEditId);
  if (edit) {
    LOGFONT lf = base;
    lf.lfHeight = -std::max(8, static_cast<int>(clientRectOf(edit).bottom * 8 / 10));
    HFONT old = editFont_;
    editFont_ = createFontIndirect(lf);
    sendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(editFont_), 1);
    if (old) deleteObject(old);
  }
  // The height each key's captions (both cases) fit at, starting from 5/10
  // of the key; word keys ("Shift", "Home") then share the smallest of
  // theirs so that they read alike. "Clear" and "Space" keep the dialog
  // font unless it is too wide for them.
  const int dialogHeight = std::abs(static_cast<int>(base.lfHeight));
  struct Fit {
    HWND button;
    int height;
    bool word;
    bool dialogFont;
  };
  std::vector<Fit> fits;
  int wordHeight = 0;
  HDC dc = createCompatibleDC(nullptr);
  for (size_t i = 0; i < lower_.size(); ++i) {
    const KeyRecord& key = lower_[i];
    HWND button = getDlgItem(m_hWnd, key.id);
    if (!button) continue;
    const CString& upperCaption = i < upper_.size() ? upper_[i].caption : key.caption;
    const bool dialogFont = key.id == kKeyClear || key.id == kKeySpace;
    const bool word = key.caption.GetLength() > 1 || upperCaption.GetLength() > 1;
    const int start = dialogFont ? dialogHeight : static_cast<int>(clientRectOf(button).bottom * 5 / 10);
    // A character needs less margin than a word: with the word's margin the
    // "@" over the "2" of the narrow Cyrillic rows shrank that one key.
    const int margin = word ? 6 : 4;
    const int height =
        fittingHeight(dc, base, start, clientRectOf(button).right - margin, key.caption, upperCaption, word);
    fits.push_back({button, height, word, dialogFont});
    if (word && !dialogFont) wordHeight = wordHeight ? std::min(wordHeight, height) : height;
  }
  deleteDC(dc);
  // The suggestion keys show words: they read like the word keys.
  for (int id = kKeySuggestion1; id <= kKeySuggestion4; ++id) {
    HWND button = getDlgItem(m_hWnd, id);
    if (button) fits.push_back({button, static_cast<int>(clientRectOf(button).bottom * 5 / 10), true, false});
  }
  // Fonts by height, shared by the keys that need the same one.
  std::map<int, HFONT> byHeight;
  for (const Fit& fit : fits) {
    const int height = fit.word && !fit.dialogFont ? wordHeight : fit.height;
    if (fit.dialogFont && height == dialogHeight) continue;
    HFONT& font = byHeight[height];
    if (!font) {
      LOGFONT lf = base;
      lf.lfHeight = -height;
      font = createFontIndirect(lf);
      fonts_.push_back(font);
    }
    sendMessage(fit.button, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
  }
}

void CSoftKeyboardDlg::addSuggestionRow() {
  // Letters only (the pads type numbers), and never a password.
  const KeyTableKind table = keyTableKindFor(inputKind_, layout_);
  const bool letters =
      table == KeyTableKind::FirstFull || table == KeyTableKind::DefaultFull || table == KeyTableKind::Cyrillic;
  if (!letters || !g_suggestions.offers || !target_ || !g_suggestions.offers(target_)) return;
  if (sendMessage(target_, EM_GETPASSWORDCHAR, 0, 0) || getDlgItem(m_hWnd, kKeySuggestion1)) return;
  const HWND edit = getDlgItem(m_hWnd, kKeyboardEditId);
  if (!edit) return;
  // The keys' area, its first row and the gaps the template keeps.
  std::vector<std::pair<HWND, RECT>> keys;
  RECT area{};
  RECT firstKey{};
  for (HWND child : childWindows(m_hWnd)) {
    if (!isKeyId(getDlgCtrlID(child))) continue;
    const RECT r = rectInClient(m_hWnd, child);
    if (keys.empty()) {
      area = firstKey = r;
    } else {
      area = RECT{std::min(area.left, r.left), std::min(area.top, r.top), std::max(area.right, r.right),
                  std::max(area.bottom, r.bottom)};
      if (r.top < firstKey.top || (r.top == firstKey.top && r.left < firstKey.left)) firstKey = r;
    }
    keys.push_back({child, r});
  }
  if (keys.empty()) return;
  const int rowHeight = firstKey.bottom - firstKey.top;
  const int gap = std::max(1, static_cast<int>(firstKey.top - rectInClient(m_hWnd, edit).bottom) / 2);
  // The keys move down by a row; the suggestions take the first row's place
  // (fitToScreen then stretches it all to the screen).
  for (const auto& [key, r] : keys) {
    setWindowPos(key, 0, r.left, r.top + rowHeight + gap, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const int count = kKeySuggestion4 - kKeySuggestion1 + 1;
  const int width = area.right - area.left;
  for (int i = 0; i < count; ++i) {
    const int left = area.left + (width + gap) * i / count;
    const int right = area.left + (width + gap) * (i + 1) / count - gap;
    createWindowEx(0, u"Button", u"", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, left, firstKey.top, right - left,
                   rowHeight, m_hWnd, static_cast<uintptr_t>(kKeySuggestion1 + i), nullptr);
  }
}

void CSoftKeyboardDlg::updateSuggestions() {
  suggestions_.clear();
  if (g_suggestions.candidates && target_) {
    // The edit's text as it is now: a key's handler may be half-way through
    // its change, with the text and cursor it keeps not yet updated.
    const HWND edit = getDlgItem(m_hWnd, kKeyboardEditId);
    suggestions_ = g_suggestions.candidates(target_, edit ? windowTextOf(edit) : text_);
    if (suggestions_.size() > 4) suggestions_.resize(4);
  }
  for (int i = 0; i < 4; ++i) {
    HWND button = getDlgItem(m_hWnd, kKeySuggestion1 + i);
    if (!button) continue;
    const bool shown = i < static_cast<int>(suggestions_.size());
    if (shown) setWindowText(button, suggestions_[static_cast<size_t>(i)].c_str());
    showWindow(button, shown ? SW_SHOW : SW_HIDE);
  }
}

void CSoftKeyboardDlg::readEdit() {
  HWND edit = getDlgItem(m_hWnd, kKeyboardEditId);
  if (!edit) return;
  text_ = windowTextOf(edit);
  DWORD start = 0;
  DWORD end = 0;
  sendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  selStart_ = static_cast<int>(start);
  selEnd_ = static_cast<int>(end);
}

void CSoftKeyboardDlg::insertText(const CString& text) {
  HWND edit = getDlgItem(m_hWnd, kKeyboardEditId);
  if (!edit) return;
  sendMessage(edit, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(text.c_str()));
  sendMessage(edit, EM_SCROLLCARET, 0, 0);
  readEdit();
  updateSuggestions();
}

void CSoftKeyboardDlg::moveCursor(int delta, bool toEnd, bool toStart) {
  HWND edit = getDlgItem(m_hWnd, kKeyboardEditId);
  if (!edit) return;
  readEdit();
  int position = selEnd_;
  if (toStart)
    position = 0;
  else if (toEnd)
    position = text_.GetLength();
  else if (selStart_ != selEnd_)
    position = delta < 0 ? std::min(selStart_, selEnd_) : std::max(selStart_, selEnd_);
  else
    position = std::clamp(selEnd_ + delta, 0, text_.GetLength());
  sendMessage(edit, EM_SETSEL, static_cast<WPARAM>(position), position);
  sendMessage(edit, EM_SCROLLCARET, 0, 0);
  readEdit();
}

void CSoftKeyboardDlg::deleteAtCursor(bool after) {
  HWND edit = getDlgItem(m_hWnd, kKeyboardEditId);
  if (!edit) return;
  readEdit();
  int start = std::min(selStart_, selEnd_);
  int end = std::max(selStart_, selEnd_);
  if (start == end) {
    if (after) {
      if (end >= text_.GetLength()) return;
      ++end;
    } else {
      if (start == 0) return;
      --start;
    }
  }
  sendMessage(edit, EM_SETSEL, static_cast<WPARAM>(start), end);
  insertText(CString());
}

void CSoftKeyboardDlg::toggleSign() {
  HWND edit = getDlgItem(m_hWnd, kKeyboardEditId);
  if (!edit) return;
  readEdit();
  CString text = text_;
  int cursor = selEnd_;
  if (!text.IsEmpty() && text[0] == u'-') {
    text.Delete(0);
    --cursor;
  } else if (!text.IsEmpty() && text[0] == u'+') {
    text.SetAt(0, u'-');
  } else {
    text.Insert(0, u'-');
    ++cursor;
  }
  setWindowText(edit, text.c_str());
  cursor = std::clamp(cursor, 0, text.GetLength());
  sendMessage(edit, EM_SETSEL, static_cast<WPARAM>(cursor), cursor);
  readEdit();
  updateSuggestions();
}

void CSoftKeyboardDlg::setShift(bool on) {
  if (shift_ == on) return;
  shift_ = on;
  applyKeyStates();
}

void CSoftKeyboardDlg::releaseShift() {
  // In the first layout "abc"/"ABC" stays until pressed again.
  if (layout_ != kLayoutFirst || keyTableKindFor(inputKind_, layout_) != KeyTableKind::FirstFull) setShift(false);
}

void CSoftKeyboardDlg::pressKey(int keyId) {
  pressedKey_ = keyId;
  if (keyId == kKeyShift) {
    setShift(!shift_);
    return;
  }
  if (keyId == kKeyCaps) {
    caps_ = !caps_;
    applyKeyStates();
    return;
  }
  if (accentGroupForKey(keyId) != 0) {
    accentKey_ = keyId;
    SetTimer(kAccentTimer, kAccentDelayMs);
  }
}

void CSoftKeyboardDlg::tapKey(int keyId) {
  switch (keyId) {
    case kKeyLeft:
      moveCursor(-1, false, false);
      return;
    case kKeyRight:
      moveCursor(1, false, false);
      return;
    case kKeyHome:
      moveCursor(0, false, true);
      return;
    case kKeyEnd:
      moveCursor(0, true, false);
      return;
    case kKeyBackspace:
      deleteAtCursor(shift_);
      return;
    case kKeyClear: {
      HWND edit = getDlgItem(m_hWnd, kKeyboardEditId);
      if (edit) setWindowText(edit, u"");
      readEdit();
      updateSuggestions();
      return;
    }
    case kKeySign:
      toggleSign();
      return;
    case kKeyEnter:
    case kKeyOk:
      OnOK();
      return;
    case kKeyCancel:
      OnCancel();
      return;
    case kKeyShift:
    case kKeyCaps:
      // They act when pressed; a loop that passes no messages through the
      // dialog first (a modeless keyboard) only reports the tap.
      if (pressedKey_ != keyId) pressKey(keyId);
      return;
    default:
      break;
  }
  if (keyId >= kKeySuggestion1 && keyId <= kKeySuggestion4) {
    const size_t index = static_cast<size_t>(keyId - kKeySuggestion1);
    if (index >= suggestions_.size()) return;
    HWND edit = getDlgItem(m_hWnd, kKeyboardEditId);
    if (edit) setWindowText(edit, suggestions_[index].c_str());
    readEdit();
    OnOK();
    return;
  }
  const KeyRecord* key = shownKey(keyId);
  if (!key) return;
  if (keyStateFor(*key, inputKind_, forbidden_) != kKeyShown) return;
  insertText(keyId == kKeySpace ? CString(u" ") : key->caption);
  releaseShift();
}

bool CSoftKeyboardDlg::PreTranslateMessage(MSG* msg) {
  // Shift, Caps and the accent keys act when the stylus goes down on them.
  int id = 0;
  if (msg->message == WM_LBUTTONDOWN && isKeyWindow(msg->hwnd, &id) && isWindowEnabled(msg->hwnd)) {
    pressKey(id);
  } else if (msg->message == WM_LBUTTONUP && accentKey_) {
    KillTimer(kAccentTimer);
    accentKey_ = 0;
  }
  return CDlgBase::PreTranslateMessage(msg);
}

bool CSoftKeyboardDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = static_cast<int>(LOWORD(wParam));
  const int code = static_cast<int>(HIWORD(wParam));
  if (id == static_cast<int>(kCmdLetterPadSwitch)) {
    endWithExitCode(kKeyboardExitLetterPad);
    return true;
  }
  if (id == static_cast<int>(kCmdNextLayout)) {
    endWithExitCode(kKeyboardExitNextLayout);
    return true;
  }
  // The base selects an edit's whole text when it gets the focus; the
  // keyboard keeps the cursor where the target had it.
  if (code == EN_SETFOCUS && id == kKeyboardEditId) return true;
  // Text typed with the hardware keys changes the suggestions as well.
  if (code == EN_CHANGE && id == kKeyboardEditId) {
    updateSuggestions();
    return true;
  }
  if (code == BN_CLICKED && isKeyId(id) && lParam) {
    tapKey(id);
    pressedKey_ = 0;
    // A toggle key flips itself when tapped; it shows the keyboard's state.
    if (id == kKeyShift || id == kKeyCaps) applyKeyStates();
    // The caret stays in the keyboard's edit, where hardware keys type too.
    if (m_hWnd && isWindow(m_hWnd) && !ending_)
      if (HWND edit = getDlgItem(m_hWnd, kKeyboardEditId)) setFocus(edit);
    return true;
  }
  return CDlgBase::OnCommand(wParam, lParam);
}

void CSoftKeyboardDlg::OnTimer(uintptr_t id) {
  if (id != kAccentTimer) {
    CDlgBase::OnTimer(id);
    return;
  }
  KillTimer(kAccentTimer);
  openAccentPicker();
}

void CSoftKeyboardDlg::openAccentPicker() {
  const int keyId = accentKey_;
  accentKey_ = 0;
  const int group = accentGroupForKey(keyId);
  HWND button = getDlgItem(m_hWnd, keyId);
  if (!group || !button) return;
  // The held key lets go: the picker takes the stylus from here.
  releaseCapture();
  sendMessage(button, BM_SETSTATE, 0, 0);
  RECT keyRect{};
  getWindowRect(button, &keyRect);
  CAccentPickerDlg picker(accentVariants(group, shift_ || caps_), keyRect, this);
  picker.DoModal();
  if (!picker.choice().IsEmpty()) {
    insertText(picker.choice());
    setShift(false);
  }
  // The key's own release went to the picker; its tap must not type too.
  MSG pending;
  while (peekMessage(&pending, button, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE)) {
  }
}

int CSoftKeyboardDlg::OnEnterKey() {
  // A key or soft key the focus was moved to is pressed; from the edit,
  // Enter hands the text over.
  if (!pressFocusedPushButton()) OnOK();
  return 1;
}

int CSoftKeyboardDlg::OnEscapeKey() {
  OnCancel();
  return 1;
}

int CSoftKeyboardDlg::OnLeftKey() {
  moveCursor(-1, false, false);
  return 1;
}

int CSoftKeyboardDlg::OnRightKey() {
  moveCursor(1, false, false);
  return 1;
}

uint32_t CSoftKeyboardDlg::padSwitchImage() const {
  return selectByScreenType(inputKind_ > 10 ? kToLettersImages : kToPadImages);
}

unsigned CSoftKeyboardDlg::nextLayoutKey() const {
  if (inputKind_ > 10) return layout_;
  return nextKeyboardLayout(layout_, availableKeyboardLayouts(), getScreenType());
}

// The switch keys' art is drawn per screen type, as the dialog's own keys'.
void CSoftKeyboardDlg::reloadKeyArt() {
  CDlgBase::reloadKeyArt();
  softKeyBar().resetKeyText('A');
  softKeyBar().setKeyBitmaps('A', static_cast<int>(padSwitchImage()), resourceInstance());
  if (softKeyBar().hasKey('B')) {
    softKeyBar().resetKeyText('B');
    softKeyBar().setKeyBitmaps('B', static_cast<int>(layoutImageFor(nextLayoutKey())), resourceInstance());
  }
}

void CSoftKeyboardDlg::OnScreenChanged() {
  CDlgBase::OnScreenChanged();
  // "Enter" and "CAP" depend on the screen type.
  fillTables();
  applyKeyStates();
  fitToScreen();
  applyFonts();
}

void CSoftKeyboardDlg::OnOK() {
  readEdit();
  exitCode_ = kKeyboardExitDone;
  if (g_suggestions.remember && target_) g_suggestions.remember(target_, text_);
  if (target_ && isWindow(target_)) {
    const bool changed = text_ != textAtOpening_;
    // Setting the text clears an edit's modified flag; an unchanged text keeps the flag it had.
    const LRESULT wasModified = sendMessage(target_, EM_GETMODIFY, 0, 0);
    setWindowText(target_, text_.c_str());
    sendMessage(target_, EM_SETSEL, 0, -1);
    sendMessage(target_, EM_SETMODIFY, changed ? 1 : wasModified, 0);
    if (HWND parent = getParent(target_)) postMessage(parent, kMsgKeyboardResult, changed ? 1 : 0, 0);
  }
  finish(IDOK);
}

void CSoftKeyboardDlg::OnCancel() {
  readEdit();
  exitCode_ = kKeyboardExitDone;
  if (target_ && isWindow(target_))
    if (HWND parent = getParent(target_)) postMessage(parent, kMsgKeyboardCancelled, 0, 0);
  finish(IDCANCEL);
}

void CSoftKeyboardDlg::endWithExitCode(int code) {
  readEdit();
  exitCode_ = code;
  leftThroughLayout_ = code == kKeyboardExitNextLayout;
  finish(0);
}

void CSoftKeyboardDlg::finish(intptr_t result) {
  ending_ = true;
  KillTimer(kAccentTimer);
  if (modal_) {
    EndDialog(result);
  } else {
    postQuitMessage(static_cast<int>(result));
    DestroyWindow();
  }
}

void CSoftKeyboardDlg::OnDestroy() {
  if (isSipVisible()) positionInputPanel(m_hWnd, false, -1);
  setKeyboardLayout(layout_);
  setDialogClicksUnlogged(m_hWnd, false);
  if (told_ && isWindow(told_)) {
    if (leftThroughLayout_)
      sendMessage(told_, kMsgKeyboardGone, static_cast<WPARAM>(target_),
                  reinterpret_cast<LPARAM>(&text_));
    else
      sendMessage(told_, kMsgKeyboardGone, 0, 0);
  }
  CDlgBase::OnDestroy();
}

}  // namespace zet::ui

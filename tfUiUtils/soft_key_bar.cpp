#include "tfUiUtils/soft_key_bar.h"

#include <algorithm>
#include <mutex>

#include "os/ui/core/paint.h"
#include "os/ui/core/screen.h"
#include "os/ui/shell/shell.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/dlg_base.h"
#include "tfUiUtils/layout.h"
#include "tfUiUtils/popup_menu.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/shell_utils.h"
#include "tfUiUtils/text_fit.h"
#include "tfUiUtils/theme.h"
#include "tfUiUtils/zet_button.h"

namespace zet::ui {

using namespace zet::os;

namespace {

constexpr DWORD kStaticKeyStyle = 0x5001010E;  // child, visible, tab stop, notify, bitmap
constexpr DWORD kButtonKeyStyle = 0x5001000B;  // child, visible, tab stop, owner-drawn
constexpr int kTextKeyPadding = 10;
constexpr int kTextLeftMin = 10;
constexpr int kTitleShiftOnIc = 10;
constexpr int kTitleMaxLength = 100;
// Keys never narrow below the keys of the small screens.
constexpr int kNarrowestKey = 32;
constexpr int kOpaque = 100;
constexpr int kFirstLeft = 0;
constexpr int kLastLeft = 8;
constexpr int kFirstRight = 9;
constexpr int kLastRight = 17;
constexpr DWORD kCaptionAndSysMenu = 0xC80000;
constexpr DWORD kOwnerFullScreenStyle = 0x800;
constexpr DWORD kFrameExStyles = 0x301;
constexpr DWORD kCaptionAndFrame = 0xC40000;
constexpr UINT kHelpTripleQvga = 13547, kHelpTriplePpc = 13548, kHelpTripleIc = 13549;

// Guards the metrics, their flag and the background below. It is not recursive, so a function
// holding it must not call another that locks it.
std::mutex metricsMutex;
// Updated in place, so references handed out stay valid.
SoftKeyMetrics processMetrics;
bool metricsComputed = false;

// The brand background: one bitmap for the process, reloaded with the metrics.
struct Background {
  int id = 0;
  HBITMAP bitmap = nullptr;
  SIZE size{0, 0};
};
Background background;

// Keyed by the resource id, which carries both scheme and screen type, so a change of either
// replaces the bitmap on the next call. After a failed load the bitmap is null and the next call
// tries again.
void loadBackground() {
  std::lock_guard<std::mutex> lock(metricsMutex);
  const int id = softKeyBackgroundId(getColourScheme(), getScreenType());
  if (background.bitmap && background.id == id) return;
  if (background.bitmap) deleteObject(background.bitmap);
  background = Background{};
  background.id = id;
  background.bitmap = loadBitmap(toolkitModule(), id);
  BITMAP info;
  if (background.bitmap && getObject(background.bitmap, sizeof info, &info) > 0) {
    background.size = SIZE{info.bmWidth, info.bmHeight};
  }
}

// Measured on the screen, where the keys are drawn.
SIZE measureText(HFONT font, const CString& text) {
  SIZE size{0, 0};
  HDC dc = getDC(0);
  if (!dc) return size;
  HGDIOBJ old = selectObject(dc, font ? font : getStockObject(DEFAULT_GUI_FONT));
  getTextExtentPoint32(dc, text.c_str(), text.GetLength(), size);
  selectObject(dc, old);
  releaseDC(0, dc);
  return size;
}

// Removes a menu's items without destroying their sub-menus, then the menu.
void destroyMenuKeepingSubMenus(HMENU menu) {
  if (!menu) return;
  // Backwards, so that removing an item leaves the positions still to visit unchanged. Sub-menus
  // are detached first because destroyMenu would take attached ones with it.
  for (int i = getMenuItemCount(menu) - 1; i >= 0; --i) {
    if (getSubMenu(menu, i)) removeMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
  }
  destroyMenu(menu);
}

// The bar's own texts: single line, vertically centred, never closer than
// 10 pixels to the bar's left edge, cut with an ellipsis.
void drawBarText(HDC dc, const CString& text, RECT r) {
  r.left = std::max<int>(r.left, kTextLeftMin);
  drawFittedText(dc, text, r);
}

void drawBitmapCentred(HDC dc, HBITMAP bitmap, int width, int height, int opacity, const RECT& r) {
  HDC source = createCompatibleDC(dc);
  if (!source) return;
  HGDIOBJ old = selectObject(source, bitmap);
  const int x = r.left + ((r.right - r.left) - width) / 2;
  const int y = r.top + ((r.bottom - r.top) - height) / 2;
  // Our bitmaps carry their own alpha; the opacity scales it.
  BLENDFUNCTION blend;
  // Percent becomes a byte: 50 gives 50 * 255 / 100 = 127, and values outside 0 to 100 are clamped
  // first so that the byte cannot wrap.
  blend.SourceConstantAlpha = static_cast<uint8_t>(std::clamp(opacity, 0, kOpaque) * 255 / kOpaque);
  blend.AlphaFormat = AC_SRC_ALPHA;
  alphaBlend(dc, x, y, width, height, source, 0, 0, width, height, blend);
  selectObject(source, old);
  deleteDC(source);
}

void paintBarBackground(HDC dc, int width, int height) {
  if (getBrandFlag()) {
    // Called before the lock is taken, because it locks the same mutex. The lock is then held
    // through the copying so that another thread's reload cannot delete the bitmap while it is
    // selected.
    loadBackground();
    std::lock_guard<std::mutex> lock(metricsMutex);
    if (background.bitmap) {
      HDC source = createCompatibleDC(dc);
      HGDIOBJ old = selectObject(source, background.bitmap);
      if (width <= background.size.cx && height <= background.size.cy) {
        bitBlt(dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
      } else {
        stretchBlt(dc, 0, 0, width, height, source, 0, 0, background.size.cx, background.size.cy, SRCCOPY);
      }
      selectObject(source, old);
      deleteDC(source);
      return;
    }
  }
  HBRUSH brush = createSolidBrush(getThemeColor(9));
  fillRect(dc, RECT{0, 0, width, height}, brush);
  deleteObject(brush);
}

bool isSeparatorAt(HMENU menu, int position) {
  MENUITEMINFO info;
  info.fMask = MIIM_TYPE;
  return getMenuItemInfo(menu, static_cast<UINT>(position), true, &info) && (info.fType & MFT_SEPARATOR);
}

}  // namespace

// S gives 9 + 1 = 10. Letters J to Q, lower case and 0 give -1, which slotOf turns into a null
// slot, so a search's 0 can be passed on without a test.
int softKeySlotIndex(char letter) {
  if (letter >= 'A' && letter <= 'I') return letter - 'A';
  if (letter >= 'R' && letter <= 'Z') return kFirstRight + (letter - 'R');
  return -1;
}

char softKeySlotLetter(int index) {
  if (index >= kFirstLeft && index <= kLastLeft) return static_cast<char>('A' + index);
  if (index >= kFirstRight && index <= kLastRight) return static_cast<char>('R' + index - kFirstRight);
  return 0;
}

// QVGA gives keys 25 high and 25 * 13 / 10 = 32 wide with a gap of 2. Any other type gives 52
// high, where a width of 67 is raised to 72, and a gap of 4. The inner height leaves one pixel
// above and below the key window.
SoftKeyMetrics softKeyMetricsFor(uint32_t screenType) {
  SoftKeyMetrics m;
  const bool small = screenType == kScreenQvga;
  m.gap = small ? 2 : 4;
  m.keyHeight = small ? 25 : 52;
  m.keyWidth = (m.keyHeight * 13) / 10;
  if (!small) m.keyWidth = std::max(m.keyWidth, 72);
  m.innerHeight = m.keyHeight - 2;
  return m;
}

const SoftKeyMetrics& softKeyMetrics() {
  std::lock_guard<std::mutex> lock(metricsMutex);
  if (!metricsComputed) {
    processMetrics = softKeyMetricsFor(getScreenType());
    metricsComputed = true;
  }
  return processMetrics;
}

int softKeyBarHeight() { return softKeyMetrics().keyHeight; }

// Three blocks of ids, one number per scheme: scheme 2 on QVGA gives 13022, and a scheme outside 1
// to 4 takes the block's first id, here 13020.
int softKeyBackgroundId(int scheme, uint32_t screenType) {
  const int s = (scheme >= 1 && scheme <= 4) ? scheme : 0;
  switch (screenType) {
    case kScreenQvga:
      return 13020 + s;
    case kScreenIc:
      return 13030 + s;
    default:
      return 13040 + s;
  }
}

// Replaces the shared metrics but lays out no bar: an attached bar takes up the new gap and key
// width at its next Layout.
void CSoftKeyBar::refreshMetrics() {
  {
    std::lock_guard<std::mutex> lock(metricsMutex);
    processMetrics = softKeyMetricsFor(getScreenType());
    metricsComputed = true;
  }
  if (getBrandFlag()) loadBackground();
}

// Owns its bitmap.
struct CSoftKeyBar::BitmapRecord {
  int width = 0;
  int height = 0;
  int opacity = kOpaque;
  HBITMAP bitmap = nullptr;
  ~BitmapRecord() {
    if (bitmap) deleteObject(bitmap);
  }
  // A record for a readable bitmap; the bitmap is deleted when it has no size.
  static std::unique_ptr<BitmapRecord> wrap(HBITMAP bitmap, int opacity) {
    // Takes ownership whatever the outcome: a caller must not delete the bitmap afterwards, even
    // when null comes back.
    if (!bitmap) return nullptr;
    BITMAP info;
    if (getObject(bitmap, sizeof info, &info) <= 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
      deleteObject(bitmap);
      return nullptr;
    }
    auto record = std::make_unique<BitmapRecord>();
    record->width = info.bmWidth;
    record->height = info.bmHeight;
    record->opacity = opacity;
    record->bitmap = bitmap;
    return record;
  }
};

// A key appears in one of two ways: with a normal bitmap it is a Static window, otherwise its
// CZetButton creates the window. The window field names the live window in both cases and is 0
// until Layout has created it.
struct CSoftKeyBar::KeyInfo {
  int width = 0;
  int height = 0;
  HWND window = 0;
  int command = -1;
  std::unique_ptr<CZetButton> button;
  int bitmapId = 0;
  uint8_t buttonFlag = 0;
  HINSTANCE resources = nullptr;
  std::unique_ptr<BitmapRecord> normal;
  std::unique_ptr<BitmapRecord> pressed;
  // 1 is the normal look and 0 the pressed one.
  int shownState = 1;
  HMENU menu = nullptr;
  CString text;

  ~KeyInfo() {
    // The window goes first: this body runs before the members are destroyed, so no window is left
    // showing a bitmap that BitmapRecord has deleted. isWindow covers a Static that was already
    // destroyed along with its parent.
    if (button && button->m_hWnd) {
      button->DestroyWindow();
    } else if (window && isWindow(window)) {
      destroyWindow(window);
    }
    destroyMenuKeepingSubMenus(menu);
  }
  HBITMAP currentImage() const {
    if (shownState == 0 && pressed) return pressed->bitmap;
    return normal ? normal->bitmap : nullptr;
  }
};

// makeSlot starts a slot empty, so key, title and label come in separate slots, but setSlotBitmap
// can add a picture to any of them. The rectangle is in the owner's client coordinates and means
// something only once Layout has placed the slot.
struct CSoftKeyBar::Slot {
  bool visible = true;
  RECT rect{0, 0, 0, 0};
  std::unique_ptr<KeyInfo> key;
  std::unique_ptr<BitmapRecord> bitmap;
  int one = 1;
  std::unique_ptr<CString> title;
  std::unique_ptr<CString> label;
  int labelWidth = 0;
};

// Constructor and destructor are defined here, where KeyInfo and Slot are complete types; a
// unique_ptr needs that to delete what it holds.
CSoftKeyBar::CSoftKeyBar() = default;

CSoftKeyBar::~CSoftKeyBar() { removeAllKeys(); }

CSoftKeyBar::Slot* CSoftKeyBar::slotOf(char letter) const {
  const int index = softKeySlotIndex(letter);
  return index < 0 ? nullptr : slots_[index].get();
}

CSoftKeyBar::KeyInfo* CSoftKeyBar::keyOf(char letter) const {
  Slot* slot = slotOf(letter);
  return slot ? slot->key.get() : nullptr;
}

// Whatever the slot held is destroyed, its key window and bitmaps included. The index has to be in
// range, since it is not checked.
CSoftKeyBar::Slot& CSoftKeyBar::makeSlot(int index) {
  slots_[index] = std::make_unique<Slot>();
  return *slots_[index];
}

void CSoftKeyBar::clearSlot(int index) {
  if (index >= 0 && index < kSoftKeySlotCount) slots_[index].reset();
}

char CSoftKeyBar::lastFreeSlot() const {
  for (int i = kLastRight; i >= kFirstLeft; --i) {
    if (!slots_[i]) return softKeySlotLetter(i);
  }
  return 0;
}

char CSoftKeyBar::freeSlotFromRight(char preferred) const {
  const int index = softKeySlotIndex(preferred);
  if (index >= 0 && !slots_[index]) return preferred;
  return lastFreeSlot();
}

char CSoftKeyBar::firstTitleSlot() const {
  for (int i = kFirstLeft; i <= kLastRight; ++i) {
    if (slots_[i] && slots_[i]->title) return softKeySlotLetter(i);
  }
  return 0;
}

// An occupied letter is not overwritten: the key moves to the last free slot, so callers need the
// returned letter and not the one they asked for. With Z taken, a second Z lands in Y if that is
// free. 0 means that no slot is free. Both bitmaps belong to the bar from the call on, also on
// failure.
char CSoftKeyBar::addKey(char letter, const CString& text, int command, HBITMAP normal, HBITMAP pressed,
                         int bitmapId, uint8_t buttonFlag, HINSTANCE resources) {
  const char used = freeSlotFromRight(letter);
  if (!used) {
    if (normal) deleteObject(normal);
    if (pressed) deleteObject(pressed);
    return 0;
  }
  const SoftKeyMetrics& metrics = softKeyMetrics();
  Slot& slot = makeSlot(softKeySlotIndex(used));
  slot.key = std::make_unique<KeyInfo>();
  KeyInfo& key = *slot.key;
  key.width = metrics.keyWidth;
  key.height = metrics.innerHeight;
  key.command = command;
  key.button = std::make_unique<CZetButton>();
  key.text = text;
  key.buttonFlag = buttonFlag;
  key.resources = resources;
  // An id has precedence over handles, which are then not needed and deleted. Only a key without
  // an id can become a Static picture key.
  if (bitmapId != 0) {
    key.bitmapId = bitmapId;
    if (normal) deleteObject(normal);
    if (pressed) deleteObject(pressed);
  } else {
    key.normal = BitmapRecord::wrap(normal, kOpaque);
    key.pressed = BitmapRecord::wrap(pressed, kOpaque);
  }
  if (attached_) Layout();
  return used;
}

char CSoftKeyBar::addKeyWithBitmapId(char letter, const CString& text, int command, int bitmapId,
                                     uint8_t buttonFlag, HINSTANCE resources) {
  return addKey(letter, text, command, nullptr, nullptr, bitmapId, buttonFlag, resources);
}

// The menu belongs to the key from here on, and is destroyed when no slot is free. Without one the
// key gets an empty menu, which showKeyMenu declines to open.
char CSoftKeyBar::addKeyWithMenu(char letter, const CString& text, int command, int bitmapId, HMENU menu,
                                 uint8_t buttonFlag, HINSTANCE resources) {
  const char used = addKey(letter, text, command, nullptr, nullptr, bitmapId, buttonFlag, resources);
  if (!used) {
    destroyMenu(menu);
    return 0;
  }
  keyOf(used)->menu = menu ? menu : createPopupMenu();
  return used;
}

char CSoftKeyBar::addHelpKey() {
  const uint32_t id = selectByScreenType(ResourceTriple{kHelpTripleQvga, kHelpTriplePpc, kHelpTripleIc});
  return addKeyWithBitmapId('R', CString(), kHelpCommand, static_cast<int>(id), 0, toolkitModule());
}

void CSoftKeyBar::setSlotBitmap(char letter, HBITMAP bitmap, int opacity) {
  Slot* slot = slotOf(letter);
  if (!slot) {
    if (bitmap) deleteObject(bitmap);
    return;
  }
  // A null or sizeless bitmap clears the picture. Only a repaint follows: a picture of another
  // width keeps the old rectangle until the next Layout.
  slot->bitmap = BitmapRecord::wrap(bitmap, opacity);
  repaintSlot(*slot);
  if (owner_ && owner_->m_hWnd) updateWindow(owner_->m_hWnd);
}

// Unlike addKey, a given letter replaces what its slot held. Only letter 0 searches for a free
// slot; a letter outside the two groups fails, and the bitmap is deleted.
char CSoftKeyBar::setBitmapSlot(char letter, HBITMAP bitmap) {
  const char used = letter ? (softKeySlotIndex(letter) >= 0 ? letter : 0) : lastFreeSlot();
  if (!used) {
    if (bitmap) deleteObject(bitmap);
    return 0;
  }
  Slot& slot = makeSlot(softKeySlotIndex(used));
  slot.bitmap = BitmapRecord::wrap(bitmap, kOpaque);
  if (attached_) Layout();
  return used;
}

// Letter 0 takes the first free slot from the left, the opposite end from keys and pictures, so
// the title falls behind the left keys already added.
char CSoftKeyBar::setTitleSlot(char letter, const CString& text) {
  char used = letter && softKeySlotIndex(letter) >= 0 ? letter : 0;
  if (!letter) {
    for (int i = kFirstLeft; i <= kLastRight && !used; ++i) {
      if (!slots_[i]) used = softKeySlotLetter(i);
    }
  }
  if (!used) return 0;
  Slot& slot = makeSlot(softKeySlotIndex(used));
  slot.title = std::make_unique<CString>(text);
  if (attached_) Layout();
  return used;
}

char CSoftKeyBar::setLabelSlot(char letter, const CString& text, int width) {
  const char used = letter ? (softKeySlotIndex(letter) >= 0 ? letter : 0) : lastFreeSlot();
  if (!used) return 0;
  Slot& slot = makeSlot(softKeySlotIndex(used));
  slot.label = std::make_unique<CString>(text);
  // The width is measured once, with the font in force now, and kept: a text of 45 pixels gives
  // 55. A font set by a later attach does not change it.
  slot.labelWidth = width > 0 ? width : measureText(barFont(), text).cx + kTextKeyPadding;
  if (attached_) Layout();
  return used;
}

bool CSoftKeyBar::storeKeyText(char letter, const CString& text) {
  KeyInfo* key = keyOf(letter);
  if (!key) return false;
  const SoftKeyMetrics& metrics = softKeyMetrics();
  key->text = text;
  key->width = metrics.keyWidth;
  key->height = metrics.innerHeight;
  if (!attached_ || !key->window) return false;
  setWindowText(key->window, text.c_str());
  return true;
}

void CSoftKeyBar::setKeyText(char letter, const CString& text) {
  // A text key's width follows its text.
  if (storeKeyText(letter, text)) Layout();
}

// Clears the text without a Layout, so the key keeps its place until the next one.
void CSoftKeyBar::resetKeyText(char letter) { storeKeyText(letter, CString()); }

void CSoftKeyBar::setTitle(const CString& text) {
  Slot* slot = slotOf(firstTitleSlot());
  if (!slot) return;
  *slot->title = text;
  if (owner_ && owner_->m_hWnd) invalidateRect(owner_->m_hWnd, &barRect_, false);
}

bool CSoftKeyBar::setKeyBitmaps(char letter, int bitmapId, HINSTANCE resources) {
  KeyInfo* key = keyOf(letter);
  if (!key || key->bitmapId == 0 || bitmapId == 0) return false;
  key->bitmapId = bitmapId;
  key->resources = resources;
  if (key->button && key->button->m_hWnd) key->button->setBitmap(bitmapId, resources);
  return true;
}

// Hiding keeps the slot and its letter. Layout then skips it, so the neighbours close up, and
// placeKeyWindow hides the key's window.
void CSoftKeyBar::showSlot(char letter, bool visible) {
  Slot* slot = slotOf(letter);
  if (!slot || slot->visible == visible) return;
  slot->visible = visible;
  if (attached_) Layout();
}

CZetButton* CSoftKeyBar::getKeyButton(char letter) const {
  KeyInfo* key = keyOf(letter);
  return key ? key->button.get() : nullptr;
}

HWND CSoftKeyBar::getKeyWindow(char letter) const {
  KeyInfo* key = keyOf(letter);
  return key ? key->window : 0;
}

bool CSoftKeyBar::hasKey(char letter) const { return keyOf(letter) != nullptr; }

bool CSoftKeyBar::isKeyCommand(int controlId) const {
  // The right group first: that is where the common keys live.
  for (int i = kFirstRight; i <= kLastRight; ++i) {
    if (slots_[i] && slots_[i]->key && slots_[i]->key->command == controlId) return true;
  }
  for (int i = kFirstLeft; i <= kLastLeft; ++i) {
    if (slots_[i] && slots_[i]->key && slots_[i]->key->command == controlId) return true;
  }
  return false;
}

RECT CSoftKeyBar::slotRect(char letter) const {
  Slot* slot = slotOf(letter);
  return slot ? slot->rect : RECT{0, 0, 0, 0};
}

int CSoftKeyBar::keyWidth(char letter) const {
  KeyInfo* key = keyOf(letter);
  return key ? key->width : 0;
}

void CSoftKeyBar::setKeyKind(char letter, int kind) {
  if (CZetButton* button = getKeyButton(letter)) button->setKind(kind);
}

void CSoftKeyBar::setKeyChecked(char letter, bool checked) {
  if (CZetButton* button = getKeyButton(letter)) button->setChecked(checked);
}

bool CSoftKeyBar::isKeyChecked(char letter) const {
  CZetButton* button = getKeyButton(letter);
  return button && button->isChecked();
}

HMENU CSoftKeyBar::keyMenu(char letter) const {
  KeyInfo* key = keyOf(letter);
  return key ? key->menu : nullptr;
}

// Takes ownership of the new menu and destroys the old one, except its sub-menus. The comparison
// keeps a menu the key already has from being destroyed and then stored.
void CSoftKeyBar::setKeyMenu(char letter, HMENU menu) {
  KeyInfo* key = keyOf(letter);
  if (!key) return;
  if (key->menu != menu) destroyMenuKeepingSubMenus(key->menu);
  key->menu = menu;
}

bool CSoftKeyBar::insertMenuItem(char letter, const CString& text, int command, int position, UINT flags) {
  KeyInfo* key = keyOf(letter);
  if (!key) return false;
  if (!key->menu) key->menu = createPopupMenu();
  return insertMenu(key->menu, static_cast<UINT>(position), flags | MF_BYPOSITION, static_cast<uintptr_t>(command),
                    text.c_str());
}

bool CSoftKeyBar::insertMenuSeparator(char letter, int position) {
  KeyInfo* key = keyOf(letter);
  if (!key || !key->menu) return false;
  const int count = getMenuItemCount(key->menu);
  if (count <= 0) return false;
  // Positions out of range mean the end: with 3 items, -1 or 7 becomes 3, and item 2 is the one
  // looked at below.
  const int at = (position < 0 || position > count) ? count : position;
  // A separator never follows another.
  if (at > 0 && isSeparatorAt(key->menu, at - 1)) return false;
  return insertMenu(key->menu, static_cast<UINT>(at), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

bool CSoftKeyBar::removeMenuItem(char letter, UINT item, bool byCommand) {
  KeyInfo* key = keyOf(letter);
  if (!key || !key->menu) return false;
  if (!deleteMenu(key->menu, item, byCommand ? MF_BYCOMMAND : MF_BYPOSITION)) return false;
  // Separators left at either end separate nothing.
  while (getMenuItemCount(key->menu) > 0 && isSeparatorAt(key->menu, 0)) deleteMenu(key->menu, 0, MF_BYPOSITION);
  int count;
  while ((count = getMenuItemCount(key->menu)) > 0 && isSeparatorAt(key->menu, count - 1)) {
    deleteMenu(key->menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
  }
  return true;
}

void CSoftKeyBar::removeKeyMenuItemsFrom(char letter, int first, int keep) {
  KeyInfo* key = keyOf(letter);
  if (!key || !key->menu) return;
  const int count = getMenuItemCount(key->menu);
  // Removes from first up to the last keep items: with 8 items, first 2 and keep 1, positions 6
  // down to 2 go and 0, 1 and 7 stay. Going down keeps the remaining positions valid.
  for (int i = count - keep - 1; i >= std::max(first, 0); --i) {
    deleteMenu(key->menu, static_cast<UINT>(i), MF_BYPOSITION);
  }
}

bool CSoftKeyBar::checkMenuItem(char letter, int command, bool checked) {
  KeyInfo* key = keyOf(letter);
  if (!key || !key->menu) return false;
  // The system call returns the previous state, or -1 when no item has the command, so true means
  // the item was found and not that its mark changed.
  return zet::os::checkMenuItem(key->menu, static_cast<UINT>(command),
                                MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED)) != static_cast<DWORD>(-1);
}

int CSoftKeyBar::findMenuItem(char letter, int command) const {
  KeyInfo* key = keyOf(letter);
  if (!key || !key->menu) return -1;
  for (int i = getMenuItemCount(key->menu) - 1; i >= 0; --i) {
    if (getMenuItemID(key->menu, i) == static_cast<UINT>(command)) return i;
  }
  return -1;
}

// Returns 0 without opening anything when the bar is not attached, the key has no window or its
// menu is empty. Mode 1 lines up the right edges of menu and key, mode 2 keeps the key's area
// clear, and any other mode just opens from the key's left edge.
int CSoftKeyBar::showKeyMenu(char letter, int mode, bool returnCommand) {
  KeyInfo* key = keyOf(letter);
  if (!attached_ || !key || !key->menu || getMenuItemCount(key->menu) <= 0 || !key->window) return 0;
  setKeyShownState(letter, 0);
  // On Windows a popup menu closes on a tap outside it only when its owner is in the foreground;
  // the WM_NULL posted afterwards belongs to the same practice.
  if (owner_ && owner_->m_hWnd) setForegroundWindow(owner_->m_hWnd);
  RECT keyRect;
  getWindowRect(key->window, &keyRect);
  UINT flags = TPM_TOPALIGN | (returnCommand ? TPM_RETURNCMD : 0);
  int x = keyRect.left;
  RECT exclusion{0, 0, 0, 0};
  const RECT* exclude = nullptr;
  if (mode == 1) {
    x = keyRect.right;
    flags |= TPM_RIGHTALIGN;
  } else if (mode == 2) {
    // The menu opens beside the key rather than over it.
    exclusion = RECT{keyRect.left, keyRect.top, keyRect.left + key->width, keyRect.bottom};
    exclude = &exclusion;
  }
  const int command = showPopupMenu(key->menu, flags, x, keyRect.bottom, owner_, exclude);
  // The key may be gone when the command removed it.
  if (keyOf(letter) == key) setKeyShownState(letter, 1);
  if (owner_ && owner_->m_hWnd) postMessage(owner_->m_hWnd, WM_NULL, 0, 0);
  return command;
}

HFONT CSoftKeyBar::barFont() const { return font_ ? font_ : getNormalFont(); }

// Modes 0 and 3 set the font, null meaning the normal one; mode 2 leaves it as it was, and any
// other mode is refused before anything changes. Only the font's handle is kept, so the CFont has
// to outlive its use by the bar.
bool CSoftKeyBar::attach(CWnd* owner, CFont* font, int mode) {
  if (!owner || !owner->m_hWnd) return false;
  switch (mode) {
    case 0:
    case 3:
      font_ = font ? static_cast<HFONT>(font->m_hObject) : nullptr;
      if (mode == 3) keepPlatformMenuBar_ = 1;
      break;
    case 2:
      break;
    default:
      return false;
  }
  owner_ = owner;
  RECT window;
  getWindowRect(owner->m_hWnd, &window);
  // Starts at the owner's top left corner, as wide as the window is now. Layout works from this
  // rectangle and does not measure the window again.
  barRect_ = RECT{0, 0, window.right - window.left, softKeyMetrics().keyHeight};
  attached_ = 1;
  Layout();
  return true;
}

// Only a nonzero state acts on the window; 0 clears the flag and undoes nothing.
void CSoftKeyBar::activate(int state) {
  active_ = static_cast<uint8_t>(state != 0);
  if (state) ShowOwner(owner_, true);
}

void CSoftKeyBar::ShowOwner(CWnd* dialog, bool show) {
  if (!dialog || !dialog->m_hWnd || !show) return;
  if (!ownerUsesFullScreen(dialog)) return;
  const HWND hwnd = dialog->m_hWnd;
  setShellFullScreen(hwnd, false);
  shDoneButton(hwnd, SHDB_HIDE);
  if (!keepPlatformMenuBar_) {
    if (HWND menuBar = shFindMenuBar(hwnd)) showWindow(menuBar, SW_HIDE);
  }
  dialog->ModifyStyle(kCaptionAndSysMenu, kOwnerFullScreenStyle);
  dialog->ModifyStyleEx(kFrameExStyles, 0);
  moveWindow(hwnd, 0, 0, getSystemMetrics(SM_CXSCREEN), getSystemMetrics(SM_CYSCREEN), true);
}

void CSoftKeyBar::makeOwnerFullScreen(CWnd* dialog, bool noResize) {
  if (!dialog || !dialog->m_hWnd) return;
  if (isScalableDisplay() && !noResize) {
    dialog->ModifyStyle(kCaptionAndFrame, 0);
    scaleOwnerToScreen(dialog);
  }
  ShowOwner(dialog, true);
}

// Works in passes: add up the full widths to see whether keys must narrow, place the left group
// rightwards and the right group leftwards, then create, move or hide the key windows. The title
// gets what is left between the groups.
void CSoftKeyBar::Layout() {
  if (!attached_ || !owner_) return;
  const SoftKeyMetrics& metrics = softKeyMetrics();
  const HFONT font = barFont();

  auto placeable = [&](int i) {
    Slot* slot = slots_[i].get();
    return slot && slot->visible && (slot->bitmap || slot->label || slot->key || slot->title);
  };
  auto isTitleOnly = [&](const Slot& slot) { return slot.title && !slot.bitmap && !slot.key && !slot.label; };
  // Called only for placeable slots that are more than a title, so a slot with neither picture nor
  // label must have a key, and the dereference below holds.
  auto fullWidthOf = [&](const Slot& slot) {
    if (slot.bitmap) return slot.bitmap->width;
    if (slot.label) return slot.labelWidth;
    const KeyInfo& key = *slot.key;
    if (key.normal || key.bitmapId) return metrics.keyWidth;
    return std::max(metrics.keyWidth, int(measureText(font, key.text).cx) + kTextKeyPadding);
  };
  // Keys narrow evenly where the bar cannot hold them at full width beside
  // a title of readable length: on a 240-pixel bar three keys of 72 left
  // the title an ellipsis, and a fourth key fell off the bar.
  int keysWidth = 0, othersWidth = 0, count = 0;
  bool hasTitle = false;
  for (int i = kFirstLeft; i <= kLastRight; ++i) {
    if (!placeable(i)) continue;
    const Slot& slot = *slots_[i];
    if (isTitleOnly(slot)) {
      hasTitle = true;
      continue;
    }
    (slot.key ? keysWidth : othersWidth) += fullWidthOf(slot);
    ++count;
  }
  const int barWidth = barRect_.right - barRect_.left;
  const int titleRoom = hasTitle ? std::min(titleWidth(font) + 2 * kTextLeftMin, barWidth / 3) : 0;
  // For a 240-pixel bar with three 72-pixel keys and a title wanting 120, titleRoom is 80 and
  // keysRoom 240 - 80 - 12 = 148 against a keysWidth of 216, so each key becomes 72 * 148 / 216 =
  // 49 wide. Keys and gaps take 3 * 53 = 159 and leave 81 for the title.
  const int keysRoom = barWidth - titleRoom - othersWidth - metrics.gap * count;
  const bool narrow = keysWidth > 0 && keysRoom < keysWidth;
  auto widthOf = [&](Slot& slot) {
    if (!slot.key) return fullWidthOf(slot);
    slot.key->width = fullWidthOf(slot);
    // Multiplied before dividing, as keysRoom / keysWidth alone would round to 0. The lower bound
    // also catches a keysRoom that is zero or negative.
    if (narrow) slot.key->width = std::max(kNarrowestKey, slot.key->width * keysRoom / keysWidth);
    return slot.key->width;
  };

  Slot* title = nullptr;
  int x = barRect_.left;
  for (int i = kFirstLeft; i <= kLastLeft; ++i) {
    if (!placeable(i)) continue;
    Slot& slot = *slots_[i];
    if (isTitleOnly(slot)) {
      // The title ends the left group, its right edge still open: slots after it in this group get
      // no new rectangle, so left keys need letters before the title's.
      slot.rect = RECT{x, barRect_.top, x, barRect_.bottom};
      title = &slot;
      break;
    }
    const int width = widthOf(slot);
    slot.rect = RECT{x, barRect_.top, x + width, barRect_.bottom};
    x += width + metrics.gap;
  }
  x = barRect_.right;
  for (int i = kLastRight; i >= kFirstRight; --i) {
    if (!placeable(i) || isTitleOnly(*slots_[i])) continue;
    Slot& slot = *slots_[i];
    const int width = widthOf(slot);
    slot.rect = RECT{x - width, barRect_.top, x, barRect_.bottom};
    x -= width + metrics.gap;
  }
  // After a right slot was placed, x lies one gap to its left. The maximum keeps the title from
  // getting a negative width when the groups meet.
  if (title) title->rect.right = std::max(title->rect.left, x);

  // Hidden keys are visited too, since this is where their windows are hidden.
  for (int i = kFirstLeft; i <= kLastRight; ++i) {
    if (slots_[i] && slots_[i]->key) placeKeyWindow(*slots_[i]);
  }
  invalidateRect(owner_->m_hWnd, &barRect_, false);
}

int CSoftKeyBar::titleWidth(HFONT font) const {
  if (!owner_ || !owner_->m_hWnd) return 0;
  char16_t text[kTitleMaxLength + 1] = {};
  getWindowText(owner_->m_hWnd, text, kTitleMaxLength + 1);
  return text[0] ? int(measureText(font, CString(text)).cx) : 0;
}

void CSoftKeyBar::placeKeyWindow(Slot& slot) {
  KeyInfo& key = *slot.key;
  const SoftKeyMetrics& metrics = softKeyMetrics();
  const int top = slot.rect.top + (metrics.keyHeight - key.height) / 2;
  if (key.window && isWindow(key.window)) {
    moveWindow(key.window, slot.rect.left, top, key.width, key.height, true);
  } else if (key.normal) {
    // The command doubles as the child's control id, so a tap on the notifying Static reaches the
    // owner as that command.
    key.window = createWindowEx(0, u"Static", u"", kStaticKeyStyle, slot.rect.left, top, key.width, key.height,
                                owner_->m_hWnd, static_cast<intptr_t>(key.command), nullptr);
    if (key.window) sendMessage(key.window, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(key.currentImage()));
  } else {
    const RECT rect{slot.rect.left, top, slot.rect.left + key.width, top + key.height};
    if (key.button->Create(key.text.c_str(), kButtonKeyStyle, rect, owner_, static_cast<UINT>(key.command))) {
      key.window = key.button->m_hWnd;
      if (key.bitmapId) {
        if (key.buttonFlag) key.button->setKind(kButtonFrameless);
        key.button->setBitmap(key.bitmapId, key.resources);
      } else {
        sendMessage(key.window, WM_SETFONT, reinterpret_cast<WPARAM>(getNormalFont()), 0);
      }
    }
  }
  if (key.window) showWindow(key.window, slot.visible ? SW_SHOW : SW_HIDE);
}

void CSoftKeyBar::repaintSlot(const Slot& slot) {
  if (!owner_ || !owner_->m_hWnd) return;
  invalidateRect(owner_->m_hWnd, &slot.rect, false);
  if (slot.key && slot.key->window) invalidateRect(slot.key->window, nullptr, false);
}

void CSoftKeyBar::setKeyShownState(char letter, int state) {
  Slot* slot = slotOf(letter);
  if (!slot || !slot->key) return;
  KeyInfo& key = *slot->key;
  key.shownState = state ? 1 : 0;
  if (key.window && key.normal) {
    sendMessage(key.window, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(key.currentImage()));
  } else if (key.window) {
    // BM_SETSTATE counts the other way round: 1 pushes the button in, where shownState 0 means
    // pressed.
    sendMessage(key.window, BM_SETSTATE, key.shownState ? 0 : 1, 0);
  }
  repaintSlot(*slot);
}

// Draws into an off-screen bitmap and copies it in one go, so half-drawn layers do not show. From
// the back: brand picture or plain colour, the bar's own background, then each visible slot's text
// with its picture on top.
void CSoftKeyBar::paint(HDC dc) {
  if (!dc || !owner_) return;
  const int width = barRect_.right - barRect_.left;
  const int height = barRect_.bottom - barRect_.top;
  if (width <= 0 || height <= 0) return;
  HDC buffer = createCompatibleDC(dc);
  HBITMAP surface = createCompatibleBitmap(dc, width, height);
  if (!buffer || !surface) {
    if (buffer) deleteDC(buffer);
    if (surface) deleteObject(surface);
    return;
  }
  HGDIOBJ oldSurface = selectObject(buffer, surface);
  paintBarBackground(buffer, width, height);
  if (background_) {
    HDC source = createCompatibleDC(buffer);
    HGDIOBJ old = selectObject(source, background_->bitmap);
    BLENDFUNCTION blend;
    blend.SourceConstantAlpha = 255;
    blend.AlphaFormat = AC_SRC_ALPHA;
    alphaBlend(buffer, 0, 0, width, height, source, 0, 0, background_->width, background_->height, blend);
    selectObject(source, old);
    deleteDC(source);
  }
  const HFONT font = barFont();
  HGDIOBJ oldFont = selectObject(buffer, font);
  setBkMode(buffer, TRANSPARENT);
  setTextColor(buffer, getThemeColor(10));
  for (int i = kFirstLeft; i <= kLastRight; ++i) {
    const Slot* slot = slots_[i].get();
    if (!slot || !slot->visible) continue;
    RECT r = slot->rect;
    // Slot rectangles count from the owner's origin, the buffer from the bar's own corner.
    r.left -= barRect_.left;
    r.right -= barRect_.left;
    r.top -= barRect_.top;
    r.bottom -= barRect_.top;
    if (slot->title) {
      CString text = *slot->title;
      // The owner's current caption, cut to 100 characters, replaces the stored title whenever
      // there is a window; titleWidth measures the same text.
      if (owner_->m_hWnd) {
        char16_t buffer16[kTitleMaxLength + 1] = {};
        getWindowText(owner_->m_hWnd, buffer16, kTitleMaxLength + 1);
        text = CString(buffer16);
      }
      if (getScreenType() == kScreenIc) r.left += kTitleShiftOnIc;
      r.left = std::max<int>(r.left, kTextLeftMin);
      drawFittedCaption(buffer, text, r);
    } else if (slot->label) {
      drawBarText(buffer, *slot->label, r);
    }
    if (slot->bitmap) {
      drawBitmapCentred(buffer, slot->bitmap->bitmap, slot->bitmap->width, slot->bitmap->height,
                        slot->bitmap->opacity, r);
    }
  }
  selectObject(buffer, oldFont);
  bitBlt(dc, barRect_.left, barRect_.top, width, height, buffer, 0, 0, SRCCOPY);
  // The surface must be selected out before deleteObject, since GDI does not delete a bitmap that
  // a context still holds.
  selectObject(buffer, oldSurface);
  deleteObject(surface);
  deleteDC(buffer);
}

// Takes ownership of the bitmap; null removes the background.
void CSoftKeyBar::setBackgroundBitmap(HBITMAP bitmap) {
  background_ = BitmapRecord::wrap(bitmap, kOpaque);
  if (attached_ && owner_ && owner_->m_hWnd) invalidateRect(owner_->m_hWnd, &barRect_, false);
}

// Empties titles, labels and pictures as well as keys, without a Layout or repaint.
void CSoftKeyBar::removeAllKeys() {
  for (auto& slot : slots_) slot.reset();
}

}  // namespace zet::ui

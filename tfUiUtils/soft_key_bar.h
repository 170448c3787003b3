// The soft-key bar: the strip of keys every toolkit dialog draws across its
// top in place of a title bar. Eighteen slots named by letters, 'A'..'I'
// laid out from the left edge and 'R'..'Z' from the right; a slot holds a
// key (an owner-drawn button with a bitmap or a text, a command and perhaps
// a popup menu), a plain bitmap, a fixed label or the title, which takes
// the space left between the two groups. Keys are child windows of the
// owner dialog placed by the bar; the bar paints its own background,
// title, labels and bitmaps in the owner's WM_PAINT.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "os/cstring.h"
#include "os/ui/classlib/gdi_objects.h"
#include "os/ui/classlib/menu.h"
#include "os/ui/classlib/wnd.h"

namespace zet::ui {

class CZetButton;

using zet::os::HBITMAP;
using zet::os::HDC;
using zet::os::HFONT;
using zet::os::HMENU;
using zet::os::HWND;
using zet::os::RECT;
using zet::os::UINT;

constexpr int kSoftKeySlotCount = 18;
// The command of the help key, and its bitmap triple by screen type.
constexpr int kHelpCommand = 50000;

// Slot index 0..17 of a letter ('A'..'I' -> 0..8, 'R'..'Z' -> 9..17), -1
// for any other letter; and back (0 for "none").
int softKeySlotIndex(char letter);
char softKeySlotLetter(int index);

// Sizes of the keys for the current screen type, one process-wide record.
struct SoftKeyMetrics {
  int gap = 0;
  int one = 1;
  int keyWidth = 0;
  int keyHeight = 0;
  int innerHeight = 0;
};
// The metrics a screen type gives (types 0, 2, 3: 72 x 52, gap 4; type 1:
// 32 x 25, gap 2).
SoftKeyMetrics softKeyMetricsFor(uint32_t screenType);
// The process-wide record, computed on first use.
const SoftKeyMetrics& softKeyMetrics();
// The metrics key height: the bar's height.
int softKeyBarHeight();
// The id of the brand background bitmap for a colour scheme (1..4, any
// other counts as 0) and a screen type.
int softKeyBackgroundId(int scheme, uint32_t screenType);

class CSoftKeyBar {
 public:
  CSoftKeyBar();
  CSoftKeyBar(const CSoftKeyBar&) = delete;
  CSoftKeyBar& operator=(const CSoftKeyBar&) = delete;
  virtual ~CSoftKeyBar();

  // Keys. A letter 0, or one whose slot is taken, puts the key on the
  // rightmost free slot; 0 when none is free. Returns the letter used.
  // The bar takes ownership of the given bitmaps.
  char addKey(char letter, const CString& text, int command, HBITMAP normal, HBITMAP pressed, int bitmapId,
              uint8_t buttonFlag, zet::os::HINSTANCE resources);
  char addKeyWithBitmapId(char letter, const CString& text, int command, int bitmapId, uint8_t buttonFlag,
                          zet::os::HINSTANCE resources);
  // The bar owns `menu` (a popup); a new empty popup when it is null.
  char addKeyWithMenu(char letter, const CString& text, int command, int bitmapId, HMENU menu, uint8_t buttonFlag,
                      zet::os::HINSTANCE resources);
  char addHelpKey();

  // Slots. The bar owns the bitmaps given.
  void setSlotBitmap(char letter, HBITMAP bitmap, int opacity);
  char setBitmapSlot(char letter, HBITMAP bitmap);
  char setTitleSlot(char letter, const CString& text);
  // A fixed text label (not a key).
  char setLabelSlot(char letter, const CString& text, int width);
  void setKeyText(char letter, const CString& text);
  // Empties a key's text and gives it the size of the current metrics
  // without laying the bar out: for callers that lay out (attach) next.
  void resetKeyText(char letter);
  void setTitle(const CString& text);
  bool setKeyBitmaps(char letter, int bitmapId, zet::os::HINSTANCE resources);
  void showSlot(char letter, bool visible);

  CZetButton* getKeyButton(char letter) const;
  HWND getKeyWindow(char letter) const;
  bool hasKey(char letter) const;
  bool isKeyCommand(int controlId) const;
  char firstTitleSlot() const;
  char lastFreeSlot() const;
  // The slot's rectangle in the owner's client area (empty when unused).
  RECT slotRect(char letter) const;
  RECT barRect() const { return barRect_; }
  // The width a key was given by the last layout (0 for none).
  int keyWidth(char letter) const;

  // Pass-throughs to the key's button.
  void setKeyKind(char letter, int kind);
  void setKeyChecked(char letter, bool checked);
  bool isKeyChecked(char letter) const;

  // The popup menu of a key.
  HMENU keyMenu(char letter) const;
  void setKeyMenu(char letter, HMENU menu);
  bool insertMenuItem(char letter, const CString& text, int command, int position, UINT flags);
  bool insertMenuSeparator(char letter, int position);
  bool removeMenuItem(char letter, UINT item, bool byCommand);
  void removeKeyMenuItemsFrom(char letter, int first, int keep);
  bool checkMenuItem(char letter, int command, bool checked);
  int findMenuItem(char letter, int command) const;
  // Mode 0 anchors the menu at the key's left edge, 1 at its right edge
  // (right-aligned), 2 at its left edge keeping the key uncovered. Gives
  // the chosen command (or 0); without `returnCommand` it is also sent.
  int showKeyMenu(char letter, int mode, bool returnCommand);

  // Modes 0 and 3 take the font (3 also keeps the platform menu bar), 2
  // keeps the current one; any other mode does not attach.
  bool attach(zet::os::CWnd* owner, zet::os::CFont* font, int mode);
  bool isAttached() const { return attached_ != 0; }
  void activate(int state);
  bool isActive() const { return active_ != 0; }
  void ShowOwner(zet::os::CWnd* dialog, bool show);
  void makeOwnerFullScreen(zet::os::CWnd* dialog, bool noResize);

  // A background of the bar's own (the owner's art; the bar owns it, null
  // removes it): drawn over the colour scheme's background, stretched to
  // the bar and blended by its alpha, so that the scheme still shows.
  void setBackgroundBitmap(HBITMAP bitmap);

  void Layout();
  // The width of the owner's title on one line in the font; 0 without one.
  int titleWidth(HFONT font) const;
  // The owner's WM_PAINT: the bar part.
  void paint(HDC dc);
  // 1 normal, 0 pressed.
  void setKeyShownState(char letter, int state);

  void removeAllKeys();
  static void refreshMetrics();

 private:
  struct Slot;
  struct KeyInfo;
  struct BitmapRecord;
  Slot* slotOf(char letter) const;
  KeyInfo* keyOf(char letter) const;
  // Stores a key's text and size; whether a shown key window took the text.
  bool storeKeyText(char letter, const CString& text);
  Slot& makeSlot(int index);
  void clearSlot(int index);
  void placeKeyWindow(Slot& slot);
  void repaintSlot(const Slot& slot);
  HFONT barFont() const;
  char freeSlotFromRight(char preferred) const;

  zet::os::CWnd* owner_ = nullptr;
  uint8_t active_ = 1;
  uint8_t attached_ = 0;
  HFONT font_ = nullptr;
  uint8_t keepPlatformMenuBar_ = 0;
  std::array<std::unique_ptr<Slot>, kSoftKeySlotCount> slots_;
  RECT barRect_{0, 0, 0, 0};
  std::unique_ptr<BitmapRecord> background_;
};

}  // namespace zet::ui

// The toolkit's owner-drawn button: push, flat, frameless, menu and split
// buttons, toggles, check boxes and radio buttons, all drawn in the theme's
// colours. A button subclassed from a template control becomes owner-drawn
// and remembers whether it was the default push button.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/cstring.h"
#include "os/ui/classlib/controls.h"
#include "os/ui/classlib/menu.h"

namespace zet::ui {

using os::CBitmap;
using os::CButton;
using os::CMenu;
using os::CWnd;
using os::DRAWITEMSTRUCT;
using os::HINSTANCE;
using os::HWND;
using os::LPARAM;
using os::LRESULT;
using os::POINT;
using os::RECT;
using os::UINT;
using os::WPARAM;

// Button kinds (setKind).
enum ZetButtonKind : int {
  kButtonFrameless = 0,
  kButtonPush = 1,
  kButtonFlat = 2,
  kButtonMenuDown = 3,
  kButtonMenuUp = 4,
  kButtonMenuFlat = 5,
  kButtonSplit = 6,
  kButtonSplitFlat = 7,
  kButtonToggle = 8,
  kButtonToggleFlat = 9,
  kButtonCheckBox = 10,
  kButtonRadio = 11,
  kButtonCheckMark = 12,
  kButtonToggleFilled = 13,
  kButtonKindCount = 14,
};

// Image modes (setImageMode).
enum ZetButtonImageMode : int {
  kImageOnly = 0,
  kImageTextBeside = 1,
  kImageTextBeside2 = 2,
  kImageTextUnder = 3,
  kImageTextUnder2 = 4,
};

// The opacity that means "none given": masked or plain copies.
constexpr uint32_t kNoOpacity = 0x7FFFFFFF;

// Private messages of the toolkit.
constexpr UINT kMsgToggleState = 41876;  // wParam control id, lParam new state
constexpr UINT kMsgDialogIdQuery = 41863;

class CZetButton;
// Buttons of one radio group; checking one unchecks the others.
using RadioGroup = std::vector<CZetButton*>;

class CZetButton : public CButton {
  DECLARE_DYNAMIC(CZetButton)

 public:
  CZetButton();
  ~CZetButton() override;

  void setKind(int kind);  // values other than 0..13 are ignored
  int getKind() const { return kind_; }
  bool isChecked() const { return checked_; }
  void setChecked(bool state);
  void setImageMode(int mode);
  int getImageMode() const { return imageMode_; }
  void setFocusStyle(int style) { focusStyle_ = style; }
  int getFocusStyle() const { return focusStyle_; }
  void setTextColor(os::COLORREF color) { textColor_ = color; }
  void setSystemColours(bool on) { systemColours_ = on; }
  // A fill colour replaces the themed fill; -1 (or clearFillColor) drops it.
  void setFillColor(os::COLORREF color);
  void clearFillColor() { hasFill_ = false; }
  void setShowText(bool show) { showText_ = show; }
  void setRadioGroup(std::shared_ptr<RadioGroup> group);
  const std::shared_ptr<RadioGroup>& radioGroup() const { return group_; }

  // Loads bitmap `id` from `instance` (or the toolkit's module), then from
  // the toolkit's module; 0 drops the bitmap. Logs a bitmap it cannot load.
  void setBitmap(int id, HINSTANCE instance = nullptr, uint32_t opacity = kNoOpacity);
  // A bitmap the button takes over (art known by name, made at run time);
  // its id reads as 0.
  void setBitmapHandle(os::HBITMAP bitmap, uint32_t opacity = kNoOpacity);
  int getBitmapId() const { return bitmapId_; }
  bool hasBitmap() const { return bitmap_ != nullptr; }
  bool attachAndSetBitmap(HWND window, CWnd* parent, int id, HINSTANCE instance = nullptr,
                          uint32_t opacity = kNoOpacity);
  // The bitmap's size + 4 each way; false without a bitmap.
  bool getBitmapSize(os::SIZE* size) const;
  // Tracks the menu at the button: anchor 0 left-top, 1 right-top,
  // 2 left-bottom, 3 right-bottom; owner defaults to the parent.
  intptr_t showMenu(CMenu* menu, CWnd* owner, int anchor, UINT flags);

  bool wasDefaultPushButton() const { return formerDefault_; }
  bool splitPartPressed() const { return splitPressed_; }

  // Live buttons in the process.
  static int liveCount();

  void PreSubclassWindow() override;
  void DrawItem(DRAWITEMSTRUCT* item) override;

 protected:
  DECLARE_MESSAGE_MAP()

  LRESULT OnEraseBackground(WPARAM, LPARAM) { return 1; }
  LRESULT OnFocusChange(WPARAM, LPARAM);
  LRESULT OnSizeMessage(WPARAM, LPARAM);
  LRESULT OnGetCheck(WPARAM, LPARAM) { return checked_ ? 1 : 0; }
  LRESULT OnSetCheck(WPARAM wParam, LPARAM);
  LRESULT OnButtonDown(WPARAM, LPARAM);
  LRESULT OnButtonUp(WPARAM, LPARAM);

 private:
  struct Margins {
    int arrowWidth, arrowHeight, splitWidth, splitGap, textOffset;
  };
  void drawFrameAndFill(os::CDC& dc, const RECT& r, UINT state, bool pressed);
  void drawBitmapPart(os::CDC& dc, const RECT& r, UINT state, bool pressed, RECT* bitmapRect);
  void drawGlyph(os::CDC& dc, const RECT& r, UINT state, int left);
  void drawArrow(os::CDC& dc, const RECT& r, UINT state);
  void drawCheckMark(os::CDC& dc, const RECT& r);
  void drawTextPart(os::CDC& dc, const RECT& r, UINT state, const RECT& bitmapRect);
  void notifyParent();
  // What the kind draws.
  bool hasMenuArrow() const { return kind_ == kButtonMenuDown || kind_ == kButtonMenuUp || kind_ == kButtonMenuFlat; }
  bool hasSplitArrow() const { return kind_ == kButtonSplit || kind_ == kButtonSplitFlat; }
  bool isFrameless() const { return kind_ == kButtonFrameless; }
  bool isFlat() const {
    return kind_ == kButtonFlat || kind_ == kButtonMenuFlat || kind_ == kButtonSplitFlat ||
           kind_ == kButtonToggleFlat || kind_ == kButtonCheckMark;
  }

  int kind_ = kButtonFlat;
  int imageMode_ = kImageTextBeside2;
  int focusStyle_ = 0;
  os::COLORREF textColor_ = 0;
  bool systemColours_ = false;
  int bitmapId_ = 0;
  os::HBITMAP bitmap_ = nullptr;  // owned
  bool showText_ = true;
  bool checked_ = false;
  bool splitPressed_ = false;
  bool themedFill_ = true;
  bool hasFill_ = false;
  os::COLORREF fill_ = 0;
  uint32_t opacity_ = kNoOpacity;
  bool formerDefault_ = false;
  Margins margins_{};
  std::shared_ptr<RadioGroup> group_;
};

// A button that belongs to its window: when the window system destroys the
// window, the object goes on a list that deletePendingButtons empties.
class CZetAutoButton : public CZetButton {
 public:
  CZetAutoButton();
  void PostNcDestroy() override;
};

// Deletes the auto-deleting buttons whose windows are gone (every dialog
// base's destructor calls it). Returns how many were deleted.
int deletePendingButtons();

// Drawing shortcuts the owner-drawn controls share.
void frameRect(os::CDC& dc, const RECT& r, os::HBRUSH brush);
void fillAverage(os::CDC& dc, const RECT& r, os::COLORREF a, os::COLORREF b);
void drawButtonBitmap(os::CDC& dc, int x, int y, int w, int h, os::HBITMAP bitmap, uint32_t opacity,
                      bool masked);

}  // namespace zet::ui

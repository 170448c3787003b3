// Stand-ins, until the toolkit's buttons, themes, sounds and screen-type
// selection are merged in, with the interfaces those will have.
#pragma once

#include <cstdint>

#include "os/cstring.h"
#include "os/ui/mfc/controls.h"

namespace zet::ui {

using os::COLORREF;
using os::HINSTANCE;

constexpr uint32_t kNoOpacity = 0x7FFFFFFF;
enum ZetButtonKind : int { kButtonFrameless = 0, kButtonFlat = 2 };

class CZetButton : public os::CButton {
 public:
  void setKind(int kind) {
    if (kind >= 0 && kind <= 13) kind_ = kind;
  }
  bool isChecked() const { return checked_; }
  void setChecked(bool state) { checked_ = state; }
  void setBitmap(int id, HINSTANCE instance = nullptr, uint32_t opacity = kNoOpacity);
  int getBitmapId() const { return bitmapId_; }
  bool hasBitmap() const { return bitmap_.m_hObject != nullptr; }
  void DrawItem(os::DRAWITEMSTRUCT* item) override;

 private:
  int kind_ = kButtonFlat;
  bool checked_ = false;
  int bitmapId_ = 0;
  os::CBitmap bitmap_;
};

COLORREF getThemeColor(int index);
int getColourScheme();
bool getBrandFlag();
void setBrandFlag(bool branded);
void playClickSound();

struct ResourceTriple {
  uint32_t qvga = 0;
  uint32_t ppc = 0;
  uint32_t ic = 0;
};
uint32_t selectByScreenType(const ResourceTriple& triple);

}  // namespace zet::ui

namespace zet::ui {
// Whether a dialog presents itself full screen (the dialog base's flag).
bool ownerUsesFullScreen(os::CWnd* dialog);
bool isScalableDisplay();
// Scales the dialog's children from its template's pixel size to the screen.
void scaleOwnerToScreen(os::CWnd* dialog);
}  // namespace zet::ui

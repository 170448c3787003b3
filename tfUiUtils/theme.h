// The toolkit's look: the theme colour table every owner-drawn control takes
// its colours from, the colour scheme that selects a column of it, the
// button colour styles, and the painter each dialog embeds to paint its skin
// background and answer its controls' colour requests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "os/cstring.h"
#include "os/ui/classlib/wnd.h"
#include "platform/debug_options.h"

namespace zet::ui {

using os::CBrush;
using os::CDC;
using os::COLORREF;
using os::CWnd;
using os::HBRUSH;
using os::HWND;
using os::RECT;
using os::UINT;

constexpr int kThemeColorCount = 32;
constexpr int kColourSchemeCount = 6;
// Without the brand flag every colour comes from this scheme.
constexpr int kUnbrandedScheme = 5;
constexpr int kInitialColourScheme = 3;

// The colour of index 0..31 in the current scheme (scheme 5 without the
// brand flag). An index outside the table gives black rather than reading
// past it.
COLORREF getThemeColor(int index);
// The colour of index 15..18 or 24 in button colour style 1..10; any other
// style or index is getThemeColor(index).
COLORREF getButtonStyleColor(int style, int index);

int getColourScheme();
// "_cs1" to "_cs4" for schemes 1 to 4, empty otherwise.
CString getColourSchemeSuffix();
// Makes a scheme below 6 current (forced to 1 by the "SkinDemo" debug
// option) and, when it changed, applies the system colours, reloads the
// skin and tells the scheme listeners. A negative scheme is refused.
// Returns whether the scheme changed.
bool setColourScheme(int scheme);
// Sets the system colours the platform draws with from the theme, in one
// call, when any of them differs.
void applySystemColours();
// Called after every scheme change (the soft-key bar reloads its
// background bitmap). Returns an id for removeColourSchemeListener.
int addColourSchemeListener(std::function<void()> listener);
void removeColourSchemeListener(int id);

// The debug options the toolkit's look and sounds follow ("SkinDemo",
// "SilentMode"): the process's own file, or those a test gives (null goes
// back to the file's).
const platform::DebugOptions& toolkitDebugOptions();
void overrideToolkitDebugOptions(const platform::DebugOptions* options);

// The process-wide brand flag (the platform keeps it): selects the colour
// scheme and the skin.
bool getBrandFlag();
void setBrandFlag(bool branded);

// The per-dialog background and control-colour painter. The dialog base
// creates one with the dialog, routes WM_ERASEBKGND and WM_CTLCOLOR here and
// calls onScreenChanged after a screen change.
class SkinPainter : public os::CBrush {
 public:
  SkinPainter();
  ~SkinPainter() override;

  // Paints the skin into the window's client rectangle (stretched when the
  // window is larger than the skin); the theme's colour 0 without a skin.
  void paintBackground(CDC* dc, CWnd* window);
  // WM_ERASEBKGND: paints the background and reports it done.
  bool onEraseBackground(CDC* dc, CWnd* window) {
    paintBackground(dc, window);
    return true;
  }
  // WM_CTLCOLOR*: kind 0 message box, 1 edit, 2 list box, 3 button,
  // 4 dialog, 5 scroll bar, 6 static. Never null.
  HBRUSH onCtlColor(CWnd* dialog, CDC* dc, CWnd* control, UINT kind);
  // Forgets the target rectangle and the cut brushes.
  void resetBrushes();
  // After a screen change: the skin for the new type, brushes cut again.
  void onScreenChanged();

  bool isStretched() const { return stretched_; }
  const RECT& target() const { return target_; }
  size_t cachedBrushCount() const { return brushes_.size(); }

 private:
  // The part of the skin behind the control, as a pattern brush (null when
  // it cannot be made).
  HBRUSH patternBrushFor(CWnd* dialog, CWnd* control);
  // Without a skin: the background colour the dialog is erased with, so
  // that labels and buttons drawn over it show no boxes of another colour.
  HBRUSH backgroundBrush();

  os::CBrush nullBrush_;
  os::HBRUSH background_ = 0;
  COLORREF backgroundColor_ = 0;
  RECT target_{0, 0, 0, 0};
  bool stretched_ = false;
  std::map<HWND, os::HBRUSH> brushes_;
};

std::unique_ptr<SkinPainter> createSkinPainter();

}  // namespace zet::ui

// Adapting dialogs to the screen: scaling children to a screen that is not
// one of the standard sizes, moving controls to the template rectangles of
// a new screen type after a rotation, and a redraw lock for changes made in
// several steps.
#pragma once

#include "os/ui/dialog/resource_module.h"
#include "os/ui/types.h"

namespace zet::os {
class CWnd;
class CDialog;
}  // namespace zet::os

namespace zet::ui {

// Each coordinate multiplied by new/old (x by the widths, y by the heights), as MulDiv rounds.
os::RECT scaleRect(const os::RECT& rect, int newWidth, int oldWidth, int newHeight, int oldHeight);

// A child window's rectangle in its parent's client coordinates; empty when
// there is no such child.
os::RECT rectInClient(os::HWND parent, os::HWND child);

// Drop-down height of a combo box's list: 2 borders plus the items, or 200 when empty.
int comboDropDownHeight(int itemHeight, int itemCount, int border);

// Moves every child of the window to its rectangle scaled from `oldSize`
// to `newSize` (combo boxes and single-line edits keep their height, kind
// 13 keeps its size); nothing is repainted.
void scaleChildren(os::HWND window, os::SIZE newSize, os::SIZE oldSize);

// On a scalable display: scales the dialog's children to the target (the
// full screen below the soft-key bar unless `keepTop`) and moves the dialog
// there, then sends it 41833. `target` and `templateSize` may be null (the
// full screen; the dialog's client size). Nothing when the sizes agree.
void scaleDialogToScreen(os::HWND dialog, const os::RECT* target, const os::SIZE* templateSize, bool keepTop);

// makeOwnerFullScreen's scaling: the dialog's children from its template's
// pixel size to the whole screen, when the template has a height.
void scaleOwnerToScreen(os::CWnd* dialog);

// The first row a full-screen dialog's content may use: below the soft-key
// bar's band across the top, with a small gap.
int contentTopBelowBar();

// A full-screen dialog on a screen of a standard size, whose template was
// laid out for `templateClient` pixels: its children are spread across the
// dialog's client area (x by the widths, y by the heights, so that the side
// margins stay even), and the content is moved down, and the rest squeezed
// to fit, when its first row would lie under the soft-key bar's band. The
// windows in `skip` (the soft keys) stay; combo boxes, single-line edits and
// pictures keep their height as in scaleChildren.
void fitTemplateBelowBar(os::HWND dialog, os::SIZE templateClient, const os::HWND* skip = nullptr,
                         int skipCount = 0);

// Moves the dialog's children to the rectangles they have in the template
// `templateId` of `instance` (null: the module the dialog came from), on a
// scalable display scaled to the dialog unless `scale` is false. The
// windows in `skip` (the soft keys) stay. False, with nothing changed, when
// the template cannot be made.
bool relayoutToTemplate(os::HWND dialog, os::HINSTANCE instance, uint32_t templateId, bool usesWholeScreen,
                        const os::HWND* skip = nullptr, int skipCount = 0, bool scale = true);

// While it lives, a visible window does not redraw; at its end redrawing
// is switched on again and the window is, by mode, 0 invalidated, 1
// invalidated and updated at once, 2 validated.
class RedrawLock {
 public:
  RedrawLock(os::HWND window, int mode);
  ~RedrawLock();
  RedrawLock(const RedrawLock&) = delete;
  RedrawLock& operator=(const RedrawLock&) = delete;

 private:
  os::HWND window_;
  int mode_;
  bool locked_ = false;
};

}  // namespace zet::ui

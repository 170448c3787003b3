/*
 * Fits a dialog's controls to the device's screen in one of three ways: scaling their present
 * rectangles, copying positions from a hidden dialog made from a template, or stretching the
 * content into the space below the soft key bar. All three measure controls in client coordinates
 * and hold back the size of some kinds, such as combo boxes, whose height does not follow the
 * scale. relayoutToTemplate uses scaleDialogToScreen on its hidden copy, and that in turn moves
 * the controls through scaleChildren. RedrawLock keeps a window from painting while such moves are
 * made.
 */
#include "tfUiUtils/layout.h"

#include <algorithm>
#include <vector>

#include "os/ui/controls/control_messages.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog.h"
#include "os/ui/classlib/dialog.h"
#include "os/ui/mul_div.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/shell_utils.h"
#include "tfUiUtils/soft_key_bar.h"

namespace zet::ui {
namespace {

int width(const os::RECT& r) { return r.right - r.left; }
int height(const os::RECT& r) { return r.bottom - r.top; }

void moveChild(os::HWND child, const os::RECT& r) {
  os::setWindowPos(child, 0, r.left, r.top, width(r), height(r), os::SWP_NOZORDER | os::SWP_NOACTIVATE);
}

// A picture static that is not centred keeps the size of its picture.
bool keepsPictureSize(os::HWND child) {
  const auto style = static_cast<os::DWORD>(os::getWindowLong(child, os::GWL_STYLE));
  return classifyControl(child) == kControlImage && (style & 0x20200) == 0;
}

}  // namespace

// Each corner is converted on its own from screen to client coordinates. A null child, or one
// whose rectangle cannot be read, gives an all-zero rectangle.
os::RECT rectInClient(os::HWND parent, os::HWND child) {
  os::RECT r{};
  if (!child || !os::getWindowRect(child, &r)) return os::RECT{};
  os::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  os::screenToClient(parent, &corners[0]);
  os::screenToClient(parent, &corners[1]);
  return os::RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Edges are scaled, not widths, so two controls that share an edge still share it after rounding:
// going from 240 to 320, an edge at 100 becomes 133 for both. The old sizes are divisors and must
// not be zero.
os::RECT scaleRect(const os::RECT& rect, int newWidth, int oldWidth, int newHeight, int oldHeight) {
  return os::RECT{os::mulDiv(rect.left, newWidth, oldWidth), os::mulDiv(rect.top, newHeight, oldHeight),
                  os::mulDiv(rect.right, newWidth, oldWidth), os::mulDiv(rect.bottom, newHeight, oldHeight)};
}

// An empty list still gets a height of 200. Otherwise five items of 20 with a border of 1 give 2 +
// 100 = 102.
int comboDropDownHeight(int itemHeight, int itemCount, int border) {
  if (itemCount <= 0) return 200;
  return 2 * border + itemHeight * itemCount;
}

// The position scales for each kind of control; only the size may be held back, as for single-line
// edits, which keep their height, and toolbars, which keep both dimensions. The moves do not
// redraw, so repainting is left to the caller.
void scaleChildren(os::HWND window, os::SIZE newSize, os::SIZE oldSize) {
  if (oldSize.cx <= 0 || oldSize.cy <= 0) return;
  for (os::HWND child : os::childWindows(window)) {
    const os::RECT before = rectInClient(window, child);
    os::RECT after = scaleRect(before, newSize.cx, oldSize.cx, newSize.cy, oldSize.cy);
    switch (classifyControl(child)) {
      case kControlComboBox:
        // The window system keeps a combo box's window at the height of its
        // field and the open list's height apart (the drop-down height the
        // device adds to the window, comboDropDownHeight, has no place here):
        // the field keeps its height.
        after.bottom = after.top + height(before);
        break;
      case kControlEdit:
        if (!(os::getWindowLong(child, os::GWL_STYLE) & os::ES_MULTILINE)) after.bottom = after.top + height(before);
        break;
      case kControlToolbar:
        after.right = after.left + width(before);
        after.bottom = after.top + height(before);
        break;
      default:
        break;
    }
    os::setWindowPos(child, 0, after.left, after.top, width(after), height(after),
                     os::SWP_NOZORDER | os::SWP_NOACTIVATE | os::SWP_NOREDRAW);
  }
}

// The old size is the one the controls are laid out for now: the template's if given, else the
// client area. With a target of 480 x 640, a bar of 40 and a template of 240 x 300, the new size
// is 480 x 600 and the controls double.
void scaleDialogToScreen(os::HWND dialog, const os::RECT* target, const os::SIZE* templateSize, bool keepTop) {
  if (!isScalableDisplay() || !os::isWindow(dialog)) return;
  os::RECT to = target ? *target : getFullScreenRect();
  if (!keepTop) to.top += softKeyBarHeight();
  const os::SIZE newSize{width(to), height(to)};
  os::SIZE oldSize;
  if (templateSize) {
    oldSize = *templateSize;
  } else {
    os::RECT client{};
    os::getClientRect(dialog, &client);
    oldSize = os::SIZE{width(client), height(client)};
  }
  // With equal sizes nothing more happens: the dialog is not moved to the target either, and no
  // message is sent.
  if (newSize.cx == oldSize.cx && newSize.cy == oldSize.cy) return;
  scaleChildren(dialog, newSize, oldSize);
  os::moveWindow(dialog, to.left, to.top, newSize.cx, newSize.cy, false);
  // Sent last, when the controls and the dialog already have their new places.
  os::sendMessage(dialog, 41833, 0, 0);
}

// Pairs the controls of the dialog with those of the scratch copy by their ids and moves each to
// its partner's place. Controls in the skip list, or with no partner, stay where they are. False
// means that nothing was moved: the window, module or template was not found, or the scratch could
// not be made.
bool relayoutToTemplate(os::HWND dialog, os::HINSTANCE instance, uint32_t templateId, bool usesWholeScreen,
                        const os::HWND* skip, int skipCount, bool scale) {
  if (!os::isWindow(dialog)) return false;
  if (!instance) instance = os::defaultResourceModule();
  const os::DialogResource* found = instance ? os::findDialogResource(instance, static_cast<int>(templateId)) : nullptr;
  if (!found) return false;
  // The scratch copy is never shown: it only lays the controls out.
  os::DialogResource hidden = *found;
  hidden.style &= ~os::WS_VISIBLE;
  const os::HWND scratch = os::createDialogIndirectParam(instance, hidden, dialog, nullptr, 0);
  if (!scratch) return false;

  // Its client area is put where the dialog's is, so that the screen
  // positions of its controls are those the dialog's should take.
  os::POINT dialogOrigin{0, 0}, scratchOrigin{0, 0};
  os::clientToScreen(dialog, &dialogOrigin);
  os::clientToScreen(scratch, &scratchOrigin);
  os::RECT scratchWindow{};
  os::getWindowRect(scratch, &scratchWindow);
  // The window is shifted by the distance between the two client origins, since frames may differ.
  // A scratch at 10,10 with its client at 13,30 goes to 97,60 when the dialog's client starts at
  // 100,80.
  os::POINT place{scratchWindow.left + dialogOrigin.x - scratchOrigin.x,
                  scratchWindow.top + dialogOrigin.y - scratchOrigin.y};
  // A child scratch is placed in the dialog's client coordinates.
  if (os::getWindowLong(scratch, os::GWL_STYLE) & os::WS_CHILD) os::screenToClient(dialog, &place);
  os::moveWindow(scratch, place.x, place.y, width(scratchWindow), height(scratchWindow), false);
  if (scale && isScalableDisplay()) {
    os::RECT target{};
    os::getWindowRect(dialog, &target);
    const os::SIZE pixels = getTemplatePixelSize(instance, templateId, scratch);
    // A template size of zero width counts as unknown, and the scratch's own client area is used
    // instead.
    scaleDialogToScreen(scratch, &target, pixels.cx ? &pixels : nullptr, usesWholeScreen);
  }

  for (os::HWND child : os::childWindows(dialog)) {
    // The scratch is created with the dialog as its parent, so it can turn up among the children.
    if (child == scratch || std::find(skip, skip + skipCount, child) != skip + skipCount) continue;
    const int id = os::getDlgCtrlID(child);
    // These ids mark controls without an identity of their own, such as static labels; several may
    // share one, so they cannot be paired.
    if (id == -1 || id == 0xFFFF) continue;
    const os::HWND model = os::getDlgItem(scratch, id);
    if (!model) continue;
    os::RECT r = rectInClient(dialog, model);
    const ControlKind kind = classifyControl(child);
    if (kind == kControlComboBox) {
      // The field keeps its height; the list's own height was set when the
      // combo box was made (see scaleChildren).
      r.bottom = r.top + height(rectInClient(dialog, child));
    } else if (keepsPictureSize(child)) {
      const os::RECT current = rectInClient(dialog, child);
      r.right = r.left + width(current);
      r.bottom = r.top + height(current);
    }
    moveChild(child, r);
    // The low word 0xFFFF is a start of -1, which removes the selection, so a disabled combo box
    // shows no highlighted text.
    if (kind == kControlComboBox && !os::isWindowEnabled(child)) os::sendMessage(child, os::CB_SETEDITSEL, 0, 0xFFFF);
  }
  // Only now, as the loop reads the positions from the scratch's living controls.
  os::destroyWindow(scratch);
  return true;
}

// The gap is 4 pixels at 96 dpi and grows with the density, to 8 at 192 dpi.
int contentTopBelowBar() { return softKeyBarHeight() + os::mulDiv(4, os::screenDpi(), 96); }

// Works in two passes, because the topmost row must be known before any control moves.
void fitTemplateBelowBar(os::HWND dialog, os::SIZE templateClient, const os::HWND* skip, int skipCount) {
  if (!os::isWindow(dialog) || templateClient.cx <= 0 || templateClient.cy <= 0) return;
  os::RECT client{};
  os::getClientRect(dialog, &client);
  std::vector<os::HWND> children;
  int top = templateClient.cy;
  for (os::HWND child : os::childWindows(dialog)) {
    if (std::find(skip, skip + skipCount, child) != skip + skipCount) continue;
    children.push_back(child);
    top = std::min(top, static_cast<int>(rectInClient(dialog, child).top));
  }
  // Besides leaving out content that starts below the template, this keeps the divisor
  // templateClient.cy - top positive.
  if (children.empty() || top >= templateClient.cy) return;
  const int bandBottom = contentTopBelowBar();
  if (client.right == templateClient.cx && client.bottom == templateClient.cy && top >= bandBottom) return;
  // The content from its first row down to the template's bottom maps onto
  // the client area from the scaled first row (at least below the band) down.
  const int newTop = std::max(os::mulDiv(top, client.bottom, templateClient.cy), bandBottom);
  // With a template height of 320, a first row at 20, a client height of 640 and a band ending at
  // 60, newTop is max(40, 60) = 60. Then 20 maps to 60, 170 to 350 and 320 to 640.
  const auto y = [&](int value) {
    return newTop + os::mulDiv(value - top, client.bottom - newTop, templateClient.cy - top);
  };
  const auto x = [&](int value) { return os::mulDiv(value, client.right, templateClient.cx); };
  for (os::HWND child : children) {
    const os::RECT before = rectInClient(dialog, child);
    os::RECT after{x(before.left), y(before.top), x(before.right), y(before.bottom)};
    const ControlKind kind = classifyControl(child);
    const bool singleLineEdit =
        kind == kControlEdit && !(os::getWindowLong(child, os::GWL_STYLE) & os::ES_MULTILINE);
    if (kind == kControlComboBox || singleLineEdit) after.bottom = after.top + height(before);
    if (keepsPictureSize(child)) {
      after.right = after.left + width(before);
      after.bottom = after.top + height(before);
    }
    os::setWindowPos(child, 0, after.left, after.top, width(after), height(after),
                     os::SWP_NOZORDER | os::SWP_NOACTIVATE | os::SWP_NOREDRAW);
  }
}

// A window that is not visible is left unlocked, because turning redraw on again with WM_SETREDRAW
// would make a hidden window visible.
RedrawLock::RedrawLock(os::HWND window, int mode) : window_(window), mode_(mode) {
  if (!os::isWindowVisible(window_)) return;
  os::sendMessage(window_, os::WM_SETREDRAW, 0, 0);
  locked_ = true;
}

// The window may have been destroyed during the lock, so it is checked again. Mode 0 leaves the
// repaint to the next paint message, mode 1 repaints at once with all children, and any other mode
// drops the pending paint.
RedrawLock::~RedrawLock() {
  if (!locked_ || !os::isWindow(window_)) return;
  os::sendMessage(window_, os::WM_SETREDRAW, 1, 0);
  switch (mode_) {
    case 0:
      os::invalidateRect(window_, nullptr, true);
      break;
    case 1:
      os::redrawWindow(window_, nullptr, os::RDW_INVALIDATE | os::RDW_ERASE | os::RDW_UPDATENOW | os::RDW_ALLCHILDREN);
      break;
    default:
      os::validateRect(window_, nullptr);
      break;
  }
}

}  // namespace zet::ui

namespace zet::ui {

// Does nothing for a null pointer, an object that is not a CDialog, a dialog without a window or a
// template whose size is unknown. The target is the full screen less the soft key bar.
void scaleOwnerToScreen(os::CWnd* dialog) {
  auto* owner = dynamic_cast<os::CDialog*>(dialog);
  if (!owner || !owner->m_hWnd) return;
  os::HINSTANCE module = owner->m_hResource ? owner->m_hResource : os::defaultResourceModule();
  const os::SIZE pixels = getTemplatePixelSize(module, owner->m_lpszTemplateName, owner->m_hWnd);
  if (pixels.cy <= 0) return;
  scaleDialogToScreen(owner->m_hWnd, nullptr, &pixels, false);
}

}  // namespace zet::ui

/*
 * Classifies the screen by its width in pixels and uses that type to choose resource ids, dialog
 * ids and a nominal size. The overloads without a type or size ask the system for the current
 * screen and pass it to the ones that take it. The id lookups fall back to the PPC entry for a
 * type they do not list. The remaining functions scale 96-dpi lengths and turn dialog template
 * units into pixels.
 */
#include "tfUiUtils/screen_type.h"

#include "os/ui/core/screen.h"
#include "os/ui/dialog/dialog.h"
#include "os/ui/mul_div.h"

namespace zet::ui {

// Height plays no part, and a width not listed, such as 480, counts as kScreenPpc. kScreenIc never
// results from here, so it takes effect only where a caller passes it explicitly.
uint32_t screenTypeForWidth(int width) {
  switch (width) {
    case 320:
      return kScreenQvga;
    case 640:
    case 800:
      return kScreenPpcWide;
    default:
      return kScreenPpc;
  }
}

uint32_t getScreenType() { return screenTypeForWidth(os::getSystemMetrics(os::SM_CXSCREEN)); }

const char* screenTypeName(uint32_t type) {
  switch (type) {
    case kScreenPpc:
      return "PPC";
    case kScreenQvga:
      return "QVGA";
    case kScreenIc:
      return "IC";
    case kScreenPpcWide:
      return "PPC Wide";
    default:
      return "";
  }
}

bool isLargeKeyScreen(uint32_t type) { return type == kScreenPpc || type == kScreenPpcWide; }
bool isLargeKeyScreen() { return isLargeKeyScreen(getScreenType()); }

// A triple has no entry for the wide type, which therefore shares the ppc id.
uint32_t selectByScreenType(const ResourceTriple& triple, uint32_t type) {
  switch (type) {
    case kScreenQvga:
      return triple.qvga;
    case kScreenIc:
      return triple.ic;
    default:
      return triple.ppc;
  }
}

uint32_t selectByScreenType(const ResourceTriple& triple) { return selectByScreenType(triple, getScreenType()); }

// The order of the entries is what dialogIdForScreen relies on; change both together.
DialogIdRecord makeDialogIdRecord(uint32_t ppc, uint32_t ppcWide, uint32_t qvga, uint32_t ic) {
  DialogIdRecord record;
  record.entries[0] = {1, ppc};
  record.entries[1] = {1, ppcWide};
  record.entries[2] = {1, qvga};
  record.entries[3] = {1, ic};
  return record;
}

DialogIdRecord makeDialogIdRecord(uint32_t id) { return makeDialogIdRecord(id, id, id, id); }

uint32_t dialogIdForScreen(const DialogIdRecord& record, uint32_t type) {
  switch (type) {
    case kScreenPpcWide:
      return record.entries[1].id;
    case kScreenQvga:
      return record.entries[2].id;
    case kScreenIc:
      return record.entries[3].id;
    default:
      return record.entries[0].id;
  }
}

uint32_t dialogIdForScreen(const DialogIdRecord& record) { return dialogIdForScreen(record, getScreenType()); }

// QVGA and IC give fixed sizes whatever the real screen is; other types give its current metrics.
os::SIZE getNominalScreenSize(uint32_t type) {
  if (type == kScreenQvga) return os::SIZE{320, 240};
  if (type == kScreenIc) return os::SIZE{1280, 800};
  return os::SIZE{os::getSystemMetrics(os::SM_CXSCREEN), os::getSystemMetrics(os::SM_CYSCREEN)};
}

os::SIZE getCurrentNominalScreenSize() { return getNominalScreenSize(getScreenType()); }

os::RECT getFullScreenRect() {
  return os::RECT{0, 0, os::getSystemMetrics(os::SM_CXSCREEN), os::getSystemMetrics(os::SM_CYSCREEN)};
}

// Only the product counts, so 320 by 240 and 240 by 320 both give 76800 and false, while 480 by
// 800 gives 384000 and true.
bool isScalableDisplay(int width, int height) {
  const long pixels = static_cast<long>(width) * height;
  return pixels != 76800 && pixels != 307200 && pixels != 614400;
}

// Asked afresh each time: the simulated screen changes size between tests,
// and a rotation keeps the pixel count anyway.
bool isScalableDisplay() {
  return isScalableDisplay(os::getSystemMetrics(os::SM_CXSCREEN), os::getSystemMetrics(os::SM_CYSCREEN));
}

LogicalDpi getLogicalDpi() {
  // Read once and kept for the life of the process, unlike isHighDpiScreen and scaleToDpi, which
  // ask each time.
  static const LogicalDpi dpi{os::screenDpi(), os::screenDpi()};
  return dpi;
}

bool isHighDpiScreen() { return os::screenDpi() >= 144; }

// For example, 10 pixels become 15 at 144 dpi.
int scaleToDpi(int pixelsAt96) { return os::mulDiv(pixelsAt96, os::screenDpi(), 96); }

// The size is in dialog units, and zero when there is no instance or no such template.
os::SIZE getTemplateSize(os::HINSTANCE instance, uint32_t dialogId) {
  os::SIZE size;
  if (!instance || !os::getDialogTemplateSize(instance, static_cast<int>(dialogId), &size)) return os::SIZE{};
  return size;
}

os::SIZE getTemplatePixelSize(os::HINSTANCE instance, uint32_t dialogId, os::HWND window) {
  const os::SIZE units = getTemplateSize(instance, dialogId);
  // A zero width is taken as a template that was not found. The conversion needs `window` because
  // dialog units depend on the dialog's font.
  if (units.cx == 0) return os::SIZE{};
  os::RECT rect{0, 0, units.cx, units.cy};
  if (!os::mapDialogRect(window, &rect)) return os::SIZE{};
  return os::SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace zet::ui

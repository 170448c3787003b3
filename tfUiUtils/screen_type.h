// The screen types the user interface keeps its layouts and resources for,
// chosen from the screen's width, the per-type choice of resource ids, and
// the screen's size, scalability and logical resolution.
#pragma once

#include <cstdint>

#include "os/ui/dialog/resource_module.h"
#include "os/ui/types.h"

namespace zet::ui {

enum ScreenType : uint32_t {
  kScreenPpc = 0,
  kScreenQvga = 1,
  kScreenIc = 2,
  kScreenPpcWide = 3,
};

// 320 gives QVGA, 640 and 800 PPC Wide, any other width PPC; IC is never
// chosen by the width.
uint32_t getScreenType();
// The rule itself, for a given width.
uint32_t screenTypeForWidth(int width);
// "PPC", "QVGA", "IC", "PPC Wide"; "" for an unknown type.
const char* screenTypeName(uint32_t type);

// Types 0 and 3 have the large soft keys and button margins.
bool isLargeKeyScreen(uint32_t type);
bool isLargeKeyScreen();

// Resource ids in the order {type 1, types 0 and 3, type 2}.
struct ResourceTriple {
  uint32_t qvga = 0;
  uint32_t ppc = 0;
  uint32_t ic = 0;
};

// Type 1 -> first, type 2 -> third, any other type -> second.
uint32_t selectByScreenType(const ResourceTriple& triple, uint32_t type);
uint32_t selectByScreenType(const ResourceTriple& triple);

// A dialog's template ids per screen type, 32 bytes: four pairs {present,
// id} in the order type 0, type 3, type 1, type 2.
struct DialogIdEntry {
  uint32_t present = 0;
  uint32_t id = 0;
};
struct DialogIdRecord {
  DialogIdEntry entries[4];
};
static_assert(sizeof(DialogIdRecord) == 32, "the record is four pairs of 32-bit words");

// A record with every pair present, the ids given in record order (types 0, 3, 1, 2).
DialogIdRecord makeDialogIdRecord(uint32_t ppc, uint32_t ppcWide, uint32_t qvga, uint32_t ic);
// One template for every type.
DialogIdRecord makeDialogIdRecord(uint32_t id);

// Type 0 -> first pair, 3 -> second, 1 -> third, 2 -> fourth; any other -> first.
uint32_t dialogIdForScreen(const DialogIdRecord& record, uint32_t type);
uint32_t dialogIdForScreen(const DialogIdRecord& record);

// The size a type is laid out for: the real screen for types 0 and 3,
// 320 x 240 for type 1, 1280 x 800 for type 2.
os::SIZE getNominalScreenSize(uint32_t type);
os::SIZE getCurrentNominalScreenSize();
// (0, 0, screen width, screen height).
os::RECT getFullScreenRect();

// True unless the screen has one of the standard pixel counts (76800,
// 307200, 614400): dialogs are then scaled to the whole screen.
bool isScalableDisplay();
bool isScalableDisplay(int width, int height);

struct LogicalDpi {
  int x = 0;
  int y = 0;
};

// The screen's dots per inch, read once.
LogicalDpi getLogicalDpi();

// Whether the screen has twice the usual dpi or near it (144 and more): its
// glyphs take the art drawn for 192 dpi. Asked of the screen each time.
bool isHighDpiScreen();
// A length meant for a 96-dpi screen, at the screen's dpi.
int scaleToDpi(int pixelsAt96);

// A template's size in dialog units; (0, 0) when the module has no such template.
os::SIZE getTemplateSize(os::HINSTANCE instance, uint32_t dialogId);
// That size in pixels of `window`'s dialog units; (0, 0) when the template has no width.
os::SIZE getTemplatePixelSize(os::HINSTANCE instance, uint32_t dialogId, os::HWND window);

}  // namespace zet::ui

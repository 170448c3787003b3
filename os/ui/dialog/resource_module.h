// Resource modules: named sets of dialog templates and images compiled into
// the program. The toolkit's and the wizard's ids collide, so every lookup
// names its module. Modules are written as .dlg and .png files and turned
// into the records below at build time (tools/dlgres, cmake/Resources.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/ui/gdi/gdi_types.h"

namespace zet::os {

// Dialog styles.
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;

// The screen types templates are laid out for: 0 portrait, 1 QVGA
// landscape, 2 large, 3 wide; -1 in a template serves every type.
constexpr int kAnyScreenType = -1;

constexpr uint32_t ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

struct DialogItemResource {
  const char16_t* className;
  const char16_t* text;
  int id;
  DWORD style;
  DWORD exStyle;
  // Dialog units.
  int16_t x, y, cx, cy;
  // An image of the module shown by the control (0: none).
  int imageId;
};

struct DialogResource {
  int id;
  int screenType;
  const char16_t* caption;
  DWORD style;
  DWORD exStyle;
  int16_t x, y, cx, cy;
  int16_t pointSize;
  int16_t weight;
  const char16_t* face;
  const DialogItemResource* items;
  size_t itemCount;
};

struct ImageResource {
  int id;            // 0 for images known by name only
  const char* name;  // the file's stem
  const uint8_t* png;
  size_t size;
};

struct ResourceModuleData {
  const char* name;
  const DialogResource* dialogs;
  size_t dialogCount;
  const ImageResource* images;
  size_t imageCount;
};

using HINSTANCE = const ResourceModuleData*;

// Called by the generated sources at start-up; a second module of the same
// name is refused.
bool registerResourceModule(const ResourceModuleData* module);
// The module of that name, null when none is linked in.
HINSTANCE findResourceModule(const char* name);

// The screen type of the current screen: 320 wide is 1, 640 or 800 wide 3,
// any other width 0.
int currentScreenType();

// The module's template of that id, preferring the variant for the current
// screen type; null when the module has none.
const DialogResource* findDialogResource(HINSTANCE module, int id);
// A template's size in dialog units; false (and 0, 0) when it is missing.
bool getDialogTemplateSize(HINSTANCE module, int id, SIZE* size);

// An image of the module as a 32-bit bitmap with its alpha (owned by the
// caller); null when missing or unreadable.
HBITMAP loadBitmap(HINSTANCE module, int id);
HBITMAP loadBitmap(HINSTANCE module, const char* name);
const ImageResource* findImageResource(HINSTANCE module, int id);

}  // namespace zet::os

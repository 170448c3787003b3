/*
 * Keeps a process-wide list of resource modules and looks things up in it: modules by name, dialog
 * templates by id and screen width, images by id or name. A module has to be registered before it
 * can be found by name; lookups inside it then read its tables directly, without the lock that
 * guards the list. Modules and templates are handed out as pointers to the registered data, which
 * must stay alive. Images are decoded from PNG on each load, so two loads give two bitmaps.
 */
#include "os/ui/dialog/resource_module.h"

#include <png.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "os/ui/core/screen.h"
#include "os/ui/gdi/gdi.h"

namespace zet::os {
namespace {

struct Registry {
  std::mutex lock;
  std::vector<const ResourceModuleData*> modules;
};

// Built on first use, so static initialisers of other sources can register in whatever order they
// run, and never deleted, so lookups still work during exit.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

struct PngReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  // `at` never passes `size`, so the subtraction cannot wrap. png_error does not return: it jumps
  // back to the setjmp in decodePng.
  if (count > reader->size - reader->at) png_error(png, "short image");
  std::memcpy(out, reader->data + reader->at, count);
  reader->at += count;
}

// Decodes to rows of RGBA; false for anything that is not a sound PNG.
bool decodePng(const uint8_t* data, size_t size, std::vector<uint8_t>* rgba, int* width, int* height) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  PngReader reader{data, size};
  std::vector<png_bytep> rows;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, readPngBytes);
  png_read_info(png, info);
  // These settings bring the various PNG kinds to 8-bit RGBA: palettes and low depths are
  // expanded, 16-bit samples cut to 8, grey made RGB, and opaque alpha added where there is none.
  // The row size of width * 4 below depends on it.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *width = static_cast<int>(png_get_image_width(png, info));
  *height = static_cast<int>(png_get_image_height(png, info));
  // Checked before the buffer is made, which caps it at 4096 * 4096 * 4 bytes, 64 MiB.
  if (*width <= 0 || *height <= 0 || *width > 4096 || *height > 4096) png_error(png, "bad size");
  rgba->assign(static_cast<size_t>(*width) * *height * 4, 0);
  rows.resize(static_cast<size_t>(*height));
  for (int y = 0; y < *height; ++y) rows[y] = rgba->data() + static_cast<size_t>(y) * *width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

HBITMAP bitmapFromPng(const ImageResource* image) {
  if (!image) return nullptr;
  std::vector<uint8_t> rgba;
  int width = 0;
  int height = 0;
  if (!decodePng(image->png, image->size, &rgba, &width, &height)) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows top-down, the order the PNG was decoded in.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = createDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return nullptr;
  // Blue, green, red, alpha, premultiplied, as the blending calls expect.
  auto* out = static_cast<uint8_t*>(bits);
  // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    out[i + 0] = static_cast<uint8_t>((rgba[i + 2] * a + 127) / 255);
    out[i + 1] = static_cast<uint8_t>((rgba[i + 1] * a + 127) / 255);
    out[i + 2] = static_cast<uint8_t>((rgba[i + 0] * a + 127) / 255);
    out[i + 3] = static_cast<uint8_t>(a);
  }
  return bitmap;
}

}  // namespace

bool registerResourceModule(const ResourceModuleData* module) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.lock);
  for (const ResourceModuleData* m : r.modules) {
    if (std::strcmp(m->name, module->name) == 0) return false;
  }
  r.modules.push_back(module);
  return true;
}

HINSTANCE findResourceModule(const char* name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.lock);
  for (const ResourceModuleData* m : r.modules) {
    if (name && std::strcmp(m->name, name) == 0) return m;
  }
  return nullptr;
}

int currentScreenType() {
  const int width = screenSize().cx;
  if (width == 320) return 1;
  if (width == 640 || width == 800) return 3;
  return 0;
}

const DialogResource* findDialogResource(HINSTANCE module, int id) {
  if (!module) return nullptr;
  const int type = currentScreenType();
  const DialogResource* found = nullptr;
  for (size_t i = 0; i < module->dialogCount; ++i) {
    const DialogResource& d = module->dialogs[i];
    if (d.id != id) continue;
    if (d.screenType == type) return &d;
    // Without an exact match a kAnyScreenType template beats the rest, else the first in the table
    // stands. On screen type 3, variants 1, 2 and -1 give -1, while 1 and 2 alone give 1.
    if (!found || d.screenType == kAnyScreenType) found = &d;
  }
  return found;
}

bool getDialogTemplateSize(HINSTANCE module, int id, SIZE* size) {
  const DialogResource* d = findDialogResource(module, id);
  *size = d ? SIZE{d->cx, d->cy} : SIZE{};
  return d != nullptr;
}

const ImageResource* findImageResource(HINSTANCE module, int id) {
  // Images known by name only share id 0, so a search for 0 would give an arbitrary one of them.
  if (!module || id == 0) return nullptr;
  for (size_t i = 0; i < module->imageCount; ++i) {
    if (module->images[i].id == id) return &module->images[i];
  }
  return nullptr;
}

HBITMAP loadBitmap(HINSTANCE module, int id) { return bitmapFromPng(findImageResource(module, id)); }

HBITMAP loadBitmap(HINSTANCE module, const char* name) {
  if (!module || !name) return nullptr;
  for (size_t i = 0; i < module->imageCount; ++i) {
    // Names must match exactly, case included; the first match in the table wins.
    if (std::strcmp(module->images[i].name, name) == 0) return bitmapFromPng(&module->images[i]);
  }
  return nullptr;
}

}  // namespace zet::os

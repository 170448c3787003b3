/*
 * Gives drawing tests a surface in ordinary memory: calls draw into it through a context, and the
 * result is read back as colours or written as PNG through cairo. One pixel array backs it all,
 * since the surface description points into it, the context is made from that description, and the
 * readers look at the same memory. Bitmaps with 32 bits per pixel are written straight from their
 * bits; others are first copied to a temporary canvas.
 */
#include "tests/os_ui/gdi_test_canvas.h"

#include <cairo.h>

#include <stdexcept>

namespace zet::test {

Canvas::Canvas(int width, int height, os::COLORREF background, os::POINT origin, std::vector<os::RECT> clip)
    : pixels_(size_t(width) * height) {
  surface_.data = reinterpret_cast<uint8_t*>(pixels_.data());
  surface_.width = width;
  surface_.height = height;
  surface_.stride = width * 4;
  // An empty clip list stands for the whole surface, not for nothing.
  if (clip.empty()) clip.push_back(os::RECT{0, 0, width, height});
  dc_ = os::createSurfaceDC(surface_, origin, clip);
  // COLORREF keeps red in its low byte, the surface in bits 16 to 23: RGB(1, 2, 3) becomes
  // 0xFF010203.
  uint32_t p = 0xFF000000u | uint32_t(os::GetRValue(background)) << 16 | uint32_t(os::GetGValue(background)) << 8 |
               os::GetBValue(background);
  std::fill(pixels_.begin(), pixels_.end(), p);
}

Canvas::~Canvas() { os::deleteSurfaceDC(dc_); }

os::COLORREF Canvas::at(int x, int y) const {
  uint32_t p = pixels_.at(size_t(y) * surface_.width + x);
  return os::RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
}

os::RECT Canvas::inkBounds(os::COLORREF background) const {
  // Starts inside out, so a canvas without ink returns right 0; otherwise right and bottom are
  // exclusive.
  os::RECT r{surface_.width, surface_.height, 0, 0};
  for (int y = 0; y < surface_.height; ++y)
    for (int x = 0; x < surface_.width; ++x)
      if (at(x, y) != background) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1);
        r.bottom = std::max(r.bottom, y + 1);
      }
  return r;
}

void Canvas::writePng(const std::string& path) const {
  cairo_surface_t* s = cairo_image_surface_create_for_data(surface_.data, CAIRO_FORMAT_RGB24, surface_.width,
                                                           surface_.height, surface_.stride);
  cairo_status_t status = cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + path);
}

void writeBitmapPng(os::HBITMAP bitmap, const std::string& path) {
  os::BITMAP info;
  if (!os::getObject(bitmap, sizeof info, &info)) throw std::runtime_error("not a bitmap");
  // ARGB32 keeps the alpha, which cairo takes as premultiplied; the RGB24 of writePng would drop
  // it.
  if (info.bmBitsPixel == 32 && info.bmBits) {
    cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(info.bmBits),
                                                             CAIRO_FORMAT_ARGB32, info.bmWidth, info.bmHeight,
                                                             info.bmWidthBytes);
    cairo_status_t status = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + path);
    return;
  }
  Canvas canvas(info.bmWidth, info.bmHeight);
  os::HDC memory = os::createCompatibleDC(canvas.dc());
  os::HGDIOBJ old = os::selectObject(memory, bitmap);
  os::bitBlt(canvas.dc(), 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, os::SRCCOPY);
  os::selectObject(memory, old);
  os::deleteDC(memory);
  canvas.writePng(path);
}

}  // namespace zet::test

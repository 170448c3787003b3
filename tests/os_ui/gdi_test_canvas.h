// A screen-like surface with a context drawing into it, for the drawing
// tests: pixels are read back as COLORREF and written as PNG for people.
#pragma once

#include <string>
#include <vector>

#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/surface_dc.h"

namespace zet::test {

class Canvas {
 public:
  Canvas(int width, int height, os::COLORREF background = os::RGB(255, 255, 255), os::POINT origin = {},
         std::vector<os::RECT> clip = {});
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  os::HDC dc() const { return dc_; }
  const os::Surface& surface() const { return surface_; }
  // Colour at surface coordinates.
  os::COLORREF at(int x, int y) const;
  // The smallest rectangle holding every pixel that is not `background`.
  os::RECT inkBounds(os::COLORREF background) const;
  void writePng(const std::string& path) const;

 private:
  std::vector<uint32_t> pixels_;
  os::Surface surface_;
  os::HDC dc_ = nullptr;
};

// A bitmap's pixels as PNG (32-bit bitmaps with their alpha).
void writeBitmapPng(os::HBITMAP bitmap, const std::string& path);

}  // namespace zet::test

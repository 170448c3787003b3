// The wizard's pictures over arbitrary bytes: a .bmp file (the input starts
// with "BM") through the bitmap loader, anything else through the JPEG
// decoder as the picture control and the banners load it, at a scale and
// with a clip the input's length chooses.
//
// A picture that both loaders accept can still be large: a few bytes of
// runs or a truncated JPEG stand for millions of pixels, which are drawn.
// Pictures of more than 64K pixels (but not so many that the
// loaders refuse them) are therefore only opened, which keeps every input
// fast without losing the refusal of larger ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_device.h"
#include "os/ui/gdi/gdi.h"
#include "tfUiUtils/jpeg_loader.h"

namespace {

using namespace zet;

constexpr int64_t kDrawnPixels = int64_t(1) << 16;

bool drawnTooLong(int64_t width, int64_t height) {
  const int64_t pixels = width * height;
  return pixels > kDrawnPixels && pixels <= os::kMaxPicturePixels;
}

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

void loadBitmap(const uint8_t* data, std::size_t size) {
  // The size the file's header declares (a 12-byte core header or a longer one).
  if (size >= 26) {
    const bool core = le32(data + 14) == 12;
    const int64_t width = core ? int64_t{le16(data + 18)} : int64_t{int32_t(le32(data + 18))};
    const int64_t height = core ? int64_t{le16(data + 20)} : int64_t{int32_t(le32(data + 22))};
    if (drawnTooLong(width < 0 ? -width : width, height < 0 ? -height : height)) return;
  }
  if (os::HBITMAP bitmap = os::loadBitmapFromMemory(data, size)) os::deleteObject(bitmap);
}

void loadJpeg(const uint8_t* data, std::size_t size) {
  ui::CJpegInterface jpeg;
  if (!jpeg.openMemory(data, size) || drawnTooLong(jpeg.imageWidth(), jpeg.imageHeight())) return;
  // The picture control's clip: its client area grown by 5 pixels on each side.
  const os::RECT clip{-5, -5, 245, 325};
  jpeg.loadImage(1 << (size & 3), size & 4 ? &clip : nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    loadBitmap(data, size);
  } else {
    loadJpeg(data, size);
  }
  return 0;
}

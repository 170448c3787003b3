// Bitmaps: compatible bitmaps, DIB sections whose rows the caller reaches,
// and .bmp files.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "os/device/device_root.h"
#include "os/last_error.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/gdi_internal.h"

namespace zet::os {

namespace {

// Larger bitmaps than this are refused rather than allocated: no screen or
// picture of the device comes near it.
constexpr int kMaxSide = 32767;
constexpr int64_t kMaxPixels = int64_t(1) << 26;
// The largest file such a picture can take, with room for the headers, the
// palette and a colour profile; a larger file is not read at all.
constexpr int64_t kMaxPictureFileBytes = kMaxPicturePixels * 4 + (int64_t(1) << 20);

bool validSize(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

int dibStrideOf(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

}  // namespace

BitmapObject::~BitmapObject() {
  if (surface) drawing().cairo_surface_destroy(surface);
}

BitmapObject* newBitmap(int width, int height, bool alpha) {
  auto* bitmap = new BitmapObject();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->hasAlpha = alpha;
  bitmap->surface =
      drawing().cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
  if (drawing().cairo_surface_status(bitmap->surface) != CAIRO_STATUS_SUCCESS) {
    delete bitmap;
    return nullptr;
  }
  // New bitmaps are black, opaque unless they carry alpha.
  if (!alpha) {
    drawing().cairo_surface_flush(bitmap->surface);
    uint8_t* data = drawing().cairo_image_surface_get_data(bitmap->surface);
    int stride = drawing().cairo_image_surface_get_stride(bitmap->surface);
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
      std::fill(row, row + width, 0xFF000000u);
    }
    drawing().cairo_surface_mark_dirty(bitmap->surface);
  }
  return bitmap;
}

void BitmapObject::pullFromDib() {
  if (!dibSeparate) return;
  drawing().cairo_surface_flush(surface);
  uint8_t* data = drawing().cairo_image_surface_get_data(surface);
  int stride = drawing().cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = dibBits + size_t(dibTopDown ? y : height - 1 - y) * dibStride;
    auto* dst = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    if (bitsPixel == 32) {
      std::memcpy(dst, src, size_t(width) * 4);
    } else {
      for (int x = 0; x < width; ++x, src += 3) dst[x] = 0xFF000000u | src[2] << 16 | src[1] << 8 | src[0];
    }
  }
  drawing().cairo_surface_mark_dirty(surface);
}

void BitmapObject::pushToDib() {
  if (!dibSeparate) return;
  drawing().cairo_surface_flush(surface);
  const uint8_t* data = drawing().cairo_image_surface_get_data(surface);
  int stride = drawing().cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    uint8_t* dst = dibBits + size_t(dibTopDown ? y : height - 1 - y) * dibStride;
    const auto* src = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    if (bitsPixel == 32) {
      std::memcpy(dst, src, size_t(width) * 4);
    } else {
      for (int x = 0; x < width; ++x, dst += 3) {
        dst[0] = uint8_t(src[x]);
        dst[1] = uint8_t(src[x] >> 8);
        dst[2] = uint8_t(src[x] >> 16);
      }
    }
  }
}

HBITMAP createCompatibleBitmap(HDC dc, int width, int height) {
  if (dc && !isLiveDC(dc)) {
    setLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!validSize(width, height)) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Always in the screen's colours: a compatible bitmap is for drawing what is shown.
  BitmapObject* bitmap = newBitmap(width, height, false);
  if (!bitmap) {
    setLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  registerObject(bitmap);
  return bitmap;
}

HBITMAP createDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset) {
  (void)offset;
  if (bits) *bits = nullptr;
  if (dc && !isLiveDC(dc)) {
    setLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!info || usage != DIB_RGB_COLORS || section) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || (h.biBitCount != 24 && h.biBitCount != 32) ||
      h.biCompression != BI_RGB || !validSize(h.biWidth, height)) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool topDown = h.biHeight < 0;
  // 32-bit pixels carry alpha for AlphaBlend, premultiplied as the device expects.
  BitmapObject* bitmap = newBitmap(h.biWidth, int(height), h.biBitCount == 32);
  if (!bitmap) {
    setLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bitmap->bitsPixel = h.biBitCount;
  bitmap->dibTopDown = topDown;
  if (h.biBitCount == 32 && topDown) {
    // Same layout as the surface: the caller writes the pixels drawn with.
    bitmap->dibBits = drawing().cairo_image_surface_get_data(bitmap->surface);
    bitmap->dibStride = drawing().cairo_image_surface_get_stride(bitmap->surface);
  } else {
    bitmap->dibStride = dibStrideOf(bitmap->width, h.biBitCount);
    bitmap->dibStore.assign(size_t(bitmap->dibStride) * bitmap->height, 0);
    bitmap->dibBits = bitmap->dibStore.data();
    bitmap->dibSeparate = true;
    bitmap->pullFromDib();
  }
  registerObject(bitmap);
  if (bits) *bits = bitmap->dibBits;
  return bitmap;
}

namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// A channel picked out by a bit mask, scaled to 0-255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (!mask) return;
    while (!((mask >> shift) & 1)) ++shift;
    max = mask >> shift;
  }
  uint8_t operator()(uint32_t v) const {
    return max ? uint8_t((uint64_t((v & mask) >> shift) * 255 + max / 2) / max) : 0;
  }
};

// Walks run-length pixels (bottom-up), handing each pixel inside the
// picture to put(x, y, index); pixels the runs skip are not handed. False
// when the runs leave the data.
template <class Put>
bool decodeRunLength(const uint8_t* p, const uint8_t* end, int bits, int width, int height, Put put) {
  int x = 0, y = height - 1;
  auto next = [&](unsigned index) {
    if (x < width && y >= 0) put(x, y, index);
    ++x;
  };
  while (end - p >= 2) {
    unsigned count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i) next(bits == 8 ? value : (i % 2 ? value & 0xF : value >> 4));
      continue;
    }
    if (value == 0) {
      x = 0, --y;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (end - p < 2) return false;
      x += p[0], y -= p[1];
      p += 2;
    } else {
      size_t bytes = bits == 8 ? value : (value + 1) / 2;
      size_t padded = (bytes + 1) & ~size_t(1);
      if (size_t(end - p) < bytes) return false;
      for (unsigned i = 0; i < value; ++i) next(bits == 8 ? p[i] : (i % 2 ? p[i / 2] & 0xF : p[i / 2] >> 4));
      p += std::min(padded, size_t(end - p));
    }
    if (y < 0) return true;
  }
  // Files that end without the end-of-bitmap mark are shown as far as they go.
  return true;
}

HBITMAP failLoad() {
  setLastError(ERROR_INVALID_DATA);
  return nullptr;
}

}  // namespace

HBITMAP loadBitmapFromMemory(const uint8_t* data, size_t size) {
  constexpr size_t kFileHeader = 14;
  if (!data || size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M') return failLoad();
  const uint8_t* info = data + kFileHeader;
  size_t headerSize = le32(info);
  if (headerSize < 12 || headerSize > size - kFileHeader) return failLoad();
  bool core = headerSize == 12;
  if (!core && headerSize < 40) return failLoad();
  int64_t width = core ? int64_t(le16(info + 4)) : int64_t(int32_t(le32(info + 4)));
  int64_t rawHeight = core ? int64_t(le16(info + 6)) : int64_t(int32_t(le32(info + 8)));
  int bits = int(le16(info + (core ? 10 : 14)));
  uint32_t compression = core ? BI_RGB : le32(info + 16);
  uint32_t colorsUsed = core ? 0 : le32(info + 32);
  bool topDown = rawHeight < 0;
  int64_t height = topDown ? -rawHeight : rawHeight;
  if (!validSize(width, height) || width * height > kMaxPicturePixels) return failLoad();

  // Where the masks, the palette and the pixels are.
  size_t tableAt = kFileHeader + headerSize;
  uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == BI_BITFIELDS) {
    if (bits != 16 && bits != 32) return failLoad();
    if (headerSize >= 52) {
      for (int i = 0; i < 3; ++i) masks[i] = le32(info + 40 + 4 * i);
      if (headerSize >= 56) masks[3] = le32(info + 52);
    } else {
      if (tableAt + 12 > size) return failLoad();
      for (int i = 0; i < 3; ++i) masks[i] = le32(data + tableAt + 4 * i);
      tableAt += 12;
    }
  } else if (compression == BI_RGB) {
    if (bits == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bits == 32) {
      masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0xFF000000;
    } else if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
      return failLoad();
    }
  } else if (!((compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4)) || topDown) {
    return failLoad();
  }
  bool runLength = compression == BI_RLE8 || compression == BI_RLE4;

  std::vector<uint32_t> palette;
  if (bits <= 8) {
    size_t maxColors = size_t(1) << bits;
    size_t count = colorsUsed ? colorsUsed : maxColors;
    if (count > maxColors) return failLoad();
    size_t entry = core ? 3 : 4;
    if (tableAt + count * entry > size) return failLoad();
    // Indices past the palette read as black rather than past its end.
    palette.assign(maxColors, 0xFF000000u);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = data + tableAt + i * entry;
      palette[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }

  // The file must hold every row it declares (runs are checked by a walk
  // over them) before the bitmap is made.
  size_t pixelsAt = le32(data + 10);
  size_t stride = size_t(dibStrideOf(int(width), bits));
  size_t lastRow = (size_t(width) * bits + 7) / 8;
  if (pixelsAt > size || (!runLength && (size - pixelsAt) < stride * size_t(height - 1) + lastRow)) return failLoad();
  const uint8_t* pixels = data + pixelsAt;
  const uint8_t* pixelsEnd = data + size;
  if (runLength && !decodeRunLength(pixels, pixelsEnd, bits, int(width), int(height), [](int, int, unsigned) {}))
    return failLoad();

  Channel red(masks[0]), green(masks[1]), blue(masks[2]), alphaChannel(masks[3]);
  // A stored pixel as alpha, red, green, blue (alpha 0 where it has none).
  auto pixelAt = [&](const uint8_t* row, int64_t x) -> uint32_t {
    if (bits <= 8) {
      size_t bit = size_t(x) * bits;
      return palette[(row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1)];
    }
    if (bits == 24) {
      const uint8_t* q = row + x * 3;
      return 0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    }
    uint32_t v = bits == 16 ? le16(row + x * 2) : le32(row + x * 4);
    uint8_t a = masks[3] ? alphaChannel(v) : 0;
    return uint32_t(a) << 24 | uint32_t(red(v)) << 16 | uint32_t(green(v)) << 8 | blue(v);
  };
  auto rowAt = [&](int64_t y) { return pixels + size_t(topDown ? y : height - 1 - y) * stride; };

  // A 32-bit file whose alpha is all zero was written without alpha.
  bool alpha = false;
  for (int64_t y = 0; bits == 32 && masks[3] && y < height && !alpha; ++y) {
    for (int64_t x = 0; x < width && !alpha; ++x) alpha = (pixelAt(rowAt(y), x) >> 24) != 0;
  }

  // The pixels go straight into the bitmap: the picture is held once.
  BitmapObject* bitmap = newBitmap(int(width), int(height), alpha);
  if (!bitmap) {
    setLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bitmap->bitsPixel = bits;
  drawing().cairo_surface_flush(bitmap->surface);
  uint8_t* surfaceData = drawing().cairo_image_surface_get_data(bitmap->surface);
  int surfaceStride = drawing().cairo_image_surface_get_stride(bitmap->surface);
  auto outRow = [&](int64_t y) { return reinterpret_cast<uint32_t*>(surfaceData + size_t(y) * surfaceStride); };
  if (runLength) {
    // Pixels the runs skip show the first colour of the palette.
    for (int64_t y = 0; y < height; ++y) std::fill(outRow(y), outRow(y) + width, palette[0]);
    decodeRunLength(pixels, pixelsEnd, bits, int(width), int(height),
                    [&](int x, int y, unsigned index) { outRow(y)[x] = palette[index]; });
  } else {
    for (int64_t y = 0; y < height; ++y) {
      const uint8_t* row = rowAt(y);
      uint32_t* dst = outRow(y);
      for (int64_t x = 0; x < width; ++x) {
        uint32_t p = pixelAt(row, x);
        if (!alpha) {
          dst[x] = p | 0xFF000000u;
          continue;
        }
        // Stored premultiplied, as AlphaBlend takes its per-pixel alpha.
        uint32_t a = p >> 24;
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        dst[x] = a << 24 | mul(p >> 16 & 0xFF) << 16 | mul(p >> 8 & 0xFF) << 8 | mul(p & 0xFF);
      }
    }
  }
  drawing().cairo_surface_mark_dirty(bitmap->surface);
  if (alpha) {
    bitmap->dibBits = surfaceData;
    bitmap->dibStride = surfaceStride;
  }
  registerObject(bitmap);
  return bitmap;
}

HBITMAP loadBitmapFromFile(const char16_t* devicePath) {
  if (!devicePath) return failLoad();
  std::string host = hostPathOf(devicePath);
  std::ifstream file(host, std::ios::binary | std::ios::ate);
  if (host.empty() || !file) {
    setLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  const std::streamoff size = file.tellg();
  if (size < 0 || size > kMaxPictureFileBytes) return failLoad();
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return failLoad();
  return loadBitmapFromMemory(bytes.data(), bytes.size());
}

}  // namespace zet::os

// Blits between contexts: BitBlt with its raster operations, nearest-
// neighbour StretchBlt, AlphaBlend and colour-keyed TransparentBlt. Each
// destination pixel inside the clip takes the source pixel nearest to it.
#include <cstring>

#include "os/last_error.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/gdi_internal.h"

namespace zet::os {

namespace {

// The source's pixels, copied aside when source and destination share memory
// so that an overlapping blit reads what was there before.
struct Source {
  const uint32_t* pixels = nullptr;
  int left = 0, top = 0, width = 0, height = 0;  // surface rectangle covered
  int stride = 0;
  bool hasAlpha = false;
  std::vector<uint32_t> copy;

  // The caller must first have contains() accept the point. x and y are surface coordinates, so
  // left and top are taken off before indexing, and a y above top would wrap to a huge size_t.
  uint32_t at(int x, int y) const { return pixels[size_t(y - top) * stride + (x - left)]; }
  bool contains(int x, int y) const { return x >= left && y >= top && x < left + width && y < top + height; }
};

// Clamps the wanted rectangle to the source surface and points out at its pixels. With x = -2, w =
// 10 and no origin, left is 0, right is 8 and the width is 8. False means nothing of the rectangle
// lies on the surface. In the copied case out.pixels points into out.copy, so a Source is filled
// in place and must not be copied by value afterwards.
bool sourceOf(HDC src, HDC dest, int x, int y, int w, int h, Source& out) {
  beginRawDraw(src);
  PixelTarget t = pixelTarget(src);
  int left = std::max(0, x + src->origin.x), top = std::max(0, y + src->origin.y);
  int right = std::min(t.width, x + src->origin.x + w), bottom = std::min(t.height, y + src->origin.y + h);
  out.hasAlpha = t.hasAlpha;
  out.left = left;
  out.top = top;
  out.width = std::max(0, right - left);
  out.height = std::max(0, bottom - top);
  if (out.width == 0 || out.height == 0) return false;
  // Surfaces are compared, not contexts. When they differ, the pixels are read in place, which
  // holds only while the source surface stays selected and unchanged during the blit.
  if (targetSurface(src) != targetSurface(dest)) {
    out.pixels = t.pixels + size_t(top) * t.stridePixels + left;
    out.stride = t.stridePixels;
    return true;
  }
  out.copy.resize(size_t(out.width) * out.height);
  // Rows are copied one by one because the surface's stride may exceed the width; the copy is
  // packed, so its stride is just the width.
  for (int row = 0; row < out.height; ++row)
    std::memcpy(&out.copy[size_t(row) * out.width], t.pixels + size_t(top + row) * t.stridePixels + left,
                size_t(out.width) * 4);
  out.pixels = out.copy.data();
  out.stride = out.width;
  return true;
}

// Calls fn(destination pixel, source pixel) for every destination pixel in
// the clip whose nearest source pixel exists.
template <typename Fn>
bool stretchPixels(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, Fn fn) {
  if (!isLiveDC(dest) || !isLiveDC(src)) {
    setLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Negative sizes are refused, not treated as mirroring, while a zero size counts as a successful
  // blit that draws nothing.
  if (w < 0 || h < 0 || sw < 0 || sh < 0) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return true;
  Source source;
  // A source rectangle wholly off its surface is not an error: the destination stays as it was.
  // This returns before beginRawDraw(dest), so no endRawDraw is owed.
  if (!sourceOf(src, dest, sx, sy, sw, sh, source)) return true;
  // This comes after sourceOf, which has already copied the pixels if both contexts share a
  // surface. The source gets no endRawDraw because it is only read.
  beginRawDraw(dest);
  PixelTarget t = pixelTarget(dest);
  int ox = x + dest->origin.x, oy = y + dest->origin.y;
  int srcX = sx + src->origin.x, srcY = sy + src->origin.y;
  forEachClipped(dest, ox, oy, ox + w, oy + h, [&](int x0, int y0, int x1, int y1) {
    for (int dy = y0; dy < y1; ++dy) {
      int j = dy - oy;
      // Maps the centre of destination row j to a source row in 64 bits, so large sizes do not
      // overflow. Enlarging 2 rows to 4 gives (2j+1)*2/8, that is 0, 0, 1, 1; shrinking 4 to 2
      // gives 1 and 3. As j stays below h, the result stays below sh. Columns use the same
      // formula.
      int py = srcY + (sh == h ? j : int((int64_t(2 * j + 1) * sh) / (2 * int64_t(h))));
      uint32_t* row = t.pixels + size_t(dy) * t.stridePixels;
      for (int dx = x0; dx < x1; ++dx) {
        int i = dx - ox;
        int px = srcX + (sw == w ? i : int((int64_t(2 * i + 1) * sw) / (2 * int64_t(w))));
        // Source pixels cut off by the surface edge are skipped, leaving the destination pixel
        // untouched rather than painting it black.
        if (source.contains(px, py)) fn(row[dx], source.at(px, py), source.hasAlpha, t.hasAlpha);
      }
    }
  });
  endRawDraw(dest);
  return true;
}

// The four operations named here ignore the source, so stretchBlt sends them to fillRop and src
// may then be null.
bool ropNeedsSource(DWORD rop) { return rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS && rop != PATCOPY; }

// The result of a raster operation on one pixel's colour bits.
bool applyRop(DWORD rop, uint32_t d, uint32_t s, uint32_t& out) {
  switch (rop) {
    case SRCCOPY: out = s; return true;
    case SRCPAINT: out = d | s; return true;
    case SRCAND: out = d & s; return true;
    case SRCINVERT: out = d ^ s; return true;
    case SRCERASE: out = s & ~d; return true;
    case NOTSRCCOPY: out = ~s; return true;
    case DSTINVERT: out = ~d; return true;
    case BLACKNESS: out = 0; return true;
    case WHITENESS: out = 0xFFFFFF; return true;
    default: return false;
  }
}

bool isKnownRop(DWORD rop) {
  uint32_t unused;
  // Asks applyRop with dummy pixels, so its switch remains the one list of operations. PATCOPY is
  // added by hand because it needs the brush, which applyRop has no access to.
  return rop == PATCOPY || applyRop(rop, 0, 0, unused);
}

// Raster operations that take no source: the destination's own pixels.
bool fillRop(HDC dest, int x, int y, int w, int h, DWORD rop) {
  if (!isLiveDC(dest)) return false;
  if (rop == PATCOPY) {
    RECT r{x, y, x + w, y + h};
    return fillRect(dest, r, dest->state.brush) != 0;
  }
  beginRawDraw(dest);
  PixelTarget t = pixelTarget(dest);
  int ox = x + dest->origin.x, oy = y + dest->origin.y;
  forEachClipped(dest, ox, oy, ox + w, oy + h, [&](int x0, int y0, int x1, int y1) {
    for (int dy = y0; dy < y1; ++dy) {
      uint32_t* row = t.pixels + size_t(dy) * t.stridePixels;
      for (int dx = x0; dx < x1; ++dx) {
        uint32_t out = 0;
        applyRop(rop, row[dx], 0, out);
        // The top byte is forced to opaque: DSTINVERT on an opaque pixel would otherwise turn its
        // alpha to zero.
        row[dx] = 0xFF000000u | (out & 0xFFFFFF);
      }
    }
  });
  endRawDraw(dest);
  return true;
}

uint32_t channel(uint32_t p, int shift) { return p >> shift & 0xFF; }

}  // namespace

bool stretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
  if (!isKnownRop(rop)) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Checked before any use of src, since stretchPixels rejects a null or stale source handle.
  if (!ropNeedsSource(rop)) return fillRop(dest, x, y, width, height, rop);
  return stretchPixels(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight,
                       [rop](uint32_t& d, uint32_t s, bool sourceAlpha, bool) {
                         uint32_t out = 0;
                         applyRop(rop, d, s, out);
                         // A copy keeps the source's alpha; other results are opaque.
                         uint32_t alpha = (rop == SRCCOPY && sourceAlpha) ? (s & 0xFF000000u) : 0xFF000000u;
                         d = alpha | (out & 0xFFFFFF);
                       });
}

bool bitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  return stretchBlt(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
}

bool alphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, BLENDFUNCTION blend) {
  if (blend.BlendOp != AC_SRC_OVER) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  uint32_t constant = blend.SourceConstantAlpha;
  bool perPixel = blend.AlphaFormat & AC_SRC_ALPHA;
  return stretchPixels(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight,
                       [=](uint32_t& d, uint32_t s, bool sourceAlpha, bool destAlpha) {
                         // With per-pixel alpha the source colours are already premultiplied by it.
                         uint32_t sa = (perPixel && sourceAlpha) ? channel(s, 24) : 255;
                         // Integer division rounds down. With an opaque source channel of 200,
                         // constant 128 and a destination channel of 100, a is 128, sc is 100, dc
                         // is 100*127/255 = 49, and the result is 149.
                         uint32_t a = sa * constant / 255;
                         uint32_t out = 0;
                         for (int shift = 0; shift <= 16; shift += 8) {
                           // The source colour is scaled by the constant only; multiplying by sa
                           // as well would apply the per-pixel alpha twice.
                           uint32_t sc = channel(s, shift) * constant / 255;
                           uint32_t dc = channel(d, shift) * (255 - a) / 255;
                           // The clamp matters when a source is not really premultiplied: its
                           // colour can exceed its alpha, and the sum would then spill into the
                           // next channel.
                           out |= std::min<uint32_t>(255, sc + dc) << shift;
                         }
                         uint32_t da = destAlpha ? channel(d, 24) : 255;
                         uint32_t alpha = std::min<uint32_t>(255, a + da * (255 - a) / 255);
                         d = alpha << 24 | out;
                       });
}

bool transparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                    int srcHeight, COLORREF transparent) {
  // Only the 24 colour bits are compared, so a source pixel matches the key whatever its alpha is.
  // Matching pixels leave the destination alone; the others are written opaque.
  uint32_t key = pixelOf(transparent) & 0xFFFFFF;
  return stretchPixels(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight,
                       [key](uint32_t& d, uint32_t s, bool, bool) {
                         if ((s & 0xFFFFFF) != key) d = 0xFF000000u | (s & 0xFFFFFF);
                       });
}

}  // namespace zet::os

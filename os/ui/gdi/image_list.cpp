/*
 * Keeps equal-sized images as separate pixel arrays and paints one of them onto a device context.
 * Adding or replacing cuts a bitmap into cells once and turns its mask, key colour or alpha into
 * the stored alpha byte, so drawing needs no second bitmap. A registry of live lists is searched
 * before a handle is followed, so a null or destroyed list makes a call fail with false, -1, 0 or
 * CLR_NONE. Drawing resolves default colours, clips to the context and composes straight into its
 * pixels between beginRawDraw and endRawDraw.
 */
#include "os/ui/gdi/image_list.h"

#include <mutex>

#include "os/last_error.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/gdi_internal.h"

namespace zet::os {

// Each image is cx x cy premultiplied pixels (0xAARRGGBB).
struct ImageList {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  COLORREF background = CLR_NONE;
  // Each inner vector holds exactly cx * cy pixels, row by row; its position here is the index
  // callers use.
  std::vector<std::vector<uint32_t>> images;
};

namespace {

constexpr int kHighlightColor = 13;

// Guards the registry of lists, not the contents of a list.
std::mutex listsLock;
std::vector<ImageList*>& liveLists() {
  // Never deleted, so the registry still exists while static objects are destroyed at exit.
  static auto* lists = new std::vector<ImageList*>();
  return *lists;
}

bool isLive(HIMAGELIST list) {
  std::lock_guard<std::mutex> lock(listsLock);
  return list && std::find(liveLists().begin(), liveLists().end(), list) != liveLists().end();
}

// The caller's own bits and cairo's pending drawing must both reach the surface memory before
// pixelAt reads it.
BitmapObject* bitmapOf(HBITMAP bitmap) {
  if (!isLiveObject(bitmap, GdiKind::Bitmap)) return nullptr;
  auto* b = static_cast<BitmapObject*>(bitmap);
  b->pullFromDib();
  drawing().cairo_surface_flush(b->surface);
  return b;
}

uint32_t pixelAt(const BitmapObject& b, int x, int y) {
  const uint8_t* data = drawing().cairo_image_surface_get_data(b.surface);
  // The stride counts bytes, so the row is found on the byte pointer before the cast. Callers keep
  // x and y in range.
  return reinterpret_cast<const uint32_t*>(data + size_t(y) * drawing().cairo_image_surface_get_stride(b.surface))[x];
}

// Cuts the bitmap into images; `transparent` says which pixels the mask takes out.
template <typename Transparent>
std::vector<std::vector<uint32_t>> cut(const ImageList& list, const BitmapObject& image, Transparent transparent) {
  std::vector<std::vector<uint32_t>> out;
  // Leftover columns are dropped: a 100 pixel wide bitmap with cx 32 gives 3 images and loses 4
  // columns.
  int count = image.width / list.cx;
  bool alpha = image.hasAlpha && (list.flags & ILC_COLOR32) == ILC_COLOR32;
  for (int n = 0; n < count; ++n) {
    // Starts fully transparent, so rows below a shorter bitmap stay that way.
    std::vector<uint32_t> pixels(size_t(list.cx) * list.cy, 0);
    for (int y = 0; y < std::min(list.cy, image.height); ++y)
      for (int x = 0; x < list.cx; ++x) {
        int sx = n * list.cx + x;
        uint32_t p = pixelAt(image, sx, y);
        // The colour is cleared along with the alpha, because drawing adds the stored colour even
        // where alpha is 0.
        if ((list.flags & ILC_MASK) && transparent(sx, y, p)) p = 0;
        else if (!alpha) p |= 0xFF000000u;
        pixels[size_t(y) * list.cx + x] = p;
      }
    out.push_back(std::move(pixels));
  }
  return out;
}

std::vector<std::vector<uint32_t>> cutWithMask(const ImageList& list, const BitmapObject& image, HBITMAP mask) {
  BitmapObject* m = mask ? bitmapOf(mask) : nullptr;
  return cut(list, image, [m](int x, int y, uint32_t) {
    // Mask coordinates run over the whole strip. Pixels beyond the mask, or without one, stay
    // opaque; the alpha byte is ignored because opaque black is 0xFF000000.
    return m && x < m->width && y < m->height && (pixelAt(*m, x, y) & 0xFFFFFF) != 0;
  });
}

uint32_t blendChannel(uint32_t p, int shift, uint32_t over, uint32_t weight) {
  // The weights add up to 255: 200 mixed with 100 at weight 128 is (200 * 127 + 100 * 128) / 255 =
  // 149.
  return ((p >> shift & 0xFF) * (255 - weight) + over * weight) / 255;
}

}  // namespace

HIMAGELIST imageListCreate(int cx, int cy, UINT flags, int initial, int grow) {
  (void)grow;
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096 || initial < 0) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* list = new ImageList();
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  // A capacity hint, capped at 1024; the new list still holds no images.
  list->images.reserve(size_t(std::min(initial, 1024)));
  std::lock_guard<std::mutex> lock(listsLock);
  liveLists().push_back(list);
  return list;
}

bool imageListDestroy(HIMAGELIST list) {
  {
    std::lock_guard<std::mutex> lock(listsLock);
    auto it = std::find(liveLists().begin(), liveLists().end(), list);
    if (!list || it == liveLists().end()) return false;
    liveLists().erase(it);
  }
  delete list;
  return true;
}

int imageListAdd(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  BitmapObject* b = bitmapOf(image);
  // isLive has to come before list->cx is read. The width test ensures that at least one image is
  // cut.
  if (!isLive(list) || !b || b->width < list->cx) return -1;
  int first = int(list->images.size());
  for (auto& pixels : cutWithMask(*list, *b, mask)) list->images.push_back(std::move(pixels));
  return first;
}

int imageListAddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  BitmapObject* b = bitmapOf(image);
  if (!isLive(list) || !b || b->width < list->cx) return -1;
  // Brings the key into pixel order without alpha: red, 0x0000FF as a COLORREF, becomes 0xFF0000.
  // Without ILC_MASK in the list, cut ignores it.
  uint32_t key = pixelOf(mask) & 0xFFFFFF;
  int first = int(list->images.size());
  for (auto& pixels : cut(*list, *b, [key](int, int, uint32_t p) { return (p & 0xFFFFFF) == key; }))
    list->images.push_back(std::move(pixels));
  return first;
}

bool imageListReplace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
  BitmapObject* b = bitmapOf(image);
  if (!isLive(list) || !b || b->width < list->cx || index < 0 || index >= int(list->images.size())) return false;
  // Just the first cell of the bitmap is used; front() is valid because the bitmap is at least cx
  // wide.
  list->images[size_t(index)] = std::move(cutWithMask(*list, *b, mask).front());
  return true;
}

bool imageListRemove(HIMAGELIST list, int index) {
  if (!isLive(list)) return false;
  if (index == -1) {
    list->images.clear();
    return true;
  }
  if (index < 0 || index >= int(list->images.size())) return false;
  // Later images move down by one, so indices held by callers shift.
  list->images.erase(list->images.begin() + index);
  return true;
}

int imageListGetImageCount(HIMAGELIST list) { return isLive(list) ? int(list->images.size()) : 0; }

bool imageListGetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!isLive(list)) return false;
  if (cx) *cx = list->cx;
  if (cy) *cy = list->cy;
  return true;
}

COLORREF imageListSetBkColor(HIMAGELIST list, COLORREF color) {
  if (!isLive(list)) return CLR_NONE;
  COLORREF old = list->background;
  // CLR_NONE is kept whole, since masking it would turn it into white.
  list->background = color == CLR_NONE ? CLR_NONE : color & 0xFFFFFF;
  return old;
}

COLORREF imageListGetBkColor(HIMAGELIST list) { return isLive(list) ? list->background : CLR_NONE; }

bool imageListDrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                     COLORREF foreground, UINT style) {
  if (!isLive(list) || !isLiveDC(dc) || index < 0 || index >= int(list->images.size())) return false;
  const std::vector<uint32_t>& image = list->images[size_t(index)];
  int width = dx > 0 ? std::min(dx, list->cx) : list->cx;
  int height = dy > 0 ? std::min(dy, list->cy) : list->cy;
  // Must precede the next test, as the list's own background may be CLR_NONE.
  if (background == CLR_DEFAULT) background = list->background;
  bool fillBehind = background != CLR_NONE && !(style & ILD_TRANSPARENT);
  // ILD_BLEND50 wins when both blend bits are set.
  uint32_t weight = (style & ILD_BLEND50) ? 128 : (style & ILD_BLEND25) ? 64 : 0;
  COLORREF blend = foreground == CLR_DEFAULT || foreground == CLR_NONE ? getSysColor(kHighlightColor) : foreground;
  uint32_t blendPixel = pixelOf(blend);
  uint32_t backPixel = pixelOf(background);

  beginRawDraw(dc);
  PixelTarget t = pixelTarget(dc);
  // The clip is in surface coordinates, so the origin is added here and taken off again when
  // indexing the image.
  int ox = x + dc->origin.x, oy = y + dc->origin.y;
  forEachClipped(dc, ox, oy, ox + width, oy + height, [&](int x0, int y0, int x1, int y1) {
    for (int sy = y0; sy < y1; ++sy) {
      uint32_t* row = t.pixels + size_t(sy) * t.stridePixels;
      const uint32_t* src = &image[size_t(sy - oy) * list->cx];
      for (int sx = x0; sx < x1; ++sx) {
        uint32_t p = src[sx - ox];
        uint32_t a = p >> 24;
        if (style & ILD_MASK) {
          // The mask alone: black where the image is, white where it is not.
          row[sx] = a ? 0xFF000000u : 0xFFFFFFFFu;
          continue;
        }
        if (weight && a) {
          // Blending mixes the (premultiplied) colour with the blend colour, keeping the coverage.
          uint32_t mixed = 0;
          // The blend colour is scaled by the pixel's alpha first, to match the premultiplied
          // image: 255 at alpha 128 counts as 128.
          for (int shift = 0; shift <= 16; shift += 8)
            mixed |= blendChannel(p, shift, (blendPixel >> shift & 0xFF) * a / 255, weight) << shift;
          p = a << 24 | mixed;
        }
        // Source over what lies beneath: channel 100 at alpha 128 over 200 gives 100 + 200 * 127 /
        // 255 = 199. The cap at 255 catches colours larger than their alpha.
        uint32_t under = fillBehind ? backPixel : row[sx];
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8)
          out |= std::min<uint32_t>(255, (p >> shift & 0xFF) + (under >> shift & 0xFF) * (255 - a) / 255) << shift;
        row[sx] = 0xFF000000u | out;
      }
    }
  });
  endRawDraw(dc);
  return true;
}

bool imageListDraw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  return imageListDrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

}  // namespace zet::os

// The drawing calls of the device screen, named as the device names them:
// device contexts, pens, brushes, fonts, bitmaps, regions, shapes, text and
// blits. Coordinates are logical (the context's origin is 0, 0); colours are
// COLORREF. Calls on a stale or unknown handle fail and draw nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/ui/gdi/gdi_types.h"

namespace zet::os {

// Device contexts.
HDC createCompatibleDC(HDC dc);  // a memory context; dc may be null (the screen)
bool deleteDC(HDC dc);
int saveDC(HDC dc);                 // the saved state's number, 0 on failure
bool restoreDC(HDC dc, int saved);  // a number from saveDC, or -1 for the last
HGDIOBJ selectObject(HDC dc, HGDIOBJ object);
HGDIOBJ getCurrentObject(HDC dc, UINT kind);  // OBJ_PEN...
COLORREF setTextColor(HDC dc, COLORREF color);
COLORREF getTextColor(HDC dc);
COLORREF setBkColor(HDC dc, COLORREF color);
COLORREF getBkColor(HDC dc);
int setBkMode(HDC dc, int mode);
int getBkMode(HDC dc);
int setPolyFillMode(HDC dc, int mode);
int getDeviceCaps(HDC dc, int index);
// The screen's dots per inch, as the window layer learns it from the device.
void setScreenDpi(int dpi);

constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;

// Objects.
HGDIOBJ getStockObject(int index);
bool deleteObject(HGDIOBJ object);
int getObject(HGDIOBJ object, int size, void* out);  // BITMAP or LOGFONT; bytes written
HPEN createPen(int style, int width, COLORREF color);
HBRUSH createSolidBrush(COLORREF color);
HBRUSH createPatternBrush(HBITMAP bitmap);

// System colours (indices 0-26 as the device numbers them) and their brushes.
COLORREF getSysColor(int index);
bool setSysColors(int count, const int* indices, const COLORREF* colors);
HBRUSH getSysColorBrush(int index);

// Shapes and lines.
int fillRect(HDC dc, const RECT& rect, HBRUSH brush);
int frameRect(HDC dc, const RECT& rect, HBRUSH brush);
bool rectangle(HDC dc, int left, int top, int right, int bottom);
bool roundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
bool ellipse(HDC dc, int left, int top, int right, int bottom);
bool polygon(HDC dc, const POINT* points, int count);
bool polyline(HDC dc, const POINT* points, int count);
bool moveToEx(HDC dc, int x, int y, POINT* previous);
bool lineTo(HDC dc, int x, int y);
bool drawFocusRect(HDC dc, const RECT& rect);
bool drawFrameControl(HDC dc, RECT& rect, UINT type, UINT state);
bool drawEdge(HDC dc, RECT& rect, UINT edge, UINT flags);
COLORREF getPixel(HDC dc, int x, int y);
COLORREF setPixel(HDC dc, int x, int y, COLORREF color);

// Fonts and text.
HFONT createFontIndirect(const LOGFONT& font);
bool getTextMetrics(HDC dc, TEXTMETRIC& metrics);
int drawText(HDC dc, const char16_t* text, int count, RECT& rect, UINT format);
bool textOut(HDC dc, int x, int y, const char16_t* text, int count);
bool extTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char16_t* text, UINT count,
                const int* dx);
bool getTextExtentPoint32(HDC dc, const char16_t* text, int count, SIZE& size);
bool getTextExtentExPoint(HDC dc, const char16_t* text, int count, int maxExtent, int* fit, int* dx,
                          SIZE& size);
// A table of the selected font's file (tag from fontTableTag; 0 is the whole
// file) from offset on: the size when buffer is null, else the bytes copied;
// GDI_ERROR when the font has no such table.
DWORD getFontData(HDC dc, DWORD table, DWORD offset, void* buffer, DWORD size);

// Bitmaps.
HBITMAP createCompatibleBitmap(HDC dc, int width, int height);
// A bitmap whose pixels the caller reaches at *bits: 24 or 32 bits, rows
// bottom-up for a positive height, top-down for a negative one, each row
// padded to 4 bytes.
HBITMAP createDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
// Picture files that declare more pixels than this are refused before
// anything is allocated: far more than any screen of a device shows, and
// such a file could make the wizard take hundreds of megabytes.
constexpr int64_t kMaxPicturePixels = int64_t(16) << 20;
// A .bmp file (1, 4, 8, 16, 24 or 32 bits) from a device path; null when the
// file is missing, not a bitmap this reader knows, or too large.
HBITMAP loadBitmapFromFile(const char16_t* devicePath);
HBITMAP loadBitmapFromMemory(const uint8_t* data, size_t size);

// Blits.
bool bitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
bool stretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop);
bool alphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, BLENDFUNCTION blend);
bool transparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                    int srcHeight, COLORREF transparent);

// Regions and clipping. Region coordinates are those of the context's origin.
HRGN createRectRgn(int left, int top, int right, int bottom);
HRGN createRectRgnIndirect(const RECT& rect);
int combineRgn(HRGN dest, HRGN first, HRGN second, int mode);
bool setRectRgn(HRGN region, int left, int top, int right, int bottom);
int getRgnBox(HRGN region, RECT& box);
bool ptInRegion(HRGN region, int x, int y);
bool offsetRgn(HRGN region, int dx, int dy);
int selectClipRgn(HDC dc, HRGN region);  // null removes the clip
int intersectClipRect(HDC dc, int left, int top, int right, int bottom);
int excludeClipRect(HDC dc, int left, int top, int right, int bottom);
int getClipBox(HDC dc, RECT& box);

}  // namespace zet::os

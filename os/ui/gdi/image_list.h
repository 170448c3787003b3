// Image lists: rows of same-sized images (with transparency from a mask, a
// key colour or their own alpha) drawn by index, plainly or blended.
#pragma once

#include "os/ui/gdi/gdi_types.h"

namespace zet::os {

struct ImageList;
using HIMAGELIST = ImageList*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;
constexpr UINT ILD_BLEND25 = 0x0002;
constexpr UINT ILD_BLEND50 = 0x0004;
constexpr UINT ILD_MASK = 0x0010;
constexpr UINT ILD_FOCUS = ILD_BLEND25;
constexpr UINT ILD_SELECTED = ILD_BLEND50;
constexpr UINT ILD_BLEND = ILD_BLEND50;

HIMAGELIST imageListCreate(int cx, int cy, UINT flags, int initial, int grow);
bool imageListDestroy(HIMAGELIST list);
// Adds the bitmap cut into images of the list's width; returns the first new index or -1.
// Mask pixels that are not black are transparent (lists made with ILC_MASK).
int imageListAdd(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As imageListAdd, with the pixels of colour `mask` transparent.
int imageListAddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
bool imageListReplace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
bool imageListRemove(HIMAGELIST list, int index);  // -1 removes all
int imageListGetImageCount(HIMAGELIST list);
bool imageListGetIconSize(HIMAGELIST list, int* cx, int* cy);
COLORREF imageListSetBkColor(HIMAGELIST list, COLORREF color);  // CLR_NONE: drawn transparent
COLORREF imageListGetBkColor(HIMAGELIST list);
bool imageListDraw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// dx, dy: the part drawn (0 for the whole image); background and blend
// colours (CLR_DEFAULT: the list's background, or the highlight colour).
bool imageListDrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                     COLORREF foreground, UINT style);

}  // namespace zet::os

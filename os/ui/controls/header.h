// "SysHeader32": the row of column titles above a report view. Titles can
// be tapped (with HDS_BUTTONS) and their dividers dragged or double-tapped;
// the owner may refuse a drag at its start.
#pragma once

#include "os/ui/controls/common_controls.h"
#include "os/ui/gdi/image_list.h"

namespace zet::os {

extern const char16_t* const WC_HEADER;

// Zero is the absence of a bit, so this style cannot be tested with a mask.
constexpr DWORD HDS_HORZ = 0x0000;
constexpr DWORD HDS_BUTTONS = 0x0002;
// Read when the layout is computed, where it makes the height 0.
constexpr DWORD HDS_HIDDEN = 0x0008;

constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
constexpr UINT HDM_LAYOUT = HDM_FIRST + 5;
constexpr UINT HDM_HITTEST = HDM_FIRST + 6;
constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;
constexpr UINT HDM_SETIMAGELIST = HDM_FIRST + 8;
constexpr UINT HDM_GETIMAGELIST = HDM_FIRST + 9;
constexpr UINT HDM_INSERTITEMW = HDM_FIRST + 10;
constexpr UINT HDM_GETITEMW = HDM_FIRST + 11;
constexpr UINT HDM_SETITEMW = HDM_FIRST + 12;

// Mask bits for HDITEM; they can be combined, and a field whose bit is missing is neither read nor
// written.
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_LPARAM = 0x0008;
constexpr UINT HDI_IMAGE = 0x0020;
constexpr UINT HDI_ORDER = 0x0080;

constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
// Mask with this before comparing the alignment, since left is 0 and the other format bits share
// the same value.
constexpr int HDF_JUSTIFYMASK = 0x0003;
constexpr int HDF_IMAGE = 0x0800;
constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;
constexpr int HDF_STRING = 0x4000;

// The values are separate bits, but the control's hit test reports exactly one of them.
constexpr UINT HHT_NOWHERE = 0x0001;
constexpr UINT HHT_ONHEADER = 0x0002;
constexpr UINT HHT_ONDIVIDER = 0x0004;

// Notifications: the control sends the wide ones; the narrow numbers are
// here for owners that handle both.
constexpr UINT HDN_FIRST = 0u - 300;
// Codes count down from HDN_FIRST and wrap as unsigned numbers, so they must be compared as UINT.
constexpr UINT HDN_ITEMCHANGINGA = HDN_FIRST - 0;
constexpr UINT HDN_ITEMCHANGEDA = HDN_FIRST - 1;
constexpr UINT HDN_ITEMCLICKA = HDN_FIRST - 2;
constexpr UINT HDN_DIVIDERDBLCLICKA = HDN_FIRST - 5;
constexpr UINT HDN_BEGINTRACKA = HDN_FIRST - 6;
constexpr UINT HDN_ENDTRACKA = HDN_FIRST - 7;
constexpr UINT HDN_TRACKA = HDN_FIRST - 8;
constexpr UINT HDN_ITEMCHANGINGW = HDN_FIRST - 20;
constexpr UINT HDN_ITEMCHANGEDW = HDN_FIRST - 21;
constexpr UINT HDN_ITEMCLICKW = HDN_FIRST - 22;
constexpr UINT HDN_DIVIDERDBLCLICKW = HDN_FIRST - 25;
constexpr UINT HDN_BEGINTRACKW = HDN_FIRST - 26;
constexpr UINT HDN_ENDTRACKW = HDN_FIRST - 27;
constexpr UINT HDN_TRACKW = HDN_FIRST - 28;

struct HDITEM {
  UINT mask = 0;
  int cxy = 0;
  char16_t* pszText = nullptr;
  HBITMAP hbm = nullptr;
  // Capacity of the caller's buffer, used when text is fetched; text being set must end with a
  // zero instead.
  int cchTextMax = 0;
  int fmt = 0;
  LPARAM lParam = 0;
  int iImage = 0;
  int iOrder = 0;
};

struct NMHEADER {
  // Must stay first: the notification carries this member's address, and the owner casts it to the
  // whole structure.
  NMHDR hdr;
  int iItem = 0;
  int iButton = 0;
  // Null for HDN_ITEMCLICKW, so handlers must check the code before using it.
  HDITEM* pitem = nullptr;
};

// The caller fills the point and the control overwrites the rest.
struct HDHITTESTINFO {
  POINT pt;
  UINT flags = 0;
  int iItem = -1;
};

struct WINDOWPOS {
  HWND hwnd = 0;
  HWND hwndInsertAfter = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

// Both pointers are required. The rectangle is input and output: it comes back without the
// header's strip.
struct HDLAYOUT {
  RECT* prc = nullptr;
  WINDOWPOS* pwpos = nullptr;
};

bool registerHeaderClass();

}  // namespace zet::os

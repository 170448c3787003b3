// Drawing objects of the class library: owners of pens, brushes, fonts and
// bitmaps (deleted with the object unless detached), and device contexts,
// including the ones that pair themselves with beginPaint/endPaint,
// getDC/releaseDC and getWindowDC.
#pragma once

#include "os/ui/core/paint.h"
#include "os/ui/dialog/resource_module.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/classlib/runtime_class.h"

namespace zet::os {

// Wraps drawing handles and device contexts so that C++ scope ends their use. The creating methods
// of pens, brushes, fonts and bitmaps pass a fresh handle through own, which replaces the one
// held. CDC forwards drawing calls to its handle, and the derived contexts differ only in how they
// get and give back that handle. Copying CGdiObject and CDC is disabled, since two objects holding
// one handle would both release it.
class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)

 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  ~CGdiObject() override { DeleteObject(); }

  HGDIOBJ m_hObject = nullptr;

  bool Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  bool DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  int GetObject(int size, void* out) const { return getObject(m_hObject, size, out); }
  bool CreateStockObject(int index) { return Attach(getStockObject(index)); }

 protected:
  // Stock objects are shared; only what this object made is deleted.
  bool m_owned = false;
  // The new handle already exists when this runs, so a failed creation returns false and the
  // previous object stays usable.
  bool own(HGDIOBJ object) {
    if (!Attach(object)) return false;
    m_owned = true;
    return true;
  }
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)

 public:
  CPen() = default;
  // A constructor cannot report failure; GetSafeHandle then gives null.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  bool CreatePen(int style, int width, COLORREF color) { return own(createPen(style, width, color)); }
  operator HPEN() const { return m_hObject; }
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)

 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  bool CreateSolidBrush(COLORREF color) { return own(createSolidBrush(color)); }
  // The brush takes its pattern from the bitmap; the handle passed in is not stored here.
  bool CreatePatternBrush(HBITMAP bitmap) { return own(createPatternBrush(bitmap)); }
  operator HBRUSH() const { return m_hObject; }
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)

 public:
  // A null description fails before anything is created, keeping the current font.
  bool CreateFontIndirect(const LOGFONT* font) { return font && own(createFontIndirect(*font)); }
  // Returns the byte count from getObject, so 0 means failure.
  int GetLogFont(LOGFONT* font) const { return GetObject(sizeof(LOGFONT), font); }
  operator HFONT() const { return m_hObject; }
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)

 public:
  bool LoadBitmap(HINSTANCE module, int id) { return own(zet::os::loadBitmap(module, id)); }
  bool LoadBitmap(HINSTANCE module, const char* name) { return own(zet::os::loadBitmap(module, name)); }
  // Pass a window or screen context for a colour bitmap: a fresh memory context holds a monochrome
  // one, and the result would match that.
  bool CreateCompatibleBitmap(HDC dc, int width, int height) {
    return own(createCompatibleBitmap(dc, width, height));
  }
  int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
  operator HBITMAP() const { return m_hObject; }
};

// Holds either a borrowed context or a memory context of its own. Only CreateCompatibleDC sets
// m_owned, and only an owned context is deleted.
class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)

 public:
  CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  // A memory context made here is deleted with the object.
  ~CDC() override;

  HDC m_hDC = nullptr;

  // Does not touch m_owned, so a context attached to a fresh object stays borrowed.
  bool Attach(HDC dc);
  HDC Detach();
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  bool CreateCompatibleDC(CDC* dc);
  bool DeleteDC();

  // Returns the replaced object in a wrapper kept by this context, or null when nothing was
  // selected.
  CGdiObject* SelectObject(CGdiObject* object);
  // Works on raw handles and leaves the wrappers alone; the caller keeps the returned handle to
  // select it back.
  HGDIOBJ SelectObject(HGDIOBJ object) { return selectObject(m_hDC, object); }
  CGdiObject* SelectStockObject(int index);
  int SaveDC() { return saveDC(m_hDC); }
  // Takes the number SaveDC returned; -1 means the most recently saved state.
  bool RestoreDC(int saved) { return restoreDC(m_hDC, saved); }
  COLORREF SetTextColor(COLORREF c) { return setTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return getTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return setBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return getBkColor(m_hDC); }
  int SetBkMode(int mode) { return setBkMode(m_hDC, mode); }
  int GetDeviceCaps(int index) const { return getDeviceCaps(m_hDC, index); }
  void FillRect(const RECT& r, CBrush* brush) { fillRect(m_hDC, r, brush ? brush->m_hObject : nullptr); }
  void FillSolidRect(const RECT& r, COLORREF color);
  void FrameRect(const RECT& r, CBrush* brush) { frameRect(m_hDC, r, brush ? brush->m_hObject : nullptr); }
  bool Rectangle(const RECT& r) { return rectangle(m_hDC, r.left, r.top, r.right, r.bottom); }
  // Gives the position before the move, so a caller can return to it.
  POINT MoveTo(int x, int y) {
    POINT previous;
    moveToEx(m_hDC, x, y, &previous);
    return previous;
  }
  bool LineTo(int x, int y) { return lineTo(m_hDC, x, y); }
  void DrawFocusRect(const RECT& r) { drawFocusRect(m_hDC, r); }
  // The rectangle is dereferenced, so it must not be null; the same holds for the pointers of
  // DrawText, GetTextMetrics and GetClipBox.
  bool DrawFrameControl(RECT* r, UINT type, UINT state) { return drawFrameControl(m_hDC, *r, type, state); }
  // With DT_CALCRECT nothing is drawn and the rectangle is resized to fit the text. A count of -1
  // means zero-terminated text.
  int DrawText(const char16_t* text, int count, RECT* r, UINT format) {
    return drawText(m_hDC, text, count, *r, format);
  }
  bool TextOut(int x, int y, const char16_t* text, int count) { return textOut(m_hDC, x, y, text, count); }
  SIZE GetTextExtent(const char16_t* text, int count) const {
    SIZE size;
    getTextExtentPoint32(m_hDC, text, count, size);
    return size;
  }
  bool GetTextMetrics(TEXTMETRIC* metrics) const { return getTextMetrics(m_hDC, *metrics); }
  // A null source suits only raster operations that read no source, such as PATCOPY or BLACKNESS.
  bool BitBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY, DWORD rop) {
    return bitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, srcX, srcY, rop);
  }
  // Source and target sizes are independent: a 16x16 source drawn into 32x32 doubles each side.
  bool StretchBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY, int srcWidth, int srcHeight,
                  DWORD rop) {
    return stretchBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, srcX, srcY, srcWidth, srcHeight,
                      rop);
  }
  COLORREF GetPixel(int x, int y) const { return getPixel(m_hDC, x, y); }
  // Clipping calls like this can only narrow the region; bracket them with SaveDC and RestoreDC to
  // get the wider one back.
  int IntersectClipRect(const RECT& r) { return intersectClipRect(m_hDC, r.left, r.top, r.right, r.bottom); }
  int ExcludeClipRect(const RECT& r) { return excludeClipRect(m_hDC, r.left, r.top, r.right, r.bottom); }
  int GetClipBox(RECT* r) const { return getClipBox(m_hDC, *r); }

 protected:
  bool m_owned = false;

 private:
  // Wrappers for the objects selectObject hands back.
  CGdiObject m_previous[4];
};

// Meant to live for one WM_PAINT handler: construction begins the painting and destruction ends
// it.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)

 public:
  explicit CPaintDC(class CWnd* wnd);
  ~CPaintDC() override;
  // Filled by beginPaint and handed back to endPaint, so leave it unchanged; rcPaint bounds the
  // area to redraw.
  PAINTSTRUCT m_ps;

 protected:
  // Kept from construction, so the closing call names the same window even if the CWnd has since
  // been detached.
  HWND m_hWnd = 0;
};

// A context of getDC or getWindowDC, released with the object.
class CReleasedDC : public CDC {
 public:
  ~CReleasedDC() override;

 protected:
  // `get` supplies the context for the window; a null wnd passes handle 0 to it.
  CReleasedDC(class CWnd* wnd, HDC (*get)(HWND));
  HWND m_hWnd = 0;
};

// Covers the client area only, with its origin at that area's top left corner.
class CClientDC : public CReleasedDC {
  DECLARE_DYNAMIC(CClientDC)

 public:
  explicit CClientDC(class CWnd* wnd) : CReleasedDC(wnd, getDC) {}
};

// Covers the whole window, including caption and borders.
class CWindowDC : public CReleasedDC {
  DECLARE_DYNAMIC(CWindowDC)

 public:
  explicit CWindowDC(class CWnd* wnd) : CReleasedDC(wnd, getWindowDC) {}
};

}  // namespace zet::os

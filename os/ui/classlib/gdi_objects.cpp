/*
 * Carries the handle bookkeeping of the drawing objects and device contexts. Selecting an object
 * parks the replaced handle in a wrapper inside the context, and those wrappers are emptied rather
 * than deleted. Window contexts obtain their handle in the constructor and return it in their own
 * destructor, before ~CDC runs.
 */
#include "os/ui/classlib/gdi_objects.h"

#include "os/ui/classlib/wnd.h"

namespace zet::os {

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

bool CGdiObject::Attach(HGDIOBJ object) {
  // Null is refused and leaves the held object in place; a valid handle replaces it after
  // DeleteObject.
  if (!object) return false;
  DeleteObject();
  m_hObject = object;
  return true;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  m_owned = false;
  return object;
}

bool CGdiObject::DeleteObject() {
  HGDIOBJ object = Detach();
  return object && deleteObject(object);
}

// The wrappers must be emptied here: their own destructors run after this body and would delete
// whatever they still hold.
CDC::~CDC() {
  // The objects a selection replaced belong to whoever selected them.
  for (CGdiObject& previous : m_previous) previous.Detach();
  if (m_owned) DeleteDC();
}

bool CDC::Attach(HDC dc) {
  if (!dc) return false;
  m_hDC = dc;
  return true;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  m_hDC = nullptr;
  m_owned = false;
  return dc;
}

bool CDC::CreateCompatibleDC(CDC* dc) {
  // Made before the old context is dropped, so a failure changes nothing and `dc` may be this very
  // object.
  HDC made = createCompatibleDC(dc ? dc->m_hDC : nullptr);
  if (!made) return false;
  if (m_owned) DeleteDC();
  m_hDC = made;
  m_owned = true;
  return true;
}

bool CDC::DeleteDC() {
  // Read first, because Detach clears the flag. A borrowed context is only let go, and the answer
  // is false.
  const bool owned = m_owned;
  HDC dc = Detach();
  return dc && owned && deleteDC(dc);
}

CGdiObject* CDC::SelectObject(CGdiObject* object) {
  if (!object) return nullptr;
  // Slot 3 takes whatever is not a CPen, CBrush or CFont, bitmaps included.
  int slot = 3;
  if (object->IsKindOf(RUNTIME_CLASS(CPen))) {
    slot = 0;
  } else if (object->IsKindOf(RUNTIME_CLASS(CBrush))) {
    slot = 1;
  } else if (object->IsKindOf(RUNTIME_CLASS(CFont))) {
    slot = 2;
  }
  // The handle is read before the slot changes, so a wrapper returned earlier can be passed back
  // in.
  HGDIOBJ old = selectObject(m_hDC, object->m_hObject);
  if (!old) return nullptr;
  // Not owned: the previous object belongs to whoever selected it.
  m_previous[slot].Detach();
  m_previous[slot].Attach(old);
  // The pointer belongs to this context, and its content changes with the next selection into the
  // same slot.
  return &m_previous[slot];
}

CGdiObject* CDC::SelectStockObject(int index) {
  CGdiObject stock;
  stock.CreateStockObject(index);
  CGdiObject* previous = SelectObject(&stock);
  // Without this the local object's destructor would delete the handle just selected.
  stock.Detach();
  return previous;
}

void CDC::FillSolidRect(const RECT& r, COLORREF color) {
  const COLORREF old = setBkColor(m_hDC, color);
  // No text is drawn; ETO_OPAQUE alone fills the rectangle with the background colour, which is
  // why that colour is swapped in and then put back.
  extTextOut(m_hDC, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  setBkColor(m_hDC, old);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : 0) { Attach(beginPaint(m_hWnd, &m_ps)); }

CPaintDC::~CPaintDC() {
  // Skipped when beginPaint gave no context, so the two calls stay paired.
  if (m_hDC) endPaint(m_hWnd, &m_ps);
  Detach();
}

CReleasedDC::CReleasedDC(CWnd* wnd, HDC (*get)(HWND)) : m_hWnd(wnd ? wnd->m_hWnd : 0) { Attach(get(m_hWnd)); }

CReleasedDC::~CReleasedDC() {
  if (m_hDC) releaseDC(m_hWnd, m_hDC);
  Detach();
}

}  // namespace zet::os

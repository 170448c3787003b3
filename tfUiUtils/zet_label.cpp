/*
 * Keeps the handle of a static's image in image_ so that the control can paint the bitmap itself.
 * With ownsImage_ set, a handle is deleted when another replaces it, when the window is destroyed
 * or in the destructor. The label below only records that a text was set.
 */
#include "tfUiUtils/zet_label.h"

#include "tfUiUtils/drawing.h"

namespace zet::ui {

IMPLEMENT_DYNAMIC(CZetStatic, CStatic)

BEGIN_MESSAGE_MAP(CZetStatic, CStatic)
ON_MESSAGE(os::WM_PAINT, OnPaintMessage)
ON_MESSAGE(os::STM_SETIMAGE, OnSetImage)
ON_MESSAGE(os::WM_DESTROY, OnDestroyMessage)
ON_MESSAGE(os::WM_ERASEBKGND, OnEraseBackground)
END_MESSAGE_MAP()

CZetStatic::~CZetStatic() {
  if (ownsImage_ && image_) os::deleteObject(image_);
}

LRESULT CZetStatic::OnPaintMessage(WPARAM, LPARAM) {
  // A static without an image of ours paints as the control does.
  if (!image_) return Default();
  os::CPaintDC dc(this);
  os::BITMAP info{};
  if (os::getObject(image_, sizeof info, &info) > 0) {
    drawBitmapTransparent(&dc, 0, 0, info.bmWidth, info.bmHeight, static_cast<os::HBITMAP>(image_), 100);
  }
  return 0;
}

LRESULT CZetStatic::OnSetImage(WPARAM, LPARAM lParam) {
  os::HGDIOBJ previous = image_;
  image_ = reinterpret_cast<os::HGDIOBJ>(lParam);
  const LRESULT result = Default();
  // Comes after Default() has passed on the new image; setting the same handle again must not
  // delete it.
  if (ownsImage_ && previous && previous != image_) os::deleteObject(previous);
  Invalidate(true);
  return result;
}

LRESULT CZetStatic::OnDestroyMessage(WPARAM, LPARAM) {
  if (image_) {
    // Clears the control's image without passing through OnSetImage, before the bitmap is deleted;
    // the null image_ then keeps the destructor from deleting it twice.
    DefWindowProc(os::STM_SETIMAGE, os::IMAGE_BITMAP, 0);
    if (ownsImage_) os::deleteObject(image_);
    image_ = nullptr;
  }
  return Default();
}

LRESULT CZetStatic::OnEraseBackground(WPARAM wParam, LPARAM) {
  const os::HWND parent = os::getParent(m_hWnd);
  if (!parent) return 1;
  const auto dc = reinterpret_cast<os::HDC>(wParam);
  // The parent chooses the brush, so the static matches its surroundings.
  const auto brush = reinterpret_cast<os::HBRUSH>(
      os::sendMessage(parent, os::WM_CTLCOLORSTATIC, wParam, static_cast<LPARAM>(m_hWnd)));
  if (brush) {
    RECT client;
    GetClientRect(&client);
    os::fillRect(dc, client, brush);
  }
  return 1;
}

IMPLEMENT_DYNAMIC(CZetLabel, CStatic)

BEGIN_MESSAGE_MAP(CZetLabel, CStatic)
ON_MESSAGE(os::WM_SETTEXT, OnSetTextMessage)
ON_MESSAGE(kMsgLabelTextSet, OnTextSetQuery)
END_MESSAGE_MAP()

LRESULT CZetLabel::OnSetTextMessage(WPARAM wParam, LPARAM) {
  if (wParam == 0) textSet_ = true;
  return Default();
}

}  // namespace zet::ui

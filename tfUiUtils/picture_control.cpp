#include "tfUiUtils/picture_control.h"

#include <algorithm>

#include "core/fs/file_operations.h"
#include "core/log.h"
#include "os/ui/controls/control_messages.h"
#include "tfUiUtils/page_bitmap.h"

namespace zet::ui {

using namespace os;

BEGIN_MESSAGE_MAP(CPictureCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CPictureCtrl::~CPictureCtrl() {
  if (m_hWnd && timerId_) KillTimer(timerId_);
  deleteBitmap();
}

// A picture may link to a document: it takes taps, which a plain label
// would let through to the page.
void CPictureCtrl::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  setWindowLong(m_hWnd, GWL_STYLE, getWindowLong(m_hWnd, GWL_STYLE) | SS_NOTIFY);
}

void CPictureCtrl::deleteBitmap() {
  if (bitmap_) deleteObject(bitmap_);
  bitmap_ = nullptr;
}

void CPictureCtrl::clearImages() { entries_.clear(); }

void CPictureCtrl::addImage(const CString& imagePath, const CString& link) { entries_.push_back({imagePath, link}); }

void CPictureCtrl::startSlideShow(uint32_t periodMs) {
  if (entries_.empty()) return;
  timerId_ = SetTimer(kSlideShowTimer, periodMs);
  paused_ = false;
  showNextImage();
}

void CPictureCtrl::showNextImage() {
  deleteBitmap();
  if (entries_.empty()) return;
  index_ = index_ + 1 >= entries_.size() ? 0 : index_ + 1;
  const CString& path = entries_[index_].imagePath;
  // A JPEG is cropped to the client area grown by 5 pixels on each side.
  RECT clip{};
  if (m_hWnd) GetClientRect(&clip);
  clip.left -= 5;
  clip.top -= 5;
  clip.right += 5;
  clip.bottom += 5;
  bitmap_ = loadPageBitmap(path, &clip);
  // The administrative log's plain lines. A file that is there but cannot
  // be shown is not called missing: the decoder logged its reason already.
  const char16_t* outcome = u" loaded";
  if (!bitmap_) outcome = core::pathExists(path) ? u" cannot be shown" : u" not found!";
  core::writeLog(core::kLogLevel, CString(u"File ") + path + outcome);
  if (!m_hWnd) return;
  Invalidate(false);
  if (CWnd* parent = GetParent()) parent->Invalidate(false);
}

int CPictureCtrl::OnEraseBkgnd(CDC*) { return 1; }

void CPictureCtrl::OnPaint() {
  CPaintDC dc(this);
  RECT client{};
  GetClientRect(&client);
  const int clientWidth = client.right - client.left;
  const int clientHeight = client.bottom - client.top;
  // The background is not erased first (no flicker between pictures): what
  // the picture leaves uncovered is filled here, in the static's colours.
  HBRUSH background = reinterpret_cast<HBRUSH>(
      sendMessage(getParent(m_hWnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC), m_hWnd));
  if (!background) background = getSysColorBrush(COLOR_BTNFACE);
  if (!bitmap_) {
    fillRect(dc.m_hDC, client, background);
    return;
  }
  BITMAP info{};
  getObject(bitmap_, sizeof(info), &info);
  // Centred along an axis where the picture is smaller, cropped from the
  // top-left corner where it is larger.
  const int x = info.bmWidth < clientWidth ? (clientWidth - info.bmWidth) / 2 : 0;
  const int y = info.bmHeight < clientHeight ? (clientHeight - info.bmHeight) / 2 : 0;
  const int width = std::min<int>(info.bmWidth, clientWidth);
  const int height = std::min<int>(info.bmHeight, clientHeight);
  const RECT picture{x, y, x + width, y + height};
  const RECT bands[] = {{0, 0, clientWidth, picture.top},
                        {0, picture.bottom, clientWidth, clientHeight},
                        {0, picture.top, picture.left, picture.bottom},
                        {picture.right, picture.top, clientWidth, picture.bottom}};
  for (const RECT& band : bands)
    if (band.right > band.left && band.bottom > band.top) fillRect(dc.m_hDC, band, background);
  HDC memory = createCompatibleDC(dc.m_hDC);
  HGDIOBJ old = selectObject(memory, bitmap_);
  bitBlt(dc.m_hDC, x, y, width, height, memory, 0, 0, SRCCOPY);
  selectObject(memory, old);
  deleteDC(memory);
}

void CPictureCtrl::OnTimer(uintptr_t id) {
  if (id != kSlideShowTimer) {
    Default();
    return;
  }
  if (paused_) return;
  // A single picture is loaded once, not again on every tick.
  if (bitmap_ && entries_.size() < 2) return;
  showNextImage();
}

void CPictureCtrl::OnLButtonDown(UINT, POINT) {
  if (index_ < entries_.size() && !entries_[index_].link.IsEmpty()) {
    CWnd* owner = GetOwner();
    if (!owner) owner = GetParent();
    openDocumentWithShell(entries_[index_].link, owner ? owner->m_hWnd : 0);
  }
  Default();
}

}  // namespace zet::ui

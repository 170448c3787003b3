#include "tfUiUtils/text_fit.h"

namespace zet::ui {

using namespace zet::os;

namespace {
constexpr char16_t kEllipsis = u'\u2026';

int widthOf(HDC dc, const CString& text) {
  SIZE size{0, 0};
  getTextExtentPoint32(dc, text.c_str(), text.GetLength(), size);
  return size.cx;
}
}  // namespace

CString fitTextWithEllipsis(HDC dc, const CString& text, int width) {
  if (widthOf(dc, text) <= width) return text;
  // Binary search on the kept length: widths grow with the length.
  int low = 0;
  int high = text.GetLength();
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    CString candidate = text.Left(mid);
    candidate += kEllipsis;
    if (widthOf(dc, candidate) <= width) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  CString fitted = text.Left(low);
  fitted += kEllipsis;
  return fitted;
}

void drawFittedText(HDC dc, const CString& text, const RECT& rect) {
  if (rect.right <= rect.left || text.IsEmpty()) return;
  const CString fitted = fitTextWithEllipsis(dc, text, rect.right - rect.left);
  RECT r = rect;
  drawText(dc, fitted.c_str(), fitted.GetLength(), r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_NOCLIP);
}

}  // namespace zet::ui

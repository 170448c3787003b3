#include "tfUiUtils/text_fit.h"

#include <algorithm>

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
  // A lone ellipsis tells nothing: a slot that narrow stays empty.
  if (fitted.GetLength() == 1 && text.GetLength() > 1) return;
  RECT r = rect;
  drawText(dc, fitted.c_str(), fitted.GetLength(), r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_NOCLIP);
}

std::vector<CString> fitCaptionLines(HDC dc, const CString& text, int width, int maxLines) {
  if (widthOf(dc, text) <= width) return {text};
  // The trailing "(...)" group, when the caption ends with one after a space.
  const int open = text.ReverseFind(u'(');
  const bool hasTail = open > 1 && text.Right(1) == u")" && text.Mid(open - 1, 1) == u" ";
  if (!hasTail) {
    // Two lines: broken at the last space that leaves a first line that fits.
    for (int space = maxLines >= 2 ? text.ReverseFind(u' ') : -1; space > 0;) {
      const CString first = text.Left(space);
      if (widthOf(dc, first) <= width) return {first, fitTextWithEllipsis(dc, text.Mid(space + 1), width)};
      space = first.ReverseFind(u' ');
    }
    return {fitTextWithEllipsis(dc, text, width)};
  }
  const CString head = text.Left(open - 1);
  const CString tail = text.Mid(open);
  if (maxLines >= 2) return {fitTextWithEllipsis(dc, head, width), fitTextWithEllipsis(dc, tail, width)};
  const CString spacedTail = u" " + tail;
  const int headWidth = width - widthOf(dc, spacedTail);
  // Not even a letter of the head and "…" fit beside the tail: cut the end.
  if (headWidth <= widthOf(dc, CString(u"W\u2026"))) return {fitTextWithEllipsis(dc, text, width)};
  return {fitTextWithEllipsis(dc, head, headWidth) + spacedTail};
}

void drawFittedCaption(HDC dc, const CString& text, const RECT& rect) {
  if (rect.right <= rect.left || text.IsEmpty()) return;
  SIZE line{0, 0};
  getTextExtentPoint32(dc, u"Ag", 2, line);
  const int lineHeight = std::max<int>(line.cy, 1);
  const int maxLines = (rect.bottom - rect.top) >= 2 * lineHeight + 4 ? 2 : 1;
  const std::vector<CString> lines = fitCaptionLines(dc, text, rect.right - rect.left, maxLines);
  if (lines.size() == 1) {
    drawFittedText(dc, lines.front(), rect);
    return;
  }
  const int total = lineHeight * static_cast<int>(lines.size());
  int top = rect.top + ((rect.bottom - rect.top) - total) / 2;
  for (const CString& one : lines) {
    RECT r{rect.left, top, rect.right, top + lineHeight};
    drawText(dc, one.c_str(), one.GetLength(), r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_NOCLIP);
    top += lineHeight;
  }
}

}  // namespace zet::ui

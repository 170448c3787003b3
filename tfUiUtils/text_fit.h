// Single-line texts cut to a width with a trailing ellipsis, measured in the
// font selected into the context.
#pragma once

#include "os/cstring.h"
#include "os/ui/gdi/gdi.h"

namespace zet::ui {

// The text itself when it fits; else its longest start that fits with
// "…" after it (just "…" when nothing does).
CString fitTextWithEllipsis(zet::os::HDC dc, const CString& text, int width);

// Draws a single line, vertically centred and left-aligned in `rect`, cut
// to the rectangle's width.
void drawFittedText(zet::os::HDC dc, const CString& text, const zet::os::RECT& rect);

}  // namespace zet::ui

// Single-line texts cut to a width with a trailing ellipsis, measured in the
// font selected into the context.
#pragma once

#include <vector>

#include "os/cstring.h"
#include "os/ui/gdi/gdi.h"

namespace zet::ui {

// The text itself when it fits; else its longest start that fits with
// "…" after it (just "…" when nothing does).
CString fitTextWithEllipsis(zet::os::HDC dc, const CString& text, int width);

// Draws a single line, vertically centred and left-aligned in `rect`, cut
// to the rectangle's width; nothing when not one character would show.
void drawFittedText(zet::os::HDC dc, const CString& text, const zet::os::RECT& rect);

// The lines a caption is shown on, at most `maxLines` (1 or 2), each no
// wider than `width`. A caption that fits stays on one line. A trailing
// part in parentheses ("Notes Installer (3/7)": the page position) is never
// cut: with two lines it takes the second line of its own, with one line
// the text before it is cut with "…" instead. A caption without one is
// broken at a space onto two lines where it may, else cut at its end.
std::vector<CString> fitCaptionLines(zet::os::HDC dc, const CString& text, int width, int maxLines);

// Draws a caption vertically centred and left-aligned in `rect` on as many
// lines (up to two) as the rectangle's height holds, as fitCaptionLines
// breaks it.
void drawFittedCaption(zet::os::HDC dc, const CString& text, const zet::os::RECT& rect);

}  // namespace zet::ui

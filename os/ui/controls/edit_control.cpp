// "Edit": single-line and multi-line text entry with selection, a caret,
// word wrap, vertical scrolling, the clipboard and one step of undo.
#include <algorithm>
#include <string>
#include <vector>

#include "os/ui/controls/clipboard.h"
#include "os/ui/controls/control_common.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"
#include "os/wide_text.h"

namespace zet::os::controls {
namespace {

constexpr size_t kDefaultLimit = 30000;
constexpr size_t kLargestLimit = 0x7FFFFFFE;
constexpr int kDefaultMargin = 2;
constexpr char16_t kDefaultPasswordChar = u'*';
constexpr int kWheelDelta = 120;
constexpr int kLinesPerWheel = 3;

// A run of units in EditState::text. Break units belong to no line, so "ab\r\ncd" gives {0, 2} and
// {4, 2}.
struct Line {
  size_t start = 0;
  size_t length = 0;  // without the line break
};

// The state of one edit window, made in WM_CREATE and deleted in WM_DESTROY. The lines are derived
// from the text, font, style and width, so a change to one of these must be followed by layout
// before lines are used again.
struct EditState {
  HFONT font = nullptr;
  std::u16string text;
  // The selection lies between anchor and caret, in either order, and is empty when they are
  // equal. The anchor is the end that stays put while the selection is extended.
  size_t anchor = 0;
  size_t caret = 0;
  size_t limit = kDefaultLimit;
  bool modified = false;
  char16_t passwordChar = kDefaultPasswordChar;
  int leftMargin = kDefaultMargin;
  int rightMargin = kDefaultMargin;
  int firstLine = 0;  // multi-line: the top line shown
  int scrollX = 0;    // single-line: pixels scrolled to the left
  bool focus = false;
  // Follows the Shift key through WM_KEYDOWN and WM_KEYUP; moveCaret reads it to choose between
  // moving and selecting.
  bool shift = false;
  // True from a button press until its release or the loss of the capture.
  bool tracking = false;
  bool canUndo = false;
  // A snapshot of the whole text before the last undoable edit, or after an undo the text that was
  // undone.
  std::u16string undoText;
  size_t undoCaret = 0;
  // Never empty, which lets lineOf and its callers index it without a check.
  std::vector<Line> lines{Line{}};
  int lineHeight = 1;
};

bool isMulti(DWORD style) { return style & ES_MULTILINE; }
bool isBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
size_t selStart(const EditState& st) { return std::min(st.anchor, st.caret); }
size_t selEnd(const EditState& st) { return std::max(st.anchor, st.caret); }

// What is drawn: the password character for each unit of a password edit.
std::u16string shown(const EditState& st, DWORD style) {
  if ((style & ES_PASSWORD) && !isMulti(style) && st.passwordChar) {
    // One mask character for each unit keeps the length equal, so offsets into the real text also
    // fit the masked text.
    return std::u16string(st.text.size(), st.passwordChar);
  }
  return st.text;
}

int textWidth(HWND hwnd, const EditState& st) {
  RECT client;
  getClientRect(hwnd, &client);
  return std::max(1, client.right - st.leftMargin - st.rightMargin);
}

int visibleLines(HWND hwnd, const EditState& st) {
  RECT client;
  getClientRect(hwnd, &client);
  // Counts whole lines only: a height of 100 with lines of 16 gives 6. The minimum of 1 keeps page
  // moves from standing still.
  return std::max(1, client.bottom / st.lineHeight);
}

// Where a wrapped line may end: after a space, or in a list of paths after
// a separator.
bool endsWrappedLine(DWORD style, char16_t c) {
  if (style & ES_PATHWRAP) return c == u'\\' || c == u'/';
  return c == u' ';
}

// Breaks the text into lines: at line breaks ("\r\n", "\n" or "\r"), and in
// a wrapping multi-line edit also at the last break that fits the width.
void layout(HWND hwnd, EditState& st) {
  const DWORD style = styleOf(hwnd);
  MeasureDC m(st.font);
  TEXTMETRIC tm;
  getTextMetrics(m.dc(), tm);
  // Kept at 1 or more because visibleLines and posFromPoint divide by it.
  st.lineHeight = std::max(1, static_cast<int>(tm.tmHeight));
  st.lines.clear();
  if (!isMulti(style)) {
    st.lines.push_back(Line{0, st.text.size()});
    return;
  }
  // An edit that can scroll sideways does not wrap, so its lines end only at line breaks.
  const bool wrap = !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
  const int width = textWidth(hwnd, st);
  const std::u16string& t = st.text;
  size_t pos = 0;
  while (true) {
    size_t end = pos;
    while (end < t.size() && !isBreak(t[end])) ++end;
    // One paragraph, pos..end, in as many lines as it takes.
    size_t start = pos;
    // Each pass asks how many units fit the width, cuts one line off the front of the paragraph
    // and goes on with the rest. The remainder that fits whole is added after the loop.
    while (wrap && end - start > 0) {
      int fit = 0;
      SIZE size;
      getTextExtentExPoint(m.dc(), t.c_str() + start, static_cast<int>(end - start), width, &fit, nullptr, size);
      if (static_cast<size_t>(fit) >= end - start) break;
      // Takes at least one unit, or a width narrower than a character would loop forever.
      size_t cut = start + std::max(fit, 1);
      // Searches back from the cut for a place to wrap. If 8 units of "hello world" fit, the cut
      // moves from 8 to 6, giving "hello " and "world". A word too long for the line has no such
      // place and is cut where it stops fitting.
      for (size_t i = cut; i > start + 1; --i) {
        if (endsWrappedLine(style, t[i - 1])) {
          cut = i;
          break;
        }
      }
      st.lines.push_back(Line{start, cut - start});
      start = cut;
    }
    // An empty paragraph is added too, so empty text has one line and text ending in a break has
    // an empty last line for the caret.
    st.lines.push_back(Line{start, end - start});
    if (end >= t.size()) break;
    // "\r\n" is skipped as a single break; otherwise it would add an extra empty line.
    pos = end + ((t[end] == u'\r' && end + 1 < t.size() && t[end + 1] == u'\n') ? 2 : 1);
  }
}

int lineOf(const EditState& st, size_t pos) {
  int line = 0;
  for (size_t i = 0; i < st.lines.size(); ++i) {
    if (st.lines[i].start <= pos) line = static_cast<int>(i);
  }
  return line;
}

// The caret's place in the line's own coordinates (before margins and scrolling).
int xInLine(const EditState& st, const std::u16string& text, const MeasureDC& m, size_t pos) {
  const Line& line = st.lines[lineOf(st, pos)];
  // A position inside the line break is measured as the end of the line.
  return m.width(text.c_str() + line.start, static_cast<int>(std::min(pos, line.start + line.length) - line.start));
}

size_t posInLine(const EditState& st, const std::u16string& text, const MeasureDC& m, int lineIndex, int x) {
  // An index outside the text is brought to the nearest line, so a click below the text lands on
  // the last one.
  const Line& line = st.lines[std::clamp(lineIndex, 0, static_cast<int>(st.lines.size()) - 1)];
  int previous = 0;
  for (size_t k = 1; k <= line.length; ++k) {
    const int w = m.width(text.c_str() + line.start, static_cast<int>(k));
    // The middle of each character decides which side of it is meant. With two characters ending
    // at 10 and 20, x = 14 gives the position between them and x = 15 the one after the second.
    if (x < (previous + w) / 2) return line.start + k - 1;
    previous = w;
  }
  return line.start + line.length;
}

int clientTop(HWND hwnd, const EditState& st) {
  if (isMulti(styleOf(hwnd))) return 0;
  RECT client;
  getClientRect(hwnd, &client);
  // Centres a single line: a height of 30 with a line of 16 starts at 7. A line taller than the
  // window starts at 0.
  return std::max(0, (client.bottom - st.lineHeight) / 2);
}

size_t posFromPoint(HWND hwnd, const EditState& st, POINT p) {
  const DWORD style = styleOf(hwnd);
  MeasureDC m(st.font);
  const std::u16string text = shown(st, style);
  const int line = isMulti(style) ? st.firstLine + std::max(0, p.y) / st.lineHeight : 0;
  // Removes the margin and adds the scrolled pixels, the reverse of what paint does to place text.
  return posInLine(st, text, m, line, p.x - st.leftMargin + st.scrollX);
}

void updateScrollBar(HWND hwnd, const EditState& st) {
  if (!(styleOf(hwnd) & WS_VSCROLL)) return;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // The range ends at the last line's index, so 20 lines give 0..19.
  si.nMax = static_cast<int>(st.lines.size()) - 1;
  si.nPage = static_cast<UINT>(visibleLines(hwnd, st));
  si.nPos = st.firstLine;
  setScrollInfo(hwnd, SB_VERT, &si, true);
}

// The path that keys, the wheel, the scroll bar and the caret use to change the top line. Callers
// may pass a line out of range, as it is clamped here.
void scrollToLine(HWND hwnd, EditState& st, int line) {
  const int highest = std::max(0, static_cast<int>(st.lines.size()) - visibleLines(hwnd, st));
  line = std::clamp(line, 0, highest);
  // With no movement there is no repaint and no EN_VSCROLL for the owner.
  if (line == st.firstLine) return;
  st.firstLine = line;
  updateScrollBar(hwnd, st);
  invalidateRect(hwnd, nullptr, true);
  notifyParent(hwnd, EN_VSCROLL);
}

// Relies on lines being up to date, so after a text change layout must run first.
void scrollCaretIntoView(HWND hwnd, EditState& st) {
  const DWORD style = styleOf(hwnd);
  if (isMulti(style)) {
    const int line = lineOf(st, st.caret);
    const int visible = visibleLines(hwnd, st);
    if (line < st.firstLine) scrollToLine(hwnd, st, line);
    else if (line >= st.firstLine + visible) scrollToLine(hwnd, st, line - visible + 1);
    return;
  }
  MeasureDC m(st.font);
  const int x = xInLine(st, shown(st, style), m, st.caret);
  const int width = textWidth(hwnd, st);
  int scroll = st.scrollX;
  if (x < scroll) scroll = std::max(0, x - width / 4);
  else if (x > scroll + width - 1) scroll = x - width + 1 + width / 4;
  if (scroll != st.scrollX) {
    st.scrollX = scroll;
    invalidateRect(hwnd, nullptr, true);
  }
}

// Finishes each change of the text. The lines are rebuilt first because the scrolling steps read
// them, and the owner is told last, so that it finds the new text and layout in place.
void changed(HWND hwnd, EditState& st) {
  layout(hwnd, st);
  const int highest = std::max(0, static_cast<int>(st.lines.size()) - visibleLines(hwnd, st));
  // Deleting lines can leave the top line past the end, so it is pulled back before the caret is
  // looked for.
  st.firstLine = std::min(st.firstLine, highest);
  scrollCaretIntoView(hwnd, st);
  // Needed even when nothing scrolled, since the number of lines may have changed.
  updateScrollBar(hwnd, st);
  invalidateRect(hwnd, nullptr, true);
  notifyParent(hwnd, EN_UPDATE);
  notifyParent(hwnd, EN_CHANGE);
}

// Must run before the text is altered. Each call overwrites the previous snapshot, which is why
// there is only one step.
void rememberUndo(EditState& st) {
  st.undoText = st.text;
  st.undoCaret = st.caret;
  st.canUndo = true;
}

// Puts text in place of the selection, as typing and pasting do: a
// single-line edit keeps the first line, and the text limit cuts the rest.
void replaceSelection(HWND hwnd, EditState& st, std::u16string insert, bool canUndo) {
  const DWORD style = styleOf(hwnd);
  if (!isMulti(style)) {
    const size_t lineEnd = std::find_if(insert.begin(), insert.end(), isBreak) - insert.begin();
    insert.resize(lineEnd);
  }
  const size_t a = selStart(st);
  const size_t b = selEnd(st);
  const size_t kept = st.text.size() - (b - a);
  // The selected units are about to go, so they count as room: a full edit with limit 10 and 3
  // units selected can take 3. Text already over the limit gives 0, where a plain subtraction
  // would wrap around.
  const size_t room = st.limit > kept ? st.limit - kept : 0;
  const bool truncated = insert.size() > room;
  if (truncated) insert.resize(room);
  // With nothing to insert or remove, the modified flag and the undo snapshot stay as they were,
  // though the owner still hears that the limit was hit.
  if (insert.empty() && a == b) {
    if (truncated) notifyParent(hwnd, EN_MAXTEXT);
    return;
  }
  if (canUndo) rememberUndo(st);
  st.text.replace(a, b - a, insert);
  st.anchor = st.caret = a + insert.size();
  st.modified = true;
  changed(hwnd, st);
  if (truncated) notifyParent(hwnd, EN_MAXTEXT);
}

// Text set by the owner is not a user's edit, so the modified flag and undo are reset. The text
// limit is not applied, as it only cuts what goes through replaceSelection. The owner still gets
// EN_UPDATE and EN_CHANGE from changed.
void setText(HWND hwnd, EditState& st, const char16_t* text) {
  st.text = text ? text : u"";
  st.anchor = st.caret = 0;
  st.firstLine = 0;
  st.scrollX = 0;
  st.modified = false;
  st.canUndo = false;
  changed(hwnd, st);
}

// One step back or forward, never into the middle of "\r\n".
size_t stepBack(const std::u16string& t, size_t pos) {
  if (pos == 0) return 0;
  // In "a\r\nb" a step back from 3 lands on 1, and stepForward from 1 lands on 3.
  if (pos >= 2 && t[pos - 1] == u'\n' && t[pos - 2] == u'\r') return pos - 2;
  return pos - 1;
}

size_t stepForward(const std::u16string& t, size_t pos) {
  if (pos >= t.size()) return t.size();
  if (t[pos] == u'\r' && pos + 1 < t.size() && t[pos + 1] == u'\n') return pos + 2;
  return pos + 1;
}

void moveCaret(HWND hwnd, EditState& st, size_t pos) {
  st.caret = std::min(pos, st.text.size());
  // Without Shift the anchor follows the caret and the selection collapses; with Shift it stays
  // and the selection grows or shrinks.
  if (!st.shift) st.anchor = st.caret;
  scrollCaretIntoView(hwnd, st);
  invalidateRect(hwnd, nullptr, false);
}

size_t verticalMove(const EditState& st, DWORD style, int lines) {
  MeasureDC m(st.font);
  const std::u16string text = shown(st, style);
  // The column is taken from the caret's present place on each move, so after crossing a short
  // line the caret goes on from that line's column.
  const int x = xInLine(st, text, m, st.caret);
  const int line = lineOf(st, st.caret) + lines;
  // Moving above the first line goes to the start of the text, and moving past the last goes to
  // its end.
  if (line < 0) return 0;
  if (line >= static_cast<int>(st.lines.size())) return st.text.size();
  return posInLine(st, text, m, line, x);
}

void eraseAround(HWND hwnd, EditState& st, bool forward) {
  if (st.anchor == st.caret) {
    // With no selection, one step is selected and then removed like any other, so a "\r\n" goes as
    // a whole. At either end of the text the step is empty and replaceSelection does nothing.
    st.anchor = forward ? stepForward(st.text, st.caret) : stepBack(st.text, st.caret);
  }
  replaceSelection(hwnd, st, u"", true);
}

void keyDown(HWND hwnd, EditState& st, UINT key) {
  const DWORD style = styleOf(hwnd);
  const bool readOnly = style & ES_READONLY;
  // Refers into st.lines, so it must not be used after anything that runs layout again. Moving the
  // caret does not.
  const Line& line = st.lines[lineOf(st, st.caret)];
  // A read-only box is read by scrolling it, not by moving a caret no one sees.
  if (readOnly && isMulti(style)) {
    const int page = visibleLines(hwnd, st);
    switch (key) {
      case VK_UP: scrollToLine(hwnd, st, st.firstLine - 1); return;
      case VK_DOWN: scrollToLine(hwnd, st, st.firstLine + 1); return;
      case VK_PRIOR: scrollToLine(hwnd, st, st.firstLine - page); return;
      case VK_NEXT: scrollToLine(hwnd, st, st.firstLine + page); return;
      default: break;
    }
  }
  switch (key) {
    case VK_SHIFT: st.shift = true; return;
    // With a selection and no Shift, the arrow only closes it at the near edge: for 2..5, Left
    // goes to 2 and Right to 5.
    case VK_LEFT: moveCaret(hwnd, st, !st.shift && st.anchor != st.caret ? selStart(st) : stepBack(st.text, st.caret)); return;
    case VK_RIGHT: moveCaret(hwnd, st, !st.shift && st.anchor != st.caret ? selEnd(st) : stepForward(st.text, st.caret)); return;
    case VK_HOME: moveCaret(hwnd, st, line.start); return;
    case VK_END: moveCaret(hwnd, st, line.start + line.length); return;
    case VK_UP:
    case VK_DOWN:
      if (isMulti(style)) moveCaret(hwnd, st, verticalMove(st, style, key == VK_UP ? -1 : 1));
      return;
    case VK_PRIOR:
    case VK_NEXT:
      if (isMulti(style)) {
        const int page = visibleLines(hwnd, st);
        moveCaret(hwnd, st, verticalMove(st, style, key == VK_PRIOR ? -page : page));
      }
      return;
    case VK_DELETE:
      if (!readOnly) eraseAround(hwnd, st, true);
      return;
    default: return;
  }
}

void copySelection(HWND hwnd, const EditState& st) {
  // Password text never reaches the clipboard. Leaving before emptyClipboard also keeps the
  // clipboard's contents when nothing is selected.
  if ((styleOf(hwnd) & ES_PASSWORD) || st.anchor == st.caret) return;
  if (!openClipboard(hwnd)) return;
  emptyClipboard();
  const std::u16string part = st.text.substr(selStart(st), selEnd(st) - selStart(st));
  setClipboardData(CF_UNICODETEXT, part.c_str());
  closeClipboard();
}

void paste(HWND hwnd, EditState& st) {
  if (!openClipboard(hwnd)) return;
  const auto* data = static_cast<const char16_t*>(getClipboardData(CF_UNICODETEXT));
  // The text is copied while the clipboard is open, since the data belongs to it. The edit waits
  // until after closing, so the owner's notifications do not run with the clipboard held.
  const std::u16string text = data ? data : u"";
  closeClipboard();
  if (!text.empty()) replaceSelection(hwnd, st, text, true);
}

void undo(HWND hwnd, EditState& st) {
  if (!st.canUndo) return;
  // Undoing twice redoes, as on the device.
  std::swap(st.text, st.undoText);
  // The caret is swapped with its text because an offset fits only the text it was taken from.
  // After "d" is typed behind "abc", undo gives "abc" with caret 3, and a second undo gives "abcd"
  // with caret 4.
  std::swap(st.caret, st.undoCaret);
  st.caret = std::min(st.caret, st.text.size());
  st.anchor = st.caret;
  st.modified = true;
  changed(hwnd, st);
}

void typeChar(HWND hwnd, EditState& st, char16_t c) {
  const DWORD style = styleOf(hwnd);
  const bool readOnly = style & ES_READONLY;
  // Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z come as control characters.
  switch (c) {
    case 3: copySelection(hwnd, st); return;
    case 22: if (!readOnly) paste(hwnd, st); return;
    // Cutting from a password edit does nothing, since the copy is refused and the text would be
    // lost.
    case 24: if (!readOnly) { copySelection(hwnd, st); if (!(style & ES_PASSWORD)) replaceSelection(hwnd, st, u"", true); } return;
    case 26: if (!readOnly) undo(hwnd, st); return;
    default: break;
  }
  // Everything below alters the text; only copying is open to a read-only edit.
  if (readOnly) return;
  if (c == VK_BACK) {
    eraseAround(hwnd, st, false);
    return;
  }
  if (c == u'\r') {
    // A typed line break is stored as two units, which stepBack and stepForward then treat as one.
    if (isMulti(style)) replaceSelection(hwnd, st, u"\r\n", true);
    return;
  }
  if (c < u' ') return;
  if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) return;
  if (style & ES_UPPERCASE) c = upperUnit(c);
  if (style & ES_LOWERCASE) c = lowerUnit(c);
  replaceSelection(hwnd, st, std::u16string(1, c), true);
}

void drawRun(HDC dc, int x, int y, int height, const char16_t* text, int count) {
  // The rectangle is far wider than a line needs, as the text is placed by its left edge alone.
  // DT_NOPREFIX draws an ampersand as itself.
  RECT r{x, y, x + 0x7FFF, y + height};
  drawText(dc, text, count, r, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
}

void paint(HWND hwnd, EditState& st) {
  PAINTSTRUCT ps;
  HDC dc = beginPaint(hwnd, &ps);
  if (!dc) return;
  const DWORD style = styleOf(hwnd);
  RECT client;
  getClientRect(hwnd, &client);
  const bool readOnly = style & ES_READONLY;
  const bool enabled = isWindowEnabled(hwnd);
  // A read-only or disabled edit asks for the colours of a static control, so the owner can give
  // it a different look.
  HBRUSH background = controlColors(hwnd, dc, readOnly || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  fillRect(dc, client, background);
  // Read after controlColors, which may have set the colour, so it can be put back after each
  // highlighted run.
  const COLORREF textColor = getTextColor(dc);
  HGDIOBJ oldFont = selectObject(dc, fontOr(st.font));
  setBkMode(dc, TRANSPARENT);
  MeasureDC m(st.font);
  const std::u16string text = shown(st, style);
  const bool showSelection = (st.focus || (style & ES_NOHIDESEL)) && st.anchor != st.caret;
  const size_t a = selStart(st);
  const size_t b = selEnd(st);
  const int first = isMulti(style) ? st.firstLine : 0;
  // One line more than fits whole is drawn, to fill the partly visible strip at the bottom.
  const int last = std::min(static_cast<int>(st.lines.size()), first + visibleLines(hwnd, st) + 1);
  const int left = st.leftMargin - st.scrollX;
  const int top = clientTop(hwnd, st);
  for (int i = first; i < last; ++i) {
    const Line& line = st.lines[i];
    const int y = top + (i - first) * st.lineHeight;
    const char16_t* start = text.c_str() + line.start;
    // The whole line is drawn in normal colours first; the selected part is then painted over it.
    drawRun(dc, left, y, st.lineHeight, start, static_cast<int>(line.length));
    if (!showSelection) continue;
    // Limits the selection to this line: units 3..8 on a line holding 5..9 highlight 5..8. A
    // selected line break has no width and shows nothing.
    const size_t from = std::max(a, line.start);
    const size_t to = std::min(b, line.start + line.length);
    if (from >= to) continue;
    const int x0 = left + m.width(start, static_cast<int>(from - line.start));
    const int x1 = left + m.width(start, static_cast<int>(to - line.start));
    fillRect(dc, RECT{x0, y, x1, y + st.lineHeight}, getSysColorBrush(COLOR_HIGHLIGHT));
    setTextColor(dc, getSysColor(COLOR_HIGHLIGHTTEXT));
    drawRun(dc, x0, y, st.lineHeight, text.c_str() + from, static_cast<int>(to - from));
    setTextColor(dc, textColor);
  }
  // The caret is part of the painting and not a separate window caret, so moving it has to
  // invalidate the window.
  if (st.focus && !readOnly) {
    const int line = lineOf(st, st.caret);
    if (line >= first && line < last) {
      const int x = left + xInLine(st, text, m, st.caret);
      const int y = top + (line - first) * st.lineHeight;
      fillRect(dc, RECT{x, y, x + 1, y + st.lineHeight}, getSysColorBrush(COLOR_WINDOWTEXT));
    }
  }
  selectObject(dc, oldFont);
  endPaint(hwnd, &ps);
}

void vscroll(HWND hwnd, EditState& st, UINT code) {
  const int page = visibleLines(hwnd, st);
  switch (code) {
    case SB_LINEUP: scrollToLine(hwnd, st, st.firstLine - 1); break;
    case SB_LINEDOWN: scrollToLine(hwnd, st, st.firstLine + 1); break;
    case SB_PAGEUP: scrollToLine(hwnd, st, st.firstLine - page); break;
    case SB_PAGEDOWN: scrollToLine(hwnd, st, st.firstLine + page); break;
    case SB_TOP: scrollToLine(hwnd, st, 0); break;
    // Goes past the last line on purpose; scrollToLine brings it back to the last full page.
    case SB_BOTTOM: scrollToLine(hwnd, st, static_cast<int>(st.lines.size())); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si;
      // Only the request code is passed in, so the thumb's place is read from the scroll bar.
      si.fMask = SIF_TRACKPOS;
      getScrollInfo(hwnd, SB_VERT, &si);
      scrollToLine(hwnd, st, si.nTrackPos);
      break;
    }
    default: break;
  }
}

LRESULT dialogCode(HWND hwnd, LPARAM lParam) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  const DWORD style = styleOf(hwnd);
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  // Return makes a new line only in a multi-line edit that asks for it.
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && isMulti(style) && (style & ES_WANTRETURN) &&
      !(style & ES_READONLY)) {
    // Asks the dialog to leave this Return to the edit instead of pressing its default button.
    code |= DLGC_WANTMESSAGE;
  }
  return code;
}

void mouse(HWND hwnd, EditState& st, UINT message, WPARAM wParam, LPARAM lParam) {
  // A press or drag on the scroll bar is handled there and must not move the caret.
  if (trackScrollBarInput(hwnd, message, wParam, lParam)) return;
  switch (message) {
    case WM_LBUTTONDOWN:
      if (getFocus() != hwnd) setFocus(hwnd);
      st.tracking = true;
      setCapture(hwnd);
      // Goes through moveCaret, so a click with Shift held extends the selection from the old
      // anchor.
      moveCaret(hwnd, st, posFromPoint(hwnd, st, pointOf(lParam)));
      break;
    case WM_MOUSEMOVE:
      if (!st.tracking) break;
      // Sets the caret directly, so the anchor stays where the button went down even without
      // Shift.
      st.caret = posFromPoint(hwnd, st, pointOf(lParam));
      scrollCaretIntoView(hwnd, st);
      invalidateRect(hwnd, nullptr, false);
      break;
    case WM_LBUTTONUP:
      if (!st.tracking) break;
      st.tracking = false;
      if (getCapture() == hwnd) releaseCapture();
      break;
    default: break;
  }
}

LRESULT lineIndex(const EditState& st, WPARAM wParam) {
  // A negative index asks for the line that holds the caret.
  const int line = static_cast<int>(static_cast<intptr_t>(wParam)) < 0 ? lineOf(st, st.caret) : static_cast<int>(wParam);
  if (line >= static_cast<int>(st.lines.size())) return -1;
  return static_cast<LRESULT>(st.lines[line].start);
}

}  // namespace

// Handles the messages of the "Edit" class by passing them to the functions above with the
// window's state. Before WM_CREATE and after WM_DESTROY there is no state, and messages go to
// defWindowProc.
LRESULT editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* st = stateOf<EditState>(hwnd);
  if (!st && message != WM_CREATE) return defWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CREATE: {
      st = new EditState;
      setState(hwnd, st);
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      st->text = cs && cs->lpszName ? cs->lpszName : u"";
      // Keeps only the first line of the initial text, as replaceSelection does for inserted text.
      if (!isMulti(styleOf(hwnd))) st->text.resize(std::find_if(st->text.begin(), st->text.end(), isBreak) - st->text.begin());
      layout(hwnd, *st);
      return 0;
    }
    case WM_DESTROY:
      // The slot is cleared before the state is deleted, so a later message finds null and not a
      // dangling pointer.
      setState(hwnd, nullptr);
      delete st;
      return 0;
    case WM_PAINT: paint(hwnd, *st); return 0;
    // Reports the background as erased, because paint fills the whole client area itself and a
    // separate erase would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      // A new width can move the wrap points, and a new height changes the scroll bar's page.
      layout(hwnd, *st);
      updateScrollBar(hwnd, *st);
      invalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_SETTEXT:
      setText(hwnd, *st, reinterpret_cast<const char16_t*>(lParam));
      return 1;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(st->text.size());
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char16_t*>(lParam);
      if (!buffer || wParam == 0) return 0;
      // The buffer size includes the ending zero, while the returned count does not: a size of 5
      // for "hello" copies and returns 4.
      const size_t n = std::min<size_t>(st->text.size(), wParam - 1);
      std::copy_n(st->text.data(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_SETFONT:
      // The font is only borrowed: the edit never deletes it, so it must outlive its use here.
      st->font = reinterpret_cast<HFONT>(wParam);
      layout(hwnd, *st);
      updateScrollBar(hwnd, *st);
      if (lParam) invalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE: invalidateRect(hwnd, nullptr, true); return 0;
    case WM_GETDLGCODE: return dialogCode(hwnd, lParam);
    case WM_SETFOCUS:
      st->focus = true;
      invalidateRect(hwnd, nullptr, false);
      notifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->focus = false;
      // The key may be released while another window has the focus, and that WM_KEYUP would not
      // arrive here.
      st->shift = false;
      invalidateRect(hwnd, nullptr, false);
      notifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN: keyDown(hwnd, *st, static_cast<UINT>(wParam)); return 0;
    case WM_KEYUP:
      if (wParam == VK_SHIFT) st->shift = false;
      return 0;
    case WM_CHAR: typeChar(hwnd, *st, static_cast<char16_t>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      // The second press of a double click arrives as its own message and is handled as a plain
      // press.
      mouse(hwnd, *st, message == WM_LBUTTONDBLCLK ? WM_LBUTTONDOWN : message, wParam, lParam);
      return 0;
    // The capture can be taken away without a button release, and the drag must end then too.
    case WM_CAPTURECHANGED: st->tracking = false; return 0;
    case WM_VSCROLL: vscroll(hwnd, *st, LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL:
      // The high word is signed: 120 scrolls up 3 lines and -240 scrolls down 6.
      scrollToLine(hwnd, *st, st->firstLine - static_cast<int16_t>(HIWORD(wParam)) / kWheelDelta * kLinesPerWheel);
      return 0;
    case WM_COPY: copySelection(hwnd, *st); return 0;
    case WM_CUT:
      if (styleOf(hwnd) & (ES_READONLY | ES_PASSWORD)) return 0;
      copySelection(hwnd, *st);
      replaceSelection(hwnd, *st, u"", true);
      return 0;
    case WM_CLEAR:
      if (!(styleOf(hwnd) & ES_READONLY)) replaceSelection(hwnd, *st, u"", true);
      return 0;
    case WM_PASTE:
      if (!(styleOf(hwnd) & ES_READONLY)) paste(hwnd, *st);
      return 0;
    case WM_UNDO:
    case EM_UNDO:
      undo(hwnd, *st);
      // Undo leaves canUndo as it was, so this also tells whether anything was undone.
      return st->canUndo ? 1 : 0;
    case EM_CANUNDO: return st->canUndo ? 1 : 0;
    case EM_EMPTYUNDOBUFFER: st->canUndo = false; return 0;
    case EM_GETSEL: {
      const auto a = static_cast<DWORD>(selStart(*st));
      const auto b = static_cast<DWORD>(selEnd(*st));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      // The packed result has 16 bits for each end, so an offset of 70000 is returned as 65535.
      // The pointers receive the full values.
      return static_cast<LRESULT>(MAKELPARAM(static_cast<uint16_t>(std::min<DWORD>(a, 0xFFFF)), static_cast<uint16_t>(std::min<DWORD>(b, 0xFFFF))));
    }
    case EM_SETSEL: {
      const auto start = static_cast<intptr_t>(wParam);
      const auto end = static_cast<intptr_t>(lParam);
      const size_t size = st->text.size();
      if (start < 0) {
        st->anchor = st->caret;  // -1 removes the selection
      } else {
        st->anchor = std::min(static_cast<size_t>(start), size);
        // A negative end means the end of the text, so 0 and -1 select everything. A start beyond
        // the end is kept as given, since selStart and selEnd sort the two.
        st->caret = end < 0 ? size : std::min(static_cast<size_t>(end), size);
      }
      // The view does not scroll to the new caret; EM_SCROLLCARET does that.
      invalidateRect(hwnd, nullptr, false);
      return 0;
    }
    case EM_REPLACESEL:
      // A null pointer inserts nothing and so deletes the selection. wParam decides whether the
      // edit can be undone.
      replaceSelection(hwnd, *st, lParam ? reinterpret_cast<const char16_t*>(lParam) : u"", wParam != 0);
      return 0;
    case EM_SCROLLCARET: scrollCaretIntoView(hwnd, *st); return 1;
    case EM_GETMODIFY: return st->modified ? 1 : 0;
    case EM_SETMODIFY: st->modified = wParam != 0; return 0;
    // Zero asks for the largest limit. Text already longer than a new limit is not shortened.
    case EM_LIMITTEXT: st->limit = wParam ? static_cast<size_t>(wParam) : kLargestLimit; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(st->limit);
    case EM_SETPASSWORDCHAR: {
      st->passwordChar = static_cast<char16_t>(wParam);
      const DWORD style = styleOf(hwnd);
      // The character and the style bit change together, since shown masks the text only when both
      // are set.
      setWindowLong(hwnd, GWL_STYLE, wParam ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD));
      invalidateRect(hwnd, nullptr, true);
      return 0;
    }
    case EM_GETPASSWORDCHAR: return (styleOf(hwnd) & ES_PASSWORD) ? st->passwordChar : 0;
    case EM_SETREADONLY: {
      const DWORD style = styleOf(hwnd);
      setWindowLong(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      invalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case EM_SETMARGINS:
      if (wParam & EC_LEFTMARGIN) st->leftMargin = LOWORD(lParam);
      if (wParam & EC_RIGHTMARGIN) st->rightMargin = HIWORD(lParam);
      // Margins narrow the width available for text, so wrapped lines must be worked out again.
      layout(hwnd, *st);
      invalidateRect(hwnd, nullptr, true);
      return 0;
    case EM_GETMARGINS:
      return static_cast<LRESULT>(MAKELPARAM(static_cast<uint16_t>(st->leftMargin), static_cast<uint16_t>(st->rightMargin)));
    case EM_GETLINECOUNT: return static_cast<LRESULT>(st->lines.size());
    case EM_GETFIRSTVISIBLELINE: return st->firstLine;
    case EM_LINEINDEX: return lineIndex(*st, wParam);
    case EM_LINEFROMCHAR:
      return lineOf(*st, static_cast<intptr_t>(wParam) < 0 ? st->caret : static_cast<size_t>(wParam));
    case EM_LINELENGTH: {
      if (static_cast<intptr_t>(wParam) < 0) return 0;
      return static_cast<LRESULT>(st->lines[lineOf(*st, static_cast<size_t>(wParam))].length);
    }
    case EM_LINESCROLL:
      if (isMulti(styleOf(hwnd))) scrollToLine(hwnd, *st, st->firstLine + static_cast<int>(lParam));
      return isMulti(styleOf(hwnd)) ? 1 : 0;
    case EM_SCROLL: {
      const int before = st->firstLine;
      vscroll(hwnd, *st, static_cast<UINT>(wParam));
      return MAKELPARAM(static_cast<uint16_t>(st->firstLine - before), 1);
    }
    default:
      return defWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zet::os::controls

// "msctls_progress32": a bar filled from the range's low end to the position.
#include <algorithm>

#include "os/ui/controls/control_common.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"

namespace zet::os::controls {
namespace {

// Keeps a range, a position and a step for each progress window and draws the position as a filled
// bar. progressProc allocates the state on WM_CREATE and frees it on WM_DESTROY; outside that span
// messages get default handling. Position changes pass through setPos, which keeps the value
// inside the range and asks for a repaint, and paint then works the bar's length out afresh from
// the state.
constexpr int kDefaultStep = 10;

struct ProgressState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = kDefaultStep;
  COLORREF bar = CLR_DEFAULT;
  COLORREF background = CLR_DEFAULT;
};

LRESULT setPos(HWND hwnd, ProgressState& st, int pos) {
  const int old = st.pos;
  // std::clamp needs its bounds in order, so an inverted range is treated as the single value low.
  st.pos = std::clamp(pos, st.low, std::max(st.low, st.high));
  if (st.pos != old) invalidateRect(hwnd, nullptr, false);
  return old;
}

void paint(HWND hwnd, const ProgressState& st) {
  PAINTSTRUCT ps;
  HDC dc = beginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  getClientRect(hwnd, &client);
  auto solid = [](COLORREF color, int sysColor) {
    // Only the custom colours create a brush. Those are deleted at the end of paint, while the
    // system brushes are shared and must be left alone.
    return color == CLR_DEFAULT ? getSysColorBrush(sysColor) : createSolidBrush(color);
  };
  HBRUSH background = solid(st.background, COLOR_WINDOW);
  HBRUSH bar = solid(st.bar, COLOR_HIGHLIGHT);
  fillRect(dc, client, background);
  frameRect(dc, client, getSysColorBrush(COLOR_BTNSHADOW));
  // At least 1, so an empty range does not divide by zero.
  const int range = std::max(1, st.high - st.low);
  const bool vertical = styleOf(hwnd) & PBS_VERTICAL;
  const RECT inside{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
  const int length = vertical ? inside.bottom - inside.top : inside.right - inside.left;
  // Multiplied in 64 bits, since a wide range would overflow an int. A length of 96 at position 50
  // of 0 to 100 fills 48.
  const int filled = static_cast<int>(static_cast<int64_t>(length) * (st.pos - st.low) / range);
  const RECT done = vertical ? RECT{inside.left, inside.bottom - filled, inside.right, inside.bottom}
                             : RECT{inside.left, inside.top, inside.left + filled, inside.bottom};
  if (filled > 0) fillRect(dc, done, bar);
  if (st.background != CLR_DEFAULT) deleteObject(background);
  if (st.bar != CLR_DEFAULT) deleteObject(bar);
  endPaint(hwnd, &ps);
}

LRESULT packedRange(const ProgressState& st) {
  // Each end is cut to 16 bits, so wider limits do not survive in this result; PBM_GETRANGE gives
  // them in full.
  return static_cast<LRESULT>(MAKELPARAM(static_cast<uint16_t>(st.low), static_cast<uint16_t>(st.high)));
}

}  // namespace

LRESULT progressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* st = stateOf<ProgressState>(hwnd);
  if (!st && message != WM_CREATE) return defWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      setState(hwnd, new ProgressState);
      return 0;
    case WM_DESTROY:
      // The slot is cleared before the state is freed, so a later message finds null instead of a
      // dangling pointer.
      setState(hwnd, nullptr);
      delete st;
      return 0;
    case WM_PAINT: paint(hwnd, *st); return 0;
    case WM_ERASEBKGND: return 1;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      const LRESULT old = packedRange(*st);
      if (message == PBM_SETRANGE) {
        st->low = static_cast<int16_t>(LOWORD(lParam));
        st->high = static_cast<int16_t>(HIWORD(lParam));
      } else {
        st->low = static_cast<int>(wParam);
        st->high = static_cast<int>(lParam);
      }
      setPos(hwnd, *st, st->pos);
      // Needed besides setPos, which repaints only when the position moves: position 50 fills half
      // of 0 to 100 but a quarter of 0 to 200.
      invalidateRect(hwnd, nullptr, false);
      return old;
    }
    case PBM_GETRANGE: {
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{st->low, st->high};
      return wParam ? st->low : st->high;
    }
    case PBM_SETPOS: return setPos(hwnd, *st, static_cast<int>(wParam));
    case PBM_DELTAPOS: return setPos(hwnd, *st, st->pos + static_cast<int>(wParam));
    case PBM_GETPOS: return st->pos;
    case PBM_SETSTEP: {
      const int old = st->step;
      st->step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      // Past the end the bar starts again from the beginning.
      int next = st->pos + st->step;
      // With 0 to 100, position 95 and step 10, 105 becomes 0 + 5 = 5. A negative step wraps the
      // other way: 5 - 10 = -5 becomes 100 - 5 = 95.
      if (next > st->high) next = st->low + (next - st->high);
      if (next < st->low) next = st->high - (st->low - next);
      return setPos(hwnd, *st, next);
    }
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: {
      COLORREF& slot = message == PBM_SETBARCOLOR ? st->bar : st->background;
      const COLORREF old = slot;
      slot = static_cast<COLORREF>(lParam);
      invalidateRect(hwnd, nullptr, false);
      return static_cast<LRESULT>(old);
    }
    default:
      return defWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zet::os::controls

// Stand-ins for the drawing layer's contexts, for as long as the tests of
// the window layer are linked without it. Weak, so that the real ones win.
#include "os/ui/gdi/fill.h"
#include "os/ui/gdi/surface_dc.h"

namespace zet::os {

namespace {
char stubContext;
}

__attribute__((weak)) HDC createSurfaceDC(const Surface&, POINT, const std::vector<RECT>&) {
  return reinterpret_cast<HDC>(&stubContext);
}
__attribute__((weak)) bool deleteSurfaceDC(HDC dc) { return dc != nullptr; }
__attribute__((weak)) int fillRect(HDC, const RECT*, HBRUSH) { return 1; }
__attribute__((weak)) HBRUSH getSysColorBrush(int) { return nullptr; }

}  // namespace zet::os

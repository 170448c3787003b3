// The "gdi" demo drawn on a large and a small screen: written as PNG for a
// person to look at, and sampled where its parts must be.
#include <gtest/gtest.h>

#include "os/ui/demo/gdi_demo.h"
#include "tests/os_ui/gdi_test_canvas.h"

namespace zet::os {
namespace {

TEST(GdiDemo, DrawsOnLargeAndSmallScreens) {
  struct Case {
    int width, height;
  };
  for (Case c : {Case{480, 640}, Case{240, 320}, Case{640, 480}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    test::Canvas canvas(c.width, c.height, RGB(1, 2, 3));
    drawGdiDemo(canvas.dc(), RECT{0, 0, c.width, c.height});
    canvas.writePng(std::string(ZET_BIN_DIR) + "/../tests/gdi_demo_" + std::to_string(c.width) + "x" +
                    std::to_string(c.height) + ".png");
    // The whole screen is painted, the title bar is the accent colour, and the demo
    // leaves no object selected behind it.
    EXPECT_EQ(canvas.inkBounds(RGB(1, 2, 3)).right, c.width);
    EXPECT_EQ(canvas.at(1, 1), RGB(10, 146, 223));
    EXPECT_EQ(canvas.at(c.width / 2, c.height / 2 + 1) == RGB(1, 2, 3), false);
    EXPECT_EQ(getCurrentObject(canvas.dc(), OBJ_FONT), getStockObject(SYSTEM_FONT));
  }
}

}  // namespace
}  // namespace zet::os

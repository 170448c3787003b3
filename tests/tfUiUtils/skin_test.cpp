/*
 * Generates small bitmap skins in the test device's images folder, has a dialog painted with them
 * and compares screen pixels with the function that coloured the file. Since the expected colour
 * is computed from the coordinates, a skin that is shifted, scaled or replaced by another shows up
 * as a wrong pixel. The loaded skin is shared between the dialogs, while brushes cut from it are
 * cached per painter, so a test that changes the file, scheme or window size has to drop the stale
 * one before it redraws.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "os/ui/controls/controls.h"
#include "os/ui/core/screen.h"
#include "os/ui/dialog/resource_module.h"
#include "platform/app_identity.h"
#include "tests/tfUiUtils/owner_draw_fixture.h"
#include "tfUiUtils/dlg_base.h"
#include "tfUiUtils/skin.h"
#include "tfUiUtils/zet_label.h"

namespace zet::ui::test {
namespace {

using namespace zet::os;

using Pattern = std::function<COLORREF(int x, int y)>;

// A 24-bit bottom-up .bmp file, as the skins are shipped.
void writeBmp(const std::string& path, int width, int height, const Pattern& pattern) {
  // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets (15 + 3) &
  // ~3 = 16.
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t imageSize = static_cast<uint32_t>(stride * height);
  std::string out;
  auto put16 = [&out](uint16_t v) { out.append({char(v & 0xFF), char(v >> 8)}); };
  auto put32 = [&out](uint32_t v) { out.append({char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)}); };
  out += "BM";
  // Pixels start at byte 54, after the 14-byte file header and the 40-byte info header; the same
  // offset is written again two fields on.
  put32(54 + imageSize);
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<uint32_t>(width));
  put32(static_cast<uint32_t>(height));
  put16(1);
  put16(24);
  put32(0);
  put32(imageSize);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  // The positive height in the header means that the bottom row comes first, so rows are written
  // backwards while the pattern still counts y from the top.
  for (int row = height - 1; row >= 0; --row) {
    std::string line;
    for (int x = 0; x < width; ++x) {
      const COLORREF c = pattern(x, row);
      // COLORREF keeps red in its low byte, whereas the file wants blue, green, red.
      line += char((c >> 16) & 0xFF);  // blue
      line += char((c >> 8) & 0xFF);
      line += char(c & 0xFF);
    }
    line.resize(static_cast<size_t>(stride), '\0');
    out += line;
  }
  std::ofstream(path, std::ios::binary) << out;
}

// Blocks of 20 pixels, each its own colour.
COLORREF blocks(int x, int y) {
  // Pixel (50, 90) is in block (2, 4): red 2 * 17 + 30 = 64, green 4 * 13 + 40 = 92, and blue 0x30
  // because 2 + 4 is even. Neighbouring blocks differ in blue, which makes a shift by one block
  // visible.
  const int bx = x / 20, by = y / 20;
  return static_cast<COLORREF>((bx * 17 + 30) & 0xFF) | (static_cast<COLORREF>((by * 13 + 40) & 0xFF) << 8) |
         (static_cast<COLORREF>(((bx + by) % 2) ? 0xC0 : 0x30) << 16);
}

class SkinTest : public OwnerDrawTest {
 protected:
  void SetUp() override {
    OwnerDrawTest::SetUp();
    platform::setImagesFolder(u"/images");
    std::filesystem::create_directories(device.host("images"));
  }
  void TearDown() override {
    platform::setImagesFolder(u"");
    OwnerDrawTest::TearDown();
  }
  void writeSkin(const char* name, int width, int height, const Pattern& pattern = blocks) {
    writeBmp(device.host(std::string("images/") + name), width, height, pattern);
  }
  // Makes a skin file written since the last paint take effect. The loaded bitmap and the brushes
  // cut from it both go before the redraw; otherwise a file overwritten under the same name could
  // still show its old picture.
  void repaint() {
    releaseSkinBackground();
    parent.painter->resetBrushes();
    parent.RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    settle();
  }
};

TEST_F(SkinTest, TheSkinFileFollowsScreenTypeSchemeAndDemoOption) {
  const struct {
    int width, height, scheme;
    const char16_t* path;
  } cases[] = {
      {240, 320, 3, u"/images/bkgnd_Tarven_ppc_cs3.bmp"},  {480, 640, 3, u"/images/bkgnd_Tarven_ppc_cs3.bmp"},
      {320, 240, 1, u"/images/bkgnd_Tarven_cs1.bmp"},      {640, 480, 4, u"/images/bkgnd_Tarven_ppc_wide_cs4.bmp"},
      {800, 480, 5, u"/images/bkgnd_Tarven_ppc_wide.bmp"}, {240, 320, 0, u"/images/bkgnd_Tarven_ppc.bmp"},
  };
  for (const auto& c : cases) {
    setScreenSize(c.width, c.height);
    setColourScheme(c.scheme);
    EXPECT_TRUE(skinFilePath() == CString(c.path)) << c.width << "x" << c.height;
  }
  platform::DebugOptions options;
  // The demo option outranks the colour scheme: scheme 3 is set below, yet the expected name
  // carries cs1.
  options.skinDemo = true;
  overrideToolkitDebugOptions(&options);
  setColourScheme(3);
  setScreenSize(240, 320);
  EXPECT_TRUE(skinFilePath() == CString(u"/images/bkgnd_Tarven_ppc_cs1_demo.bmp"));
}

TEST_F(SkinTest, ASkinnedDialogShowsTheSkinBehindItAndItsControls) {
  writeSkin("bkgnd_Tarven_ppc_cs3.bmp", 240, 320);
  CZetStatic label;
  ASSERT_TRUE(label.Create(u"", WS_CHILD | WS_VISIBLE, RECT{50, 60, 150, 100}, &parent, 12));
  repaint();
  ASSERT_NE(getSkinBitmap(), nullptr);
  EXPECT_FALSE(parent.painter->isStretched());
  // These points lie outside the label, which covers x 50 to 150 and y 60 to 100, so they check
  // the dialog's own background.
  for (const POINT p : {POINT{0, 0}, POINT{10, 300}, POINT{239, 319}, POINT{130, 5}, POINT{200, 150}}) {
    EXPECT_EQ(pixel(p.x, p.y), blocks(p.x, p.y)) << p.x << "," << p.y;
  }
  // The static is erased with the part of the skin that lies behind it.
  for (const POINT p : {POINT{55, 65}, POINT{75, 85}, POINT{145, 95}}) {
    // The label's own point (5, 5) must show skin pixel (55, 65), block (2, 3). A brush starting
    // at the label's corner would show block (0, 0) instead.
    EXPECT_EQ(pixel(p.x, p.y), blocks(p.x, p.y)) << p.x << "," << p.y;
  }
  EXPECT_EQ(parent.painter->cachedBrushCount(), 1u);
  parent.painter->resetBrushes();
  EXPECT_EQ(parent.painter->cachedBrushCount(), 0u);
}

TEST_F(SkinTest, ASmallerSkinIsStretchedOnceALargerOneUsedAsItIs) {
  writeSkin("bkgnd_Tarven_ppc_cs3.bmp", 120, 160);
  repaint();
  // The reported size is that of the enlarged bitmap, not the 120x160 of the file.
  EXPECT_EQ(getSkinSize().cx, 240);
  EXPECT_EQ(getSkinSize().cy, 320);
  // Each 20-pixel block of the file covers 40 pixels of the screen.
  for (const POINT p : {POINT{10, 10}, POINT{50, 90}, POINT{110, 150}}) {
    // The points are block centres, so blending at block edges while stretching cannot affect
    // them.
    EXPECT_EQ(pixel(p.x * 2, p.y * 2), blocks(p.x, p.y)) << p.x << "," << p.y;
  }
  writeSkin("bkgnd_Tarven_ppc_cs3.bmp", 300, 400);
  repaint();
  EXPECT_EQ(getSkinSize().cx, 300);
  EXPECT_EQ(getSkinSize().cy, 400);
  EXPECT_FALSE(parent.painter->isStretched());
  // A skin larger than the window is drawn 1:1 from its top left corner, and the rest is cut off.
  EXPECT_EQ(pixel(230, 310), blocks(230, 310));
}

TEST_F(SkinTest, AWindowLargerThanTheSkinGetsItStretchedAndControlsFollow) {
  writeSkin("bkgnd_Tarven_ppc_cs3.bmp", 240, 320);
  repaint();
  // A rotation to VGA keeps screen type 0: the skin stays, the dialog grows.
  setScreenSize(480, 640);
  refreshSkinBackground();
  parent.MoveWindow(0, 0, 480, 640);
  CZetStatic label;
  ASSERT_TRUE(label.Create(u"", WS_CHILD | WS_VISIBLE, RECT{100, 120, 300, 200}, &parent, 12));
  // Brushes made for the old window size go, but the skin is kept. Calling repaint() here would
  // release it and defeat the check that the 240-pixel bitmap survives the rotation.
  parent.painter->resetBrushes();
  parent.RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  settle();
  EXPECT_EQ(getSkinSize().cx, 240);
  EXPECT_TRUE(parent.painter->isStretched());
  // Doubled, the first three points fall on the dialog and the last two, (140, 140) and (260,
  // 180), inside the label, so both must use the same factor of 2.
  for (const POINT p : {POINT{10, 10}, POINT{230, 50}, POINT{70, 310}, POINT{70, 70}, POINT{130, 90}}) {
    EXPECT_EQ(pixel(p.x * 2, p.y * 2), blocks(p.x, p.y)) << p.x << "," << p.y;
  }
}

TEST_F(SkinTest, WithoutASkinFileOrBrandTheDialogIsPlain) {
  repaint();
  EXPECT_EQ(getSkinBitmap(), nullptr);
  EXPECT_EQ(pixel(100, 100), getThemeColor(0));
  // Unbranded: a skin of the theme's background (scheme 5) whatever the files.
  writeSkin("bkgnd_Tarven_ppc_cs3.bmp", 240, 320);
  setBrandFlag(false);
  repaint();
  ASSERT_NE(getSkinBitmap(), nullptr);
  // The file just written would give 0x306973 at this point, so this grey proves that it was
  // ignored.
  EXPECT_EQ(pixel(100, 100), 0xCCCCCCu);
  setBrandFlag(true);
}

TEST_F(SkinTest, SchemeChangesReloadTheSkin) {
  writeSkin("bkgnd_Tarven_ppc_cs3.bmp", 240, 320);
  writeSkin("bkgnd_Tarven_ppc_cs4.bmp", 240, 320, [](int, int) { return COLORREF{0x123456}; });
  repaint();
  EXPECT_EQ(pixel(5, 5), blocks(5, 5));
  // The skin is not released here, unlike in repaint(): the new scheme alone must bring in the
  // second file.
  setColourScheme(4);
  parent.painter->resetBrushes();
  parent.Invalidate();
  EXPECT_EQ(pixel(5, 5), 0x123456u);
}

}  // namespace
}  // namespace zet::ui::test

namespace zet::ui::test {
namespace {

TEST_F(SkinTest, AScreenChangeBringsTheSkinOfTheNewType) {
  writeSkin("bkgnd_Tarven_ppc_cs3.bmp", 240, 320, [](int, int) { return COLORREF{0x203040}; });
  writeSkin("bkgnd_Tarven_cs3.bmp", 320, 240, [](int, int) { return COLORREF{0x405060}; });
  repaint();
  EXPECT_EQ(pixel(100, 100), 0x203040u);
  setScreenSize(320, 240);
  parent.MoveWindow(0, 0, 320, 240);
  parent.painter->onScreenChanged();
  parent.Invalidate();
  EXPECT_EQ(getSkinSize().cx, 320);
  // x = 300 lies beyond the 240 pixels of the previous skin, so the wider one must be in use.
  EXPECT_EQ(pixel(300, 100), 0x405060u);
  // Without a change of type nothing is read again.
  const os::HBITMAP before = getSkinBitmap();
  refreshSkinBackground();
  EXPECT_EQ(getSkinBitmap(), before);
  reloadSkinBackground(true);
  EXPECT_NE(getSkinBitmap(), nullptr);
}

}  // namespace
}  // namespace zet::ui::test

namespace zet::ui::test {
namespace {

// A page of the dialog base (the toolkit's demonstration template).
class SkinnedPage : public CDlgBase {
 public:
  SkinnedPage() : CDlgBase(makeDialogIdRecord(29800, 29801, 29802, 29803)) { disableMenuSoftKey(); }
};

TEST_F(SkinTest, ADialogBasePageIsPaintedWithTheSkinAroundItsControls) {
  writeSkin("bkgnd_Tarven_ppc_cs3.bmp", 240, 320);
  os::HINSTANCE toolkit = os::findResourceModule("toolkit");
  ASSERT_NE(toolkit, nullptr);
  // Must precede Create(), which looks up the page's template in the default module.
  os::setDefaultResourceModule(toolkit);
  SkinnedPage page;
  ASSERT_TRUE(page.Create(page.currentDialogId()));
  page.ShowWindow(os::SW_SHOW);
  settle();
  os::RECT r;
  page.GetWindowRect(&r);
  // The left margin, beside the fields and below the soft-key bar, and the
  // space between the last field and the bottom of the page.
  for (const os::POINT p : {os::POINT{r.left + 2, r.top + 120}, os::POINT{r.left + 3, r.top + 200},
                            os::POINT{r.right - 3, r.top + 150}}) {
    // pixel() takes screen coordinates, but the skin begins at the page's corner, hence the
    // subtraction.
    EXPECT_EQ(pixel(p.x, p.y), blocks(p.x - r.left, p.y - r.top)) << p.x << "," << p.y;
  }
  page.DestroyWindow();
}

}  // namespace
}  // namespace zet::ui::test

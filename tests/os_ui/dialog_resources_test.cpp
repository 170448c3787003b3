// Dialog templates from compiled resource modules: lookup per module and
// per screen type, sizes in dialog units, the template font, images.
#include <gtest/gtest.h>

#include "dialog_test_controls.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"
#include "ui_test_support.h"

namespace zet::os::test {
namespace {

class DialogResources : public ::testing::Test {
 protected:
  void SetUp() override {
    setScreenSize(240, 320);
    registerTestControls();
  }
  void TearDown() override { setScreenSize(240, 320); }
  VirtualTime time_;
  HINSTANCE test_ = findResourceModule("test");
  HINSTANCE other_ = findResourceModule("test_other");
};

TEST_F(DialogResources, TheSameIdResolvesPerModule) {
  ASSERT_TRUE(test_);
  ASSERT_TRUE(other_);
  EXPECT_EQ(findResourceModule("nothing"), nullptr);
  HWND a = createDialog(test_, 100, 0, recordingDialogProc);
  HWND b = createDialog(other_, 100, 0, recordingDialogProc);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(windowText(a), u"Navigation");
  EXPECT_EQ(windowText(b), u"Other module");
  EXPECT_TRUE(getDlgItem(a, 10));
  EXPECT_FALSE(getDlgItem(b, 10));
  EXPECT_EQ(windowClassName(a), u"Dialog");
  // Created hidden: the template has no WS_VISIBLE.
  EXPECT_FALSE(isWindowVisible(a));
  // A control of a class that does not exist is left out.
  EXPECT_FALSE(getDlgItem(a, 50));
  EXPECT_EQ(createDialog(test_, 999, 0, recordingDialogProc), 0u);
}

TEST_F(DialogResources, TheVariantFollowsTheScreenType) {
  struct Case {
    int width, height;
    SIZE units;
    bool hasOff;
  };
  for (const Case& c : {Case{240, 320, {120, 120}, true}, Case{320, 240, {160, 100}, false},
                        Case{480, 640, {120, 120}, true}, Case{640, 480, {120, 120}, true}}) {
    setScreenSize(c.width, c.height);
    SIZE units;
    ASSERT_TRUE(getDialogTemplateSize(test_, 100, &units));
    EXPECT_EQ(units.cx, c.units.cx) << c.width;
    EXPECT_EQ(units.cy, c.units.cy) << c.width;
    HWND dialog = createDialog(test_, 100, 0, recordingDialogProc);
    EXPECT_EQ(getDlgItem(dialog, 41) != 0, c.hasOff) << c.width;
    RECT client;
    getClientRect(dialog, &client);
    RECT expected{0, 0, c.units.cx, c.units.cy};
    mapDialogRect(dialog, &expected);
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);
    destroyWindow(dialog);
  }
  // A family with an id per screen type: each id is its own variant.
  setScreenSize(240, 320);
  HWND qvga = createDialog(test_, 103, 0, recordingDialogProc);
  EXPECT_EQ(windowText(qvga), u"Big font landscape");
  SIZE none;
  EXPECT_FALSE(getDialogTemplateSize(test_, 12345, &none));
  EXPECT_EQ(none.cx, 0);
}

TEST_F(DialogResources, DialogUnitsFollowTheTemplateFont) {
  HWND small = createDialog(test_, 100, 0, recordingDialogProc);
  HWND big = createDialog(test_, 101, 0, recordingDialogProc);
  RECT a{0, 0, 40, 16};
  RECT b{0, 0, 40, 16};
  ASSERT_TRUE(mapDialogRect(small, &a));
  ASSERT_TRUE(mapDialogRect(big, &b));
  // Twice the point size: about twice the pixels.
  EXPECT_GT(b.right, a.right * 17 / 10);
  EXPECT_GT(b.bottom, a.bottom * 17 / 10);
  // The base units are those of the font the dialog gives its controls.
  auto font = reinterpret_cast<HFONT>(sendMessage(big, WM_GETFONT, 0, 0));
  ASSERT_TRUE(font);
  LOGFONT lf;
  ASSERT_EQ(getObject(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfHeight, -24);
  const SIZE units = dialogBaseUnitsOf(font);
  EXPECT_EQ(b.right, (40 * units.cx + 2) / 4);
  EXPECT_EQ(b.bottom, (16 * units.cy + 4) / 8);
  EXPECT_EQ(sendMessage(getDlgItem(big, 1), WM_GETFONT, 0, 0), 0);  // the test button keeps no font
  const long system = getDialogBaseUnits();
  EXPECT_GT(LOWORD(system), 0);
  EXPECT_GT(HIWORD(system), LOWORD(system));
  // Centred on the screen.
  RECT r;
  getWindowRect(big, &r);
  EXPECT_NEAR(r.left, 240 - r.right, 1);
  EXPECT_NEAR(r.top, 320 - r.bottom, 1);
}

TEST_F(DialogResources, ImagesDecodeByIdAndByName) {
  HBITMAP byId = loadBitmap(test_, 7);
  ASSERT_TRUE(byId);
  BITMAP info;
  ASSERT_GT(getObject(byId, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(info.bmHeight, 2);
  EXPECT_EQ(info.bmBitsPixel, 32);
  // Premultiplied blue, green, red, alpha.
  const auto* px = static_cast<const uint8_t*>(info.bmBits);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[2], 128);
  EXPECT_EQ(px[3], 128);
  deleteObject(byId);
  HBITMAP byName = loadBitmap(test_, "IDB_NAMED");
  EXPECT_TRUE(byName);
  deleteObject(byName);
  EXPECT_EQ(loadBitmap(test_, 8), nullptr);
  EXPECT_EQ(loadBitmap(other_, 7), nullptr);
}

}  // namespace
}  // namespace zet::os::test

/*
 * Tests the colour schemes, the arithmetic on colours, the contrast of what is drawn, and the
 * helpers that draw borders, bitmaps and outlined text. Expected colours are literal COLORREF
 * values, whose lowest byte is red (0x0000FF is pure red), or theme colours looked up by index.
 * The scheme and the brand flag are shared state behind those lookups, so the order of the setter
 * calls within a test matters. Drawing is checked through single pixels, read from the screen with
 * pixel() or from a memory Canvas.
 */
#include <functional>
#include <memory>

#include "os/ui/controls/controls.h"
#include "os/ui/gdi/gdi.h"
#include "tests/tfUiUtils/owner_draw_fixture.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/zet_edit.h"

namespace zet::ui::test {
namespace {

using namespace zet::os;

using ThemeTest = OwnerDrawTest;

TEST_F(ThemeTest, ColoursComeFromTheCurrentSchemeOnlyWithTheBrandFlag) {
  const struct {
    int scheme;
    COLORREF background;  // index 0
    COLORREF disabled;    // index 31
    COLORREF grey;        // index 30
  } cases[] = {
      {0, 0x000000, 0x484848, 0xC0C0C0}, {1, 0x52F3FF, 0x12E2F8, 0x5F5F5F}, {2, 0xFFE7CE, 0xDCDCDC, 0x5F5F5F},
      {3, 0xEFEFEF, 0xB8B8B8, 0x404040}, {4, 0x73BA94, 0xD0E8D8, 0x003838}, {5, 0xCCCCCC, 0xB8B8B8, 0x404040},
  };
  for (const auto& c : cases) {
    setColourScheme(c.scheme);
    EXPECT_EQ(getColourScheme(), c.scheme);
    EXPECT_EQ(getThemeColor(0), c.background) << c.scheme;
    EXPECT_EQ(getThemeColor(31), c.disabled) << c.scheme;
    EXPECT_EQ(getThemeColor(30), c.grey) << c.scheme;
  }
  // Scheme 1 stays selected while the brand flag is off: the lookups switch to scheme 5's colours,
  // and setting the flag again brings 0x52F3FF back without another setColourScheme().
  setColourScheme(1);
  setBrandFlag(false);
  EXPECT_EQ(getThemeColor(0), 0xCCCCCCu);  // scheme 5 whatever the current one
  EXPECT_EQ(getThemeColor(23), 0x666300u);
  setBrandFlag(true);
  EXPECT_EQ(getThemeColor(0), 0x52F3FFu);
  // Outside the table: black, never a read past it.
  EXPECT_EQ(getThemeColor(32), 0u);
  EXPECT_EQ(getThemeColor(-1), 0u);
}

TEST_F(ThemeTest, SchemesOutsideTheTableAreRefusedNegativeOnesToo) {
  int calls = 0;
  // The listener counts real changes only: the refused calls leave the count at 0 and the change
  // to 4 makes it 1. After its removal the change back to 3 must not raise it. It holds a
  // reference to calls, so it must not stay registered beyond this test.
  const int listener = addColourSchemeListener([&calls] { ++calls; });
  EXPECT_FALSE(setColourScheme(3));  // already current
  for (int refused : {6, 7, 100, -1, -6}) {
    EXPECT_FALSE(setColourScheme(refused)) << refused;
    EXPECT_EQ(getColourScheme(), 3) << refused;
  }
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(setColourScheme(4));
  EXPECT_EQ(calls, 1);
  removeColourSchemeListener(listener);
  EXPECT_TRUE(setColourScheme(3));
  EXPECT_EQ(calls, 1);
}

TEST_F(ThemeTest, SchemeSuffixes) {
  const char16_t* suffixes[6] = {u"", u"_cs1", u"_cs2", u"_cs3", u"_cs4", u""};
  for (int scheme = 0; scheme < 6; ++scheme) {
    setColourScheme(scheme);
    EXPECT_TRUE(getColourSchemeSuffix() == CString(suffixes[scheme])) << scheme;
  }
}

TEST_F(ThemeTest, SkinDemoForcesSchemeOne) {
  platform::DebugOptions options;
  options.skinDemo = true;
  overrideToolkitDebugOptions(&options);
  // The call reports a change although the scheme asked for is not the one that takes effect: 4
  // goes in and 1 comes out.
  EXPECT_TRUE(setColourScheme(4));
  EXPECT_EQ(getColourScheme(), 1);
}

TEST_F(ThemeTest, ASchemeChangeSetsTheSystemColours) {
  setColourScheme(4);
  // Code that asks getSysColor() has to follow the scheme too. Two system colours, the button face
  // and the scroll bar, share theme index 15, while the window text is compared with a literal
  // value.
  EXPECT_EQ(getSysColor(COLOR_BTNFACE), getThemeColor(15));
  EXPECT_EQ(getSysColor(COLOR_SCROLLBAR), getThemeColor(15));
  EXPECT_EQ(getSysColor(COLOR_HIGHLIGHT), getThemeColor(11));
  EXPECT_EQ(getSysColor(COLOR_HIGHLIGHTTEXT), getThemeColor(12));
  EXPECT_EQ(getSysColor(COLOR_GRAYTEXT), getThemeColor(30));
  EXPECT_EQ(getSysColor(COLOR_WINDOWTEXT), 0x515151u);
  EXPECT_EQ(getSysColor(COLOR_WINDOWFRAME), getThemeColor(4));
}

TEST_F(ThemeTest, ButtonStylesOverrideOnlyTheirFiveIndices) {
  for (int scheme : {0, 3, 5}) {
    setColourScheme(scheme);
    // Style 3 replaces index 24 but leaves index 2 to the theme. Styles 0 and 11 replace nothing
    // at index 15, whereas style 1 below does.
    EXPECT_EQ(getButtonStyleColor(3, 24), 0xFFFFFFu);
    EXPECT_EQ(getButtonStyleColor(3, 2), getThemeColor(2));
    EXPECT_EQ(getButtonStyleColor(0, 15), getThemeColor(15));
    EXPECT_EQ(getButtonStyleColor(11, 15), getThemeColor(15));
  }
  EXPECT_EQ(getButtonStyleColor(1, 15), 0xAEB2B7u);
  EXPECT_EQ(getButtonStyleColor(10, 18), 0x1B3628u);
  EXPECT_EQ(getButtonStyleColor(9, 16), 0x479BF8u);
}

// Hue is counted in 512 steps a degree from red: green at 120 degrees is 61440 and magenta at 300
// degrees is 153600. Greys have no hue and carry -1. Saturation and value run from 0 to 255, the
// value being the largest channel, so 0x808080 has 128. Each colour must also survive the way back
// through hsvToRgb().
TEST_F(ThemeTest, HueSaturationAndValue) {
  const struct {
    COLORREF colour;
    int hue, saturation, value;
  } cases[] = {
      {0x000000, -1, 0, 0},         {0x808080, -1, 0, 128},         {0x0000FF, 0, 255, 255},
      {0x00FF00, 61440, 255, 255},  {0xFF0000, 122880, 255, 255},   {0xFF00FF, 153600, 255, 255},
  };
  for (const auto& c : cases) {
    const Hsv hsv = rgbToHsv(c.colour);
    EXPECT_EQ(hsv.hue, c.hue) << std::hex << c.colour;
    EXPECT_EQ(hsv.saturation, c.saturation) << std::hex << c.colour;
    EXPECT_EQ(hsv.value, c.value) << std::hex << c.colour;
    EXPECT_EQ(hsvToRgb(hsv), c.colour) << std::hex << c.colour;
  }
  // Half brightness: the read-only text colour of black menu text.
  EXPECT_EQ(withBrightness(0x000000, 0.5), 0x7F7F7Fu);
  // The factor sets the value rather than scaling the old one: half of 255 is 127 (0x7F), so black
  // rises to a mid grey while pure red falls to 0x7F.
  EXPECT_EQ(withBrightness(0x0000FF, 0.5), 0x00007Fu);
}

TEST(Legibility, DimTextMovesAwayFromItsBackgroundJustEnough) {
  const struct {
    COLORREF text, background;
    COLORREF expected;  // 0xFFFFFFFF: any colour of enough contrast
  } cases[] = {
      {0x7F7F7F, 0xFFFFFF, 0xFFFFFFFF},  // half-bright black on white: 4:1, darkened
      {0x7F7F7F, 0x000000, 0x7F7F7F},    // on black it is legible already
      {0x303030, 0x000000, 0xFFFFFFFF},  // too dark on black: lightened
      {0x000000, 0xFFFFFF, 0x000000},
  };
  for (const auto& c : cases) {
    const COLORREF result = legibleOn(c.text, c.background);
    EXPECT_GE(contrastRatio(result, c.background), 4.5) << std::hex << c.text << " on " << c.background;
    // The marker has its top byte set, so it cannot be confused with white, which is 0x00FFFFFF.
    if (c.expected != 0xFFFFFFFF) EXPECT_EQ(result, c.expected) << std::hex << c.text;
  }
  // Just enough: still a grey, not black.
  EXPECT_LT(contrastRatio(legibleOn(0x7F7F7F, 0xFFFFFF), 0xFFFFFF), 5.0);
}

// Every theme reads: each text stands out at least 4.5:1 from what it is
// drawn on, faded ones (disabled, locked) too, each frame, focus ring and
// filled bar 3:1 from what lies next to it.
TEST_F(ThemeTest, EveryThemesTextsFramesAndFocusRingsStandOut) {
  SkinPainter painter;
  CDC dc;
  dc.Attach(createCompatibleDC(nullptr));
  // These return functions instead of colours, because the table of pairs is built once but has to
  // be read again under every scheme.
  const auto theme = [](int index) { return [index] { return getThemeColor(index); }; };
  const auto system = [](int index) { return [index] { return getSysColor(index); }; };
  // A button's gradient: the text crosses both shades of its half.
  const auto shades = [](int first) {
    // Averages the two shades channel by channel, so that no channel carries into its neighbour.
    // The sum is made in int and halved downwards: 0x40 and 0x81 give 0x60.
    return [first] {
      const COLORREF a = getThemeColor(first), b = getThemeColor(first + 1);
      const auto mid = [](int x, int y) { return static_cast<uint8_t>((x + y) / 2); };
      return RGB(mid(GetRValue(a), GetRValue(b)), mid(GetGValue(a), GetGValue(b)), mid(GetBValue(a), GetBValue(b)));
    };
  };
  // What the painter gives a read-only text box.
  const auto readOnly = [&] {
    // The painter reports its text colour by setting it on the device context, so it is read back
    // from there. The edit is made without WS_VISIBLE and destroyed at once, which keeps it off
    // the screen.
    auto* box = CWnd::FromHandle(createWindowEx(0, u"Edit", u"x", WS_CHILD | ES_READONLY | ES_MULTILINE, 0, 0, 50, 20,
                                                parent.m_hWnd, 6, nullptr));
    painter.onCtlColor(&parent, &dc, box, 1);
    box->DestroyWindow();
    return getTextColor(dc);
  };
  // A progress bar as the installation page shows it: its fill and its
  // track, read off the screen.
  auto* bar = CWnd::FromHandle(
      createWindowEx(0, u"msctls_progress32", u"", WS_CHILD | WS_VISIBLE, 10, 200, 100, 12, parent.m_hWnd, 7, nullptr));
  // On the default range of 0 to 100, position 50 fills the left half of the bar, from x 10 to
  // about 60. The reading at x 20 is therefore fill and the one at x 100 is track, both at mid
  // height.
  bar->SendMessage(PBM_SETPOS, 50);
  const auto progressFill = [&] {
    // The bar is drawn again for each reading, otherwise the pixel could still show the previous
    // scheme.
    bar->Invalidate();
    return pixel(20, 206);
  };
  const auto progressTrack = [&] {
    bar->Invalidate();
    return pixel(100, 206);
  };
  struct Pair {
    const char* what;
    std::function<COLORREF()> ink, ground;
    double least;
  };
  // Each row names what is drawn, its colour, the colour it lies on and the least contrast
  // allowed. Buttons take two rows because their halves have separate gradients: indices 15 and 16
  // above, 17 and 18 below. A new kind of text or frame needs a row here to be covered.
  const Pair pairs[] = {
      {"page text", theme(3), theme(0), 4.5},
      {"text in a field", theme(3), theme(2), 4.5},
      {"read-only text", readOnly, theme(2), 7.0},
      {"menu item", theme(1), theme(0), 4.5},
      {"focused menu item", theme(1), theme(22), 4.5},
      {"selected item", theme(12), theme(11), 4.5},
      {"tree label", system(COLOR_WINDOWTEXT), theme(2), 4.5},
      {"selected tree label", system(COLOR_HIGHLIGHTTEXT), system(COLOR_HIGHLIGHT), 4.5},
      {"soft-key bar title", theme(10), theme(9), 4.5},
      {"button text, upper half", theme(24), shades(15), 4.5},
      {"button text, lower half", theme(24), shades(17), 4.5},
      {"pressed button text", theme(25), theme(23), 4.5},
      {"column header", theme(8), theme(6), 4.5},
      {"sorted column header", theme(8), theme(7), 4.5},
      {"list or tree frame on the page", system(COLOR_WINDOWFRAME), theme(0), 3.0},
      {"list or tree frame on its field", system(COLOR_WINDOWFRAME), theme(2), 3.0},
      {"combo box frame on the page", theme(5), theme(0), 3.0},
      {"combo box frame on its field", theme(5), theme(2), 3.0},
      {"edit frame, inner top and left, on the page", theme(28), theme(0), 3.0},
      {"edit frame, inner top and left, on its field", theme(28), theme(2), 3.0},
      {"edit frame, inner bottom and right, on the page", theme(26), theme(0), 3.0},
      {"edit frame, inner bottom and right, on its field", theme(26), theme(2), 3.0},
      {"focus ring on the page", theme(23), theme(0), 3.0},
      {"focus ring in a field", theme(23), theme(2), 3.0},
      {"focus ring on a button, upper half", theme(23), shades(15), 3.0},
      {"focus ring on a button, lower half", theme(23), shades(17), 3.0},
      {"focused edit border on the page", focusBorderColour, theme(0), 3.0},
      {"focused edit border on its field", focusBorderColour, theme(2), 3.0},
      {"edit error border on the page", errorBorderColour, theme(0), 3.0},
      {"edit error border on its field", errorBorderColour, theme(2), 3.0},
      {"text of a field (the agreement)", system(COLOR_WINDOWTEXT), system(COLOR_WINDOW), 4.5},
      {"progress bar fill on its track", progressFill, progressTrack, 3.0},
      {"disabled button text", theme(30), theme(31), 4.5},
      {"disabled menu item", system(COLOR_GRAYTEXT), theme(0), 4.5},
      {"disabled check box label", disabledLabelColour, theme(0), 4.5},
      {"locked tree item", unavailableItemColour, theme(2), 4.5},
  };
  // Schemes 0 to 4 by name; the unbranded look is the sixth.
  for (int scheme = 0; scheme < kColourSchemeCount; ++scheme) {
    setBrandFlag(scheme != kUnbrandedScheme);
    setColourScheme(scheme);
    // Several rows read getSysColor(), so the system colours must match the flag and scheme just
    // set before any pair is measured.
    applySystemColours();
    for (const Pair& pair : pairs) {
      const COLORREF ink = pair.ink(), ground = pair.ground();
      EXPECT_GE(contrastRatio(ink, ground), pair.least)
          << "scheme " << scheme << ": " << pair.what << std::hex << " 0x" << ink << " on 0x" << ground;
    }
  }
  setBrandFlag(true);
  // The handle is detached before it is deleted, so dc is not left holding a dead one.
  deleteDC(dc.Detach());
}

TEST_F(ThemeTest, ControlColoursByKindAndStyle) {
  SkinPainter painter;
  CDC dc;
  dc.Attach(createCompatibleDC(nullptr));
  auto control = [this](const char16_t* cls, DWORD style) {
    auto* wnd = CWnd::FromHandle(createWindowEx(0, cls, u"x", WS_CHILD | WS_VISIBLE | style, 10, 10, 50, 20,
                                                parent.m_hWnd, 5, nullptr));
    return wnd;
  };
  // The painter is itself a brush. Edits, read-only ones included, must get this very handle,
  // while labels and check boxes must get another.
  const HBRUSH own = static_cast<HBRUSH>(painter.m_hObject);
  // Edits and list boxes: opaque on the control background.
  EXPECT_EQ(painter.onCtlColor(&parent, &dc, control(u"Edit", 0), 1), own);
  EXPECT_EQ(getBkMode(dc), OPAQUE);
  EXPECT_EQ(getTextColor(dc), getThemeColor(3));
  EXPECT_EQ(getBkColor(dc), getThemeColor(2));
  // A read-only multi-line edit (release notes, details): dimmed text, yet
  // legible on its background.
  EXPECT_EQ(painter.onCtlColor(&parent, &dc, control(u"Edit", ES_READONLY | ES_MULTILINE), 6), own);
  // The dimming has two limits: the colour must differ from normal text at index 3 and still reach
  // 4.5:1 on index 2.
  EXPECT_NE(getTextColor(dc), getThemeColor(3));
  EXPECT_GE(contrastRatio(getTextColor(dc), getThemeColor(2)), 4.5);
  // Without a skin no pattern can be cut: a brush of the background the
  // dialog is erased with (colour 0), transparent text.
  const HBRUSH background = painter.onCtlColor(&parent, &dc, control(u"Static", 0), 6);
  EXPECT_NE(background, own);
  EXPECT_EQ(painter.onCtlColor(&parent, &dc, control(u"Button", BS_AUTOCHECKBOX), 3), background);
  EXPECT_EQ(getBkMode(dc), TRANSPARENT);
  // The label and the check box were given the same background brush, and neither may have added
  // one to the cache.
  EXPECT_EQ(painter.cachedBrushCount(), 0u);
  deleteDC(dc.Detach());
}

TEST_F(ThemeTest, ControlBordersShowErrorAndFocus) {
  CZetReadOnlyEdit field;
  ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE | ES_READONLY, RECT{20, 20, 120, 44}, &parent, 40));
  settle();
  // The rows fix the precedence. Focus wins over an error when both are set, and a disabled field
  // shows the normal frame whatever the other two flags say.
  const struct {
    bool error, focused, enabled;
    COLORREF outer, inner;
  } cases[] = {
      {false, false, true, getThemeColor(29), getThemeColor(28)},
      {true, false, true, kErrorBorderColour, kErrorBorderColour},
      {true, true, true, focusBorderColour(), focusBorderColour()},
      {true, true, false, getThemeColor(29), getThemeColor(28)},
  };
  for (const auto& c : cases) {
    field.EnableWindow(c.enabled);
    // Any repaint caused by the change of state has to happen first, or it could cover the border
    // drawn next.
    settle();
    drawControlBorder(&field, c.error, c.focused);
    // The field starts at x 20, so column 20 is the outer line of its left edge and column 21 the
    // inner one; y 30 is well away from the corners.
    EXPECT_EQ(pixel(20, 30), c.outer);
    EXPECT_EQ(pixel(21, 30), c.inner);
  }
  // The field's own painting draws the normal frame.
  field.EnableWindow(true);
  field.Invalidate();
  EXPECT_EQ(pixel(20, 30), getThemeColor(29));
  // The right edge at 120 is exclusive, which makes column 119 the outer line and 118 the inner.
  // This side has its own pair of colours, 27 and 26.
  EXPECT_EQ(pixel(119, 30), getThemeColor(27));
  EXPECT_EQ(pixel(118, 30), getThemeColor(26));
}

}  // namespace
}  // namespace zet::ui::test

namespace zet::ui::test {
namespace {

using namespace zet::os;

// A memory canvas filled with one colour, read back pixel by pixel.
struct Canvas {
  Canvas(int w, int h, COLORREF fill) {
    bitmap.CreateCompatibleBitmap(nullptr, w, h);
    dc = std::make_unique<CBitmapDC>(bitmap);
    dc->FillSolidRect(RECT{0, 0, w, h}, fill);
  }
  COLORREF at(int x, int y) const { return dc->GetPixel(x, y); }
  // The bitmap is declared before dc because members are destroyed in reverse order: the device
  // context lets go of the bitmap before the bitmap is deleted.
  CBitmap bitmap;
  std::unique_ptr<CBitmapDC> dc;
};

// A 24-bit bitmap: the key colour around a 2-pixel red square at (1, 1).
HBITMAP keyedBitmap() {
  // The caller owns the bitmap returned; the test below hands it to a CBitmap.
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 4;
  // A negative height makes the rows run from the top down.
  info.bmiHeader.biHeight = -4;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP b = createDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  CBitmapDC dc(b);
  dc.FillSolidRect(RECT{0, 0, 4, 4}, 0x00FF00);
  dc.FillSolidRect(RECT{1, 1, 3, 3}, 0x0000FF);
  return b;
}

TEST_F(ThemeTest, BitmapsDrawWithTheirTopLeftColourOrTheirAlphaTransparent) {
  Canvas canvas(20, 20, 0xFFFFFF);
  CBitmap keyed;
  keyed.Attach(keyedBitmap());
  // A size of -1 by -1 keeps the bitmap's own 4 by 4 pixels. Drawn at (2, 2), its red square
  // begins at (3, 3), and its corner pixel supplies the key colour.
  ASSERT_TRUE(drawBitmapTransparent(canvas.dc.get(), 2, 2, -1, -1, keyed, 100));
  EXPECT_EQ(canvas.at(2, 2), 0xFFFFFFu);  // the key colour is not drawn
  EXPECT_EQ(canvas.at(3, 3), 0x0000FFu);
  // Stretched to twice its size.
  ASSERT_TRUE(drawBitmapTransparent(canvas.dc.get(), 10, 10, 8, 8, keyed, 100));
  // At twice the size the red square begins 2 pixels in, at (12, 12), and the key colour around it
  // still has to drop out.
  EXPECT_EQ(canvas.at(12, 12), 0x0000FFu);
  EXPECT_EQ(canvas.at(10, 10), 0xFFFFFFu);
  // The toolkit's art carries alpha: half opacity mixes with what is below.
  CBitmap eye;
  eye.Attach(loadToolkitBitmap(nullptr, kEyeBitmapsB[1]));
  ASSERT_NE(eye.m_hObject, nullptr);
  Canvas full(16, 16, 0xFFFFFF), dimmed(16, 16, 0xFFFFFF);
  drawBitmap(full.dc.get(), 0, 0, -1, -1, eye, false);
  drawBitmap(dimmed.dc.get(), 0, 0, -1, -1, eye, true);
  const COLORREF solid = full.at(8, 8), half = dimmed.at(8, 8);
  EXPECT_NE(solid, 0xFFFFFFu);
  // The lowest byte is the red channel. Comparing one channel is enough, since mixing with white
  // raises every channel that is not already full.
  EXPECT_GT(half & 0xFF, solid & 0xFF);  // lighter: mixed with the white below
  EXPECT_FALSE(drawBitmapTransparent(canvas.dc.get(), 0, 0, 4, 4, nullptr, 100));
}

TEST_F(ThemeTest, BitmapsFitIntoANewOneAtFullWidth) {
  CBitmap source;
  source.CreateCompatibleBitmap(nullptr, 10, 5);
  {
    CBitmapDC dc(source);
    dc.FillSolidRect(RECT{0, 0, 10, 5}, 0x112233);
  }
  HBITMAP fitted = static_cast<HBITMAP>(source.Detach());
  // The handle goes in by address because the call puts the new bitmap in its place. Widening 10
  // by 5 to 40 gives a band 40 by 20, which centred in a height of 40 covers rows 10 to 29. Rows 5
  // and 35 are thus filler in theme colour 2, and row 11 lies just inside the band.
  ASSERT_TRUE(scaleBitmapToFit(&fitted, 40, 40, nullptr));
  BITMAP info{};
  ASSERT_GT(getObject(fitted, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 40);
  EXPECT_EQ(info.bmHeight, 40);
  {
    CBitmapDC dc(fitted);
    EXPECT_EQ(dc.GetPixel(20, 5), getThemeColor(2));  // above the band
    EXPECT_EQ(dc.GetPixel(20, 20), 0x112233u);        // 20 high, centred
    EXPECT_EQ(dc.GetPixel(0, 11), 0x112233u);
    EXPECT_EQ(dc.GetPixel(20, 35), getThemeColor(2));
  }
  deleteObject(fitted);
  HBITMAP none = nullptr;
  EXPECT_FALSE(scaleBitmapToFit(&none, 40, 40, nullptr));
}

TEST_F(ThemeTest, OutlinedTextHasAHalo) {
  Canvas canvas(60, 30, 0xFFFFFF);
  const RECT r{0, 0, 60, 30};
  drawOutlinedText(canvas.dc.get(), 0, 0, u"I", 1, &r, 0x0000FF, 0x000000, true,
                   DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  int black = 0, red = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) {
      const COLORREF c = canvas.at(x, y);
      const int r = c & 0xFF, g = (c >> 8) & 0xFF;
      // Each comparison adds 0 or 1. The white ground has a full green channel and so counts as
      // neither, and the red limits lie too far apart for a pixel to count twice.
      black += r < 0x60 && g < 0x60;  // text drawing may smooth its edges
      red += r > 0xA0 && g < 0x80;
    }
  }
  EXPECT_GT(black, 0);
  // The letter must remain visible on top of its halo, so a few stray red pixels are not enough.
  EXPECT_GT(red, black / 2);
}

}  // namespace
}  // namespace zet::ui::test

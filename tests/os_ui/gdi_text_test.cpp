// Fonts through the pinned font setup, metrics, DrawText's flags, extents,
// and the font's TrueType tables read back.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/os_ui/gdi_test_canvas.h"
#include "tests/support/test_support.h"

namespace zet::os {
namespace {

using test::Canvas;

// This equals Canvas's default background, so a pixel that differs from it is one the test has
// drawn.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// The caller owns the returned font and must select another one into the context before deleting
// it. A negative height asks for a character height and a positive one for a cell height, as
// HeightsAndTheFontRecord shows.
HFONT makeFont(const char16_t* face, int height, int weight = FW_NORMAL) {
  LOGFONT font;
  font.lfHeight = height;
  font.lfWeight = weight;
  // The + 1 takes the terminating null along and the * 2 turns characters into bytes: u"Tahoma"
  // copies 7 * 2 = 14 bytes, and an empty name copies just its null. The name and its null must
  // fit in lfFaceName.
  std::memcpy(font.lfFaceName, face, (std::char_traits<char16_t>::length(face) + 1) * 2);
  return createFontIndirect(font);
}

// The selected font's whole file, as the font-table call reads it.
std::string fontFile(HDC dc) {
  // A zero tag means the whole file, and a null buffer asks for its size without reading. The size
  // is tested before the string is made, because GDI_ERROR used as a length would be a huge
  // allocation. An error gives an empty string, which then fails the caller's comparison.
  DWORD size = getFontData(dc, 0, 0, nullptr, 0);
  if (size == GDI_ERROR) return {};
  std::string bytes(size, '\0');
  EXPECT_EQ(getFontData(dc, 0, 0, bytes.data(), size), size);
  return bytes;
}

// The mapping is proved by the bytes of the file behind the selected font, not by a reported name.
// The table also covers a face that does not exist and an empty one, which both fall back to the
// sans face.
TEST(GdiFonts, TemplateFacesMapToDejaVu) {
  struct Case {
    const char16_t* face;
    int weight;
    const char* file;
  };
  const Case cases[] = {
      {u"Tahoma", FW_NORMAL, "DejaVuSans.ttf"},       {u"MS Shell Dlg", FW_NORMAL, "DejaVuSans.ttf"},
      {u"Segoe", FW_BOLD, "DejaVuSans-Bold.ttf"},     {u"Arial", FW_NORMAL, "DejaVuSans.ttf"},
      {u"Courier New", FW_NORMAL, "DejaVuSansMono.ttf"}, {u"Courier", FW_BOLD, "DejaVuSansMono-Bold.ttf"},
      {u"Times New Roman", FW_NORMAL, "DejaVuSerif.ttf"}, {u"No Such Face", FW_NORMAL, "DejaVuSans.ttf"},
      {u"", FW_NORMAL, "DejaVuSans.ttf"},
  };
  Canvas canvas(10, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    HFONT font = makeFont(c.face, -12, c.weight);
    // The font selected before is kept so that it can go back in, since a font should not be
    // deleted while a context still holds it.
    HGDIOBJ old = selectObject(canvas.dc(), font);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole font files; the trace
    // above names the expected file.
    EXPECT_TRUE(fontFile(canvas.dc()) == test::readHostFile(std::string(kDejaVu) + c.file));
    selectObject(canvas.dc(), old);
    EXPECT_TRUE(deleteObject(font));
  }
}

TEST(GdiFonts, HeightsAndTheFontRecord) {
  Canvas canvas(10, 10);
  HFONT character = makeFont(u"Tahoma", -20);
  HFONT cell = makeFont(u"Tahoma", 20, FW_BOLD);
  TEXTMETRIC m;
  HGDIOBJ old = selectObject(canvas.dc(), character);
  ASSERT_TRUE(getTextMetrics(canvas.dc(), m));
  // A negative height is the character height; a positive one the cell's.
  EXPECT_EQ(m.tmHeight - m.tmInternalLeading, 20);
  EXPECT_EQ(m.tmHeight, m.tmAscent + m.tmDescent);
  EXPECT_GT(m.tmAveCharWidth, 5);
  selectObject(canvas.dc(), cell);
  ASSERT_TRUE(getTextMetrics(canvas.dc(), m));
  // The bold font was asked for with a cell height of 20, so the whole tmHeight is compared here,
  // with a pixel of tolerance either way.
  EXPECT_NEAR(m.tmHeight, 20, 1);
  EXPECT_EQ(m.tmWeight, FW_BOLD);

  LOGFONT back;
  // The call returns the number of bytes it filled in: five 4-byte numbers, eight single bytes and
  // 32 two-byte characters for the face make 20 + 8 + 64 = 92.
  ASSERT_EQ(getObject(cell, sizeof back, &back), 92);
  EXPECT_EQ(back.lfHeight, 20);
  EXPECT_EQ(back.lfWeight, FW_BOLD);
  EXPECT_EQ(std::u16string(back.lfFaceName), u"Tahoma");
  selectObject(canvas.dc(), old);
  deleteObject(character);
  deleteObject(cell);
}

// The expected bytes come from a separate reader, so the table lookup is not checked against
// itself. The script prints the offset and length of the cmap table, and those cut the same range
// out of the font file. It needs python3 on the machine.
TEST(GdiFonts, CmapTableEqualsWhatAPlainReaderFinds) {
  // The table directory of the font file parsed with python's struct module.
  std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "n=struct.unpack('>H',d[4:6])[0]\n"
      "for i in range(n):\n"
      "  tag,_,off,ln=struct.unpack('>4sIII',d[12+16*i:28+16*i])\n"
      "  if tag==b'cmap': sys.stdout.write('%d %d' % (off, ln))\n";
  test::TempDir dir;
  test::writeHostFile(dir.file("dir.py"), script);
  std::string file = std::string(kDejaVu) + "DejaVuSans.ttf";
  int status = 0;
  std::string found = test::runCommand("python3 " + dir.file("dir.py") + " " + file, &status);
  ASSERT_EQ(status, 0);
  size_t offset = 0, length = 0;
  ASSERT_EQ(sscanf(found.c_str(), "%zu %zu", &offset, &length), 2);
  std::string expected = test::readHostFile(file).substr(offset, length);

  Canvas canvas(10, 10);
  HFONT font = makeFont(u"Tahoma", -12);
  selectObject(canvas.dc(), font);
  constexpr DWORD kCmap = fontTableTag('c', 'm', 'a', 'p');
  ASSERT_EQ(getFontData(canvas.dc(), kCmap, 0, nullptr, 0), length);
  std::string table(length, '\0');
  ASSERT_EQ(getFontData(canvas.dc(), kCmap, 0, table.data(), DWORD(length)), length);
  EXPECT_TRUE(table == expected);
  // Reading from an offset, and a short buffer.
  char header[4];
  // The offset counts from the start of the table, not of the file, so this reads table bytes 2 to
  // 5. Four bytes are returned although more remain, because the buffer sets the limit.
  ASSERT_EQ(getFontData(canvas.dc(), kCmap, 2, header, 4), 4u);
  EXPECT_EQ(std::string(header, 4), expected.substr(2, 4));
  // An offset beyond the table's end is an error and not a read of zero bytes; a tag the font
  // lacks fails the same way.
  EXPECT_EQ(getFontData(canvas.dc(), kCmap, DWORD(length + 1), header, 4), GDI_ERROR);
  EXPECT_EQ(getFontData(canvas.dc(), fontTableTag('n', 'o', 'n', 'e'), 0, nullptr, 0), GDI_ERROR);
  // The earlier font was not kept, so a stock font takes its place before the deletion.
  selectObject(canvas.dc(), getStockObject(SYSTEM_FONT));
  deleteObject(font);
}

TEST(GdiText, ExtentsAndPrefixes) {
  Canvas canvas(10, 10);
  HDC dc = canvas.dc();
  SIZE plain, prefixed;
  ASSERT_TRUE(getTextExtentPoint32(dc, u"File", 4, plain));
  TEXTMETRIC m;
  getTextMetrics(dc, m);
  EXPECT_EQ(plain.cy, m.tmHeight);
  EXPECT_GT(plain.cx, 10);

  // '&' marks the next letter and is not drawn; "&&" is one '&'.
  RECT r{0, 0, 200, 50};
  // DT_CALCRECT draws nothing and writes the measured size into the rectangle. Since left is 0,
  // right is then the text's width.
  drawText(dc, u"&File", -1, r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(r.right, plain.cx);
  RECT both{0, 0, 200, 50};
  drawText(dc, u"A&&B", -1, both, DT_CALCRECT | DT_SINGLELINE);
  getTextExtentPoint32(dc, u"A&B", 3, prefixed);
  EXPECT_EQ(both.right, prefixed.cx);
  RECT raw{0, 0, 200, 50};
  drawText(dc, u"A&&B", -1, raw, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  // With DT_NOPREFIX both ampersands are measured, so the text is one character wider than before.
  EXPECT_GT(raw.right, both.right);

  // Partial extents grow to the whole width; the fit stops at the limit.
  int dx[4];
  int fit = -1;
  SIZE size;
  // The limit is one pixel short of the full width, so three of the four letters fit. The partial
  // widths are still filled in for all four, which is why dx[3] can be compared with the whole.
  ASSERT_TRUE(getTextExtentExPoint(dc, u"File", 4, plain.cx - 1, &fit, dx, size));
  EXPECT_EQ(dx[3], plain.cx);
  EXPECT_LT(dx[0], dx[1]);
  EXPECT_EQ(fit, 3);
}

TEST(GdiText, WordBreakMeasuresLines) {
  Canvas canvas(10, 10);
  HDC dc = canvas.dc();
  TEXTMETRIC m;
  getTextMetrics(dc, m);
  SIZE word;
  getTextExtentPoint32(dc, u"installation", 12, word);
  // Four spare pixels hold one word but not a second, so three words must take three lines. The
  // height starts at 0 and is filled in by the measuring.
  RECT r{0, 0, word.cx + 4, 0};
  int height = drawText(dc, u"installation installation installation", -1, r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(height, 3 * m.tmHeight);
  EXPECT_EQ(r.bottom, 3 * m.tmHeight);
  EXPECT_EQ(r.right, word.cx + 4);
  RECT lines{0, 0, 500, 0};
  // A "\r\n" pair counts as one break and so does a lone "\n", which makes three lines without
  // DT_WORDBREAK. With DT_SINGLELINE below, the breaks add no height.
  EXPECT_EQ(drawText(dc, u"one\r\ntwo\nthree", -1, lines, DT_CALCRECT), 3 * m.tmHeight);
  RECT single{0, 0, 500, 0};
  EXPECT_EQ(drawText(dc, u"one\r\ntwo", -1, single, DT_CALCRECT | DT_SINGLELINE), m.tmHeight);
}

TEST(GdiText, CentredAndVerticallyCentred) {
  Canvas canvas(200, 60);
  HDC dc = canvas.dc();
  setBkMode(dc, TRANSPARENT);
  RECT r{0, 0, 200, 60};
  drawText(dc, u"Centre", -1, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT ink = canvas.inkBounds(kWhite);
  ASSERT_GT(ink.right, ink.left);
  // The left margin is compared with the right one, 200 minus the ink's right edge, and the same
  // is done for top and bottom. The tolerances leave room for rounding and for the shape of the
  // letters.
  EXPECT_NEAR(ink.left, 200 - ink.right, 2);
  EXPECT_NEAR(ink.top, 60 - ink.bottom, 3);
}

TEST(GdiText, EllipsisKeepsTheTextInsideItsRectangle) {
  const char16_t* longText = u"A rather long text that cannot fit in the box";
  for (UINT ellipsis : {DT_END_ELLIPSIS, DT_PATH_ELLIPSIS}) {
    SCOPED_TRACE(ellipsis);
    Canvas canvas(300, 20);
    RECT r{0, 0, 80, 20};
    setBkMode(canvas.dc(), TRANSPARENT);
    // DT_NOCLIP matters here: the text must stay inside because it was shortened, and clipping
    // would hide a failure to do that.
    drawText(canvas.dc(), longText, -1, r, DT_SINGLELINE | DT_NOCLIP | ellipsis);
    RECT ink = canvas.inkBounds(kWhite);
    EXPECT_LE(ink.right, 80);
    EXPECT_GT(ink.right, 60);  // the box is used, not left empty
  }
  // A path keeps its file name.
  Canvas canvas(300, 20);
  RECT r{0, 0, 120, 20};
  setBkMode(canvas.dc(), TRANSPARENT);
  drawText(canvas.dc(), u"\\Program Files\\Some Vendor\\Application\\file.txt", -1, r,
           DT_SINGLELINE | DT_NOCLIP | DT_PATH_ELLIPSIS | DT_RIGHT);
  // A second canvas gets just the file name, right-aligned in the same rectangle, as the reference
  // for the last 30 columns.
  Canvas name(300, 20);
  setBkMode(name.dc(), TRANSPARENT);
  drawText(name.dc(), u"\\file.txt", -1, r, DT_SINGLELINE | DT_RIGHT);
  // Both end in the same pixels: the tail "\file.txt" is drawn whole at the right edge.
  for (int x = 90; x < 120; ++x)
    for (int y = 0; y < 20; ++y) ASSERT_EQ(canvas.at(x, y), name.at(x, y)) << x << "," << y;
}

TEST(GdiText, OpaqueBackgroundAndExtTextOut) {
  Canvas canvas(100, 30);
  HDC dc = canvas.dc();
  setBkColor(dc, RGB(0, 0, 255));
  setTextColor(dc, RGB(255, 255, 0));
  RECT box{50, 0, 100, 30};
  extTextOut(dc, 52, 2, ETO_OPAQUE | ETO_CLIPPED, &box, u"Wide text here", 14, nullptr);
  // This corner lies away from where the text starts, so it shows that ETO_OPAQUE fills the whole
  // box and not just the text's cell.
  EXPECT_EQ(canvas.at(99, 29), RGB(0, 0, 255));
  EXPECT_EQ(canvas.at(49, 5), kWhite);  // clipped to the box
  // No background mode has been set in this test, so this also checks that a new context starts
  // out opaque.
  textOut(dc, 0, 0, u"ab", 2);
  EXPECT_EQ(canvas.at(0, 0), RGB(0, 0, 255));  // opaque mode fills behind the text
}

}  // namespace
}  // namespace zet::os

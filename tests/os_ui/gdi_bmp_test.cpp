// .bmp files made by ImageMagick load equal to the picture they were made
// from; damaged files are refused without reading past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "os/ui/gdi/gdi.h"
#include "tests/os_ui/gdi_test_canvas.h"
#include "tests/support/temp_device.h"

namespace zet::os {
namespace {

using test::runCommand;

std::string bytesOf(const std::string& path) { return test::readHostFile(path); }

// The caller owns the bitmap and frees it with deleteObject; refused bytes give nullptr. Some
// callers pass a temporary string, so the bitmap must not depend on these bytes after the call.
HBITMAP loadBytes(const std::string& bytes) {
  return loadBitmapFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Differing pixels between two pictures, as ImageMagick counts them.
std::string differingPixels(const std::string& a, const std::string& b) {
  // The count goes to stderr, hence the redirection, and null: discards the difference image.
  // Equal pictures give exactly 0; an error message differs from that too, so a comparison that
  // could not run also fails the test.
  return runCommand("compare -metric AE " + a + " " + b + " null: 2>&1");
}

TEST(GdiBmp, ImageMagickBitmapsLoadEqualToTheirSource) {
  test::TempDevice device;
  // Used below as a prefix for file names, so it has to end in a separator.
  const std::string folder = device.host("");
  int status = 0;
  runCommand("cd " + folder +
                 " && convert -size 31x21 gradient:red-blue -fill white -draw 'rectangle 2,2 8,6' "
                 "-fill 'rgb(10,200,30)' -draw 'point 30,20' -colors 40 -depth 8 palette.png"
                 " && convert -size 17x13 xc:white -fill red -draw 'rectangle 2,2 8,6' -fill blue "
                 "-draw 'rectangle 9,5 14,10' few.png"
                 " && convert -size 23x19 gradient:yellow-navy -fill black -draw 'line 0,0 22,18' -depth 8 rgb.png"
                 " && convert -size 9x7 xc:none -fill red -draw 'rectangle 0,0 3,3' "
                 "-fill 'rgba(0,255,255,0.5)' -draw 'rectangle 4,2 8,6' alpha.png"
                 " && convert palette.png -type Palette BMP3:pal8.bmp"
                 " && convert palette.png -type Palette -compress RLE BMP3:rle8.bmp"
                 " && convert few.png -type Palette BMP3:pal4.bmp"
                 " && convert few.png -colors 2 -type Bilevel BMP3:pal1.bmp"
                 " && convert rgb.png -type TrueColor BMP3:rgb24.bmp"
                 " && convert rgb.png -flip -type TrueColor BMP3:flipped.bmp"
                 " && convert alpha.png -type TrueColorAlpha BMP:argb32.bmp",
             &status);
  ASSERT_EQ(status, 0) << "ImageMagick could not make the fixtures";
  struct Case {
    const char* bmp;
    const char* source;
    // Depth reported after loading, which is the file's own: 8 for run-length data too.
    int bits;
  };
  const Case cases[] = {
      {"pal8.bmp", "palette.png", 8}, {"pal4.bmp", "few.png", 4},     {"rgb24.bmp", "rgb.png", 24},
      {"argb32.bmp", "alpha.png", 32}, {"rle8.bmp", "palette.png", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bmp);
    // The fixtures lie in the device's root folder. Their names are ASCII, so widening them char
    // by char is enough.
    HBITMAP bitmap = loadBitmapFromFile((u"\\" + std::u16string(c.bmp, c.bmp + strlen(c.bmp))).c_str());
    ASSERT_NE(bitmap, nullptr);
    BITMAP info;
    getObject(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, c.bits);
    std::string loaded = folder + c.bmp + ".png";
    test::writeBitmapPng(bitmap, loaded);
    EXPECT_EQ(differingPixels(loaded, folder + c.source), "0");
    deleteObject(bitmap);
  }
  // A one-bit file keeps its two colours; a top-down file (negative height) keeps its row order.
  HBITMAP bilevel = loadBytes(bytesOf(folder + "pal1.bmp"));
  ASSERT_NE(bilevel, nullptr);
  test::writeBitmapPng(bilevel, folder + "pal1.png");
  // The file was reduced to two colours and no longer equals few.png, so ImageMagick's own reading
  // of it is the reference.
  EXPECT_EQ(differingPixels(folder + "pal1.png", folder + "pal1.bmp"), "0");
  deleteObject(bilevel);

  // The file stores the upside-down picture from its bottom row up, which is rgb.png from its top
  // row down. Turning the height at offset 22 from 19 into -19 declares that order, so the result
  // must equal rgb.png.
  std::string flipped = bytesOf(folder + "flipped.bmp");
  int32_t height;
  std::memcpy(&height, &flipped[22], 4);
  height = -height;
  std::memcpy(&flipped[22], &height, 4);
  HBITMAP topDown = loadBytes(flipped);
  ASSERT_NE(topDown, nullptr);
  test::writeBitmapPng(topDown, folder + "topdown.png");
  EXPECT_EQ(differingPixels(folder + "topdown.png", folder + "rgb.png"), "0");
  deleteObject(topDown);
}

TEST(GdiBmp, LoadedAlphaIsPremultipliedForAlphaBlend) {
  test::TempDir dir;
  int status = 0;
  runCommand("cd " + dir.path() + " && convert -size 2x1 xc:'rgba(200,100,50,0.5)' BMP:half.bmp", &status);
  ASSERT_EQ(status, 0);
  HBITMAP bitmap = loadBytes(bytesOf(dir.file("half.bmp")));
  ASSERT_NE(bitmap, nullptr);
  test::Canvas canvas(2, 1, RGB(0, 0, 0));
  HDC memory = createCompatibleDC(canvas.dc());
  HGDIOBJ old = selectObject(memory, bitmap);
  // Over black with a constant alpha of 255, the result is the stored colour itself: 200, 100, 50
  // at half alpha must give 100, 50, 25. Colours left unmultiplied would come out near 200, 100,
  // 50.
  alphaBlend(canvas.dc(), 0, 0, 2, 1, memory, 0, 0, 2, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  COLORREF got = canvas.at(0, 0);
  EXPECT_NEAR(GetRValue(got), 100, 1);
  EXPECT_NEAR(GetGValue(got), 50, 1);
  EXPECT_NEAR(GetBValue(got), 25, 1);
  // Deselected first, because deleteObject refuses an object that a context still holds.
  selectObject(memory, old);
  deleteDC(memory);
  deleteObject(bitmap);
}

TEST(GdiBmp, DamagedFilesAreRefused) {
  test::TempDir dir;
  int status = 0;
  runCommand("cd " + dir.path() + " && convert -size 8x8 gradient:red-blue -colors 16 -type Palette BMP3:p.bmp" +
                 " && convert -size 8x8 gradient:red-blue -type TrueColor BMP3:t.bmp",
             &status);
  ASSERT_EQ(status, 0);
  const std::string palette = bytesOf(dir.file("p.bmp"));
  const std::string rgb = bytesOf(dir.file("t.bmp"));
  // The undamaged palette file has to load, or its refusals below would prove nothing.
  ASSERT_NE(loadBytes(palette), nullptr);
  // Little-endian fields written over a copy of the file.
  auto patched = [](std::string bytes, size_t at, uint32_t value) {
    return bytes.replace(at, 4, reinterpret_cast<const char*>(&value), 4);
  };
  auto patched16 = [](std::string bytes, size_t at, uint16_t value) {
    // The depth at offset 28 has two bytes; a four-byte write would also change the compression at
    // 30.
    return bytes.replace(at, 2, reinterpret_cast<const char*>(&value), 2);
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Offset 10 holds the start of the pixels, 14 the header size, 18 the width, 22 the height, 28
  // the depth, 30 the compression and 46 the palette length. Eight pixels at 24 bits take 24
  // bytes, so cutting 20 leaves the last row short. 0x80000000 is the one height whose negation
  // does not fit in 32 bits. Keeping 14 + 40 + 20 bytes leaves room for five palette entries.
  const Case cases[] = {
      {"empty", ""},
      {"no signature", "XM" + rgb.substr(2)},
      {"header only", rgb.substr(0, 30)},
      {"last row cut", rgb.substr(0, rgb.size() - 20)},
      {"pixels past the end", patched(rgb, 10, uint32_t(rgb.size()))},
      {"huge offset", patched(rgb, 10, 0xFFFFFFF0u)},
      {"header size past the end", patched(rgb, 14, 0x7FFFFFFFu)},
      {"odd header size", patched(rgb, 14, 20)},
      {"zero width", patched(rgb, 18, 0)},
      {"negative width", patched(rgb, 18, uint32_t(-8))},
      {"huge height", patched(rgb, 22, 0x7FFFFFFFu)},
      {"smallest height", patched(rgb, 22, 0x80000000u)},
      {"huge sides", patched(patched(rgb, 18, 30000), 22, 30000)},
      {"unknown depth", patched16(rgb, 28, 7)},
      {"run-length on 24 bits", patched(rgb, 30, BI_RLE8)},
      {"bit fields on 24 bits", patched(rgb, 30, BI_BITFIELDS)},
      {"palette too long", patched(palette, 46, 1000)},
      {"palette past the end", palette.substr(0, 14 + 40 + 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(loadBytes(c.bytes), nullptr);
  }
  EXPECT_EQ(loadBitmapFromFile(u"\\no\\such.bmp"), nullptr);
}

// A run-length file of one palette colour declaring the size, whose runs
// end at once (72 bytes, as the files that made the loader allocate
// hundreds of megabytes).
std::string runLengthBitmap(uint32_t width, uint32_t height) {
  std::string bmp = "BM";
  auto put32 = [&bmp](uint32_t v) { bmp.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&bmp](uint16_t v) { bmp.append(reinterpret_cast<const char*>(&v), 2); };
  // The pixels start at 14 + 40 + 4 = 58, and the 14 bytes of runs end at 72, the file size.
  put32(72), put32(0), put32(14 + 40 + 4);
  put32(40), put32(width), put32(height), put16(1), put16(8), put32(BI_RLE8), put32(14), put32(0), put32(0);
  put32(1), put32(0);
  put32(0x00336699);
  // The length is given because the data holds zero bytes, at which a plain C string would end.
  bmp += std::string("\x02\x01\x00\x02\x05\x05\x02\x01\x00\x00\x00\x00\x00\x01", 14);
  return bmp;
}

// Pictures larger than any screen shows are refused before the loader
// allocates for them; the largest one allowed still loads.
TEST(GdiBmp, PicturesLargerThanAScreenShowsAreRefused) {
  // 4198 x 8194 is 34,398,412 pixels, about twice the 16,777,216 of the largest picture allowed.
  const std::string hostile = runLengthBitmap(4198, 8194);
  ASSERT_EQ(hostile.size(), 72u);
  EXPECT_EQ(loadBytes(hostile), nullptr);
  // One row more than the 4096 x 4096 accepted next, so the two calls hold the limit from both
  // sides.
  EXPECT_EQ(loadBytes(runLengthBitmap(4096, 4097)), nullptr);
  HBITMAP largest = loadBytes(runLengthBitmap(4096, 4096));
  ASSERT_NE(largest, nullptr);
  BITMAP info;
  getObject(largest, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 4096);
  deleteObject(largest);

  // A file longer than any such picture is not read at all.
  test::TempDevice device;
  test::writeHostFile(device.host("long.bmp"), runLengthBitmap(8, 8));
  HBITMAP small = loadBitmapFromFile(u"\\long.bmp");
  ASSERT_NE(small, nullptr);
  deleteObject(small);
  // The first 72 bytes still hold the picture that just loaded and the added ones read as zeros,
  // so it is the length, 65 MiB plus 72 bytes, that gets the file refused.
  std::filesystem::resize_file(device.host("long.bmp"), (std::uintmax_t(65) << 20) + 72);
  EXPECT_EQ(loadBitmapFromFile(u"\\long.bmp"), nullptr);
}

}  // namespace
}  // namespace zet::os

// JPEG pictures made by cjpeg are decoded to the pixels djpeg gives.
#include <gtest/gtest.h>

#include <string>

#include "os/ui/gdi/gdi.h"
#include "tests/support/temp_device.h"
#include "tfUiUtils/jpeg_loader.h"

namespace zet::ui {
namespace {

using test::runCommand;
using test::shellQuote;

struct Pixels {
  int width = 0;
  int height = 0;
  std::string rgb;  // 3 bytes a pixel, top row first
  os::COLORREF at(int x, int y) const {
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (size_t(y) * width + x) * 3;
    return os::RGB(p[0], p[1], p[2]);
  }
};

// A binary PPM ("P6 w h 255\n" and the pixels).
Pixels readPpm(const std::string& bytes) {
  Pixels out;
  int maxValue = 0, consumed = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &out.width, &out.height, &maxValue, &consumed) != 3) return out;
  out.rgb = bytes.substr(size_t(consumed) + 1);
  return out;
}

// Colours that change along both axes, so that a swapped channel, a row
// upside down or a shifted column shows.
std::string makePpm(int width, int height) {
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      ppm += char((x * 255) / (width - 1));
      ppm += char((y * 255) / (height - 1));
      ppm += char(((x + y) * 7) & 0xFF);
    }
  }
  return ppm;
}

class JpegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeHostFile(device_.host("source.ppm"), makePpm(kWidth, kHeight));
  }
  // Compresses the source into the device root with the given cjpeg options.
  void makeJpeg(const std::string& name, const std::string& options) {
    int status = -1;
    runCommand("cjpeg " + options + " -outfile " + shellQuote(device_.host(name)) + " " +
                   shellQuote(device_.host("source.ppm")),
               &status);
    ASSERT_EQ(status, 0) << "cjpeg " << options;
  }
  Pixels reference(const std::string& name, const std::string& options = "") {
    return readPpm(runCommand("djpeg -ppm " + options + " " + shellQuote(device_.host(name)) + " 2>/dev/null"));
  }
  // Every pixel of the section against the reference, offset by the clip.
  void expectPixels(os::HBITMAP bitmap, const Pixels& expected, int left, int top, int width, int height) {
    os::HDC dc = os::createCompatibleDC(nullptr);
    os::HGDIOBJ old = os::selectObject(dc, bitmap);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (os::getPixel(dc, x, y) != expected.at(left + x, top + y) && ++wrong < 5)
          ADD_FAILURE() << "pixel " << x << "," << y;
    EXPECT_EQ(wrong, 0);
    os::selectObject(dc, old);
    os::deleteDC(dc);
  }

  static constexpr int kWidth = 61;
  static constexpr int kHeight = 45;
  test::TempDevice device_;
};

TEST_F(JpegTest, BaselineAndProgressiveDecodeAsDjpegDoes) {
  for (const char* options : {"-baseline", "-progressive", "-optimize -sample 1x1"}) {
    SCOPED_TRACE(options);
    makeJpeg("picture.jpg", options);
    const Pixels expected = reference("picture.jpg");
    ASSERT_EQ(expected.width, kWidth);
    CJpegInterface jpeg;
    ASSERT_TRUE(jpeg.open(u"\\picture.jpg"));
    EXPECT_EQ(jpeg.imageWidth(), kWidth);
    EXPECT_EQ(jpeg.imageHeight(), kHeight);
    ASSERT_TRUE(jpeg.loadImage(1, nullptr));
    EXPECT_TRUE(jpeg.isClosed());
    EXPECT_EQ(jpeg.width(), kWidth);
    EXPECT_EQ(jpeg.height(), kHeight);
    expectPixels(jpeg.bitmap(), expected, 0, 0, kWidth, kHeight);
  }
}

TEST_F(JpegTest, ScaleAndClipSelectTheOutputRectangle) {
  makeJpeg("picture.jpg", "-baseline");
  const Pixels half = reference("picture.jpg", "-scale 1/2");
  CJpegInterface jpeg;
  ASSERT_TRUE(jpeg.open(u"\\picture.jpg"));
  ASSERT_TRUE(jpeg.loadImage(2, nullptr));
  EXPECT_EQ(jpeg.width(), half.width);
  EXPECT_EQ(jpeg.scale(), 2);
  expectPixels(jpeg.bitmap(), half, 0, 0, half.width, half.height);

  const Pixels full = reference("picture.jpg");
  struct Case {
    os::RECT clip;
    int left, top, width, height;
  } cases[] = {
      {{5, 7, 20, 30}, 5, 7, 15, 23},
      // Edges outside the picture keep its full extent on that side.
      {{-5, 0, kWidth + 5, kHeight}, 0, 0, kWidth, kHeight},
      {{0, 3, 100, 4}, 0, 3, kWidth, 1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(jpeg.open(u"\\picture.jpg"));
    ASSERT_TRUE(jpeg.loadImage(1, &c.clip));
    ASSERT_EQ(jpeg.width(), c.width);
    ASSERT_EQ(jpeg.height(), c.height);
    expectPixels(jpeg.bitmap(), full, c.left, c.top, c.width, c.height);
  }
  // A clip whose right edge lies left of its left edge holds nothing.
  const os::RECT inverted{30, 0, 10, 10};
  ASSERT_TRUE(jpeg.open(u"\\picture.jpg"));
  EXPECT_FALSE(jpeg.loadImage(1, &inverted));
  EXPECT_EQ(jpeg.bitmap(), nullptr);
}

TEST_F(JpegTest, GreyscaleIsRefused) {
  makeJpeg("grey.jpg", "-grayscale");
  CJpegInterface jpeg;
  ASSERT_TRUE(jpeg.open(u"\\grey.jpg"));
  EXPECT_FALSE(jpeg.loadImage(1, nullptr));
  EXPECT_EQ(jpeg.bitmap(), nullptr);
  EXPECT_TRUE(jpeg.isClosed());
}

TEST_F(JpegTest, TruncatedFileDecodesAsFarAsItGoes) {
  for (const char* options : {"-baseline", "-progressive"}) {
    SCOPED_TRACE(options);
    makeJpeg("picture.jpg", options);
    const std::string whole = test::readHostFile(device_.host("picture.jpg"));
    test::writeHostFile(device_.host("cut.jpg"), whole.substr(0, whole.size() * 2 / 3));
    const Pixels expected = reference("cut.jpg");
    ASSERT_EQ(expected.width, kWidth);
    CJpegInterface jpeg;
    ASSERT_TRUE(jpeg.open(u"\\cut.jpg"));
    ASSERT_TRUE(jpeg.loadImage(1, nullptr));
    expectPixels(jpeg.bitmap(), expected, 0, 0, kWidth, kHeight);
  }
}

TEST_F(JpegTest, BrokenFilesFailWithoutACrash) {
  makeJpeg("picture.jpg", "-baseline");
  const std::string whole = test::readHostFile(device_.host("picture.jpg"));
  test::writeHostFile(device_.host("empty.jpg"), "");
  test::writeHostFile(device_.host("header.jpg"), whole.substr(0, 40));
  test::writeHostFile(device_.host("text.jpg"), "not a picture at all");
  CJpegInterface jpeg;
  EXPECT_FALSE(jpeg.open(u"\\missing.jpg"));
  EXPECT_FALSE(jpeg.open(u"\\empty.jpg"));
  EXPECT_FALSE(jpeg.open(u"\\text.jpg"));
  EXPECT_FALSE(jpeg.open(u"\\header.jpg"));
  EXPECT_TRUE(jpeg.isClosed());
  EXPECT_FALSE(jpeg.loadImage(1, nullptr));
  // A failed open leaves the object usable for the next file.
  ASSERT_TRUE(jpeg.open(u"\\picture.jpg"));
  EXPECT_FALSE(jpeg.loadImage(0, nullptr));
}

}  // namespace
}  // namespace zet::ui

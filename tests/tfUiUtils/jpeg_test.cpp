// JPEG pictures made by cjpeg are decoded to the pixels djpeg gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "os/device/clock.h"
#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"
#include "tests/support/temp_device.h"
#include "tfUiUtils/jpeg_loader.h"
#include "tfUiUtils/page_bitmap.h"
#include "tfUiUtils/picture_control.h"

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

// A picture whose header declares more pixels than any screen shows is
// refused before it is decoded, baseline or progressive.
TEST_F(JpegTest, PicturesLargerThanAScreenShowsAreRefused) {
  for (const char* options : {"-baseline", "-progressive"}) {
    SCOPED_TRACE(options);
    makeJpeg("picture.jpg", options);
    std::string bytes = test::readHostFile(device_.host("picture.jpg"));
    // The frame header: marker, length, precision, then height and width.
    std::size_t frame = bytes.find("\xFF\xC0");
    if (frame == std::string::npos) frame = bytes.find("\xFF\xC2");
    ASSERT_NE(frame, std::string::npos);
    const auto declare = [&bytes, frame](int width, int height) {
      bytes[frame + 5] = char(height >> 8), bytes[frame + 6] = char(height & 0xFF);
      bytes[frame + 7] = char(width >> 8), bytes[frame + 8] = char(width & 0xFF);
    };
    declare(4198, 8194);
    test::writeHostFile(device_.host("huge.jpg"), bytes);
    CJpegInterface jpeg;
    ASSERT_TRUE(jpeg.open(u"\\huge.jpg"));
    EXPECT_EQ(jpeg.imageWidth(), 4198);
    EXPECT_FALSE(jpeg.loadImage(1, nullptr));
    EXPECT_EQ(jpeg.bitmap(), nullptr);
    EXPECT_TRUE(jpeg.isClosed());
  }
}

// A progressive picture with its last scan written again and again: a pass
// over every coefficient each time. Many such scans are refused (with the
// reason) before they keep the page busy; a few more than usual still show.
TEST_F(JpegTest, AProgressivePictureOfTooManyScansIsRefused) {
  makeJpeg("picture.jpg", "-progressive");
  const std::string bytes = test::readHostFile(device_.host("picture.jpg"));
  // Entropy-coded data stuffs every 0xFF, so the last "FF DA" starts the last scan.
  const std::size_t lastScan = bytes.rfind("\xFF\xDA");
  ASSERT_NE(lastScan, std::string::npos);
  ASSERT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
  const std::string scan = bytes.substr(lastScan, bytes.size() - 2 - lastScan);
  std::vector<CString> lines;
  static std::vector<CString>* logged = nullptr;
  logged = &lines;
  core::setLogSink([](unsigned, const CString& text) { logged->push_back(text); });
  for (const int extraScans : {40, 2000}) {
    SCOPED_TRACE(extraScans);
    std::string repeated = bytes.substr(0, bytes.size() - 2);
    for (int i = 0; i < extraScans; ++i) repeated += scan;
    test::writeHostFile(device_.host("scans.jpg"), repeated + "\xFF\xD9");
    lines.clear();
    CJpegInterface jpeg;
    ASSERT_TRUE(jpeg.open(u"\\scans.jpg"));
    const bool refused = extraScans > 100;
    EXPECT_EQ(!refused, jpeg.loadImage(1, nullptr));
    EXPECT_EQ(refused, std::count(lines.begin(), lines.end(),
                                  CString(u"CJpegInterface::loadImage: more than 64 scans refused")) == 1);
    EXPECT_TRUE(jpeg.isClosed());
  }
  core::setLogSink(nullptr);
}

// A solid picture of one colour.
std::string solidPpm(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int i = 0; i < width * height; ++i) ppm += std::string{char(r), char(g), char(b)};
  return ppm;
}

// A 24-bit bottom-up .bmp of one colour.
std::string solidBmp(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t dataSize = uint32_t(stride * height);
  std::string bmp = "BM";
  auto put32 = [&bmp](uint32_t v) { for (int i = 0; i < 4; ++i) bmp += char((v >> (8 * i)) & 0xFF); };
  auto put16 = [&bmp](uint16_t v) { bmp += char(v & 0xFF); bmp += char(v >> 8); };
  put32(54 + dataSize); put32(0); put32(54);
  put32(40); put32(uint32_t(width)); put32(uint32_t(height)); put16(1); put16(24); put32(0); put32(dataSize);
  put32(0); put32(0); put32(0); put32(0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bmp += std::string{char(b), char(g), char(r)};
    bmp += std::string(size_t(stride - width * 3), '\0');
  }
  return bmp;
}

std::vector<CString>& loggedLines() {
  static std::vector<CString> lines;
  return lines;
}

// A picture control on a screen of its own, on virtual time.
class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::setDeviceClock(&clock_);
    os::setScreenSize(240, 320);
    os::registerStandardControls();
    core::setLogSink([](unsigned, const CString& text) { loggedLines().push_back(text); });
    loggedLines().clear();
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, u"page", os::WS_POPUP | os::WS_VISIBLE, os::RECT{0, 0, 240, 320},
                                 nullptr, 0));
    ASSERT_TRUE(picture_.Create(u"", os::WS_CHILD | os::WS_VISIBLE, os::RECT{20, 20, 120, 100}, &parent_, 1011));
  }
  void TearDown() override {
    picture_.DestroyWindow();
    parent_.DestroyWindow();
    pump();
    core::setLogSink(nullptr);
    setDocumentOpener(nullptr);
    os::setDeviceClock(nullptr);
  }
  void makeJpeg(const std::string& name, const std::string& ppm) {
    test::writeHostFile(device_.host("in.ppm"), ppm);
    int status = -1;
    runCommand("cjpeg -quality 100 -outfile " + shellQuote(device_.host(name)) + " " + shellQuote(device_.host("in.ppm")),
               &status);
    ASSERT_EQ(status, 0);
  }
  void pump() {
    os::MSG msg;
    while (os::peekMessage(&msg, 0, 0, 0, os::PM_REMOVE)) {
      os::translateMessage(&msg);
      os::dispatchMessage(&msg);
    }
  }
  void advance(uint32_t ms) {
    clock_.advance(ms);
    os::wakeAllThreads();
    pump();
  }
  int countLines(const CString& text) {
    return int(std::count(loggedLines().begin(), loggedLines().end(), text));
  }
  // The colour on screen at a point of the control.
  os::COLORREF shownAt(int x, int y) {
    pump();
    os::HDC dc = os::getDC(picture_.m_hWnd);
    const os::COLORREF colour = os::getPixel(dc, x, y);
    os::releaseDC(picture_.m_hWnd, dc);
    return colour;
  }

  os::ManualClock clock_{0, 1000};
  test::TempDevice device_;
  os::CWnd parent_;
  CPictureCtrl picture_;
};

bool near(os::COLORREF a, os::COLORREF b) {
  auto close = [](int x, int y) { return std::abs(x - y) <= 4; };
  return close(a & 0xFF, b & 0xFF) && close((a >> 8) & 0xFF, (b >> 8) & 0xFF) && close((a >> 16) & 0xFF, (b >> 16) & 0xFF);
}

TEST_F(PictureTest, SlideShowStartsWithTheSecondPictureAndWrapsOnTheTimer) {
  makeJpeg("red.jpg", solidPpm(40, 30, 255, 0, 0));
  makeJpeg("blue.jpg", solidPpm(40, 30, 0, 0, 255));
  picture_.addImage(u"\\red.jpg", u"");
  picture_.addImage(u"\\blue.jpg", u"");
  picture_.startSlideShow(1000);
  EXPECT_FALSE(picture_.isPaused());
  EXPECT_EQ(picture_.currentIndex(), 1u);
  EXPECT_EQ(countLines(u"File \\blue.jpg loaded"), 1);
  // Smaller than the control (100 x 80): centred, the rest in the background colour.
  EXPECT_TRUE(near(shownAt(50, 40), os::RGB(0, 0, 255)));
  EXPECT_FALSE(near(shownAt(5, 5), os::RGB(0, 0, 255)));
  advance(1000);
  EXPECT_EQ(picture_.currentIndex(), 0u);
  EXPECT_TRUE(near(shownAt(50, 40), os::RGB(255, 0, 0)));
  advance(1000);
  EXPECT_EQ(picture_.currentIndex(), 1u);
}

TEST_F(PictureTest, OnePictureIsLoadedOnceAndLargePicturesAreCropped) {
  makeJpeg("big.jpg", makePpm(300, 200));
  picture_.addImage(u"\\big.jpg", u"");
  picture_.startSlideShow(800);
  advance(800);
  advance(800);
  EXPECT_EQ(countLines(u"File \\big.jpg loaded"), 1);
  // Cropped to the client area grown by 5 pixels on each side.
  os::BITMAP info{};
  os::getObject(picture_.currentBitmap(), sizeof(info), &info);
  EXPECT_EQ(info.bmWidth, 105);
  EXPECT_EQ(info.bmHeight, 85);
}

TEST_F(PictureTest, CapitalBmpIsABitmapAndMissingFilesAreLogged) {
  test::writeHostFile(device_.host("green.BMP"), solidBmp(10, 10, 0, 255, 0));
  picture_.addImage(u"\\green.BMP", u"");
  picture_.addImage(u"\\gone.jpg", u"");
  picture_.startSlideShow(500);
  EXPECT_EQ(countLines(u"File \\gone.jpg not found!"), 1);
  EXPECT_EQ(picture_.currentBitmap(), nullptr);
  advance(500);
  EXPECT_EQ(countLines(u"File \\green.BMP loaded"), 1);
  EXPECT_EQ(shownAt(50, 40), os::RGB(0, 255, 0));
}

// A picture that is there but cannot be shown (65535 x 65535 pixels) is
// logged as such after the decoder's reason, not as a missing file.
TEST_F(PictureTest, APictureThatCannotBeShownIsNotCalledMissing) {
  makeJpeg("huge.jpg", solidPpm(20, 20, 255, 0, 0));
  std::string bytes = test::readHostFile(device_.host("huge.jpg"));
  const std::size_t frame = bytes.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  bytes.replace(frame + 5, 4, "\xFF\xFF\xFF\xFF");  // 65535 x 65535
  test::writeHostFile(device_.host("huge.jpg"), bytes);
  picture_.addImage(u"\\huge.jpg", u"");
  picture_.startSlideShow(500);
  EXPECT_EQ(picture_.currentBitmap(), nullptr);
  // The decoder's own reason comes first (libjpeg refuses such a size in the header).
  std::vector<std::string> lines;
  for (const CString& line : loggedLines()) lines.push_back(core::toUtf8(line.c_str()));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "File \\huge.jpg cannot be shown");
  EXPECT_EQ(lines[lines.size() - 2].rfind("jpeg load failure: ", 0), 0u) << lines[lines.size() - 2];
  EXPECT_EQ(countLines(u"File \\huge.jpg not found!"), 0);
}

TEST_F(PictureTest, TapOpensTheLinkOfTheShownPicture) {
  makeJpeg("red.jpg", solidPpm(20, 20, 255, 0, 0));
  std::vector<CString> opened;
  setDocumentOpener([&opened](const CString& document, os::HWND) {
    opened.push_back(document);
    return true;
  });
  picture_.addImage(u"\\red.jpg", u"\\Docs\\about.htm");
  picture_.addImage(u"\\red.jpg", u"");
  picture_.startSlideShow(1000);  // the second picture, without a link
  picture_.SendMessage(os::WM_LBUTTONDOWN, 0, os::MAKELPARAM(10, 10));
  EXPECT_TRUE(opened.empty());
  advance(1000);
  picture_.SendMessage(os::WM_LBUTTONDOWN, 0, os::MAKELPARAM(10, 10));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], u"\\Docs\\about.htm");
}

}  // namespace
}  // namespace zet::ui

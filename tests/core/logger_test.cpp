#include "core/logger.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/log.h"
#include "core/text_traits.h"
#include "tests/support/test_support.h"

namespace {

using namespace zet::core;
using zet::test::readHostFile;
using zet::test::TempDir;
using zet::test::writeHostFile;

// The lines of a log file after its mark, without their prefixes.
std::vector<std::string> linesOf(const std::string& bytes) {
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  static const std::regex prefix(R"(^T\d\d:\d\d:\d\d\.\d\d\dZ ; [0-9a-f]{8} ; )");
  std::vector<std::string> lines;
  std::size_t start = 3;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string line = bytes.substr(start, end - start);
    std::smatch match;
    EXPECT_TRUE(std::regex_search(line, match, prefix)) << line;
    lines.push_back(match.suffix());
  }
  EXPECT_EQ(start, bytes.size()) << "text after the last line end";
  return lines;
}

TEST(Logger, RotatesThroughTenNamesAndBackToTheFirst) {
  TempDir dir;
  RotatingFileName name{fromUtf8(dir.path()), u"setup", u".log.txt", 10};
  for (int run = 1; run <= 11; ++run) {
    int expected = run <= 10 ? run : 1;
    EXPECT_EQ(nextRotatingFileName(name), fromUtf8(dir.path() + "/setup" + std::to_string(expected) + ".log.txt"));
    EXPECT_EQ(readHostFile(dir.file("setup.seq.ini")), std::to_string(expected));
  }
  for (const char* stored : {"10", "99", "junk", ""}) {
    writeHostFile(dir.file("setup.seq.ini"), stored);
    EXPECT_EQ(nextRotatingFileName(name), fromUtf8(dir.path() + "/setup1.log.txt")) << stored;
  }
  writeHostFile(dir.file("setup.seq.ini"), "4\r\n");
  EXPECT_EQ(nextRotatingFileName(name), fromUtf8(dir.path() + "/setup5.log.txt"));
  // A counter that cannot be written still gives a name.
  RotatingFileName nowhere{fromUtf8(dir.file("missing")), u"x", u".log.txt", 10};
  EXPECT_EQ(nextRotatingFileName(nowhere), fromUtf8(dir.file("missing") + "/x1.log.txt"));
}

TEST(Logger, HeldLinesFollowTheMarkInOrder) {
  TempDir dir;
  std::string path = dir.file("held.log.txt");
  {
    Logger logger;
    logger.holdLines();
    logger.writeText(kLogLevel, u"first");
    logger.writeText(kLogLevel, u"");
    logger.write(kLogLevel, 3, u"second and more");
    EXPECT_EQ(logger.getFilePath(), u"");
    ASSERT_TRUE(logger.open(fromUtf8(path)));
    EXPECT_EQ(logger.getFilePath(), fromUtf8(path));
    logger.writeNarrow(kLogLevel, "caf\xE9");  // code page 0
    logger.writeText(kLogLevel, u"\u4E2D");
    logger.writeText(8, u"not in the mask");
  }
  std::vector<std::string> expected = {"first", "sec", "caf\xC3\xA9", "\xE4\xB8\xAD", "Logging finished"};
  EXPECT_EQ(linesOf(readHostFile(path)), expected);
}

TEST(Logger, BufferedLinesReachTheFileOnFlush) {
  TempDir dir;
  std::string path = dir.file("flush.log.txt");
  Logger logger;
  ASSERT_TRUE(logger.open(fromUtf8(path)));
  logger.writeText(kLogLevel, u"short");
  EXPECT_EQ(readHostFile(path), "");  // still buffered
  logger.flush();
  EXPECT_EQ(linesOf(readHostFile(path)), std::vector<std::string>{"short"});

  // Lines longer than the buffer go straight through, after what is buffered.
  std::u16string longLine(5000, u'x');
  logger.writeText(kLogLevel, u"before");
  logger.writeText(kLogLevel, longLine.c_str());
  std::vector<std::string> lines = linesOf(readHostFile(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "before");
  EXPECT_EQ(lines[2], std::string(5000, 'x'));

  logger.finish();
  logger.writeText(kLogLevel, u"after the end");
  EXPECT_EQ(linesOf(readHostFile(path)).back(), "Logging finished");
  EXPECT_EQ(logger.getFilePath(), u"");
}

TEST(Logger, PrintfForms) {
  TempDir dir;
  std::string path = dir.file("printf.log.txt");
  Logger logger;
  ASSERT_TRUE(logger.open(fromUtf8(path)));
  auto narrow = [&](const char* format, ...) {
    va_list args;
    va_start(args, format);
    logger.printfNarrow(kLogLevel, format, args);
    va_end(args);
  };
  auto wide = [&](const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    logger.printfWide(kLogLevel, format, args);
    va_end(args);
  };
  narrow("%s=%d", "n", 42);
  wide(u"%s=%d", u"w", 7);
  narrow("%s", std::string(200000, 'y').c_str());  // too long even for the last step
  logger.flush();
  std::vector<std::string> lines = linesOf(readHostFile(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "n=42");
  EXPECT_EQ(lines[1], "w=7");
  EXPECT_EQ(lines[2], "!#!" + std::string(97, 'y'));
}

TEST(Logger, FailedOpenDropsLinesAndKeepsHeldOnes) {
  TempDir dir;
  Logger logger;
  logger.holdLines();
  logger.writeText(kLogLevel, u"held");
  EXPECT_FALSE(logger.open(fromUtf8(dir.file("no/such/folder/x.log.txt"))));
  logger.writeText(kLogLevel, u"dropped");
  std::string path = dir.file("later.log.txt");
  ASSERT_TRUE(logger.open(fromUtf8(path)));
  logger.flush();
  EXPECT_EQ(linesOf(readHostFile(path)), std::vector<std::string>{"held"});
}

}  // namespace

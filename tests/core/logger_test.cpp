/*
 * Checks how log lines travel from the writing calls to a file, how numbered file names rotate,
 * and how the process-wide log behaves. Lines written before a file is open can be held; after
 * that they gather in a buffer that a flush, an overlong line, a pause or the logger's end writes
 * out. Most tests use a Logger on a temporary device and read the file back through linesOf(),
 * which also checks the mark and each prefix. The process log closes only when its program ends,
 * so its tests run a copy of this program as a child.
 */
#include "core/logger.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "core/log.h"
#include "core/text_traits.h"
#include "os/device/clock.h"
#include "os/last_error.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"

namespace {

using namespace zet::core;
using zet::test::readHostFile;
using zet::test::TempDevice;
using zet::test::writeHostFile;

// The lines of a log file after its mark, without their prefixes.
std::vector<std::string> linesOf(const std::string& bytes) {
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // The prefix is the time with milliseconds and the thread id as eight hex digits, each followed
  // by " ; ". It is static so that the expression is compiled only once.
  static const std::regex prefix(R"(^T\d\d:\d\d:\d\d\.\d\d\dZ ; [0-9a-f]{8} ; )");
  std::vector<std::string> lines;
  std::size_t start = 3;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string line = bytes.substr(start, end - start);
    std::smatch match;
    EXPECT_TRUE(std::regex_search(line, match, prefix)) << line;
    lines.push_back(match.suffix());
  }
  // `start` ends just behind the last line break, so it equals the size only if no partial line
  // follows. An empty file fails here too, as `start` begins at 3.
  EXPECT_EQ(start, bytes.size()) << "text after the last line end";
  return lines;
}

TEST(Logger, RotatingNames) {
  TempDevice device;
  ASSERT_EQ(mkdir(device.host("Logs").c_str(), 0777), 0);
  RotatingFileName name{u"\\Logs", u"setup", u".log.txt", 10};
  // The limit is 10, so runs 1 to 10 get their own number and run 11 starts again at 1. The
  // counter file holds the number last given out.
  for (int run = 1; run <= 11; ++run) {
    std::string expected = std::to_string(run <= 10 ? run : 1);
    EXPECT_EQ(nextRotatingFileName(name), fromUtf8("\\Logs/setup" + expected + ".log.txt"));
    EXPECT_EQ(readHostFile(device.host("Logs/setup.seq.ini")), expected);
  }
  // A stored number at or above the limit, and text that is no number, all restart the count at 1.
  for (const char* stored : {"10", "99", "junk", ""}) {
    writeHostFile(device.host("Logs/setup.seq.ini"), stored);
    EXPECT_EQ(nextRotatingFileName(name), u"\\Logs/setup1.log.txt") << stored;
  }
  // A line break after the number does no harm: 4 is read and 5 given out.
  writeHostFile(device.host("Logs/setup.seq.ini"), "4\r\n");
  EXPECT_EQ(nextRotatingFileName(name), u"\\Logs/setup5.log.txt");
  // A counter that cannot be written still gives a name.
  RotatingFileName nowhere{u"\\Missing", u"x", u".log.txt", 10};
  EXPECT_EQ(nextRotatingFileName(nowhere), u"\\Missing/x1.log.txt");
}

TEST(Logger, HeldLinesFollowTheMarkInOrder) {
  TempDevice device;
  {
    // The block ends the logger before the file is read, since its destructor writes "Logging
    // finished" and whatever is still buffered.
    Logger logger;
    logger.holdLines();
    logger.writeText(kLogLevel, u"first");
    logger.writeText(kLogLevel, u"");
    // The count 3 limits the text to "sec". The empty text above leaves no line at all.
    logger.write(kLogLevel, 3, u"second and more");
    EXPECT_EQ(logger.getFilePath(), u"");
    ASSERT_TRUE(logger.open(u"\\held.log.txt"));
    EXPECT_EQ(logger.getFilePath(), u"\\held.log.txt");
    // The single byte E9 is read as U+00E9 and stored in UTF-8 as C3 A9.
    logger.writeNarrow(kLogLevel, "caf\xE9");  // code page 0
    logger.writeText(kLogLevel, u"\u4E2D");
    logger.writeText(8, u"not in the mask");
  }
  std::vector<std::string> expected = {"first", "sec", "caf\xC3\xA9", "\xE4\xB8\xAD", "Logging finished"};
  EXPECT_EQ(linesOf(readHostFile(device.host("held.log.txt"))), expected);
}

TEST(Logger, BufferedLinesReachTheFileOnFlushOrAfterAPause) {
  TempDevice device;
  // This clock moves only through advance(), so the pause rule is tested without waiting.
  zet::os::ManualClock clock(133000000000000000ull, 1000);
  zet::os::setDeviceClock(&clock);
  std::string path = device.host("flush.log.txt");
  Logger logger;
  ASSERT_TRUE(logger.open(u"\\flush.log.txt"));
  logger.writeText(kLogLevel, u"short");
  // Not even the mark is in the file yet; it goes out with the first lines.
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

  logger.writeText(kLogLevel, u"quick");
  // A line exactly 5000 ms after the last one stays in the buffer. The next comes 5001 ms later
  // and takes the two waiting lines with it, so the file grows from 3 lines to 6.
  clock.advance(5000);
  logger.writeText(kLogLevel, u"not yet");
  EXPECT_EQ(linesOf(readHostFile(path)).size(), 3u);
  clock.advance(5001);
  logger.writeText(kLogLevel, u"after a pause");
  lines = linesOf(readHostFile(path));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5], "after a pause");

  // Finishing writes the closing line and closes the file. The line after it is dropped, so
  // "Logging finished" stays last.
  logger.finish();
  logger.writeText(kLogLevel, u"after the end");
  EXPECT_EQ(linesOf(readHostFile(path)).back(), "Logging finished");
  EXPECT_EQ(logger.getFilePath(), u"");
}

// The echo on a standard error that is no terminal (a file here) goes out
// with the file's own writes: the same lines, whole and in order.
TEST(Logger, TheEchoGoesOutWithTheFilesWrites) {
  TempDevice device;
  const std::string echoPath = device.host("echo.txt");
  // Pending output has to leave before descriptor 2 is redirected, or it would end up in the echo
  // file.
  std::fflush(stderr);
  // This duplicate keeps the real standard error reachable, so that it can be put back after the
  // block.
  const int savedError = dup(STDERR_FILENO);
  const int echo = open(echoPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(echo, 0);
  dup2(echo, STDERR_FILENO);
  close(echo);
  std::string echoedBeforeFlush;
  {
    Logger logger;
    ASSERT_TRUE(logger.open(u"\\echo.log.txt"));
    logger.writeText(kLogLevel, u"first");
    logger.writeText(kLogLevel, u"caf\u00E9");
    echoedBeforeFlush = readHostFile(echoPath);
    logger.flush();
    logger.writeText(kLogLevel, u"last");
  }
  dup2(savedError, STDERR_FILENO);
  close(savedError);
  EXPECT_EQ(echoedBeforeFlush, "");
  const std::string file = readHostFile(device.host("echo.log.txt"));
  // The echo has every byte of the file except the three of the mark.
  EXPECT_EQ(readHostFile(echoPath), file.substr(3));
  EXPECT_EQ(linesOf(file), (std::vector<std::string>{"first", "caf\xC3\xA9", "last", "Logging finished"}));
}

TEST(Logger, LinePrefixCarriesTheUtcTimeAndThread) {
  TempDevice device;
  // 2021-03-04 05:06:07.089 UTC in the device's file-time steps.
  zet::os::ManualClock clock((1614834367ull + 11644473600ull) * 10000000 + 890000, 77);
  // The 11644473600 seconds lie between 1601, where file times start, and 1970. Each second has
  // 10000000 steps of 100 ns, so the 890000 extra steps are 89 ms.
  zet::os::setDeviceClock(&clock);
  Logger logger;
  ASSERT_TRUE(logger.open(u"\\time.log.txt"));
  logger.writeText(kLogLevel, u"at a known time");
  // 07.089 plus 1.001 seconds gives the 08.090 expected below.
  clock.advance(1001);
  logger.writeText(kLogLevel, u"a second later");
  // A flush adds no closing line, so the whole file can be compared byte for byte.
  logger.flush();
  std::string bytes = readHostFile(device.host("time.log.txt"));
  char thread[16];
  std::snprintf(thread, sizeof thread, "%08x", getCurrentThreadId());
  EXPECT_EQ(bytes, std::string("\xEF\xBB\xBF") + "T05:06:07.089Z ; " + thread + " ; at a known time\r\n" +
                       "T05:06:08.090Z ; " + thread + " ; a second later\r\n");
}

TEST(Logger, PrintfForms) {
  TempDevice device;
  Logger logger;
  ASSERT_TRUE(logger.open(u"\\printf.log.txt"));
  // The logger's printf forms take a va_list, so these variadic lambdas build one. In the wide
  // form %s stands for char16_t text.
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
  std::vector<std::string> lines = linesOf(readHostFile(device.host("printf.log.txt")));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "n=42");
  EXPECT_EQ(lines[1], "w=7");
  // An overlong result is not lost: it becomes the sign "!#!" and the first 97 characters, 100 in
  // all.
  EXPECT_EQ(lines[2], "!#!" + std::string(97, 'y'));
}

TEST(Logger, FailedOpenDropsLinesAndKeepsHeldOnes) {
  TempDevice device;
  Logger logger;
  logger.holdLines();
  logger.writeText(kLogLevel, u"held");
  // The failed open keeps what was held but ends the holding, so the next line is lost while
  // "held" still reaches the file opened later.
  EXPECT_FALSE(logger.open(u"\\no\\such\\folder\\x.log.txt"));
  logger.writeText(kLogLevel, u"dropped");
  ASSERT_TRUE(logger.open(u"\\later.log.txt"));
  logger.flush();
  EXPECT_EQ(linesOf(readHostFile(device.host("later.log.txt"))), std::vector<std::string>{"held"});
}

// A failure is logged before its caller reads why it failed: the line's
// own file calls leave the caller's last error as it was.
TEST(Logger, ALineKeepsTheCallersLastError) {
  // This sink overwrites the last error on purpose, so the check fails unless the logging calls
  // save the caller's value and restore it after the sink has run.
  setLogSink([](unsigned, const CString&) { zet::os::setLastError(zet::os::ERROR_SUCCESS); });
  zet::os::setLastError(zet::os::ERROR_ACCESS_DENIED);
  logWide(u"Cannot move %s aside", CString(u"\\a.txt"));
  logNarrow("and %s", "more");
  setLogSink(nullptr);
  EXPECT_EQ(zet::os::ERROR_ACCESS_DENIED, zet::os::getLastError());
}

// The process log, in a process of its own: this test program copied onto
// the device as "\Program Files\App\setup.exe" runs the child below.
TEST(Logger, DISABLED_ProcessLogChild) {
  // The DISABLED_ prefix keeps this test out of ordinary runs; only run() below asks for it. The
  // variable is tested first because a std::string must not be built from null.
  std::string mode = std::getenv("ZET_LOG_CHILD") ? std::getenv("ZET_LOG_CHILD") : "";
  if (mode == "hold") {
    // Holding has to be asked for before the first line, as using the log otherwise opens the next
    // file at once. Until startLog() the path is therefore empty.
    holdLogLinesAtStart();
    logNarrow("before start %d", 1);
    logWide(u"wide %s", u"x");
    EXPECT_EQ(currentLogFilePath(), u"");
    EXPECT_TRUE(startLog(nullptr));
    logNarrow("after start");
  } else {
    getLogger();  // opens the next file at once
    logNarrow("plain run");
  }
  // Leaving the program finishes the log.
}

class ProcessLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(system(("mkdir -p " + zet::test::shellQuote(device_.host("Program Files/App"))).c_str()), 0);
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    // readlink() adds no closing zero, so one byte was kept free for it.
    self[length] = 0;
    // The copy's name matters: the log and counter files lie beside the program and take "setup"
    // from it.
    ASSERT_EQ(system(("cp " + zet::test::shellQuote(self) + " " +
                      zet::test::shellQuote(device_.host("Program Files/App/setup.exe")))
                         .c_str()),
              0);
  }
  // Runs the child on this fixture's device through DEVICE_ROOT. A failed check in the child makes
  // its exit status nonzero, and its output, with standard error joined in, then explains the
  // failure here.
  void run(const std::string& mode) {
    int status = -1;
    std::string command = "DEVICE_ROOT=" + zet::test::shellQuote(device_.root()) + " ZET_LOG_CHILD=" + mode + " " +
                          zet::test::shellQuote(device_.host("Program Files/App/setup.exe")) +
                          " --gtest_also_run_disabled_tests --gtest_filter=Logger.DISABLED_ProcessLogChild 2>&1";
    std::string output = zet::test::runCommand(command, &status);
    EXPECT_EQ(status, 0) << output;
  }
  std::vector<std::string> logLines(int number) {
    return linesOf(readHostFile(device_.host("Program Files/App/setup" + std::to_string(number) + ".log.txt")));
  }

  TempDevice device_;
};

TEST_F(ProcessLogTest, HeldStartUpLinesLandInTheFileAndRunsRotate) {
  run("hold");
  std::vector<std::string> lines = logLines(1);
  ASSERT_EQ(lines.size(), 5u);
  // The start line comes first in the file, ahead of lines that were logged before the file was
  // opened.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(Program \\Program Files\\App/setup\.exe started on )"
                                                    R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d UTC)")))
      << lines[0];
  EXPECT_EQ(lines[1], "before start 1");
  EXPECT_EQ(lines[2], "wide x");
  EXPECT_EQ(lines[3], "after start");
  EXPECT_EQ(lines[4], "Logging finished");

  // The loop variable hides the method run(), hence `this->`. With the "hold" run as the first,
  // these are runs 2 to 11.
  for (int run = 2; run <= 11; ++run) this->run("plain");
  // Index 0 is the start line, so the child's own text is at 1.
  for (int number = 2; number <= 10; ++number) EXPECT_EQ(logLines(number).at(1), "plain run") << number;
  // The eleventh run used the first name again.
  EXPECT_EQ(logLines(1).at(1), "plain run");
  EXPECT_EQ(readHostFile(device_.host("Program Files/App/setup.seq.ini")), "1");
}

}  // namespace

// The remaining-time estimate on virtual time, checked against a reference
// computed here from the fit's formulas; the report throttle; the timing
// statistics files as Python's csv module reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/text_traits.h"
#include "engine/remaining_time_estimator.h"
#include "engine/timing_statistics.h"
#include "os/device/clock.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

// The largest 32-bit value stands for a time that is not known. As a plain number it lies above
// every real estimate, which the throttle cases below rely on.
constexpr uint32_t kUnknown = 0xFFFFFFFF;

class RecordingTimeListener : public RemainingTimeListener {
 public:
  void onRemainingTime(uint32_t seconds) override { reports.push_back(seconds); }
  std::vector<uint32_t> reports;
};

// The weighted least-squares line through the samples, as plainly as the
// formulas read: time = a + size / speed.
struct ReferenceFit {
  struct Sample {
    double w, s, t;
  };
  // Each sample holds the weight, the effective size in KB and the time in seconds.
  std::vector<Sample> samples;
  // Start values for the sums W and T alone: files without an effective size have s = 0 and so
  // would add nothing to S, SS and ST.
  double extraW = 0, extraWT = 0;

  // A small file costs more time than its bytes suggest, so it counts as a bigger one. For 200
  // bytes q is 100 / 19900 and the result 200 / q = 39800; for 101 bytes q is about 0.00005, below
  // the limit, and the result is 0.
  static double effective(double x) {
    if (x >= 20000) return x;
    if (x <= 100) return 0;
    const double q = (x - 100) / 19900;
    return q <= 0.0001 ? 0 : x / q;
  }
  void add(double ms, double bytes) {
    const double e = effective(bytes);
    // The weight goes by the effective size and not by the bytes: a 5000-byte file counts as about
    // 20306 bytes and weighs 10, a 50-byte file counts as 0 and weighs 0.1.
    samples.push_back({e == 0 ? 0.1 : (e >= 20000 ? 10.0 : 1.0), e / 1024, ms / 1000});
  }
  // a in seconds per file, speed in bytes per second; false without a fit.
  bool solve(double& a, double& speed) const {
    double W = extraW, S = 0, SS = 0, T = extraWT, ST = 0;
    for (const Sample& x : samples) {
      W += x.w;
      S += x.w * x.s;
      SS += x.w * x.s * x.s;
      T += x.w * x.t;
      ST += x.w * x.s * x.t;
    }
    // The determinant vanishes when all samples share one size, since a line needs two different
    // sizes. The zero-size files of the calibration supply the second size next to the 100000-byte
    // ones.
    const double det = W * SS - S * S;
    if (S == 0 || std::fabs(det) <= 1e-12) return false;
    a = (SS * T - S * ST) / det;
    double b = (W * ST - S * T) / det;
    // A file cannot take negative time. With a held at 0, the two normal equations T = b * S and
    // ST = b * SS are added up and solved for b.
    if (a < 0) {
      a = 0;
      b = (T + ST) / (S + SS);
    }
    // b is in seconds per KB, hence the 1024. A slope of zero or less would give an endless or
    // negative speed, so a fixed 16777216 bytes per second takes its place.
    speed = b > 0 ? 1024 / b : 16777216.0;
    return true;
  }
};

// The bytes are effective bytes, the unit in which the tests count down the work left. A package
// size matters only for features that are still to be downloaded.
std::shared_ptr<model::FeatureNode> feature(const char16_t* name, int32_t files, int64_t bytes, int64_t package = 0) {
  auto node = std::make_shared<model::FeatureNode>();
  node->setName(name);
  node->setTotalFiles(files);
  node->setEquivalentRequiredSpace(bytes);
  node->setCompressedSize(package);
  return node;
}

class RemainingTimeTest : public ::testing::Test {
 protected:
  // The device clock is a global pointer to a member of this fixture, so the destructor must take
  // it back before the member is gone.
  RemainingTimeTest() { os::setDeviceClock(&clock_); }
  ~RemainingTimeTest() override { os::setDeviceClock(nullptr); }

  // Five small files in 40 ms and three 100000-byte files at 100, 120 and 90 ms.
  void calibrate() {
    // One tick more than there are files: the start, then the end of each file, so that neighbours
    // differ by 100, 120 and 90 ms.
    std::vector<uint32_t> ticks{clock_.tickCount()};
    for (uint32_t ms : {100u, 120u, 90u}) {
      clock_.advance(ms);
      ticks.push_back(clock_.tickCount());
      reference_.add(ms, 100000);
    }
    reference_.extraW += 5 * 0.1;
    reference_.extraWT += 40 * 0.001;
    estimator_.calibrate(5, 40, 3, 100000, ticks);
  }
  void copy(uint32_t ms, uint64_t bytes) {
    // The clock moves first because fileCopied() is given only the size; the time of the copy has
    // to come from the clock.
    clock_.advance(ms);
    reference_.add(ms, static_cast<double>(bytes));
    estimator_.fileCopied(bytes);
  }

  test::TempDevice device_;
  os::ManualClock clock_{0, 5000};
  RecordingTimeListener listener_;
  RemainingTimeEstimator estimator_{listener_};
  ReferenceFit reference_;
};

TEST(EffectiveFileSizeTest, SmallFilesCountAsMuchAsABigOne) {
  // 101 bytes still count as 0, and 19999 bytes give about 20000.005, so the curve meets the plain
  // sizes from 20000 on without a jump.
  const std::vector<std::pair<uint64_t, double>> cases{
      {0, 0}, {100, 0}, {101, 0}, {200, 39800}, {19999, 19999.0 / (19899.0 / 19900)}, {20000, 20000}, {5000000, 5000000}};
  for (const auto& [bytes, expected] : cases) EXPECT_NEAR(expected, effectiveFileSize(bytes), 1e-6) << bytes;
}

TEST(RoundRemainingTimeTest, RoundsUpToFiveSecondsThenToMinutes) {
  // Up to a minute the step is 5 seconds, so 6 gives 10; above it the step is 60, so 61 gives 120.
  // Rounding up the two topmost values would overflow 32 bits, so they come back unchanged.
  const std::vector<std::pair<uint32_t, uint32_t>> cases{{0, 5},    {1, 5},     {5, 5},         {6, 10},
                                                         {59, 60},  {60, 60},   {61, 120},      {3600, 3600},
                                                         {3601, 3660}, {kUnknown, kUnknown}, {kUnknown - 1, kUnknown - 1}};
  for (const auto& [seconds, shown] : cases) EXPECT_EQ(shown, roundRemainingTime(seconds)) << seconds;
}

TEST(EstimateThrottleTest, QuietAtFirstFallsAtOnceRisesLate) {
  struct Case {
    // The two estimates are in seconds, the two spans in milliseconds.
    uint32_t rounded, last, sinceStart, sinceReport;
    bool due;
  };
  const std::vector<Case> cases{
      {60, kUnknown, 9999, 100000, false},  // the first 10 s say nothing
      {60, kUnknown, 10000, 0, true},       // then the first value goes out at once
      {60, 60, 50000, 50000, false},        // the same value again
      {30, 60, 20000, 1, true},             // falling: at once
      {120, 60, 20000, 14999, false},       // rising: not before 15 s
      {120, 60, 20000, 15000, true},
      {kUnknown, 60, 20000, 1000, false},   // unknown counts as a rise
      {kUnknown, 60, 20000, 15000, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.due, isEstimateReportDue(c.rounded, c.last, c.sinceStart, c.sinceReport))
        << c.rounded << " after " << c.last << " at " << c.sinceStart << "/" << c.sinceReport;
  }
}

TEST_F(RemainingTimeTest, EstimateFollowsTheFitOverCalibrationAndCopiedFiles) {
  estimator_.setWork({feature(u"A", 400, 30000000), feature(u"B", 100, 5000000)}, {});
  EXPECT_EQ(kUnknown, estimator_.estimate()) << "no sample with a size yet";
  calibrate();
  estimator_.beginCopy();
  // By the calibration alone a is 0.08 s and the speed about 4285714 bytes per second, so this
  // work would take 500 * 0.08 + 8.17, about 48 s. Each copy below then shifts the fit.
  double filesLeft = 500, bytesLeft = 35000000;
  // The sizes cover both ends of the size curve: 101 and 50 bytes take a file off the count but no
  // bytes off the work, while 150 bytes take off 59700.
  const std::vector<std::pair<uint32_t, uint64_t>> copies{{30, 5000},  {25, 150},     {400, 1000000}, {12, 101},
                                                          {70, 60000}, {2000, 4000000}, {9, 50}};
  for (const auto& [ms, bytes] : copies) {
    copy(ms, bytes);
    filesLeft -= 1;
    bytesLeft = std::max(0.0, bytesLeft - ReferenceFit::effective(static_cast<double>(bytes)));
    double a = 0, speed = 0;
    ASSERT_TRUE(reference_.solve(a, speed));
    // The cast drops the fraction, so the expected value is exact only if the estimator also
    // rounds down here.
    const auto expected = static_cast<uint32_t>(filesLeft * a + bytesLeft / speed);
    EXPECT_EQ(expected, estimator_.estimate()) << "after " << bytes << " bytes in " << ms << " ms";
  }
  estimator_.endCopy();
}

TEST_F(RemainingTimeTest, ReportsRoundedValuesOnlyAfterTheQuietStart) {
  estimator_.setWork({feature(u"A", 2000, 200000000)}, {});
  calibrate();
  estimator_.beginCopy();
  // Nine copies of one second each stay below the 10 s limit; the forty after them go well past
  // it.
  for (int i = 0; i < 9; ++i) copy(1000, 500000);
  EXPECT_TRUE(listener_.reports.empty()) << "nothing in the first 10 s";
  for (int i = 0; i < 40; ++i) copy(1000, 500000);
  estimator_.endCopy();
  ASSERT_FALSE(listener_.reports.empty());
  for (std::size_t i = 0; i < listener_.reports.size(); ++i) {
    const uint32_t value = listener_.reports[i];
    // A value that was already rounded does not change when rounded again, which shows that no raw
    // estimate got out.
    EXPECT_EQ(value, roundRemainingTime(value));
    if (i > 0) {
      EXPECT_NE(value, listener_.reports[i - 1]);
    }
  }
}

TEST_F(RemainingTimeTest, PendingDownloadsAddTheirTimeBeforeTheirInstallation) {
  auto local = feature(u"Local", 50, 2000000);
  auto first = feature(u"First", 20, 1000000, 3000000);
  auto second = feature(u"Second", 10, 400000, 1000000);
  estimator_.setWork({local}, {first, second});
  calibrate();
  estimator_.beginCopy();
  copy(200, 300000);
  copy(30, 4000);
  EXPECT_EQ(kUnknown, estimator_.estimate()) << "download times are not known yet";

  estimator_.downloadStarted(first);
  estimator_.downloadProgress(0, 2500000);
  EXPECT_EQ(kUnknown, estimator_.estimate()) << "a rate of 0 tells nothing";

  const uint64_t rate = 70000;
  estimator_.downloadProgress(rate, 2500000);
  double a = 0, speed = 0;
  ASSERT_TRUE(reference_.solve(a, speed));
  auto ms = [](double seconds) { return static_cast<uint64_t>(seconds * 1000); };
  // Almost one second's worth of bytes is added before the division: 2500000 bytes at 70000 per
  // second give 36714 ms rather than 35714.
  auto downloadMs = [rate](uint64_t bytes) { return (bytes + rate - 1) * 1000 / rate; };
  const double localBytes = 2000000 - ReferenceFit::effective(300000) - ReferenceFit::effective(4000);
  // Two of the 50 local files are copied already, which leaves 48; their effective sizes, 300000
  // and about 20410, are off the bytes.
  uint64_t total = ms(48 * a + localBytes / speed);
  uint64_t downloads = downloadMs(2500000);
  // A package can be installed only when it has arrived and the work before it is done, so the
  // later of the two times counts, not their sum.
  total = std::max(downloads, total) + ms(1000000 / speed + 20 * a);
  downloads += downloadMs(1000000);  // the second package, not started, whole
  total = std::max(downloads, total) + ms(400000 / speed + 10 * a);
  // With downloads pending the milliseconds are rounded up to whole seconds; without them, as at
  // the end of this test, the fraction is dropped.
  EXPECT_EQ((total + 999) / 1000, estimator_.estimate());

  // Once both have arrived, their files count as files at hand.
  estimator_.downloadFinished();
  estimator_.downloadStarted(second);
  estimator_.downloadFinished();
  EXPECT_EQ(static_cast<uint32_t>((48 + 30) * a + (localBytes + 1400000) / speed), estimator_.estimate());
  estimator_.endCopy();
}

// The statistics of one run as support reads them.
class TimingStatisticsTest : public ::testing::Test {
 protected:
  std::string hostFile(const std::string& name) const { return device_.host("stats/" + name); }
  // The rows of a file as Python's csv module reads it with ";", checked to
  // hold numbers with "." as the decimal point; one row per line.
  std::vector<std::string> pythonRows(const std::string& name, int fields) const {
    std::ostringstream script;
    // A wrong field count or a field that is no number ends the script with an error status. The
    // csv module wants newline='' so that it sees the line ends itself.
    script << "python3 -c \"import csv,sys\n"
              "rows=list(csv.reader(open(sys.argv[1],newline=''),delimiter=';'))\n"
              "for r in rows:\n"
              "  assert len(r)==" << fields << ",r\n"
              "  [float(x) for x in r]\n"
              "  print(';'.join(r))\" " << hostFile(name);
    int status = -1;
    const std::string out = test::runCommand(script.str(), &status);
    EXPECT_EQ(0, status) << out;
    std::vector<std::string> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
  }

  test::TempDevice device_;
};

TEST_F(TimingStatisticsTest, WritesTransfersAndEstimatesRelativeToTheirFirstRecord) {
  std::filesystem::create_directories(device_.host("stats"));
  TimingStatistics statistics;
  statistics.enable();
  statistics.recordTransferTime(5000, 5250, 100000);
  // More than 32 bits can hold, so a size cut short on the way to the file would show.
  statistics.recordTransferTime(5250, 5300, 6000000000ULL);
  statistics.recordEstimate(20000, 125);
  statistics.recordEstimate(21500, 0);
  statistics.recordEstimate(30000, kUnknown);
  statistics.write(u"/stats");

  EXPECT_EQ((std::vector<std::string>{"0;250;100000", "250;300;6000000000"}), pythonRows("times.csv", 3));
  // The columns are the time since the first estimate, the estimate, its rounded form and the time
  // left until the last record. The first row has 30000 - 20000 ms = 10 s left; an unknown
  // estimate is written as -1.
  EXPECT_EQ((std::vector<std::string>{"0.000000;125;180;10.000000", "1.500000;0;5;8.500000",
                                      "10.000000;-1;-1;0.000000"}),
            pythonRows("etr.csv", 4));
}

TEST_F(TimingStatisticsTest, SwitchedOffRecordsAndWritesNothing) {
  std::filesystem::create_directories(device_.host("stats"));
  TimingStatistics statistics;
  // These two records come before enable() and must not turn up in the files written at the end.
  statistics.recordTransferTime(1, 2, 3);
  statistics.recordEstimate(1, 2);
  statistics.write(u"/stats");
  EXPECT_FALSE(std::filesystem::exists(hostFile("times.csv")));
  EXPECT_FALSE(std::filesystem::exists(hostFile("etr.csv")));
  statistics.enable();
  statistics.write(u"/stats");
  EXPECT_EQ("", test::readHostFile(hostFile("times.csv"))) << "what came before the switch stays out";
}

}  // namespace
}  // namespace zet::engine

// "take_times" on a silent installation of the sample: the run leaves its
// timing statistics beside its log, as Python's csv module reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

// The rows of a ";" file, each checked to hold `fields` numbers with "."
// as their decimal point.
int csvRows(const std::string& path, int fields) {
  const std::string script =
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],newline=''),delimiter=';'))\n"
      "for r in rows:\n"
      "  assert len(r)==" + std::to_string(fields) + ",r\n"
      "  [float(x) for x in r]\n"
      "print(len(rows))\n";
  int status = -1;
  const std::string out = runCommand("python3 -c " + shellQuote(script) + " " + shellQuote(path), &status);
  EXPECT_EQ(0, status) << out;
  return status == 0 ? std::stoi(out) : -1;
}

TEST(TakeTimesProcess, ASilentInstallationWritesTimesAndEstimates) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host("fieldnotes.exe")));

  const SetupRun run = runSetup(device, "fieldnotes.exe", {"silent_mode", "take_times"});
  ASSERT_EQ(0, run.status) << run.output << run.log;
  // One transfer per file the program installs; the estimates start only
  // after ten seconds, which a run this small does not last.
  EXPECT_GE(csvRows(device.host("times.csv"), 3), 5);
  EXPECT_GE(csvRows(device.host("etr.csv"), 4), 0);

  // Without the option nothing is written.
  std::filesystem::remove(device.host("times.csv"));
  std::filesystem::remove(device.host("etr.csv"));
  ASSERT_EQ(0, runSetup(device, "fieldnotes.exe", {"silent_mode"}).status);
  EXPECT_FALSE(std::filesystem::exists(device.host("times.csv")));
  EXPECT_FALSE(std::filesystem::exists(device.host("etr.csv")));
}

}  // namespace
}  // namespace zet::test

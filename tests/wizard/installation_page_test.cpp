// The installation page over a real engine run on a simulated device: what
// the sink hears, the wait of a run without a dialog and its output lines.
#include "wizard/installation_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "os/device/clock.h"
#include "tests/engine/engine_harness.h"

namespace zet::wizard {
namespace {

using engine::EngineHarness;
using engine::FixtureFeature;

// Records the sink calls that tell the run's course.
class RecordingSink : public ProgressListener {
 public:
  void setTotal(uint64_t total) override { note("setTotal " + std::to_string(total)); }
  void finished(bool ok, bool changes, bool close) override {
    note("finished " + std::to_string(ok) + std::to_string(changes) + std::to_string(close));
  }
  void setStatus(int32_t code) override { note("setStatus " + std::to_string(code)); }
  void finishedSimple(bool ok) override { note("finishedSimple " + std::to_string(ok)); }
  void downloadStarted(uint32_t total) override { note("downloadStarted " + std::to_string(total)); }
  void downloadProgress(const CString& name, uint32_t received) override {
    note("downloadProgress " + core::toUtf8(name.c_str()) + " " + std::to_string(received));
  }

  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(lock_);
    return calls_;
  }

 private:
  void note(const std::string& call) {
    std::lock_guard<std::mutex> lock(lock_);
    calls_.push_back(call);
  }
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
};

class InstallationPageTest : public EngineHarness {
 protected:
  void buildProgram(const engine::InstallerOptions& options = engine::InstallerOptions(), bool packaged = true) {
    const std::string folder = work_.file("program");
    engine::writeTree(folder, {{"Survey.exe", std::string(5000, 'x')}, {"data/roads.txt", "roads"}});
    FixtureFeature program("Program", folder);
    program.packaged = packaged;
    buildPackage({program}, options);
    prepareRun({"Program"});
  }

  test::TempDir work_;
};

TEST_F(InstallationPageTest, TheSinkHearsTheStatusesTheTotalInKilobytesAndTheOutcome) {
  buildProgram();
  InstallationPage page(*installer_);
  RecordingSink sink;
  page.setSink(&sink);
  page.startEngine();
  ASSERT_TRUE(page.engine().waitUntilDone(60000));
  page.setSink(nullptr);
  const std::vector<std::string> calls = sink.calls();
  const std::string total = "setTotal " + std::to_string(page.engine().getTotalBytes() >> 10);
  auto installing = std::find(calls.begin(), calls.end(), "setStatus 0");
  ASSERT_NE(calls.end(), installing);
  ASSERT_NE(calls.end(), installing + 1);
  EXPECT_EQ(total, *(installing + 1));
  EXPECT_EQ("finished 110", calls.back());
  EXPECT_EQ(engine::kResultSuccess, installer_->getInstallResult());
}

TEST_F(InstallationPageTest, RunWithoutDialogWaitsForTheEngineAndPrintsItsLines) {
  buildProgram();
  testing::internal::CaptureStdout();
  bool done = false;
  {
    InstallationPage page(*installer_);
    done = page.onNext();
  }
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(done);
  EXPECT_EQ(engine::kResultSuccess, installer_->getInstallResult());
  EXPECT_EQ(std::string(5000, 'x'),
            test::readHostFile(device_.host(std::string(kInstallHostFolder) + "/Survey.exe")));
  EXPECT_NE(std::string::npos, output.find("Installing...\n")) << output;
  EXPECT_TRUE(logged("Installing..."));
  EXPECT_FALSE(logged("********** Error in installation **********"));
}

TEST_F(InstallationPageTest, AFailedRunIsLoggedAndRefusesTheNextPage) {
  buildProgram(engine::InstallerOptions(), false);
  testing::internal::CaptureStdout();
  bool done = true;
  {
    InstallationPage page(*installer_);
    done = page.onNext();
  }
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(done);
  EXPECT_EQ(engine::kResultFailed, installer_->getInstallResult());
  EXPECT_TRUE(logged("********** Error in installation **********"));
}

// A run that only writes a configuration file installs nothing: success is
// reported at once and the result is left as it was.
TEST_F(InstallationPageTest, AConfigurationRunReportsSuccessWithoutTheEngine) {
  engine::InstallerOptions options;
  options.configMode = engine::kConfigMake;
  options.configFile = u"\\config.xml";
  buildProgram(options);
  // The engine's plan writes the configuration file.
  InstallationPage page(*installer_);
  EXPECT_EQ(engine::kResultSuccess, installer_->getInstallResult());
  EXPECT_FALSE(test::readHostFile(device_.host("config.xml")).empty());
  installer_->setInstallResult(engine::kResultNoChanges);
  RecordingSink sink;
  page.setSink(&sink);
  EXPECT_TRUE(page.onNext());
  EXPECT_EQ(engine::kEngineNotStarted, page.engine().state());
  EXPECT_EQ(engine::kResultNoChanges, installer_->getInstallResult());
  // onNext's own listener took the sink's place while it waited.
  EXPECT_TRUE(sink.calls().empty());
}

// Reports closer together than a thousandth of the total, for the same
// file, reach the sink once.
TEST_F(InstallationPageTest, DownloadReportsAreThinnedOutPerFile) {
  buildProgram();
  InstallationPage page(*installer_);
  RecordingSink sink;
  page.setSink(&sink);
  page.onDownloadBegin(1000000);
  for (const auto& report : std::vector<std::pair<const char16_t*, uint64_t>>{
           {u"Maps", 0}, {u"Maps", 500}, {u"Maps", 1000}, {u"Maps", 1001}, {u"Roads", 1500}, {u"Roads", 4000}}) {
    page.onDownloadPosition(report.first, report.second);
  }
  EXPECT_EQ((std::vector<std::string>{"downloadStarted 1000000", "downloadProgress Maps 0", "downloadProgress Maps 1001",
                                      "downloadProgress Roads 1500", "downloadProgress Roads 4000"}),
            sink.calls());
}

TEST(RemainingTimeTextTest, SecondsUpToAMinuteThenWholeMinutes) {
  const std::vector<std::pair<int32_t, std::string>> cases{
      {-1, ""}, {5, "5 seconds remaining"}, {60, "60 seconds remaining"}, {61, "1 minutes remaining"},
      {600, "10 minutes remaining"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(text, core::toUtf8(remainingTimeText(seconds).c_str())) << seconds;
}

// A device so slow that every look at the clock finds a quarter second
// gone: the run lasts minutes of device time, and without a dialog its
// remaining time goes to the output with the statuses.
class SlowDeviceClock : public os::DeviceClock {
 public:
  uint32_t tickCount() override { return ticks_ += 250; }
  void sleep(uint32_t milliseconds) override { ticks_ += milliseconds; }
  uint64_t now() override { return uint64_t{ticks_.load()} * 10000; }

 private:
  std::atomic<uint32_t> ticks_{0};
};

TEST_F(InstallationPageTest, ALongRunWithoutDialogPrintsTheRemainingTime) {
  engine::FileTree files;
  for (int i = 0; i < 300; ++i) files["data/f" + std::to_string(i) + ".dat"] = std::string(3000 + i * 10, 'r');
  const std::string folder = work_.file("program");
  engine::writeTree(folder, files);
  buildPackage({FixtureFeature("Program", folder)});
  prepareRun({"Program"});
  // What the definition says the feature holds, which the estimate counts down.
  const auto program = installer_->findOrCreateFeaturePath(u"Feature/Program");
  program->setTotalFiles(300);
  program->setEquivalentRequiredSpace(300 * 20000);
  SlowDeviceClock clock;
  os::setDeviceClock(&clock);
  testing::internal::CaptureStdout();
  bool done = false;
  {
    InstallationPage page(*installer_);
    done = page.onNext();
  }
  const std::string output = testing::internal::GetCapturedStdout();
  os::setDeviceClock(nullptr);
  EXPECT_TRUE(done);
  EXPECT_TRUE(std::regex_search(output, std::regex("Installing...\n(.*\n)*\\d+ minutes remaining\n(.*\n)*5 seconds remaining\n")))
      << output;
}

}  // namespace
}  // namespace zet::wizard

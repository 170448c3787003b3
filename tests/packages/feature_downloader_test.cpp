/*
 * Runs the feature downloader against a local HTTP server and checks which jobs it makes, what it
 * reports and which files it leaves. A test fills the plan of a fake installer; the downloader
 * turns it into jobs, runs them on the installer's queue and reports to one object that serves as
 * both the engine's and the owner's listener. That object stores the calls as text lines, so a
 * test compares the whole order of events at once. Reports can come from the queue's thread, so
 * tests wait for the end or let the downloader go out of scope before they compare.
 */
#include "packages/feature_downloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "core/log.h"
#include "core/text_traits.h"
#include "platform/ce_platform_services.h"
#include "tests/packages/download_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::packages {
namespace {

using model::FeatureNode;

std::string narrow(const CString& text) { return core::toUtf8(text.c_str()); }

// Stands in for the installer with plain public fields that a test sets before it creates jobs.
// The downloader sees them through the context interface alone, and getPlannedFeatures hands out a
// copy of the plan.
class TestInstaller : public FeatureDownloadContext {
 public:
  std::shared_ptr<platform::PlatformServices> getPlatformServices() override { return services; }
  DownloadQueue& downloadQueue() override { return queue; }
  const CString& getWorkingFolder() const override { return workingFolder; }
  int32_t getWizardMode() const override { return mode; }
  void getPlannedFeatures(std::vector<PlannedFeature>& features) const override { features = plan; }
  void getUpdatePackageFields(CString& url, uint32_t& size, CString& digest) const override {
    url = updateUrl;
    size = updateSize;
    digest = updateDigest;
  }
  void setSkipSkippableFeatures(bool skip) override { skipping = skip; }
  bool isSkippingSkippableFeatures() const override { return skipping; }

  std::shared_ptr<platform::PlatformServices> services = std::make_shared<platform::CePlatformServices>();
  DownloadQueue queue;
  // With this mode the jobs come from plan; once a test sets kWizardModeUpdate they come from the
  // three update fields instead.
  int32_t mode = 2;
  const CString workingFolder = u"\\Temp\\Packages";
  std::vector<PlannedFeature> plan;
  CString updateUrl;
  uint32_t updateSize = 0;
  CString updateDigest;
  // Atomic because the downloading side sets it while the test's thread may read it.
  std::atomic<bool> skipping{false};
};

// Both listeners in one, recording their calls in order (progress and rate
// calls only by their last values); "over" from the owner ends the wait.
class RecordingListeners : public DownloadEngineListener, public DownloadOwnerListener, public test::EventRecorder {
 public:
  // Both answers refuse unless a test replaces them, so a failed download stops the queue by
  // default. Replace them before the start, since the callbacks read them without a lock.
  std::function<bool(const CString&)> retryAnswer = [](const CString&) { return false; };
  std::function<bool(const CString&)> skipAnswer = [](const CString&) { return false; };

  void onDownloadsStart(uint64_t total) override { record("total " + std::to_string(total)); }
  void onDownloadProgress(const CString&, uint64_t done) override {
    // Progress calls vary in number from run to run, so they are kept out of the event list, where
    // they would make exact comparisons impossible.
    std::lock_guard<std::mutex> guard(lock_);
    progress_ = done;
  }
  bool askSkipSkippableFeatures(const CString& name) override {
    // Recorded before the answer is asked for, so the question stands in the list ahead of
    // whatever follows from the answer.
    record("skip? " + narrow(name));
    return skipAnswer(name);
  }
  bool askRetryDownload(const CString& name, uint32_t status) override {
    record("retry? " + narrow(name) + " " + std::to_string(status));
    return retryAnswer(name);
  }
  void onAllDownloadsOver() override { record("over"); }
  void onFeatureDownloadStart(const std::shared_ptr<FeatureNode>& feature) override {
    record("start " + narrow(feature->name()));
  }
  void onDownloadRate(bool, uint64_t, uint64_t due) override {
    std::lock_guard<std::mutex> guard(lock_);
    ++rateCalls_;
    lastDue_ = due;
  }
  void onFeatureSkipped(const std::shared_ptr<FeatureNode>& feature) override {
    record("skipped " + narrow(feature->name()));
  }
  void onDownloadFailed(const std::shared_ptr<FeatureNode>& feature, uint32_t status, uint32_t) override {
    record("failed " + narrow(feature->name()) + " " + std::to_string(status));
  }
  void onFeatureFileReady(const std::shared_ptr<FeatureNode>& feature, const CString& path) override {
    record("ready " + narrow(feature->name()) + " " + narrow(path));
  }

  // Waits for the engine's and the owner's "over".
  bool waitForEnd() {
    // One override serves both listener interfaces, so a finished run records "over" twice.
    // Returning at the first would let a test compare the events while the second is still to
    // come.
    return waitUntil([](const auto& events) { return std::count(events.begin(), events.end(), "over") == 2; });
  }
  uint64_t progress() const {
    std::lock_guard<std::mutex> guard(lock_);
    return progress_;
  }
  int rateCalls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return rateCalls_;
  }
  uint64_t lastDue() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastDue_;
  }

 private:
  // Guards the three values below. It is separate from the lock of the same name in EventRecorder,
  // which is private there and guards the event list.
  mutable std::mutex lock_;
  uint64_t progress_ = 0;
  int rateCalls_ = 0;
  uint64_t lastDue_ = 0;
};

std::shared_ptr<FeatureNode> feature(const char* name, const CString& url, const std::string& digest,
                                     bool skippable = false) {
  auto node = std::make_shared<FeatureNode>();
  node->setName(CString::Formatted(u"%S", name));
  node->setUrl(url);
  node->setDigest(core::fromUtf8(digest));
  node->setSkippable(skippable);
  return node;
}

// The usual plan entry: a single download record of the given size. Tests that need no record to
// download, or two of them, write the entry out by hand.
PlannedFeature download(const std::shared_ptr<FeatureNode>& node, uint64_t size) {
  return {node, {{kPlanRecordDownload, size}}};
}

TEST(DownloadRateEstimator, RateNeedsFiveSecondsAndIsRounded) {
  // The raw rates are the bytes divided by 5: 617280 gives 123456, reported as 120000, and 21605
  // gives 4321, reported as 4000. 999 and 10000 come through unchanged.
  const struct {
    uint64_t bytes;  // over 5 s
    uint64_t rate;
  } cases[] = {{617280, 120000}, {21605, 4000}, {4995, 999}, {50000, 10000}};
  for (const auto& c : cases) {
    DownloadRateEstimator estimator;
    uint64_t rate = 0;
    EXPECT_FALSE(estimator.getRate(rate));
    estimator.addSample(1000, 1000, 0);
    // Only 4999 ms after the first sample, one short of the span that a rate needs. The sample at
    // 6000 completes it and carries all the bytes.
    estimator.addSample(5999, 5999, 0);
    EXPECT_FALSE(estimator.getRate(rate)) << "before 5 s";
    estimator.addSample(6000, 6000, c.bytes);
    ASSERT_TRUE(estimator.getRate(rate));
    EXPECT_EQ(rate, c.rate) << c.bytes;
  }
}

TEST(DownloadRateEstimator, SamplesOlderThanFortySecondsDrop) {
  DownloadRateEstimator estimator;
  uint64_t rate = 0;
  estimator.addSample(0xFFFFF000u, 0xFFFFF000u, 1000000);  // the tick count wraps in between
  // The 32-bit sum wraps: 4096 ticks are left before zero, so this sample lies at 35904. The
  // estimator has to take differences that survive the wrap. At an age of exactly 40 s the first
  // sample is already dropped.
  estimator.addSample(0xFFFFF000u + 40000, 0xFFFFF000u + 40000, 0);
  EXPECT_FALSE(estimator.getRate(rate));  // the first sample went: no span is left
  // The span now runs from the second sample, 5000 ms, with 50000 bytes in it. The million bytes
  // of the dropped sample must no longer count, or the rate would come out far above 10000.
  estimator.addSample(0xFFFFF000u + 45000, 0xFFFFF000u + 45000, 50000);
  ASSERT_TRUE(estimator.getRate(rate));
  EXPECT_EQ(rate, 10000u);
}

class FeatureDownloaderTest : public ::testing::Test {
 protected:
  // The working folder has to exist before any download; packageFiles() also relies on it, since
  // iterating over a missing folder throws.
  void SetUp() override { ASSERT_TRUE(installer_.services->createDirectoryRec(u"\\Temp\\Packages")); }

  // Maps each file name to its content, so one comparison checks that the packages are whole and
  // that no partial file was left beside them.
  std::map<std::string, std::string> packageFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(device_.host("Temp/Packages"))) {
      files[entry.path().filename().string()] = test::readHostFile(entry.path().string());
    }
    return files;
  }

  // Downloads the plan's packages and waits until all downloads are over.
  void downloadPlan() {
    FeatureDownloader downloader(installer_, listeners_);
    downloader.addFeatureJobs();
    downloader.start(listeners_);
    // A failed assertion here leaves this helper but not the calling test, whose own checks still
    // run.
    ASSERT_TRUE(listeners_.waitForEnd());
  }

  // The downloaders are locals of the tests, so they are gone before the listeners and the
  // installer that they were given are destroyed.
  test::DownloadServer server_;
  test::TempDevice device_;
  TestInstaller installer_;
  RecordingListeners listeners_;
};

TEST_F(FeatureDownloaderTest, JobsComeFromThePlan) {
  const std::string digest = server_.digest();
  // Two of the seven entries make jobs. The others lack something a job needs: exactly one
  // download record, a size above zero, a URL, or a digest.
  installer_.plan = {
      download(feature("Main", u"http://u/main.lzma", digest), 300000),
      {feature("Twice", u"http://u/twice.lzma", digest), {{kPlanRecordDownload, 5}, {kPlanRecordDownload, 5}}},
      {feature("Installed", u"http://u/inst.lzma", digest), {{1, 5}}},
      download(feature("Empty", u"http://u/empty.lzma", digest), 0),
      download(feature("NoUrl", u"", digest), 5),
      download(feature("NoDigest", u"http://u/nd.lzma", ""), 5),
      download(feature("German", u"http://u/de.lzma", digest), 700),
  };
  FeatureDownloader downloader(installer_, listeners_);
  downloader.addFeatureJobs();
  ASSERT_EQ(downloader.jobCount(), 2);
  EXPECT_EQ(downloader.jobAt(0).path(), u"\\Temp\\Packages\\tmp0000_Main");
  // The number in the name counts the jobs, not the places in the plan: German is the seventh
  // entry and the second job.
  EXPECT_EQ(downloader.jobAt(1).path(), u"\\Temp\\Packages\\tmp0001_German");
  EXPECT_EQ(downloader.jobAt(1).url(), u"http://u/de.lzma");
  EXPECT_EQ(downloader.totalBytes(), 300700u);

  // A name that would reach outside the temporary folder gets no job.
  downloader.addJob(feature("..", u"", ""), u"http://u/x.lzma", 5, u"D");
  EXPECT_EQ(downloader.jobCount(), 2);

  // The plan is still filled, yet the update mode ignores it and makes one job for the full
  // package, named after the last part of its URL.
  installer_.mode = kWizardModeUpdate;
  installer_.updateUrl = u"http://u/full/setup.exe";
  installer_.updateSize = 4096;
  installer_.updateDigest = u"ABCD";
  FeatureDownloader updater(installer_, listeners_);
  updater.addFeatureJobs();
  ASSERT_EQ(updater.jobCount(), 1);
  EXPECT_EQ(updater.jobAt(0).path(), u"\\Temp\\Packages\\tmp0000_setup.exe");
  EXPECT_EQ(updater.totalBytes(), 4096u);
}

TEST_F(FeatureDownloaderTest, PackagesArriveWholeWithProgress) {
  const std::string& content = server_.content();
  // The upper-case digest must match too, although the server's own is in lower case: the
  // comparison may not depend on case.
  installer_.plan = {download(feature("Main", server_.url("/files/f.bin"), test::upper(server_.digest())), 300000),
                     // No length announced: the bytes count as they come.
                     download(feature("German", server_.url("/chunked/f.bin"), server_.digest()), 300000)};
  downloadPlan();
  EXPECT_EQ(listeners_.events(),
            (std::vector<std::string>{"total 600000", "start Main", "ready Main \\Temp\\Packages\\tmp0000_Main",
                                      "start German", "ready German \\Temp\\Packages\\tmp0001_German", "over",
                                      "over"}));
  EXPECT_EQ(packageFiles(),
            (std::map<std::string, std::string>{{"tmp0000_Main", content}, {"tmp0001_German", content}}));
  // Progress runs over the whole plan, 2 * 300000 bytes, and does not start again with the second
  // package.
  EXPECT_EQ(listeners_.progress(), 600000u);
  EXPECT_GT(listeners_.rateCalls(), 1);
  // At the last rate call nothing is due any more, also after a package whose length the server
  // never announced.
  EXPECT_EQ(listeners_.lastDue(), 0u);
}

TEST_F(FeatureDownloaderTest, PresenceCheckAsksTheServer) {
  // Static, so the sink below reaches them without a capture. They may keep lines of an earlier
  // run, which is why the checks look at the end of the list.
  static std::mutex linesLock;
  static std::vector<std::string> lines;
  core::setLogSink([](unsigned, const CString& text) {
    std::lock_guard<std::mutex> guard(linesLock);
    lines.push_back(narrow(text));
  });
  // Clears the sink on every way out of the test, including an exception from lines.at().
  struct RestoreSink {
    ~RestoreSink() { core::setLogSink(nullptr); }
  } restoreSink;

  FeatureDownloader present(installer_, listeners_);
  present.addJob(feature("Main", u"", ""), server_.url("/files/f.bin"), 300000, u"D");
  EXPECT_TRUE(present.checkPackagesAvailable());
  EXPECT_EQ(present.jobCount(), 1);
  // One HEAD request and nothing else: the check asks about the package without fetching it, so
  // the digest "D" plays no part.
  EXPECT_EQ(server_.server().requests(), std::vector<std::string>{"HEAD /files/f.bin TarvenInstaller/3.0"});

  installer_.plan = {download(feature("Main", server_.url("/files/f.bin"), server_.digest()), 300000),
                     download(feature("German", server_.url("/files/de.bin"), server_.digest()), 300000)};
  FeatureDownloader missing(installer_, listeners_);
  missing.addFeatureJobs();
  EXPECT_FALSE(missing.checkPackagesAvailable());
  // One missing package drops all the jobs, also the one for f.bin, which the server does have.
  EXPECT_EQ(missing.jobCount(), 0);
  EXPECT_EQ(missing.totalBytes(), 0u);
  {
    std::lock_guard<std::mutex> guard(linesLock);
    EXPECT_EQ(lines.back(), "********** Package at " + server_.server().url("/files/de.bin") + " is not present **********");
    // What the server answered stands before it, not an empty frame.
    EXPECT_EQ(lines.at(lines.size() - 2), "********** The server answered HTTP/1.1 404 Not Found **********");
  }

  // A package of another size than planned counts as missing too.
  FeatureDownloader other(installer_, listeners_);
  other.addJob(feature("Main", u"", ""), server_.url("/files/f.bin"), 299999, u"D");
  EXPECT_FALSE(other.checkPackagesAvailable());
}

TEST_F(FeatureDownloaderTest, RefusedRetryStopsTheQueueAndLeavesNoFile) {
  const std::string digest = server_.digest();
  // Forty times A has the form of a digest but does not match the file, so the package arrives in
  // full and fails at the comparison.
  installer_.plan = {download(feature("Main", server_.url("/files/f.bin"), std::string(40, 'A')), 300000),
                     download(feature("German", server_.url("/files/f.bin"), digest), 300000)};
  downloadPlan();
  // The queue stopped, so the second package never came.
  EXPECT_EQ(listeners_.events(), (std::vector<std::string>{"total 600000", "start Main", "retry? Main 3",
                                                           "failed Main 3", "failed German 5", "over", "over"}));
  EXPECT_TRUE(packageFiles().empty());
}

TEST_F(FeatureDownloaderTest, PackageOfAnotherSizeThanPlannedFails) {
  // The server's file is whole and its digest right, but the plan wants more.
  installer_.plan = {download(feature("Main", server_.url("/chunked/f.bin"), server_.digest()), 300001)};
  downloadPlan();
  // The 300000 bytes served fall one short of the plan. The chunked answer announces no length, so
  // the difference cannot be seen before the transfer ends.
  EXPECT_EQ(listeners_.events(),
            (std::vector<std::string>{"total 300001", "start Main", "retry? Main 3", "failed Main 3", "over", "over"}));
  EXPECT_TRUE(packageFiles().empty());
}

TEST_F(FeatureDownloaderTest, RetriedSkippableFeatureMayBeSkipped) {
  installer_.plan = {download(feature("Maps", server_.url("/status/404"), server_.digest(), true), 300000),
                     download(feature("Main", server_.url("/files/f.bin"), server_.digest()), 300000)};
  int retries = 0;
  // Agrees to the first retry and would refuse a second. The second failure of a skippable feature
  // asks about skipping instead, so the event list holds a single "retry?" line.
  listeners_.retryAnswer = [&](const CString&) { return ++retries == 1; };
  listeners_.skipAnswer = [](const CString&) { return true; };
  downloadPlan();
  EXPECT_EQ(listeners_.events(),
            (std::vector<std::string>{"total 600000", "retry? Maps 2", "skip? Maps", "skipped Maps", "start Main",
                                      "ready Main \\Temp\\Packages\\tmp0001_Main", "over", "over"}));
  EXPECT_TRUE(installer_.skipping);
  // The first attempt and its retry; after the skip the server is not asked again.
  EXPECT_EQ(server_.requestsFor("/status/404"), 2u);
  // Main keeps the number of its place among the jobs, so its file is tmp0001 although tmp0000 was
  // never written.
  EXPECT_EQ(packageFiles(), (std::map<std::string, std::string>{{"tmp0001_Main", server_.content()}}));
}

TEST_F(FeatureDownloaderTest, StoppingTheQueueEndsTheTransfer) {
  installer_.plan = {download(feature("Main", server_.url("/stall/f.bin/1000/20000"), server_.digest()), 300000)};
  {
    FeatureDownloader downloader(installer_, listeners_);
    downloader.addFeatureJobs();
    downloader.start(listeners_);
    test::pollUntil([&] { return listeners_.progress() > 0; });
    // The server sends 1000 bytes and then holds the rest back, which gives the test a transfer
    // that is surely still running when it stops the queue. This check also catches a poll that
    // ran out of time.
    ASSERT_EQ(listeners_.progress(), 1000u);
    EXPECT_EQ(packageFiles().count("tmp0000_Main"), 0u);  // the name is taken only when the package is whole
    downloader.stopQueue();
  }  // waits for the download's end
  // No wait for "over" is needed here: the downloader's destructor has returned, and by then
  // everything has been reported.
  EXPECT_EQ(listeners_.events(),
            (std::vector<std::string>{"total 300000", "start Main", "failed Main 5", "over", "over"}));
  EXPECT_TRUE(packageFiles().empty());
}

TEST_F(FeatureDownloaderTest, ClearedJobsReportNothingMore) {
  installer_.plan = {download(feature("Main", server_.url("/stall/f.bin/1000/20000"), server_.digest()), 300000)};
  {
    FeatureDownloader downloader(installer_, listeners_);
    downloader.addFeatureJobs();
    downloader.start(listeners_);
    test::pollUntil([&] { return listeners_.progress() > 0; });
    // Has to come before stopQueue(). In the other order the stop would still find the job and
    // report "failed Main 5", as in the test before this one.
    downloader.clear();
    EXPECT_EQ(downloader.jobCount(), 0);
    downloader.stopQueue();
  }  // the queue's report to the dropped job comes before the downloader goes
  // Neither a failure nor an "over" follows, since the dropped job has no one left to report to.
  EXPECT_EQ(listeners_.events(), (std::vector<std::string>{"total 300000", "start Main"}));
  EXPECT_TRUE(packageFiles().empty());
}

TEST_F(FeatureDownloaderTest, NothingToDownloadEndsAtOnce) {
  FeatureDownloader downloader(installer_, listeners_);
  downloader.addFeatureJobs();
  // With no jobs there is no package that could be missing, so the check succeeds.
  EXPECT_TRUE(downloader.checkPackagesAvailable());
  downloader.start(listeners_);
  // Compared without waiting: with an empty job list both "over" calls are made before start()
  // returns.
  EXPECT_EQ(listeners_.events(), (std::vector<std::string>{"total 0", "over", "over"}));
}

}  // namespace
}  // namespace zet::packages

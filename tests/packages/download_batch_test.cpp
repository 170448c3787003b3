/*
 * Runs batches of downloads from a test server into a folder of a temporary device and checks what
 * the listener hears and which files are left. A batch hands its jobs to a DownloadQueue that
 * works in the background, so a test waits for the done event or polls the received bytes before
 * it looks at the folder. The listener and the queue have to outlive the batch, because destroying
 * a batch in mid-transfer still reports to the listener.
 */
#include "packages/download_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/text_traits.h"
#include "platform/ce_platform_services.h"
#include "tests/packages/download_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::packages {
namespace {

using test::DownloadServer;

// Records what a batch reports; batchDone ends the wait.
class RecordingBatchListener : public DownloadBatchListener, public test::EventRecorder {
 public:
  void batchBegin(uint32_t firstTag, uint64_t expectedBytes) override {
    record("begin " + std::to_string(firstTag) + " " + std::to_string(expectedBytes));
  }
  void batchStep(BatchDownloadJob& job, uint64_t bytesDone) override {
    record("step " + std::to_string(job.tag()) + " " + std::to_string(bytesDone));
  }
  void batchDone(BatchDownloadJob& job, uint32_t status, bool&) override {
    record("done " + std::to_string(job.tag()) + " " + std::to_string(status));
  }

  // The rfind at position 0 tests for a prefix. A done event left from an earlier batch would
  // satisfy this at once, so a second batch in the same test gets a listener of its own.
  bool waitForDone() {
    return waitUntil([](const auto& events) { return !events.empty() && events.back().rfind("done", 0) == 0; });
  }
};

class DownloadBatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(services_->createDirectory(u"\\Downloads")); }

  // The files of the downloads folder, by name, with their contents.
  std::map<std::string, std::string> downloadedFiles() const {
    // The map sorts by name, so comparisons do not depend on the order in which the directory is
    // listed.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(device_.host("Downloads"))) {
      files[entry.path().filename().string()] = test::readHostFile(entry.path().string());
    }
    return files;
  }

  DownloadServer server_;
  test::TempDevice device_;
  std::shared_ptr<platform::PlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
  DownloadQueue queue_;
  RecordingBatchListener listener_;
};

TEST_F(DownloadBatchTest, FilesArriveWholeAndTheLastJobEndsTheBatch) {
  const std::string& content = server_.content();
  DownloadBatch batch(services_, queue_, listener_);
  batch.addJob(u"\\Downloads\\missing.bin", 7, u"", server_.url("/status/404"));
  // The digest is given here in lower case and for the next job in upper case; both must match.
  batch.addJob(u"\\Downloads\\chunked.bin", 8, core::fromUtf8(server_.digest()), server_.url("/chunked/f.bin"));
  batch.addJob(u"\\Downloads\\whole.bin", 9, core::fromUtf8(test::upper(server_.digest())),
               server_.url("/files/f.bin"));
  ASSERT_EQ(batch.jobCount(), 3);
  // Each job counts as 10240 in the reports, not as its real size: three jobs make the 30720 of
  // the begin event, and a step gives that share for its own job, not a running total. The failed
  // job 7 gets no step.
  batch.enqueueAll();
  ASSERT_TRUE(listener_.waitForDone());

  // An earlier failure does not end the batch; the last job's status does.
  EXPECT_EQ(listener_.events(),
            (std::vector<std::string>{"begin 7 30720", "step 8 10240", "step 9 10240", "done 9 0"}));
  EXPECT_EQ(downloadedFiles(), (std::map<std::string, std::string>{{"chunked.bin", content}, {"whole.bin", content}}));
  // Without an announced length the bytes are counted as they come.
  EXPECT_EQ(batch.jobAt(1).bytesReceived(), content.size());
  // The failed job adds nothing to the total.
  EXPECT_EQ(batch.bytesReceived(), 2 * content.size());
}

TEST_F(DownloadBatchTest, FailedDownloadLeavesNoFileUnderTheTargetName) {
  const struct {
    const char* label;
    std::string path;
    std::string digest;
    uint32_t status;
  } cases[] = {
      {"wrong digest", "/files/f.bin", std::string(40, 'A'), kDownloadFailed},
      {"body shorter than announced", "/short/f.bin/5000", "", kDownloadFailed},
      {"not found", "/files/none.bin", "", kDownloadCannotSend},
      {"server error", "/status/500", "", kDownloadCannotSend},
  };
  for (const auto& c : cases) {
    // An old file of the target's name goes as well.
    test::writeHostFile(device_.host("Downloads/target.bin"), "old");
    RecordingBatchListener listener;
    DownloadBatch batch(services_, queue_, listener);
    batch.addJob(u"\\Downloads\\target.bin", 1, core::fromUtf8(c.digest), server_.url(c.path));
    batch.enqueueAll();
    ASSERT_TRUE(listener.waitForDone()) << c.label;
    EXPECT_EQ(listener.events().back(), "done 1 " + std::to_string(c.status)) << c.label;
    // An empty folder shows that the old file is gone and that no .part file stayed behind.
    EXPECT_TRUE(downloadedFiles().empty()) << c.label;
  }
}

TEST_F(DownloadBatchTest, CancelEndsTheTransferAndTheQueuedJobs) {
  DownloadBatch batch(services_, queue_, listener_);
  // The first file stalls after 1000 bytes for longer than the test waits.
  batch.addJob(u"\\Downloads\\stalled.bin", 1, u"", server_.url("/stall/f.bin/1000/20000"));
  batch.addJob(u"\\Downloads\\queued.bin", 2, u"", server_.url("/files/f.bin"));
  batch.enqueueAll();
  // Waits until the transfer is under way, so that the cancel meets a half-written file and not a
  // job still in the queue.
  test::pollUntil([&] { return batch.bytesReceived() > 0; });
  ASSERT_EQ(batch.bytesReceived(), 1000u);
  // Until it is whole and verified, the file has a name of its own.
  EXPECT_EQ(downloadedFiles(), (std::map<std::string, std::string>{{"stalled.bin.part", server_.content().substr(0, 1000)}}));

  batch.cancelAll();
  ASSERT_TRUE(listener_.waitForDone());
  // Two jobs announce 2 * 10240 bytes. Neither gets a step, and only the last one reports done,
  // with 5 for cancelled.
  EXPECT_EQ(listener_.events(), (std::vector<std::string>{"begin 1 20480", "done 2 5"}));
  EXPECT_TRUE(downloadedFiles().empty());
  EXPECT_EQ(server_.requestsFor("/files/f.bin"), 0u);  // the queued job never reached the server
}

TEST_F(DownloadBatchTest, DestroyingTheBatchMidTransferCancelsIt) {
  {
    DownloadBatch batch(services_, queue_, listener_);
    batch.addJob(u"\\Downloads\\stalled.bin", 1, u"", server_.url("/stall/f.bin/1000/20000"));
    batch.enqueueAll();
    test::pollUntil([&] { return batch.bytesReceived() > 0; });
    ASSERT_EQ(batch.bytesReceived(), 1000u);
  }
  // There is no wait before this check: the destructor has to deliver the cancelled job's result
  // before it returns.
  EXPECT_EQ(listener_.events().back(), "done 1 5");
  EXPECT_TRUE(downloadedFiles().empty());

  // The queue goes on serving later batches.
  RecordingBatchListener listener;
  DownloadBatch batch(services_, queue_, listener);
  batch.addJob(u"\\Downloads\\whole.bin", 2, u"", server_.url("/files/f.bin"));
  batch.enqueueAll();
  ASSERT_TRUE(listener.waitForDone());
  EXPECT_EQ(downloadedFiles(), (std::map<std::string, std::string>{{"whole.bin", server_.content()}}));
}

}  // namespace
}  // namespace zet::packages

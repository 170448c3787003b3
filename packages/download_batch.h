// A list of files to download to given paths, enqueued and cancelled
// together, with a simple per-file progress: the prerequisites page and
// the language-file fetch use it. Each file takes its target's name only
// once it arrived whole and verified.
#pragma once

#include <atomic>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/cstring.h"
#include "packages/download_queue.h"
#include "packages/partial_file.h"
#include "platform/platform_services.h"

namespace zet::packages {

class DownloadBatch;

// One file of a batch; the queue reports the download to it.
class BatchDownloadJob : public DownloadListener {
 public:
  BatchDownloadJob(DownloadBatch& batch, const std::shared_ptr<platform::PlatformServices>& services,
                   const CString& path, uint32_t tag, const CString& digest, const CString& url);

  uint32_t tag() const { return tag_; }
  const CString& url() const { return url_; }
  const CString& path() const { return file_.target(); }
  // Empty until the job is enqueued.
  const std::shared_ptr<DownloadQueue::Job>& queueJob() const { return queueJob_; }
  // The body bytes received so far, counted as they come (a server need
  // not announce the length).
  uint64_t bytesReceived() const { return received_.load(); }
  // How its download ended (kDownloadCancelled until it did), and the
  // system error that ended it (DownloadQueue::Job::error).
  uint32_t status() const { return status_.load(); }
  uint32_t error() const { return error_.load(); }

  void onSize(DownloadQueue::Job& job, uint64_t size) override;
  void onStart(DownloadQueue::Job& job) override;
  bool onData(DownloadQueue::Job& job, uint64_t count, const uint8_t* bytes) override;
  void onResult(DownloadQueue::Job& job, uint32_t status, bool& retry) override;

 private:
  friend class DownloadBatch;

  const uint32_t tag_;
  const CString digest_;
  const CString url_;
  std::shared_ptr<DownloadQueue::Job> queueJob_;
  DownloadBatch& batch_;
  const std::shared_ptr<platform::PlatformServices> services_;
  PartialFile file_;
  std::atomic<uint64_t> received_{0};
  std::atomic<uint32_t> status_{kDownloadCancelled};
  std::atomic<uint32_t> error_{0};
};

// What a batch reports, on the queue's worker thread (or on the thread that
// cancels).
class DownloadBatchListener {
 public:
  // Before the first job is enqueued: its tag and 10240 bytes per job.
  virtual void batchBegin(uint32_t firstTag, uint64_t expectedBytes) = 0;
  // A file arrived; 10240 bytes of progress.
  virtual void batchStep(BatchDownloadJob& job, uint64_t bytesDone) = 0;
  // The last job added finished with this status (whatever the earlier ones
  // gave); setting retry runs it again.
  virtual void batchDone(BatchDownloadJob& job, uint32_t status, bool& retry) = 0;

 protected:
  ~DownloadBatchListener() = default;
};

class DownloadBatch {
 public:
  static constexpr uint32_t kTimeout = 8000;      // milliseconds
  static constexpr uint64_t kBytesPerFile = 10240;  // the progress a file counts for

  DownloadBatch(const std::shared_ptr<platform::PlatformServices>& services, DownloadQueue& queue,
                DownloadBatchListener& listener)
      : services_(services), queue_(queue), listener_(listener) {}
  // Cancels what is still under way and waits until its result is in, so
  // that the queue never reports to a job that is gone. Not to be destroyed
  // from inside its own listener calls.
  ~DownloadBatch();
  DownloadBatch(const DownloadBatch&) = delete;
  DownloadBatch& operator=(const DownloadBatch&) = delete;

  void addJob(const CString& path, uint32_t tag, const CString& digest, const CString& url);
  int jobCount() const { return static_cast<int>(jobs_.size()); }
  BatchDownloadJob& jobAt(int index) const { return *jobs_.at(static_cast<std::size_t>(index)); }
  // Drops every job, cancelling those under way first.
  void clear();
  void enqueueAll();
  void cancelAll();
  // The body bytes of all jobs received so far.
  uint64_t bytesReceived() const;

 private:
  friend class BatchDownloadJob;

  void onJobFinished(BatchDownloadJob& job, uint32_t status, bool& retry);
  void waitForJobs();

  const std::shared_ptr<platform::PlatformServices> services_;
  DownloadQueue& queue_;
  DownloadBatchListener& listener_;
  std::vector<std::unique_ptr<BatchDownloadJob>> jobs_;
  // Counts the jobs the queue may still report to.
  boost::mutex lock_;
  boost::condition_variable settled_;
  int pending_ = 0;
};

}  // namespace zet::packages

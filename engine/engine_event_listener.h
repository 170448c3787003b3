// Waiting for the downloads a page started (the update bulletin, a package
// address, a batch of language files): the page is the notifier that owns
// the downloads and reports what happens to them; `EngineEventListener`
// lets the thread that needs the result wait for it, in slices of 8000 ms,
// and has a failed download enqueued again.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>

namespace zet::engine {

// What a notifier tells the listeners registered with it, on the thread
// of its downloads.
class DownloadNotifierListener {
 public:
  virtual ~DownloadNotifierListener() = default;
  // Something happened to the downloads (data arrived, one started).
  virtual void wake() {}
  // The downloads are over; code 0 is success.
  virtual void finished(uint32_t /*code*/) {}
  // A download failed; hasData tells whether it failed within a batch that
  // had received data already (the batch is to run again) or as the single
  // download without data (that download is to run again).
  virtual void failed(bool /*hasData*/) {}
};

// The owner of the downloads a listener waits for.
class DownloadNotifier {
 public:
  // After removeListener returns, the listener hears nothing more.
  virtual void addListener(DownloadNotifierListener* listener) = 0;
  virtual void removeListener(DownloadNotifierListener* listener) = 0;
  // Starts the download of the live-update address; a stopped notifier skips it.
  virtual void startLiveUpdateDownload() = 0;
  virtual void enqueueSingleDownload() = 0;
  virtual void enqueueDownloadBatch() = 0;

 protected:
  ~DownloadNotifier() = default;
};

// The result a wait keeps when no download reported its end.
constexpr uint32_t kEngineEventNoResult = 5;
constexpr uint32_t kEngineEventSliceMs = 8000;

// Lives for one wait: made before the downloads start, destroyed after the wait.
class EngineEventListener : public DownloadNotifierListener {
 public:
  // Registers with the notifier, which must outlive the listener. The
  // slice is how long the downloads may stay silent before the wait gives up.
  explicit EngineEventListener(DownloadNotifier& notifier, uint32_t sliceMs = kEngineEventSliceMs);
  ~EngineEventListener() override;
  EngineEventListener(const EngineEventListener&) = delete;
  EngineEventListener& operator=(const EngineEventListener&) = delete;

  // Starts the live-update download and waits until the downloads finish
  // or stay silent for a whole slice; a failed download is enqueued again,
  // a few times at most. True when they finished with result 0.
  bool wait();
  // A single download failed without data.
  bool isFailed() const;
  // The finished code, kEngineEventNoResult until one was reported.
  uint32_t result() const;

  // DownloadNotifierListener, on the notifier's thread.
  void wake() override;
  void finished(uint32_t code) override;
  void failed(bool hasData) override;

 private:
  // A server that fails every time would keep the wait going for ever.
  static constexpr int kMaxRetries = 3;

  DownloadNotifier& notifier_;
  const uint32_t sliceMs_;
  mutable boost::mutex mutex_;
  boost::condition_variable event_;
  bool signalled_ = false;           // mutex_
  bool done_ = false;                // mutex_
  bool retrySingle_ = false;         // mutex_
  bool retryBatch_ = false;          // mutex_
  bool failedWithoutData_ = false;   // mutex_
  uint32_t result_ = kEngineEventNoResult;  // mutex_
};

}  // namespace zet::engine

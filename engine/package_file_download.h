// One package fetched from the update server into a file, waited for on the
// caller's thread: the redistributables the resource package lacks come
// this way. The file is received under a temporary name and takes its own
// only when it arrived whole, no larger than announced, with the expected
// SHA-1; anything else leaves no file behind.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <memory>

#include "os/cstring.h"
#include "packages/download_queue.h"
#include "packages/partial_file.h"
#include "platform/platform_services.h"

namespace zet::engine {

class PackageFileDownload : private packages::DownloadListener {
 public:
  static constexpr uint32_t kTimeoutMs = 10000;

  // `size` is the announced size in bytes; a package without size or
  // digest is not fetched at all.
  PackageFileDownload(const std::shared_ptr<platform::PlatformServices>& services, packages::DownloadQueue& queue,
                      const CString& target, const CString& url, const CString& digest, uint64_t size);
  // Cancels a download still under way and waits for its end.
  ~PackageFileDownload();
  PackageFileDownload(const PackageFileDownload&) = delete;
  PackageFileDownload& operator=(const PackageFileDownload&) = delete;

  // Downloads and waits: kDownloadOk with the file at the target, or the
  // status that ended it (kDownloadCancelled after cancel).
  uint32_t run();
  // From any thread: ends the download with kDownloadCancelled.
  void cancel();
  // After run: the system error that ended the download (DownloadQueue::Job::error).
  uint32_t error() const { return error_; }

 private:
  void onSize(packages::DownloadQueue::Job& job, uint64_t size) override;
  void onStart(packages::DownloadQueue::Job& job) override;
  bool onData(packages::DownloadQueue::Job& job, uint64_t count, const uint8_t* bytes) override;
  void onResult(packages::DownloadQueue::Job& job, uint32_t status, bool& retry) override;

  packages::DownloadQueue& queue_;
  packages::PartialFile file_;
  const CString url_;
  const CString digest_;
  const uint64_t size_;
  uint64_t received_ = 0;  // the queue's thread only

  boost::mutex lock_;
  boost::condition_variable ended_;
  std::shared_ptr<packages::DownloadQueue::Job> job_;  // lock_
  bool running_ = false;                               // lock_
  bool cancelled_ = false;                             // lock_
  uint32_t status_ = packages::kDownloadCancelled;     // lock_
  uint32_t error_ = 0;                                 // lock_
};

}  // namespace zet::engine

// One HTTP request of the installer: opened with its agent, the proxy
// switch and a time-out, checked for a 2xx answer and its length; the GET
// of a queued job streams the body to the job's listener.
#pragma once

#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <memory>

#include "os/cstring.h"
#include "os/net/internet.h"
#include "packages/download_queue.h"

namespace zet::packages {

// The user's "Use Proxy Settings" switch, process-wide, off at start. On:
// requests use the proxy the environment names (http_proxy for http URLs,
// https_proxy for https, no_proxy for the exceptions; see os/net/internet.h).
// Off: requests go straight to the server.
bool useProxySettings();
void setUseProxySettings(bool use);

// Whether the first line of the response headers is a success: "HTTP" in
// any case, and after its first space exactly three digits from 200 to 299.
bool isSuccessStatusLine(const std::string& headers);

class HttpDownloader {
 public:
  // A HEAD request: true when it gets a 2xx answer and, for an expected size
  // other than 0, its "Content-Length:" equals that size.
  static bool queryRemoteSize(const CString& url, uint32_t timeout, uint64_t expected);

  ~HttpDownloader();
  HttpDownloader(const HttpDownloader&) = delete;
  HttpDownloader& operator=(const HttpDownloader&) = delete;

 private:
  friend class DownloadQueue;

  explicit HttpDownloader(DownloadQueue* queue) : queue_(queue) {}
  // Opens and sends the request and checks the answer; a download status
  // (0 when it may be read). The whole request, body included, ends within
  // the time limit (milliseconds).
  uint32_t OpenRequest(const CString& url, uint32_t timeout, uint32_t timeLimit, const char* verb);
  // Logs the failed call and, when the time limit ended it, why; the status it gives.
  uint32_t failedCall(const char16_t* name, uint32_t status);
  // The GET of a queued job; its status.
  uint32_t Download(DownloadQueue::Job& job);
  // Logs why the listener refused the data; status 4.
  uint32_t refused();
  // Gives a body that keeps arriving the time its bytes take at the slowest rate.
  void extendTimeLimit(const DownloadQueue::Job& job, uint64_t received);
  // The system error that ended the download; 0 for none.
  uint32_t error() const { return error_; }
  // From any thread: ends the request's current or next wait.
  void interrupt();
  void close();

  DownloadQueue* const queue_;  // null for a HEAD check
  std::unique_ptr<os::InternetSession> session_;
  std::unique_ptr<os::InternetConnection> connection_;
  boost::mutex requestLock_;  // guards request_ and interrupted_ against interrupt()
  std::unique_ptr<os::HttpRequest> request_;
  bool interrupted_ = false;
  CString url_;
  uint32_t timeLimit_ = 0;
  uint32_t error_ = 0;
  bool hasLength_ = false;
  uint64_t length_ = 0;
};

}  // namespace zet::packages

/*
 * Runs one HTTP request from URL to verified body, either as a HEAD check of a remote size or as
 * the GET of a queued job. Both go through OpenRequest, which builds session, connection and
 * request in that order and turns a failure into a download status. A GET then loops between
 * asking how much has arrived and reading it, passing each piece to the digest and to the job's
 * listener through the queue, so that a cancelled job hears nothing more. Another thread may end a
 * wait through interrupt(), which is why request_ is created and released under requestLock_.
 */
#include "packages/http_downloader.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "packages/background_sha1.h"
#include "core/text_traits.h"
#include "os/last_error.h"
#include "os/net/internet_error.h"
#include "packages/admin_log.h"

namespace zet::packages {
namespace {

constexpr char kUserAgent[] = "TarvenInstaller/3.0";
// The host and the path of a URL each live in a buffer of this many
// characters, terminator included; longer ones cannot be requested.
constexpr int kUrlPartCapacity = 260;
constexpr uint32_t kReadPiece = 64 * 1024;

std::atomic<bool> proxySwitch{false};

// Logs the failed call with the last error; a call that failed because the
// download was interrupted (cancel, stop, destruction) makes it status 5.
uint32_t logFailedCall(const char16_t* name, uint32_t status) {
  // Read before the logging call, which could change the last error.
  const uint32_t error = os::getLastError();
  adminLogErrorInvoking(name, error);
  return error == os::ERROR_INTERNET_OPERATION_CANCELLED ? kDownloadCancelled : status;
}

}  // namespace

bool useProxySettings() { return proxySwitch.load(); }

void setUseProxySettings(bool use) { proxySwitch.store(use); }

bool isSuccessStatusLine(const std::string& headers) {
  const std::string line = headers.substr(0, headers.find("\r\n"));
  if (line.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    // Clearing bit 0x20 turns a lower-case ASCII letter into its capital: 'h' (0x68) becomes 'H'
    // (0x48).
    if ((line[i] & ~0x20) != "HTTP"[i]) return false;
  }
  const std::size_t space = line.find(' ');
  if (space == std::string::npos) return false;
  const std::string rest = line.substr(space + 1);
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (rest.size() < 3 || !isDigit(rest[0]) || !isDigit(rest[1]) || !isDigit(rest[2])) return false;
  // A fourth digit makes the code invalid: "HTTP/1.1 200 OK" passes with 200, "HTTP/1.1 2000" does
  // not.
  if (rest.size() > 3 && isDigit(rest[3])) return false;
  const int code = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
  return code >= 200 && code <= 299;
}

HttpDownloader::~HttpDownloader() { close(); }

// Releases in the reverse of the order of opening, because the request depends on the connection
// and the connection on the session. Calling it again is harmless, so the destructor can follow
// the close at the end of Download.
void HttpDownloader::close() {
  boost::lock_guard<boost::mutex> guard(requestLock_);
  request_.reset();
  connection_.reset();
  session_.reset();
}

void HttpDownloader::interrupt() {
  boost::lock_guard<boost::mutex> guard(requestLock_);
  // The flag is kept even when there is no request yet; OpenRequest looks at it as soon as it has
  // created one.
  interrupted_ = true;
  if (request_) request_->interrupt();
}

// Must not take requestLock_: OpenRequest calls it with that lock held when the request cannot be
// created, and the mutex is not recursive.
uint32_t HttpDownloader::failedCall(const char16_t* name, uint32_t status) {
  error_ = os::getLastError();
  const uint32_t result = logFailedCall(name, status);
  if (request_ && request_->timeLimitReached()) {
    adminLogSection(CString::Formatted(u"Stopped the transfer of %s: it did not end within %u ms", url_,
                                       timeLimit_));
  }
  return result;
}

uint32_t HttpDownloader::OpenRequest(const CString& url, uint32_t timeout, uint32_t timeLimit, const char* verb) {
  url_ = url;
  timeLimit_ = timeLimit;
  os::UrlComponents parts;
  if (!os::crackUrl(core::toUtf8(url.c_str()), parts)) return failedCall(u"InternetCrackUrl", kDownloadCannotOpen);
  // The terminator needs one place, so 259 characters pass and 260 fail. The last error is set by
  // hand because no system call failed here and failedCall reports whatever it finds there.
  if (core::fromUtf8(parts.host).GetLength() >= kUrlPartCapacity ||
      core::fromUtf8(parts.path).GetLength() >= kUrlPartCapacity) {
    os::setLastError(os::ERROR_INSUFFICIENT_BUFFER);
    return failedCall(u"InternetCrackUrl", kDownloadCannotOpen);
  }

  session_ = os::InternetSession::open(
      kUserAgent, useProxySettings() ? os::ProxyAccess::preconfigured : os::ProxyAccess::direct);
  if (!session_) return failedCall(u"InternetOpen", kDownloadCannotOpen);
  if (timeout != 0) session_->setConnectTimeout(timeout);
  connection_ = session_->connect(parts.scheme, parts.host, parts.port);
  if (!connection_) return failedCall(u"InternetConnect", kDownloadCannotOpen);
  {
    boost::lock_guard<boost::mutex> guard(requestLock_);
    request_ = connection_->openRequest(verb, parts.path);
    if (!request_) return failedCall(u"HttpOpenRequest", kDownloadCannotOpen);
    // An interrupt() that came before the request existed would otherwise be lost, and the send
    // below would wait in full.
    if (interrupted_) request_->interrupt();
  }
  // Both limits are set before send() so that they cover the wait for the answer too.
  if (timeout != 0) request_->setReceiveTimeout(timeout);
  request_->setTimeLimit(timeLimit);
  if (!request_->send()) return failedCall(u"HttpSendRequest", kDownloadCannotSend);

  const std::string& headers = request_->rawHeaders();
  if (!headers.empty() && !isSuccessStatusLine(headers)) {
    // error_ stays 0 on this path: the server did answer, and no system call failed.
    parseForHttpResultOk(core::fromUtf8(headers));
    return kDownloadCannotSend;
  }
  hasLength_ = request_->queryContentLength(length_);
  return kDownloadOk;
}

uint32_t HttpDownloader::refused() {
  error_ = os::getLastError();
  CString why = downloadFailureCause(error_);
  if (why.IsEmpty()) {
    why = error_ == os::ERROR_SUCCESS ? CString(u"its receiver refused the data")
                                      : CString::Formatted(u"its receiver could not store the data (error %u)", error_);
  }
  adminLogSection(u"Stopped the transfer of " + url_ + u": " + why);
  return kDownloadRefused;
}

// The limit only grows. It is worked out from the larger of the declared size and the bytes
// received, so a body longer than declared, say 65536 bytes against 1000, gets time for what
// really arrived.
void HttpDownloader::extendTimeLimit(const DownloadQueue::Job& job, uint64_t received) {
  const uint32_t limit = downloadTimeLimit(job.timeout(), std::max(job.declaredSize(), received));
  if (limit <= timeLimit_) return;
  timeLimit_ = limit;
  request_->setTimeLimit(limit);
}

// Works without a queue, so it stops after OpenRequest and never reaches Download. With an
// expected size, an answer that gives no length counts as a mismatch.
bool HttpDownloader::queryRemoteSize(const CString& url, uint32_t timeout, uint64_t expected) {
  HttpDownloader downloader(nullptr);
  if (downloader.OpenRequest(url, timeout, downloadTimeLimit(timeout, 0), "HEAD") != kDownloadOk) return false;
  return expected == 0 || (downloader.hasLength_ && downloader.length_ == expected);
}

// The listener hears onSize first, if the length is known, then onStart, then onData per piece.
// The job must have a listener.
uint32_t HttpDownloader::Download(DownloadQueue::Job& job) {
  const uint32_t opened = OpenRequest(job.url(), job.timeout(), job.timeLimit(), "GET");
  if (opened != kDownloadOk) return opened;
  DownloadListener& listener = *job.listener();
  if (hasLength_ && !queue_->callUnlessCancelled(job, [&] { listener.onSize(job, length_); }))
    return kDownloadCancelled;
  if (!queue_->callUnlessCancelled(job, [&] { listener.onStart(job); })) return kDownloadCancelled;

  const bool checkDigest = !job.digest().IsEmpty();
  std::unique_ptr<BackgroundSha1> digest;
  if (checkDigest) digest = std::make_unique<BackgroundSha1>();

  uint32_t available = 0;
  if (!request_->queryDataAvailable(available)) return failedCall(u"InternetQueryDataAvailable", kDownloadFailed);
  std::vector<uint8_t> buffer(kReadPiece);
  uint64_t total = 0;
  for (;;) {
    // Tested before the end of the body, so a queue that is ending reports even a fully received
    // download as cancelled.
    if (queue_->isEnding()) return kDownloadCancelled;
    if (available == 0) break;
    uint32_t count = 0;
    // At most 64 KB are read at once: with 100000 bytes available, 65536 are read and the next
    // query reports what is left.
    if (!request_->read(buffer.data(), std::min(available, kReadPiece), count))
      return failedCall(u"InternetReadFile", kDownloadFailed);
    if (checkDigest) digest->update(buffer.data(), count);
    total += count;
    bool accepted = true;
    // A receiver that cannot store the data leaves why in the last error.
    os::setLastError(os::ERROR_SUCCESS);
    if (!queue_->callUnlessCancelled(job, [&] { accepted = listener.onData(job, count, buffer.data()); }))
      return kDownloadCancelled;
    if (!accepted) return refused();
    extendTimeLimit(job, total);
    if (!request_->queryDataAvailable(available)) return failedCall(u"InternetQueryDataAvailable", kDownloadFailed);
  }

  // A length of 0 is treated like no length: there is nothing to compare the total with, so the
  // last error decides whether the body ended properly.
  if (hasLength_ && length_ != 0) {
    if (total != length_) {
      adminLogSection(u"Bad file size");
      return kDownloadFailed;
    }
  } else if (os::getLastError() != os::ERROR_SUCCESS) {
    error_ = os::getLastError();
    adminLogLastError(u"Unknown error in download");
    return kDownloadFailed;
  }
  // Digests are compared without regard to case: a lower-case one is as good.
  if (checkDigest && digest->finish().CompareNoCase(job.digest()) != 0) {
    adminLogSection(u"Bad digest");
    return kDownloadFailed;
  }
  close();
  return kDownloadOk;
}

}  // namespace zet::packages

/*
 * Performs HTTP and HTTPS requests through libcurl's multi interface, driven on the caller's
 * thread. A session passes its settings to a connection, which configures the curl handles of each
 * request. send() runs pump until the response headers are complete; queryDataAvailable, and read
 * through it, run pump again when the buffer is empty, so the transfer advances only during such
 * calls. The curl callbacks and pump share the request's Impl, which holds the buffer, the pause
 * flag and the final error. send() must come before reading, and interrupt() ends a running pump
 * through an atomic flag.
 */
#include "os/net/internet.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "os/host_library.h"
#include "os/last_error.h"
#include "os/net/internet_error.h"
#include "os/net/response_headers.h"

namespace zet::os {
namespace {

using Clock = std::chrono::steady_clock;

// The body is held in one buffer between the library and the reader; when
// the reader falls behind, the transfer pauses instead of the buffer growing.
constexpr std::size_t kBodyBufferLimit = 256 * 1024;
// Typed long because curl_easy_setopt is variadic and reads a long for this option.
constexpr long kReceiveChunk = 64 * 1024;
// Longest single wait, so that time-outs are looked at while nothing arrives.
constexpr int kPollSlice = 1000;

bool fail(uint32_t error) {
  setLastError(error);
  return false;
}

bool succeed() {
  setLastError(ERROR_SUCCESS);
  return true;
}

// The functions of the transfer library this file calls, taken from it when
// the first session opens.
#define ZET_CURL_FUNCTIONS(X)                                                                                        \
  X(global_init)                                                                                                     \
  X(easy_init) X(easy_setopt) X(easy_pause) X(easy_cleanup)                                                          \
  X(multi_init) X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_poll) X(multi_wakeup)            \
  X(multi_info_read) X(multi_cleanup)                                                                                \
  X(slist_append) X(slist_free_all)

struct Curl {
#define ZET_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  ZET_CURL_FUNCTIONS(ZET_CURL_MEMBER)
#undef ZET_CURL_MEMBER
  bool started = false;
};

Curl loadCurl() {
  Curl curl;
  static HostLibrary library({"libcurl.so.4", "libcurl-gnutls.so.4"});
  bool bound = true;
// bind stands left of the && so that each name is looked up even after one has failed; with the
// library open, error() then tells of the last one missing.
#define ZET_CURL_BIND(name) bound = library.bind(curl.name, "curl_" #name) && bound;
  ZET_CURL_FUNCTIONS(ZET_CURL_BIND)
#undef ZET_CURL_BIND
  curl.started = bound && curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!bound) std::fprintf(stderr, "Downloads are not available: %s\n", library.error().c_str());
  return curl;
}

// Only called once a session has opened, which needs the library started.
const Curl& curl() {
  // The static local is initialised once, even when several threads open their first session
  // together. A failed load is kept too and not tried again.
  static const Curl loaded = loadCurl();
  return loaded;
}

bool startLibrary() { return curl().started; }

uint32_t errorOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return ERROR_SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
      return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR:  // our header callback refused an endless header block
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return ERROR_INTERNET_SECURE_FAILURE;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

}  // namespace

struct HttpRequest::Impl {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* extraHeaders = nullptr;
  uint32_t receiveTimeout = kDefaultReceiveTimeout;
  uint32_t timeLimit = 0;  // none
  Clock::time_point sentAt;
  bool limitReached = false;
  std::atomic<bool> interrupted{false};

  bool sent = false;
  // Set by onConnected; until then the receive time-out does not count, only curl's connect
  // time-out and the time limit.
  bool connected = false;
  Clock::time_point lastActivity;

  ResponseHeaders headers;

  std::vector<char> body;
  std::size_t consumed = 0;  // bytes of body already read
  bool paused = false;

  bool done = false;
  uint32_t doneError = ERROR_SUCCESS;

  // The easy handle leaves the multi handle before either is cleaned up, the order libcurl asks
  // for. The header list goes last because the easy handle refers to it. The null checks cover a
  // set-up that failed half-way.
  ~Impl() {
    if (multi && easy) curl().multi_remove_handle(multi, easy);
    if (easy) curl().easy_cleanup(easy);
    if (multi) curl().multi_cleanup(multi);
    curl().slist_free_all(extraHeaders);
  }

  std::size_t unread() const { return body.size() - consumed; }

  void finish(uint32_t error) {
    done = true;
    doneError = error;
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* user);
  static size_t onBody(char* data, size_t size, size_t count, void* user);
  static int onConnected(void* user, char*, char*, int, int);

  void collectDone();
  template <class Ready>
  bool pump(Ready ready);
};

size_t HttpRequest::Impl::onHeader(char* data, size_t size, size_t count, void* user) {
  auto& self = *static_cast<Impl*>(user);
  const std::size_t length = size * count;
  self.lastActivity = Clock::now();
  // Returning less than the full length makes curl end the transfer with CURLE_WRITE_ERROR, which
  // errorOf turns into ERROR_HTTP_INVALID_SERVER_RESPONSE.
  return self.headers.addLine(std::string_view(data, length)) ? length : 0;
}

size_t HttpRequest::Impl::onBody(char* data, size_t size, size_t count, void* user) {
  auto& self = *static_cast<Impl*>(user);
  const std::size_t length = size * count;
  // Bytes already read are dropped here, when new data arrives, so that read() only has to move
  // consumed forward.
  if (self.consumed > 0) {
    self.body.erase(self.body.begin(), self.body.begin() + static_cast<std::ptrdiff_t>(self.consumed));
    self.consumed = 0;
  }
  // An empty buffer takes a chunk of any size, since one above the limit could otherwise never be
  // delivered. With 200 KiB unread, a chunk of 64 KiB would make 264 KiB, over the limit of 256,
  // so the transfer pauses; curl delivers the same chunk again after the resume.
  if (!self.body.empty() && self.body.size() + length > kBodyBufferLimit) {
    self.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  self.body.insert(self.body.end(), data, data + length);
  self.lastActivity = Clock::now();
  return length;
}

int HttpRequest::Impl::onConnected(void* user, char*, char*, int, int) {
  auto& self = *static_cast<Impl*>(user);
  self.connected = true;
  self.lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

void HttpRequest::Impl::collectDone() {
  int left = 0;
  while (CURLMsg* message = curl().multi_info_read(multi, &left)) {
    // An error that pump has already recorded is kept, not replaced by curl's result.
    if (message->msg == CURLMSG_DONE && !done) finish(errorOf(message->data.result));
  }
}

// Drives the transfer until ready() holds or it ends; false when it was
// interrupted, timed out, or the library failed.
template <class Ready>
bool HttpRequest::Impl::pump(Ready ready) {
  // The idle time starts afresh with each pump, so the time a reader spends between calls does not
  // count against the receive time-out.
  lastActivity = Clock::now();
  for (;;) {
    if (interrupted.load()) {
      finish(ERROR_INTERNET_OPERATION_CANCELLED);
      return fail(doneError);
    }
    int running = 0;
    if (curl().multi_perform(multi, &running) != CURLM_OK) {
      finish(ERROR_INTERNET_INTERNAL_ERROR);
      return fail(doneError);
    }
    collectDone();
    // True also covers a transfer that ended without ready() holding, perhaps with an error in
    // doneError, so callers must check which case they got.
    if (ready() || done) return true;

    int wait = kPollSlice;
    if (timeLimit != 0) {
      // Counted from send(), not from this pump, so the limit spans the whole request, reading
      // included. With a limit of 5000 ms and 4700 gone, the wait below shrinks from 1000 to 300.
      const auto deadline = sentAt + std::chrono::milliseconds(timeLimit);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        limitReached = true;
        finish(ERROR_INTERNET_TIMEOUT);
        return fail(doneError);
      }
      wait = static_cast<int>(std::min<long long>(wait, left));
    }
    if (connected) {
      const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity).count();
      if (idle >= receiveTimeout) {
        finish(ERROR_INTERNET_TIMEOUT);
        return fail(doneError);
      }
      wait = static_cast<int>(std::min<long long>(wait, receiveTimeout - idle));
    }
    // Sleeps until curl has something to do, the wait runs out or interrupt() wakes it; the loop
    // then looks at the flag first.
    curl().multi_poll(multi, nullptr, 0, wait, nullptr);
  }
}

std::unique_ptr<InternetSession> InternetSession::open(const std::string& agent, ProxyAccess access) {
  if (!startLibrary()) {
    setLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return nullptr;
  }
  succeed();
  return std::unique_ptr<InternetSession>(new InternetSession(agent, access));
}

void InternetSession::setConnectTimeout(uint32_t milliseconds) {
  connectTimeout_ = milliseconds ? milliseconds : kDefaultConnectTimeout;
  succeed();
}

// No network traffic happens here. The connection takes copies of the session's settings, so a
// later setConnectTimeout does not affect it.
std::unique_ptr<InternetConnection> InternetSession::connect(UrlScheme scheme, const std::string& host,
                                                             uint16_t port) const {
  if (host.empty()) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::unique_ptr<InternetConnection> connection(new InternetConnection);
  connection->agent_ = agent_;
  connection->access_ = access_;
  connection->connectTimeout_ = connectTimeout_;
  connection->scheme_ = scheme;
  connection->host_ = host;
  connection->port_ = port;
  succeed();
  return connection;
}

std::unique_ptr<HttpRequest> InternetConnection::openRequest(const std::string& verb, const std::string& path) const {
  const bool head = verb == "HEAD";
  if (!head && verb != "GET") {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto impl = std::make_unique<HttpRequest::Impl>();
  impl->easy = curl().easy_init();
  impl->multi = curl().multi_init();
  if (!impl->easy || !impl->multi) {
    setLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }

  const bool literalIpv6 = host_.find(':') != std::string::npos;
  std::string url = scheme_ == UrlScheme::https ? "https://" : "http://";
  url += literalIpv6 ? "[" + host_ + "]" : host_;
  url += ":" + std::to_string(port_);
  url += escapeRequestPath(path.empty() ? std::string("/") : path);
  impl->extraHeaders = curl().slist_append(nullptr, "Cache-Control: no-cache");

  CURL* easy = impl->easy;
  // curl copies string options, so url may end with this function. It does not copy the header
  // list, which is why impl keeps that.
  curl().easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(easy, CURLOPT_USERAGENT, agent_.c_str());
  if (access_ == ProxyAccess::direct) curl().easy_setopt(easy, CURLOPT_PROXY, "");
  curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Keeps curl from using signals for its time-outs, as a program with several threads needs.
  curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_));
  curl().easy_setopt(easy, CURLOPT_NOBODY, head ? 1L : 0L);
  curl().easy_setopt(easy, CURLOPT_HTTPHEADER, impl->extraHeaders);
  curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveChunk);
  curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpRequest::Impl::onHeader);
  // The callbacks get the address of the Impl itself, which stays the same when the unique_ptr
  // moves into the HttpRequest.
  curl().easy_setopt(easy, CURLOPT_HEADERDATA, impl.get());
  curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpRequest::Impl::onBody);
  curl().easy_setopt(easy, CURLOPT_WRITEDATA, impl.get());
  curl().easy_setopt(easy, CURLOPT_PREREQFUNCTION, &HttpRequest::Impl::onConnected);
  curl().easy_setopt(easy, CURLOPT_PREREQDATA, impl.get());
  impl->body.reserve(kBodyBufferLimit);
  succeed();
  return std::unique_ptr<HttpRequest>(new HttpRequest(std::move(impl)));
}

HttpRequest::HttpRequest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpRequest::~HttpRequest() = default;

void HttpRequest::setReceiveTimeout(uint32_t milliseconds) {
  impl_->receiveTimeout = milliseconds ? milliseconds : kDefaultReceiveTimeout;
  succeed();
}

void HttpRequest::setTimeLimit(uint32_t milliseconds) {
  impl_->timeLimit = milliseconds;
  succeed();
}

bool HttpRequest::timeLimitReached() const { return impl_->limitReached; }

bool HttpRequest::send() {
  Impl& self = *impl_;
  // A request can be sent only once; a second call fails without disturbing the first transfer.
  if (self.sent) return fail(ERROR_INVALID_FUNCTION);
  self.sent = true;
  self.sentAt = Clock::now();
  if (curl().multi_add_handle(self.multi, self.easy) != CURLM_OK) {
    self.finish(ERROR_INTERNET_INTERNAL_ERROR);
    return fail(self.doneError);
  }
  if (!self.pump([&self] { return self.headers.complete(); })) return false;
  if (self.headers.complete()) return succeed();
  // The transfer ended before the headers were complete. Its own error counts; an end that curl
  // calls a success is reported as an invalid response.
  return fail(self.doneError != ERROR_SUCCESS ? self.doneError : ERROR_HTTP_INVALID_SERVER_RESPONSE);
}

const std::string& HttpRequest::rawHeaders() const { return impl_->headers.text(); }

bool HttpRequest::queryContentLength(uint64_t& length) const {
  const uint32_t error = findContentLength(impl_->headers.text(), length);
  return error == ERROR_SUCCESS ? succeed() : fail(error);
}

bool HttpRequest::queryDataAvailable(uint32_t& available) {
  Impl& self = *impl_;
  if (!self.sent) return fail(ERROR_INVALID_FUNCTION);
  if (self.unread() == 0 && !self.done) {
    if (self.paused) {
      // Cleared before the resume because curl_easy_pause may call onBody before it returns, and
      // that can set the flag again.
      self.paused = false;
      curl().easy_pause(self.easy, CURLPAUSE_CONT);
    }
    if (!self.pump([&self] { return self.unread() > 0; })) return false;
  }
  // Buffered bytes come before the error, so what arrived ahead of a broken transfer can still be
  // read; doneError is reported once the buffer is empty.
  if (self.unread() > 0) {
    available = static_cast<uint32_t>(std::min<std::size_t>(self.unread(), UINT32_MAX));
    return succeed();
  }
  if (self.doneError != ERROR_SUCCESS) return fail(self.doneError);
  available = 0;
  return succeed();
}

bool HttpRequest::read(void* buffer, uint32_t size, uint32_t& count) {
  uint32_t available = 0;
  if (!queryDataAvailable(available)) return false;
  // Hands out what is buffered instead of waiting for the full size: asking for 1000 with 300
  // unread gives 300. For a nonzero size, a count of 0 with a true result marks the end of the
  // body.
  count = std::min(size, available);
  if (count) std::memcpy(buffer, impl_->body.data() + impl_->consumed, count);
  impl_->consumed += count;
  return succeed();
}

void HttpRequest::interrupt() {
  // The flag is stored before the wake-up, so that a pump roused from its poll finds it set.
  impl_->interrupted.store(true);
  curl().multi_wakeup(impl_->multi);
}

}  // namespace zet::os

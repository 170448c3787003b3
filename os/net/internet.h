// HTTP in the shape of the device's internet calls, over libcurl: a session
// (agent, proxy choice, connect time-out) names a server through a
// connection, and a request on it is sent and its body read in pieces as
// they arrive; memory stays bounded whatever the body's size.
//
// Requests always behave as the installer opens them: fresh from the
// server (no cache), no cookies, no authentication, no redirects followed
// (a 3xx answer is handed back as it is).
//
// Every call leaves the last error (os/last_error.h) at ERROR_SUCCESS when
// it succeeds and at a device number (os/net/internet_error.h) when it fails.
//
// The proxy: with ProxyAccess::preconfigured, requests use the proxy the
// environment gives, as the device uses its own proxy settings: http_proxy
// for http URLs, https_proxy or HTTPS_PROXY for https, all_proxy or
// ALL_PROXY for both when those are unset, and no_proxy or NO_PROXY for the
// hosts reached directly. With ProxyAccess::direct no proxy is used, whatever
// the environment says.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/net/url.h"

namespace zet::os {

constexpr uint32_t kDefaultConnectTimeout = 60000;  // milliseconds
constexpr uint32_t kDefaultReceiveTimeout = 60000;  // milliseconds

enum class ProxyAccess { direct, preconfigured };

class HttpRequest;
class InternetConnection;

class InternetSession {
 public:
  // Opens a session; null when the HTTP library cannot start.
  static std::unique_ptr<InternetSession> open(const std::string& agent, ProxyAccess access);
  // Limit for establishing a connection; 0 restores the default.
  void setConnectTimeout(uint32_t milliseconds);
  // Names the server of later requests; nothing goes over the network yet. Null for an empty host.
  std::unique_ptr<InternetConnection> connect(UrlScheme scheme, const std::string& host, uint16_t port) const;

 private:
  InternetSession(const std::string& agent, ProxyAccess access) : agent_(agent), access_(access) {}
  std::string agent_;
  ProxyAccess access_;
  uint32_t connectTimeout_ = kDefaultConnectTimeout;
};

class InternetConnection {
 public:
  // A "GET" or "HEAD" request of a decoded path with its query; null for another verb.
  std::unique_ptr<HttpRequest> openRequest(const std::string& verb, const std::string& path) const;

 private:
  friend class InternetSession;
  InternetConnection() = default;
  std::string agent_;
  ProxyAccess access_ = ProxyAccess::direct;
  uint32_t connectTimeout_ = kDefaultConnectTimeout;
  UrlScheme scheme_ = UrlScheme::http;
  std::string host_;
  uint16_t port_ = 0;
};

// One request; used by one thread, apart from interrupt.
class HttpRequest {
 public:
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Longest wait for the next bytes from the server once connected; 0 restores the default.
  void setReceiveTimeout(uint32_t milliseconds);
  // Longest time the whole request may take, counted from send to the end
  // of its body, however steadily bytes arrive; 0 (the default) sets no
  // limit. It may be raised while the body arrives. Past it every call
  // fails with ERROR_INTERNET_TIMEOUT.
  void setTimeLimit(uint32_t milliseconds);
  // Whether a call failed because the time limit ran out.
  bool timeLimitReached() const;
  // Connects, sends the request and waits until the final response's headers are in.
  bool send();
  // The final response's status line and headers, each ending in CR LF, then an empty line.
  const std::string& rawHeaders() const;
  // The number of a "Content-Length:" header; false (ERROR_HTTP_HEADER_NOT_FOUND) without one.
  bool queryContentLength(uint64_t& length) const;
  // Waits for body bytes: how many can be read at once, 0 at the end of the body.
  bool queryDataAvailable(uint32_t& available);
  // Reads up to size body bytes, waiting for them; count 0 at the end of the body.
  bool read(void* buffer, uint32_t size, uint32_t& count);
  // From any thread: the waiting call and every later one fail with ERROR_INTERNET_OPERATION_CANCELLED.
  void interrupt();

 private:
  friend class InternetConnection;
  struct Impl;
  explicit HttpRequest(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zet::os

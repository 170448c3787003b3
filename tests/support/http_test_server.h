// A real HTTP server for the download tests: tests/data/http_test_server.py
// (which lists the paths it answers) on 127.0.0.1 with a free port.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace zet::test {

class HttpTestServer {
 public:
  enum class Mode { origin, proxy };
  // Serves the files below root; throws when the server does not come up.
  explicit HttpTestServer(const std::string& root, Mode mode = Mode::origin);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the path.
  std::string url(const std::string& path) const;
  // "METHOD target agent" of every request that reached the server so far.
  std::vector<std::string> requests() const;

 private:
  void shutDown();

  TempDir logDir_;
  pid_t pid_ = -1;
  int input_ = -1;  // the server ends when this closes
  uint16_t port_ = 0;
};

}  // namespace zet::test

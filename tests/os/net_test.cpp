#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "os/last_error.h"
#include "os/net/internet.h"
#include "os/net/internet_error.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace {

using namespace zet::os;
using zet::test::HttpTestServer;
using zet::test::TempDir;

TEST(Net, CrackUrlSplitsAndDecodes) {
  const struct {
    const char* url;
    UrlScheme scheme;
    const char* host;
    uint16_t port;
    const char* path;
  } cases[] = {
      {"http://example.org/a/b.cab", UrlScheme::http, "example.org", 80, "/a/b.cab"},
      {"HTTPS://example.org:8443/x?y=1&z=%41#part", UrlScheme::https, "example.org", 8443, "/x?y=1&z=A"},
      {"http://host", UrlScheme::http, "host", 80, "/"},
      {"http://host?q", UrlScheme::http, "host", 80, "/?q"},
      {"http://user:secret@host:81/my%20file%zz", UrlScheme::http, "host", 81, "/my file%zz"},
      {"http://[::1]:8080/p", UrlScheme::http, "::1", 8080, "/p"},
      {"https://host:/p", UrlScheme::https, "host", 443, "/p"},
  };
  for (const auto& c : cases) {
    UrlComponents parts;
    ASSERT_TRUE(crackUrl(c.url, parts)) << c.url;
    EXPECT_EQ(parts.scheme, c.scheme) << c.url;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
  }

  const struct {
    const char* url;
    uint32_t error;
  } bad[] = {
      {"example.org/a", ERROR_INTERNET_INVALID_URL},    {"ftp://example.org/a", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"http:///a", ERROR_INTERNET_INVALID_URL},        {"http://host:0/", ERROR_INTERNET_INVALID_URL},
      {"http://host:65536/", ERROR_INTERNET_INVALID_URL}, {"http://host:8x/", ERROR_INTERNET_INVALID_URL},
      {"http://[::1/", ERROR_INTERNET_INVALID_URL},     {"http://ho st/", ERROR_INTERNET_INVALID_URL},
  };
  for (const auto& c : bad) {
    UrlComponents parts;
    EXPECT_FALSE(crackUrl(c.url, parts)) << c.url;
    EXPECT_EQ(getLastError(), c.error) << c.url;
  }
}

TEST(Net, RequestPathsAreEscapedForTheRequestLine) {
  EXPECT_EQ(escapeRequestPath("/a b/100%/x?q=\"1\"&r=|"), "/a%20b/100%25/x?q=%221%22&r=%7C");
  EXPECT_EQ(escapeRequestPath("/\xC3\xA9t\xC3\xA9.cab"), "/%C3%A9t%C3%A9.cab");
  EXPECT_EQ(escapeRequestPath("/plain/path?k=v;w"), "/plain/path?k=v;w");
}

class NetRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string content;
    for (int i = 0; i < 1000000; ++i) content.push_back(static_cast<char>(i * 7 % 251));
    zet::test::writeHostFile(root_.file("big.bin"), content);
    big_ = content;
    server_ = std::make_unique<HttpTestServer>(root_.path());
  }

  std::unique_ptr<HttpRequest> open(const std::string& verb, const std::string& path, uint32_t timeout = 0) {
    session_ = InternetSession::open("NetTest/1.0", ProxyAccess::direct);
    EXPECT_TRUE(session_);
    connection_ = session_->connect(UrlScheme::http, "127.0.0.1", server_->port());
    EXPECT_TRUE(connection_);
    auto request = connection_->openRequest(verb, path);
    EXPECT_TRUE(request);
    request->setReceiveTimeout(timeout);
    return request;
  }

  // The whole body, read in pieces of the given size; false when a read fails.
  static bool readBody(HttpRequest& request, uint32_t piece, std::string& body) {
    std::vector<char> buffer(piece);
    for (;;) {
      uint32_t available = 0;
      if (!request.queryDataAvailable(available)) return false;
      if (available == 0) return true;
      uint32_t count = 0;
      if (!request.read(buffer.data(), piece, count)) return false;
      body.append(buffer.data(), count);
    }
  }

  TempDir root_;
  std::string big_;
  std::unique_ptr<HttpTestServer> server_;
  std::unique_ptr<InternetSession> session_;
  std::unique_ptr<InternetConnection> connection_;
};

TEST_F(NetRequest, BodiesArriveWholeInSmallPieces) {
  for (const char* path : {"/files/big.bin", "/chunked/big.bin", "/nolength/big.bin"}) {
    auto request = open("GET", path);
    ASSERT_TRUE(request->send()) << path << " " << getLastError();
    EXPECT_EQ(request->rawHeaders().rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path;
    EXPECT_EQ(request->rawHeaders().substr(request->rawHeaders().size() - 4), "\r\n\r\n") << path;
    uint64_t length = 0;
    const bool hasLength = request->queryContentLength(length);
    EXPECT_EQ(hasLength, std::string(path) == "/files/big.bin") << path;
    if (hasLength) {
      EXPECT_EQ(length, big_.size());
    }
    std::string body;
    ASSERT_TRUE(readBody(*request, 4000, body)) << path << " " << getLastError();
    EXPECT_TRUE(body == big_) << path << ": " << body.size() << " bytes";
  }
  EXPECT_EQ(server_->requests().front(), "GET /files/big.bin NetTest/1.0");
}

TEST_F(NetRequest, HeadGivesTheLengthWithoutABody) {
  auto request = open("HEAD", "/files/big.bin");
  ASSERT_TRUE(request->send());
  uint64_t length = 0;
  ASSERT_TRUE(request->queryContentLength(length));
  EXPECT_EQ(length, big_.size());
  uint32_t available = 1;
  ASSERT_TRUE(request->queryDataAvailable(available));
  EXPECT_EQ(available, 0u);
  EXPECT_EQ(server_->requests().front(), "HEAD /files/big.bin NetTest/1.0");
}

TEST_F(NetRequest, ErrorStatusesAreHandedBack) {
  auto request = open("GET", "/status/500");
  ASSERT_TRUE(request->send());
  EXPECT_EQ(request->rawHeaders().rfind("HTTP/1.1 500 ", 0), 0u);
  auto missing = open("GET", "/files/none");
  ASSERT_TRUE(missing->send());
  EXPECT_EQ(missing->rawHeaders().rfind("HTTP/1.1 404 ", 0), 0u);
}

TEST_F(NetRequest, FailuresCarryTheirErrorNumbers) {
  std::string body;
  auto shortBody = open("GET", "/short/big.bin/1000");
  ASSERT_TRUE(shortBody->send());
  EXPECT_FALSE(readBody(*shortBody, 4000, body));
  EXPECT_EQ(getLastError(), ERROR_INTERNET_CONNECTION_ABORTED);

  auto slowHeaders = open("GET", "/slowheaders/3000/big.bin", 200);
  EXPECT_FALSE(slowHeaders->send());
  EXPECT_EQ(getLastError(), ERROR_INTERNET_TIMEOUT);

  auto stalled = open("GET", "/stall/big.bin/1000/3000", 200);
  ASSERT_TRUE(stalled->send());
  body.clear();
  EXPECT_FALSE(readBody(*stalled, 4000, body));
  EXPECT_EQ(getLastError(), ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(body.size(), 1000u);

  // A port nobody listens on: bound and closed again.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
  close(probe);
  auto session = InternetSession::open("NetTest/1.0", ProxyAccess::direct);
  auto refused = session->connect(UrlScheme::http, "127.0.0.1", ntohs(address.sin_port))->openRequest("GET", "/");
  EXPECT_FALSE(refused->send());
  EXPECT_EQ(getLastError(), ERROR_INTERNET_CANNOT_CONNECT);

  // https goes through TLS: a plain HTTP server cannot answer it.
  auto secure = session->connect(UrlScheme::https, "127.0.0.1", server_->port())->openRequest("GET", "/files/big.bin");
  EXPECT_FALSE(secure->send());
  EXPECT_EQ(getLastError(), ERROR_INTERNET_SECURE_FAILURE);

  EXPECT_FALSE(connection_->openRequest("POST", "/"));
  EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(NetRequest, InterruptEndsAWaitFromAnotherThread) {
  auto request = open("GET", "/stall/big.bin/1000/20000", 60000);
  ASSERT_TRUE(request->send());
  char buffer[4000];
  uint32_t count = 0;
  ASSERT_TRUE(request->read(buffer, sizeof buffer, count));
  EXPECT_EQ(count, 1000u);
  std::thread interrupter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    request->interrupt();
  });
  EXPECT_FALSE(request->read(buffer, sizeof buffer, count));
  EXPECT_EQ(getLastError(), ERROR_INTERNET_OPERATION_CANCELLED);
  interrupter.join();
  EXPECT_FALSE(request->queryDataAvailable(count));
}

}  // namespace

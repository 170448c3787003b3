/*
 * Checks whether a server accepts a TCP connection, and reports proxy settings found in the
 * environment. internetCheckConnection splits the URL, resolves its host to a list of addresses
 * and tries them in order through connectOnce until one succeeds; the last attempt's result
 * becomes the thread's last error.
 */
#include "os/net/connection_check.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "os/device/device_text.h"
#include "os/last_error.h"
#include "os/net/internet_error.h"
#include "os/net/url.h"

namespace zet::os {
namespace {

constexpr int kConnectTimeoutMs = 10000;

// 0, or the device's error number of a failed connection to the address.
uint32_t connectOnce(const addrinfo& address) {
  // Non-blocking, so that connect returns at once and the wait is bounded by poll instead of the
  // system's own time-out.
  const int socket = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
  if (socket < 0) return ERROR_INTERNET_CANNOT_CONNECT;
  uint32_t error = 0;
  if (::connect(socket, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      error = ERROR_INTERNET_CANNOT_CONNECT;
    } else {
      pollfd waiting{socket, POLLOUT, 0};
      int ready = 0;
      do {
        ready = ::poll(&waiting, 1, kConnectTimeoutMs);
      } while (ready < 0 && errno == EINTR);
      // Writability only says that the attempt has ended; SO_ERROR tells how, with 0 meaning
      // connected.
      int socketError = 0;
      socklen_t length = sizeof socketError;
      if (ready == 0) {
        error = ERROR_INTERNET_TIMEOUT;
      } else if (ready < 0 || ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &socketError, &length) != 0 ||
                 socketError != 0) {
        error = ERROR_INTERNET_CANNOT_CONNECT;
      }
    }
  }
  ::close(socket);
  return error;
}

// A variable that is set but empty counts as not set.
bool environmentNames(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

uint32_t internetAttemptConnect() { return 0; }

bool internetCheckConnection(const char16_t* url, uint32_t /*flags*/) {
  UrlComponents parts;
  if (!url || !crackUrl(utf8FromWide(url), parts)) {
    setLastError(ERROR_INTERNET_INVALID_URL);
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(parts.host.c_str(), std::to_string(parts.port).c_str(), &hints, &found) != 0 || !found) {
    setLastError(ERROR_INTERNET_NAME_NOT_RESOLVED);
    return false;
  }
  // Starting from an error lets the loop run for the first address; each attempt then overwrites
  // it. A refusal followed by a success leaves 0.
  uint32_t error = ERROR_INTERNET_CANNOT_CONNECT;
  for (const addrinfo* address = found; address && error != 0; address = address->ai_next) error = connectOnce(*address);
  ::freeaddrinfo(found);
  setLastError(error);
  return error == 0;
}

bool internetGetConnectedState(uint32_t& flags) {
  flags = INTERNET_CONNECTION_LAN;
  if (environmentNames("http_proxy") || environmentNames("HTTP_PROXY") || environmentNames("all_proxy") ||
      environmentNames("ALL_PROXY")) {
    flags |= INTERNET_CONNECTION_PROXY;
  }
  setLastError(0);
  return true;
}

}  // namespace zet::os

// The device's connectivity calls, which tell before a download whether
// the update server can be reached at all.
#pragma once

#include <cstdint>

namespace zet::os {

constexpr uint32_t ERROR_NOT_CONNECTED = 2250;
constexpr uint32_t FLAG_ICC_FORCE_CONNECTION = 1;
constexpr uint32_t INTERNET_CONNECTION_LAN = 2;
constexpr uint32_t INTERNET_CONNECTION_PROXY = 4;

// 0 when the device has a network to try (the host always has).
uint32_t internetAttemptConnect();

// Opens a connection to the URL's host and port (its scheme's port when it
// names none) and closes it again; no request is sent and no proxy used.
// False with the last error: ERROR_INTERNET_INVALID_URL,
// ERROR_INTERNET_NAME_NOT_RESOLVED, ERROR_INTERNET_CANNOT_CONNECT (refused)
// or ERROR_INTERNET_TIMEOUT (no answer within 10 s).
bool internetCheckConnection(const char16_t* url, uint32_t flags);

// Always LAN; PROXY as well when the environment names a proxy (http_proxy,
// HTTP_PROXY, all_proxy or ALL_PROXY), the device's own proxy settings.
bool internetGetConnectedState(uint32_t& flags);

}  // namespace zet::os

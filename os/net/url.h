// Splitting an absolute http or https URL into the parts a request needs,
// as the device's URL cracker does with escape decoding on.
#pragma once

#include <cstdint>
#include <string>

namespace zet::os {

enum class UrlScheme { http, https };

struct UrlComponents {
  UrlScheme scheme = UrlScheme::http;
  std::string host;   // without brackets for an IPv6 literal
  uint16_t port = 0;  // the scheme's default when the URL names none
  std::string path;   // path and query with %XX escapes decoded; "/" when empty
};

// False, with the last error ERROR_INTERNET_UNRECOGNIZED_SCHEME or
// ERROR_INTERNET_INVALID_URL, for anything but an absolute http(s) URL with a
// host and a valid port. User information before the host is dropped and the
// fragment is never part of the path.
bool crackUrl(const std::string& url, UrlComponents& parts);

// A hexadecimal digit's value; -1 for any other character.
int hexDigitValue(char c);

// Each "%" followed by two hexadecimal digits made the byte they name; any
// other "%" stays as it is.
std::string decodePercentEscapes(const std::string& text);

// Escapes what cannot stand in a request line (controls, space, '%', bytes
// outside ASCII and the characters URLs never carry bare).
std::string escapeRequestPath(const std::string& path);

}  // namespace zet::os

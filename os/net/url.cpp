/*
 * Splits a URL into scheme, host, port and decoded path, and turns a decoded path back into a form
 * fit for a request line. crackUrl works from left to right: the scheme sets the default port, the
 * authority gives host and port, and the rest up to the fragment becomes the path. Its failures go
 * through fail, which records the last error, and the caller's parts are written only once
 * everything has passed.
 */
#include "os/net/url.h"

#include "os/last_error.h"
#include "os/net/internet_error.h"

namespace zet::os {
namespace {

bool fail(uint32_t error) {
  setLastError(error);
  return false;
}

// Both texts must end together, so "httpx" does not equal "http".
bool equalsNoCase(const std::string& text, const char* lower) {
  std::size_t i = 0;
  for (; i < text.size() && lower[i]; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return i == text.size() && !lower[i];
}

bool parsePort(const std::string& text, uint16_t& port) {
  // Five digits at most keep the value under 100000, so the sum cannot overflow; "00080" is
  // accepted as 80.
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

bool isValidHost(const std::string& host) {
  if (host.empty()) return false;
  // Unsigned, so that bytes from 0x80 up are not negative and caught by the control test. Colons
  // pass because IPv6 literals need them.
  for (unsigned char c : host)
    if (c <= ' ' || c == 0x7F || c == '/' || c == '\\' || c == '@') return false;
  return true;
}

}  // namespace

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodePercentEscapes(const std::string& text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied as it is. Decoded bytes
    // are not looked at again: "%2541" becomes "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
        hexDigitValue(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

bool crackUrl(const std::string& url, UrlComponents& parts) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return fail(ERROR_INTERNET_INVALID_URL);
  const std::string scheme = url.substr(0, schemeEnd);
  UrlComponents result;
  if (equalsNoCase(scheme, "http")) {
    result.scheme = UrlScheme::http;
    result.port = 80;
  } else if (equalsNoCase(scheme, "https")) {
    result.scheme = UrlScheme::https;
    result.port = 443;
  } else {
    return fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  }

  const std::size_t authorityStart = schemeEnd + 3;
  std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
  // The last '@' ends the user information, so "u:p@q@h" leaves "h".
  const std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);

  std::string portText;
  // Brackets keep an address's own colons apart from the port's: "[::1]:8080" has its ']' at 4,
  // giving host "::1" and port text "8080".
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return fail(ERROR_INTERNET_INVALID_URL);
    result.host = authority.substr(1, close - 1);
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return fail(ERROR_INTERNET_INVALID_URL);
    if (!rest.empty()) portText = rest.substr(1);
  } else {
    const std::size_t colon = authority.rfind(':');
    result.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (!isValidHost(result.host)) return fail(ERROR_INTERNET_INVALID_URL);
  // An empty port text, as in "host:", keeps the scheme's default.
  if (!portText.empty() && !parsePort(portText, result.port)) return fail(ERROR_INTERNET_INVALID_URL);

  // The fragment is cut before decoding, so an escaped "%23" stays in the path as '#'.
  const std::size_t fragment = url.find('#', authorityEnd);
  std::string path = url.substr(authorityEnd, (fragment == std::string::npos ? url.size() : fragment) - authorityEnd);
  // A query directly after the host gets its slash here: "?x=1" becomes "/?x=1".
  if (path.empty() || path[0] != '/') path.insert(0, "/");
  result.path = decodePercentEscapes(path);
  parts = std::move(result);
  return true;
}

// Expects a decoded path: '%' itself is escaped, so "%20" passed in would come out as "%2520".
// '?', '&' and '=' stay bare, which keeps a query working.
std::string escapeRequestPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(path.size());
  for (unsigned char c : path) {
    const bool bare = c > ' ' && c < 0x7F && c != '%' && c != '"' && c != '<' && c != '>' && c != '\\' &&
                      c != '^' && c != '`' && c != '{' && c != '|' && c != '}' && c != '#';
    if (bare) {
      escaped.push_back(static_cast<char>(c));
    } else {
      escaped.push_back('%');
      escaped.push_back(kHex[c >> 4]);
      escaped.push_back(kHex[c & 15]);
    }
  }
  return escaped;
}

}  // namespace zet::os

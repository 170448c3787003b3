/*
 * Gathers the header lines of an HTTP response into one text and reads the announced body length
 * out of such a text. addLine ends each line with exactly one CR LF, whatever line end came with
 * it. findContentLength depends on those pairs to see where a header starts.
 */
#include "os/net/response_headers.h"

#include <cstring>

#include "os/last_error.h"
#include "os/net/internet_error.h"

namespace zet::os {
namespace {

constexpr std::size_t kHeaderLimit = 256 * 1024;

// The prefix must be given in lower case, as only the text's ASCII letters are folded; text that
// ends early does not match.
bool startsWithNoCase(std::string_view text, std::size_t at, const char* lowerPrefix) {
  for (std::size_t i = 0; lowerPrefix[i]; ++i) {
    if (at + i >= text.size()) return false;
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

}  // namespace

bool ResponseHeaders::addLine(std::string_view line) {
  if (complete_) return true;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (startsWithNoCase(line, 0, "http/")) {
    // A new status line: an earlier block was an interim (1xx) answer.
    text_.clear();
    const std::size_t space = line.find(' ');
    // In "HTTP/1.1 100 Continue" the character after the first space is '1', so the empty line
    // that follows will not complete the block.
    informational_ = space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
  }
  // The 2 stands for the CR LF added below; checking first leaves the text unchanged on refusal.
  if (text_.size() + line.size() + 2 > kHeaderLimit) return false;
  text_ += line;
  text_ += "\r\n";
  if (line.empty() && !informational_) complete_ = true;
  return true;
}

uint32_t findContentLength(const std::string& headers, uint64_t& length) {
  // Starting at the first CR LF skips the status line.
  for (std::size_t line = headers.find("\r\n"); line != std::string::npos; line = headers.find("\r\n", line)) {
    line += 2;
    if (!startsWithNoCase(headers, line, "content-length:")) continue;
    std::size_t at = line + std::strlen("content-length:");
    while (at < headers.size() && (headers[at] == ' ' || headers[at] == '\t')) ++at;
    uint64_t value = 0;
    std::size_t digits = 0;
    for (; at < headers.size() && headers[at] >= '0' && headers[at] <= '9'; ++at, ++digits) {
      const uint64_t digit = static_cast<uint64_t>(headers[at] - '0');
      // Tests before multiplying: after 1844674407370955161 a digit 5 still fits 64 bits, a 6 does
      // not.
      if (value > (UINT64_MAX - digit) / 10) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
      value = value * 10 + digit;
    }
    if (digits == 0) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    length = value;
    return ERROR_SUCCESS;
  }
  return ERROR_HTTP_HEADER_NOT_FOUND;
}

}  // namespace zet::os

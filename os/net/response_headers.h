// The header block of an HTTP response as it arrives line by line, and the
// body length it announces. Kept apart from the transfer so that what a
// server sends can be read without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zet::os {

class ResponseHeaders {
 public:
  // Takes one header line as the transfer hands it (its line end may be
  // there). A new status line replaces an interim (1xx) block; the empty
  // line of a final answer completes the block, and later lines (a chunked
  // body's trailers) are ignored. False when the block would pass its limit
  // of 256 KB: a server that never ends its headers must not fill the memory.
  bool addLine(std::string_view line);
  // The final answer's status line and headers, each ending in CR LF, then
  // an empty line.
  const std::string& text() const { return text_; }
  bool complete() const { return complete_; }

 private:
  std::string text_;
  bool informational_ = false;  // the block being read is a 1xx answer
  bool complete_ = false;
};

// The number of the first "Content-Length:" header (any letter case):
// ERROR_SUCCESS with the length, ERROR_HTTP_HEADER_NOT_FOUND without such a
// header, ERROR_HTTP_INVALID_SERVER_RESPONSE when no number follows it or
// the number passes 64 bits.
uint32_t findContentLength(const std::string& headers, uint64_t& length);

}  // namespace zet::os

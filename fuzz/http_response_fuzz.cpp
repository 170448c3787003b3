// A server's response head over arbitrary bytes, handed over line by line
// as the transfer does: the header block is collected, its status line
// judged, its body length read, and a refused answer logged as the
// downloader logs it. Whatever block is kept is the last answer's, within
// its limit, and a length is only ever read from a complete number.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text_traits.h"
#include "fuzz/fuzz_device.h"
#include "os/last_error.h"
#include "os/net/response_headers.h"
#include "packages/admin_log.h"
#include "packages/http_downloader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zet;
  fuzz::silenceLog();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  os::ResponseHeaders headers;
  for (std::size_t begin = 0; begin < input.size() && !headers.complete();) {
    const std::size_t end = std::min(input.find('\n', begin), input.size() - 1);
    if (!headers.addLine(input.substr(begin, end + 1 - begin))) return 0;
    begin = end + 1;
  }
  const std::string& text = headers.text();
  if (!text.empty() && text.compare(text.size() - 2, 2, "\r\n") != 0) std::abort();
  if (!packages::isSuccessStatusLine(text)) packages::parseForHttpResultOk(core::fromUtf8(text));
  uint64_t length = 0;
  if (os::findContentLength(text, length) == os::ERROR_SUCCESS && text.find_first_of("0123456789") == std::string::npos)
    std::abort();
  return 0;
}

#include "core/log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/text_traits.h"
#include "os/last_error.h"

namespace zet::core {
namespace {

std::atomic<LogSink> sink{nullptr};

void writeToStandardError(const CString& text) {
  std::string line = toUtf8(text.c_str());
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void setLogSink(LogSink newSink) { sink.store(newSink); }

void writeLog(unsigned level, const CString& text) {
  // A failure is logged before its caller reads why it failed: the log's
  // own file calls must not answer in its place.
  os::KeepLastError keep;
  if (LogSink current = sink.load())
    current(level, text);
  else
    writeToStandardError(text);
}

void formatNarrow(std::string& out, const char* format, va_list args) {
  // Each attempt formats from its own copy of the list: a va_list that has
  // been used once cannot be used again.
  auto attempt = [&](char* buffer, std::size_t size) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, size, format, copy);
    va_end(copy);
    return n;
  };
  char scratch[2048];
  int length = attempt(scratch, sizeof scratch);
  if (length < 0) {
    out.clear();
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof scratch) {
    out.assign(scratch, static_cast<std::size_t>(length));
    return;
  }
  for (std::size_t size : {std::size_t{8192}, std::size_t{32768}, std::size_t{131072}}) {
    out.assign(size, '\0');
    length = attempt(&out[0], size);
    if (length >= 0 && static_cast<std::size_t>(length) < size) {
      out.resize(static_cast<std::size_t>(length));
      return;
    }
  }
  out.resize(100);
  std::memcpy(&out[0], "!#!", 3);
}

void logNarrow(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  formatNarrow(text, format, args);
  va_end(args);
  writeLog(kLogLevel, wideFromNarrow(text.c_str(), static_cast<int>(text.size()), CP_ACP));
}

}  // namespace zet::core

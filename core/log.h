// Writing to the application log. Every subsystem logs through logWide and
// logNarrow; the lines go to the log sink, which the application log fills
// in when it starts. Until then (and in the lowest layers' tests) they go to
// the standard error stream.
#pragma once

#include <cstdarg>
#include <string>

#include "os/cstring.h"

namespace zet::core {

// The level every line of the system is written at.
constexpr unsigned kLogLevel = 7;

using LogSink = void (*)(unsigned level, const CString& text);

// Null restores the standard error stream.
void setLogSink(LogSink sink);

// Hands one line to the sink.
void writeLog(unsigned level, const CString& text);

// printf into a narrow string, growing the buffer in the log's fixed steps;
// a text too long even for the last step is cut and marked with "!#!".
void formatNarrow(std::string& out, const char* format, va_list args);

// Narrow printf-style line, converted from code page 0.
void logNarrow(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Wide printf-style line (CString::Format conventions).
template <class... Args>
void logWide(const char16_t* format, const Args&... args) {
  writeLog(kLogLevel, CString::Formatted(format, args...));
}

}  // namespace zet::core

#include "os/device/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "os/device/device_path.h"
#include "os/device/device_root.h"
#include "os/device/device_text.h"
#include "os/device/registry.h"
#include "os/last_error.h"
#include "os/wide_text.h"

namespace zet::os {
namespace {

constexpr char kLockName[] = "registry.lock";
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr int kRootCount = 4;
// A file is written through a buffer of this size; a longer key text goes
// to the file as it is.
constexpr std::size_t kWriteBuffer = std::size_t{1} << 18;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

int compareNoCase(std::u16string_view first, std::u16string_view second) {
  const std::size_t common = std::min(first.size(), second.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t a = lowerUnit(first[i]);
    const char16_t b = lowerUnit(second[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return first.size() == second.size() ? 0 : (first.size() < second.size() ? -1 : 1);
}

// The 16-bit units a value's data holds, little-endian; a trailing odd byte
// is not one.
class DataUnits {
 public:
  explicit DataUnits(const std::vector<uint8_t>& data) : bytes_(data.data()), size_(data.size() / 2) {}
  std::size_t size() const { return size_; }
  char16_t operator[](std::size_t i) const { return static_cast<char16_t>(bytes_[2 * i] | (bytes_[2 * i + 1] << 8)); }
  DataUnits slice(std::size_t start, std::size_t count) const { return DataUnits(bytes_ + 2 * start, count); }

 private:
  DataUnits(const uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  const uint8_t* bytes_;
  std::size_t size_;
};

// A text value has the readable form when it is one text and its terminator.
bool isText(const std::vector<uint8_t>& data) {
  if (data.size() < 2 || data.size() % 2) return false;
  const DataUnits units(data);
  for (std::size_t i = 0; i + 1 < units.size(); ++i) {
    if (units[i] == 0) return false;
  }
  return units[units.size() - 1] == 0;
}

// A list has the readable form when it is non-empty texts, each terminated,
// and a final terminator.
bool isList(const std::vector<uint8_t>& data) {
  if (data.size() < 4 || data.size() % 2) return false;
  const DataUnits units(data);
  const std::size_t last = units.size() - 1;
  if (units[last] != 0 || units[last - 1] != 0) return false;
  for (std::size_t i = 0; i < last; ++i) {
    if (units[i] == 0 && (i == 0 || units[i - 1] == 0)) return false;
  }
  return true;
}

// The two ends a key's text is written to: one that only counts, so that
// the text is then made at its size at once, and the text itself.
struct CountingOut {
  std::size_t size = 0;
  void put(char) { ++size; }
  void put(std::string_view text) { size += text.size(); }
};

struct TextOut {
  std::string& text;
  void put(char c) { text.push_back(c); }
  void put(std::string_view part) { text.append(part); }
};

template <class Out>
void putUtf8(Out& out, uint32_t point) {
  if (point < 0x80) {
    out.put(static_cast<char>(point));
  } else if (point < 0x800) {
    out.put(static_cast<char>(0xC0 | (point >> 6)));
    out.put(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out.put(static_cast<char>(0xE0 | (point >> 12)));
    out.put(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.put(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out.put(static_cast<char>(0xF0 | (point >> 18)));
    out.put(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
    out.put(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.put(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

// '\' and '"' escaped with '\'; control characters and unpaired surrogates as \uXXXX.
template <class Out, class Units>
void putQuoted(Out& out, const Units& text) {
  out.put('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == u'\\' || unit == u'"') {
      out.put('\\');
      out.put(static_cast<char>(unit));
    } else if (unit >= 0x20 && unit < 0x80) {
      out.put(static_cast<char>(unit));
    } else if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      putUtf8(out, 0x10000 + ((uint32_t{unit} - 0xD800) << 10) + (uint32_t{text[i + 1]} - 0xDC00));
      ++i;
    } else if (unit < 0x20 || isHighSurrogate(unit) || isLowSurrogate(unit)) {
      out.put("\\u");
      for (int shift = 12; shift >= 0; shift -= 4) out.put(kHexDigits[(unit >> shift) & 0xF]);
    } else {
      putUtf8(out, unit);
    }
  }
  out.put('"');
}

template <class Out>
void putHexBytes(Out& out, const std::vector<uint8_t>& data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) out.put(',');
    out.put(kHexDigits[data[i] >> 4]);
    out.put(kHexDigits[data[i] & 0xF]);
  }
}

template <class Out>
void putValue(Out& out, const RegValue& value) {
  if (value.name.empty()) {
    out.put("@=");
  } else {
    putQuoted(out, std::u16string_view(value.name));
    out.put('=');
  }
  const DataUnits units(value.data);
  if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && isText(value.data)) {
    if (value.type == REG_EXPAND_SZ) out.put("expand:");
    putQuoted(out, units.slice(0, units.size() - 1));
    return;
  }
  if (value.type == REG_MULTI_SZ && isList(value.data)) {
    out.put("multi:");
    for (std::size_t start = 0; start + 1 < units.size();) {
      std::size_t end = start;
      while (units[end] != 0) ++end;
      if (start) out.put(',');
      putQuoted(out, units.slice(start, end - start));
      start = end + 1;
    }
    return;
  }
  char number[32];
  if ((value.type == REG_DWORD && value.data.size() == 4) || (value.type == REG_QWORD && value.data.size() == 8)) {
    uint64_t n = 0;
    for (std::size_t i = 0; i < value.data.size(); ++i) n |= uint64_t{value.data[i]} << (8 * i);
    if (value.type == REG_DWORD) {
      std::snprintf(number, sizeof number, "dword:%08x", static_cast<unsigned>(n));
    } else {
      std::snprintf(number, sizeof number, "qword:%016llx", static_cast<unsigned long long>(n));
    }
    out.put(number);
    return;
  }
  if (value.type == REG_BINARY) {
    out.put("hex:");
  } else {
    std::snprintf(number, sizeof number, "hex(%x):", value.type);
    out.put(number);
  }
  putHexBytes(out, value.data);
}

template <class Out>
void putKeyText(Out& out, std::string_view path, const RegKey& key) {
  out.put("\n[");
  out.put(path);
  out.put("]\n");
  for (std::size_t i = 0; i < key.valueCount(); ++i) {
    putValue(out, key.valueAt(i));
    out.put('\n');
  }
}

std::string fileHeader(const std::u16string& rootName) {
  return "; Registry of the simulated device: " + utf8FromWide(rootName) +
         ". One key per [line], its values below it.\n";
}

// The character at `at` of strict UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF): its length, or 0 when it is not one.
std::size_t decodeUtf8(std::string_view text, std::size_t at, uint32_t& point) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  uint32_t least = 0;
  if (lead < 0x80) {
    point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

// Reads the parts of one line; each step moves `at` past what it read.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  bool atEnd() const { return at_ >= line_.size(); }
  std::size_t remaining() const { return line_.size() - at_; }
  bool startsWith(char c) const { return at_ < line_.size() && line_[at_] == c; }
  bool skip(std::string_view text) {
    if (line_.substr(at_, text.size()) != text) return false;
    at_ += text.size();
    return true;
  }
  // Hands each unit of a quoted text to `emit`. Hand-edited text must be
  // valid UTF-8; nothing is replaced silently.
  template <class Emit>
  bool quotedText(Emit emit) {
    if (!skip("\"")) return false;
    while (at_ < line_.size()) {
      const char c = line_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        if (++at_ >= line_.size()) return false;
        const char escaped = line_[at_++];
        uint64_t unit = 0;
        if (escaped == '\\' || escaped == '"') {
          emit(static_cast<char16_t>(escaped));
        } else if (escaped == 'u' && hexNumber(4, 4, unit)) {
          emit(static_cast<char16_t>(unit));
        } else {
          return false;
        }
        continue;
      }
      uint32_t point = 0;
      const std::size_t length = decodeUtf8(line_, at_, point);
      if (length == 0) return false;
      at_ += length;
      if (point < 0x10000) {
        emit(static_cast<char16_t>(point));
      } else {
        emit(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
        emit(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
      }
    }
    return false;
  }
  bool hexNumber(std::size_t minDigits, std::size_t maxDigits, uint64_t& value) {
    value = 0;
    std::size_t digits = 0;
    while (at_ < line_.size() && digits < maxDigits && std::isxdigit(static_cast<unsigned char>(line_[at_]))) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line_[at_++])));
      value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
      ++digits;
    }
    return digits >= minDigits;
  }
  // The bytes go to `bytes` when given.
  bool hexList(std::vector<uint8_t>* bytes) {
    if (bytes) bytes->reserve(remaining() / 3 + 1);
    while (!atEnd()) {
      uint64_t byte = 0;
      if (!hexNumber(2, 2, byte)) return false;
      if (bytes) bytes->push_back(static_cast<uint8_t>(byte));
      if (!atEnd() && !skip(",")) return false;
    }
    return true;
  }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
};

// Reads a value line into `value`, or only checks that it reads when
// `value` is null.
bool parseValue(std::string_view line, RegValue* value) {
  LineReader reader(line);
  std::vector<uint8_t>* data = value ? &value->data : nullptr;
  if (value) {
    value->name.clear();
    data->clear();
  }
  std::size_t units = 0;
  auto toName = [value](char16_t unit) {
    if (value) value->name.push_back(unit);
  };
  auto toData = [data, &units](char16_t unit) {
    ++units;
    if (data) {
      data->push_back(static_cast<uint8_t>(unit));
      data->push_back(static_cast<uint8_t>(unit >> 8));
    }
  };
  auto terminate = [data] {
    if (data) data->insert(data->end(), 2, 0);
  };
  if (!reader.skip("@") && !reader.quotedText(toName)) return false;
  if (!reader.skip("=")) return false;
  uint32_t type = 0;
  uint64_t number = 0;
  if (const bool expand = reader.skip("expand:"); expand || reader.startsWith('"')) {
    type = expand ? REG_EXPAND_SZ : REG_SZ;
    // Texts take at most two bytes for each byte of the line: a long one is
    // held at once rather than copied as it grows.
    if (data) data->reserve(2 * reader.remaining());
    if (!reader.quotedText(toData)) return false;
    terminate();
  } else if (reader.skip("multi:")) {
    type = REG_MULTI_SZ;
    if (data) data->reserve(2 * reader.remaining() + 2);
    do {
      const std::size_t before = units;
      if (!reader.quotedText(toData) || units == before) return false;
      terminate();
    } while (reader.skip(","));
    terminate();
  } else if (bool dword = reader.skip("dword:"); dword || reader.skip("qword:")) {
    if (!reader.hexNumber(1, dword ? 8 : 16, number)) return false;
    type = dword ? REG_DWORD : REG_QWORD;
    for (int i = 0; data && i < (dword ? 4 : 8); ++i) data->push_back(static_cast<uint8_t>(number >> (8 * i)));
  } else if (reader.skip("hex:")) {
    type = REG_BINARY;
    if (!reader.hexList(data)) return false;
  } else if (reader.skip("hex(")) {
    if (!reader.hexNumber(1, 8, number) || !reader.skip("):")) return false;
    type = static_cast<uint32_t>(number);
    if (!reader.hexList(data)) return false;
  } else {
    return false;
  }
  if (value) value->type = type;
  return reader.atEnd();
}

// The name of a value line ("@" is the default value's, the empty name),
// read into `name` without the rest of the line; false when it does not read.
bool parseValueName(std::string_view line, std::u16string& name) {
  name.clear();
  LineReader reader(line);
  return reader.skip("@") || reader.quotedText([&name](char16_t unit) { name.push_back(unit); });
}

// Whether a value line is of that name, ignoring case; `scratch` holds a
// name read whole. Most lines of a key of many are told apart by their
// first characters, without reading their names.
bool lineHasName(std::string_view line, std::u16string_view name, std::u16string& scratch) {
  for (std::size_t i = 0; !line.empty() && line[0] == '"' && i + 1 < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i + 1]);
    if (c == '\\' || c >= 0x80) break;
    if (c == '"') return i == name.size();
    if (i >= name.size() || lowerUnit(c) != lowerUnit(name[i])) return false;
  }
  return parseValueName(line, scratch) && sameNameNoCase(scratch, name);
}

// The lines of a text without their line ends, blanks around them and the
// empty and comment lines, each with its start in the text.
template <class Take>
bool forEachLine(std::string_view text, Take take) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    const std::size_t lineStart = start;
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == ';') continue;
    if (!take(line, lineStart, std::min(start, text.size()))) return false;
  }
  return true;
}

// The pieces a file's text is read and copied in.
constexpr std::size_t kPiece = std::size_t{1} << 18;

// A line of the text without its line end and the blanks around it;
// empty for an empty or a comment line.
std::string_view trimmedLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line.empty() || line.front() == ';' ? std::string_view() : line;
}

enum class Scan { done, stopped, unreadable };

// Each line of `length` bytes of the source from `start`, read in pieces
// so that a large file is never held whole: `take(line, lineStart,
// lineEnd, number)` gets the line as forEachLine gives it (empty for an
// empty or a comment line), its place in the source and the count of the
// lines before it. A line longer than a piece is found to its end first
// and then read at once; without `wholeValues` a value line that long is
// given by its first bytes only, its text never held.
template <class Take>
Scan forEachSourceLine(const RegistrySource& source, uint64_t start, uint64_t length, bool wholeValues, Take take) {
  std::string buffer;
  uint64_t bufferStart = start;  // where buffer[0] lies in the source
  uint64_t readTo = start;
  const uint64_t end = start + length;
  std::size_t at = 0;  // the next line's start in the buffer
  uint64_t number = 0;
  auto readPiece = [&] {
    const std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(kPiece, end - readTo));
    const std::size_t kept = buffer.size();
    buffer.resize(kept + piece);
    if (!source.read(readTo, piece, &buffer[kept])) return false;
    readTo += piece;
    return true;
  };
  for (;;) {
    std::size_t lineEnd = buffer.find('\n', at);
    if (lineEnd == std::string::npos && readTo < end && buffer.size() - at < kPiece) {
      buffer.erase(0, at);
      bufferStart += at;
      at = 0;
      if (!readPiece()) return Scan::unreadable;
      continue;
    }
    if (lineEnd == std::string::npos && readTo < end) {
      const std::size_t head = std::min(buffer.find_first_not_of(" \t", at), buffer.size());
      const std::string first = buffer.substr(head, 64);
      const uint64_t lineStart = bufferStart + at;
      do {
        bufferStart += buffer.size();
        buffer.clear();
        if (!readPiece()) return Scan::unreadable;
        lineEnd = buffer.find('\n');
      } while (lineEnd == std::string::npos && readTo < end);
      at = lineEnd == std::string::npos ? buffer.size() : lineEnd + 1;
      const uint64_t textEnd = bufferStart + std::min(lineEnd, buffer.size());
      if (!wholeValues && !first.empty() && first.front() != '[') {
        if (!take(trimmedLine(first), lineStart, bufferStart + at, number++)) return Scan::stopped;
        continue;
      }
      // Storage the read fills, not cleared first: on a long line clearing
      // costs as much as reading.
      const auto size = static_cast<std::size_t>(textEnd - lineStart);
      const std::unique_ptr<char[]> whole(new char[size]);
      if (!source.read(lineStart, size, whole.get())) return Scan::unreadable;
      if (!take(trimmedLine(std::string_view(whole.get(), size)), lineStart, bufferStart + at, number++)) {
        return Scan::stopped;
      }
      continue;
    }
    if (lineEnd == std::string::npos) {
      if (at == buffer.size()) return Scan::done;
      lineEnd = buffer.size();
    }
    const std::size_t lineAt = at;
    at = std::min(lineEnd + 1, buffer.size());
    const std::string_view line = trimmedLine(std::string_view(buffer).substr(lineAt, lineEnd - lineAt));
    if (!take(line, bufferStart + lineAt, bufferStart + at, number++)) return Scan::stopped;
  }
}

// Where the name of the key `depth` names below the root ends in a path.
std::size_t componentEnd(std::string_view path, std::size_t depth) {
  std::size_t end = std::min(path.find('\\'), path.size());
  for (; depth > 0 && end < path.size(); --depth) end = std::min(path.find('\\', end + 1), path.size());
  return end;
}

// compareNoCase of two names in UTF-8, without making them UTF-16 while
// they are ASCII.
int compareUtf8NoCase(std::string_view first, std::string_view second) {
  const std::size_t common = std::min(first.size(), second.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto a = static_cast<unsigned char>(first[i]);
    const auto b = static_cast<unsigned char>(second[i]);
    if (a >= 0x80 || b >= 0x80) return compareNoCase(wideFromUtf8(first.substr(i)), wideFromUtf8(second.substr(i)));
    const char16_t lowA = a >= 'A' && a <= 'Z' ? a + 32 : a;
    const char16_t lowB = b >= 'A' && b <= 'Z' ? b + 32 : b;
    if (lowA != lowB) return lowA < lowB ? -1 : 1;
  }
  return first.size() == second.size() ? 0 : (first.size() < second.size() ? -1 : 1);
}

class TextSource : public RegistrySource {
 public:
  explicit TextSource(std::string text) : text_(std::move(text)) {}
  uint64_t size() const override { return text_.size(); }
  bool read(uint64_t at, std::size_t length, char* into) const override {
    if (at > text_.size() || length > text_.size() - at) return false;
    std::memcpy(into, text_.data() + at, length);
    return true;
  }

 private:
  std::string text_;
};

class FileSource : public RegistrySource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  bool read(uint64_t at, std::size_t length, char* into) const override {
    for (std::size_t done = 0; done < length;) {
      const ssize_t n = pread(fd_, into + done, length - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

// Checks that every line of a root's text reads; false with the line and
// the reason in `problem` when one does not.
bool checkText(const RegistrySource& source, uint64_t size, const std::u16string& rootName, std::string& problem) {
  if (size > kMaxRegistryFile) {
    problem = "is too large to be read";
    return false;
  }
  bool keySeen = false;
  const char* reason = nullptr;
  uint64_t failedLine = 0;
  auto fail = [&](uint64_t number, const char* why) {
    failedLine = number;
    reason = why;
    return false;
  };
  const auto check = [&](std::string_view line, uint64_t, uint64_t, uint64_t number) {
    if (line.empty()) return true;
    if (line.front() != '[') {
      if (!keySeen) return fail(number, "a value comes before any key");
      return parseValue(line, nullptr) || fail(number, "the value cannot be read");
    }
    if (line.back() != ']') return fail(number, "a key line must end with ']'");
    keySeen = true;
    const std::string_view path = line.substr(1, line.size() - 2);
    std::size_t end = std::min(path.find('\\'), path.size());
    if (!sameNameNoCase(wideFromUtf8(path.substr(0, end)), rootName)) {
      return fail(number, "the key is not below this file's root");
    }
    for (std::size_t depth = 1; end < path.size(); ++depth) {
      if (depth > kMaxKeyDepth) return fail(number, "the key lies too deep");
      const std::size_t next = std::min(path.find('\\', end + 1), path.size());
      if (next == end + 1) return fail(number, "a key name is empty");
      end = next;
    }
    return true;
  };
  if (forEachSourceLine(source, 0, size, true, check) == Scan::done) return true;
  problem = reason ? "line " + std::to_string(failedLine + 1) + ": " + reason : "cannot be read";
  return false;
}

// What tells one state of a root's file from another: the count of saves
// kept in the lock file, which every process raises with each save (a
// rewrite within one tick of the clock, of the same size and on a reused
// inode, still shows), and the file's identity and time for an edit by hand.
struct FileState {
  uint64_t saves = 0;
  bool exists = false;
  struct stat status {};
};

bool sameState(const FileState& a, const FileState& b) {
  return a.saves == b.saves && a.exists == b.exists && (!a.exists || sameFileState(a.status, b.status));
}

// A root's keys as last read or saved by this process. They are used while
// the file is in the state they were read in, and read again once it is not.
struct CachedRoot {
  bool valid = false;
  bool damaged = false;
  FileState state;
  std::unique_ptr<RegKey> keys;

  void drop() {
    valid = false;
    damaged = false;
    keys.reset();
  }
};

// Holds a lock of the registry's lock file for one operation; the file
// also counts the saves of each root.
class FileLock {
 public:
  FileLock(const std::string& path, bool exclusive) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    while (flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

  // Missing bytes (a lock file of an older run is empty) count as zero.
  uint64_t saves(int root) const {
    uint8_t bytes[8] = {};
    while (pread(fd_, bytes, sizeof bytes, root * 8) < 0 && errno == EINTR) {
    }
    uint64_t count = 0;
    for (int i = 7; i >= 0; --i) count = (count << 8) | bytes[i];
    return count;
  }
  // Under the exclusive lock, before the file is replaced: a reader that
  // sees the new count reads the file again.
  bool countSave(int root, uint64_t count) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(count >> (8 * i));
    ssize_t n = -1;
    while ((n = pwrite(fd_, bytes, sizeof bytes, root * 8)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(sizeof bytes);
  }

 private:
  int fd_ = -1;
};

struct Registry {
  std::mutex mutex;
  std::string folder;  // the state folder the roots were read from
  CachedRoot roots[kRootCount];
  // While a hold lives, the exclusive lock its first operation took, and
  // the roots whose file was checked under it: no other process saves
  // while it is held.
  int holds = 0;
  std::unique_ptr<FileLock> heldLock;
  bool checkedUnderHold[kRootCount] = {};
  // The damaged file each root last reported, so that it is reported once.
  struct stat reported[kRootCount] {};
};

Registry& registry() {
  static Registry instance;
  return instance;
}

bool writeAll(int fd, std::string_view text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads one root's keys and the file's state; false when the file is
// damaged (reported once for each state of the file). The file stays open
// for the keys, which are read from it when an operation reaches them.
bool loadRoot(int root, const std::string& path, std::unique_ptr<RegKey>& keys, FileState& state) {
  keys = std::make_unique<RegKey>(registryRootName(root));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  state.exists = fd >= 0 || errno != ENOENT;
  if (!state.exists) return true;
  std::string problem;
  if (fd >= 0 && fstat(fd, &state.status) != 0) {
    ::close(fd);
  } else if (fd >= 0) {
    const auto size = static_cast<uint64_t>(state.status.st_size);
    const auto source = std::make_shared<const FileSource>(fd, size);
    if (checkText(*source, size, registryRootName(root), problem)) {
      keys->takeSource(source, size);
      return true;
    }
  }
  keys.reset();
  struct stat& reported = registry().reported[root];
  if (!sameFileState(reported, state.status)) {
    if (problem.empty()) problem = "cannot be read";
    std::fprintf(stderr, "device registry: %s: %s; the file is left as it is\n", path.c_str(), problem.c_str());
    reported = state.status;
  }
  return false;
}

// Writes a file through a buffer, in the order its parts are given.
class BufferedFile {
 public:
  explicit BufferedFile(int fd) : fd_(fd) { buffer_.reserve(kWriteBuffer); }
  void write(std::string_view part) {
    if (buffer_.size() + part.size() > kWriteBuffer) flush();
    if (part.size() >= kWriteBuffer) {
      ok_ = ok_ && writeAll(fd_, part);
    } else {
      buffer_.append(part);
    }
  }
  bool finish() {
    flush();
    return ok_;
  }

 private:
  void flush() {
    ok_ = ok_ && writeAll(fd_, buffer_);
    buffer_.clear();
  }

  int fd_;
  bool ok_ = true;
  std::string buffer_;
};

bool saveRoot(int root, const std::string& folder, const std::string& path, const RegKey& keys, FileLock& lock,
              FileState& state) {
  if (!lock.countSave(root, state.saves + 1)) return false;
  state.saves += 1;
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  BufferedFile file(fd);
  file.write(fileHeader(registryRootName(root)));
  std::string keyPath = utf8FromWide(registryRootName(root));
  bool copied = false;
  try {
    copied = keys.emitTree(keyPath, [&file](std::string_view text) { file.write(text); });
  } catch (const std::runtime_error&) {
    // A key whose lines could not be read: the file stays as it was.
  }
  bool ok = file.finish() && copied && fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  state.exists = stat(path.c_str(), &state.status) == 0;
  return true;
}

}  // namespace

std::size_t NameHashNoCase::operator()(std::u16string_view name) const {
  std::size_t hash = 14695981039346656037ull;
  for (char16_t unit : name) hash = (hash ^ lowerUnit(unit)) * 1099511628211ull;
  return hash;
}

bool NameEqualNoCase::operator()(std::u16string_view first, std::u16string_view second) const {
  return sameNameNoCase(first, second);
}

std::size_t RegKey::valueCount() const {
  readValues();
  return values_.size();
}

const RegValue& RegKey::valueAt(std::size_t index) const {
  readValues();
  return values_[index];
}

const RegValue* RegKey::findValue(std::u16string_view name) const {
  readRegions();
  if (!valuesRead_) {
    // The last line of the name tells the value, as when the values are made.
    std::string_view last;
    std::u16string lineName;
    forEachLine(lines_, [&](std::string_view line, std::size_t, std::size_t) {
      if (lineHasName(line, name, lineName)) last = line;
      return true;
    });
    return !last.empty() && parseValue(last, &found_) ? &found_ : nullptr;
  }
  const auto& byName = values_.get<1>();
  const auto found = byName.find(name, NameHashNoCase(), NameEqualNoCase());
  return found == byName.end() ? nullptr : &*found;
}

bool RegKey::hasValues() const {
  readRegions();
  if (valuesRead_) return !values_.empty();
  // The lines are known to read, each a value.
  return !forEachLine(lines_, [](std::string_view, std::size_t, std::size_t) { return false; });
}

void RegKey::keepPresent(std::vector<std::u16string>& names) const {
  readRegions();
  std::vector<std::pair<std::size_t, std::u16string>> found;
  if (valuesRead_) {
    for (const std::u16string& name : names) {
      const auto& byName = values_.get<1>();
      const auto value = byName.find(name, NameHashNoCase(), NameEqualNoCase());
      if (value == byName.end()) continue;
      found.emplace_back(static_cast<std::size_t>(values_.project<0>(value) - values_.begin()), value->name);
    }
  } else {
    // A name named again further on keeps the place of its first line.
    std::vector<bool> seen(names.size());
    std::u16string lineName;
    std::size_t place = 0;
    forEachLine(lines_, [&](std::string_view line, std::size_t, std::size_t) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (seen[i] || !lineHasName(line, names[i], lineName)) continue;
        seen[i] = true;
        parseValueName(line, lineName);
        found.emplace_back(place, lineName);
        break;
      }
      ++place;
      return found.size() < names.size();
    });
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& first, const auto& second) { return first.first < second.first; });
  names.clear();
  for (auto& [place, name] : found) names.push_back(std::move(name));
}

void RegKey::setValue(std::u16string_view name, uint32_t type, std::vector<uint8_t> data) {
  readValues();
  dropText();
  storeValue(name, type, std::move(data));
}

void RegKey::storeValue(std::u16string_view name, uint32_t type, std::vector<uint8_t> data) const {
  auto& byName = values_.get<1>();
  const auto found = byName.find(name, NameHashNoCase(), NameEqualNoCase());
  if (found == byName.end()) {
    values_.push_back(RegValue{std::u16string(name), type, std::move(data)});
    return;
  }
  byName.modify(found, [&](RegValue& value) {
    value.type = type;
    value.data = std::move(data);
  });
}

bool RegKey::removeValue(std::u16string_view name) {
  readRegions();
  if (!valuesRead_) return removeLines(&name, 1) > 0;
  readValues();
  auto& byName = values_.get<1>();
  const auto found = byName.find(name, NameHashNoCase(), NameEqualNoCase());
  if (found == byName.end()) return false;
  dropText();
  byName.erase(found);
  return true;
}

std::size_t RegKey::removeValues(const std::vector<std::u16string>& names) {
  readRegions();
  if (!valuesRead_) {
    const std::vector<std::u16string_view> views(names.begin(), names.end());
    return removeLines(views.data(), views.size());
  }
  std::size_t removed = 0;
  for (const std::u16string& name : names) removed += removeValue(name) ? 1 : 0;
  return removed;
}

std::size_t RegKey::removeLines(const std::u16string_view* names, std::size_t count) {
  auto kept = std::make_shared<std::string>();
  kept->reserve(lines_.size());
  std::size_t copied = 0;
  std::vector<bool> had(count);
  std::u16string lineName;
  forEachLine(lines_, [&](std::string_view line, std::size_t start, std::size_t end) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!lineHasName(line, names[i], lineName)) continue;
      had[i] = true;
      kept->append(lines_.substr(copied, start - copied));
      copied = end;
      break;
    }
    return true;
  });
  if (copied == 0) return 0;
  kept->append(lines_.substr(copied));
  text_.clear();
  textReady_ = false;
  lines_ = *kept;
  source_ = std::move(kept);
  return static_cast<std::size_t>(std::count(had.begin(), had.end(), true));
}

void RegKey::addFileLines(const std::shared_ptr<const void>& source, std::string_view lines) const {
  if (valuesRead_ && values_.empty()) {
    source_ = source;
    lines_ = lines;
    valuesRead_ = false;
    textReady_ = false;
    return;
  }
  // A key named again further on in the file: its values are made now.
  readValues();
  dropText();
  storeLines(lines);
}

void RegKey::readValues() const {
  readRegions();
  if (valuesRead_) return;
  valuesRead_ = true;
  storeLines(lines_);
}

void RegKey::storeLines(std::string_view lines) const {
  // Room for a value on each line at once, rather than grown and rehashed
  // as a key of many values is read.
  const std::size_t most = values_.size() + static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')) + 1;
  values_.get<0>().reserve(most);
  values_.get<1>().reserve(most);
  RegValue value;
  forEachLine(lines, [&](std::string_view line, std::size_t, std::size_t) {
    if (parseValue(line, &value)) storeValue(value.name, value.type, std::move(value.data));
    return true;
  });
}

void RegKey::dropText() const {
  source_.reset();
  lines_ = std::string_view();
  text_.clear();
  text_.shrink_to_fit();
  textReady_ = false;
}

bool RegKey::NameOrder::operator()(const std::unique_ptr<RegKey>& first, const std::unique_ptr<RegKey>& second) const {
  return compareNoCase(first->name_, second->name_) < 0;
}

bool RegKey::NameOrder::operator()(const std::unique_ptr<RegKey>& key, std::u16string_view name) const {
  return compareNoCase(key->name_, name) < 0;
}

bool RegKey::NameOrder::operator()(std::u16string_view name, const std::unique_ptr<RegKey>& key) const {
  return compareNoCase(name, key->name_) < 0;
}

void RegKey::takeSource(std::shared_ptr<const RegistrySource> source, uint64_t size) {
  file_ = std::move(source);
  regions_.assign(1, Region{0, size});
}

void RegKey::readRegions() const {
  if (regions_.empty()) return;
  const std::vector<Region> regions = std::move(regions_);
  regions_.clear();
  // The key's own value lines as the file has them, from the first value
  // line after each of its key lines to the last; each such run is taken
  // as a key named again would be.
  std::vector<Region> runs;
  {
    for (const Region& region : regions) {
      bool ownLines = false;
      Region run;
      bool inPlace = false;   // lines of a sub-key, begun at pending_.back()
      uint64_t placeEnd = 0;  // the end of its last line that is not a comment
      std::string placeName;
      auto closeRun = [&] {
        if (ownLines && run.length > 0) runs.push_back(run);
        ownLines = false;
      };
      auto closePlace = [&] {
        if (inPlace) pending_.back().length = static_cast<uint32_t>(placeEnd - pending_.back().start);
        inPlace = false;
      };
      auto startPlace = [&](std::string_view name, uint64_t lineStart) {
        inPlace = true;
        pending_.push_back(PendingKey{static_cast<uint32_t>(lineStart), 0,
                                      static_cast<uint32_t>(pendingNames_.size())});
        for (std::size_t rest = name.size();; rest >>= 7) {
          pendingNames_.push_back(static_cast<char>((rest & 0x7F) | (rest >= 0x80 ? 0x80 : 0)));
          if (rest < 0x80) break;
        }
        pendingNames_.append(name);
        placeName.assign(name);
      };
      const auto take = [&](std::string_view line, uint64_t lineStart, uint64_t lineEnd, uint64_t) {
        if (line.empty()) return true;
        if (line.front() != '[') {
          placeEnd = lineEnd;
          if (ownLines) {
            if (run.length == 0) run.start = lineStart;
            run.length = lineEnd - run.start;
          }
          return true;
        }
        closeRun();
        const std::string_view path = line.substr(1, line.size() - 2);
        const std::size_t end = componentEnd(path, depth_);
        if (end == path.size()) {
          closePlace();
          ownLines = true;
          run = Region{};
          return true;
        }
        const std::size_t next = std::min(path.find('\\', end + 1), path.size());
        const std::string_view name = path.substr(end + 1, next - end - 1);
        if (!inPlace || name != placeName) {
          closePlace();
          startPlace(name, lineStart);
        }
        placeEnd = lineEnd;
        return true;
      };
      if (forEachSourceLine(*file_, region.start, region.length, false, take) != Scan::done) {
        throw std::runtime_error("the registry file cannot be read");
      }
      closeRun();
      closePlace();
    }
  }
  pending_.shrink_to_fit();
  pendingNames_.shrink_to_fit();
  std::sort(pending_.begin(), pending_.end(), [this](const PendingKey& first, const PendingKey& second) {
    const int order = compareUtf8NoCase(pendingName(first), pendingName(second));
    return order != 0 ? order < 0 : first.start < second.start;
  });
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    pendingCount_ += i == 0 || compareUtf8NoCase(pendingName(pending_[i - 1]), pendingName(pending_[i])) != 0;
  }
  if (runs.empty()) return;
  uint64_t total = 0;
  for (const Region& run : runs) total += run.length;
  auto own = std::make_shared<std::string>(static_cast<std::size_t>(total), '\0');
  std::size_t at = 0;
  for (const Region& run : runs) {
    if (!file_->read(run.start, static_cast<std::size_t>(run.length), &(*own)[at])) {
      throw std::runtime_error("the registry file cannot be read");
    }
    at += static_cast<std::size_t>(run.length);
  }
  at = 0;
  for (const Region& run : runs) {
    addFileLines(own, std::string_view(*own).substr(at, static_cast<std::size_t>(run.length)));
    at += static_cast<std::size_t>(run.length);
  }
}

std::string_view RegKey::pendingName(const PendingKey& key) const {
  std::size_t at = key.nameAt;
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(pendingNames_[at++]);
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) break;
  }
  return std::string_view(pendingNames_).substr(at, length);
}

RegKey* RegKey::makePending(std::vector<PendingKey>::iterator first) const {
  auto last = first;
  while (last != pending_.end() && compareUtf8NoCase(pendingName(*last), pendingName(*first)) == 0) ++last;
  // The first place names it as the file first spelt it.
  auto key = std::make_unique<RegKey>(wideFromUtf8(pendingName(*first)));
  key->depth_ = depth_ + 1;
  key->file_ = file_;
  for (auto place = first; place != last; ++place) key->regions_.push_back(Region{place->start, place->length});
  std::sort(key->regions_.begin(), key->regions_.end(),
            [](const Region& a, const Region& b) { return a.start < b.start; });
  RegKey* made = key.get();
  subKeys_.insert(std::move(key));
  subKeyOrder_.clear();
  pending_.erase(first, last);
  --pendingCount_;
  return made;
}

void RegKey::makeAllPending() const {
  // From the back, so that each erases only its own places.
  while (!pending_.empty()) {
    auto first = pending_.end() - 1;
    while (first != pending_.begin() && compareUtf8NoCase(pendingName(*(first - 1)), pendingName(*first)) == 0) --first;
    makePending(first);
  }
  pendingNames_ = std::string();
  pending_.shrink_to_fit();
}

std::size_t RegKey::subKeyCount() const {
  readRegions();
  return subKeys_.size() + pendingCount_;
}

std::size_t RegKey::longestSubKeyName() const {
  readRegions();
  std::size_t longest = 0;
  for (const auto& key : subKeys_) longest = std::max(longest, key->name().size());
  for (const PendingKey& key : pending_) {
    // An ASCII name has as many units as bytes, any other no more.
    const std::string_view name = pendingName(key);
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    longest = std::max(longest, ascii ? name.size() : wideFromUtf8(name).size());
  }
  return longest;
}

const RegKey& RegKey::subKeyAt(std::size_t index) const {
  readRegions();
  makeAllPending();
  if (subKeyOrder_.size() != subKeys_.size()) {
    subKeyOrder_.clear();
    for (const auto& key : subKeys_) subKeyOrder_.push_back(key.get());
  }
  return *subKeyOrder_[index];
}

RegKey* RegKey::findSubKey(std::u16string_view name) const {
  readRegions();
  const auto found = subKeys_.find(name);
  if (found != subKeys_.end()) return found->get();
  if (pending_.empty()) return nullptr;
  const std::string probe = utf8FromWide(name);
  const auto place = std::lower_bound(pending_.begin(), pending_.end(), probe,
                                      [this](const PendingKey& key, const std::string& wanted) {
                                        return compareUtf8NoCase(pendingName(key), wanted) < 0;
                                      });
  if (place == pending_.end() || compareUtf8NoCase(pendingName(*place), probe) != 0) return nullptr;
  return makePending(place);
}

RegKey& RegKey::subKey(std::u16string_view name, bool* created) {
  RegKey* found = findSubKey(name);
  if (created) *created = found == nullptr;
  if (found) return *found;
  auto key = std::make_unique<RegKey>(std::u16string(name));
  key->depth_ = depth_ + 1;
  found = key.get();
  subKeys_.insert(std::move(key));
  subKeyOrder_.clear();
  return *found;
}

bool RegKey::removeSubKey(std::u16string_view name) {
  if (!findSubKey(name)) return false;
  subKeys_.erase(subKeys_.find(name));
  subKeyOrder_.clear();
  return true;
}

// The bytes of a source around the places last asked for, so that many
// short lines that lie near each other are read at once.
class SourceWindow {
 public:
  explicit SourceWindow(const RegistrySource& source) : source_(source) {}
  // Hands the bytes to `emit`, in pieces when they are many; false when
  // they cannot be read.
  bool copy(uint64_t start, uint64_t length, const std::function<void(std::string_view)>& emit) {
    while (length > 0) {
      if (start < at_ || start >= at_ + bytes_.size()) {
        const std::size_t size = static_cast<std::size_t>(std::min<uint64_t>(kPiece, source_.size() - std::min(start, source_.size())));
        bytes_.resize(size);
        if (size == 0 || !source_.read(start, size, &bytes_[0])) return false;
        at_ = start;
      }
      const std::size_t offset = static_cast<std::size_t>(start - at_);
      const std::size_t size = static_cast<std::size_t>(std::min<uint64_t>(length, bytes_.size() - offset));
      emit(std::string_view(bytes_).substr(offset, size));
      last_ = bytes_[offset + size - 1];
      start += size;
      length -= size;
    }
    return true;
  }
  char last() const { return last_; }
  const RegistrySource& source() const { return source_; }

 private:
  const RegistrySource& source_;
  std::string bytes_;
  uint64_t at_ = 0;
  char last_ = '\n';
};

bool RegKey::copyRegion(const Region& region, SourceWindow& window,
                        const std::function<void(std::string_view)>& emit) const {
  // As a key's text is written: after an empty line.
  emit("\n");
  if (!window.copy(region.start, region.length, emit)) return false;
  if (region.length > 0 && window.last() != '\n') emit("\n");
  return true;
}

bool RegKey::emitTree(std::string& path, const std::function<void(std::string_view)>& emit) const {
  return emitTree(path, nullptr, emit);
}

// Each source has its window: the keys below a key read from the file
// still read from it, but a key made anew has none.
bool RegKey::emitTree(std::string& path, SourceWindow* window,
                      const std::function<void(std::string_view)>& emit) const {
  std::unique_ptr<SourceWindow> ownWindow;
  if (file_ && (!window || &window->source() != file_.get())) {
    ownWindow = std::make_unique<SourceWindow>(*file_);
    window = ownWindow.get();
  }
  // A key named in one place is copied as the file has it; the root, for
  // its header, and a key named in several places, to be saved as one, are
  // read.
  if (regions_.size() == 1 && depth_ > 0) return copyRegion(regions_[0], *window, emit);
  readRegions();
  for (std::size_t i = 1; i < pending_.size();) {
    if (compareUtf8NoCase(pendingName(pending_[i - 1]), pendingName(pending_[i])) == 0) {
      makePending(pending_.begin() + static_cast<std::ptrdiff_t>(i - 1));
    } else {
      ++i;
    }
  }
  emitText(path, emit);
  const std::size_t length = path.size();
  for (const auto& key : subKeys_) {
    path.append(1, '\\');
    appendUtf8(key->name(), path);
    const bool copied = key->emitTree(path, window, emit);
    path.resize(length);
    if (!copied) return false;
  }
  if (pending_.empty()) return true;
  // In the order of the file, so that the window reads each part once.
  std::vector<uint32_t> order(pending_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(),
            [this](uint32_t a, uint32_t b) { return pending_[a].start < pending_[b].start; });
  for (const uint32_t index : order) {
    if (!copyRegion(Region{pending_[index].start, pending_[index].length}, *window, emit)) return false;
  }
  return true;
}

void RegKey::emitText(std::string_view path, const std::function<void(std::string_view)>& emit) const {
  if (!lines_.empty()) {
    emit("\n[");
    emit(path);
    emit("]\n");
    emit(lines_);
    if (lines_.back() != '\n') emit("\n");
    return;
  }
  if (!textReady_) {
    CountingOut counter;
    putKeyText(counter, path, *this);
    text_.clear();
    text_.reserve(counter.size);
    TextOut out{text_};
    putKeyText(out, path, *this);
    textReady_ = true;
  }
  emit(text_);
}

std::string formatRegistryText(const std::u16string& rootName, const RegKey& root) {
  std::string out = fileHeader(rootName);
  std::string path = utf8FromWide(rootName);
  root.emitTree(path, [&out](std::string_view text) { out.append(text); });
  return out;
}

bool parseRegistryText(std::string text, const std::u16string& rootName, RegKey& root, std::string& problem) {
  const uint64_t size = text.size();
  const auto source = std::make_shared<const TextSource>(std::move(text));
  if (!checkText(*source, size, rootName, problem)) return false;
  root.takeSource(source, size);
  return true;
}

const std::u16string& registryRootName(int root) {
  static const std::u16string names[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",
                                         u"HKEY_USERS"};
  return names[root];
}

// The keys of a root stay in memory between operations and are read again
// only when the file changed: an operation costs what it touches, not the
// size of the registry, apart from the one write of the file a change takes.
uint32_t withRegistryRoot(int root, bool write, const std::function<uint32_t(RegKey& keys, bool& changed)>& work) {
  Registry& state = registry();
  std::lock_guard<std::mutex> lock(state.mutex);
  const bool held = state.heldLock != nullptr;
  const std::string folder = held ? state.folder : deviceStateFolder();
  if (folder != state.folder) {
    for (CachedRoot& cached : state.roots) cached.drop();
    state.folder = folder;
  }
  std::unique_ptr<FileLock> ownLock;
  if (!held) {
    ownLock = std::make_unique<FileLock>(folder + "/" + kLockName, write || state.holds > 0);
    if (!ownLock->held()) return ERROR_CANTREAD;
  }
  FileLock& fileLock = held ? *state.heldLock : *ownLock;
  const std::string path = folder + "/" + utf8FromWide(registryRootName(root)) + ".reg";
  CachedRoot& cached = state.roots[root];
  if (!held || !state.checkedUnderHold[root] || !cached.valid) {
    FileState now;
    now.saves = fileLock.saves(root);
    now.exists = stat(path.c_str(), &now.status) == 0;
    if (!cached.valid || !sameState(cached.state, now)) {
      cached.drop();  // before the file is read: the old keys and the new are not held at once
      cached.damaged = !loadRoot(root, path, cached.keys, now);
      cached.state = now;
      cached.valid = true;
    }
  }
  // The first operation of a hold keeps the lock it took for the others.
  if (state.holds > 0) {
    if (!held) state.heldLock = std::move(ownLock);
    state.checkedUnderHold[root] = true;
  }
  if (cached.damaged) return ERROR_REGISTRY_CORRUPT;
  // Until the work is done and its change saved, the keys in memory may
  // differ from the file: should either fail, they are read again.
  cached.valid = false;
  bool changed = false;
  uint32_t result = ERROR_SUCCESS;
  try {
    result = work(*cached.keys, changed);
  } catch (const std::runtime_error& error) {
    // The file went while its keys were read: they are read again.
    std::fprintf(stderr, "device registry: %s: %s\n", path.c_str(), error.what());
    cached.drop();
    return ERROR_REGISTRY_CORRUPT;
  }
  if (changed && !saveRoot(root, folder, path, *cached.keys, fileLock, cached.state)) {
    cached.drop();
    return ERROR_CANTWRITE;
  }
  cached.valid = true;
  return result;
}

RegistryHold::RegistryHold() {
  Registry& state = registry();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.holds += 1;
}

RegistryHold::~RegistryHold() {
  Registry& state = registry();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (--state.holds > 0) return;
  state.heldLock.reset();
  std::fill(std::begin(state.checkedUnderHold), std::end(state.checkedUnderHold), false);
}

}  // namespace zet::os

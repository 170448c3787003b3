#include "os/device/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>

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

// Hands the text of the key and of every key below it, in the order of the
// file, to `emit`. `path` is the key's own; it is lengthened for each
// sub-key and given back as it was.
void emitKeys(std::string& path, const RegKey& key, const std::function<void(std::string_view)>& emit) {
  key.emitText(path, emit);
  const std::size_t length = path.size();
  for (std::size_t i = 0; i < key.subKeyCount(); ++i) {
    const RegKey& subKey = key.subKeyAt(i);
    path.append(1, '\\').append(utf8FromWide(subKey.name()));
    emitKeys(path, subKey, emit);
    path.resize(length);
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

struct Registry {
  std::mutex mutex;
  std::string folder;  // the state folder the roots were read from
  CachedRoot roots[kRootCount];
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

// Reads a file's text into `root`; `source` holds the text, which keys keep
// for the lines of their values.
bool parseText(const std::shared_ptr<const void>& source, std::string_view whole, const std::u16string& rootName,
               RegKey& root, std::string& problem);

// Reads one root's keys and the file's state; false when the file is
// damaged (reported once for each state of the file).
bool loadRoot(int root, const std::string& path, std::unique_ptr<RegKey>& keys, FileState& state) {
  keys = std::make_unique<RegKey>(registryRootName(root));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  state.exists = fd >= 0 || errno != ENOENT;
  if (!state.exists) return true;
  // Read into storage the read fills, not cleared first: on a large file
  // clearing costs as much as reading.
  std::shared_ptr<char> text;
  std::string problem;
  bool read = fd >= 0 && fstat(fd, &state.status) == 0;
  const std::size_t size = read ? static_cast<std::size_t>(state.status.st_size) : 0;
  if (read) {
    try {
      text.reset(new char[size], std::default_delete<char[]>());
    } catch (const std::exception&) {
      read = false;
      problem = "is too large to be read";
    }
  }
  for (std::size_t done = 0; read && done < size;) {
    const ssize_t n = ::read(fd, text.get() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    read = n > 0;
    if (read) done += static_cast<std::size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  if (read && parseText(text, std::string_view(text.get(), size), registryRootName(root), *keys, problem)) return true;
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
  emitKeys(keyPath, keys, [&file](std::string_view text) { file.write(text); });
  bool ok = file.finish() && fsync(fd) == 0;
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
  readValues();
  const auto& byName = values_.get<1>();
  const auto found = byName.find(name, NameHashNoCase(), NameEqualNoCase());
  return found == byName.end() ? nullptr : &*found;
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
  readValues();
  auto& byName = values_.get<1>();
  const auto found = byName.find(name, NameHashNoCase(), NameEqualNoCase());
  if (found == byName.end()) return false;
  dropText();
  byName.erase(found);
  return true;
}

void RegKey::addFileLines(const std::shared_ptr<const void>& source, std::string_view lines) {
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
  if (valuesRead_) return;
  valuesRead_ = true;
  storeLines(lines_);
}

void RegKey::storeLines(std::string_view lines) const {
  RegValue value;
  forEachLine(lines, [&](std::string_view line, std::size_t, std::size_t) {
    if (parseValue(line, &value)) storeValue(value.name, value.type, std::move(value.data));
    return true;
  });
}

void RegKey::dropText() {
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

const RegKey& RegKey::subKeyAt(std::size_t index) const {
  if (subKeyOrder_.size() != subKeys_.size()) {
    subKeyOrder_.clear();
    for (const auto& key : subKeys_) subKeyOrder_.push_back(key.get());
  }
  return *subKeyOrder_[index];
}

RegKey* RegKey::findSubKey(std::u16string_view name) const {
  const auto found = subKeys_.find(name);
  return found == subKeys_.end() ? nullptr : found->get();
}

RegKey& RegKey::subKey(std::u16string_view name, bool* created) {
  auto found = subKeys_.find(name);
  if (created) *created = found == subKeys_.end();
  if (found == subKeys_.end()) {
    found = subKeys_.insert(std::make_unique<RegKey>(std::u16string(name))).first;
    subKeyOrder_.clear();
  }
  return **found;
}

bool RegKey::removeSubKey(std::u16string_view name) {
  const auto found = subKeys_.find(name);
  if (found == subKeys_.end()) return false;
  subKeys_.erase(found);
  subKeyOrder_.clear();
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
  emitKeys(path, root, [&out](std::string_view text) { out.append(text); });
  return out;
}

bool parseRegistryText(std::string text, const std::u16string& rootName, RegKey& root, std::string& problem) {
  const auto source = std::make_shared<const std::string>(std::move(text));
  return parseText(source, *source, rootName, root, problem);
}

namespace {

bool parseText(const std::shared_ptr<const void>& source, std::string_view whole, const std::u16string& rootName,
               RegKey& root, std::string& problem) {
  // The previous key line's path and the keys along it, each with the
  // length of the path up to its name: a file lists a key's sub-keys right
  // after it, so most lines only add a name to the line before. Values
  // belong to the last key of the chain; the lines from its first value to
  // its last go to it at once.
  std::string previous;
  std::vector<std::pair<std::size_t, RegKey*>> chain;
  std::size_t valuesStart = 0;
  std::size_t valuesEnd = 0;
  auto giveValues = [&] {
    if (valuesEnd > valuesStart) chain.back().second->addFileLines(source, whole.substr(valuesStart, valuesEnd - valuesStart));
    valuesStart = valuesEnd = 0;
  };
  int number = 0;
  std::size_t counted = 0;
  auto failAt = [&](std::size_t lineStart, const char* reason) {
    for (; counted < lineStart; ++counted) number += whole[counted] == '\n';
    problem = "line " + std::to_string(number + 1) + ": " + reason;
    return false;
  };
  const bool read = forEachLine(whole, [&](std::string_view line, std::size_t lineStart, std::size_t lineEnd) {
    if (line.front() == '[') {
      if (line.back() != ']') return failAt(lineStart, "a key line must end with ']'");
      if (!chain.empty()) giveValues();
      const std::string_view path = line.substr(1, line.size() - 2);
      // The keys the line shares, spelt alike, with the line before.
      while (!chain.empty()) {
        const std::size_t shared = chain.back().first;
        if (shared <= path.size() && path.compare(0, shared, previous, 0, shared) == 0 &&
            (shared == path.size() || path[shared] == '\\')) {
          break;
        }
        chain.pop_back();
      }
      if (chain.empty()) {
        const std::size_t rootEnd = std::min(path.find('\\'), path.size());
        if (!sameNameNoCase(wideFromUtf8(path.substr(0, rootEnd)), rootName)) {
          return failAt(lineStart, "the key is not below this file's root");
        }
        chain.emplace_back(rootEnd, &root);
      }
      for (std::size_t separator = chain.back().first; separator < path.size();) {
        if (chain.size() > kMaxKeyDepth) return failAt(lineStart, "the key lies too deep");
        const std::size_t next = std::min(path.find('\\', separator + 1), path.size());
        const std::u16string name = wideFromUtf8(path.substr(separator + 1, next - separator - 1));
        if (name.empty()) return failAt(lineStart, "a key name is empty");
        chain.emplace_back(next, &chain.back().second->subKey(name, nullptr));
        separator = next;
      }
      previous.assign(path);
      return true;
    }
    if (chain.empty()) return failAt(lineStart, "a value comes before any key");
    if (!parseValue(line, nullptr)) return failAt(lineStart, "the value cannot be read");
    if (valuesEnd == 0) valuesStart = lineStart;
    valuesEnd = lineEnd;
    return true;
  });
  if (read && !chain.empty()) giveValues();
  return read;
}

}  // namespace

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
  const std::string folder = deviceStateFolder();
  if (folder != state.folder) {
    for (CachedRoot& cached : state.roots) cached.drop();
    state.folder = folder;
  }
  FileLock fileLock(folder + "/" + kLockName, write);
  if (!fileLock.held()) return ERROR_CANTREAD;
  const std::string path = folder + "/" + utf8FromWide(registryRootName(root)) + ".reg";
  CachedRoot& cached = state.roots[root];
  FileState now;
  now.saves = fileLock.saves(root);
  now.exists = stat(path.c_str(), &now.status) == 0;
  if (!cached.valid || !sameState(cached.state, now)) {
    cached.drop();  // before the file is read: the old keys and the new are not held at once
    cached.damaged = !loadRoot(root, path, cached.keys, now);
    cached.state = now;
    cached.valid = true;
  }
  if (cached.damaged) return ERROR_REGISTRY_CORRUPT;
  // Until the work is done and its change saved, the keys in memory may
  // differ from the file: should either fail, they are read again.
  cached.valid = false;
  bool changed = false;
  const uint32_t result = work(*cached.keys, changed);
  if (changed && !saveRoot(root, folder, path, *cached.keys, fileLock, cached.state)) {
    cached.drop();
    return ERROR_CANTWRITE;
  }
  cached.valid = true;
  return result;
}

}  // namespace zet::os

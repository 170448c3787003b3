#include "os/device/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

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

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// '\' and '"' escaped with '\'; control characters and unpaired surrogates as \uXXXX.
std::string quoted(std::u16string_view text) {
  std::string out = "\"";
  std::u16string run;
  auto flush = [&] {
    out += utf8FromWide(run);
    run.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    bool paired = (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) ||
                  (isLowSurrogate(unit) && i > 0 && isHighSurrogate(text[i - 1]));
    if (unit == u'\\' || unit == u'"') {
      flush();
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit < 0x20 || ((isHighSurrogate(unit) || isLowSurrogate(unit)) && !paired)) {
      flush();
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(unit >> shift) & 0xF];
    } else {
      run.push_back(unit);
    }
  }
  flush();
  return out + "\"";
}

std::string hexBytes(const std::vector<uint8_t>& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    out += kHexDigits[data[i] >> 4];
    out += kHexDigits[data[i] & 0xF];
  }
  return out;
}

std::u16string unitsOf(const std::vector<uint8_t>& data) {
  std::u16string units(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  return units;
}

std::vector<uint8_t> bytesOf(const std::u16string& units) {
  std::vector<uint8_t> data;
  for (char16_t unit : units) {
    data.push_back(static_cast<uint8_t>(unit));
    data.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return data;
}

// A text value has the readable form when it is one text and its terminator.
bool asText(const std::vector<uint8_t>& data, std::u16string& text) {
  if (data.size() < 2 || data.size() % 2) return false;
  std::u16string units = unitsOf(data);
  if (units.back() != 0 || units.find(u'\0') != units.size() - 1) return false;
  text = units.substr(0, units.size() - 1);
  return true;
}

// A list has the readable form when it is non-empty texts, each terminated,
// and a final terminator.
bool asList(const std::vector<uint8_t>& data, std::vector<std::u16string>& list) {
  if (data.size() < 4 || data.size() % 2) return false;
  std::u16string units = unitsOf(data);
  if (units[units.size() - 1] != 0 || units[units.size() - 2] != 0) return false;
  list.clear();
  std::size_t start = 0;
  while (start < units.size() - 1) {
    std::size_t end = units.find(u'\0', start);
    if (end == start) return false;
    list.push_back(units.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

std::string formatValue(const RegValue& value) {
  std::string line = value.name.empty() ? "@=" : quoted(value.name) + "=";
  std::u16string text;
  std::vector<std::u16string> list;
  char number[32];
  if (value.type == REG_SZ && asText(value.data, text)) return line + quoted(text);
  if (value.type == REG_EXPAND_SZ && asText(value.data, text)) return line + "expand:" + quoted(text);
  if (value.type == REG_MULTI_SZ && asList(value.data, list)) {
    line += "multi:";
    for (std::size_t i = 0; i < list.size(); ++i) line += (i ? "," : "") + quoted(list[i]);
    return line;
  }
  if ((value.type == REG_DWORD && value.data.size() == 4) || (value.type == REG_QWORD && value.data.size() == 8)) {
    uint64_t n = 0;
    for (std::size_t i = 0; i < value.data.size(); ++i) n |= uint64_t{value.data[i]} << (8 * i);
    if (value.type == REG_DWORD) {
      std::snprintf(number, sizeof number, "dword:%08x", static_cast<unsigned>(n));
    } else {
      std::snprintf(number, sizeof number, "qword:%016llx", static_cast<unsigned long long>(n));
    }
    return line + number;
  }
  if (value.type == REG_BINARY) return line + "hex:" + hexBytes(value.data);
  std::snprintf(number, sizeof number, "hex(%x):", value.type);
  return line + number + hexBytes(value.data);
}

// At least the bytes of the name in UTF-8.
std::size_t utf8Bound(std::u16string_view name) {
  std::size_t bytes = 0;
  for (char16_t unit : name) bytes += unit < 0x80 ? 1 : 3;
  return bytes;
}

// At least the bytes the key lines of `key` and of the keys below it take:
// each names its whole path, so a deep tree's lines outweigh its values.
std::size_t keyLinesBound(const RegKey& key, std::size_t pathLength) {
  std::size_t total = pathLength + 4;
  for (const auto& entry : key.subKeys) total += keyLinesBound(*entry.second, pathLength + 1 + utf8Bound(entry.second->name));
  return total;
}

// `path` is the key's own; it is lengthened for each sub-key and given
// back as it was.
void formatKey(std::string& path, const RegKey& key, std::string& out) {
  out.append("\n[").append(path).append("]\n");
  for (const auto& value : key.values) out.append(formatValue(value)).append(1, '\n');
  const std::size_t length = path.size();
  for (const auto& entry : key.subKeys) {
    path.append(1, '\\').append(utf8FromWide(entry.second->name));
    formatKey(path, *entry.second, out);
    path.resize(length);
  }
}

// Reads the parts of one line; each step moves `at` past what it read.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  bool atEnd() const { return at_ >= line_.size(); }
  bool skip(std::string_view text) {
    if (line_.substr(at_, text.size()) != text) return false;
    at_ += text.size();
    return true;
  }
  bool quotedText(std::u16string& text) {
    if (!skip("\"")) return false;
    text.clear();
    std::string run;
    while (at_ < line_.size() && line_[at_] != '"') {
      char c = line_[at_++];
      if (c != '\\') {
        run += c;
        continue;
      }
      if (!appendRun(run, text) || at_ >= line_.size()) return false;
      char escaped = line_[at_++];
      if (escaped == '\\' || escaped == '"') {
        text.push_back(static_cast<char16_t>(escaped));
      } else if (escaped == 'u') {
        uint64_t unit = 0;
        if (!hexNumber(4, 4, unit)) return false;
        text.push_back(static_cast<char16_t>(unit));
      } else {
        return false;
      }
    }
    return appendRun(run, text) && skip("\"");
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
  bool hexList(std::vector<uint8_t>& bytes) {
    bytes.clear();
    while (!atEnd()) {
      uint64_t byte = 0;
      if (!hexNumber(2, 2, byte)) return false;
      bytes.push_back(static_cast<uint8_t>(byte));
      if (!atEnd() && !skip(",")) return false;
    }
    return true;
  }

 private:
  // Hand-edited text must be valid UTF-8; nothing is replaced silently.
  static bool appendRun(std::string& run, std::u16string& text) {
    std::u16string wide = wideFromUtf8(run);
    if (utf8FromWide(wide) != run) return false;
    text += wide;
    run.clear();
    return true;
  }

  std::string_view line_;
  std::size_t at_ = 0;
};

bool parseValue(std::string_view line, RegValue& value) {
  LineReader reader(line);
  value = RegValue();
  if (!reader.skip("@") && !reader.quotedText(value.name)) return false;
  if (!reader.skip("=")) return false;
  std::u16string text;
  uint64_t number = 0;
  if (reader.quotedText(text)) {
    value.type = REG_SZ;
    value.data = bytesOf(text + u'\0');
  } else if (reader.skip("expand:")) {
    if (!reader.quotedText(text)) return false;
    value.type = REG_EXPAND_SZ;
    value.data = bytesOf(text + u'\0');
  } else if (reader.skip("multi:")) {
    std::u16string units;
    do {
      if (!reader.quotedText(text) || text.empty()) return false;
      units += text + u'\0';
    } while (reader.skip(","));
    value.type = REG_MULTI_SZ;
    value.data = bytesOf(units + u'\0');
  } else if (bool dword = reader.skip("dword:"); dword || reader.skip("qword:")) {
    if (!reader.hexNumber(1, dword ? 8 : 16, number)) return false;
    value.type = dword ? REG_DWORD : REG_QWORD;
    for (int i = 0; i < (dword ? 4 : 8); ++i) value.data.push_back(static_cast<uint8_t>(number >> (8 * i)));
  } else if (reader.skip("hex:")) {
    value.type = REG_BINARY;
    if (!reader.hexList(value.data)) return false;
  } else if (reader.skip("hex(")) {
    if (!reader.hexNumber(1, 8, number) || !reader.skip("):")) return false;
    value.type = static_cast<uint32_t>(number);
    if (!reader.hexList(value.data)) return false;
  } else {
    return false;
  }
  return reader.atEnd();
}

// The registry is read from its file for every operation, under the lock:
// a cache checked by the file's times could miss a rewrite made by another
// process within the same clock tick. Only the report of a damaged file is
// remembered, so that it is written once.
struct Registry {
  std::mutex mutex;
  struct stat reported[4] {};
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// Holds a lock of the registry's lock file for one operation.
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

 private:
  int fd_ = -1;
};

// Reads one root's keys; false when the file is damaged.
bool loadRoot(int root, const std::string& path, RegKey& keys) {
  keys = RegKey();
  keys.name = registryRootName(root);
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return true;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string problem;
  if (!in.bad() && parseRegistryText(text.str(), registryRootName(root), keys, problem)) return true;
  struct stat& reported = registry().reported[root];
  if (!sameFileState(reported, status)) {
    if (problem.empty()) problem = "cannot be read";
    std::fprintf(stderr, "device registry: %s: %s; the file is left as it is\n", path.c_str(), problem.c_str());
    reported = status;
  }
  return false;
}

bool saveRoot(int root, const std::string& folder, const std::string& path, const RegKey& keys) {
  std::string text = formatRegistryText(registryRootName(root), keys);
  std::string temporary = path + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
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
  return true;
}

}  // namespace

RegKey* RegKey::findSubKey(std::u16string_view name) const {
  auto found = subKeys.find(lowerName(name));
  return found == subKeys.end() ? nullptr : found->second.get();
}

RegKey& RegKey::subKey(std::u16string_view name, bool* created) {
  auto& slot = subKeys[lowerName(name)];
  if (created) *created = !slot;
  if (!slot) {
    slot = std::make_unique<RegKey>();
    slot->name = std::u16string(name);
  }
  return *slot;
}

bool RegKey::removeSubKey(std::u16string_view name) { return subKeys.erase(lowerName(name)) > 0; }

RegValue* RegKey::findValue(std::u16string_view name) {
  for (auto& value : values) {
    if (sameNameNoCase(value.name, name)) return &value;
  }
  return nullptr;
}

std::string formatRegistryText(const std::u16string& rootName, const RegKey& root) {
  std::string out = "; Registry of the simulated device: " + utf8FromWide(rootName) +
                    ". One key per [line], its values below it.\n";
  std::string path = utf8FromWide(rootName);
  out.reserve(out.size() + keyLinesBound(root, path.size()));
  formatKey(path, root, out);
  return out;
}

bool parseRegistryText(const std::string& text, const std::u16string& rootName, RegKey& root, std::string& problem) {
  root.values.clear();
  root.subKeys.clear();
  // The previous key line's path and the keys along it, each with the
  // length of the path up to its name: a file lists a key's sub-keys right
  // after it, so most lines only add a name to the line before. Values
  // belong to the last key of the chain.
  std::string previous;
  std::vector<std::pair<std::size_t, RegKey*>> chain;
  std::size_t start = 0;
  int number = 0;
  auto failAt = [&](const char* reason) {
    problem = "line " + std::to_string(number) + ": " + reason;
    return false;
  };
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return failAt("a key line must end with ']'");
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
          return failAt("the key is not below this file's root");
        }
        chain.emplace_back(rootEnd, &root);
      }
      for (std::size_t separator = chain.back().first; separator < path.size();) {
        if (chain.size() > kMaxKeyDepth) return failAt("the key lies too deep");
        const std::size_t next = std::min(path.find('\\', separator + 1), path.size());
        const std::u16string name = wideFromUtf8(path.substr(separator + 1, next - separator - 1));
        if (name.empty()) return failAt("a key name is empty");
        chain.emplace_back(next, &chain.back().second->subKey(name, nullptr));
        separator = next;
      }
      previous.assign(path);
      continue;
    }
    if (chain.empty()) return failAt("a value comes before any key");
    RegKey& current = *chain.back().second;
    RegValue value;
    if (!parseValue(line, value)) return failAt("the value cannot be read");
    if (RegValue* existing = current.findValue(value.name)) {
      *existing = std::move(value);
    } else {
      current.values.push_back(std::move(value));
    }
  }
  return true;
}

const std::u16string& registryRootName(int root) {
  static const std::u16string names[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",
                                         u"HKEY_USERS"};
  return names[root];
}

uint32_t withRegistryRoot(int root, bool write, const std::function<uint32_t(RegKey& keys, bool& changed)>& work) {
  Registry& state = registry();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::string folder = deviceStateFolder();
  FileLock fileLock(folder + "/" + kLockName, write);
  if (!fileLock.held()) return ERROR_CANTREAD;
  std::string path = folder + "/" + utf8FromWide(registryRootName(root)) + ".reg";
  RegKey keys;
  if (!loadRoot(root, path, keys)) return ERROR_REGISTRY_CORRUPT;
  bool changed = false;
  uint32_t result = work(keys, changed);
  if (changed && !saveRoot(root, folder, path, keys)) return ERROR_CANTWRITE;
  return result;
}

}  // namespace zet::os

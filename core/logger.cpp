#include "core/logger.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/app_paths.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/text_traits.h"
#include "os/wide_text.h"

namespace zet::core {
namespace {

// --- What the log needs of the device (until the file layer is in place) ---

uint32_t tickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// 100-nanosecond steps since 1601-01-01 UTC.
uint64_t systemFileTime() {
  using namespace std::chrono;
  auto since1970 = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  return static_cast<uint64_t>(since1970) * 10 + 116444736000000000ull;
}

uint32_t currentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void debugOutput(const CString& text) {
  std::string bytes = toUtf8(text.c_str());
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

std::string hostPath(const CString& path) {
  CString slashes(path);
  slashes.Replace(u'\\', u'/');
  return toUtf8(slashes.c_str());
}

intptr_t createFileForWriting(const CString& path) {
  return ::open(hostPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool writeFile(intptr_t file, const void* bytes, std::size_t count) {
  return ::write(static_cast<int>(file), bytes, count) == static_cast<ssize_t>(count);
}

void flushFile(intptr_t file) { ::fsync(static_cast<int>(file)); }

void closeFileHandle(intptr_t file) { ::close(static_cast<int>(file)); }

std::string readSmallFile(const CString& path) {
  std::string bytes(32, '\0');
  int file = ::open(hostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::string();
  ssize_t count = ::read(file, &bytes[0], bytes.size());
  ::close(file);
  bytes.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return bytes;
}

bool folderExists(const CString& path) {
  boost::system::error_code error;
  return boost::filesystem::is_directory(hostPath(path), error);
}

void ensureFolder(const CString& path) {
  boost::system::error_code error;
  boost::filesystem::create_directories(hostPath(path), error);
}

CString getTempFolder() {
  boost::system::error_code error;
  auto folder = boost::filesystem::temp_directory_path(error);
  return error ? CString() : fromUtf8(folder.string());
}

// --- The log ---

constexpr std::size_t kBufferCapacity = 4096;
constexpr std::size_t kUtf8LineCapacity = 1536;
// A line after a longer pause reaches the file at once.
constexpr uint32_t kPauseBeforeWriteMs = 5000;
constexpr int kDebuggerSlice = 250;
constexpr uint32_t kRotatingCount = 10;

// The time of the log's lines: the system's UTC time refined by the
// millisecond tick counter, so that lines within a second are ordered even
// where the system time is coarse; when the two drift apart by more than a
// second (the clock was set) the system time is taken as the new base.
class LogClock {
 public:
  struct Time {
    int year, month, day, hour, minute, second, millisecond;
  };

  Time now() {
    std::lock_guard<std::mutex> guard(lock_);
    uint64_t fileTime = systemFileTime();
    uint32_t ticks = tickCount();
    uint64_t time = fileTime;
    if (!haveBase_) {
      setBase(fileTime, ticks);
    } else {
      int64_t elapsedTicks = static_cast<uint32_t>(ticks - baseTicks_);
      int64_t elapsedFileMs = (static_cast<int64_t>(fileTime) - static_cast<int64_t>(baseFileTime_)) / 10000;
      if (std::llabs(elapsedTicks - elapsedFileMs) < 1101)
        time = baseFileTime_ + static_cast<uint64_t>(elapsedTicks) * 10000;
      else
        setBase(fileTime, ticks);
    }
    return breakDown(time);
  }

 private:
  void setBase(uint64_t fileTime, uint32_t ticks) {
    baseFileTime_ = fileTime;
    baseTicks_ = ticks;
    haveBase_ = true;
  }
  static Time breakDown(uint64_t fileTime) {
    uint64_t msSince1970 = (fileTime - 116444736000000000ull) / 10000;
    std::time_t seconds = static_cast<std::time_t>(msSince1970 / 1000);
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
            fields.tm_min,         fields.tm_sec,     static_cast<int>(msSince1970 % 1000)};
  }

  std::mutex lock_;
  bool haveBase_ = false;
  uint64_t baseFileTime_ = 0;
  uint32_t baseTicks_ = 0;
};

LogClock& logClock() {
  static LogClock* clock = new LogClock;  // outlives every logger
  return *clock;
}

// --- The process logger ---

std::atomic<bool> holdRequested{false};
std::recursive_mutex creationLock;
// Never destroyed: see shutdownLog.
std::shared_ptr<Logger>* processLogger = nullptr;
std::atomic<Logger*> activeLogger{nullptr};

void writeToProcessLogger(unsigned level, const CString& text) {
  if (Logger* logger = activeLogger.load()) logger->writeText(level, text);
}

void createLogger() {
  processLogger = new std::shared_ptr<Logger>(std::make_shared<Logger>());
  Logger& logger = **processLogger;
  // From here on lines written while the logger starts reach it.
  activeLogger.store(&logger);
  setLogSink(writeToProcessLogger);
  std::atexit(shutdownLog);

  bool holding = holdRequested.exchange(false);
  if (holding) logger.holdLines();
  bool opened = !holding && logger.start(nullptr);
  if (!holding && !opened) return;
  LogClock::Time t = logClock().now();
  logWide(u"Program %s started on %d/%02d/%02d %02d:%02d:%02d.%03d UTC", getExecutablePath(), t.year, t.month, t.day,
          t.hour, t.minute, t.second, t.millisecond);
}

}  // namespace

CString nextRotatingFileName(const RotatingFileName& name) {
  CString counterPath = toBackslashes(name.folder + u"/" + name.baseName + u".seq.ini");
  std::string counterText = readSmallFile(counterPath);
  unsigned long last = std::strtoul(counterText.c_str(), nullptr, 10);
  uint32_t next = last < name.maxCount ? static_cast<uint32_t>(last) + 1 : 1;
  intptr_t file = createFileForWriting(counterPath);
  if (file >= 0) {
    std::string text = std::to_string(next);
    writeFile(file, text.data(), text.size());
    closeFileHandle(file);
  }
  return CString::Formatted(u"%s/%s%u%s", name.folder, name.baseName, next, name.extension);
}

Logger::Logger() {
  buffer_.reserve(kBufferCapacity);
  utf8Line_.reserve(kUtf8LineCapacity);
}

Logger::~Logger() { finish(); }

bool Logger::start(const char16_t* baseName) {
  CString folder = getUserDataFolder();
  if (!folderExists(folder)) ensureFolder(folder);
  if (!folderExists(folder)) folder = getTempFolder();
  CString base = baseName && *baseName ? CString(baseName) : getNameWithoutExtension(getExecutablePath());
  if (base.IsEmpty()) base = u"zet";
  return open(nextRotatingFileName({folder, base, u".log.txt", kRotatingCount}));
}

bool Logger::open(const CString& path) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  holding_ = false;
  // The callers open once per run; a second open ends the first file.
  closeFile();
  file_ = createFileForWriting(path);
  open_ = file_ >= 0;
  if (!open_) return false;
  currentTick_ = previousTick_ = tickCount();
  filePath_ = path;
  appendBytes("\xEF\xBB\xBF", 3);
  for (const CString& line : heldLines_) {
    advanceTicks();
    utf8Line_ = toUtf8(line.c_str());
    appendBytes(utf8Line_.data(), utf8Line_.size());
  }
  heldLines_.clear();
  return true;
}

void Logger::holdLines() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  holding_ = true;
}

void Logger::write(unsigned level, int length, const char16_t* text) {
  if (!(level & levelMask_) || length <= 0 || !text || !*text) return;
  int available = static_cast<int>(os::textLength(text));
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LogClock::Time t = logClock().now();
  line_.Format(u"T%02d:%02d:%02d.%03dZ ; %08x ; ", t.hour, t.minute, t.second, t.millisecond, currentThreadId());
  line_.Append(text, std::min(length, available));
  line_ += u"\r\n";
  if (holding_) {
    heldLines_.push_back(line_);
  } else {
    advanceTicks();
    utf8Line_ = toUtf8(line_.c_str());
    appendBytes(utf8Line_.data(), utf8Line_.size());
  }
  if (level & kLogLevelDebugger) {
    for (int start = 0; start < line_.GetLength(); start += kDebuggerSlice) {
      CString slice = line_.Mid(start, kDebuggerSlice);
      slice.Replace(u'\0', u'.');
      debugOutput(slice);
    }
  }
}

void Logger::writeText(unsigned level, const char16_t* text) {
  write(level, static_cast<int>(os::textLength(text)), text);
}

void Logger::writeNarrow(unsigned level, const std::string& text) {
  CString wide = wideFromNarrow(text.c_str(), static_cast<int>(text.size()), CP_ACP);
  writeText(level, wide);
}

void Logger::printfWide(unsigned level, const char16_t* format, va_list args) {
  CString text;
  text.FormatV(format, args);
  writeText(level, text);
}

void Logger::printfNarrow(unsigned level, const char* format, va_list args) {
  std::string text;
  formatNarrow(text, format, args);
  writeNarrow(level, text);
}

void Logger::flush() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!open_) return;
  writeBuffer();
  flushFile(file_);
}

CString Logger::getFilePath() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return open_ ? filePath_ : CString();
}

void Logger::finish() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (finished_) return;
  writeText(kLogLevel, u"Logging finished");
  finished_ = true;
  closeFile();
}

void Logger::advanceTicks() {
  previousTick_ = currentTick_;
  currentTick_ = tickCount();
}

void Logger::appendBytes(const char* bytes, std::size_t count) {
  if (!open_) return;
  if (count > kBufferCapacity) {
    writeBuffer();
    writeFile(file_, bytes, count);
    return;
  }
  if (count > kBufferCapacity - buffer_.size()) writeBuffer();
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  if (currentTick_ - previousTick_ > kPauseBeforeWriteMs) writeBuffer();
}

void Logger::writeBuffer() {
  if (!buffer_.empty()) writeFile(file_, buffer_.data(), buffer_.size());
  buffer_.clear();
}

void Logger::closeFile() {
  if (file_ < 0) return;
  writeBuffer();
  closeFileHandle(file_);
  file_ = -1;
  open_ = false;
}

std::shared_ptr<Logger> getLogger() {
  std::lock_guard<std::recursive_mutex> guard(creationLock);
  if (!processLogger) createLogger();
  return *processLogger;
}

void holdLogLinesAtStart() {
  holdRequested.store(true);
  getLogger();
}

bool startLog(const char16_t* baseName) { return getLogger()->start(baseName); }

// Neither of these two creates the logger: there is nothing to flush or
// name before it exists.
void logFlush() {
  if (Logger* logger = activeLogger.load()) logger->flush();
}

CString currentLogFilePath() {
  Logger* logger = activeLogger.load();
  return logger ? logger->getFilePath() : CString();
}

void shutdownLog() {
  std::lock_guard<std::recursive_mutex> guard(creationLock);
  if (!processLogger) return;
  setLogSink(nullptr);
  activeLogger.store(nullptr);
  (*processLogger)->finish();
}

}  // namespace zet::core

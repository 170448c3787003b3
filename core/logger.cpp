#include "core/logger.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/app_paths.h"
#include "core/fs/file_operations.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/text_traits.h"
#include "os/device/clock.h"
#include "os/device/device_text.h"
#include "os/last_error.h"
#include "os/wide_text.h"

namespace zet::core {
namespace {

// The counter file's text, at most its first 31 bytes; empty when the
// file cannot be read.
std::string readCounterText(const CString& path) {
  PlatformFile file;
  if (!file.openForReading(path)) return {};
  char text[32] = {};
  const int32_t count = file.read(text, sizeof text - 1);
  return std::string(text, count > 0 ? static_cast<std::size_t>(count) : 0);
}

constexpr std::size_t kBufferCapacity = 4096;
constexpr std::size_t kUtf8LineCapacity = 1536;
// A line after a longer pause reaches the file at once.
constexpr uint32_t kPauseBeforeWriteMs = 5000;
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
    os::FileTime current;
    os::getSystemTimeAsFileTime(&current);
    uint64_t fileTime = current.value();
    uint32_t ticks = os::getTickCount();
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
    os::FileTime time = os::FileTime::of(fileTime);
    os::SystemTime fields;
    os::fileTimeToSystemTime(&time, &fields);
    return {fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second, fields.milliseconds};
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

std::atomic<bool> holdRequested{false};
std::recursive_mutex creationLock;
// Never destroyed: see shutdownLog.
std::shared_ptr<Logger>* processLogger = nullptr;
std::atomic<Logger*> activeLogger{nullptr};

void writeToProcessLogger(unsigned level, const CString& text) {
  if (Logger* logger = activeLogger.load()) logger->writeText(level, text);
}

// Exit handlers and static objects end in the reverse order of their
// making. The handler is set after the first file was opened, so that it
// runs while the device layer's tables (made by that open) still exist.
void finishAtExit() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(shutdownLog); });
}

void createLogger() {
  processLogger = new std::shared_ptr<Logger>(std::make_shared<Logger>());
  Logger& logger = **processLogger;
  // From here on lines written while the logger starts reach it.
  activeLogger.store(&logger);
  setLogSink(writeToProcessLogger);

  bool holding = holdRequested.exchange(false);
  if (holding) logger.holdLines();
  bool opened = !holding && logger.start(nullptr);
  if (!holding) finishAtExit();
  if (!holding && !opened) return;
  LogClock::Time t = logClock().now();
  logWide(u"Program %s started on %d/%02d/%02d %02d:%02d:%02d.%03d UTC", getExecutablePath(), t.year, t.month, t.day,
          t.hour, t.minute, t.second, t.millisecond);
}

}  // namespace

uint32_t nextRotationNumber(const std::string& counterText, uint32_t maxCount) {
  // The unsigned decimal number at the start of the text; 0 when it holds none.
  const unsigned long last = std::strtoul(counterText.c_str(), nullptr, 10);
  return last < maxCount ? static_cast<uint32_t>(last) + 1 : 1;
}

CString nextRotatingFileName(const RotatingFileName& name) {
  CString counterPath = toBackslashes(name.folder + u"/" + name.baseName + u".seq.ini");
  uint32_t next = nextRotationNumber(readCounterText(counterPath), name.maxCount);
  PlatformFile file;
  if (file.openWithFlags(counterPath, kModeWriteNew)) {
    std::string text = std::to_string(next);
    file.write(text.data(), static_cast<uint32_t>(text.size()));
  }
  return CString::Formatted(u"%s/%s%u%s", name.folder, name.baseName, next, name.extension);
}

Logger::Logger() : echoAtOnce_(isatty(STDERR_FILENO) != 0) {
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
  int error = kOpenFailed;
  file_.openWithFlags(path, kModeWriteNew, nullptr, &error);
  open_ = file_.isOpen() && error == kOpenOk;
  if (!open_) return false;
  currentTick_ = previousTick_ = os::getTickCount();
  filePath_ = path;
  appendBytes("\xEF\xBB\xBF", 3);
  for (const std::string& line : heldLines_) {
    advanceTicks();
    appendBytes(line.data(), line.size());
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
  // The line is made in UTF-8 at once: a prefix of plain ASCII, written
  // digit by digit as it is made for every file installed.
  const LogClock::Time t = logClock().now();
  utf8Line_.clear();
  const auto digits = [this](uint32_t value, int count, uint32_t base) {
    for (int shift = count - 1; shift >= 0; --shift) {
      uint32_t divisor = 1;
      for (int i = 0; i < shift; ++i) divisor *= base;
      utf8Line_.push_back("0123456789abcdef"[value / divisor % base]);
    }
  };
  utf8Line_.push_back('T');
  digits(static_cast<uint32_t>(t.hour), 2, 10);
  utf8Line_.push_back(':');
  digits(static_cast<uint32_t>(t.minute), 2, 10);
  utf8Line_.push_back(':');
  digits(static_cast<uint32_t>(t.second), 2, 10);
  utf8Line_.push_back('.');
  digits(static_cast<uint32_t>(t.millisecond), 3, 10);
  utf8Line_ += "Z ; ";
  digits(getCurrentThreadId(), 8, 16);
  utf8Line_ += " ; ";
  os::appendUtf8(std::u16string_view(text, static_cast<std::size_t>(std::min(length, available))), utf8Line_);
  utf8Line_ += "\r\n";
  if (holding_) {
    heldLines_.push_back(utf8Line_);
  } else {
    advanceTicks();
    appendBytes(utf8Line_.data(), utf8Line_.size());
  }
  if (level & kLogLevelDebugger) echo(utf8Line_);
}

// The debugger output of the device: the host's standard error stream. A
// terminal shows each line at once; elsewhere the lines go out with the
// log file's own writes, not one write each.
void Logger::echo(const std::string& line) {
  if (!open_ || echoAtOnce_) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    return;
  }
  echoBuffer_ += line;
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
  file_.flush();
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
  currentTick_ = os::getTickCount();
}

void Logger::appendBytes(const char* bytes, std::size_t count) {
  if (!open_) return;
  if (count > kBufferCapacity) {
    writeBuffer();
    file_.write(bytes, static_cast<uint32_t>(count));
    return;
  }
  if (count > kBufferCapacity - buffer_.size()) writeBuffer();
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  if (currentTick_ - previousTick_ > kPauseBeforeWriteMs) writeBuffer();
}

void Logger::writeBuffer() {
  if (!buffer_.empty()) file_.write(buffer_.data(), static_cast<uint32_t>(buffer_.size()));
  buffer_.clear();
  if (!echoBuffer_.empty()) std::fwrite(echoBuffer_.data(), 1, echoBuffer_.size(), stderr);
  echoBuffer_.clear();
}

void Logger::closeFile() {
  if (!file_.isOpen()) return;
  writeBuffer();
  file_.closeIfOpen();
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

bool startLog(const char16_t* baseName) {
  bool opened = getLogger()->start(baseName);
  finishAtExit();
  return opened;
}

// Neither of these two creates the logger: there is nothing to flush or
// name before it exists.
void logFlush() {
  os::KeepLastError keep;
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

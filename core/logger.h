// The application log: one process-wide Logger writes time-stamped lines in
// UTF-8 to "<base><n>.log.txt" in the user-data folder, n running from 1 to
// 10 over the runs, and copies every line to the debugger output. During
// start-up the lines can be held in memory until the base name is known.
//
// Every subsystem writes through logNarrow and logWide (core/log.h); the
// Logger is their sink once it exists.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/fs/platform_file.h"
#include "os/cstring.h"

namespace zet::core {

// The debugger-output bit of a line's level.
constexpr unsigned kLogLevelDebugger = 4;

struct RotatingFileName {
  CString folder;
  CString baseName;
  CString extension;
  uint32_t maxCount;
};

// folder/<base><n><extension> with n the next of 1..maxCount, counted in
// "<base>.seq.ini" in the folder. A counter file that cannot be written does
// not stop the rotation.
CString nextRotatingFileName(const RotatingFileName& name);
// The number after the one the counter file's text holds, 1 after the
// last of maxCount or when the text holds none.
uint32_t nextRotationNumber(const std::string& counterText, uint32_t maxCount);

class Logger {
 public:
  Logger();
  virtual ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Opens the next rotating log file of the base name (null or empty: the
  // executable's name) in the user-data folder, or the temporary folder when
  // that cannot be made.
  bool start(const char16_t* baseName);
  // Ends holding; when the file opens, the held lines follow its mark.
  bool open(const CString& path);
  void holdLines();

  void write(unsigned level, int length, const char16_t* text);
  void writeText(unsigned level, const char16_t* text);
  // Narrow text of code page 0.
  void writeNarrow(unsigned level, const std::string& text);
  void printfWide(unsigned level, const char16_t* format, va_list args);
  void printfNarrow(unsigned level, const char* format, va_list args);

  void flush();
  CString getFilePath() const;
  // Writes "Logging finished" and closes the file; lines after it are dropped.
  void finish();

 private:
  void advanceTicks();
  void appendBytes(const char* bytes, std::size_t count);
  void writeBuffer();
  void echo(const std::string& line);
  void closeFile();

  PlatformFile file_;
  CString filePath_;
  mutable std::recursive_mutex lock_;
  uint32_t previousTick_ = 0;
  uint32_t currentTick_ = 0;
  bool open_ = false;
  uint32_t levelMask_ = 1;
  std::vector<char> buffer_;
  std::string utf8Line_;
  bool holding_ = false;
  bool finished_ = false;
  // In UTF-8, as they go to the file.
  std::list<std::string> heldLines_;
  // Lines of the debugger output waiting for the next write of the file,
  // unless they go to a terminal.
  const bool echoAtOnce_;
  std::string echoBuffer_;
};

// The process logger, created on first use: holding its lines when
// holdLogLinesAtStart came first, else with its file opened at once.
std::shared_ptr<Logger> getLogger();
// Asks that the process logger hold its lines until startLog, and creates
// it; the application calls it before anything is logged.
void holdLogLinesAtStart();
bool startLog(const char16_t* baseName);
void logFlush();
// Empty when no log file is open.
CString currentLogFilePath();
// Finishes the process log: later lines go to the standard error stream. An
// exit handler calls it once a log file was opened; the application may call
// it earlier. The Logger itself is never destroyed, so a line written by any
// thread or static destructor at exit never meets a dead object.
void shutdownLog();

}  // namespace zet::core

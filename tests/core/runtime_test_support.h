// Helpers of the runtime tests: catching the log lines a test writes, and
// giving the test's device the dump support its crash reports use.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/message_hooks.h"
#include "core/text_traits.h"
#include "os/device/registry.h"
#include "tests/support/temp_device.h"

namespace zet::test {

// Collects the log lines (UTF-8) written while it lives.
class LogLines {
 public:
  LogLines() {
    lines().clear();
    core::setLogSink([](unsigned, const CString& text) { lines().push_back(core::toUtf8(text.c_str())); });
  }
  ~LogLines() { core::setLogSink(nullptr); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  static std::vector<std::string>& lines() {
    static std::vector<std::string> kept;
    return kept;
  }
  bool contains(const std::string& line) const {
    for (const std::string& kept : lines())
      if (kept == line) return true;
    return false;
  }
  int countStartingWith(const std::string& start) const {
    int count = 0;
    for (const std::string& kept : lines()) count += kept.compare(0, start.size(), start) == 0;
    return count;
  }
};

// A user interface installed in both hooks while it lives: it keeps what
// showMessage shows and marks each narrow text it translates as "<text>".
class RecordingUserInterface : public core::MessageNotifier, public core::TextTranslator {
 public:
  RecordingUserInterface() {
    core::setMessageNotifier(this);
    core::setTextTranslator(this);
  }
  ~RecordingUserInterface() override {
    core::setMessageNotifier(nullptr);
    core::setTextTranslator(nullptr);
  }
  void showMessage(const CString& text) override { shown.push_back(text); }
  CString translate(const char* text) override { return u"<" + TextTranslator::translate(text) + u">"; }
  using TextTranslator::translate;

  std::vector<CString> shown;
};

inline bool hostExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// The device's core library exports the dump call with the given answer,
// and the registry names the device folder the dumps are written to.
inline void provideDeviceDumps(const TempDevice& device, const char16_t* dumpFolder, int captureResult = 1) {
  device.writeProfile("[Library coredll.dll]\nCaptureDumpFileOnDevice=" + std::to_string(captureResult) + "\n");
  os::HKEY key = 0;
  os::regCreateKeyEx(os::HKEY_LOCAL_MACHINE, u"System\\ErrorReporting\\DumpSettings", 0, &key, nullptr);
  std::u16string value(dumpFolder);
  os::regSetValueEx(key, u"DumpDirectory", os::REG_SZ, value.c_str(),
                    static_cast<uint32_t>((value.size() + 1) * sizeof(char16_t)));
  os::regCloseKey(key);
}

}  // namespace zet::test

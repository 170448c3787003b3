#include "os/ui/shell/shell_execute.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "os/device/clock.h"
#include "os/device/device_root.h"
#include "os/device/device_text.h"
#include "os/device/process.h"
#include "os/device/registry.h"
#include "os/last_error.h"
#include "os/wide_text.h"

namespace zet::os {
namespace {

// The class key of a document: the scheme of a link ("http"), else the
// extension with its dot (".txt"); empty when it has neither.
std::u16string typeKeyOf(const std::u16string& document) {
  const size_t colon = document.find(u':');
  // "C:" is a drive, not a scheme.
  if (colon != std::u16string::npos && colon > 1 && document.find_first_of(u"\\/") > colon) {
    return document.substr(0, colon);
  }
  const size_t dot = document.rfind(u'.');
  const size_t separator = document.find_last_of(u"\\/");
  if (dot == std::u16string::npos || (separator != std::u16string::npos && dot < separator)) return std::u16string();
  return document.substr(dot);
}

// The default value of a key of HKEY_CLASSES_ROOT; empty when there is none.
std::u16string classValue(const std::u16string& subKey) {
  HKEY key = 0;
  if (regOpenKeyEx(HKEY_CLASSES_ROOT, subKey.c_str(), KEY_READ, &key) != ERROR_SUCCESS) return std::u16string();
  char16_t value[1024] = {};
  uint32_t type = 0;
  uint32_t size = sizeof value - sizeof(char16_t);
  const uint32_t error = regQueryValueEx(key, u"", &type, value, &size);
  regCloseKey(key);
  if (error != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::u16string();
  return value;
}

// The command line that opens the document; empty without a program.
std::u16string openCommandFor(const std::u16string& document) {
  const std::u16string type = typeKeyOf(document);
  if (textCompareNoCase(type.c_str(), u".exe") == 0) return u"\"" + document + u"\"";
  if (type.empty()) return std::u16string();
  // A link's scheme is its own class; an extension names its class.
  const std::u16string className = type[0] == u'.' ? classValue(type) : type;
  if (className.empty()) return std::u16string();
  std::u16string command = classValue(className + u"\\Shell\\Open\\Command");
  if (command.empty()) return std::u16string();
  const size_t placeholder = command.find(u"%1");
  if (placeholder == std::u16string::npos) return command + u" \"" + document + u"\"";
  return command.replace(placeholder, 2, document);
}

// One append per request, so that lines of several processes never mix.
void record(const std::u16string& document, int show, const std::u16string& command) {
  SystemTime now;
  getSystemTime(&now);
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%04u-%02u-%02u %02u:%02u:%02u ShellExecuteEx Open show=%d ", now.year,
                now.month, now.day, now.hour, now.minute, now.second, show);
  std::string line = prefix;
  line += "\"" + utf8FromWide(document) + "\" -> ";
  line += command.empty() ? std::string("no program") : utf8FromWide(command);
  line += "\n";
  // The record is for people and tests; a device that cannot keep it
  // still opens the document.
  const int file = open(shellLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (file < 0) return;
  [[maybe_unused]] const ssize_t written = write(file, line.data(), line.size());
  close(file);
}

}  // namespace

std::string shellLogPath() { return deviceStateFolder() + "/shell.log"; }

bool shellExecuteOpen(HWND, const char16_t* document, int show) {
  if (!document || !*document) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::u16string command = openCommandFor(document);
  record(document, show, command);
  if (command.empty()) {
    setLastError(ERROR_NO_ASSOCIATION);
    return false;
  }
  ProcessInformation process;
  if (!createProcess(nullptr, command.c_str(), 0, &process)) return false;
  closeHandle(process.process);
  closeHandle(process.thread);
  return true;
}

}  // namespace zet::os

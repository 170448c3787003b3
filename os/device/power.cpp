/*
 * Appends a line of text for each power request to a log in the device's state folder, and leaves
 * the host's power alone.
 */
#include "os/device/power.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "os/device/clock.h"
#include "os/device/device_root.h"
#include "os/device/device_text.h"
#include "os/last_error.h"

namespace zet::os {

std::string powerLogPath() { return deviceStateFolder() + "/power.log"; }

uint32_t setSystemPowerState(const char16_t* stateName, uint32_t powerState, uint32_t options) {
  SystemTime now;
  getSystemTime(&now);
  char prefix[96];
  // With date fields of their usual width this is at most 75 characters, so it fits; the name can
  // have any length and is added to the string afterwards.
  std::snprintf(prefix, sizeof prefix, "%04u-%02u-%02u %02u:%02u:%02u SetSystemPowerState state=0x%08X options=0x%X",
                now.year, now.month, now.day, now.hour, now.minute, now.second, powerState, options);
  std::string line = prefix;
  if (stateName && *stateName) line += " name=" + utf8FromWide(stateName);
  line += "\n";

  // One append per request, so that lines of several processes never mix.
  int file = open(powerLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (file < 0) {
    setLastErrorFromErrno(errno);
    return getLastError();
  }
  ssize_t written = write(file, line.data(), line.size());
  // Kept before close, which may change errno.
  int writeError = errno;
  close(file);
  if (written != static_cast<ssize_t>(line.size())) {
    // A short write sets no errno, so it is reported as EIO.
    setLastErrorFromErrno(written < 0 ? writeError : EIO);
    return getLastError();
  }
  setLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

}  // namespace zet::os

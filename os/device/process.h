// Processes of the device. Starting a device executable runs the host
// program it stands for: the file itself when it has its run bit, or the
// installer's own program for any "setup.exe". The child gets the device
// root in DEVICE_ROOT and the device path it was started as in
// DEVICE_MODULE_PATH (which getModuleFileName reports).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/device/device_types.h"
#include "os/device/handle.h"

namespace zet::os {

constexpr uint32_t INFINITE = 0xFFFFFFFF;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFF;
constexpr uint32_t STILL_ACTIVE = 259;

struct ProcessInformation {
  Handle process = INVALID_HANDLE_VALUE;
  Handle thread = INVALID_HANDLE_VALUE;
  uint32_t processId = 0;
  uint32_t threadId = 0;
};

// Starts `application` (a device path; a bare name is looked for in
// "\Windows") with the arguments of `commandLine`. Without an application
// the command line's first word names it. Both handles are closed with
// closeHandle; closing them does not end the process.
bool createProcess(const char16_t* application, const char16_t* commandLine, uint32_t creationFlags,
                   ProcessInformation* information);
// WAIT_OBJECT_0 when the process (or its thread) has ended, WAIT_TIMEOUT when
// the milliseconds passed first (INFINITE waits for good).
uint32_t waitForSingleObject(Handle handle, uint32_t milliseconds);
// STILL_ACTIVE while it runs; a process ended by a signal reports 128 + the signal.
bool getExitCodeProcess(Handle process, uint32_t* exitCode);
// Ends the process; getExitCodeProcess then reports `exitCode`.
bool terminateProcess(Handle process, uint32_t exitCode);

// A handle of the calling process that the processes it starts inherit
// under the same value: a child can wait with it for its parent to end.
// Closed with closeHandle.
Handle duplicateCurrentProcessHandle();

// The host program that runs for "setup.exe" (default: the running executable).
void setInstallerProgram(const std::string& hostPath);
// The words of a command line, split as the device's C runtime does
// (blanks separate, quotes group, backslashes escape quotes).
std::vector<std::u16string> splitCommandLine(const char16_t* commandLine);

}  // namespace zet::os

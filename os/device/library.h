// Libraries of the device. A library loads when its file exists in the
// device root ("coredll.dll", the device's core library, always does); its
// exports are those its section of the device profile declares, each with
// a fixed answer: called with a buffer and its size, an export copies its
// declared bytes into the buffer and returns its declared result.
#pragma once

#include <cstdint>

#include "os/device/device_types.h"

namespace zet::os {

// The call shape of every simulated export.
using FARPROC = intptr_t (*)(void* buffer, uint32_t size);

// Loads a library by device path, or by bare name from "\Windows"; loading
// the same file again gives the same handle and counts one more use.
// ERROR_MOD_NOT_FOUND when the file is missing.
Handle loadLibrary(const char16_t* name);
// The export of that name (ERROR_PROC_NOT_FOUND when the profile declares none).
FARPROC getProcAddress(Handle module, const char16_t* name);
// Ends one use; the handle goes with the last.
bool freeLibrary(Handle module);

}  // namespace zet::os

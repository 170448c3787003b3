// Named mutexes and events of the device. Their names are shared by every
// program on the device, so two programs meet through them: the installer
// refuses a second copy of itself with a mutex named after its own path,
// and a running field application holds an event that tells the installer
// it has not closed yet.
//
// Here a named object exists while some process holds a handle to it: each
// handle keeps a shared lock on a file of the device root's state folder,
// and an object exists exactly when that file cannot be locked alone.
// Waiting on and signalling these objects is not needed by anyone.
#pragma once

#include <cstdint>

#include "os/device/device_types.h"

namespace zet::os {

constexpr uint32_t SYNCHRONIZE = 0x00100000;
constexpr uint32_t EVENT_ALL_ACCESS = 0x001F0003;

// A handle to the named mutex, created when no process holds one; the last
// error is then ERROR_ALREADY_EXISTS when it existed, else ERROR_SUCCESS.
// `initialOwner` has no effect. INVALID_HANDLE_VALUE when the name is empty
// or the object cannot be made.
Handle createMutex(bool initialOwner, const char16_t* name);
// The same for a named event; the reset mode and initial state have no effect.
Handle createEvent(bool manualReset, bool initialState, const char16_t* name);
// A handle to an existing named event; INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when no process holds one. `access` and `inherit`
// have no effect.
Handle openEvent(uint32_t access, bool inherit, const char16_t* name);

}  // namespace zet::os

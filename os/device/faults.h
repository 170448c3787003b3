// Faults that tests switch on to see how callers cope with a failing device.
// Tests run as root, where permissions alone never deny anything, so access
// denial is injected here. The switches are process-wide.
#pragma once

#include <cstdint>
#include <string>

#include "os/last_error.h"

namespace zet::os {

// The nth call of writeFile from now (1 = the next) fails with `error`.
void injectWriteFailure(int nth, uint32_t error = ERROR_WRITE_FAULT);
// While set, writes fail with ERROR_DISK_FULL and free space reads 0.
void setDiskFull(bool full);
// Opening, creating, changing, moving or deleting the device path or
// anything below it fails with ERROR_ACCESS_DENIED (metadata reads succeed).
void denyAccess(const char16_t* devicePath);
// Switches every fault off.
void clearFaults();

// For the device calls: the error the next write must report (0 for none),
// counting the write.
uint32_t takeWriteFault();
bool isDiskFull();
// `devicePath` in the normalised form of the path resolver.
bool isAccessDenied(const std::u16string& devicePath);

}  // namespace zet::os

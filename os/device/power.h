// The device's power state. A simulated device never restarts the host:
// every request is recorded as one line in the root's ".device/power.log",
// so that tests and people can see what the installer asked for.
#pragma once

#include <cstdint>
#include <string>

namespace zet::os {

constexpr uint32_t POWER_STATE_ON = 0x00010000;
constexpr uint32_t POWER_STATE_OFF = 0x00020000;
constexpr uint32_t POWER_STATE_SUSPEND = 0x00200000;
constexpr uint32_t POWER_STATE_RESET = 0x00800000;

// Records the request; ERROR_SUCCESS, or the error of the failed write.
uint32_t setSystemPowerState(const char16_t* stateName, uint32_t powerState, uint32_t options);

// Host path of the log of power-state requests.
std::string powerLogPath();

}  // namespace zet::os

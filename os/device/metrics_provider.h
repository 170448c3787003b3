// Who answers getSystemMetrics: the device profile, until the window system
// installs the screen's own metrics (its header names the same call with
// more indexes, so the two cannot be included together).
#pragma once

namespace zet::os {

void setSystemMetricsProvider(int (*provider)(int index));

}  // namespace zet::os

#include "os/last_error.h"

namespace zet::os {
namespace {
thread_local uint32_t lastError = ERROR_SUCCESS;
}

uint32_t getLastError() { return lastError; }
void setLastError(uint32_t code) { lastError = code; }

}  // namespace zet::os

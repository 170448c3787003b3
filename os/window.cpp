#include "os/window.h"

#include "os/last_error.h"

namespace zet::os {

WindowHandle findWindow(const char16_t*, const char16_t*) {
  setLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

}  // namespace zet::os

#include "tfUiUtils/screen_type.h"

#include "os/device/system.h"

namespace zet::ui {

uint32_t getScreenType() {
  switch (os::getSystemMetrics(os::SM_CXSCREEN)) {
    case 320:
      return kScreenQvga;
    case 640:
    case 800:
      return kScreenPpcWide;
    default:
      return kScreenPpc;
  }
}

LogicalDpi getLogicalDpi() {
  static const LogicalDpi dpi{os::getScreenDpi(), os::getScreenDpi()};
  return dpi;
}

}  // namespace zet::ui

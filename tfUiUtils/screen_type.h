// The screen types the user interface keeps its layouts and resources for,
// chosen from the screen's width, and the screen's logical resolution.
#pragma once

#include <cstdint>

namespace zet::ui {

enum ScreenType : uint32_t {
  kScreenPpc = 0,
  kScreenQvga = 1,
  kScreenIc = 2,
  kScreenPpcWide = 3,
};

// 320 gives QVGA, 640 and 800 PPC Wide, any other width PPC; IC is never
// chosen by the width.
uint32_t getScreenType();

struct LogicalDpi {
  int x = 0;
  int y = 0;
};

// The screen's dots per inch, read once.
LogicalDpi getLogicalDpi();

}  // namespace zet::ui

// Which thread is the user-interface thread: windows are made and changed on
// it alone, other threads reach them through posted messages.
#pragma once

namespace zet::ui {

// Makes the calling thread the user-interface thread.
void rememberUiThread();
bool isUiThread();

}  // namespace zet::ui

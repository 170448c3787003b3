#include "tfUiUtils/dialog_flags.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "os/ui/core/window_tree.h"

namespace zet::ui {

namespace {

// Message boxes of worker threads create buttons too, so the set is locked.
std::mutex g_unloggedMutex;
std::vector<zet::os::HWND> g_unloggedDialogs;

}  // namespace

void setDialogClicksUnlogged(zet::os::HWND dialog, bool unlogged) {
  std::lock_guard<std::mutex> lock(g_unloggedMutex);
  // Drop the windows that are gone, so the set stays as small as the open keyboards.
  g_unloggedDialogs.erase(std::remove_if(g_unloggedDialogs.begin(), g_unloggedDialogs.end(),
                                         [&](zet::os::HWND w) { return w == dialog || !zet::os::isWindow(w); }),
                          g_unloggedDialogs.end());
  if (unlogged && dialog) g_unloggedDialogs.push_back(dialog);
}

bool areDialogClicksUnlogged(zet::os::HWND dialog) {
  if (!dialog) return false;
  std::lock_guard<std::mutex> lock(g_unloggedMutex);
  return std::find(g_unloggedDialogs.begin(), g_unloggedDialogs.end(), dialog) != g_unloggedDialogs.end();
}

}  // namespace zet::ui

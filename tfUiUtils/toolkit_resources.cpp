#include "tfUiUtils/toolkit_resources.h"

namespace zet::ui {

os::HINSTANCE& replacedResourceModule() {
  // Per thread: a dialog may be built on any user-interface thread.
  thread_local os::HINSTANCE replaced = nullptr;
  return replaced;
}

}  // namespace zet::ui

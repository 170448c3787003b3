/*
 * Turns the plain controls of a dialog into toolkit objects by looking up a factory for each
 * child's kind. The lookup table is filled with the toolkit's classes on first use, can be changed
 * through setControlWrapper, and is read under a lock. wrapChildControls then makes an object and
 * attaches it to the child window.
 */
#include "tfUiUtils/control_wrapping.h"

#include <array>
#include <mutex>

#include "os/ui/core/window_tree.h"

#include "tfUiUtils/check_button.h"
#include "tfUiUtils/menus.h"
#include "tfUiUtils/zet_button.h"
#include "tfUiUtils/zet_edit.h"
#include "tfUiUtils/zet_label.h"

namespace zet::ui {
namespace {

// The table is indexed by the kind itself, so kControlOther has to stay the highest value of
// ControlKind.
constexpr int kKinds = kControlOther + 1;

struct Registry {
  std::mutex lock;
  std::array<ControlWrapperFactory, kKinds> factories{};
};

template <class T>
os::CWnd* make() {
  return new T;
}

// The toolkit's own classes; others register theirs.
Registry& registry() {
  static Registry* instance = [] {
    auto* r = new Registry;
    r->factories[kControlLabel] = &make<CZetAutoLabel>;
    r->factories[kControlImage] = &make<CZetAutoStatic>;
    r->factories[kControlRealSizeImage] = &make<CZetAutoStatic>;
    r->factories[kControlPushButton] = &make<CZetAutoButton>;
    r->factories[kControlRadioButton] = &make<CZetAutoCheckRadioButton>;
    r->factories[kControlCheckBox] = &make<CZetAutoCheckRadioButton>;
    r->factories[kControlGroupBox] = &make<CZetAutoGroupBox>;
    r->factories[kControlEdit] = &make<CZetAutoEdit>;
    return r;
  }();
  return *instance;
}

}  // namespace

void setControlWrapper(ControlKind kind, ControlWrapperFactory factory) {
  if (kind < 0 || kind >= kKinds) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.factories[kind] = factory;
}

ControlWrapperFactory controlWrapper(ControlKind kind) {
  if (kind < 0 || kind >= kKinds) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.factories[kind];
}

int wrapChildControls(os::HWND dialog) {
  int wrapped = 0;
  for (os::HWND child : os::childWindows(dialog)) {
    // A child that already has an object keeps it, so a second pass over the same dialog wraps
    // only new controls.
    if (os::CWnd::FromHandlePermanent(child)) continue;
    ControlWrapperFactory factory = controlWrapper(classifyControl(child));
    if (!factory) continue;
    os::CWnd* object = factory();
    if (!object) continue;
    // An object without a window never gets the message on which it would delete itself.
    if (!object->SubclassWindow(child)) {
      delete object;
      continue;
    }
    ++wrapped;
  }
  return wrapped;
}

}  // namespace zet::ui

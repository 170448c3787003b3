// The toolkit's dialogs that other modules open (the keyboards, the text
// input dialog) take their templates from the toolkit's resource module,
// whatever module is current: the wizard's page ids collide with theirs.
#pragma once

#include "os/ui/dialog/resource_module.h"
#include "os/ui/classlib/dialog.h"

namespace zet::ui {

// Makes the toolkit's module the default one while it lives.
class ToolkitResourceScope {
 public:
  ToolkitResourceScope() : previous_(os::defaultResourceModule()) {
    if (os::HINSTANCE toolkit = os::findResourceModule("toolkit")) os::setDefaultResourceModule(toolkit);
  }
  ~ToolkitResourceScope() { os::setDefaultResourceModule(previous_); }
  ToolkitResourceScope(const ToolkitResourceScope&) = delete;
  ToolkitResourceScope& operator=(const ToolkitResourceScope&) = delete;

 private:
  os::HINSTANCE previous_;
};

// For a base-class initialiser: makes the toolkit's module the default
// one and gives `value` back; the constructor's body calls
// restoreResourcesAfterBase, which puts the replaced module back.
os::HINSTANCE& replacedResourceModule();
template <class T>
const T& withToolkitResources(const T& value) {
  replacedResourceModule() = os::defaultResourceModule();
  if (os::HINSTANCE toolkit = os::findResourceModule("toolkit")) os::setDefaultResourceModule(toolkit);
  return value;
}
inline void restoreResourcesAfterBase() { os::setDefaultResourceModule(replacedResourceModule()); }

}  // namespace zet::ui

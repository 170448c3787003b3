// What the device needs of a shortcut to place its link file or launcher
// entry: the link position, the name and the folder name. The installer
// definition's shortcut items are such records (they add the target, icon
// and the rules for renaming), so that they reach the platform services
// without the platform knowing the definition.
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::platform {

class ShortcutPlacement {
 public:
  ShortcutPlacement() = default;
  ShortcutPlacement(int32_t linkPosition, const CString& name, const CString& folderName)
      : linkPosition_(linkPosition), name_(name), folderName_(folderName) {}

  // 0 the desktop, any other value the programs menu.
  int32_t linkPosition() const { return linkPosition_; }
  bool onDesktop() const { return linkPosition_ == 0; }
  const CString& name() const { return name_; }
  const CString& folderName() const { return folderName_; }

 protected:
  int32_t linkPosition_ = 0;
  CString name_;
  CString folderName_;
};

}  // namespace zet::platform

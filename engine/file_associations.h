// File associations in the target's registry: for each extension of an
// association a program key (the program id followed by the extension)
// with its description, icon and verbs, and the extension key that points
// at it. On a device both live under HKEY_CLASSES_ROOT; on a desktop
// target under "Software\Classes" of the machine (with administrative
// rights) or of the user.
#pragma once

#include <functional>

#include "model/feature_items.h"
#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::engine {

// Where and for whom the associations of a run are written.
struct FileAssociationTarget {
  platform::PlatformServices& services;
  bool windows = false;
  bool administrativeRights = false;
  // The all-users choice: on a desktop target it decides whose own choices
  // of a program for the extension are dropped.
  bool allUsers = true;
  // Expands the path macros of a text; false when it cannot be expanded.
  std::function<bool(const CString& text, CString& expanded)> expand;
};

// Writes the keys of every extension; an extension whose program key cannot
// be made is skipped. False when one was skipped.
bool writeFileAssociationKeys(const FileAssociationTarget& target, const model::FileAssociation& association);
// Deletes the program key and the extension key of every extension, with
// everything below them, while the extension key still points at the
// program key. An extension that another program took over keeps its keys;
// a program key nothing points at goes.
// `beforeRemoval`, when given, is told of each key before it goes with
// everything below it.
using KeyRemovalHook = std::function<void(platform::RegistryKey root, const CString& keyPath)>;
void removeFileAssociationKeys(const FileAssociationTarget& target, const model::FileAssociation& association,
                               const KeyRemovalHook& beforeRemoval = nullptr);

}  // namespace zet::engine

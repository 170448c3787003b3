/*
 * Builds a node's path on the target by handing the join a callback that resolves the top folder's
 * name.
 */
#include "engine/installation_target.h"

#include "engine/installer.h"
#include "model/path_macros.h"

namespace zet::engine {

// An empty installation folder returns false too, just like a name the installer expands to
// nothing.
bool InstallationTarget::expandTopFolder(const CString& name, CString& folder) {
  folder = model::isTargetDirName(name) ? installationFolder_ : installer_.expandPath(name);
  return !folder.IsEmpty();
}

bool InstallationTarget::expandTargetDirText(const model::FileSystemNode& node, CString& path) {
  return packages::joinBelowTopFolder(
      node, [this](const CString& top, CString& folder) { return expandTopFolder(top, folder); }, path);
}

}  // namespace zet::engine

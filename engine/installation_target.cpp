#include "engine/installation_target.h"

#include "model/path_macros.h"

namespace zet::engine {

bool InstallationTarget::expandTopFolder(const CString& name, CString& folder) {
  if (model::isTargetDirName(name)) {
    folder = installationFolder_;
  } else if (!model::expandMacrosForDevice(name, &definition_, allUsers_, services_, installationFolder_, folder)) {
    return false;
  }
  return !folder.IsEmpty();
}

bool InstallationTarget::expandTargetDirText(const model::FileSystemNode& node, CString& path) {
  return packages::joinBelowTopFolder(
      node, [this](const CString& top, CString& folder) { return expandTopFolder(top, folder); }, path);
}

}  // namespace zet::engine

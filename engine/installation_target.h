// Where the folders and files of a feature's package go on the target: the
// top folder of a content tree is a path macro ("<TARGETDIR>", "<WINDOWS>",
// ...) expanded for the target device with the run's installation folder,
// and the folders below it keep their names.
#pragma once

#include <memory>
#include <set>

#include "model/install_data.h"
#include "os/cstring.h"
#include "packages/target_path_context.h"
#include "platform/platform_services.h"

namespace zet::engine {

class InstallationTarget : public packages::TargetPathContext {
 public:
  // The definition and services are not owned and outlive the target.
  InstallationTarget(const model::InstallData& definition, platform::PlatformServices& services,
                     const CString& installationFolder, bool allUsers)
      : definition_(definition), services_(services), installationFolder_(installationFolder), allUsers_(allUsers) {}

  bool expandTargetDirText(const model::FileSystemNode& node, CString& path) override;
  // The folder a top folder's name stands for; false when it expands to nothing.
  bool expandTopFolder(const CString& name, CString& folder);

 private:
  const model::InstallData& definition_;
  platform::PlatformServices& services_;
  const CString installationFolder_;
  const bool allUsers_;
};

// The target paths of every file below `node`, each entered as key(path);
// files whose path does not expand are left out.
inline void collectTargetPaths(const model::FileSystemNode& node, packages::TargetPathContext& target,
                               CString (*key)(const CString&), std::set<CString>& paths) {
  for (int i = 0; i < node.childCount(); ++i) {
    const auto child = node.childAt(i);
    CString path;
    if (!child->isFile()) {
      collectTargetPaths(*child, target, key, paths);
    } else if (target.expandTargetDirText(*child, path)) {
      paths.insert(key(path));
    }
  }
}

}  // namespace zet::engine

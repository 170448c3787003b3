// Where the folders and files of a feature's package go on the target: the
// top folder of a content tree is "<TARGETDIR>", the run's installation
// folder, or another path macro ("<WINDOWS>", ...) that the installer
// expands for the target device, and the folders below it keep their names.
#pragma once

#include <memory>
#include <set>

#include "os/cstring.h"
#include "packages/target_path_context.h"

namespace zet::engine {

class Installer;

class InstallationTarget : public packages::TargetPathContext {
 public:
  // The installer is not owned and outlives the target.
  InstallationTarget(const Installer& installer, const CString& installationFolder)
      : installer_(installer), installationFolder_(installationFolder) {}

  bool expandTargetDirText(const model::FileSystemNode& node, CString& path) override;
  // The folder a top folder's name stands for; false when it expands to nothing.
  bool expandTopFolder(const CString& name, CString& folder);

 private:
  const Installer& installer_;
  const CString installationFolder_;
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

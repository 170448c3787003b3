// A package with content: the tree of folders and files it installs, below
// a root "Folders" whose children are the top folders (path macros such as
// "<TARGETDIR>"), and the names of the redistributables it requires.
#pragma once

#include <memory>
#include <vector>

#include "model/file_tree.h"
#include "model/package.h"

namespace zet::model {

class ContentPackage : public Package {
 public:
  // The root holds one empty top folder, "<TARGETDIR>".
  ContentPackage();

  int rootFolderCount() const { return root_->childCount(); }
  // Throws std::exception when the index is not below the count.
  std::shared_ptr<FileSystemNode> rootFolderAt(int index) const { return root_->childAt(index); }
  // False when the folder's name is refused (FolderNode::addChild).
  bool addRootFolder(const std::shared_ptr<FolderNode>& folder) { return root_->addChild(folder); }
  // Removes every top folder, "<TARGETDIR>" included; the root stays.
  void clearFolders() { root_->clear(); }
  // Exact, case-sensitive; -1 when none.
  int findRootFolder(const CString& name) const { return root_->findChild(name); }
  // The "Folders" root, for walking the whole tree.
  std::shared_ptr<FolderNode> content() const { return root_; }

  // File nodes anywhere below the root.
  int countFiles() const;
  // False only when every top folder is an empty installation folder.
  bool hasFolderContent() const;

  int requiredRedistCount() const { return static_cast<int>(requiredRedists_.size()); }
  const CString& requiredRedistAt(int index) const { return requiredRedists_.at(static_cast<std::size_t>(index)); }
  // False for an empty name; a name already listed is not added again.
  bool addRequiredRedist(const CString& name);

  // Copies the package part, clones of the other's top folders (none
  // without `withFolders`) and its redistributable names.
  void assignFrom(const ContentPackage& other, bool withFolders = true);

 private:
  std::shared_ptr<FolderNode> root_;
  std::vector<CString> requiredRedists_;
};

}  // namespace zet::model

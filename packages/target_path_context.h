// Where the folders and files of a package stream go. The installer object
// answers with the node's install path and its path macros expanded for
// the device; a plain folder answers for tools, tests and benchmarks.
#pragma once

#include <functional>

#include "model/file_tree.h"
#include "os/cstring.h"

namespace zet::packages {

class TargetPathContext {
 public:
  virtual ~TargetPathContext() = default;
  // The target path of a folder or file of a feature's content tree; false
  // when it cannot be given.
  virtual bool expandTargetDirText(const model::FileSystemNode& node, CString& path) = 0;
};

// The path of a node of a content tree: the folder its top folder stands
// for (given by `topFolder` for the top folder's name), joined with the
// names below it. False for the content root and when `topFolder` fails.
bool joinBelowTopFolder(const model::FileSystemNode& node,
                        const std::function<bool(const CString& name, CString& folder)>& topFolder, CString& path);

// Puts the content root's "<TARGETDIR>" at a folder; another top folder
// with a plain name goes below it by that name, and one named by any other
// path macro has no place.
class FolderTargetContext : public TargetPathContext {
 public:
  explicit FolderTargetContext(const CString& folder) : folder_(folder) {}
  bool expandTargetDirText(const model::FileSystemNode& node, CString& path) override;

 private:
  CString folder_;
};

}  // namespace zet::packages

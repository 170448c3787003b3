/*
 * Turns a node of a content tree into a device path by climbing to its top folder, having a
 * callback place that folder, then appending the names below it.
 */
#include "packages/target_path_context.h"

#include <vector>

#include "platform/path_functions.h"

namespace zet::packages {

bool joinBelowTopFolder(const model::FileSystemNode& node,
                        const std::function<bool(const CString& name, CString& folder)>& topFolder, CString& path) {
  // The names from the top folder down to the node; the content root has no parent.
  std::vector<const model::FileSystemNode*> chain;
  for (const model::FileSystemNode* step = &node; step->parent() != nullptr; step = step->parent()) {
    chain.push_back(step);
  }
  if (chain.empty() || !topFolder(chain.back()->name(), path)) return false;
  // For top/maps/a.bin the chain holds a.bin, maps, top; the walk starts one past the top folder,
  // already in path, and adds maps, then a.bin.
  for (auto step = chain.rbegin() + 1; step != chain.rend(); ++step) path = platform::combinePath(path, (*step)->name());
  return true;
}

bool FolderTargetContext::expandTargetDirText(const model::FileSystemNode& node, CString& path) {
  return joinBelowTopFolder(node, [this](const CString& top, CString& folder) {
    if (top == u"<TARGETDIR>") {
      // Either bracket alone is enough for a name to be refused.
      folder = folder_;
    } else if (top.Find(u'<') < 0 && top.Find(u'>') < 0) {
      folder = platform::combinePath(folder_, top);
    } else {
      return false;
    }
    return true;
  }, path);
}

}  // namespace zet::packages

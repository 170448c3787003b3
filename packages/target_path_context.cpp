#include "packages/target_path_context.h"

#include <vector>

#include "platform/path_functions.h"

namespace zet::packages {

bool FolderTargetContext::expandTargetDirText(const model::FileSystemNode& node, CString& path) {
  // The names from the top folder down to the node; the content root has no parent.
  std::vector<const model::FileSystemNode*> chain;
  for (const model::FileSystemNode* step = &node; step->parent() != nullptr; step = step->parent()) {
    chain.push_back(step);
  }
  if (chain.empty()) return false;
  const CString& top = chain.back()->name();
  if (top == u"<TARGETDIR>") {
    path = folder_;
  } else if (top.Find(u'<') < 0 && top.Find(u'>') < 0) {
    path = platform::combinePath(folder_, top);
  } else {
    return false;
  }
  for (auto step = chain.rbegin() + 1; step != chain.rend(); ++step) path = platform::combinePath(path, (*step)->name());
  return true;
}

}  // namespace zet::packages

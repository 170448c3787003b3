#include "scripting/custom_action_folder.h"

#include <mutex>

namespace zet::scripting {
namespace {

// Actions run on the engine's worker and on the pages' thread.
std::mutex folderLock;
CString currentFolder;

}  // namespace

void setCustomActionExecFolder(const CString& folder) {
  std::lock_guard<std::mutex> lock(folderLock);
  currentFolder = folder;
}

CString getCustomActionExecFolder() {
  std::lock_guard<std::mutex> lock(folderLock);
  return currentFolder;
}

}  // namespace zet::scripting

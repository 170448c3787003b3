/*
 * Relates paths to the storages that the platform services list, finds the program folder for a
 * storage and tests folders for writing. Paths are brought to one kind of separator before they
 * are compared. No state is kept, so storageRootOfPath lists the storages afresh at every call.
 */
#include "platform/storages.h"

#include <algorithm>

#include "core/fs/platform_file.h"
#include "core/translation_table.h"
#include "platform/path_functions.h"

namespace zet::platform {
namespace {

CString withBackslashes(const CString& path) {
  CString result = path;
  result.Replace(u'/', u'\\');
  return result;
}

// True when `root` is a whole-component prefix of `path`, ignoring case:
// "\Storage Card" starts "\Storage Card\a" but not "\Storage Card2\a".
bool isRootOf(const CString& root, const CString& path) {
  int length = root.GetLength();
  if (length == 0 || path.GetLength() < length || path.Left(length).CompareNoCase(root) != 0) return false;
  // A root ending in a backslash, such as "\", already closes its component. For others the path
  // must end there or go on with a backslash; the length test before path[length] keeps the index
  // inside the text.
  return root[length - 1] == u'\\' || path.GetLength() == length || path[length] == u'\\';
}

}  // namespace

CString storageDisplayName(const std::vector<CString>& storages) {
  for (const char* key : {"Internal Storage", "Internal Memory", "Main Storage"}) {
    CString name = core::translate(key);
    if (std::find(storages.begin(), storages.end(), name) != storages.end()) return name;
  }
  return u"\\";
}

CString storageRootOfPath(PlatformServices& services, const CString& path, bool mainStorageName) {
  CString target = withBackslashes(path);
  std::vector<CString> storages;
  services.enumerateStorages(storages);
  CString best;
  for (const CString& storage : storages) {
    // Cards are listed by bare name; on the device they are folders of the root.
    CString root = withBackslashes(storage);
    if (!root.IsEmpty() && root[0] != u'\\') root = u"\\" + root;
    // Strictly longer wins, so for "\Storage Card\a" the root "\Storage Card" beats "\" in
    // whichever order they are listed.
    if (root.GetLength() > best.GetLength() && isRootOf(root, target)) best = root;
  }
  if (best == u"\\" && mainStorageName) return storageDisplayName(storages);
  return best;
}

CString resolveProgramFilesFolder(PlatformServices& services, const CString& storage) {
  constexpr int kProgramFilesFolder = 38;
  CString folder;
  if (services.getSpecialFolder(kProgramFilesFolder, folder)) {
    while (!folder.IsEmpty() && (folder.Right(1) == u"\\" || folder.Right(1) == u"/")) {
      folder.Truncate(folder.GetLength() - 1);
    }
    CString slashedFolder = toForwardSlashes(folder), slashedStorage = toForwardSlashes(storage);
    if (!folder.IsEmpty() && slashedFolder.Left(slashedStorage.GetLength()).CompareNoCase(slashedStorage) == 0) {
      return folder;
    }
    // With no separator both searches give -1, and Mid(0) takes the whole text.
    // "\Windows\Programs" yields "Programs", which is then placed on the storage.
    int separator = std::max(folder.ReverseFind(u'\\'), folder.ReverseFind(u'/'));
    CString last = folder.Mid(separator + 1);
    if (last.GetLength() >= 2) return combinePath(storage, last);
  }
  return combinePath(storage, u"Program Files");
}

bool isFolderWritable(PlatformServices& services, const CString& folder) {
  CString probe = combinePath(folder, u"testInstaller");
  FileHandleValue file = services.openFile(probe, core::kModeWriteNew, nullptr);
  if (file == os::INVALID_HANDLE_VALUE) return false;
  // Closed before deleting, since an open file can refuse deletion.
  services.closeFile(file);
  services.deleteFile(probe);
  return true;
}

}  // namespace zet::platform

/*
 * Looks for an earlier installation by the old CAB names and packs what is needed to remove it
 * into a task. Both finders first settle the names, then derive a path in the Windows folder from
 * them and check that it is of the right kind, a file for one and a folder for the other. Only
 * then do they collect the list of installed files and create the task; running it is left to the
 * caller.
 */
#include "platform/old_installations.h"

#include "os/device/system.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::platform {
namespace {

constexpr char16_t kWindowsFallback[] = u"/windows";
constexpr char16_t kEntryMarker[] = u"0\n ";
constexpr char16_t kFolderEnd[] = u"\n ";

CString windowsFolder(PlatformServices& services) {
  CString folder;
  if (!services.getSpecialFolder(os::CSIDL_WINDOWS, folder)) folder = kWindowsFallback;
  return folder;
}

// The names of the older installation, unless there is none to look for.
bool oldInstallationNames(RemovalContext& installer, bool skipSame, CString& provider, CString& programName) {
  provider = installer.oldCabProvider();
  programName = installer.oldCabProgramName();
  // Both names go into the paths, so one alone is not enough to look for anything.
  if (provider.IsEmpty() || programName.IsEmpty()) return false;
  // Provider and program must both match to count as the same installation; a new program name
  // under the same provider is still looked for.
  return !(skipSame && installer.cabProvider() == provider && installer.cabProgramName() == programName);
}

// The entry texts carry the blank after the marker and their line feeds.
CString trimmedEntryText(const std::u16string& text, std::size_t begin, std::size_t end) {
  CString part(text.substr(begin, end - begin));
  part.Trim();
  return part;
}

}  // namespace

CString unloadFilePath(PlatformServices& services, const CString& provider, const CString& programName) {
  return combinePath(windowsFolder(services), provider + u" " + programName + u".unload");
}

CString applicationManagerFolder(PlatformServices& services, const CString& provider, const CString& programName) {
  return combinePath(combinePath(windowsFolder(services), u"AppMgr"), provider + u" " + programName);
}

std::vector<CString> parseUnloadFileList(const std::vector<uint8_t>& bytes) {
  std::u16string text;
  // Units are put together low byte first; an odd byte at the end is dropped.
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2)
    text.push_back(static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8)));
  std::vector<CString> paths;
  std::size_t position = 0;
  for (;;) {
    std::size_t marker = text.find(kEntryMarker, position);
    if (marker == std::u16string::npos) break;
    // For "0\n /Windows\n a.dll\n" the marker is at 0, the folder runs from 2 (its blank included)
    // to 11, the name from 13 to 18, and the search goes on at 19. The result is "/Windows/a.dll".
    std::size_t folderBegin = marker + 2;
    std::size_t folderEnd = text.find(kFolderEnd, folderBegin + 1);
    if (folderEnd == std::u16string::npos) break;
    std::size_t nameBegin = folderEnd + 2;
    std::size_t nameEnd = text.find(u'\n', nameBegin);
    // An entry cut off by the end of the text is left out, while the complete ones before it are
    // kept.
    if (nameEnd == std::u16string::npos) break;
    CString folder = trimmedEntryText(text, folderBegin, folderEnd);
    CString name = trimmedEntryText(text, nameBegin, nameEnd);
    if (!folder.IsEmpty() && !name.IsEmpty()) paths.push_back(combinePath(folder, name));
    position = nameEnd + 1;
  }
  return paths;
}

bool removeOldAppsInstallation(PlatformServices& services, RemovalContext& installer, bool skipSame,
                               std::shared_ptr<RemovalTask>& task) {
  CString provider, programName;
  if (!oldInstallationNames(installer, skipSame, provider, programName)) return false;
  CString unloadFile = unloadFilePath(services, provider, programName);
  bool isFolder = false;
  // A folder that happens to have the file's name does not count.
  if (!services.pathExists(unloadFile, &isFolder) || isFolder) return false;
  std::vector<uint8_t> bytes;
  readFileToBuffer(services, bytes, unloadFile);
  task = std::make_shared<UnloadProgramTask>(nullptr, services, CString(), provider, programName, unloadFile,
                                             parseUnloadFileList(bytes));
  return true;
}

bool removeOldDeviceInstallation(PlatformServices& services, RemovalContext& installer, bool skipSame,
                                 std::shared_ptr<RemovalTask>& task) {
  CString provider, programName;
  if (!oldInstallationNames(installer, skipSame, provider, programName)) return false;
  CString folder = applicationManagerFolder(services, provider, programName);
  bool isFolder = false;
  if (!services.pathExists(folder, &isFolder) || !isFolder) return false;
  std::vector<CString> files;
  std::unique_ptr<FileFinderEntry> entry;
  // Without a finder the file list stays empty, but the task is still created, since the folder
  // alone shows that there is an installation.
  if (services.createFileFinder(folder, entry)) {
    do {
      // In a do-while loop, continue goes to the condition, so a skipped entry still moves the
      // finder on.
      if (entry->isFolder() || !hasExtension(entry->name(), u"dll")) continue;
      std::vector<uint8_t> document;
      // The same list is handed over for every DLL, so it can gather the files of several
      // documents.
      if (readFileToBuffer(services, document, combinePath(folder, entry->name())))
        installer.readProvisioningFiles(document, files);
    } while (entry->next());
  }
  task = std::make_shared<CabUninstallTask>(nullptr, services, installer, CString(), provider, programName,
                                            CString(), std::move(files));
  return true;
}

}  // namespace zet::platform

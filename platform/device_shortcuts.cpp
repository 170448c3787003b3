/*
 * Writes and deletes the files by which a program is started from the device's menus.
 * createDeviceShortcuts and removeDeviceShortcuts ask the services for the device type and then
 * take one of two ways: total-station controllers get one launcher entry, other types get a link
 * file at each place placesOf names. Removal keeps no record of what was written; it works the
 * places out again, so it needs the same placement as the creation. Both kinds of file are written
 * by writeChunks, which reports a partly written file as a failure.
 */
#include "platform/device_shortcuts.h"

#include <string>
#include <vector>

#include "core/text_traits.h"
#include "os/code_page.h"
#include "os/device/system.h"
#include "platform/device_detection.h"
#include "platform/file_operations.h"

namespace zet::platform {
namespace {

// The folders a link can go to.
enum class Place {
  kProgramsMenu,
  kStartMenu,
  kLiveDesktop,
  kColdBootDesktop,
  kColdBootPrograms,
  kHardDiskDesktop,
  kHardDiskPrograms,
};

constexpr char16_t kLiveDesktop[] = u"\\Windows\\Desktop";
constexpr char16_t kColdBootDesktop[] = u"\\SystemFS\\QQStartup\\ColdBootCopy\\Windows\\Desktop";
constexpr char16_t kColdBootPrograms[] = u"\\SystemFS\\QQStartup\\ColdBootCopy\\Windows\\Programs";
constexpr char16_t kHardDiskDesktop[] = u"\\HARDDISK\\Windows\\BOOT\\DESKTOP\\";
constexpr char16_t kHardDiskPrograms[] = u"\\HARDDISK\\Windows\\BOOT\\Programs\\";
// Ends in a slash because launcherEntryPath appends the name directly.
constexpr char16_t kLauncherFolder[] = u"/FlashVol2/INI/";

int32_t deviceTypeOf(PlatformServices& services) {
  // Starts as kDeviceNone: if the services leave it untouched, the default of placesOf applies and
  // links go to the programs menu.
  int32_t type = 0;
  services.getDeviceType(type, false);
  return type;
}

// The copy folders live on persistent storage and may not exist yet.
bool isCopyFolder(Place place) {
  // Names the live folders, so a place added to the enumeration counts as a copy folder, and is
  // created when missing, until it is listed here.
  return place != Place::kProgramsMenu && place != Place::kStartMenu && place != Place::kLiveDesktop;
}

bool hasSeparator(const CString& text) { return text.Find(u'\\') >= 0 || text.Find(u'/') >= 0; }

// No ".." step: the definition's folder names stay below the folder they name.
bool staysBelow(const CString& relative) {
  // A ".." is refused wherever it stands, even in a name such as A\..\B that would end below the
  // folder.
  std::vector<CString> steps;
  splitText(relative, u"\\/", steps);
  for (const CString& step : steps)
    if (step == u"..") return false;
  return true;
}

// The folder may be filled in even when the answer is false, so callers must look at the answer
// first.
bool folderOf(PlatformServices& services, Place place, const ShortcutPlacement& shortcut, CString& folder) {
  switch (place) {
    case Place::kProgramsMenu:
      return services.getSpecialFolder(os::CSIDL_PROGRAMS, folder);
    case Place::kStartMenu:
      return services.getSpecialFolder(os::CSIDL_STARTMENU, folder);
    case Place::kLiveDesktop:
      folder = kLiveDesktop;
      return true;
    case Place::kColdBootDesktop:
      folder = kColdBootDesktop;
      return true;
    case Place::kColdBootPrograms:
      folder = kColdBootPrograms;
      return true;
    case Place::kHardDiskDesktop:
      folder = kHardDiskDesktop;
      return true;
    case Place::kHardDiskPrograms:
      folder = combinePath(kHardDiskPrograms, shortcut.folderName());
      return staysBelow(shortcut.folderName());
  }
  return false;
}

// Where the links of a device type go: the live folder first, then its copy.
std::vector<Place> placesOf(int32_t type, const ShortcutPlacement& shortcut) {
  // The desktop choice matters for kDeviceRq13 and kDeviceBq70; the other types get a menu link
  // either way.
  bool desktop = shortcut.onDesktop();
  switch (type) {
    case kDeviceRq13:
      return desktop ? std::vector<Place>{Place::kLiveDesktop, Place::kColdBootDesktop}
                     : std::vector<Place>{Place::kStartMenu, Place::kColdBootPrograms};
    case kDeviceBq70:
      return desktop ? std::vector<Place>{Place::kLiveDesktop, Place::kHardDiskDesktop}
                     : std::vector<Place>{Place::kStartMenu, Place::kHardDiskPrograms};
    case kDeviceLqv1:
      return {Place::kStartMenu};
    default:
      return {Place::kProgramsMenu};
  }
}

bool writeAt(PlatformServices& services, Place place, const ShortcutPlacement& shortcut, const CString& target) {
  CString folder;
  if (!folderOf(services, place, shortcut, folder)) return false;
  // A copy folder must exist before the file is created in it. The live folders are taken as
  // present and not created.
  if (isCopyFolder(place) && !createFolderPath(services, folder)) return false;
  return writeShortcutFile(services, shortcut, folder, target);
}

bool deleteAt(PlatformServices& services, Place place, const ShortcutPlacement& shortcut) {
  CString folder;
  return folderOf(services, place, shortcut, folder) && deleteShortcutFile(services, shortcut, folder);
}

CString linkPath(const ShortcutPlacement& shortcut, const CString& folder) {
  return folder + u"\\" + shortcut.name() + u".lnk";
}

std::string narrowOf(const CString& text) { return core::narrowFromWide(text, text.GetLength(), os::CP_ACP); }

// Creates the file and writes each chunk with a call of its own. A file
// whose text could not be written whole is removed again: a cut link or
// entry would only confuse the shell or the launcher.
bool writeChunks(PlatformServices& services, const CString& path, const std::vector<std::string>& chunks) {
  FileHandleValue file = services.createFileForWrite(path);
  if (file == os::INVALID_HANDLE_VALUE) return false;
  bool written = true;
  for (const std::string& chunk : chunks) {
    auto size = static_cast<uint32_t>(chunk.size());
    if (services.writeFile(file, chunk.data(), size) != size) {
      written = false;
      break;
    }
  }
  // closeFile stands first so that the handle is closed after a failed write too, and before the
  // file is deleted. A failed close counts as a failed write.
  if (services.closeFile(file) && written) return true;
  services.deleteFile(path);
  return false;
}

}  // namespace

bool writeShortcutFile(PlatformServices& services, const ShortcutPlacement& shortcut, const CString& folder,
                       const CString& target) {
  if (shortcut.name().IsEmpty() || hasSeparator(shortcut.name())) return false;
  std::string narrowTarget = narrowOf(target);
  // An empty result for a target that is not empty means the conversion failed; going on would
  // write a link to nothing, 2#"".
  if (narrowTarget.empty() && !target.IsEmpty()) return false;
  // The number counts the narrowed bytes and the two quotes: \App\a.exe has 10, which gives
  // 12#"\App\a.exe".
  std::string text = std::to_string(narrowTarget.size() + 2) + "#\"" + narrowTarget + "\"";
  return writeChunks(services, linkPath(shortcut, folder), {text});
}

bool deleteShortcutFile(PlatformServices& services, const ShortcutPlacement& shortcut, const CString& folder) {
  if (shortcut.name().IsEmpty()) return false;
  CString path = linkPath(shortcut, folder);
  return services.pathExists(path, nullptr) && services.deleteFile(path);
}

CString launcherEntryPath(const CString& shortcutName) {
  CString name = shortcutName;
  // "My App" gives /FlashVol2/INI/My_App.ini; "My_App" gives the same path, so the two names share
  // one entry.
  name.Replace(u' ', u'_');
  return kLauncherFolder + name + u".ini";
}

bool writeLauncherEntry(PlatformServices& services, const CString& shortcutName, const CString& target,
                        bool endNotification) {
  if (shortcutName.IsEmpty() || hasSeparator(shortcutName)) return false;
  const std::string kLineEnd = "\r\n";
  // Each line becomes a write of its own. view_name keeps the blanks that the file name has
  // replaced.
  std::vector<std::string> lines = {
      "[Launcher]",
      "view_name=" + narrowOf(shortcutName),
      "exe_path=" + narrowOf(target),
      endNotification ? "end_notification=ON" : "end_notification=OFF",
      "display_order = 2",
      "full_screen=ON",
  };
  for (std::string& line : lines) line += kLineEnd;
  return writeChunks(services, launcherEntryPath(shortcutName), lines);
}

bool deleteLauncherEntry(PlatformServices& services, const ShortcutPlacement& shortcut) {
  if (shortcut.name().IsEmpty()) return false;
  CString path = launcherEntryPath(shortcut.name());
  return services.pathExists(path, nullptr) && services.deleteFile(path);
}

bool createDeviceShortcuts(PlatformServices& services, const ShortcutPlacement& shortcut, const CString& target) {
  int32_t type = deviceTypeOf(services);
  // end_notification is ON for kDeviceTsTstolvex and OFF for the other two controller types.
  if (isTotalStationController(type)) return writeLauncherEntry(services, shortcut.name(), target, type == kDeviceTsTstolvex);
  bool all = true;
  // The write stands before "&& all", so a failure at one place does not keep the next from being
  // tried; the answer stays false.
  for (Place place : placesOf(type, shortcut)) all = writeAt(services, place, shortcut, target) && all;
  return all;
}

bool removeDeviceShortcuts(PlatformServices& services, const ShortcutPlacement& shortcut) {
  int32_t type = deviceTypeOf(services);
  if (isTotalStationController(type)) return deleteLauncherEntry(services, shortcut);
  if (type == kDeviceLqv1) {
    // Its links go to the start menu; the programs menu is cleaned as well,
    // and that deletion gives the answer.
    deleteAt(services, Place::kStartMenu, shortcut);
    return deleteAt(services, Place::kProgramsMenu, shortcut);
  }
  bool all = true;
  // A link missing at one place makes the answer false, yet the remaining places are still
  // cleaned.
  for (Place place : placesOf(type, shortcut)) all = deleteAt(services, place, shortcut) && all;
  return all;
}

}  // namespace zet::platform

/*
 * Turns the text of "device.ini" into a DeviceProfile and keeps the latest result in a cache
 * shared by the whole process. Each entry that is found and readable overwrites a default, so a
 * missing file or a bad number still gives a usable profile. deviceProfile compares the root's
 * generation and the file's state with those of the cached profile on each call, and parses again
 * only when one differs. Callers get a shared pointer to a constant profile, which stays valid
 * after the cache moves on to a newer one.
 */
#include "os/device/profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <mutex>

#include "os/device/device_path.h"
#include "os/device/device_root.h"
#include "os/device/device_text.h"
#include "os/device/ini_reader.h"
#include "os/wide_text.h"

namespace zet::os {
namespace {

constexpr char kProfileName[] = "device.ini";

// The fixed folders of a Windows Mobile device, by CSIDL number.
const std::map<int, std::u16string>& defaultSpecialFolders() {
  static const std::map<int, std::u16string> folders{
      {0x02, u"\\Windows\\Start Menu\\Programs"},
      {0x05, u"\\My Documents"},
      {0x06, u"\\Windows\\Favorites"},
      {0x07, u"\\Windows\\StartUp"},
      {0x08, u"\\Windows\\Recent"},
      {0x0B, u"\\Windows\\Start Menu"},
      {0x0D, u"\\My Documents\\My Music"},
      {0x0E, u"\\My Documents\\My Videos"},
      {0x10, u"\\Windows\\Desktop"},
      {0x14, u"\\Windows\\Fonts"},
      {0x15, u"\\Windows\\Templates"},
      {0x1A, u"\\Application Data"},
      {0x24, u"\\Windows"},
      {0x26, u"\\Program Files"},
      {0x27, u"\\My Documents\\My Pictures"},
  };
  return folders;
}

// Reads a whole number into `value`; false, leaving it alone, when the
// profile gives a text that is no number `value` can hold (a negative one,
// one too large).
template <class T>
bool readNumber(const IniReader& ini, const char16_t* section, const char16_t* key, T& value) {
  // A missing or empty entry counts as success and leaves the default; false is kept for text that
  // was written but cannot be used.
  const std::u16string* text = ini.find(section, key);
  if (!text || text->empty()) return true;
  const char16_t* end = nullptr;
  errno = 0;
  const int64_t number = parseInteger(text->c_str(), &end, 0);
  // Text left after the number is refused, so "240px" fails. The upper limit follows the type:
  // 3000000000 fits the uint32_t of TotalPhysical but not the int32_t of Dpi.
  if (*end != 0 || errno == ERANGE || number < 0 ||
      static_cast<uint64_t>(number) > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
    return false;
  }
  value = static_cast<T>(number);
  return true;
}

// A side of the screen; its text as written in `unread` when it is no number of pixels.
void readScreenSide(const IniReader& ini, const char16_t* key, int32_t& pixels, std::u16string& unread) {
  // The dereference relies on readNumber returning false only after it has found the entry, so the
  // second lookup finds it too.
  if (!readNumber(ini, u"Screen", key, pixels)) unread = *ini.find(u"Screen", key);
}

// Unlike a number, a text that is present but empty replaces the default.
void readText(const IniReader& ini, const char16_t* section, const char16_t* key, std::u16string& value) {
  if (const std::u16string* text = ini.find(section, key)) value = *text;
}

void readVersion(const IniReader& ini, DeviceProfile& profile) {
  const std::u16string* text = ini.find(u"System", u"Version");
  if (!text) return;
  // The parts are filled from left to right and reading stops at the first one without digits.
  // "6.1" sets major and minor and leaves the build at its default of 1235.
  uint32_t* parts[] = {&profile.osMajor, &profile.osMinor, &profile.osBuild};
  const char16_t* p = text->c_str();
  for (uint32_t* part : parts) {
    const char16_t* end = nullptr;
    int64_t number = parseInteger(p, &end, 10);
    if (end == p) break;
    *part = static_cast<uint32_t>(number);
    p = *end == u'.' ? end + 1 : end;
  }
}

// The language id as a settings dialog shows it: decimal, or hexadecimal
// with "0x" ("0x0407"); a leading zero does not make it octal.
void readLanguage(const IniReader& ini, DeviceProfile& profile) {
  // The keys are tried in this order and the first one with text decides, even when its text is no
  // valid id; the default then stays and the later keys are not consulted.
  for (const char16_t* key : {u"UILanguage", u"Language", u"LCID", u"LocaleId"}) {
    const std::u16string* text = ini.find(u"System", key);
    if (!text || text->empty()) continue;
    // More than two characters are required, so a bare "0x" is read as decimal, stops at the "x"
    // and is refused below.
    const bool hex = text->size() > 2 && (*text)[0] == u'0' && ((*text)[1] == u'x' || (*text)[1] == u'X');
    const char16_t* end = nullptr;
    // The prefix is skipped by hand and the base is given outright: "0x0407" gives 1031, while
    // "0409" gives 409.
    const int64_t id = parseInteger(text->c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (*end == 0 && id > 0 && id <= 0xFFFFFFFF) profile.uiLanguage = static_cast<uint32_t>(id);
    return;
  }
}

// Splits at semicolons, trims blanks around each item and drops empty ones: "Storage Card; ;SD
// Card" gives two items. An empty text gives none, so an empty Cards entry describes a device
// without cards.
std::vector<std::u16string> splitList(const std::u16string& text) {
  std::vector<std::u16string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(u';', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string item = text.substr(start, end - start);
    while (!item.empty() && isBlankUnit(item.back())) item.pop_back();
    while (!item.empty() && isBlankUnit(item.front())) item.erase(item.begin());
    if (!item.empty()) items.push_back(item);
    start = end + 1;
  }
  return items;
}

// "<result> [<hex byte> ...]"
bool parseExport(const std::u16string& name, const std::u16string& text, LibraryExport& result) {
  result.name = name;
  const char16_t* p = text.c_str();
  const char16_t* end = nullptr;
  // The result is the first number and is required. "0 01 FF" gives the result 0 and the bytes 1
  // and 255.
  result.result = static_cast<uint32_t>(parseInteger(p, &end, 0));
  if (end == p) return false;
  for (p = end; *p;) {
    if (isBlankUnit(*p)) {
      ++p;
      continue;
    }
    int64_t byte = parseInteger(p, &end, 16);
    // Without the check that something was consumed, text that is no number would keep the loop at
    // the same place forever. A value such as "100" is 256 in hexadecimal and does not fit a byte.
    if (end == p || byte < 0 || byte > 0xFF) return false;
    result.bytes.push_back(static_cast<uint8_t>(byte));
    p = end;
  }
  return true;
}

// What the profile's lines say; what they do not say keeps its default.
DeviceProfile readProfile(const IniReader& ini) {
  DeviceProfile profile;
  // The fixed folders go in first, so that the [Folders] entries read further down can replace
  // them or add others.
  profile.specialFolders = defaultSpecialFolders();
  readVersion(ini, profile);
  readText(ini, u"System", u"PlatformType", profile.platformType);
  readText(ini, u"System", u"OemInfo", profile.oemInfo);
  readLanguage(ini, profile);
  readScreenSide(ini, u"Width", profile.screenWidth, profile.unreadScreenWidth);
  readScreenSide(ini, u"Height", profile.screenHeight, profile.unreadScreenHeight);
  // The answer of readNumber is ignored from here on: an unreadable figure silently keeps its
  // default, and only the screen sides remember the text that failed.
  readNumber(ini, u"Screen", u"Dpi", profile.dpi);
  readNumber(ini, u"Memory", u"Load", profile.memoryLoad);
  readNumber(ini, u"Memory", u"TotalPhysical", profile.totalPhysical);
  readNumber(ini, u"Memory", u"AvailablePhysical", profile.availablePhysical);
  readNumber(ini, u"Memory", u"TotalVirtual", profile.totalVirtual);
  readNumber(ini, u"Memory", u"AvailableVirtual", profile.availableVirtual);
  if (const std::u16string* cards = ini.find(u"Storage", u"Cards")) profile.storageCards = splitList(*cards);
  // One figure is enough to report the profile's numbers instead of the host's. With
  // FreeBytes=1000 alone, the total starts at 0 and is raised to 1000 below, so free space never
  // exceeds the total.
  if (ini.find(u"Storage", u"FreeBytes") || ini.find(u"Storage", u"TotalBytes")) {
    profile.hasDiskFigures = true;
    readNumber(ini, u"Storage", u"FreeBytes", profile.freeBytes);
    readNumber(ini, u"Storage", u"TotalBytes", profile.totalBytes);
    if (profile.totalBytes < profile.freeBytes) profile.totalBytes = profile.freeBytes;
  }
  for (const auto& entry : ini.entries(u"Folders")) {
    const char16_t* end = nullptr;
    int64_t id = parseInteger(entry.first.c_str(), &end, 0);
    // The whole key must be a number; the second test refuses an empty key, where the end is
    // reached without reading a digit.
    if (*end == 0 && end != entry.first.c_str()) profile.specialFolders[static_cast<int>(id)] = entry.second;
  }
  const std::u16string libraryPrefix = u"library ";
  for (const auto& section : ini.sections()) {
    std::u16string name = lowerName(section);
    if (name.compare(0, libraryPrefix.size(), libraryPrefix) != 0) continue;
    // The prefix is compared in lower case and cut off, so "Library XDAPI.dll" is stored under
    // "xdapi.dll". The library gets its entry even when none of its exports can be read.
    auto& exports = profile.libraries[name.substr(libraryPrefix.size())];
    for (const auto& entry : ini.entries(section)) {
      LibraryExport answer;
      // A malformed line drops that export alone; the partly filled answer is discarded and the
      // others are kept.
      if (parseExport(entry.first, entry.second, answer)) exports.push_back(std::move(answer));
    }
  }
  return profile;
}

// The last profile together with what it was read from. `existed` is kept apart from `status`
// because a missing file has no state to compare. The fields are read and written under `mutex`.
struct ProfileCache {
  std::mutex mutex;
  std::shared_ptr<const DeviceProfile> profile;
  uint64_t generation = 0;
  struct stat status {};
  bool existed = false;
};

}  // namespace

// Works on the given text alone and neither reads nor changes the cache.
DeviceProfile parseDeviceProfile(const std::string& text) {
  IniReader ini;
  ini.parse(text);
  return readProfile(ini);
}

std::shared_ptr<const DeviceProfile> deviceProfile() {
  // Never destroyed: a static object's destructor may still ask at exit.
  static ProfileCache& cache = *new ProfileCache;
  std::string path = deviceStateFolder() + "/" + kProfileName;
  uint64_t generation = deviceRootGeneration();
  struct stat status {};
  // The state is taken before the file is read. A write that lands in between is then compared
  // with the older state on the next call instead of passing for the one already read.
  bool exists = stat(path.c_str(), &status) == 0;
  std::lock_guard<std::mutex> lock(cache.mutex);
  // The generation counts too, because a change of root can point to another file. When the file
  // was missing before and still is, there is no state to compare and the cached defaults are used
  // again.
  bool unchanged = cache.profile && cache.generation == generation && cache.existed == exists &&
                   (!exists || sameFileState(cache.status, status));
  if (!unchanged) {
    IniReader ini;
    ini.loadFile(path);  // a missing profile is a generic device
    cache.profile = std::make_shared<const DeviceProfile>(readProfile(ini));
    cache.generation = generation;
    cache.status = status;
    cache.existed = exists;
  }
  return cache.profile;
}

bool isStorageCardName(std::u16string_view name) {
  // Holding the pointer keeps the list alive during the loop, even if another thread replaces the
  // cached profile meanwhile.
  auto profile = deviceProfile();
  for (const auto& card : profile->storageCards) {
    if (sameNameNoCase(card, name)) return true;
  }
  return false;
}

}  // namespace zet::os

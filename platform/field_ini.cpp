/*
 * Holds the settings of one INI file in memory and lets callers reach them by number instead of by
 * section and key. Setters turn the value into text and pass through store(), which changes the
 * model, saves if asked and then tells the listeners; getters look up the key and hand a default
 * to the INI reader. The constructor loads the file and the destructor saves it, so a change
 * stored without saving is normally written then. A file that has content but could not be loaded
 * blocks saving until a later load clears that state.
 */
#include "platform/field_ini.h"

#include <algorithm>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "core/text_utils.h"
#include "os/device/files.h"
#include "os/device/handle.h"
#include "platform/app_identity.h"
#include "platform/ini_values.h"

namespace zet::platform {
namespace {

// Ties an id to its place in the file. Two ids may name the same key: 12 and 13 both stand for
// UserInterfaceScale, so setting one changes what the other reads.
struct SettingKey {
  int32_t id;
  const char16_t* section;
  const char16_t* key;
};

constexpr char16_t kComm[] = u"Comm";
constexpr char16_t kWindows[] = u"Windows";
constexpr char16_t kDontAsk[] = u"DontAsk";
constexpr char16_t kSettings[] = u"Settings";

// In ascending id order.
constexpr SettingKey kSettingKeys[] = {
    {1, kComm, u"LastCtrlerPortGps"},
    {2, kSettings, u"MenuType"},
    {3, kSettings, u"MenuDispType"},
    {4, kComm, u"LastCtrlerPortTs"},
    {5, kSettings, u"BoldFont"},
    {6, kSettings, u"ShowStrings"},
    {8, kSettings, u"CtrlerBaudGps"},
    {9, kSettings, u"CtrlerBaudTs"},
    {10, kSettings, u"StakeIncPtBy"},
    {11, kSettings, u"RangeDelimiter"},
    {12, kSettings, u"UserInterfaceScale"},
    {13, kSettings, u"UserInterfaceScale"},
    {14, kSettings, u"MapButtonsScale"},
    {15, kSettings, u"UiTextScale"},
    {2001, kComm, u"BtTs"},
    {2002, kSettings, u"CtrlerDelimTs"},
    {2003, kSettings, u"StkAutoAdv"},
    {2004, kComm, u"DebugComms"},
    {2005, kComm, u"BtPortGps"},
    {2006, kComm, u"BtPortOptical"},
    {2007, kComm, u"ExternalRcv"},
    {2008, kComm, u"ExternalRcvPort"},
    {2011, kSettings, u"EstimateScale"},
    {2012, kSettings, u"UseCalculatedScale"},
    {2013, kSettings, u"3DResect"},
    {2014, kSettings, u"3DResectMethod"},
    {2015, kSettings, u"BasicResectVert"},
    {2016, kSettings, u"UseDefaultMeasurmentAccuracies"},
    {2017, kSettings, u"DistanceError"},
    {2018, kSettings, u"DistancePPM"},
    {2019, kSettings, u"HorizontalError"},
    {2020, kSettings, u"VerticalError"},
    {2021, kSettings, u"MenuVal"},
    {2022, kSettings, u"NtripVal"},
    {2023, kSettings, u"SoftKeyboard"},
    {2024, kSettings, u"QwertyKeyboard"},
    {2025, kSettings, u"KeyboardCapslock"},
    {2026, kSettings, u"KeyboardSet"},
    {2027, kSettings, u"ColorScheme"},
    {2028, kSettings, u"FullScreen"},
    {2029, kSettings, u"PortLogging"},
    {2030, kComm, u"SerialPortGps"},
    {2031, kComm, u"SerialPortOptical"},
    {2032, kWindows, u"MainWindow_1"},
    {2033, kWindows, u"MainWindow_2"},
    {2034, kWindows, u"MainWindow_3"},
    {2035, kWindows, u"MainWindow_4"},
    {2036, kComm, u"BtPort2PC"},
    {2037, kSettings, u"ShowGeoTagCoord"},
    {2038, kSettings, u"ShowGeoTagCompass"},
    {2039, kSettings, u"ShowGeoTagCompassClbr"},
    {2040, kSettings, u"EnableRoboticArrowKeyControl"},
    {2041, kSettings, u"EnableVirtualJoystickControl"},
    {2043, kSettings, u"EnableSetup3DXC"},
    {2044, kSettings, u"ManualEntry"},
    {2045, kSettings, u"LastFirmwareCheck2"},
    {2046, kSettings, u"AllNtripMps"},
    {2047, kSettings, u"MapFontSize"},
    {2048, kSettings, u"MapFontType"},
    {2049, kSettings, u"MapFontItalic"},
    {2050, kSettings, u"MapLabelsFontSize"},
    {2051, kSettings, u"MapLabelsFontType"},
    {2052, kSettings, u"MapLabelsFontItalic"},
    {2053, kDontAsk, u"WiFiDriverSettings"},
    {2054, kSettings, u"lng"},
    {2055, kSettings, u"lng_from_installer"},
    {2056, kSettings, u"lng_zip_size"},
    {2057, kSettings, u"CustomMyDocFolder"},
    {2058, kSettings, u"enterprise_inbox_id"},
    {2059, kSettings, u"enterprise_project_id"},
    {2060, kSettings, u"enterprise_history"},
    {2061, kSettings, u"ptlist_sort_order"},
    {2062, kSettings, u"ptlist_sort_asc"},
    {2063, kSettings, u"MapBackgroundType"},
    {2064, kSettings, u"MapLabelNameType"},
    {2065, kSettings, u"PromptForObsSettingsInBS"},
    {2066, kSettings, u"PromptForObsSettingsInSets"},
    {2067, kSettings, u"PromptForPredefinedPoints"},
    {2068, kDontAsk, u"3DXCResect"},
    {2069, kDontAsk, u"BimScanLenseCap"},
    {2070, kSettings, u"ShowMapZoomButtons"},
    {2071, kSettings, u"ShowMapLayersButton"},
    {2072, kSettings, u"ShowMapPointsButton"},
    {2073, kSettings, u"ShowMapTopoButton"},
    {2074, kSettings, u"ShowLiveVideoButtons"},
    {2075, kSettings, u"RoadPointsNumbering"},
    {2076, kSettings, u"CableLocatorPortLogging"},
    {2077, kSettings, u"Terminology"},
    {2078, kSettings, u"UseSmartGlasses"},
    {2079, kSettings, u"ModelSmartGlasses"},
    {2080, kSettings, u"ConnectionTypeSmartGlasses"},
    {2081, kSettings, u"ThemeSmartGlasses"},
    {2082, kSettings, u"ConnectToLastSmartGlasses"},
    {2083, kSettings, u"ConnectAtStartupSmartGlasses"},
    {2084, kSettings, u"StakeReportTitle"},
    {2085, kSettings, u"StakeReportLogoImageFileName"},
    {2086, kSettings, u"FieldReportTitle"},
};

// What listeners get for a real number: the device's conversion, which
// saturates instead of wrapping.
uint32_t unsignedOfDouble(double value) {
  // Written as a negated test so that NaN, which is not greater than anything, gives 0 like zero
  // and negative numbers.
  if (!(value > 0)) return 0;
  // Must come before the cast: converting a double beyond the range of uint32_t is undefined in
  // C++. 5000000000.0 gives 0xFFFFFFFF, 3.9 gives 3.
  if (value >= 4294967295.0) return 0xFFFFFFFF;
  return static_cast<uint32_t>(value);
}

// Something is there that a load should have read.
bool fileHasContent(const CString& path) {
  os::Handle file = os::createFile(path, 0, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, os::OPEN_EXISTING, 0);
  if (file == os::INVALID_HANDLE_VALUE) {
    // A file that exists but cannot be opened has content as far as we know.
    return os::getFileAttributes(path) != os::INVALID_FILE_ATTRIBUTES;
  }
  uint32_t high = 0;
  uint32_t low = os::getFileSize(file, &high);
  os::closeHandle(file);
  // Both halves count: a file of exactly 4 GiB has a low half of 0 and a high half of 1.
  return low != 0 || high != 0;
}

// Reads the value of an id that has a key with `read` (section, key).
template <class T, class Read>
bool readSetting(int32_t id, T& value, Read read) {
  // True says that the id is known, not that the file holds the key; the reader is given the
  // default for a missing one. For an unknown id the value is left untouched, without the default.
  CString section, key;
  if (!fieldSettingKey(id, section, key)) return false;
  value = read(section, key);
  return true;
}

// The value read, unless it is missing or the "not set" mark.
template <class T>
bool takeIfSet(bool found, const T& read, const T& mark, T& value) {
  // The getters fail for an unknown id only, so a missing key is recognised by the mark coming
  // back as the default. A stored value equal to the mark therefore counts as not set.
  if (!found || read == mark) return false;
  value = read;
  return true;
}

}  // namespace

bool fieldSettingKey(int32_t id, CString& section, CString& key) {
  // The binary search needs the table in ascending id order. It stops at the first id not below
  // the wanted one, hence the second test: 7 stops at entry 8 and is refused.
  auto found = std::lower_bound(std::begin(kSettingKeys), std::end(kSettingKeys), id,
                                [](const SettingKey& entry, int32_t wanted) { return entry.id < wanted; });
  if (found == std::end(kSettingKeys) || found->id != id) return false;
  section = found->section;
  key = found->key;
  return true;
}

FieldIni& FieldIni::instance() {
  // Built at the first call and destroyed at the normal end of the process, which saves it once
  // more.
  static FieldIni settings(getLayoutFolder() + u"/TARVEN_Field.ini");
  return settings;
}

FieldIni::FieldIni(const CString& path) : path_(path), encoding_(core::kTextUtf8) { load(); }

FieldIni::~FieldIni() { save(); }

bool FieldIni::load() {
  if (path_.IsEmpty()) return false;
  uint32_t encoding = encoding_;
  bool loaded = model_.load(path_, encoding);
  if (loaded) encoding_ = encoding;
  // A missing or empty file is not unreadable, so a first save may create it. For a file with
  // content the flag makes save() refuse, as writing the model would replace settings that were
  // not read.
  unreadable_ = !loaded && fileHasContent(path_);
  if (unreadable_) core::logWide(u"Cannot read the settings file %s; it will not be written", path_);
  return loaded;
}

// An empty path means reading the present file again. A new path starts from UTF-8, not from the
// encoding found in the previous file.
bool FieldIni::reload(const CString& path) {
  if (!path.IsEmpty()) {
    path_ = path;
    encoding_ = core::kTextUtf8;
  }
  return load();
}

bool FieldIni::save() {
  if (unreadable_ || path_.IsEmpty()) return false;
  // Written as UTF-8, whichever encoding load() found.
  return model_.save(path_, core::kTextUtf8);
}

// True means the id is known and the value went to the model; the result of the save is not passed
// on. The listeners come last, so one that reads the setting back finds the new value. They are
// told even if the value is the same as before.
bool FieldIni::store(int32_t id, const CString& text, uint32_t notified, bool save) {
  CString section, key;
  if (!fieldSettingKey(id, section, key)) return false;
  model_.setValue(section, key, text);
  if (save) this->save();
  // A listener may remove itself while it is told.
  std::vector<std::shared_ptr<SettingsListener>> live;
  // Listeners are held weakly, so their owners must keep them alive. Those already destroyed are
  // skipped, and the strong references in live hold the others until they have been told; one
  // removed meanwhile is still told in this round.
  for (const auto& listener : listeners_)
    if (auto held = listener.lock()) live.push_back(held);
  for (const auto& listener : live) listener->onSettingChanged(id, notified, save);
  return true;
}

bool FieldIni::setUnsigned(int32_t id, uint32_t value, bool save) {
  return store(id, CString::Formatted(u"%u", value), value, save);
}

bool FieldIni::getUnsigned(int32_t id, uint32_t& value, uint32_t defaultValue) {
  return readSetting(id, value, [&](const CString& section, const CString& key) {
    return readIniUnsigned(model_, section, key, defaultValue);
  });
}

// Zero is the mark here, so a stored 0 is reported as not set and value keeps what it had.
bool FieldIni::getUnsignedIfSet(int32_t id, uint32_t& value) {
  uint32_t read = 0;
  return takeIfSet(getUnsigned(id, read, 0), read, 0u, value);
}

// Listeners get the value as unsigned: -1 arrives as 4294967295.
bool FieldIni::setInt(int32_t id, int32_t value, bool save) {
  return store(id, CString::Formatted(u"%d", value), static_cast<uint32_t>(value), save);
}

bool FieldIni::getInt(int32_t id, int32_t& value, int32_t defaultValue) {
  return readSetting(id, value, [&](const CString& section, const CString& key) {
    return model_.getInt(section, key, defaultValue);
  });
}

bool FieldIni::getIntIfSet(int32_t id, int32_t& value) {
  int32_t read = kNotSetInt;
  return takeIfSet(getInt(id, read, kNotSetInt), read, kNotSetInt, value);
}

// Listeners get the low 32 bits: 4294967297 arrives as 1, while the text is made from the whole
// number.
bool FieldIni::setInt64(int32_t id, int64_t value, bool save) {
  return store(id, CString::Formatted(u"%I64d", value), static_cast<uint32_t>(value), save);
}

bool FieldIni::getInt64(int32_t id, int64_t& value, int64_t defaultValue) {
  return readSetting(id, value, [&](const CString& section, const CString& key) {
    return readIniInt64(model_, section, key, defaultValue);
  });
}

bool FieldIni::getInt64IfSet(int32_t id, int64_t& value) {
  int64_t read = kNotSetInt64;
  return takeIfSet(getInt64(id, read, kNotSetInt64), read, kNotSetInt64, value);
}

// Listeners get a clamped number without its fraction: -2.5 arrives as 0, 2.5 as 2. They must read
// the setting for the real value.
bool FieldIni::setDouble(int32_t id, double value, bool save) {
  return store(id, core::formatDouble(value), unsignedOfDouble(value), save);
}

bool FieldIni::getDouble(int32_t id, double& value, double defaultValue) {
  return readSetting(id, value, [&](const CString& section, const CString& key) {
    return readIniDouble(model_, section, key, defaultValue);
  });
}

bool FieldIni::getDoubleIfSet(int32_t id, double& value) {
  double read = kNotSetDouble;
  return takeIfSet(getDouble(id, read, kNotSetDouble), read, kNotSetDouble, value);
}

// The notified number is 0 whatever the text, so listeners must read the setting to learn it.
bool FieldIni::setString(int32_t id, const CString& value, bool save) { return store(id, value, 0, save); }

bool FieldIni::getString(int32_t id, CString& value, const CString& defaultValue) {
  return readSetting(id, value, [&](const CString& section, const CString& key) {
    return readIniString(model_, section, key, defaultValue);
  });
}

bool FieldIni::getStringIfSet(int32_t id, CString& value) {
  CString read;
  return takeIfSet(getString(id, read, kNotSetText), read, CString(kNotSetText), value);
}

// Unlike store(), this tells no listener. True means the id is known, whether or not the key was
// there.
bool FieldIni::removeValue(int32_t id, bool save) {
  CString section, key;
  if (!fieldSettingKey(id, section, key)) return false;
  model_.removeValue(section, key);
  if (save) this->save();
  return true;
}

void FieldIni::addListener(const std::shared_ptr<SettingsListener>& listener) { listeners_.insert(listener); }

void FieldIni::removeListener(const std::shared_ptr<SettingsListener>& listener) { listeners_.erase(listener); }

}  // namespace zet::platform

/*
 * Fills a DebugOptions from an INI file by walking tables that tie a section and key to a member
 * of the struct. instance() calls read() once for the process, read() loads the file and hands it
 * to fromIni(), and fromIni() runs through one table per value type. The defaults are the member
 * initialisers in the header, so the tables carry none. Two things fall outside the tables: the
 * check on the client address and the numbered host start-up texts.
 */
#include "platform/debug_options.h"

#include <boost/regex.hpp>

#include "core/app_paths.h"
#include "core/ini_file.h"
#include "core/text_traits.h"
#include "os/device/files.h"
#include "platform/ini_values.h"

namespace zet::platform {
namespace {

constexpr char16_t kSettings[] = u"Settings";
constexpr char16_t kExcavator[] = u"ExcavatorDimensions";

// One table row. The pointer to member lets a single loop fill many fields, and T ties the row to
// the field's type, so a member listed in a table of another type does not compile.
template <class T>
struct Key {
  const char16_t* section;
  const char16_t* key;
  T DebugOptions::*field;
};

// A new truth option needs a member with its default in the header and a row here; without the row
// it keeps its default whatever the file says. The lookup uses the key text, not the member name,
// so changing a key's spelling here changes which files it fits.
const Key<bool> kTruthKeys[] = {
    {kSettings, u"PP", &DebugOptions::pp},
    {kSettings, u"AvgStat", &DebugOptions::avgStat},
    {kSettings, u"BuiltinRtkAveraging", &DebugOptions::builtinRtkAveraging},
    {kSettings, u"SwitchingScreens", &DebugOptions::switchingScreens},
    {kSettings, u"HarlenGps", &DebugOptions::harlenGps},
    {kSettings, u"SkinDemo", &DebugOptions::skinDemo},
    {kSettings, u"NoSmoothing", &DebugOptions::noSmoothing},
    {kSettings, u"IntegratedBTX", &DebugOptions::integratedBtx},
    {kSettings, u"Hybrid", &DebugOptions::hybrid},
    {kSettings, u"DrapeMode", &DebugOptions::drapeMode},
    {kSettings, u"ShowVideoInfo", &DebugOptions::showVideoInfo},
    {kSettings, u"LogVideoTime", &DebugOptions::logVideoTime},
    {kSettings, u"Drovak.WiFi.B.dhcp", &DebugOptions::drovakWiFiBDhcp},
    {kSettings, u"NoTiltFilter", &DebugOptions::noTiltFilter},
    {kSettings, u"AdjustSystemTime", &DebugOptions::adjustSystemTime},
    {kSettings, u"EnableTiltFunctionality", &DebugOptions::enableTiltFunctionality},
    {kSettings, u"PreventRtcmCt", &DebugOptions::preventRtcmCt},
    {kSettings, u"ShowBIMMenu", &DebugOptions::showBimMenu},
    {kSettings, u"ShowKZ50i", &DebugOptions::showKz50i},
    {kSettings, u"ShowKQ40iExternalLink", &DebugOptions::showKq40iExternalLink},
    {kSettings, u"LRemoteDebugging", &DebugOptions::lRemoteDebugging},
    {kSettings, u"ShowQZ+", &DebugOptions::showQzPlus},
    {kSettings, u"UseQZ+", &DebugOptions::useQzPlus},
    {kSettings, u"SubtleTiltFiltering", &DebugOptions::subtleTiltFiltering},
    {kSettings, u"pingGGA", &DebugOptions::pingGga},
    {kSettings, u"SilentMode", &DebugOptions::silentMode},
    {kSettings, u"ManualRecompute", &DebugOptions::manualRecompute},
    {kSettings, u"LogEQCData", &DebugOptions::logEqcData},
    {kSettings, u"HideBimStation", &DebugOptions::hideBimStation},
    {kSettings, u"PppSbasAssistance", &DebugOptions::pppSbasAssistance},
    {kSettings, u"ExtendedNetworkLogging", &DebugOptions::extendedNetworkLogging},
    {kSettings, u"RequestsLogging", &DebugOptions::requestsLogging},
    {kSettings, u"LiveVideo", &DebugOptions::liveVideo},
    {kSettings, u"ShowVelbrinParameters", &DebugOptions::showVelbrinParameters},
    {kSettings, u"ShowAllRadioPorts", &DebugOptions::showAllRadioPorts},
    {kSettings, u"AlwaysShowSerialCable", &DebugOptions::alwaysShowSerialCable},
    {kSettings, u"disableA1", &DebugOptions::disableA1},
    {kSettings, u"MachineControl", &DebugOptions::machineControl},
    {kSettings, u"AttitudeScreenDemo", &DebugOptions::attitudeScreenDemo},
    {kSettings, u"JapaneseMode", &DebugOptions::japaneseMode},
    {kSettings, u"CombineDesingAndAsbuilt", &DebugOptions::combineDesignAndAsbuilt},
};

// The fallbacks differ between rows: drovakWiFiASecurity starts at 0xFFFFFFFF, the others at 0.
const Key<uint32_t> kUnsignedKeys[] = {
    {kSettings, u"SerialPortGps", &DebugOptions::serialPortGps},
    {kSettings, u"BaudRate", &DebugOptions::baudRate},
    {kSettings, u"SerialPortOptical", &DebugOptions::serialPortOptical},
    {kSettings, u"Drovak.WiFi.A.channel", &DebugOptions::drovakWiFiAChannel},
    {kSettings, u"Drovak.WiFi.A.security", &DebugOptions::drovakWiFiASecurity},
    {kSettings, u"Drovak.WiFi.B.security", &DebugOptions::drovakWiFiBSecurity},
    {kSettings, u"EqcAvgInterval", &DebugOptions::eqcAvgInterval},
    {kSettings, u"BtlkDiscoveryTimeout", &DebugOptions::btlkDiscoveryTimeout},
};

// Without their keys these stay at 4.0 and 0.08.
const Key<double> kRealKeys[] = {
    {kSettings, u"Rtk3PDOP", &DebugOptions::rtk3Pdop},
    {kSettings, u"DrapeMode.distance", &DebugOptions::drapeModeDistance},
};

// Of these only mcBucketFile has a default that is not empty. The value read for qzPlusClientIp is
// checked again in fromIni().
const Key<CString> kTextKeys[] = {
    {kSettings, u"Drovak.WiFi.A.key", &DebugOptions::drovakWiFiAKey},
    {kSettings, u"Drovak.WiFi.B.ssid", &DebugOptions::drovakWiFiBSsid},
    {kSettings, u"Drovak.WiFi.B.address", &DebugOptions::drovakWiFiBAddress},
    {kSettings, u"Drovak.WiFi.B.mask", &DebugOptions::drovakWiFiBMask},
    {kSettings, u"Drovak.WiFi.B.key", &DebugOptions::drovakWiFiBKey},
    {kSettings, u"QZ+ImageFmt", &DebugOptions::qzPlusImageFmt},
    {kSettings, u"UpdateTestServerInfoXml", &DebugOptions::updateTestServerInfoXml},
    {kSettings, u"UpdateTestServerUpdateDat", &DebugOptions::updateTestServerUpdateDat},
    {kSettings, u"TsWiFiAddress", &DebugOptions::tsWiFiAddress},
    {kSettings, u"TsVideoBluetoothPort", &DebugOptions::tsVideoBluetoothPort},
    {kSettings, u"InternalNmeaPort", &DebugOptions::internalNmeaPort},
    {kSettings, u"RequestsLoggingFilename", &DebugOptions::requestsLoggingFilename},
    {kSettings, u"QZ+ClientIp", &DebugOptions::qzPlusClientIp},
    {kSettings, u"Qz+CameraCalibrationFile", &DebugOptions::qzPlusCameraCalibrationFile},
    {kSettings, u"MCInitScriptPath", &DebugOptions::mcInitScriptPath},
    {kSettings, u"AuxMCInitScriptPath", &DebugOptions::auxMcInitScriptPath},
    {kSettings, u"MCBucketFile", &DebugOptions::mcBucketFile},
};

// The rows come from different sections, which is why each row names its own.
const Key<std::optional<int32_t>> kOptionalIntKeys[] = {
    {u"BLE", u"MinReceivedPacketCountToSendAck", &DebugOptions::minReceivedPacketCountToSendAck},
    {kSettings, u"RosSpinFrequency", &DebugOptions::rosSpinFrequency},
};

// These have no default number: an empty optional lets a caller tell a missing dimension from one
// given as 0.
const Key<std::optional<double>> kOptionalRealKeys[] = {
    {kExcavator, u"BoomPivotHeight", &DebugOptions::boomPivotHeight},
    {kExcavator, u"DeltaBetweenBodyRotationCenterAndBoomPivot",
     &DebugOptions::deltaBetweenBodyRotationCenterAndBoomPivot},
    {kExcavator, u"TracksLength", &DebugOptions::tracksLength},
    {kExcavator, u"BoomLength", &DebugOptions::boomLength},
    {kExcavator, u"StickLength", &DebugOptions::stickLength},
    {kExcavator, u"BucketWidth", &DebugOptions::bucketWidth},
    {kExcavator, u"BucketHeight", &DebugOptions::bucketHeight},
    {kExcavator, u"BucketLength", &DebugOptions::bucketLength},
    {kExcavator, u"BucketVolume", &DebugOptions::bucketVolume},
    {kExcavator, u"ExcavatorAutoTopoRadius", &DebugOptions::excavatorAutoTopoRadius},
    {kExcavator, u"BucketPitchForLoad", &DebugOptions::bucketPitchForLoad},
    {kExcavator, u"BucketPitchForDump", &DebugOptions::bucketPitchForDump},
    {kExcavator, u"LiveSurfaceStepInM", &DebugOptions::liveSurfaceStepInM},
    {kExcavator, u"LiveSurfaceColorRange", &DebugOptions::liveSurfaceColorRange},
};

bool isIpv4Text(const CString& text) {
  // Static, so the pattern is compiled on the first call only.
  static const boost::regex kIpv4(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})");
  return boost::regex_match(core::toUtf8(text.c_str()), kIpv4);
}

}  // namespace

DebugOptions DebugOptions::read(const CString& path) {
  core::IniFile ini;
  uint32_t encoding = 0;
  // A failed load is no error to the caller, who gets the plain defaults.
  DebugOptions options = ini.load(path, encoding) ? fromIni(ini) : DebugOptions();
  // Set last, because the line above replaces the whole struct. It is asked of the file system and
  // not taken from the load, so a file that exists but cannot be loaded gives present = true with
  // every other option at its default.
  options.present = os::getFileAttributes(path) != os::INVALID_FILE_ATTRIBUTES;
  return options;
}

DebugOptions DebugOptions::fromIni(const core::IniFile& ini) {
  DebugOptions options;
  // The member's current value, still its default here, goes in as the fallback. With no "pingGGA"
  // key, for example, pingGga is passed as true and stays true.
  for (const auto& entry : kTruthKeys)
    options.*entry.field = readIniBool(ini, entry.section, entry.key, options.*entry.field);
  for (const auto& entry : kUnsignedKeys)
    options.*entry.field = readIniUnsigned(ini, entry.section, entry.key, options.*entry.field);
  for (const auto& entry : kRealKeys)
    options.*entry.field = readIniDouble(ini, entry.section, entry.key, options.*entry.field);
  for (const auto& entry : kTextKeys)
    options.*entry.field = readIniString(ini, entry.section, entry.key, options.*entry.field);
  // The optional readers take no fallback; their result replaces the member as it is.
  for (const auto& entry : kOptionalIntKeys) options.*entry.field = readIniOptionalInt(ini, entry.section, entry.key);
  for (const auto& entry : kOptionalRealKeys)
    options.*entry.field = readIniOptionalDouble(ini, entry.section, entry.key);

  // Must follow the text loop that fills the member. Text of another form is dropped, so users of
  // the option need only test for empty.
  if (!options.qzPlusClientIp.IsEmpty() && !isIpv4Text(options.qzPlusClientIp)) options.qzPlusClientIp.Empty();
  // The keys are the decimal numbers from 0 without a gap. With "0", "1" and "3" present, the loop
  // stores two texts and stops at 2, so "3" is not read. Order in the vector is the order of the
  // numbers.
  for (int index = 0;; ++index) {
    // The empty fallback makes a missing key look like an empty one, and that is what ends the
    // loop.
    CString text = readIniString(ini, u"HostStartup", CString::Formatted(u"%d", index), CString());
    if (text.IsEmpty()) break;
    options.hostStartup.push_back(core::toUtf8(text.c_str()));
  }
  return options;
}

const DebugOptions& DebugOptions::instance() {
  // A function-local static is initialised once, even when several threads make the first call
  // together. Later edits to the file have no effect until the process restarts, and the returned
  // reference stays valid until static objects are destroyed at exit.
  static const DebugOptions options = read(core::getApplicationFolder() + u"/debug_mode.ini");
  return options;
}

}  // namespace zet::platform

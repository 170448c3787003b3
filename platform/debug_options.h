// Debug options: an optional INI file "debug_mode.ini" beside the
// executable, read once per process. Every key has a default that holds
// when the file, the key or a readable value is missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/cstring.h"

namespace zet::core {
class IniFile;
}

namespace zet::platform {

struct DebugOptions {
  // The process-wide options from the application folder's file, read on
  // the first call.
  static const DebugOptions& instance();
  // The options of the file; the defaults where it does not say otherwise.
  static DebugOptions read(const CString& path);
  // The options a file's text gives, once read.
  static DebugOptions fromIni(const core::IniFile& ini);

  bool present = false;  // the file existed

  // Section "Settings": truth values.
  bool pp = false;
  bool avgStat = false;
  bool builtinRtkAveraging = false;
  bool switchingScreens = false;
  bool harlenGps = false;
  bool skinDemo = false;
  bool noSmoothing = false;
  bool integratedBtx = false;
  bool hybrid = false;
  bool drapeMode = false;
  bool showVideoInfo = false;
  bool logVideoTime = false;
  bool drovakWiFiBDhcp = true;
  bool noTiltFilter = false;
  bool adjustSystemTime = true;
  bool enableTiltFunctionality = false;
  bool preventRtcmCt = false;
  bool showBimMenu = false;
  bool showKz50i = false;
  bool showKq40iExternalLink = false;
  bool lRemoteDebugging = false;
  bool showQzPlus = false;
  bool useQzPlus = false;
  bool subtleTiltFiltering = false;
  bool pingGga = true;
  bool silentMode = false;
  bool manualRecompute = false;
  bool logEqcData = false;
  bool hideBimStation = false;
  bool pppSbasAssistance = false;
  bool extendedNetworkLogging = false;
  bool requestsLogging = false;
  bool liveVideo = false;
  bool showVelbrinParameters = false;
  bool showAllRadioPorts = false;
  bool alwaysShowSerialCable = false;
  bool disableA1 = false;
  bool machineControl = false;
  bool attitudeScreenDemo = true;
  bool japaneseMode = false;
  bool combineDesignAndAsbuilt = true;

  // Unsigned numbers.
  uint32_t serialPortGps = 0;
  uint32_t baudRate = 0;
  uint32_t serialPortOptical = 0;
  uint32_t drovakWiFiAChannel = 0;
  uint32_t drovakWiFiASecurity = 0xFFFFFFFF;
  uint32_t drovakWiFiBSecurity = 0;
  uint32_t eqcAvgInterval = 0;
  uint32_t btlkDiscoveryTimeout = 0;

  // Real numbers.
  double rtk3Pdop = 4.0;
  double drapeModeDistance = 0.08;

  // Texts.
  CString drovakWiFiAKey;
  CString drovakWiFiBSsid;
  CString drovakWiFiBAddress;
  CString drovakWiFiBMask;
  CString drovakWiFiBKey;
  CString qzPlusImageFmt;
  CString updateTestServerInfoXml;
  CString updateTestServerUpdateDat;
  CString tsWiFiAddress;
  CString tsVideoBluetoothPort;
  CString internalNmeaPort;
  CString requestsLoggingFilename;
  CString qzPlusClientIp;  // empty unless it is an IPv4 address
  CString qzPlusCameraCalibrationFile;
  CString mcInitScriptPath;
  CString auxMcInitScriptPath;
  CString mcBucketFile = u"excavator_bucket.x";

  // Section "HostStartup": the texts of keys "0", "1"... up to the first
  // missing or empty one, as UTF-8.
  std::vector<std::string> hostStartup;

  // Optional integers: "BLE" "MinReceivedPacketCountToSendAck", and
  // "Settings" "RosSpinFrequency".
  std::optional<int32_t> minReceivedPacketCountToSendAck;
  std::optional<int32_t> rosSpinFrequency;

  // Section "ExcavatorDimensions".
  std::optional<double> boomPivotHeight;
  std::optional<double> deltaBetweenBodyRotationCenterAndBoomPivot;
  std::optional<double> tracksLength;
  std::optional<double> boomLength;
  std::optional<double> stickLength;
  std::optional<double> bucketWidth;
  std::optional<double> bucketHeight;
  std::optional<double> bucketLength;
  std::optional<double> bucketVolume;
  std::optional<double> excavatorAutoTopoRadius;
  std::optional<double> bucketPitchForLoad;
  std::optional<double> bucketPitchForDump;
  std::optional<double> liveSurfaceStepInM;
  std::optional<double> liveSurfaceColorRange;
};

}  // namespace zet::platform

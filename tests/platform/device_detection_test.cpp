// Device models told apart by their profiles, marker files, registry values
// and libraries, each in a fresh device root.
#include "platform/device_detection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "os/device/files.h"
#include "os/device/registry.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::platform {
namespace {

using test::TempDevice;

// One text value that makeDevice stores through setMachineText before a detector is asked.
struct RegistryText {
  const char16_t* key;
  const char16_t* name;
  const char16_t* text;
};

// One row of the table: what a device is made of and the two answers expected for it.
struct DeviceCase {
  const char* what;
  // Text for the device's profile. Rows that need more, such as a screen size, append it to one of
  // the shared base texts.
  std::string profile;
  // Device paths made as files, or as folders when they end with '\'.
  std::vector<const char16_t*> entries;
  std::vector<RegistryText> registry;
  // The expected platform and model are separate answers and need not agree. The RQ-16 ident, for
  // example, gives kDeviceInvalid as the platform but 2 as the model.
  int32_t platform;
  int32_t model;
};

// The TempDevice must already exist, because the files and registry values go into the device it
// set up. A failing ASSERT here returns from this helper only: the failure is recorded, but the
// caller goes on with a half-made device.
void makeDevice(const TempDevice& device, const DeviceCase& row) {
  device.writeProfile(row.profile);
  for (const char16_t* entry : row.entries) {
    CString path(entry);
    if (path.Right(1) == u"\\") {
      ASSERT_TRUE(makeFolders(path)) << row.what;
    } else {
      ASSERT_TRUE(writeDeviceFile(path, "MZ")) << row.what;
    }
  }
  for (const RegistryText& value : row.registry) setMachineText(value.key, value.name, value.text);
}

// A value under this key turns a PQ17 from kDeviceRq17 into kDeviceRq11.
const char16_t kBluetooth[] = u"Software\\ZET\\Bluetooth\\Driver";
// The maker's name is stored here. It completes the markers of an RQ16 ("Kestra") and is enough by
// itself for kDeviceV22 ("GeoQN").
const char16_t kActiveSync[] = u"Software\\Microsoft\\ActiveSync";

TEST(DeviceDetection, EachModelByItsMarkers) {
  // A Pocket PC on 5.2 is kDeviceWm6 without further markers. That is why the TelqCE row on this
  // base expects kDeviceWm6: the library is passed over there and the general answer remains.
  const std::string wm6 = "[System]\nVersion=5.2.1235\nPlatformType=PocketPC\n";
  const std::string ce6 = "[System]\nVersion=6.0\nPlatformType=CEDevice\n";
  const std::string ce65 = "[System]\nVersion=6.5\nPlatformType=CEDevice\n";
  const std::string ce7 = "[System]\nVersion=7.0\nPlatformType=CEDevice\n";
  // Nothing in this base decides a platform by itself. With no marker added the answer is
  // kDeviceInvalid, so a hit in a row built on it comes from what the row adds.
  const std::string plainCe = "[System]\nVersion=5.0\nPlatformType=CEDevice\n";
  // The two receiver texts differ only in their last value, 5F against 3F. With the Dunq resources
  // and XDAPI.dll present, the first gives kDeviceBrenqRtk with model 9 and the second
  // kDeviceBrenq with model 8.
  const std::string xdapiRtk = "[Library XDAPI.dll]\nXDGetI2CRegister=1 20 00 5F\n";
  const std::string xdapiPlain = "[Library XDAPI.dll]\nXDGetI2CRegister=1 20 00 3F\n";
  // Many rows come in pairs that differ in one condition, so a changed rule shows up as one
  // failing neighbour. FlashVol on 7.0 is kDeviceTsKq40i at 480 pixels and kDeviceTsTstolvex at
  // 800; a Pocket PC is kDeviceWm6 on 5.2 and kDeviceInvalid on 5.1. When adding a marker, add its
  // near miss as well. Where one device carries several markers, as in the first row, the expected
  // answer also fixes the order in which they are tried.
  const std::vector<DeviceCase> cases = {
      {"PQ17 with the Bluetooth driver key; first hit wins over RQ12Lib", wm6, {u"\\Windows\\RQ12Lib.dll"},
       {{u"Platform", u"Name", u"PQ17 Platform"}, {kBluetooth, u"Version", u"1"}}, kDeviceRq11, 0},
      {"PQ17 without the key", plainCe, {}, {{u"Platform", u"Name", u"PQ17 Platform"}}, kDeviceRq17, 4},
      {"TelqCE on OS 6", ce6, {u"\\Windows\\TelqCE.dll"}, {}, kDeviceRq13, kModelUnknown},
      {"TelqCE on OS 5 is no RQ13", wm6, {u"\\Windows\\TelqCE.dll"}, {}, kDeviceWm6, kModelUnknown},
      {"RQ12Lib", plainCe, {u"\\Windows\\RQ12Lib.dll"}, {}, kDeviceRq12, 0},
      {"pq14 menu extension", plainCe, {u"\\Windows\\pq14_auxMenuExt.dll"}, {}, kDeviceRq14, 5},
      {"pq15 menu extension", plainCe, {u"\\Windows\\pq15_auxMenuExt.dll"}, {}, kDeviceRq15, 6},
      {"RQ16: J4 resources, its CAB driver and the maker", plainCe, {u"\\Windows\\J4_Resources.dll"},
       {{u"Drivers\\BuiltIn\\MKXDRV", u"01", u"RQ16.cab"}, {kActiveSync, u"DeviceManufacturer", u"Kestra"}},
       kDeviceRq16, kModelUnknown},
      {"J4 resources alone", plainCe, {u"\\Windows\\J4_Resources.dll"}, {}, kDeviceWm6, kModelUnknown},
      {"WDK30 with a suffix", plainCe, {}, {{u"Ident", u"OrigName", u"WDK30-XL"}}, kDeviceWdk30, 2},
      {"RQ-16 ident names only a model", plainCe, {}, {{u"Ident", u"OrigName", u"RQ-16 B"}}, kDeviceInvalid, 2},
      {"JT41 ident", wm6, {}, {{u"Ident", u"OrigName", u"JT41x"}}, kDeviceWm6, 10},
      {"Kivro2 ident", plainCe, {}, {{u"Ident", u"OrigName", u"Kivro2"}}, kDeviceInvalid, 3},
      {"HVRQ library", plainCe, {u"\\Windows\\HVRQLib.dll"}, {}, kDeviceLqv1, 7},
      {"Dunq resources without the receiver library", plainCe, {u"\\Windows\\Dunq_Resources.dll"}, {},
       kDeviceBrenq, 8},
      {"Dunq resources with an RTK receiver", plainCe + xdapiRtk,
       {u"\\Windows\\Dunq_Resources.dll", u"\\Windows\\XDAPI.dll"}, {}, kDeviceBrenqRtk, 9},
      {"Dunq resources with a plain receiver", plainCe + xdapiPlain,
       {u"\\Windows\\Dunq_Resources.dll", u"\\Windows\\XDAPI.dll"}, {}, kDeviceBrenq, 8},
      {"morqi library", plainCe, {u"\\Windows\\morqiapi.dll"}, {}, kDeviceFeldarQx, kModelUnknown},
      {"a C_Drive file", plainCe, {u"\\C_Drive"}, {}, kDeviceFeldarQx, kModelUnknown},
      {"a C_Drive folder is no marker", plainCe, {u"\\C_Drive\\"}, {}, kDeviceInvalid, kModelUnknown},
      {"OS 7.0, FlashVol, 480 pixels", ce7 + "[Screen]\nWidth=480\n", {u"\\FlashVol\\"}, {}, kDeviceTsKq40i,
       kModelUnknown},
      {"OS 7.0, FlashVol, 800 pixels", ce7 + "[Screen]\nWidth=800\nHeight=480\n", {u"\\FlashVol\\"}, {},
       kDeviceTsTstolvex, kModelUnknown},
      {"OS 6.5, FlashVol", ce65, {u"\\FlashVol\\"}, {}, kDeviceTotalStationOld, kModelUnknown},
      {"QW folder on OS 6", ce65, {u"\\Windows\\QW\\"}, {}, kDeviceNnruQwb, kModelUnknown},
      {"QW folder on OS 7", ce7, {u"\\Windows\\QW\\"}, {}, kDeviceNnruQwc, kModelUnknown},
      {"BQ70 by its OEM text in any case", plainCe + "OemInfo=KESTRA bq70\n", {}, {}, kDeviceBq70, kModelUnknown},
      {"GeoQN platform", plainCe, {}, {{u"Platform", u"Name", u"GeoQN"}}, kDeviceV22, 15},
      {"GeoQN maker", plainCe, {}, {{kActiveSync, u"DeviceManufacturer", u"GeoQN"}}, kDeviceV22, 15},
      {"wide tablet screen", plainCe + "[Screen]\nWidth=1024\nHeight=600\n", {}, {}, kDeviceInvalid, 11},
      {"plain Pocket PC on 5.02", "[System]\nVersion=5.2\nPlatformType=PocketPC\n", {}, {}, kDeviceWm6,
       kModelUnknown},
      {"plain Pocket PC on 5.01", "[System]\nVersion=5.1\nPlatformType=PocketPC\n", {}, {}, kDeviceInvalid,
       kModelUnknown},
      {"smartphone on 5.2", "[System]\nVersion=5.2\nPlatformType=SmartPhone\n", {}, {}, kDeviceInvalid,
       kModelUnknown},
  };
  for (const DeviceCase& row : cases) {
    SCOPED_TRACE(row.what);
    // Each row needs its own device, or a marker left by an earlier row could decide a later one.
    TempDevice device;
    makeDevice(device, row);
    // The detector also has to be new for each row, since it remembers what its probes found.
    DeviceDetector detector;
    EXPECT_EQ(row.platform, detector.detectDevicePlatform());
    // The model is asked of the detector that has already worked out the platform, so the earlier
    // call must not disturb this answer.
    EXPECT_EQ(row.model, detector.detectDeviceModel());
  }
}

TEST(DeviceDetection, IdentLongerThanItsBufferIsNoWdk30) {
  // The platform detector reads the name into 20 characters, as the device
  // does; the model detector reads it whole.
  TempDevice device;
  device.writeProfile("[System]\nVersion=5.0\nPlatformType=CEDevice\n");
  setMachineText(u"Ident", u"OrigName", u"WDK30 with a name far too long");
  DeviceDetector detector;
  // The name has 30 characters and does not fit, so the platform detector finds no WDK30 in it.
  // The shorter WDK30-XL in the table above is recognised.
  EXPECT_EQ(kDeviceInvalid, detector.detectDevicePlatform());
  EXPECT_EQ(2, detector.detectDeviceModel());
}

// A detector keeps the result of a probe for its whole life. Code that must notice a change on the
// device has to make a new detector.
TEST(DeviceDetection, ProbesAnswerOncePerDetector) {
  TempDevice device;
  device.writeProfile("[System]\nVersion=5.0\nPlatformType=CEDevice\n");
  ASSERT_TRUE(writeDeviceFile(u"\\Windows\\RQ12Lib.dll", "MZ"));
  DeviceDetector detector;
  EXPECT_EQ(kDeviceRq12, detector.detectDevicePlatform());
  // With its marker gone, the old detector can still answer kDeviceRq12 only from what it
  // remembered.
  ASSERT_TRUE(os::deleteFile(u"\\Windows\\RQ12Lib.dll"));
  EXPECT_EQ(kDeviceRq12, detector.detectDevicePlatform());
  // A new detector probes again, finds no library and gives kDeviceInvalid.
  EXPECT_EQ(kDeviceInvalid, DeviceDetector().detectDevicePlatform());
}

}  // namespace
}  // namespace zet::platform

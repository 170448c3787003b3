// Debug options read from a file on a fresh device.
#include "platform/debug_options.h"

#include <gtest/gtest.h>

#include "tests/platform/platform_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::platform {
namespace {

using test::TempDevice;

// A new TempDevice has no such file, so read returns with present false and the other checked
// options at their built-in defaults. These defaults are also what an unusable text in the file
// falls back to: DrapeMode.distance=x in the next test gives 0.08 again.
TEST(DebugOptions, DefaultsWithoutAFile) {
  TempDevice device;
  DebugOptions options = DebugOptions::read(u"/debug_mode.ini");
  EXPECT_FALSE(options.present);
  EXPECT_TRUE(options.drovakWiFiBDhcp);
  EXPECT_TRUE(options.adjustSystemTime);
  EXPECT_TRUE(options.pingGga);
  EXPECT_TRUE(options.attitudeScreenDemo);
  EXPECT_TRUE(options.combineDesignAndAsbuilt);
  EXPECT_FALSE(options.pp);
  // Without a value the security has all bits set, so it cannot be mistaken for a 0 written in the
  // file.
  EXPECT_EQ(0xFFFFFFFFu, options.drovakWiFiASecurity);
  EXPECT_EQ(0u, options.baudRate);
  EXPECT_DOUBLE_EQ(4.0, options.rtk3Pdop);
  EXPECT_DOUBLE_EQ(0.08, options.drapeModeDistance);
  EXPECT_EQ(CString(u"excavator_bucket.x"), options.mcBucketFile);
  // These numbers have no default to fall back to. An empty optional tells the caller that nothing
  // usable was given.
  EXPECT_FALSE(options.rosSpinFrequency.has_value());
  EXPECT_FALSE(options.bucketWidth.has_value());
  EXPECT_TRUE(options.hostStartup.empty());
}

TEST(DebugOptions, ValuesOfEachKind) {
  TempDevice device;
  ASSERT_TRUE(writeDeviceFile(u"/debug_mode.ini",
                              "[Settings]\r\n"
                              "PP=yes\r\npingGGA=0\r\nShowQZ+=TRUE\r\nCombineDesingAndAsbuilt=maybe\r\n"
                              "BaudRate=115200\r\nDrovak.WiFi.A.security=2\r\n"
                              "Rtk3PDOP=2,5\r\nDrapeMode.distance=x\r\n"
                              "Drovak.WiFi.B.ssid=field net\r\nQZ+ClientIp=10.0.0.17\r\nMCBucketFile=\r\n"
                              "RosSpinFrequency=-20\r\n"
                              "[BLE]\r\nMinReceivedPacketCountToSendAck=3\r\n"
                              "[ExcavatorDimensions]\r\nBucketWidth=1.25\r\nBoomLength=long\r\n"
                              "[HostStartup]\r\n0=first\r\n1=zweite \xC3\xBC\r\n3=never\r\n"));
  DebugOptions options = DebugOptions::read(u"/debug_mode.ini");
  EXPECT_TRUE(options.present);
  EXPECT_TRUE(options.pp);
  EXPECT_FALSE(options.pingGga);
  EXPECT_TRUE(options.showQzPlus);
  // "maybe" is no truth value, so the default of true stands.
  EXPECT_TRUE(options.combineDesignAndAsbuilt);
  EXPECT_EQ(115200u, options.baudRate);
  EXPECT_EQ(2u, options.drovakWiFiASecurity);
  // A decimal comma is read like a point: "2,5" gives 2.5.
  EXPECT_DOUBLE_EQ(2.5, options.rtk3Pdop);
  EXPECT_DOUBLE_EQ(0.08, options.drapeModeDistance);
  EXPECT_EQ(CString(u"field net"), options.drovakWiFiBSsid);
  EXPECT_EQ(CString(u"10.0.0.17"), options.qzPlusClientIp);
  // A key that is there with nothing after it counts as given, so the empty text replaces the
  // default excavator_bucket.x.
  EXPECT_TRUE(options.mcBucketFile.IsEmpty());
  EXPECT_EQ(std::optional<int32_t>(-20), options.rosSpinFrequency);
  EXPECT_EQ(std::optional<int32_t>(3), options.minReceivedPacketCountToSendAck);
  EXPECT_EQ(std::optional<double>(1.25), options.bucketWidth);
  EXPECT_FALSE(options.boomLength.has_value());
  // The startup list is numbered from 0 and ends at the first missing number. 0 and 1 are there, 2
  // is not, so the entry under 3 is not taken.
  EXPECT_EQ((std::vector<std::string>{"first", "zweite \xC3\xBC"}), options.hostStartup);
}

// Each text breaks the form of four dotted numbers in its own way: a host name, three parts, five
// parts, a first part of 1234, and a leading blank. The last shows that blanks are not trimmed
// before the check.
TEST(DebugOptions, ClientIpMustBeAnAddress) {
  TempDevice device;
  for (const char* value : {"camera.local", "10.0.0", "1.2.3.4.5", "1234.1.1.1", " 10.0.0.1"}) {
    // The file is written anew in each round, so read sees one value at a time.
    ASSERT_TRUE(writeDeviceFile(u"/debug_mode.ini", std::string("[Settings]\r\nQZ+ClientIp=") + value + "\r\n"));
    EXPECT_TRUE(DebugOptions::read(u"/debug_mode.ini").qzPlusClientIp.IsEmpty()) << value;
  }
}

}  // namespace
}  // namespace zet::platform

// The security policy around an installation and the shell's look values,
// on the simulated registry of devices of several types and versions.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/device_tweaks.h"
#include "platform/ce_platform_services.h"
#include "platform/device_detection.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/temp_device.h"

namespace zet::engine {
namespace {

// A device whose type the test chooses.
class TypedServices : public platform::CePlatformServices {
 public:
  explicit TypedServices(int32_t type) : type_(type) {}
  // Replaces the detection alone; the registry and everything else still come from the base class.
  // The flag is ignored and the detection succeeds each time, so the code under test sees exactly
  // the type the test gave.
  int32_t detectDeviceType(int32_t& code, bool) override {
    code = type_;
    return platform::kDetectionOk;
  }

 private:
  int32_t type_;
};

constexpr char16_t kPolicyKey[] = u"Security\\Policies\\Policies";
constexpr char16_t kGwe[] = u"System\\GWE";

TEST(DeviceTweaksTest, ThePolicyIsRelaxedAndRestoredOnlyWhenThisRunChangedIt) {
  struct Case {
    const char* what;
    bool present;
    uint32_t value;
    // The expected return value of relaxSecurityPolicy: true just when it changed the value, which
    // tells the caller whether there is something to restore.
    bool relaxed;
  };
  // A value of 0 becomes 1 and later 0 again. A value of 1 needs no change, and a missing value
  // must not be created.
  const Case cases[] = {
      {"strict", true, 0, true},
      {"already relaxed", true, 1, false},
      {"no policy", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new device for each case, so no registry value carries over from the one before.
    test::TempDevice device;
    platform::CePlatformServices services;
    if (c.present) {
      ASSERT_TRUE(services.writeRegistryDword(os::HKEY_LOCAL_MACHINE, kPolicyKey, 0, u"0000101A", c.value));
    }
    // Taken after the policy is planted; comparing the whole registry as text also catches a
    // change to some other value.
    const std::string before = registryText(device);
    ASSERT_EQ(c.relaxed, relaxSecurityPolicy(services));
    if (!c.relaxed) {
      EXPECT_EQ(before, registryText(device));
      // Nothing was changed, so there is nothing to restore, and the restoring call is left out as
      // a caller would.
      continue;
    }
    uint32_t value = 0;
    EXPECT_TRUE(services.readRegistryDword(os::HKEY_LOCAL_MACHINE, kPolicyKey, 0, u"0000101A", value));
    EXPECT_EQ(1u, value);
    restoreSecurityPolicy(services);
    EXPECT_EQ(before, registryText(device));
  }
}

// The colour table of the shell, 32-bit entries; every entry 0x00112233.
std::vector<uint8_t> colourTable(std::size_t bytes) {
  std::vector<uint8_t> table(bytes);
  // The bytes repeat as 0x33, 0x22, 0x11, 0x00, which is 0x00112233 with the lowest byte first.
  for (std::size_t i = 0; i < bytes; ++i) table[i] = static_cast<uint8_t>(0x33 - 0x11 * (i % 4));
  for (std::size_t i = 3; i < bytes; i += 4) table[i] = 0;
  return table;
}

// Copies the four bytes instead of casting the pointer, as a byte buffer promises no alignment for
// a 32-bit read. The index is not checked, so the table must hold at least (index + 1) * 4 bytes.
uint32_t entryOf(const std::vector<uint8_t>& table, std::size_t index) {
  uint32_t entry = 0;
  std::memcpy(&entry, table.data() + index * 4, 4);
  return entry;
}

TEST(DeviceTweaksTest, TheShellLooksAsTheApplicationsExpect) {
  struct Case {
    const char* what;
    int32_t deviceType;
    const char* version;  // the OS version of the profile
    const char16_t* aku;
    // Size of the planted table in bytes: 116 makes 29 entries, 112 makes 28.
    std::size_t colourBytes;
    // What the values are afterwards.
    uint32_t animate;
    // Expected cyHScr; it starts at 12, so 12 here means that it was left alone.
    uint32_t scrollBar;
    // If false, the table must come back byte for byte and colour17 is not looked at.
    bool coloursSet;
    uint32_t colour17;
  };
  // With OS version 5.2.1, the Aku values ".1.2" and ".5.0" raise the scroll bar to 20, while
  // ".0.3" or OS version 5.1.0 leaves it at 12. A table of 112 bytes is left alone, one of 116 is
  // changed. The animated device loses its animation, keeps its scroll bar and gets its own entry
  // 17; the total station keeps everything.
  const Case cases[] = {
      {"a device of version 6.1", platform::kDeviceWm6, "5.2.1", u".1.2", 116, 1, 20, true, 0xC0C0C0},
      {"a device of version 6.5", platform::kDeviceWm6, "5.2.1", u".5.0", 256, 1, 20, true, 0xC0C0C0},
      {"a device of version 6.0", platform::kDeviceWm6, "5.2.1", u".0.3", 116, 1, 12, true, 0xC0C0C0},
      {"an older OS", platform::kDeviceWm6, "5.1.0", u".1.2", 116, 1, 12, true, 0xC0C0C0},
      {"a short colour table", platform::kDeviceWm6, "5.2.1", u".1.2", 112, 1, 20, false, 0},
      {"the animated device", platform::kDeviceRq13, "5.2.1", u".1.2", 116, 0, 12, true, 0x808080},
      {"a total station", platform::kDeviceTsKq40i, "5.2.1", u".1.2", 116, 1, 12, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDevice device;
    // Written before the services exist, so that they find the version whenever they look for it.
    device.writeProfile(std::string("[System]\nVersion=") + c.version + "\n");
    TypedServices services(c.deviceType);
    ASSERT_TRUE(services.writeRegistryString(os::HKEY_LOCAL_MACHINE, u"System\\Versions", 0, u"Aku", c.aku, false));
    ASSERT_TRUE(services.writeRegistryDword(os::HKEY_LOCAL_MACHINE, kGwe, 0, u"Animate", 1));
    ASSERT_TRUE(services.writeRegistryDword(os::HKEY_LOCAL_MACHINE, kGwe, 0, u"cyHScr", 12));
    ASSERT_TRUE(services.writeRegistryDword(os::HKEY_LOCAL_MACHINE, kGwe, 0, u"cxVScr", 24));
    const std::vector<uint8_t> before = colourTable(c.colourBytes);
    ASSERT_TRUE(services.writeRegistryValue(os::HKEY_LOCAL_MACHINE, kGwe, 0, u"SysColor", os::REG_BINARY, before.data(),
                                            static_cast<uint32_t>(before.size())));

    applyDeviceLookValues(services);

    uint32_t value = 0;
    EXPECT_TRUE(services.readRegistryDword(os::HKEY_LOCAL_MACHINE, kGwe, 0, u"Animate", value));
    EXPECT_EQ(c.animate, value);
    EXPECT_TRUE(services.readRegistryDword(os::HKEY_LOCAL_MACHINE, kGwe, 0, u"cyHScr", value));
    EXPECT_EQ(c.scrollBar, value);
    EXPECT_TRUE(services.readRegistryDword(os::HKEY_LOCAL_MACHINE, kGwe, 0, u"cxVScr", value));
    EXPECT_EQ(24u, value);
    // Larger than the largest table here, 256 bytes. size goes in as the room available and comes
    // back as the bytes read, to which the buffer is then cut.
    std::vector<uint8_t> after(300);
    uint32_t type = 0;
    uint32_t size = static_cast<uint32_t>(after.size());
    ASSERT_TRUE(services.readRegistryValue(os::HKEY_LOCAL_MACHINE, kGwe, 0, u"SysColor", type, after.data(), size));
    after.resize(size);
    ASSERT_EQ(before.size(), after.size());
    if (!c.coloursSet) {
      EXPECT_EQ(before, after);
      continue;
    }
    // Starts from the planted table, so every entry not listed below must still hold its old
    // colour.
    std::vector<uint8_t> expected = before;
    const std::pair<std::size_t, uint32_t> set[] = {{0, 0x808080},  {15, 0x808080},     {13, 0x0A92DF},
                                                    {14, 0xFFFFFF}, {17, c.colour17}, {8, 0x515151}};
    // Entry 17 covers bytes 68 to 71, well within the 116 bytes of the smallest table that gets
    // this far.
    for (const auto& [index, colour] : set) std::memcpy(expected.data() + index * 4, &colour, 4);
    EXPECT_EQ(expected, after);
    EXPECT_EQ(0x112233u, entryOf(after, 1));
  }
}

TEST(DeviceTweaksTest, NothingIsWrittenWithoutTheShellsKey) {
  test::TempDevice device;
  TypedServices services(platform::kDeviceWm6);
  // The registry is empty here, so the call must neither fail on the missing key nor create it.
  applyDeviceLookValues(services);
  EXPECT_EQ("", registryText(device));
}

}  // namespace
}  // namespace zet::engine

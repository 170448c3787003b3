/*
 * Checks that an installer record reads the same from its two stored forms, a fixed run of three
 * integers and a one-element XML document, and that damaged or incomplete input is refused. The
 * helpers build raw bytes, and load() works out from the bytes alone which form it was given.
 * Target platforms come back as a bit mask: platform number n is the bit 1 << n, and -1, with all
 * bits set, stands for all platforms. The BuildConfiguration tests use the extended record
 * instead, which goes through attribute-level write and read functions rather than whole byte
 * buffers.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/installer_info.h"
#include "tests/model/xml_test_support.h"

namespace zet::model::test {
namespace {

// Writes the fields in the order kind, platform, target, least significant byte first, which makes
// 12 bytes. A field of 0x0102 becomes 02 01 00 00.
std::vector<uint8_t> binaryRecord(int32_t kind, int32_t platform, int32_t target) {
  std::vector<uint8_t> bytes;
  for (int32_t field : {kind, platform, target}) {
    // Shifting the unsigned value keeps the result independent of the sign, so a field of -1
    // becomes four FF bytes.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(field) >> shift));
  }
  return bytes;
}

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(InstallerInfo, BinaryAndXmlFormsGiveTheSameRecord) {
  InstallerInfo binary;
  // The binary form holds a platform number, not a mask; load() turns it into the single bit
  // expected below.
  ASSERT_TRUE(binary.load(binaryRecord(kInstallerWeb, kInstallerPlatformController, kPlatformKq40i)));
  InstallerInfo xml;
  // The lower-case "web" must still be recognised as the type that is written as "Web".
  ASSERT_TRUE(xml.load(bytesOf("<?xml version=\"1.0\"?>\n<InstallerConfiguration InstallerType=\"web\" "
                               "InstallerPlat=\"Controller\" TargetPlatMask=\"Kq40i\"/>\n")));
  for (const InstallerInfo* record : {&binary, &xml}) {
    EXPECT_EQ(record->installerKind(), kInstallerWeb);
    EXPECT_EQ(record->installerPlatform(), kInstallerPlatformController);
    EXPECT_EQ(record->targetPlatforms(), 1 << kPlatformKq40i);
  }
}

TEST(InstallerInfo, BinaryTargetIsOnePlatform) {
  InstallerInfo record;
  ASSERT_TRUE(record.load(binaryRecord(0, 0, kPlatformAll)));
  EXPECT_EQ(record.targetPlatforms(), -1);
  // The same object is loaded again, so the mask must drop from -1 to 0. A group such as
  // kPlatformWindows has no bit of its own in this form.
  ASSERT_TRUE(record.load(binaryRecord(0, 0, kPlatformWindows)));
  EXPECT_EQ(record.targetPlatforms(), 0);
}

TEST(InstallerInfo, RefusedRecords) {
  const auto whole = binaryRecord(kInstallerBoth, kInstallerPlatformPC, kPlatformWin32);
  std::vector<uint8_t> saved;
  InstallerInfo source;
  // A target is needed here because a record saved without one is refused anyway, and the
  // shortened XML case would then prove nothing about the cut.
  source.setTargetPlatforms(1 << kPlatformWm6);
  source.save(saved);
  // The whole binary record has 12 bytes, so the two binary cases have 8 and 13: the length must
  // fit exactly in both directions. Taking 10 bytes off the XML removes the end of its element.
  const struct {
    const char* label;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"binary cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 8)},
      {"binary with one byte more", [&] { auto b = whole; b.push_back(0); return b; }()},
      {"xml cut short", std::vector<uint8_t>(saved.begin(), saved.end() - 10)},
      {"no target platform", bytesOf("<InstallerConfiguration InstallerType=\"Full\" InstallerPlat=\"PC\" "
                                     "TargetPlat=\"Windows\"/>\n")},
      {"two attributes", bytesOf("<InstallerConfiguration InstallerType=\"Full\" InstallerPlat=\"PC\"/>\n")},
      {"no element", bytesOf("text only\n")},
  };
  for (const auto& test : cases) {
    InstallerInfo record;
    EXPECT_FALSE(record.load(test.bytes)) << test.label;
  }
}

TEST(InstallerInfo, SaveAndLoadRoundTrip) {
  // The masks cover all platforms, the lowest bit alone, the nine lowest bits (0x1FF is bits 0 to
  // 8) and two separately chosen platforms.
  for (int32_t mask : {-1, 1, 0x1FF, (1 << kPlatformWin32) | (1 << kPlatformQWC)}) {
    InstallerInfo source;
    source.setInstallerKind(kInstallerBoth);
    source.setInstallerPlatform(kInstallerPlatformAll);
    source.setTargetPlatforms(mask);
    std::vector<uint8_t> bytes;
    source.save(bytes);
    // Stops the test before bytes[0] is read from a buffer that is too short.
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0xEF);  // byte-order mark
    EXPECT_TRUE(xmllintAccepts(std::string(bytes.begin(), bytes.end())));
    InstallerInfo copy;
    ASSERT_TRUE(copy.load(bytes)) << mask;
    EXPECT_EQ(copy.installerKind(), kInstallerBoth);
    EXPECT_EQ(copy.installerPlatform(), kInstallerPlatformAll);
    EXPECT_EQ(copy.targetPlatforms(), mask);
  }
  // A record without targets is saved, but its form is refused.
  InstallerInfo empty;
  std::vector<uint8_t> bytes;
  empty.save(bytes);
  EXPECT_FALSE(InstallerInfo().load(bytes));
}

TEST(BuildConfiguration, WriteAndRead) {
  InstallerInfoEx source;
  source.setName(u"Device");
  source.setInstallerKind(kInstallerWeb);
  source.setInstallerPlatform(kInstallerPlatformController);
  source.setTargetPlatforms((1 << kPlatformWm6) | (1 << kPlatformKq40i));
  source.setOverriddenInstallerName(u"FieldSetup");
  source.setIncludeOnlineFeatures(true);
  source.setRedistInclMode(kRedistNone);
  // The expected text starts at the element, so the XML declaration has to be taken off first.
  const std::string element = withoutDeclaration(writeDocument(false, [&](XmlWriter& writer) {
    writeBuildConfiguration(writer, source);
  }));
  EXPECT_EQ(element,
            "<BuildConfiguration Name=\"Device\" InstallerType=\"Web\" InstallerPlat=\"Controller\" "
            "TargetPlatMask=\"Wm6,Kq40i\" OverriddenInstallerName=\"FieldSetup\" IncludeOnlineFeatures=\"Yes\" "
            "RedistInclMode=\"None\"/>\n");
  InstallerInfoEx copy;
  // The callback's result is passed out through readAttributes, so this asserts that the
  // attributes were accepted, not just that the XML was well formed.
  ASSERT_TRUE(readAttributes(element, [&](const XmlAttributes& a) { return readBuildConfiguration(a, copy); }));
  EXPECT_EQ(copy.name(), u"Device");
  EXPECT_EQ(copy.installerKind(), kInstallerWeb);
  EXPECT_EQ(copy.installerPlatform(), kInstallerPlatformController);
  EXPECT_EQ(copy.targetPlatforms(), source.targetPlatforms());
  EXPECT_EQ(copy.overriddenInstallerName(), u"FieldSetup");
  EXPECT_TRUE(copy.includesOnlineFeatures());
  EXPECT_EQ(copy.redistInclMode(), kRedistNone);
}

TEST(BuildConfiguration, ReadingRules) {
  const auto read = [](const std::string& attributes, InstallerInfoEx& record) {
    return readAttributes("<BuildConfiguration " + attributes + "/>\n",
                          [&](const XmlAttributes& a) { return readBuildConfiguration(a, record); });
  };
  InstallerInfoEx record;
  ASSERT_TRUE(read("Name=\"A\" InstallerType=\"Full\" InstallerPlat=\"PC\" IncludeOnlineFeatures=\"No\" "
                   "RedistInclMode=\"ALL\"",
                   record));
  // Reading "No" still leaves online features reported as included; this expectation pins that
  // behaviour.
  EXPECT_TRUE(record.includesOnlineFeatures());
  EXPECT_EQ(record.redistInclMode(), kRedistAll);
  // With no target attribute at all, the mask comes out as -1 rather than 0.
  EXPECT_EQ(record.targetPlatforms(), -1);

  InstallerInfoEx other;
  ASSERT_TRUE(read("Name=\"B\" InstallerType=\"Full\" InstallerPlat=\"PC\" RedistInclMode=\"Sometimes\"", other));
  // An unknown mode does not fail the read; the record ends up with kRedistByUser.
  EXPECT_EQ(other.redistInclMode(), kRedistByUser);

  InstallerInfoEx refused;
  EXPECT_FALSE(read("Name=\"C\" InstallerType=\"Full\" InstallerPlat=\"PC\" TargetPlat=\"Nowhere\"", refused));
  // These three attributes alone are refused, although the same three together with a
  // redistribution mode were accepted above.
  EXPECT_FALSE(read("Name=\"C\" InstallerType=\"Full\" InstallerPlat=\"PC\"", refused));
  // Without a name the configuration part is stored all the same.
  EXPECT_FALSE(read("Name=\"\" InstallerType=\"Both\" InstallerPlat=\"All\" TargetPlat=\"QWB\"", refused));
  // A false result therefore does not mean an untouched record: the type and target of the refused
  // element are already in it.
  EXPECT_EQ(refused.installerKind(), kInstallerBoth);
  EXPECT_EQ(refused.targetPlatforms(), 1 << kPlatformQWB);
  EXPECT_TRUE(refused.name().IsEmpty());
}

}  // namespace
}  // namespace zet::model::test

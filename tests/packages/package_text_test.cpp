/*
 * Reads license text out of package streams and checks the characters, the returned count and the
 * output string after a failure. Each stream is built in memory, then either packed by xz into a
 * file of the temporary device or stored as an entry of a resource package that the fixture opens.
 * The first way needs the xz program on the host.
 */
#include "packages/package_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/packages/package_stream_builder.h"
#include "tests/packages/package_test_support.h"

namespace zet::packages {
namespace {

// A license package as the build makes it: the text first, another file after it.
std::string licenseStream(const std::string& text) {
  // The 2 matches the two files that follow; a folder without files is given 0.
  return StreamBuilder().folder(u"<TARGETDIR>", 2).file(u"License.txt", text).file(u"Readme.txt", "other").build();
}

// The classic LZMA form of the bytes, made by xz.
std::string lzmaOf(const std::string& bytes) {
  int status = -1;
  std::string packed = pipeThrough("xz --format=lzma -c", bytes, &status);
  EXPECT_EQ(status, 0);
  return packed;
}

TEST(PackageText, LicenseTextFromADownloadedPackage) {
  const struct {
    const char* label;
    std::string fileBytes;
    CString text;
  } cases[] = {
      {"UTF-16 with its mark", "\xFF\xFE" + u16Bytes(u"Lizenz f\u00FCr alle"), u"Lizenz f\u00FCr alle"},
      {"UTF-8", "Licence \xC3\xA0 tous", u"Licence \u00E0 tous"},
  };
  test::TempDevice device;
  auto services = std::make_shared<platform::CePlatformServices>();
  for (const auto& c : cases) {
    test::writeHostFile(device.host("license.lzma"), lzmaOf(licenseStream(c.fileBytes)));
    CString text;
    // The result counts UTF-16 units, not stored bytes: the first case stores 32 bytes (the mark
    // and 15 units) and gives 15, the second stores 15 bytes and gives 14.
    EXPECT_EQ(extractLicenseText(services, u"\\license.lzma", text), static_cast<uint32_t>(c.text.GetLength()))
        << c.label;
    EXPECT_EQ(text, c.text) << c.label;
  }
}

TEST(PackageText, UnreadablePackagesGiveNoText) {
  test::TempDevice device;
  auto services = std::make_shared<platform::CePlatformServices>();
  // The classic LZMA header takes 13 bytes, so the 20-byte cut below keeps it whole and leaves 7
  // bytes of coded data.
  const std::string whole = lzmaOf(licenseStream("text"));
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"not LZMA", licenseStream("text")},
      {"cut short in the text", whole.substr(0, 20)},
      {"no file in the stream", lzmaOf(StreamBuilder().folder(u"<TARGETDIR>", 0).build())},
      {"an empty text", lzmaOf(licenseStream(""))},
  };
  for (const auto& c : cases) {
    test::writeHostFile(device.host("p.lzma"), c.bytes);
    // Starts non-empty, so the check below notices a failed read that leaves the old text in
    // place.
    CString text = u"left over";
    EXPECT_EQ(extractLicenseText(services, u"\\p.lzma", text), 0u) << c.label;
    EXPECT_EQ(text, u"") << c.label;
  }
  CString text;
  EXPECT_EQ(extractLicenseText(services, u"\\missing.lzma", text), 0u);
}

TEST(PackageText, LicenseTextFromTheResourcePackage) {
  PackageFixture fixture;
  int error = 0;
  // The explicit length 6 is needed because the literal starts with a NUL, which would otherwise
  // end it at once.
  ASSERT_TRUE(fixture.open(buildPackage({{u"Feature/ExtraData/EULA/German", PackageMethod::Lzma,
                                          licenseStream("\xFE\xFF" + std::string("\0L\0i\0z", 6))}}),
                           error))
      << error;
  CString text;
  EXPECT_EQ(extractPackageToMemory(fixture.archive(), u"Feature/ExtraData/EULA/German", text), 3u);
  EXPECT_EQ(text, u"Liz");  // a big-endian text as well
  EXPECT_EQ(extractPackageToMemory(fixture.archive(), u"Feature/ExtraData/EULA/French", text), 0u);
  EXPECT_EQ(text, u"");
}

}  // namespace
}  // namespace zet::packages

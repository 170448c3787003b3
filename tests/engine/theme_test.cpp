// The configured theme and language ("_config.xml") written, checked by
// xmllint and read back, with the decimal form of earlier installations;
// the banners each screen format gets from the resource package.
#include "engine/theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/text_traits.h"
#include "model/banner_screen_element.h"
#include "model/project_settings.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class ThemeTest : public InstallerRunTest {
 protected:
  // Turns a device path into the path of the same file on the host: backslashes become slashes and
  // the leading ones go, so "\Temp\a.bmp" is looked up as "Temp/a.bmp" under the device root. The
  // path must name something below the root: for an empty path, or one of separators only, nothing
  // is found and substr throws.
  std::string hostOf(const CString& devicePath) const {
    std::string path = core::toUtf8(devicePath.c_str());
    std::replace(path.begin(), path.end(), '\\', '/');
    return device_.host(path.substr(path.find_first_not_of('/')));
  }
};

TEST_F(ThemeTest, ConfigurationHoldsTheLanguageCodeAndTheThemeNameAndReadsBack) {
  auto installer = makeInstaller();
  std::vector<uint8_t> document;
  // Saving is refused until a language has been applied, so this check has to come before
  // applyLanguage.
  EXPECT_FALSE(installer->saveThemeAndLanguage(document)) << "no language chosen";
  installer->applyLanguage(972, u"Custom language");
  installer->projectSettings().set(model::kSettingBkGndTheme, u"Blue");
  ASSERT_TRUE(installer->saveThemeAndLanguage(document));
  const std::string text(document.begin(), document.end());
  // The custom language is written as the short code "custm" and not as its number; the read below
  // has to turn that code back into 972.
  EXPECT_NE(std::string::npos, text.find("<Lang>custm</Lang>")) << text;
  EXPECT_NE(std::string::npos, text.find("<Theme>Blue</Theme>")) << text;

  test::TempDir dir;
  test::writeHostFile(dir.file("_config.xml"), text);
  int status = -1;
  // The error output is folded into the captured text, so a failed check shows what xmllint
  // objected to.
  const std::string lint = test::runCommand("xmllint --noout " + test::shellQuote(dir.file("_config.xml")) + " 2>&1", &status);
  EXPECT_EQ(0, status) << lint;

  uint16_t language = 0;
  // Starts at a value that is neither the expected 2 nor the -1 that stands for no theme, so a
  // read that leaves it untouched fails the check below.
  int32_t theme = -5;
  ASSERT_TRUE(Installer::readThemeAndLanguage(document, language, theme));
  EXPECT_EQ(972, language);
  EXPECT_EQ(2, theme);
}

TEST(ThemeAndLanguageDocument, ReadsNamesAndTheDecimalFormAndRefusesTheRest) {
  // One document and what reading it must give; language and theme count only where ok is true.
  struct Case {
    const char* document;
    bool ok;
    uint16_t language;
    int32_t theme;
  };
  // The first four rows show that names and numbers may stand for the same thing: "en-US" and
  // "1033" both give 1033, and "NoTheme" and "-1" both give -1. The others each break one thing:
  // an unknown language or theme name, a theme number out of range, language 0, no theme, another
  // root element, an unclosed root, and no text.
  const std::vector<Case> cases{
      {"<data><Lang>de-DE</Lang><Theme>gray</Theme></data>", true, 1031, 3},
      {"<?xml version=\"1.0\"?>\n<data>\n  <Lang>en-US</Lang>\n  <Theme>NoTheme</Theme>\n</data>\n", true, 1033, -1},
      {"<data><Lang>1033</Lang><Theme>2</Theme></data>", true, 1033, 2},  // written by earlier versions
      {"<data><Lang>972</Lang><Theme>-1</Theme></data>", true, 972, -1},
      {"<data><Lang>xx</Lang><Theme>Blue</Theme></data>", false, 0, 0},
      {"<data><Lang>de-DE</Lang><Theme>Purple</Theme></data>", false, 0, 0},
      {"<data><Lang>de-DE</Lang><Theme>99</Theme></data>", false, 0, 0},
      {"<data><Lang>0</Lang><Theme>2</Theme></data>", false, 0, 0},
      {"<data><Lang>de-DE</Lang></data>", false, 0, 0},
      {"<other><Lang>de-DE</Lang><Theme>Blue</Theme></other>", false, 0, 0},
      {"<data><Lang>de-DE</Lang><Theme>Blue</Theme>", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t language = 0;
    int32_t theme = 0;
    // An assertion and not an expectation, so the first row with the wrong outcome ends the test,
    // and the values of a failed read are never compared.
    ASSERT_EQ(c.ok, Installer::readThemeAndLanguage(bytesOf(c.document), language, theme)) << c.document;
    if (!c.ok) continue;
    EXPECT_EQ(c.language, language) << c.document;
    EXPECT_EQ(c.theme, theme) << c.document;
  }
}

TEST_F(ThemeTest, WelcomeBannersAreTheResolution100EntriesOfEachScreenFormat) {
  auto installer = makeInstaller();
  // An entry without a resolution suffix counts like one ending in _100, so "Welcome_ppcV" is
  // taken. "Welcome_pc_200" has no such counterpart and gives no banner, and "Welcomer" shows that
  // sharing the first letters is not enough.
  readPackage(*installer, "minimal.xml", 1, {{"Welcome_ppcV", "portrait"},
                                             {"Welcome_qvga_100", "qvga"},
                                             {"Welcome_pc_200", "large"},
                                             {"Welcome_ppcH_100", "landscape"},
                                             {"Welcome_ppcH_200", "landscape large"},
                                             {"Welcomer", "no banner"}});
  installer->addWelcomeBanners();
  std::vector<std::string> keys;
  for (const auto& [key, entry] : installer->bannerMap()) keys.push_back(core::toUtf8(key.c_str()));
  // The keys carry no resolution suffix, and they are compared in the order the map yields them.
  EXPECT_EQ((std::vector<std::string>{"Welcome_ppcH", "Welcome_ppcV", "Welcome_qvga"}), keys);

  CString path;
  ASSERT_TRUE(extractBanner(*installer, u"Welcome_qvga", u"Welcome_qvga.bmp", path));
  EXPECT_EQ("qvga", test::readHostFile(hostOf(path)));
  // The path still holds the qvga file from the call before, so the check after this one shows
  // that a failed extraction empties it.
  EXPECT_FALSE(extractBanner(*installer, u"Welcome_pc", u"Welcome_pc.bmp", path)) << "only a 200 dpi variant";
  EXPECT_TRUE(path.IsEmpty());
}

TEST_F(ThemeTest, DefinitionBannersAreNumberedPerScreenFormat) {
  auto installer = makeInstaller();
  // Both entries have number 0, though the qvga one belongs to the second banner of the
  // definition. Numbers counted across formats would look for "Banners/1_qvga", which this package
  // lacks.
  readPackage(*installer, "minimal.xml", 1, {{"Banners/0_ppcV", "first portrait"}, {"Banners/0_qvga", "second qvga"}});
  // Makes a banner element that is available only in the formats listed, which decides where it is
  // counted.
  auto banner = [](const char16_t* name, std::vector<int32_t> formats) {
    auto element = std::make_shared<model::BannerScreenElement>();
    element->setBaseName(name);
    for (int32_t format : formats) element->setFormatAvailable(format, true);
    return element;
  };
  installer->definition().addBannerElement(banner(u"first", {model::kScreenPPC}));
  installer->definition().addBannerElement(banner(u"second", {model::kScreenQVGA}));
  EXPECT_TRUE(loadBanners(*installer));
  EXPECT_EQ(1u, installer->bannerMap().count(u"Banners/0_qvga")) << "the only banner of the format is number 0";
  const auto hostFile = [&](const char16_t* name) {
    return hostOf(installer->getWorkingFolder()) + "/" + core::toUtf8(name);
  };
  // The extracted file takes the element's base name and the format, not the number of its package
  // entry: "Banners/0_qvga" becomes "second_qvga.jpeg" in the working folder.
  EXPECT_EQ("second qvga", test::readHostFile(hostFile(u"second_qvga.jpeg")));
  EXPECT_EQ("first portrait", test::readHostFile(hostFile(u"first_ppcV.jpeg")));
}

}  // namespace
}  // namespace zet::engine

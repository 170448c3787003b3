/*
 * Unpacks theme backgrounds and banner images from the resource package into the run's working
 * folder, and writes and reads the small XML document that holds an installation's language and
 * theme. Banners take two steps: resolveBanners scans the package's entry names and records which
 * entry serves each wanted key, then extractBanner looks the key up in that map, so a key that was
 * not resolved cannot be extracted. saveThemeAndLanguage and readThemeAndLanguage are the two ends
 * of one format, and applyConfiguredTheme uses the reader to take over the look of an installed
 * product.
 */
#include "engine/theme.h"

#include <set>
#include <vector>

#include "core/locale_table.h"
#include "engine/admin_log.h"
#include "engine/installer.h"
#include "model/banner_screen_element.h"
#include "model/data_stream.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"
#include "os/wide_text.h"
#include "platform/app_identity.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "platform/themes.h"

namespace zet::engine {

// The images folder is switched only after every entry found has been written. A failure returns
// before that, leaving behind the files already written.
bool loadThemeBackground(Installer& installer) {
  packages::PackageArchive& package = installer.resourcePackage();
  std::vector<CString> suffixes;
  platform::screenClassSuffixes(suffixes);
  const CString scheme = platform::colourSchemeSuffix(installer.backgroundTheme());
  for (const CString& suffix : suffixes) {
    const CString entry = u"Theme" + suffix;
    // A screen class without an entry is skipped, so a package with no theme entries still
    // succeeds.
    if (package.findEntry(entry) < 0) continue;
    std::vector<uint8_t> bytes;
    const CString file =
        platform::combinePath(installer.getWorkingFolder(), u"bkgnd_Tarven" + suffix + scheme + u".bmp");
    if (!package.extractEntryToBuffer(entry, bytes) ||
        !platform::writeBufferToFile(*installer.getInputServices(), bytes, file)) {
      return false;
    }
  }
  platform::setImagesFolder(installer.getWorkingFolder());
  return true;
}

namespace {

constexpr char16_t kWelcomeKey[] = u"Welcome";
constexpr int kBannerPrefixLength = 7;  // "Welcome" and "Banners"

// A banner entry's key and resolution: "Welcome_qvga_200" is the key
// "Welcome_qvga" in resolution 200, "Welcome_qvga" the key itself in 100.
bool splitBannerEntry(const CString& name, CString& key, int32_t& resolution) {
  // The last underscore decides, so those inside the key stay part of it. A name without one is no
  // banner entry.
  const int underscore = name.ReverseFind(u'_');
  if (underscore < 0) return false;
  // A name that ends in the underscore gets a zero character here, which is no digit, so the whole
  // name becomes the key.
  const char16_t next = underscore + 1 < name.GetLength() ? name.GetAt(underscore + 1) : u'\0';
  if (next >= u'0' && next <= u'9') {
    key = name.Left(underscore);
    resolution = os::parseLong(name.Mid(underscore + 1).c_str());
  } else {
    key = name;
    resolution = kBannerResolution;
  }
  return true;
}

// Reads the two texts of the configuration document.
class ThemeAndLanguageReader : public model::XmlHandler {
 public:
  bool startElement(const model::XmlNameRange& name, const model::XmlAttributes&, const CString& text) override {
    // The root sees depth 0 and must be "data". Its children see depth_ at 2 after the increment;
    // anything nested deeper is ignored, so a "Lang" further down cannot replace the text.
    if (depth_++ == 0) return model::nameEquals(name, "data");
    if (depth_ != 2) return true;
    if (model::nameEquals(name, "Lang")) language = text;
    if (model::nameEquals(name, "Theme")) theme = text;
    return true;
  }
  bool endElement(const model::XmlNameRange&) override {
    --depth_;
    return true;
  }
  CString language;
  CString theme;

 private:
  int depth_ = 0;
};

// Accepts one leading minus and then at least one digit: "-3" is decimal, "-" and the empty text
// are not.
bool isDecimal(const CString& text) {
  CString digits = text;
  if (digits.Left(1) == u"-") digits = digits.Mid(1);
  if (digits.IsEmpty()) return false;
  for (int i = 0; i < digits.GetLength(); ++i) {
    if (digits.GetAt(i) < u'0' || digits.GetAt(i) > u'9') return false;
  }
  return true;
}

}  // namespace

// Adds to banners_ without clearing it, so welcome and definition banners can be resolved by
// separate calls. When two entries give the same key, the later one in the package wins.
void Installer::resolveBanners(const std::set<CString>& keys) {
  for (std::size_t i = 0; i < resources_->entryCount(); ++i) {
    const CString& name = resources_->entryAt(i).name;
    const CString prefix = name.Left(kBannerPrefixLength);
    if (prefix != kWelcomeKey && prefix != u"Banners") continue;
    CString key;
    int32_t resolution = 0;
    if (!splitBannerEntry(name, key, resolution)) continue;
    // The entry found is the one extracted later: "Welcome_qvga_100" holds
    // the banner "Welcome_qvga" as well as an entry of that very name.
    if (resolution == kBannerResolution && keys.count(key) != 0) banners_[key] = {kBannerResolution, name};
  }
}

// Only records the entries, under one key for each screen format; no image is written here.
void Installer::addWelcomeBanners() {
  std::set<CString> keys;
  for (int32_t format = 0; format < model::kScreenTypeCount; ++format) {
    keys.insert(kWelcomeKey + model::bannerScreenSuffix(format));
  }
  resolveBanners(keys);
}

bool loadBanners(Installer& installer) {
  const model::InstallDataDocument& definition = installer.definition();
  std::map<CString, CString> imageOfKey;
  std::set<CString> keys;
  for (int32_t format = 0; format < model::kScreenTypeCount; ++format) {
    int number = 0;
    for (int i = 0; i < definition.getBannerElementCount(); ++i) {
      const auto banner = definition.getBannerElement(i);
      if (!banner->isFormatAvailable(format)) continue;
      // The number advances only for banners available in this format, so the keys have no gaps:
      // if the second of three is unavailable, the first and third become 0 and 1.
      const CString key = CString::Formatted(u"Banners/%d%s", number++, model::bannerScreenSuffix(format));
      keys.insert(key);
      imageOfKey[key] = banner->getImageFileName(format, true);
    }
  }
  // Has to run before the loop below, which asks the banner map for each key.
  installer.resolveBanners(keys);
  bool extracted = true;
  for (const auto& [key, image] : imageOfKey) {
    CString path;
    // A banner without an image name, or without an entry in the package, is passed over and does
    // not count as a failure.
    if (!image.IsEmpty() && installer.bannerMap().count(key) != 0) {
      // The call stands left of the &&, so the remaining banners are still extracted after one has
      // failed.
      extracted = extractBanner(installer, key, image, path) && extracted;
    }
  }
  return extracted;
}

// The path is set only after the write succeeded, so a path that is not empty names a written
// file.
bool extractBanner(Installer& installer, const CString& key, const CString& fileName, CString& path) {
  path.Empty();
  const auto found = installer.bannerMap().find(key);
  if (found == installer.bannerMap().end()) return false;
  std::vector<uint8_t> bytes;
  if (!installer.resourcePackage().extractEntryToBuffer(found->second.entry, bytes)) return false;
  const CString target = platform::combinePath(installer.getWorkingFolder(), fileName);
  if (!platform::writeBufferToFile(*installer.getInputServices(), bytes, target)) return false;
  adminLog(u"Extracted banner at " + target);
  path = target;
  return true;
}

// The checks come before the document is cleared, so a refused call leaves the caller's buffer as
// it was.
bool Installer::saveThemeAndLanguage(std::vector<uint8_t>& document) const {
  CString code;
  const int32_t theme = backgroundTheme();
  if (languageId_ == 0 || !core::languageIdToCode(languageId_, code) || !platform::isKnownTheme(theme)) return false;
  document.clear();
  model::MemoryStream stream(document);
  model::XmlWriter writer(&stream, false);
  writer.openElement("data");
  writer.openElement("Lang");
  writer.text(code.c_str());
  writer.closeElement("Lang");
  writer.openElement("Theme");
  writer.text(platform::themeName(theme).c_str());
  writer.closeElement("Theme");
  writer.closeElement("data");
  writer.flush();
  return !writer.hasFailed();
}

// Installations made before the names were written carry the numbers.
bool Installer::readThemeAndLanguage(const std::vector<uint8_t>& document, uint16_t& languageId, int32_t& theme) {
  if (document.empty()) return false;
  ThemeAndLanguageReader reader;
  if (!model::parseXmlBuffer(document.data(), document.size(), reader)) return false;
  CString language = reader.language;
  CString themeText = reader.theme;
  language.Trim();
  themeText.Trim();
  uint16_t id = 0;
  CString code;
  if (isDecimal(language)) {
    const long number = os::parseLong(language.c_str());
    // The range is checked before the cast: 66569 would otherwise shrink to 1033 in 16 bits and
    // pass as another language.
    if (number <= 0 || number > 0xFFFF || !core::languageIdToCode(static_cast<uint16_t>(number), code)) return false;
    id = static_cast<uint16_t>(number);
  } else if (!core::languageCodeToId(language.c_str(), id)) {
    return false;
  }
  int32_t themeId = platform::kThemeDark;
  if (isDecimal(themeText)) {
    themeId = static_cast<int32_t>(os::parseLong(themeText.c_str()));
    if (!platform::isKnownTheme(themeId)) return false;
  } else if (!platform::findThemeByName(themeText, themeId)) {
    return false;
  }
  // Both results are assigned only once both texts have proved valid, so a failure leaves the
  // caller's values untouched.
  languageId = id;
  theme = themeId;
  return true;
}

// False only when the installed product cannot be loaded. A configuration that is missing or
// unusable keeps the current theme and still returns true.
bool Installer::applyConfiguredTheme() {
  if (!loadInstalledProduct()) return false;
  const CString folder = installedProduct_->getTargetFolder();
  std::vector<uint8_t> document;
  uint16_t language = 0;
  int32_t theme = platform::kThemeNone;
  if (!platform::readFileToBuffer(*outputServices_, document, platform::combinePath(folder, kConfigFileName)) ||
      !readThemeAndLanguage(document, language, theme)) {
    return true;
  }
  if (!projectSettings().isBackgroundThemeOverride() || theme == backgroundTheme()) return true;
  const CString images = platform::combinePath(folder, u"zetdata\\images");
  bool isFolder = false;
  // The images folder and the theme setting change together or not at all, so the theme is not
  // named without its images folder being there.
  if (outputServices_->pathExists(images, &isFolder) && isFolder) {
    platform::setImagesFolder(images);
    projectSettings().set(model::kSettingBkGndTheme, platform::themeName(theme));
  }
  return true;
}

}  // namespace zet::engine

/*
 * Covers language file patterns from matching to installation content. A pattern combines a root,
 * folders and a file name with a placeholder for the language, and a match turns that part of a
 * real file name into a 16-bit language id. The same pattern, split into its parts, gives the
 * folder chain in which buildContent places the file. Separators may be slashes or backslashes,
 * and outputs are reset by each call instead of keeping earlier values.
 */
#include <gtest/gtest.h>

#include "model/feature_node.h"
#include "model/language_template.h"

namespace zet::model {
namespace {

TEST(LanguageTemplate, PatternMatch) {
  // %5 stands for a culture name and is not limited to five characters, as "zh-Hant" shows. %d
  // reads a decimal number, may find no digits at all, and keeps the low 16 bits: 70000 becomes
  // 4464.
  const struct {
    const char16_t* name;
    const char16_t* pattern;
    bool matches;
    uint16_t id;
  } cases[] = {
      {u"Field_DE-de.lng", u"field_%5.lng", true, 1031},
      {u"Field_es-ES.lng", u"Field_%5.lng", true, 3082},
      {u"Field_zh-Hant.lng", u"Field_%5.lng", true, 31748},
      {u"Field_.lng", u"Field_%5.lng", false, 0},
      {u"Field_xx-XX.lng", u"Field_%5.lng", false, 0},
      {u"Field_fr-FR", u"Field_%5.lng", false, 1036},  // the name ends before the pattern
      {u"res1031.dll", u"res%d.dll", true, 1031},
      {u"res.dll", u"res%D.dll", true, 0},
      {u"res70000.dll", u"res%d.dll", true, 70000 & 0xFFFF},  // 16 bits
      {u"Any_Name_it-IT.txt", u"*_%5.txt", false, 0},         // '*' stops at the first '_'
      {u"Any_it-IT.txt", u"*_%5.txt", true, 1040},
      {u"abc", u"a*", true, 0},
      {u"bcd", u"a*", false, 0},
      {u"abc", u"abc%", false, 0},  // a pattern ending in '%' never matches
      {u"abcd", u"abc%", false, 0},
      {u"abcd", u"abc%x", false, 0},  // unknown placeholder
      {u"ABC.LNG", u"abc.lng", true, 0},
      {u"", u"", true, 0},
  };
  for (const auto& test : cases) {
    // Starts at a value no case expects, so a match without a language must really set the id to
    // 0.
    uint16_t id = 0xFFFF;
    const bool matches = matchLanguagePattern(test.name, test.pattern, id);
    EXPECT_EQ(matches, test.matches) << CString(test.name) << " ~ " << CString(test.pattern);
    // After a failed match the id is left unchecked, since a language may have been read before
    // the mismatch was found.
    if (test.matches) {
      EXPECT_EQ(id, test.id) << CString(test.name);
    }
  }
}

TEST(LanguageTemplate, MatchesOnlyTheFileNameParts) {
  LanguageTemplate language;
  language.setPattern(u"<TARGETDIR>\\Lang/Field_%5.lng");
  uint16_t id = 0;
  // The folders differ between pattern and path, but only what follows the last separator of each
  // is compared.
  EXPECT_TRUE(language.matchFileName(u"C:\\update\\Field_nl-NL.lng", id));
  EXPECT_EQ(id, 1043);
  EXPECT_FALSE(language.matchFileName(u"Lang/Other_nl-NL.lng", id));
}

TEST(LanguageTemplate, SplitPattern) {
  const struct {
    const char16_t* pattern;
    const char16_t* root;
    const char16_t* folder;
    const char16_t* file;
  } cases[] = {
      {u"", u"<TARGETDIR>", u"", u""},
      {u"<APPDATA>", u"<APPDATA>", u"", u""},
      {u"<TARGETDIR>\\x_%5.lng", u"<TARGETDIR>", u"", u"x_%5.lng"},
      {u"<TARGETDIR>/Lang\\Sub/x_%5.lng", u"<TARGETDIR>", u"Lang\\Sub", u"x_%5.lng"},
  };
  for (const auto& test : cases) {
    LanguageTemplate language;
    language.setPattern(test.pattern);
    // The filler text shows that parts missing from the pattern are cleared.
    CString root = u"junk";
    CString folder = u"junk";
    CString file = u"junk";
    language.splitPattern(root, folder, file);
    EXPECT_EQ(root, test.root) << CString(test.pattern);
    EXPECT_EQ(folder, test.folder) << CString(test.pattern);
    EXPECT_EQ(file, test.file) << CString(test.pattern);
  }
}

TEST(LanguageTemplate, BuildContent) {
  LanguageTemplate language;
  language.setPattern(u"<TARGETDIR>\\Lang\\Sub\\x_%5.lng");
  FeatureNode package;
  std::shared_ptr<FileNode> file;
  // The folders come from the pattern and the file name from the end of the source path, so
  // "D:\in" leaves no trace in the result.
  ASSERT_TRUE(language.buildContent(package, u"D:\\in\\x_de-DE.lng", file));
  ASSERT_EQ(package.rootFolderCount(), 1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->name(), u"x_de-DE.lng");
  EXPECT_EQ(file->getPath(), u"<TARGETDIR>/Lang/Sub/x_de-DE.lng");
  EXPECT_EQ(package.countFiles(), 1);

  // A second build replaces the first; no file name gives only the folders.
  ASSERT_TRUE(language.buildContent(package, u"", file));
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(package.rootFolderCount(), 1);
  EXPECT_EQ(package.countFiles(), 0);

  const struct {
    const char16_t* label;
    const char16_t* pattern;
  } refused[] = {
      {u"no folder", u"x_%5.lng"},
      {u"a folder leaving its parent", u"<TARGETDIR>/../x_%5.lng"},
  };
  for (const auto& test : refused) {
    language.setPattern(test.pattern);
    // The package still holds the folder of the build before, so the count of 0 shows that a
    // refused pattern also empties it.
    EXPECT_FALSE(language.buildContent(package, u"x_de-DE.lng", file)) << CString(test.label);
    EXPECT_EQ(package.rootFolderCount(), 0) << CString(test.label);
    EXPECT_EQ(file, nullptr);
  }
}

TEST(LanguageTemplate, SelectionModes) {
  EXPECT_EQ(parseLanguageSelectionMode(u"installall"), kInstallAll);
  EXPECT_EQ(parseLanguageSelectionMode(u"UserSelectOthers"), kUserSelectOthers);
  // An unknown mode name falls back to kSelLanguageOnly, while an unknown number gives an empty
  // name.
  EXPECT_EQ(parseLanguageSelectionMode(u"Everything"), kSelLanguageOnly);
  EXPECT_EQ(languageSelectionModeName(kInstallAll), u"InstallAll");
  EXPECT_EQ(languageSelectionModeName(3), u"");
  EXPECT_EQ(LanguageTemplate().pattern(), u"<TARGETDIR>");
}

}  // namespace
}  // namespace zet::model

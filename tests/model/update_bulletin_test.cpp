/*
 * Checks how an update bulletin in XML becomes versions, features, installers, languages and
 * variables, and how the result is searched. A call to readFromBuffer takes the bytes, the
 * bulletin's own address and two flags, and returns false if the document is refused. Relative
 * package addresses are resolved against the folder of that address. One test compares a complete
 * bulletin field by field, while the tables that follow try one small document or candidate list
 * per row, each on a fresh object.
 */
#include "model/update_bulletin.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace zet::model {
namespace {

const CString kBase = u"http://updates.example/products/field/bulletin.xml";

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The reader wants a line end after the root element, as our writer leaves.
std::vector<uint8_t> documentOf(const std::string& text) { return bytesOf(text + "\n"); }

std::vector<uint8_t> fixture() { return bytesOf(test::readHostFile(test::testDataPath("bulletin/bulletin.xml"))); }

// Names come out in stored order with repeats kept, so one comparison checks order and count as
// well.
std::vector<CString> featureNames(const std::vector<std::shared_ptr<FeatureNode>>& features) {
  std::vector<CString> names;
  for (const auto& feature : features) names.push_back(feature->name());
  return names;
}

// The expected values mirror bulletin/bulletin.xml in the test data, so a change to that file has
// to be matched here. The ASSERT lines on counts guard the indexing after them, because an index
// past the end would crash the test where a failed check only reports.
TEST(UpdateBulletin, ReadsTheHandWrittenBulletin) {
  UpdateBulletin bulletin;
  ASSERT_TRUE(bulletin.readFromBuffer(fixture(), kBase, false, false));

  EXPECT_EQ(bulletin.status, kBulletinOutdated);
  EXPECT_EQ(bulletin.installerVersionText(), u"5.2.1");  // the first attribute counts

  ASSERT_EQ(bulletin.emptyInstallers.size(), 2u);  // the one of size 0 is left out
  const EmptyInstaller& win32 = *bulletin.findEmptyInstaller(kPlatformWin32);
  EXPECT_EQ(win32.revision, 12);
  EXPECT_EQ(win32.size, 2048);
  EXPECT_EQ(win32.digest, u"E1");
  EXPECT_EQ(win32.timestamp, 1700000000);
  EXPECT_EQ(win32.updateMask, 3);
  EXPECT_EQ(win32.url, u"http://updates.example/products/field/empty/win32.exe");
  const EmptyInstaller& wm6 = *bulletin.findEmptyInstaller(kPlatformWm6);
  // An address with its own scheme is kept as written, capitals included.
  EXPECT_EQ(wm6.url, u"HTTP://Mirror.example/empty/wm6.exe");
  EXPECT_GT(wm6.timestamp, 1700000000);  // none given: the time of reading
  // A platform without an entry gives a null pointer, so callers have to check before using the
  // result.
  EXPECT_EQ(bulletin.findEmptyInstaller(kPlatformKq40i), nullptr);

  ASSERT_EQ(bulletin.languageCount(), 2);
  EXPECT_EQ(bulletin.languageAt(0)->digest, u"L1");
  EXPECT_EQ(bulletin.languageUrl(1031), u"http://updates.example/products/field/lang/de.lzma");
  EXPECT_EQ(bulletin.languageUrl(1036), u"https://secure.example/lang/fr.lzma");
  // An unknown language id gives an empty address, not an error.
  EXPECT_EQ(bulletin.languageUrl(0), u"");

  ASSERT_EQ(bulletin.versionCount(), 2);
  EXPECT_TRUE(bulletin.hasOlderVersions());
  // The latest version is 3.2.0, and the older 3.1 follows at index 1.
  const BulletinVersion& latest = *bulletin.latestVersion();
  EXPECT_EQ(latest.ver.toString(), u"3.2.0");
  EXPECT_EQ(latest.revNum.toString(), u"3.2.0.77");
  EXPECT_EQ(latest.releaseNotes, u"Faster sync with the office.");
  ASSERT_EQ(latest.fullInstallerCount(), 1);  // the one for the "Windows" group alone is left out
  const FullInstaller& full = latest.fullInstallerAt(0);
  EXPECT_EQ(full.url, u"http://updates.example/products/field/full/pc-3.2.exe");
  EXPECT_EQ(full.size, 1000000);
  EXPECT_EQ(full.installerPlatform(), kInstallerPlatformPC);
  EXPECT_EQ(full.installerKind(), kInstallerFull);
  // Each platform is one bit of the mask, so a full installer for both desktop platforms has two
  // bits set.
  EXPECT_EQ(full.targetPlatforms(), platformMask(kPlatformWin32) | platformMask(kPlatformWin64));

  // Nested features are listed flat, in document order.
  EXPECT_EQ(featureNames(latest.features),
            (std::vector<CString>{u"Main", u"German", u"French", u"Austrian", u"Backup"}));
  const FeatureNode& main = *latest.features[0];
  EXPECT_EQ(main.prompt(), u"Field program");
  EXPECT_EQ(main.description(), u"The program");
  EXPECT_EQ(main.platforms(), platformMask(kPlatformKq40i) | platformMask(kPlatformWm6));
  EXPECT_EQ(main.compressedSize(), 1200);
  EXPECT_EQ(main.digest(), u"AB12");
  EXPECT_EQ(main.timestamp(), 1700000100);
  // The file name in the address joins the feature's name, the version 3.2.0 and the digest AB12
  // with underscores.
  EXPECT_EQ(main.url(), u"http://updates.example/products/field/pkg/Main_3.2.0_AB12.lzma");
  ASSERT_EQ(main.componentFeatureCount(), 1);
  EXPECT_EQ(main.componentFeatureAt(0), u"Tools");
  // Requirements and component features belong to a single feature, here the first one.
  EXPECT_EQ(main.requirements().entries(), (std::map<CString, CString>{{u"MinMemory", u"32"}}));
  EXPECT_EQ(latest.features[1]->url(), u"http://updates.example/products/shared/de.lzma");
  EXPECT_EQ(latest.features[2]->url(), u"http://updates.example/products/field/pkg/fr.lzma");
  EXPECT_EQ(latest.features[3]->url(), u"http://other.example/at.lzma");

  // The list holds each language id once, however many features use it.
  ASSERT_EQ(latest.languageIdCount(), 2);  // 1031 twice, 1036 once
  EXPECT_EQ(latest.languageIdAt(0), 1031);
  EXPECT_EQ(latest.languageIdAt(1), 1036);

  ASSERT_EQ(latest.mergeProjects.size(), 1u);
  EXPECT_EQ(latest.mergeProjects[0]->name, u"Survey");
  // Features of a merge project are kept in the project's own list; "Roads" is not among the
  // version's features above.
  EXPECT_EQ(featureNames(latest.mergeProjects[0]->features), std::vector<CString>{u"Roads"});

  ASSERT_EQ(latest.variableCount(), 2);
  const InstallerVariable& dataDir = *latest.variableAt(0);
  EXPECT_EQ(dataDir.name(), u"DataDir");
  EXPECT_TRUE(dataDir.isPersistent());
  // A variable's value is looked up by platform and by kind of user together, so one variable can
  // hold several values side by side.
  EXPECT_EQ(dataDir.exactValue(kPlatformKq40i, kUserGeneral), u"\\Storage\\Data");
  EXPECT_EQ(dataDir.exactValue(kPlatformWindows, kUserCurrentOnly), u"C:\\Data");
  const InstallerVariable& jobs = *latest.variableAt(1);
  EXPECT_EQ(jobs.exactValue(kPlatformWindows, kUserGeneral), u"C:\\Jobs");
  EXPECT_EQ(jobs.exactValue(kPlatformControllers, kUserGeneral), u"\\Jobs");

  const BulletinVersion& older = *bulletin.versions[1];
  EXPECT_EQ(older.ver.toString(), u"3.1");
  EXPECT_EQ(older.releaseNotes, u"The stable release.");
  ASSERT_EQ(older.languageIdCount(), 1);
  EXPECT_EQ(older.languageIdAt(0), 1031);
  // The search needs the installer's platform, its kind and the target platform, and it gives back
  // the shared version object itself.
  EXPECT_EQ(bulletin.findOlderVersionWithFullInstaller(kInstallerPlatformController, kInstallerWeb, kPlatformKq40i),
            bulletin.versions[1]);
  // The current version is never offered as an older one.
  EXPECT_EQ(bulletin.findOlderVersionWithFullInstaller(kInstallerPlatformPC, kInstallerFull, kPlatformWin32), nullptr);
}

// The third argument turns sorting on. The names are the same five as in the test above, where the
// flag is off and document order is kept.
TEST(UpdateBulletin, SortFlagOrdersEachVersionsFeaturesByName) {
  UpdateBulletin bulletin;
  ASSERT_TRUE(bulletin.readFromBuffer(fixture(), kBase, true, false));
  EXPECT_EQ(featureNames(bulletin.versions[0]->features),
            (std::vector<CString>{u"Austrian", u"Backup", u"French", u"German", u"Main"}));
}

// The last argument chooses which attribute name is valid, InstallerVer or InstallerVersion. The
// choice is strict both ways: the short form is refused without the flag, and the fixture, which
// reads well without it, is refused with it.
TEST(UpdateBulletin, ShortNameFlagDecidesTheInstallerAttribute) {
  const std::string shortForm = "<B><Installer InstallerVer=\"4.1\"/><Version Ver=\"1\"/></B>";
  UpdateBulletin withFlag;
  EXPECT_TRUE(withFlag.readFromBuffer(documentOf(shortForm), kBase, false, true));
  EXPECT_EQ(withFlag.installerVersionText(), u"4.1");
  UpdateBulletin withoutFlag;
  EXPECT_FALSE(withoutFlag.readFromBuffer(documentOf(shortForm), kBase, false, false));
  UpdateBulletin longFormWithFlag;
  EXPECT_FALSE(longFormWithFlag.readFromBuffer(fixture(), kBase, false, true));
}

TEST(UpdateBulletin, RefusedDocuments) {
  // Each row aims at a single rule. Rows that put an element outside a version still hold a valid
  // Version, as a document with none is refused anyway. For the same reason the feature without a
  // name has three attributes, since two would already be too few. Attribute order can matter too:
  // a merge project must begin with its name.
  const struct {
    const char* label;
    std::string document;
  } cases[] = {
      {"empty buffer", ""},
      {"declaration only", "<?xml version=\"1.0\"?>\n"},
      {"no version", "<B><BulletinStatus>Rejected</BulletinStatus></B>"},
      {"malformed", "<B><Version Ver=\"1\"></B>"},
      {"empty installer inside a version",
       "<B><Version Ver=\"1\"><EmptyInstaller revision=\"1\" platform=\"Wm6\" size=\"1\" url=\"a\"/></Version></B>"},
      {"language inside a version",
       "<B><Version Ver=\"1\"><InstallerLanguage localeID=\"1031\" digest=\"d\" url=\"a\"/></Version></B>"},
      {"empty installer without revision", "<B><EmptyInstaller platform=\"Wm6\"/><Version Ver=\"1\"/></B>"},
      {"empty installer of an unknown platform",
       "<B><EmptyInstaller revision=\"1\" platform=\"Palm\"/><Version Ver=\"1\"/></B>"},
      {"version without Ver", "<B><Version RevNum=\"1\"/></B>"},
      {"Ver not a version", "<B><Version Ver=\"1.x\"/></B>"},
      {"RevNum not a version", "<B><Version Ver=\"1\" RevNum=\"r7\"/></B>"},
      {"feature outside a version", "<B><Feature Name=\"a\" url=\"u\" Digest=\"d\"/><Version Ver=\"1\"/></B>"},
      {"feature with two attributes", "<B><Version Ver=\"1\"><Feature Name=\"a\" url=\"u\"/></Version></B>"},
      {"feature without a name", "<B><Version Ver=\"1\"><Feature url=\"u\" Digest=\"d\" Version=\"1\"/></Version></B>"},
      {"requirement before any feature", "<B><Version Ver=\"1\"><Requirement name=\"r\" param=\"p\"/></Version></B>"},
      {"component feature before any feature",
       "<B><Version Ver=\"1\"><ComponentFeature>x</ComponentFeature></Version></B>"},
      {"release notes outside a version", "<B><ReleaseNotes>x</ReleaseNotes><Version Ver=\"1\"/></B>"},
      {"full installer outside a version",
       "<B><FullInstaller prog-platform-mask=\"Wm6\" url=\"u\" size=\"1\"/><Version Ver=\"1\"/></B>"},
      {"merge project not starting with name", "<B><Version Ver=\"1\"><MergeProject id=\"x\" name=\"y\"/></Version></B>"},
      {"variable without a name", "<B><Version Ver=\"1\"><InstallerVariable persistent=\"yes\"/></Version></B>"},
      {"value outside a variable", "<B><Version Ver=\"1\"><Definition platform=\"Wm6\">x</Definition></Version></B>"},
      {"value of an unknown platform",
       "<B><Version Ver=\"1\"><InstallerVariable name=\"v\"><Definition platform=\"Palm\">x</Definition>"
       "</InstallerVariable></Version></B>"},
      {"user folder with two attributes", "<B><Version Ver=\"1\"><UserFolder name=\"a\" defWindows=\"b\"/></Version></B>"},
      {"installer without attributes", "<B><Installer/><Version Ver=\"1\"/></B>"},
      {"installer version not a version", "<B><Installer InstallerVersion=\"new\"/><Version Ver=\"1\"/></B>"},
      // Names, versions and digests become parts of file names.
      {"feature name with a separator",
       "<B><Version Ver=\"1\"><Feature Name=\"..\\evil\" url=\"u\" Digest=\"d\"/></Version></B>"},
      {"feature path going up",
       "<B><Version Ver=\"1\"><Feature Name=\"Feature/../../x\" url=\"u\" Digest=\"d\"/></Version></B>"},
      {"absolute feature path", "<B><Version Ver=\"1\"><Feature Name=\"/Program\" url=\"u\" Digest=\"d\"/></Version></B>"},
      {"feature path with a drive",
       "<B><Version Ver=\"1\"><Feature Name=\"C:/Program\" url=\"u\" Digest=\"d\"/></Version></B>"},
      {"feature path with an empty name",
       "<B><Version Ver=\"1\"><Feature Name=\"Feature//x\" url=\"u\" Digest=\"d\"/></Version></B>"},
      {"feature version going up", "<B><Version Ver=\"1\"><Feature Name=\"a\" Version=\"..\" Digest=\"d\"/></Version></B>"},
      {"feature digest with a separator",
       "<B><Version Ver=\"1\"><Feature Name=\"a\" url=\"u\" Digest=\"x/../../y\"/></Version></B>"},
      {"empty installer digest with a separator",
       "<B><EmptyInstaller revision=\"1\" platform=\"Wm6\" size=\"1\" url=\"a\" digest=\"a\\b\"/>"
       "<Version Ver=\"1\"/></B>"},
      {"language digest with a separator",
       "<B><InstallerLanguage localeID=\"1031\" digest=\"../l\" url=\"a\"/><Version Ver=\"1\"/></B>"},
  };
  for (const auto& test : cases) {
    UpdateBulletin bulletin;
    EXPECT_FALSE(bulletin.readFromBuffer(documentOf(test.document), kBase, false, false)) << test.label;
  }
}

// Features are found by path; only what would leave a folder is refused.
TEST(UpdateBulletin, AFeatureNamedByItsPathIsAccepted) {
  // Forward slashes between proper names are fine, and the whole path is kept as the name. The
  // refused rows differ in having "..", a leading slash, a drive, an empty part or a backslash.
  UpdateBulletin bulletin;
  ASSERT_TRUE(bulletin.readFromBuffer(
      documentOf("<B><Version Ver=\"1\"><Feature Name=\"Feature/Program/WM6\" url=\"u\" Digest=\"d\"/></Version></B>"),
      kBase, false, false));
  EXPECT_EQ(featureNames(bulletin.latestVersion()->features), std::vector<CString>{u"Feature/Program/WM6"});
}

TEST(UpdateBulletin, ElementsThatAddNothingAreAccepted) {
  UpdateBulletin bulletin;
  // The read succeeds although each element here is incomplete or unknown: an empty installer of
  // size 0, one without an address, a language with id 0, a full installer without a target
  // platform mask, and an element the reader does not know. Skipping them without an error keeps
  // the rest of the bulletin usable.
  ASSERT_TRUE(bulletin.readFromBuffer(
      documentOf("<B><EmptyInstaller revision=\"1\" platform=\"Wm6\" size=\"0\" url=\"a\"/>"
              "<EmptyInstaller revision=\"2\" platform=\"Wm6\" size=\"9\"/>"
              "<InstallerLanguage localeID=\"0\" digest=\"d\" url=\"a\"/>"
              "<Version Ver=\"1\"><FullInstaller inst-platform=\"PC\" url=\"u\" size=\"1\"/>"
              "<Unknown/></Version></B>"),
      kBase, false, false));
  EXPECT_TRUE(bulletin.emptyInstallers.empty());
  EXPECT_EQ(bulletin.languageCount(), 0);
  EXPECT_EQ(bulletin.versions[0]->fullInstallerCount(), 0);
}

TEST(UpdateBulletin, UrlsResolveAgainstTheBaseFolder) {
  const struct {
    const char* base;
    const char* url;
    const char* expected;
  } cases[] = {
      {"http://u.example/a/b/bulletin.xml", "pkg.lzma", "http://u.example/a/b/pkg.lzma"},
      {"http://u.example/a/b/bulletin.xml", "sub\\pkg.lzma", "http://u.example/a/b/sub/pkg.lzma"},
      {"http://u.example/a/b/bulletin.xml", "../../pkg.lzma", "http://u.example/pkg.lzma"},
      {"http://u.example/a/b/bulletin.xml", "HTTP://Other/X.lzma", "HTTP://Other/X.lzma"},
      {"http://u.example/a/b/bulletin.xml", "https://secure/x.lzma", "https://secure/x.lzma"},
      {"http://u.example/a/b/bulletin.xml", "HTTPS://Secure/x.lzma", "HTTPS://Secure/x.lzma"},
      {"http://u.example/a/b/bulletin.xml", "", ""},
      {"", "pkg\\x.lzma", "pkg/x.lzma"},
  };
  for (const auto& test : cases) {
    // The %S format widens the narrow table strings, which stay narrow so that a failure message
    // can print them.
    EXPECT_EQ(resolveBulletinUrl(CString::Formatted(u"%S", test.base), CString::Formatted(u"%S", test.url)),
              CString::Formatted(u"%S", test.expected))
        << test.base << " " << test.url;
  }
}

// Every row asks for a web installer that runs on a controller and serves Kq40i. A candidate whose
// mask lacks Kq40i is out. The others are ranked by code: 1 when neither platform nor kind fits, 2
// for the kind alone, 3 for the platform alone, 4 for both. The highest code wins, and the earlier
// candidate wins a tie.
TEST(UpdateBulletin, FullInstallerChoice) {
  auto installer = [](int32_t platform, int32_t kind, int32_t mask) {
    FullInstaller record;
    record.setInstallerPlatform(platform);
    record.setInstallerKind(kind);
    record.setTargetPlatforms(mask);
    return record;
  };
  const int32_t kq40i = platformMask(kPlatformKq40i);
  const int32_t controllers = kq40i | platformMask(kPlatformWm6);
  const struct {
    const char* label;
    std::vector<FullInstaller> candidates;
    bool found;
    int index;
    bool platformMatch;
  } cases[] = {
      {"codes 2 and 3", {installer(0, kInstallerWeb, kq40i), installer(1, kInstallerFull, kq40i)}, true, 1, true},
      {"codes 2 and 1", {installer(0, kInstallerFull, kq40i), installer(0, kInstallerWeb, kq40i)}, true, 1, false},
      {"the first of equal codes", {installer(1, 0, kq40i), installer(1, 0, controllers)}, true, 0, true},
      {"code 4 at once", {installer(0, 0, -1), installer(1, kInstallerWeb, controllers)}, true, 1, true},
      {"target platform missing from the mask", {installer(1, kInstallerWeb, platformMask(kPlatformWm6))}, false, 0,
       false},
      {"no candidates", {}, false, 0, false},
  };
  for (const auto& test : cases) {
    BulletinVersion version;
    version.fullInstallers = test.candidates;
    // Both start values differ from what a failed search must leave, index 0 and no match, so the
    // last two rows show that the outputs are written even when nothing is found.
    int index = -1;
    bool platformMatch = true;
    EXPECT_EQ(version.findFullInstaller(kInstallerPlatformController, kInstallerWeb, kPlatformKq40i, index,
                                        platformMatch),
              test.found)
        << test.label;
    EXPECT_EQ(index, test.index) << test.label;
    EXPECT_EQ(platformMatch, test.platformMatch) << test.label;
  }
}

// Letter case is ignored, but the text must otherwise match in full: the trailing space in the
// last line is enough to fall back to the normal status.
TEST(UpdateBulletin, StatusTexts) {
  EXPECT_EQ(parseBulletinStatus(u"onlyplatformindependent"), kBulletinOnlyPlatformIndependent);
  EXPECT_EQ(parseBulletinStatus(u"REJECTED"), kBulletinRejected);
  EXPECT_EQ(parseBulletinStatus(u"Outdated"), kBulletinOutdated);
  EXPECT_EQ(parseBulletinStatus(u"Outdated "), kBulletinNormal);
}

}  // namespace
}  // namespace zet::model

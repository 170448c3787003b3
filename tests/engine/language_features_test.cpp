// The run's language: the start language chosen from the device user's,
// the language variants that follow the run's language, the group of
// additional languages, language files dropped into the update folder, and
// language files fetched from the update server.
#include <gtest/gtest.h>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cctype>
#include <filesystem>
#include <iterator>

#include "core/translation_table.h"
#include "engine/language_files.h"
#include "model/update_bulletin.h"
#include "packages/download_batch.h"
#include "tests/core/lng_test_file.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/http_test_server.h"

namespace zet::engine {
namespace {

using Paths = std::vector<std::string>;

// The cases rank the choice: a custom variant (972) wins even over an exact match, then the user's
// own id, then modern for traditional Spanish, then a relative, English, and the first by name.
// Relatives share the primary language in the low bits of the id: 0x0C07 and 0x0407 both end in
// 07, and of 0x1007 and 0x0807 the lower is taken.
TEST(StartLanguage, FollowsTheDeviceUserWithinWhatIsOffered) {
  const struct {
    const char* what;
    std::vector<uint16_t> offered;
    uint16_t user;
    // 0 is the answer both when nothing is offered and when the variant chosen has no id.
    uint16_t chosen;
  } cases[] = {
      {"nothing offered", {}, 1031, 0},
      {"the user's own", {1033, 1031}, 1031, 1031},
      {"traditional Spanish as modern", {1033, 3082}, 1034, 3082},
      {"Austrian German as German", {1033, 0x0407}, 0x0C07, 0x0407},
      {"German as Swiss German, the lowest relative", {1033, 0x1007, 0x0807}, 0x0407, 0x0807},
      {"the custom language first", {1033, 1031, 972}, 1031, 972},
      {"English when nothing is near", {1036, 1033}, 1041, 1033},
      {"else the first by name", {1036, 1031}, 1041, 1036},
      {"a variant without an id first by name", {0, 1036}, 1041, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.chosen, chooseLanguageFrom(c.offered, c.user)) << c.what;
  }
}

// Tests add their templates first, then call setUpLanguages(), and only then apply a language,
// since the templates decide how each feature's variants are selected.
class LanguageFeaturesTest : public InstallerRunTest {
 protected:
  // Feature: Maps and Help, each a language feature with an English, a
  // German and a French variant; Core.
  LanguageFeaturesTest() : installer_(makeInstaller()) {
    maps_ = addFeature(*installer_, u"Maps");
    help_ = addFeature(*installer_, u"Help");
    addFeature(*installer_, u"Core");
    for (const auto& feature : {maps_, help_}) {
      addVariant(feature, u"English", 1033);
      addVariant(feature, u"German", 1031);
      addVariant(feature, u"French", 1036);
    }
  }

  void addVariant(const std::shared_ptr<model::FeatureNode>& feature, const CString& name, uint16_t id) {
    addFeature(*installer_, name, feature)->setLocaleId(id);
  }

  // In a pattern "%5" matches a locale name such as "it-IT" and "%d" a decimal locale id such as
  // 1031. The order of the calls matters, because the first template that matches a file takes it.
  void addTemplate(const CString& feature, int32_t mode, bool main = false,
                   const CString& pattern = u"<TARGETDIR>\\lang\\%5.lng") {
    auto entry = std::make_shared<model::LanguageTemplate>();
    entry->setFeature(feature);
    entry->setSelectionMode(mode);
    entry->setMain(main);
    entry->setPattern(pattern);
    installer_->definition().addLanguageTemplate(entry);
  }

  // Call this after the last addTemplate(): the group of additional languages is built from the
  // templates present by then.
  void setUpLanguages() {
    installer_->mapLanguageTemplateFeatures();
    installer_->buildAdditionalLanguagesFeature();
  }

  // Tests compare this with whole lists, so the order of the paths counts as well as their
  // presence.
  Paths selected() const { return pathsOf(installer_->selectedFeatures()); }

  std::unique_ptr<Installer> installer_;
  std::shared_ptr<model::FeatureNode> maps_, help_;
};

TEST_F(LanguageFeaturesTest, TheRunsLanguageSelectsItsVariantsAndSwitchingSwapsThem) {
  addTemplate(u"Maps", model::kSelLanguageOnly, true);
  addTemplate(u"Help", model::kInstallAll);
  setUpLanguages();
  // Neither of the two modes leaves a language to the user, so there is no group to offer.
  EXPECT_FALSE(installer_->getFeaturesRoot()->findChild(u"AdditionalLanguages"));

  // Maps takes only the German variant and Help all three, which makes four paths.
  installer_->applyLanguage(1031, u"German");
  EXPECT_EQ((Paths{"Feature/Help/English", "Feature/Help/French", "Feature/Help/German", "Feature/Maps/German"}),
            selected());
  // Only Maps changes: its German variant is dropped as the English one comes in.
  installer_->applyLanguage(1033, u"English");
  EXPECT_EQ((Paths{"Feature/Help/English", "Feature/Help/French", "Feature/Help/German", "Feature/Maps/English"}),
            selected());
  // The same language again, as every later step of a run applies it,
  // keeps what was chosen beside it.
  installer_->selectFeature(maps_->findChild(u"French"));
  // The four paths from the switch to English plus the French variant of Maps selected by hand
  // make five; a renewed swap would have dropped the French one.
  installer_->applyLanguage(1033, u"English");
  EXPECT_EQ(5u, selected().size());
  // No language changes nothing.
  installer_->applyLanguage(0, u"");
  EXPECT_EQ(1033, installer_->getLanguageId());
  EXPECT_EQ(5u, selected().size());
}

// With this mode the run's language still picks its variants, while the others are offered in a
// group that spans both features.
TEST_F(LanguageFeaturesTest, AdditionalLanguagesKeepTheVariantsTheUserAdded) {
  addTemplate(u"Maps", model::kUserSelectOthers, true);
  addTemplate(u"Help", model::kUserSelectOthers);
  addVariant(maps_, u"Custom", 972);
  setUpLanguages();

  const auto group = installer_->getFeaturesRoot()->findChild(u"AdditionalLanguages");
  ASSERT_TRUE(group);
  EXPECT_EQ(u"Additional Languages", group->prompt());
  ASSERT_EQ(3, group->getChildCount());  // 972 is no additional language
  std::vector<uint16_t> ids;
  for (int i = 0; i < group->getChildCount(); ++i) ids.push_back(group->getChild(i)->localeId());
  // The group is ordered by locale id, neither by name nor in the order the variants were added.
  // English is in it like the others.
  EXPECT_EQ((std::vector<uint16_t>{1031, 1033, 1036}), ids);
  const auto german = group->findChildByLocaleId(1031);
  ASSERT_EQ(2, german->componentFeatureCount());
  // One entry stands for the German variants of both features. It refers to them by path, Help
  // before Maps although Maps was added first.
  EXPECT_EQ(u"Feature/Help/German", german->componentFeatureAt(0));
  EXPECT_EQ(u"Feature/Maps/German", german->componentFeatureAt(1));

  installer_->applyLanguage(1031, u"German");
  // German is the run's language here and is also chosen as an additional one. After the switch to
  // French that choice alone keeps both German variants, beside the two French ones.
  installer_->selectFeature(german);
  installer_->applyLanguage(1036, u"French");
  EXPECT_EQ((Paths{"Feature/AdditionalLanguages/German", "Feature/Help/French", "Feature/Help/German",
                   "Feature/Maps/French", "Feature/Maps/German"}),
            selected());
}

// Once French and German are removed, English is the only variant that counts, as 972 is not an
// additional language. A single language leaves nothing to add.
TEST_F(LanguageFeaturesTest, OneUserSelectableLanguageGivesNoGroup) {
  addTemplate(u"Maps", model::kUserSelectOthers, true);
  maps_->removeChild(maps_->findChild(u"French"));
  maps_->removeChild(maps_->findChild(u"German"));
  addVariant(maps_, u"Custom", 972);
  setUpLanguages();
  EXPECT_FALSE(installer_->getFeaturesRoot()->findChild(u"AdditionalLanguages"));
}

// The tool prints 40 hexadecimal digits and then the file name, so the first 40 characters are the
// digest.
std::string sha1sumOf(const std::string& path) {
  int status = -1;
  const std::string output = test::runCommand("sha1sum " + test::shellQuote(path), &status);
  EXPECT_EQ(0, status);
  return output.substr(0, 40);
}

TEST_F(LanguageFeaturesTest, UpdateFolderFilesBecomeLanguagePackages) {
  addTemplate(u"Maps", model::kSelLanguageOnly, true, u"<TARGETDIR>\\lang\\maps_%5.lng");
  addTemplate(u"Help", model::kSelLanguageOnly, false, u"<TARGETDIR>\\help\\*_%d.txt");
  // This pattern would match the same file names as the one for Maps but comes later, so Core must
  // end up without variants.
  addTemplate(u"Core", model::kSelLanguageOnly, false, u"<TARGETDIR>\\other\\maps_%5.lng");
  setUpLanguages();
  std::filesystem::create_directories(device_.host("update"));
  test::writeHostFile(device_.host("update/maps_it-IT.lng"), "ciao");
  test::writeHostFile(device_.host("update/maps_fr-FR.lng"), "salut");
  test::writeHostFile(device_.host("update/help_1031.txt"), "Hilfe");
  test::writeHostFile(device_.host("update/notes_1031.txt"), "nothing");
  test::writeHostFile(device_.host("update/help_999.txt"), "no language");
  test::writeHostFile(device_.host("update/readme.txt"), "no pattern");

  EXPECT_TRUE(installer_->addUpdateLanguageFile(u"\\update\\maps_it-IT.lng"));
  EXPECT_TRUE(installer_->addUpdateLanguageFile(u"\\update\\maps_fr-FR.lng"));
  EXPECT_TRUE(installer_->addUpdateLanguageFile(u"\\update\\help_1031.txt"));
  // The name fits the pattern of Help, but 999 is not the id of a language, so a match of the
  // pattern alone is not enough.
  EXPECT_FALSE(installer_->addUpdateLanguageFile(u"\\update\\help_999.txt"));
  // No template matches this name: it has neither the prefix "maps_" nor an underscore followed by
  // a number.
  EXPECT_FALSE(installer_->addUpdateLanguageFile(u"\\update\\readme.txt"));

  // The first matching template takes the file; the new variant is a
  // package of its own, whose digest is the file's SHA-1.
  const auto italian = maps_->findChildByLocaleId(0x0410);
  // 0x0410 is the id of "it-IT", read from the file's name. Maps had no such variant, so one was
  // added and named after the language.
  ASSERT_TRUE(italian);
  EXPECT_EQ(u"Italian", italian->name());
  EXPECT_EQ(4, italian->requiredSpace());
  // Letter case is ignored, since the tool prints its digits in lower case and the digest may be
  // written in either.
  EXPECT_EQ(0, italian->digest().CompareNoCase(core::fromUtf8(sha1sumOf(device_.host("update/maps_it-IT.lng")))));
  PackageSource source;
  ASSERT_TRUE(installer_->availablePackages().first(*italian, source));
  EXPECT_EQ(kSourceContentFolders, source.kind);
  ASSERT_EQ(1, italian->rootFolderCount());
  EXPECT_EQ(1, italian->countFiles());
  // A file for a language that has its variant becomes that variant's
  // package: its one file, size and digest; no second variant is made.
  EXPECT_EQ(4, maps_->getChildCount());
  // The French variant was there before, so its file went into it; with the Italian one added,
  // Maps has English, German, French and Italian, four in all.
  EXPECT_EQ(1, maps_->findChild(u"French")->countFiles());
  EXPECT_EQ(0, installer_->getFeaturesRoot()->findChild(u"Core")->getChildCount());
  const auto german = help_->findChild(u"German");
  EXPECT_EQ(1, german->countFiles());
  // A second file for German, after "help_1031.txt", replaces the first instead of joining it: the
  // variant still counts one file and Help still has three variants.
  EXPECT_TRUE(installer_->addUpdateLanguageFile(u"\\update\\notes_1031.txt"));
  EXPECT_EQ(3, help_->getChildCount());
  ASSERT_EQ(1, german->countFiles());
  ASSERT_EQ(1, german->rootFolderCount());
  // The folders come from the template's pattern "<TARGETDIR>\help\*_%d.txt": the root is the
  // placeholder itself, its child is the "help" folder, and the file lies in that.
  const auto folder = german->rootFolderAt(0);
  EXPECT_EQ(u"<TARGETDIR>", folder->name());
  ASSERT_EQ(1, folder->childCount());
  ASSERT_EQ(1, folder->childAt(0)->childCount());
  const auto file = std::dynamic_pointer_cast<model::FileNode>(folder->childAt(0)->childAt(0));
  ASSERT_TRUE(file);
  // The file keeps the name it had in the update folder, because the pattern's "*" accepts any
  // text before the underscore.
  EXPECT_EQ(u"notes_1031.txt", file->name());
  EXPECT_EQ(u"\\update\\notes_1031.txt", file->sourcePath());
  // "nothing" has 7 bytes. The replaced "Hilfe" had 5, so the size and the digest must follow the
  // new file.
  EXPECT_EQ(7, german->requiredSpace());
  EXPECT_EQ(0, german->digest().CompareNoCase(core::fromUtf8(sha1sumOf(device_.host("update/notes_1031.txt")))));
}

TEST_F(LanguageFeaturesTest, TheCustomLanguageExtensionFollowsTheMainTemplate) {
  EXPECT_EQ(u"", installer_->customLanguageExtension());
  // This template comes first but is not the main one, so its ".txt" must not become the
  // extension.
  addTemplate(u"Help", model::kSelLanguageOnly, false, u"<TARGETDIR>\\help\\%5.txt");
  addTemplate(u"Maps", model::kSelLanguageOnly, true, u"<TARGETDIR>\\lang\\%5.lng");
  setUpLanguages();
  EXPECT_EQ(u".lng", installer_->customLanguageExtension());

  std::filesystem::create_directories(device_.host("custom"));
  test::writeHostFile(device_.host("custom/German.lng"), "mine");
  // The base name "German" is that of an existing variant, which takes the file.
  ASSERT_TRUE(installer_->installLanguageFile(u"\\custom\\German.lng"));
  EXPECT_EQ(1, maps_->findChild(u"German")->countFiles());
  test::writeHostFile(device_.host("custom/Klingon.lng"), "nuqneH");
  // No variant is called "Klingon", so the file becomes the custom language: a variant with id
  // 972, named after the file without its extension.
  ASSERT_TRUE(installer_->installLanguageFile(u"\\custom\\Klingon.lng"));
  const auto custom = maps_->findChildByLocaleId(972);
  ASSERT_TRUE(custom);
  EXPECT_EQ(u"Klingon", custom->name());
  EXPECT_EQ(u"Klingon.lng", installer_->customLanguageFileName());
}

// Waits for the last job of a batch.
class BatchWaiter : public packages::DownloadBatchListener {
 public:
  void batchBegin(uint32_t, uint64_t) override {}
  void batchStep(packages::BatchDownloadJob&, uint64_t) override {}
  void batchDone(packages::BatchDownloadJob&, uint32_t status, bool&) override {
    // The lock makes the status and the flag change together for wait(), which reads both under
    // the same mutex.
    boost::lock_guard<boost::mutex> lock(mutex_);
    status_ = status;
    done_ = true;
    changed_.notify_all();
  }
  // The status of the last job, or -1 when none came within a minute.
  int64_t wait() {
    boost::unique_lock<boost::mutex> lock(mutex_);
    // The predicate covers a job that ended before the wait began, as well as spurious wake-ups.
    changed_.wait_for(lock, boost::chrono::seconds(60), [this] { return done_; });
    // The wider return type keeps -1 apart from every 32-bit status.
    return done_ ? status_ : -1;
  }

 private:
  boost::mutex mutex_;
  boost::condition_variable changed_;
  bool done_ = false;
  uint32_t status_ = 0;
};

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class LanguageDownloadTest : public InstallerRunTest {
 protected:
  void SetUp() override {
    installer_ = makeInstaller();
    readPackage(*installer_, "minimal.xml", model::platformMask(model::kPlatformWm6));
  }
  // The loaded translations belong to the process and not to the installer, so they would
  // otherwise carry over into later tests.
  void TearDown() override { core::unloadLanguageFile(); }

  std::shared_ptr<model::UpdateBulletin> bulletin(const std::string& digest, const std::string& url) {
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n"
                             " <Installer InstallerVersion=\"5.1\"/>\n"
                             " <InstallerLanguage localeID=\"1031\" digest=\"" + digest + "\" url=\"" + url + "\"/>\n"
                             " <Version Ver=\"2.1.0\" RevNum=\"2.1.0\">\n </Version>\n</Bulletin>\n";
    auto result = std::make_shared<model::UpdateBulletin>();
    // An ASSERT cannot be used in a function that returns a value, so a parse failure is reported
    // and the bulletin is returned all the same.
    EXPECT_TRUE(result->readFromBuffer(std::vector<uint8_t>(text.begin(), text.end()), u"http://127.0.0.1/", false, false));
    return result;
  }

  std::unique_ptr<Installer> installer_;
};

TEST_F(LanguageDownloadTest, ABulletinsLanguageIsFetchedCheckedAndUsed) {
  test::TempDir served;
  // The file holds pairs of lines: the text to translate, then its translation, both in brackets
  // and in UTF-16.
  test::writeHostFile(served.file("de.lng"), test::utf16leBytes(u"[Installing...]\r\n[Installation läuft...]\r\n"));
  int status = -1;
  test::runCommand("xz --format=lzma -k " + test::shellQuote(served.file("de.lng")), &status);
  ASSERT_EQ(0, status);
  // The digest covers the compressed file as it is served, not the text unpacked from it.
  const std::string digest = sha1sumOf(served.file("de.lng.lzma"));
  test::HttpTestServer server(served.path());

  const struct {
    const char* what;
    std::string digest;
    bool fetched;
  } cases[] = {
      {"a wrong digest", std::string(40, '0'), false},
      {"the right digest in capitals", upper(digest), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto offer = bulletin(c.digest, server.url("/files/de.lng.lzma"));
    LanguageFiles files(*installer_, services_, true);
    files.loadTranslationMap();
    files.checkForUpdate(*offer);
    BatchWaiter waiter;
    packages::DownloadBatch batch(services_, installer_->downloadQueue(), waiter);
    const int jobs = files.fetchMissing(batch, *offer);
    // Without a job no batchDone() would come, and the wait would last its full minute.
    if (jobs > 0) {
      batch.enqueueAll();
      waiter.wait();
    }
    // The stored name carries the installer version, the locale id and the digest exactly as the
    // bulletin spells it, so capitals stay capitals.
    const std::string name = "lng_5.1_1031_" + c.digest + ".lng";
    const std::string folder = device_.host("Windows/_KestraSuperInstaller/6f1c2a52-8d0e-4b7a-9a51-2f3c4d5e6f70/lng");
    EXPECT_EQ(c.fetched, std::filesystem::exists(folder + "/" + name));
    // Nothing is left under another name.
    const auto count = std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
    // The iterator throws when the folder is missing, so the folder must exist even after a
    // rejected download, only empty.
    EXPECT_EQ(c.fetched ? 1 : 0, count);

    // A second object has to find the language on disk, as it is given no bulletin. Without a
    // stored file translate() returns the text it was asked for.
    LanguageFiles again(*installer_, services_, false);
    again.loadTranslationMap();
    again.loadCurrentLanguage(1031);
    EXPECT_EQ(c.fetched ? u"Installation läuft..." : u"Installing...", core::translate("Installing..."));
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
}  // namespace zet::engine

// Language files installed by the engine: a language file dropped into the
// update folder is copied with the variant it became; the language index
// "lng.ini" goes along beside the files of every language but English, and
// the English variant gets its folders and the index once; a folder marked
// for purging keeps only the files installed features list; a copier told
// to refuse while a restart is pending writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/text_traits.h"
#include "engine/installed_feature_builder.h"
#include "engine/language_file_copier.h"
#include "platform/ce_platform_services.h"
#include "tests/engine/engine_harness.h"
#include "tests/engine/harness/recording_listener.h"

namespace zet::engine {
namespace {

class LanguageCopyTest : public EngineHarness {
 protected:
  // A language feature with an English and a German file in the update
  // folder, with the index and a folder of help files beside them; a link
  // among the folders, which leads back above them, is no folder to copy.
  void addUpdateLanguages() {
    buildPackage({FixtureFeature("Languages")}, InstallerOptions(),
                 "<LanguageTemplates><LanguageTemplate feature=\"Languages\" "
                 "pattern=\"&lt;TARGETDIR&gt;\\lang\\%5.lng\" inigen=\"None\" ismain=\"Yes\" "
                 "installMode=\"SelLanguageOnly\"/></LanguageTemplates>");
    std::filesystem::create_directories(device_.host("update/help/en"));
    std::filesystem::create_directory_symlink("..", device_.host("update/help/up"));
    test::writeHostFile(device_.host("update/de-DE.lng"), "Deutsch");
    test::writeHostFile(device_.host("update/en-US.lng"), "English");
    test::writeHostFile(device_.host("update/lng.ini"), "[Languages]\r\n");
    ASSERT_TRUE(installer_->addUpdateLanguageFile(u"\\update\\de-DE.lng"));
    ASSERT_TRUE(installer_->addUpdateLanguageFile(u"\\update\\en-US.lng"));
  }
};

TEST_F(LanguageCopyTest, LanguageSpecificsOfTheCopy) {
  const struct {
    const char* name;
    const char* variant;
    uint16_t locale;
    bool purge;  // the variant's "lang" folder is marked for purging
    FileTree expected;
  } cases[] = {
      {"other languages take the index beside each file", "Languages/German", 1031, false,
       {{"lang/de-DE.lng", "Deutsch"}, {"lang/lng.ini", "[Languages]\r\n"}, {"lang/stale.lng", "old"}}},
      {"English gets the folders below its source and the index once", "Languages/English", 1033, false,
       {{"lang/en-US.lng", "English"},
        {"lang/lng.ini", "[Languages]\r\n"},
        {"lang/help/en/", ""},
        {"lang/stale.lng", "old"}}},
      {"a purged folder keeps only what installed features list", "Languages/German", 1031, true,
       {{"lang/de-DE.lng", "Deutsch"}, {"lang/lng.ini", "[Languages]\r\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    addUpdateLanguages();
    auto variant = feature("Languages")->findChildByLocaleId(c.locale);
    ASSERT_TRUE(variant);
    if (c.purge) {
      auto folder = std::dynamic_pointer_cast<model::FolderNode>(variant->rootFolderAt(0));
      ASSERT_TRUE(folder && folder->childCount() > 0);
      folder->childAt(0)->setFlags(4);
    }
    writeTree(device_.host(kInstallHostFolder), {{"lang/stale.lng", "old"}});

    prepareRun({c.variant});
    RecordingListener listener;
    EXPECT_EQ(kResultSuccess, runEngine(listener));
    const FileTree installed = installedProgram();
    EXPECT_EQ(treeSummary(c.expected), treeSummary(installed));
    std::filesystem::remove_all(device_.host(kInstallHostFolder));
    std::filesystem::remove_all(device_.host("update"));
    // Each case is a first installation.
    std::filesystem::remove_all(device_.host("Windows"));
  }
}

// The installed record lists the index, so that removing the language
// removes it too.
TEST_F(LanguageCopyTest, TheInstalledRecordListsTheIndexCopied) {
  for (const char* variant : {"Languages/German", "Languages/English"}) {
    SCOPED_TRACE(variant);
    ASSERT_NO_FATAL_FAILURE(addUpdateLanguages());
    ASSERT_NO_FATAL_FAILURE(prepareRun({variant}));
    RecordingListener listener;
    ASSERT_EQ(kResultSuccess, runEngine(listener));
    ASSERT_EQ(1u, installedProgram().count("lang/lng.ini"));
    std::string log = core::toUtf8((installer_->getProgramDataFolder() + u"\\InstalledLog.xml").c_str());
    std::replace(log.begin(), log.end(), '\\', '/');
    const std::string text = test::readHostFile(device_.host(log.substr(log.find_first_not_of('/'))));
    EXPECT_NE(std::string::npos, text.find("lng.ini")) << text;
    std::filesystem::remove_all(device_.host(kInstallHostFolder));
    std::filesystem::remove_all(device_.host("update"));
    std::filesystem::remove_all(device_.host("Windows"));
  }
}

TEST_F(LanguageCopyTest, ACopierRefusingOnRebootWritesNothingOnceARestartIsPending) {
  buildPackage({FixtureFeature("Main")});
  InstallEngine engine(*installer_, installer_->resourcePackage(), nullptr);
  InstalledFeatureBuilder builder(std::make_shared<model::InstalledProduct>());
  EngineFileListener fileListener;
  platform::CePlatformServices services;
  std::filesystem::create_directories(device_.host("target"));
  TargetFileBackup backup(services, u"\\target\\backup");
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending);
    installer_->setRebootRequired(pending);
    for (const bool refuse : {false, true}) {
      LanguageFileCopier copier(engine, builder, fileListener, services, backup, feature("Main"), refuse);
      const CString path = u"\\target\\a.txt";
      const bool expected = !(pending && refuse);
      ASSERT_EQ(expected, copier.createFile(nullptr, path));
      if (expected) {
        EXPECT_TRUE(copier.writeFile(1, reinterpret_cast<const uint8_t*>("a")));
        EXPECT_TRUE(copier.closeFile());
      }
      EXPECT_EQ(expected, std::filesystem::exists(device_.host("target/a.txt")));
      std::filesystem::remove(device_.host("target/a.txt"));
    }
  }
}

}  // namespace
}  // namespace zet::engine

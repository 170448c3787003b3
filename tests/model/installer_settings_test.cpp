// The previous run's settings: the exact document, its round trip, the
// reading rules, and the file on a simulated device.
#include "model/installer_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/platform_id.h"
#include "os/device/faults.h"
#include "platform/ce_platform_services.h"
#include "platform/file_operations.h"
#include "tests/model/xml_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::model {
namespace {

using model::test::xmllintAccepts;

// Begins with the three-byte UTF-8 byte-order mark, which the writer also emits, so whole
// documents can be compared byte for byte. The last hex escape ends at '<' because that is not a
// hex digit.
const std::string kHeader = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The device's services, remembering which files were opened to everyone.
class RecordingServices : public platform::CePlatformServices {
 public:
  // The path is noted before the real call, so the list shows attempts whether or not they
  // succeed, while the caller still gets the true result.
  bool setFileForEveryone(const CString& path) override {
    sharedFiles.push_back(path);
    return CePlatformServices::setFileForEveryone(path);
  }
  // Holds one entry per call in call order, repeats included, so its size also tells how often
  // sharing was asked for.
  std::vector<CString> sharedFiles;
};

// Supplies a fixed data folder, so that the path derived from it is known to the tests in advance.
class DataFolderInstaller : public SettingsInstallerContext {
 public:
  CString getInstallerDataFolder() const override { return u"\\Program Files\\Field\\Setup"; }
};

class InstallerSettingsTest : public ::testing::Test {
 protected:
  // Every saved member away from its default, with text that needs escaping
  // and characters beyond ASCII.
  void fill(InstallerSettings& settings) {
    // The default language is 1033, so 1031 shows whether the element is really written and read.
    settings.setLanguage(1031);
    settings.setTethered(true);
    settings.setTargetPlatform(kPlatformKq40i);
    // The umlaut becomes the two bytes C3 A4 in UTF-8, and the ampersand and angle brackets must
    // be escaped inside an attribute.
    settings.setTargetFolder(u"\\Storage Card\\F\u00E4ltapp & <Co>");
    settings.setWipeOldInstallation(true);
    settings.setForAnyone(true);
    // False is the telling value here, because online features are on by default.
    settings.setUseOnlineFeatures(false);
    settings.setRevertToPreviousRevision(true);
    settings.addFeature(u"Main");
    settings.addFeature(u"Main/Maps \"Nord\"");
    auto folder = std::make_shared<InstallerVariable>();
    folder->setName(u"DataDir");
    folder->setPersistent(true);
    folder->setValue(kPlatformWm6, kUserGeneral, u"\\Data");
    folder->setValue(kPlatformAll, kUserGeneral, u"<TARGETDIR>\\data");
    settings.append(folder);
    auto server = std::make_shared<InstallerVariable>();
    server->setName(u"Server");
    // A value for the current user only is written with a user attribute; the general values above
    // are written without one.
    server->setValue(kPlatformWindows, kUserCurrentOnly, u"http://host/\u6771");
    settings.append(server);
    settings.setFullBackup(true, u"\\Backups\\full.7z");
    settings.setRebootInfo(6, 11);
    // This flag is not part of the document. Setting it lets the round-trip test show that a
    // freshly read object still has it off.
    settings.setBulletinChecked(true);
  }

  // Compares the members that the document carries. A new saved member has to be added both here
  // and in fill(), or its loss in a round trip would be noticed only by the text comparison.
  static void expectSameMembers(const InstallerSettings& read, const InstallerSettings& written) {
    EXPECT_EQ(read.getLanguage(), written.getLanguage());
    EXPECT_EQ(read.isTethered(), written.isTethered());
    EXPECT_EQ(read.getTargetPlatform(), written.getTargetPlatform());
    EXPECT_EQ(read.getTargetFolder(), written.getTargetFolder());
    EXPECT_EQ(read.getWipeOldInstallation(), written.getWipeOldInstallation());
    EXPECT_EQ(read.isForAnyone(), written.isForAnyone());
    EXPECT_EQ(read.useOnlineFeatures(), written.useOnlineFeatures());
    EXPECT_EQ(read.isRevertToPreviousRevision(), written.isRevertToPreviousRevision());
    // The loops index both objects with one counter, so unequal counts must stop the comparison
    // first. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(read.getFeatureCount(), written.getFeatureCount());
    for (int i = 0; i < read.getFeatureCount(); ++i) EXPECT_EQ(read.getFeature(i), written.getFeature(i));
    ASSERT_EQ(read.count(), written.count());
    for (int i = 0; i < read.count(); ++i) {
      EXPECT_EQ(read.at(i)->name(), written.at(i)->name());
      EXPECT_EQ(read.at(i)->isPersistent(), written.at(i)->isPersistent());
      EXPECT_EQ(read.at(i)->values(), written.at(i)->values());
    }
    bool readRestore = false, writtenRestore = false;
    CString readPath, writtenPath;
    read.getFullBackup(readRestore, readPath);
    written.getFullBackup(writtenRestore, writtenPath);
    EXPECT_EQ(readRestore, writtenRestore);
    EXPECT_EQ(readPath, writtenPath);
    int32_t readMode = 0, readPage = 0, writtenMode = 0, writtenPage = 0;
    read.getRebootInfo(readMode, readPage);
    written.getRebootInfo(writtenMode, writtenPage);
    EXPECT_EQ(readMode, writtenMode);
    EXPECT_EQ(readPage, writtenPage);
  }

  // Parses the body, wrapped in the root element, into the object.
  bool parseBody(InstallerSettings& settings, const std::string& body) {
    // The header and root are complete here, so a refusal comes from the body given by the test
    // and not from its wrapping.
    return settings.parse(bytesOf(kHeader + "<AdministrativeData>\n" + body + "</AdministrativeData>\n"));
  }

  platform::CePlatformServices services_;
};

TEST_F(InstallerSettingsTest, WritesTheDocumentAndReadsItBackByteForByte) {
  InstallerSettings settings(services_);
  fill(settings);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(settings.writeXml(bytes));
  // Pins details that other readers of the file may depend on: the element order, one space of
  // indentation per level, and the two spellings of a flag, "Yes" and "No" in the settings but
  // "yes" and "no" on variables.
  EXPECT_EQ(textOf(bytes), kHeader +
                               "<AdministrativeData>\n"
                               " <Language>1031</Language>\n"
                               " <Destination IsTethered=\"Yes\" TargetPlatform=\"Kq40i\" "
                               "TargetDir=\"\\Storage Card\\F\xC3\xA4ltapp &amp; &lt;Co&gt;\" WipeOldInst=\"Yes\" "
                               "IsForAnyone=\"Yes\"/>\n"
                               " <Misc UseOnlineFeature=\"No\" RevertToPreviousRevision=\"Yes\"/>\n"
                               " <FeaturesToInstall>\n"
                               "  <Feature>Main</Feature>\n"
                               "  <Feature>Main/Maps &quot;Nord&quot;</Feature>\n"
                               " </FeaturesToInstall>\n"
                               " <InstallerVariables>\n"
                               "  <InstallerVariable name=\"DataDir\" persistent=\"yes\">\n"
                               "   <Definition platform=\"Wm6\">\\Data</Definition>\n"
                               "   <Definition platform=\"All\">&lt;TARGETDIR&gt;\\data</Definition>\n"
                               "  </InstallerVariable>\n"
                               "  <InstallerVariable name=\"Server\" persistent=\"no\">\n"
                               "   <Definition platform=\"Windows\" user=\"current\">http://host/\xE6\x9D\xB1</Definition>\n"
                               "  </InstallerVariable>\n"
                               " </InstallerVariables>\n"
                               " <FullBackup Restore=\"Yes\" Path=\"\\Backups\\full.7z\"/>\n"
                               " <RebootInfo Revision=\"40\" WizardMode=\"6\" StartingPage=\"11\"/>\n"
                               "</AdministrativeData>\n");
  EXPECT_TRUE(xmllintAccepts(textOf(bytes)));

  // Reading into a new object makes sure that the compared values come from the bytes and not from
  // earlier setters.
  InstallerSettings read(services_);
  ASSERT_TRUE(read.parse(bytes));
  expectSameMembers(read, settings);
  EXPECT_FALSE(read.isBulletinChecked());  // not saved
  std::vector<uint8_t> again;
  // Writing the read object again also catches differences that the member comparison does not
  // look at, such as the order of elements.
  ASSERT_TRUE(read.writeXml(again));
  EXPECT_EQ(textOf(again), textOf(bytes));
}

TEST_F(InstallerSettingsTest, DefaultsRoundTrip) {
  InstallerSettings settings(services_);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(settings.writeXml(bytes));
  const std::string text = textOf(bytes);
  // An untouched object writes its defaults out instead of leaving the elements away: language
  // 1033, platform "Unknown", wizard mode 1 and starting page 2.
  EXPECT_NE(text.find("<Language>1033</Language>"), std::string::npos);
  EXPECT_NE(text.find("TargetPlatform=\"Unknown\" TargetDir=\"\""), std::string::npos);
  EXPECT_NE(text.find("<RebootInfo Revision=\"40\" WizardMode=\"1\" StartingPage=\"2\"/>"), std::string::npos);
  EXPECT_TRUE(xmllintAccepts(text));

  InstallerSettings read(services_);
  // Both members are moved off their defaults first. Otherwise a parser that ignored the elements
  // would pass, since the object would already hold the expected values.
  read.setTargetPlatform(kPlatformWin32);
  read.setUseOnlineFeatures(false);
  ASSERT_TRUE(read.parse(bytes));
  EXPECT_EQ(read.getTargetPlatform(), kPlatformUnknown);
  EXPECT_TRUE(read.useOnlineFeatures());
  expectSameMembers(read, settings);
  std::vector<uint8_t> again;
  ASSERT_TRUE(read.writeXml(again));
  EXPECT_EQ(again, bytes);
}

TEST_F(InstallerSettingsTest, ReadingRules) {
  // Mixes spellings on purpose: "win64" is accepted as a platform name in any case, while the
  // "yes" of WipeOldInst does not count as true.
  const std::string destination =
      "<Destination IsTethered=\"Yes\" TargetPlatform=\"win64\" TargetDir=\"\\x\" WipeOldInst=\"yes\" "
      "IsForAnyone=\"Yes\"/>\n";
  const std::string rebootInfo = "<RebootInfo Revision=\"40\" WizardMode=\"3\" StartingPage=\"9\"/>\n";
  // The revision must be present and exactly 40, and a Destination with just two attributes is
  // refused. Variables need a name, and a definition needs a variable around it. Elements with
  // unknown names are skipped together with their children, and that document also shows that
  // RebootInfo itself may be absent.
  struct {
    const char* what;
    std::string body;
    bool parsed;
  } documents[] = {
      {"revision other than 40", destination + "<RebootInfo Revision=\"41\" WizardMode=\"3\"/>\n", false},
      {"revision absent", "<RebootInfo WizardMode=\"3\"/>\n", false},
      {"reboot info without attributes", "<RebootInfo/>\n", false},
      {"destination with two attributes", "<Destination IsTethered=\"Yes\" TargetDir=\"\\x\"/>\n", false},
      {"value outside a variable", "<Definition platform=\"Wm6\">x</Definition>\n", false},
      {"variable without a name", "<InstallerVariable persistent=\"yes\"/>\n", false},
      {"unknown elements", "<Future a=\"1\"><Nested/></Future>\n", true},
      {"complete", destination + rebootInfo, true},
  };
  for (const auto& document : documents) {
    // Each document gets its own object, because parsing adds to what is already held and keeps it
    // after a failure.
    InstallerSettings settings(services_);
    EXPECT_EQ(parseBody(settings, document.body), document.parsed) << document.what;
  }

  InstallerSettings settings(services_);
  // Gives the folder a value that the Destination element must replace.
  settings.setTargetFolder(u"\\kept until read");
  // The element names are also matched without regard to case, as "misc" and "FULLBACKUP" show.
  ASSERT_TRUE(parseBody(settings, destination + "<misc RevertToPreviousRevision=\"YES\"/>\n" +
                                      "<FULLBACKUP Restore=\"yes\"/>\n" + rebootInfo));
  EXPECT_TRUE(settings.isTethered());
  EXPECT_EQ(settings.getTargetPlatform(), kPlatformWin64);
  EXPECT_EQ(settings.getTargetFolder(), u"\\x");
  EXPECT_FALSE(settings.getWipeOldInstallation());  // only exactly "Yes"
  EXPECT_TRUE(settings.isForAnyone());
  EXPECT_TRUE(settings.useOnlineFeatures());  // absent from "Misc"
  EXPECT_TRUE(settings.isRevertToPreviousRevision());
  bool restore = false;
  // Starts with text so that the empty path expected below must have been written by the getter.
  CString path = u"x";
  settings.getFullBackup(restore, path);
  EXPECT_TRUE(restore);  // "yes" ignoring case
  EXPECT_EQ(path, u"");
  int32_t mode = 0, page = 0;
  settings.getRebootInfo(mode, page);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(page, 9);

  // Absent "Destination" attributes reset their members.
  ASSERT_TRUE(parseBody(settings, "<Destination IsForAnyone=\"No\" WipeOldInst=\"Yes\" Other=\"\"/>\n"));
  EXPECT_FALSE(settings.isTethered());
  EXPECT_EQ(settings.getTargetFolder(), u"");
  EXPECT_EQ(settings.getTargetPlatform(), kPlatformUnknown);
  EXPECT_TRUE(settings.getWipeOldInstallation());
}

TEST_F(InstallerSettingsTest, RebootInfoPlatformOnlyFillsAGap) {
  // Neither the wizard mode nor the starting page is given, so both are expected at their
  // defaults, 1 and 2.
  const std::string reboot = "<RebootInfo Revision=\"40\" TargetPlatform=\"QWB\"/>\n";
  InstallerSettings unnamed(services_);
  ASSERT_TRUE(parseBody(unnamed, reboot));
  EXPECT_EQ(unnamed.getTargetPlatform(), kPlatformQWB);
  int32_t mode = 0, page = 0;
  unnamed.getRebootInfo(mode, page);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(page, 2);

  InstallerSettings named(services_);
  // Destination comes first in the document, so a platform is already set when RebootInfo offers
  // QWB, and Wm6 has to stay.
  ASSERT_TRUE(parseBody(named, "<Destination IsTethered=\"No\" TargetPlatform=\"Wm6\" TargetDir=\"\"/>\n" + reboot));
  EXPECT_EQ(named.getTargetPlatform(), kPlatformWm6);
}

TEST_F(InstallerSettingsTest, FeaturesAreAppendedAndAFailedParseKeepsWhatWasRead) {
  InstallerSettings settings(services_);
  settings.addFeature(u"Held");
  // Elements take effect one by one as they are read. Language 2057 and the feature "Saved" are
  // stored, revision 39 then ends the parse, and language 1036 after it is never reached.
  EXPECT_FALSE(parseBody(settings,
                         "<Language>2057</Language>\n<FeaturesToInstall>\n<Feature>Saved</Feature>\n"
                         "</FeaturesToInstall>\n<RebootInfo Revision=\"39\"/>\n<Language>1036</Language>\n"));
  // The feature held before the parse stays in front of the one read. A caller that wants only the
  // saved features must therefore parse into an object without any.
  ASSERT_EQ(settings.getFeatureCount(), 2);
  EXPECT_EQ(settings.getFeature(0), u"Held");
  EXPECT_EQ(settings.getFeature(1), u"Saved");
  EXPECT_EQ(settings.getLanguage(), 2057);
}

TEST_F(InstallerSettingsTest, EmptyAndElementlessDocumentsAreRefused) {
  InstallerSettings settings(services_);
  EXPECT_FALSE(settings.parse({}));
  // Cut off right after the declaration: no settings at all, not the defaults.
  EXPECT_FALSE(settings.parse(bytesOf(kHeader)));
  // The language element is complete but the root is never closed, so a file cut off between two
  // elements is refused as well.
  EXPECT_FALSE(settings.parse(bytesOf(kHeader + "<AdministrativeData>\n <Language>1031</Language>\n")));
}

class InstallerSettingsFile : public ::testing::Test {
 protected:
  // The folder must exist beforehand, because saving into a missing folder fails. A failed ASSERT
  // here also keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(platform::createFolderPath(services_, u"\\Program Files\\Field\\Setup")); }
  // Runs even when an assertion ends a test early, so a simulated full disk cannot carry over into
  // the next test.
  void TearDown() override { os::clearFaults(); }

  // Declared before the services, so the device is set up before them and removed after them.
  zet::test::TempDevice device_;
  // The settings objects keep using this instance after construction, which is how their file
  // operations show up in its list. As a fixture member it outlives the locals of a test body.
  RecordingServices services_;
  const CString path_ = previousSettingsPath(DataFolderInstaller());
};

TEST_F(InstallerSettingsFile, SavesAndLoadsThroughThePlatformServices) {
  // The file name is joined with a forward slash even though the folder uses backslashes.
  EXPECT_EQ(path_, u"\\Program Files\\Field\\Setup/PreviousSettings.xml");
  InstallerSettings settings(services_);
  settings.setTargetFolder(u"\\Storage Card\\Field");
  settings.setRebootInfo(7, 10);
  ASSERT_TRUE(settings.saveToFile(path_));
  // One successful save opens exactly one file to everyone, and it is the settings file itself.
  ASSERT_EQ(services_.sharedFiles.size(), 1u);
  EXPECT_EQ(services_.sharedFiles[0], path_);
  // Reads the file through the host's own path, so the check does not depend on the loading code
  // tested further down.
  const std::string onDisk = zet::test::readHostFile(device_.host("Program Files/Field/Setup/PreviousSettings.xml"));
  std::vector<uint8_t> written;
  ASSERT_TRUE(settings.writeXml(written));
  EXPECT_EQ(onDisk, textOf(written));

  InstallerSettings loaded(services_);
  // Starts as true so that the false expected after a good load must have been set by
  // loadFromFile.
  bool corrupt = true;
  ASSERT_TRUE(loaded.loadFromFile(path_, corrupt));
  EXPECT_FALSE(corrupt);
  EXPECT_EQ(loaded.getTargetFolder(), u"\\Storage Card\\Field");
  int32_t mode = 0, page = 0;
  loaded.getRebootInfo(mode, page);
  EXPECT_EQ(mode, 7);
  EXPECT_EQ(page, 10);
}

TEST_F(InstallerSettingsFile, LoadFailuresTellACorruptFileFromAMissingOne) {
  InstallerSettings settings(services_);
  bool corrupt = true;
  // No file has been written yet. A missing file fails the load but must clear the corrupt flag,
  // which was true before the call.
  EXPECT_FALSE(settings.loadFromFile(path_, corrupt));
  EXPECT_FALSE(corrupt);

  // The document is well formed, but its revision is 12 instead of 40. That is enough to count as
  // corrupt, so the flag covers refused content and not just unreadable XML.
  zet::test::writeHostFile(device_.host("Program Files/Field/Setup/PreviousSettings.xml"),
                      kHeader + "<AdministrativeData>\n <RebootInfo Revision=\"12\"/>\n</AdministrativeData>\n");
  EXPECT_FALSE(settings.loadFromFile(path_, corrupt));
  EXPECT_TRUE(corrupt);
}

TEST_F(InstallerSettingsFile, AFailedWriteIsReportedAndNothingIsShared) {
  InstallerSettings settings(services_);
  os::setDiskFull(true);
  EXPECT_FALSE(settings.saveToFile(path_));
  // The fault is lifted first, so that the missing folder alone accounts for the second failure.
  os::setDiskFull(false);
  EXPECT_FALSE(settings.saveToFile(u"\\No Such Folder\\PreviousSettings.xml"));
  // Sharing is attempted only after a successful write; neither failure may leave a path here.
  EXPECT_TRUE(services_.sharedFiles.empty());
}

}  // namespace
}  // namespace zet::model

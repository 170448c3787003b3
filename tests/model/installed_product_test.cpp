// The installed-product record and its "InstalledLog.xml": a full record
// written, read and written again, the reading rules on hand-written logs,
// and the record's own operations.
#include "model/installed_product.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/platform_id.h"
#include "tests/model/xml_test_support.h"
#include "tests/support/test_support.h"

namespace zet::model {
namespace {

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The features of the sample definition carry every kind of item.
std::shared_ptr<FeatureNode> definitionFeature(const char16_t* path) {
  // The definition is local to this call, so a clone is handed out instead of its node. If the
  // path is not found, the test is marked as failed and an empty feature is returned, which lets
  // callers go on without a null check.
  InstallData definition;
  EXPECT_TRUE(definition.parseXml(bytesOf(zet::test::readHostFile(zet::test::testDataPath("definition/full.xml")))));
  const auto node = definition.findNodeByPath(path);
  EXPECT_TRUE(node);
  return node ? node->clone(false) : std::make_shared<FeatureNode>();
}

// Fills the parts of a record that the log can hold, for the tests that need a full document. The
// repeat test looks for its elements in what this produces, so removing a setter here can take an
// element away from that test.
void fillRecord(InstalledProduct& record) {
  record.setProgramName(u"Field Survey");
  record.setPlatform(kPlatformWm6);
  record.setTargetFolder(u"\\Program Files\\Field Survey");
  record.setProgramVersion(core::Version::fromText(u"2.1.0"));
  record.setRevisionNumber(core::Version::fromText(u"1234"));
  record.setDailyBuild(true);
  record.setVolumeInfo(u"FlashVol");
  // The markup characters and the accented letter force both escaping and UTF-8 encoding in the
  // written log.
  record.setOwner(u"Surveyor <&> \u00e9quipe");
  record.setInstalledForAllUsers(true);
  record.setLanguage(1031, u"Deutsch");
  auto eula = std::make_shared<FeatureNode>();
  eula->setName(u"EULA_1031");
  eula->setDigest(u"ab12");
  eula->setLocaleId(1031);
  record.setEula(eula);
  const auto main = definitionFeature(u"Feature/Main");
  // The URL is set so that the round-trip test can check that it does not get into the log.
  main->setUrl(u"http://example.com/main.lzma");
  main->setCompressedSize(1000);
  record.addFeature(main);
  record.addFeature(definitionFeature(u"Feature/Tools"));
  record.addPendingPath(u"\\Windows\\survey.dll");
  record.addPendingPath(u"\\Windows\\maps.dll");
  auto key = std::make_shared<RegistryKey>(u"Software");
  record.getRegistry()->root(kRootLocalMachine)->addChild(key);
  key->addChild(std::make_shared<RegistryValue>(u"Installed", kValueDword, u"1"));
  auto variable = std::make_shared<InstallerVariable>();
  variable->setName(u"JOBDIR");
  variable->setPersistent(true);
  // The value is stored for one platform and user, and the checks must ask for the same pair to
  // read it back.
  variable->setValue(kPlatformWm6, kUserGeneral, u"\\My Documents\\Jobs");
  record.append(variable);
}

// Comparing two written logs catches whatever is lost or changed in reading. A field the writer
// leaves out would be missing from both, so the values are also checked one by one.
TEST(InstalledProduct, WrittenReadAndWrittenAgainGivesTheSameBytes) {
  InstalledProduct record;
  fillRecord(record);
  std::vector<uint8_t> first;
  record.writeXml(first);
  const std::string document = textOf(first);
  EXPECT_TRUE(test::xmllintAccepts(document));
  // Searching backwards from position 0 can match only at the very start, so this tests that the
  // log begins with a byte order mark and the XML declaration.
  EXPECT_EQ(0u, document.rfind("\xEF\xBB\xBF<?xml", 0));
  EXPECT_EQ(std::string::npos, document.find("url="));
  EXPECT_NE(std::string::npos, document.find("<InstalledProgramRevisionNumber>1234<"));

  InstalledProduct reread;
  ASSERT_TRUE(reread.load(first));
  std::vector<uint8_t> second;
  reread.writeXml(second);
  EXPECT_EQ(document, textOf(second));

  EXPECT_EQ(CString(u"Field Survey"), reread.getProgramName());
  EXPECT_EQ(kPlatformWm6, reread.getPlatform());
  EXPECT_EQ(core::Version::fromText(u"2.1.0"), reread.getProgramVersion());
  // fillRecord does not set the capabilities; the 1 is what a new record starts with, carried
  // through the log.
  EXPECT_EQ(1u, reread.getCapabilities());
  EXPECT_TRUE(reread.isDailyBuild());
  EXPECT_TRUE(reread.isInstalledForAllUsers());
  EXPECT_EQ(1031, reread.getLanguageId());
  EXPECT_EQ(CString(u"Surveyor <&> \u00e9quipe"), reread.getOwner());
  ASSERT_TRUE(reread.getEula());
  EXPECT_EQ(CString(u"ab12"), reread.getEula()->digest());
  EXPECT_EQ(CString(u"EULA_1031"), reread.getEula()->name());
  ASSERT_EQ(2, reread.getFeatureCount());
  const auto main = reread.findFeature(u"Main");
  ASSERT_TRUE(main);
  // Feature 0 of the source is "Main", the first one added, so the counts compare the same feature
  // before and after.
  EXPECT_EQ(record.getFeature(0)->countFiles(), main->countFiles());
  EXPECT_EQ(record.getFeature(0)->shortcutCount(), main->shortcutCount());
  EXPECT_TRUE(main->hasRegistryEntries());
  EXPECT_EQ(2, reread.getPendingPathCount());
  EXPECT_TRUE(reread.getRegistry()->findItem(kRootLocalMachine, u"Software"));
  ASSERT_EQ(1, reread.count());
  EXPECT_EQ(CString(u"\\My Documents\\Jobs"), reread.at(0)->exactValue(kPlatformWm6, kUserGeneral));

  // Loading the same log again replaces what the first load gave.
  ASSERT_TRUE(reread.load(first));
  // The vector still holds the previous log, so the equality below also shows that writeXml
  // replaces its contents rather than appending.
  reread.writeXml(second);
  EXPECT_EQ(document, textOf(second));
}

// A log written by hand around the given body.
std::vector<uint8_t> logWith(const std::string& body) {
  return bytesOf("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n" + body + "</data>\n");
}

TEST(InstalledProduct, ReadingRules) {
  InstalledProduct record;
  // The values here differ from what the writer produces, and each field has its own way of
  // dealing with them.
  ASSERT_TRUE(record.load(logWith(" <InstalledProgramDailyBuild>yes</InstalledProgramDailyBuild>\n"
                                  " <InstalledForAllUsers>yes</InstalledForAllUsers>\n"
                                  " <InstalledProgramVersion>abc</InstalledProgramVersion>\n"
                                  " <Eula Digest=\"\" LocaleId=\"1033\">EULA</Eula>\n")));
  EXPECT_TRUE(record.isDailyBuild());
  // Lower-case "yes" sets the daily-build flag above but not this one, so the two fields do not
  // share one rule.
  EXPECT_FALSE(record.isInstalledForAllUsers());
  // A version text that cannot be read gives 5.1 and does not refuse the log.
  EXPECT_EQ(core::Version::fromText(u"5.1"), record.getProgramVersion());
  // A EULA element with an empty digest is treated as no EULA, although it has a name and a
  // locale.
  EXPECT_FALSE(record.getEula());
  EXPECT_EQ(kPlatformUnknown, record.getPlatform());
  // A log without the element reads as 0, whereas a record after clear has 1. Old logs can thus be
  // told from a fresh record.
  EXPECT_EQ(0u, record.getCapabilities());

  // An empty program version reads back empty.
  InstalledProduct empty;
  std::vector<uint8_t> bytes;
  empty.writeXml(bytes);
  InstalledProduct reread;
  // The version set beforehand must be overwritten: an empty one in the log is a value, not a
  // reason to keep the old.
  reread.setProgramVersion(core::Version::fromText(u"9"));
  ASSERT_TRUE(reread.load(bytes));
  EXPECT_EQ(0, reread.getProgramVersion().count());
  // The revision number was never set, and the writer then leaves its element out altogether.
  EXPECT_EQ(std::string::npos, textOf(bytes).find("RevisionNumber"));

  // Two features of one name leave the later one, at the end.
  InstalledProduct twice;
  ASSERT_TRUE(twice.load(logWith(" <Features>\n  <Feature Name=\"A\" Desc=\"old\"/>\n  <Feature Name=\"B\"/>\n"
                                 "  <Feature Name=\"A\" Desc=\"new\"/>\n </Features>\n")));
  // Of A, B and A again, the first A goes and the new one is added behind B, so B moves down to
  // index 0.
  ASSERT_EQ(2, twice.getFeatureCount());
  EXPECT_EQ(CString(u"B"), twice.getFeature(0)->name());
  EXPECT_EQ(CString(u"new"), twice.getFeature(1)->description());
  EXPECT_EQ(twice.getFeature(1), twice.findFeature(u"A"));
}

TEST(InstalledProduct, ProductRegistryWithoutFeaturesReadsBack) {
  InstalledProduct record;
  // This registry belongs to the product itself, not to a feature, and must be written and read
  // even when the feature list is empty.
  auto key = std::make_shared<RegistryKey>(u"Software");
  record.getRegistry()->root(kRootCurrentUser)->addChild(key);
  key->addChild(std::make_shared<RegistryValue>(u"Value", kValueString, u"x"));
  std::vector<uint8_t> bytes;
  record.writeXml(bytes);
  InstalledProduct reread;
  ASSERT_TRUE(reread.load(bytes));
  // The last part of the path names a value, so the lookup goes through the key down to its
  // values.
  EXPECT_TRUE(reread.getRegistry()->findItem(kRootCurrentUser, u"Software\\Value"));
  std::vector<uint8_t> again;
  reread.writeXml(again);
  EXPECT_EQ(textOf(bytes), textOf(again));
}

TEST(InstalledProduct, RefusedLogs) {
  // The rows are no bytes at all, a file directly below the content without a folder, a folder
  // outside a feature, a folder named "..", a shortcut and a file association at the top level,
  // and a variable without a name. One such element refuses the whole log; it is not just skipped.
  const std::string refused[] = {
      "",
      " <Features>\n  <Feature Name=\"A\">\n   <Content>\n    <File Name=\"x\" Flags=\"0\"/>\n   </Content>\n"
      "  </Feature>\n </Features>\n",
      " <Folder Name=\"x\"/>\n",
      " <Features>\n  <Feature Name=\"A\">\n   <Content>\n    <Folder Name=\"..\" Flags=\"0\"/>\n   </Content>\n"
      "  </Feature>\n </Features>\n",
      " <Shortcut Name=\"x\" LinkPos=\"Desktop\"/>\n",
      " <FileAssociation Name=\"x\"/>\n",
      " <InstallerVariable persistent=\"yes\"/>\n",
  };
  for (const std::string& body : refused) {
    InstalledProduct record;
    // An empty row stands for an empty buffer. Passing it through logWith would give a well-formed
    // log with an empty root instead.
    EXPECT_FALSE(record.load(body.empty() ? std::vector<uint8_t>() : logWith(body))) << body;
  }
}

// Each element the writer writes once, given twice: the log is damaged,
// and no copy of it "wins" (a second installation folder would send a
// removal elsewhere).
TEST(InstalledProduct, AnElementWrittenOnceThatComesTwiceRefusesTheLog) {
  InstalledProduct record;
  fillRecord(record);
  std::vector<uint8_t> bytes;
  record.writeXml(bytes);
  const std::string document = textOf(bytes);
  // The first text of a pair finds the element in the written log, the second is the line added.
  // "<Eula " ends in a space because that element carries attributes. Containers such as the
  // features are repeated empty, so the repetition alone must be enough to refuse the log.
  const std::vector<std::pair<std::string, std::string>> repeats = {
      {"<Installer>", "  <Installer>9.9</Installer>\n"},
      {"<MinAuto>", "  <MinAuto>1.0</MinAuto>\n"},
      {"<Capabilities>", " <Capabilities>7</Capabilities>\n"},
      {"<InstalledProgramName>", " <InstalledProgramName>Other</InstalledProgramName>\n"},
      {"<InstalledProgramVersion>", " <InstalledProgramVersion>9.0</InstalledProgramVersion>\n"},
      {"<InstalledProgramPlatform>", " <InstalledProgramPlatform>Wm5</InstalledProgramPlatform>\n"},
      {"<InstalledProgramDailyBuild>", " <InstalledProgramDailyBuild>No</InstalledProgramDailyBuild>\n"},
      {"<InstalledProgramRevisionNumber>", " <InstalledProgramRevisionNumber>1</InstalledProgramRevisionNumber>\n"},
      {"<InstalledProgramVolumeInfo>", " <InstalledProgramVolumeInfo>Card</InstalledProgramVolumeInfo>\n"},
      {"<Owner>", " <Owner>Someone</Owner>\n"},
      {"<InstalledForAllUsers>", " <InstalledForAllUsers>No</InstalledForAllUsers>\n"},
      {"<InstallationTargetDir>", " <InstallationTargetDir>\\My Documents</InstallationTargetDir>\n"},
      {"<LocaleId>", "  <LocaleId>1033</LocaleId>\n"},
      {"<Name>", "  <Name>English</Name>\n"},
      {"<Eula ", " <Eula Digest=\"cd34\" LocaleId=\"1033\">EULA_1033</Eula>\n"},
      {"<Language>", " <Language>\n </Language>\n"},
      {"<Features>", " <Features>\n </Features>\n"},
      {"<PendingRegistrations>", " <PendingRegistrations>\n </PendingRegistrations>\n"},
      {"<InstallerVariables>", " <InstallerVariables>\n </InstallerVariables>\n"},
      {"<InstallerInfo>", " <InstallerInfo>\n </InstallerInfo>\n"},
      {"<Versions>", "  <Versions>\n  </Versions>\n"},
  };
  for (const auto& [element, repeat] : repeats) {
    SCOPED_TRACE(element);
    // From the element's position this goes back to the preceding line break, so the repeat goes
    // in as a whole line just ahead of the original and under the same parent.
    const std::size_t line = document.rfind('\n', document.find(element));
    ASSERT_NE(std::string::npos, line);
    // Each row starts from the intact document, so that a single repeat is the only thing wrong
    // with it.
    std::string twice = document;
    twice.insert(line + 1, repeat);
    InstalledProduct reread;
    EXPECT_FALSE(reread.load(bytesOf(twice)));
  }
  // A second document after the first is no part of the log either.
  InstalledProduct reread;
  // The appended part starts at the root tag, without a second XML declaration, so what follows
  // the first root is another root element.
  EXPECT_FALSE(reread.load(bytesOf(document + document.substr(document.find("<data>")))));
}

// A feature logged twice (found by fuzzing): the later record replaces the
// earlier one, which once read the pointer the replacement had just freed.
TEST(InstalledProduct, AFeatureLoggedTwiceIsKeptOnceAsLoggedLast) {
  InstalledProduct record;
  ASSERT_TRUE(record.load(
      bytesOf(zet::test::readHostFile(zet::test::testDataPath("installed_log/feature_logged_twice.xml")))));
  ASSERT_EQ(1, record.getFeatureCount());
  EXPECT_EQ(CString(u"M2"), record.getFeature(0)->digest());
  // The list and the lookup by name must agree on the one node that is left.
  EXPECT_EQ(record.getFeature(0), record.findFeature(u"Feature/Main"));
}

TEST(InstalledProduct, FeaturesPendingPathsAndRegistryValues) {
  InstalledProduct record;
  auto a = std::make_shared<FeatureNode>();
  a->setName(u"A");
  auto otherA = std::make_shared<FeatureNode>();
  otherA->setName(u"A");
  record.addFeature(a);
  record.removeFeature(otherA);  // not that very node
  EXPECT_EQ(1, record.getFeatureCount());
  // Removing null is allowed and does nothing.
  record.removeFeature(nullptr);
  record.removeFeature(a);
  EXPECT_EQ(0, record.getFeatureCount());
  EXPECT_FALSE(record.findFeature(u"A"));

  record.addPendingPath(u"1");
  record.addPendingPath(u"2");
  // Paths are removed by index and the later ones move up: "2" is then at 0. Code that removes
  // while looping must allow for this.
  record.removePendingPath(0);
  ASSERT_EQ(1, record.getPendingPathCount());
  EXPECT_EQ(CString(u"2"), record.getPendingPath(0));

  // The value goes below the recorded key at its owner's path.
  auto recorded = std::make_shared<RegistryKey>(u"App");
  record.getRegistry()->root(kRootLocalMachine)->addChild(recorded);
  // A separate tree plays the source. The value's place is taken from its owner there, and the
  // same path is then sought in the record.
  RegistryRoots source;
  auto owner = std::make_shared<RegistryKey>(u"App");
  source.root(kRootLocalMachine)->addChild(owner);
  auto value = std::make_shared<RegistryValue>(u"Path", kValueString, u"\\App");
  owner->addChild(value);
  EXPECT_TRUE(record.recordRegistryValue(kHkeyLocalMachine, *value));
  ASSERT_EQ(1, recorded->childCount());
  // The record holds a copy, so it shares no value object with the source tree.
  EXPECT_NE(value, recorded->childAt(0));
  auto missing = std::make_shared<RegistryKey>(u"Missing");
  source.root(kRootLocalMachine)->addChild(missing);
  auto lost = std::make_shared<RegistryValue>(u"Lost");
  missing->addChild(lost);
  // The record has no key at this path, so nothing is stored and the key is not created, yet the
  // result is true. True therefore does not prove that the value was recorded; false is the answer
  // for a root such as HKEY_USERS.
  EXPECT_TRUE(record.recordRegistryValue(kHkeyLocalMachine, *lost));
  EXPECT_FALSE(record.getRegistry()->findItem(kRootLocalMachine, u"Missing"));
  EXPECT_FALSE(record.recordRegistryValue(kHkeyUsers, *value));

  // Clearing empties the lists and puts the versions and capabilities back to their starting
  // values, not to zero.
  record.clear();
  EXPECT_EQ(0, record.getPendingPathCount());
  EXPECT_FALSE(record.getRegistry()->hasEntries());
  EXPECT_EQ(core::Version::fromText(u"5.1"), record.getInstallerVersion());
  EXPECT_EQ(core::Version::fromText(u"3.0"), record.getMinAutoVersion());
  EXPECT_EQ(1u, record.getCapabilities());
}

// A long persistent value that the run's definition already holds is not
// read a second time from the record: the record's variable is then the
// definition's own object. A value that differs is the record's.
TEST(InstalledProduct, ALongValueTheDefinitionHoldsIsReadOnce) {
  // The value is 140,000 bytes long, in UTF-8 as well as in UTF-16LE. The two encodings still
  // differ in their bytes, so a digest over the wrong one would not match.
  const CString longValue(std::u16string(70000, u'\u00e9'));
  InstalledProduct record;
  fillRecord(record);
  auto notes = std::make_shared<InstallerVariable>();
  notes->setName(u"NOTES");
  notes->setPersistent(true);
  notes->setValue(kPlatformAll, kUserGeneral, longValue);
  record.append(notes);
  std::vector<uint8_t> written;
  record.writeXml(written);
  const std::string document = textOf(written);
  EXPECT_TRUE(test::xmllintAccepts(document));
  // The digest is that of the value's UTF-16LE text.
  const std::string digest = zet::test::runCommand(
      "yes \u00e9 | head -n 70000 | tr -d '\\n' | iconv -f UTF-8 -t UTF-16LE | sha1sum | cut -c1-40 | tr a-f A-F");
  // The command's output ends in a line break, and the first 40 characters are the SHA-1 digest in
  // hex. It was turned to upper case to match the log.
  EXPECT_NE(std::string::npos, document.find("sha1=\"" + digest.substr(0, 40) + "\""));

  struct Case {
    const char* label;
    const char16_t* knownValue;  // null: no known variable
    bool shared;
  };
  // A null known value occurs twice with different meanings: in the first row the known variable
  // holds the long value, in the last there is no known variable. The shared flag tells them
  // apart.
  const Case cases[] = {
      {"the same value", nullptr, true}, {"another value", u"short", false}, {"none known", nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InstallerVariableList known;
    auto own = std::make_shared<InstallerVariable>();
    own->setName(u"NOTES");
    own->setPersistent(true);
    own->setValue(kPlatformAll, kUserGeneral, c.knownValue ? CString(c.knownValue) : longValue);
    // The first two rows fill the list; in the last it stays empty, so the value can come from the
    // record alone.
    if (c.shared || c.knownValue) known.append(own);
    InstalledProduct reread;
    // The log is copied because load is given a temporary it may consume, and the next rows need
    // the bytes again.
    ASSERT_TRUE(reread.load(std::vector<uint8_t>(written), &known));
    const auto read = reread.find(u"NOTES");
    ASSERT_TRUE(read);
    // This compares objects, not values: the record uses the known variable itself only if the
    // long value is the same. Otherwise it makes its own, and the value below is right either way.
    EXPECT_EQ(c.shared, read == own);
    EXPECT_EQ(longValue, read->exactValue(kPlatformAll, kUserGeneral));
    // JOBDIR is not in the known list, so the variables around the long one must still be read
    // from the record.
    EXPECT_EQ(u"\\My Documents\\Jobs", reread.find(u"JOBDIR")->exactValue(kPlatformWm6, kUserGeneral));
    std::vector<uint8_t> again;
    reread.writeXml(again);
    // The written log is the same whether the record shares the definition's variable or holds its
    // own.
    EXPECT_EQ(document, textOf(again));
  }
}

}  // namespace
}  // namespace zet::model

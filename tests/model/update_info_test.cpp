/*
 * Checks the update logic against one made-up installation: a tree of features with changes marked
 * in it, an installed log read from a fixture and, where a test loads it, a bulletin. The context
 * class hands these to the code under test through its overrides, so a test changes an input by
 * assigning a member and calling again. The report tests write the XML to memory or to a temporary
 * device, parse it back with the recording handler and compare flattened attribute lines. The
 * other tests call the version search, the change check and the attribute transfer directly. The
 * tree is built anew for each fixture test, so statuses that the change check writes into it don't
 * reach the next one.
 */
#include "model/update_info.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/fs/platform_file.h"
#include "core/text_traits.h"
#include "platform/ce_platform_services.h"
#include "tests/model/xml_test_support.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"

namespace zet::model::test {
namespace {

// Goes through a string because the host reader returns one, while the loaders here take bytes.
// The range copy keeps zero bytes.
std::vector<uint8_t> dataFile(const std::string& name) {
  const std::string text = zet::test::readHostFile(zet::test::testDataPath(name));
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Stands in for the running installer. The getters read public members at each call, so an
// assignment between two calls takes effect at once. It starts as a web build for the controller,
// program version 3.0, with no bulletin and nothing selected.
class TestInstaller : public UpdateCheckContext {
 public:
  TestInstaller() {
    definitionDocument.projectSettings().setProgramName(u"FieldApp");
    definitionDocument.projectSettings().setProgramVersion(u"3.0");
    build.setInstallerPlatform(kInstallerPlatformController);
    build.setInstallerKind(kInstallerWeb);
  }

  const InstallDataDocument& definition() const override { return definitionDocument; }
  const InstalledProduct& installedProduct() const override { return product; }
  // Null until readBulletin has run; the saved-report test relies on that to get a report without
  // a new version.
  std::shared_ptr<UpdateBulletin> getBulletin() const override { return bulletin; }
  const InstallerInfo& installerInfo() const override { return build; }
  int32_t getTargetPlatform() const override { return targetPlatform; }
  // Derived from the target at each call, so assigning targetPlatform keeps the platform and its
  // mask in step.
  int32_t getTargetPlatformMask() const override { return platformMask(targetPlatform); }
  bool isFeatureSelected(const FeatureNode& feature) const override {
    // Looks up the full name, so entries of the set need the path from the root: "Feature/Main"
    // matches, a bare "Main" would not.
    return selected.count(feature.fullName()) != 0;
  }
  std::shared_ptr<platform::PlatformServices> getPlatformServices() override { return services; }

  // A bulletin read from the fixture.
  void readBulletin() {
    bulletin = std::make_shared<UpdateBulletin>();
    // A failed ASSERT leaves only this helper. The calling test would go on, marked as failed,
    // with a bulletin that is already set but not properly read.
    ASSERT_TRUE(bulletin->readFromBuffer(dataFile("bulletin/bulletin.xml"), u"http://u.example/b.xml", false, false));
  }

  InstallDataDocument definitionDocument;
  InstalledProduct product;
  std::shared_ptr<UpdateBulletin> bulletin;
  InstallerInfo build;
  int32_t targetPlatform = kPlatformKq40i;
  std::set<CString> selected;
  std::shared_ptr<platform::PlatformServices> services = std::make_shared<platform::CePlatformServices>();
};

// Filled by position, so the order of the members matters: {u"German", u"", 2, u"DE", 400} sets
// name, prompt, status, digest and timestamp and leaves the rest at the defaults. A member
// inserted in the middle would shift the values of the calls in SetUp.
struct FeatureSpec {
  const char16_t* name;
  const char16_t* prompt = u"";
  int32_t status = 1;
  const char16_t* digest = u"";
  int64_t timestamp = 0;
  const char16_t* description = u"";
  int32_t platforms = kAllPlatformsMask;
  int32_t visibility = kVisibilityCollapsed;
};

std::shared_ptr<FeatureNode> addFeature(const std::shared_ptr<FeatureNode>& parent, const FeatureSpec& spec) {
  auto feature = std::make_shared<FeatureNode>();
  feature->rename(spec.name);
  feature->setPrompt(spec.prompt);
  feature->setStatus(spec.status);
  feature->setDigest(spec.digest);
  feature->setTimestamp(spec.timestamp);
  feature->setDescription(spec.description);
  feature->setPlatforms(spec.platforms);
  feature->setVisibility(spec.visibility);
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value.
  EXPECT_TRUE(parent->addChild(feature));
  return feature;
}

// "name desc digest timestamp change-type" of each "feature" of a report.
std::vector<std::string> reportedFeatures(const std::vector<uint8_t>& bytes) {
  RecordingHandler handler;
  EXPECT_TRUE(parseText(std::string(bytes.begin(), bytes.end()), handler));
  std::vector<std::string> lines;
  for (const RecordedElement& element : handler.elements) {
    if (element.name != "feature") continue;
    std::string line;
    // The bar goes in front of each value once the line holds something. An empty value in the
    // middle therefore stays visible: a feature without a description reads "Field
    // program||MK|300|newinstalled".
    for (const auto& [name, value] : element.attributes) line += (line.empty() ? "" : "|") + core::toUtf8(value.c_str());
    lines.push_back(line);
  }
  return lines;
}

// Returns the first match in document order, or null. The pointer reaches into the vector, so it
// is valid only while the handler lives and its elements don't change.
const RecordedElement* findElement(const std::vector<RecordedElement>& elements, const std::string& name) {
  for (const RecordedElement& element : elements) {
    if (element.name == name) return &element;
  }
  return nullptr;
}

class UpdateInfoTest : public ::testing::Test {
 protected:
  // The definition's features, each with the change the installer's evaluation marked.
  void SetUp() override {
    const auto root = installer_.definitionDocument.getFeaturesNode();
    const int32_t kq40i = platformMask(kPlatformKq40i);
    const auto main = addFeature(root, {u"Main", u"Field program", 1, u"M2", 200, u"The program"});
    // Shares the parent's group and is the latest there: 300 against 200 for Main and 100 for
    // Addon. That is why the report shows digest MK for "Field program".
    addFeature(main, {u"MainKq40i", u"", 1, u"MK", 300, u"", kq40i});
    addFeature(main, {u"MainWm6", u"", 1, u"MW", 50, u"", platformMask(kPlatformWm6)});
    addFeature(root, {u"Addon", u"Field program", 1, u"AD", 100, u"Extras"});
    const auto languages = addFeature(root, {u"Languages", u"", 0, u"", 0, u"", -1, kVisibilityHidden});
    addFeature(languages, {u"German", u"", 2, u"DE", 400});
    addFeature(root, {u"Maps", u"", 1, u"MP", 10, u"Maps of the region"});
    // Status 0 on the parent with a marked child below shows that the walk goes on beneath a
    // feature that has no change itself.
    const auto tools = addFeature(root, {u"Tools", u"", 0});
    addFeature(tools, {u"Viewer", u"Tools Feature/Viewer", 1, u"VW", 20, u"Viewer"});
    const auto extra = installer_.definitionDocument.getExtraDataNode();
    // The license has the latest time of all that ends under the program name: 500 against 400 for
    // German, 200 for Main and 50 for MainWm6. The expected line therefore carries EU and 500.
    installer_.definitionDocument.getEulaNode()->setStatus(1);
    installer_.definitionDocument.getEulaNode()->setDigest(u"EU");
    installer_.definitionDocument.getEulaNode()->setTimestamp(500);
    installer_.definitionDocument.findNodeByPath(u"ExtraData/Redist")->setStatus(1);
    // Timestamp 900 is the latest in the whole tree, so if this node were counted its digest LT
    // would show up in the report in place of EU.
    addFeature(extra, {u"Late", u"", 1, u"LT", 900});
    // Maps and Viewer are left out on purpose: their lines in the expected report end in "new",
    // while the groups with a selected feature end in "newinstalled".
    installer_.selected = {u"Feature/Main", u"Feature/Addon"};
    // A fatal failure in SetUp keeps the test body from running, so no test works with an
    // installed log that did not load.
    ASSERT_TRUE(installer_.product.load(dataFile("update/InstalledLog.xml")));
  }

  TestInstaller installer_;
};

TEST_F(UpdateInfoTest, ReportFromDefinitionInstalledLogAndBulletin) {
  installer_.readBulletin();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(UpdateInfo(installer_).writeXml(false, bytes));
  const std::string document(bytes.begin(), bytes.end());
  EXPECT_EQ(document.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_TRUE(xmllintAccepts(document));

  RecordingHandler handler;
  ASSERT_TRUE(parseText(document, handler));
  ASSERT_FALSE(handler.elements.empty());
  EXPECT_EQ(handler.elements[0].name, "data");
  // The bulletin's older version has a full installer for this build and
  // offers the installed language; the installer's platform matches.
  const RecordedElement* newVersion = findElement(handler.elements, "newversion");
  ASSERT_NE(newVersion, nullptr);
  ASSERT_EQ(newVersion->attributes.size(), 1u);
  EXPECT_EQ(newVersion->attributes[0].first, "ver");
  EXPECT_EQ(newVersion->attributes[0].second, u"3.1");
  EXPECT_EQ(newVersion->text, u"The stable release.");

  // The platform variant stands for its parent's group under the parent's
  // label, merged with the other feature of that label: the later digest,
  // no description. Features of no group (the parent itself, a variant for
  // another platform, a hidden group's child, the license) end under the
  // program name. Nothing after "Redist" in "ExtraData" counts.
  EXPECT_EQ(reportedFeatures(bytes), (std::vector<std::string>{
                                         "Maps|Maps of the region|MP|10|new",
                                         "Field program||MK|300|newinstalled",
                                         "FieldApp||EU|500|newinstalled",
                                         "Tools Feature/Viewer|Viewer|VW|20|new",
                                     }));
  // The flattened lines hold values only, so the attribute names are checked here, for the first
  // and the last of the five.
  EXPECT_EQ(handler.elements[2].attributes[0].first, "name");
  EXPECT_EQ(handler.elements[2].attributes[4].first, "change-type");
}

TEST_F(UpdateInfoTest, SavedReportEndsWithTheUpdateManager) {
  zet::test::TempDevice device;
  ASSERT_TRUE(installer_.services->createDirectory(u"\\Reports"));
  // Taken before the save, so the time written for the update manager can't be smaller. The exact
  // second is not known to the test.
  const int64_t before = core::currentUnixTime();
  // The true asks for the extra entry at the end: with false the same tree gives four feature
  // lines, here it gives five.
  ASSERT_TRUE(UpdateInfo(installer_).save(true, u"\\Reports"));
  const std::string saved = zet::test::readHostFile(device.host("Reports/update_info.xml"));
  EXPECT_TRUE(xmllintAccepts(saved));
  const std::vector<std::string> features = reportedFeatures(std::vector<uint8_t>(saved.begin(), saved.end()));
  ASSERT_EQ(features.size(), 5u);
  const std::string prefix = "Update manager||1|";
  ASSERT_EQ(features.back().rfind(prefix, 0), 0u) << features.back();
  const std::string rest = features.back().substr(prefix.size());
  // The conversion stops at the first character that is no digit, so it reads the time and ignores
  // the bar and the change type, which the next check covers.
  EXPECT_GE(std::stoll(rest), before);
  EXPECT_EQ(rest.substr(rest.find('|')), "|newinstalled");
  // No bulletin: no new version.
  EXPECT_EQ(saved.find("newversion"), std::string::npos);

  // The folder was not created on the device, and save answers false instead of making it.
  EXPECT_FALSE(UpdateInfo(installer_).save(false, u"\\Missing"));
}

TEST_F(UpdateInfoTest, NewVersionNeedsAnOlderFullInstallerANewerNumberAndTheLanguage) {
  installer_.readBulletin();
  bool platformMatch = false;
  auto version = findNewVersion(*installer_.bulletin, installer_, platformMatch);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->ver.toString(), u"3.1");
  EXPECT_TRUE(platformMatch);
  EXPECT_TRUE(hasNewVersion(*installer_.bulletin, installer_));

  // A build for the PC finds the controller's installer only by its kind.
  installer_.build.setInstallerPlatform(kInstallerPlatformPC);
  // With the PC build the version is still found, but the out parameter turns false. The report
  // then carries installerPresent="No", an attribute that is absent when the platforms match, as
  // the single attribute in the first report test shows.
  ASSERT_NE(findNewVersion(*installer_.bulletin, installer_, platformMatch), nullptr);
  EXPECT_FALSE(platformMatch);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(UpdateInfo(installer_).writeXml(false, bytes));
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("<newversion ver=\"3.1\" installerPresent=\"No\">"),
            std::string::npos);
  installer_.build.setInstallerPlatform(kInstallerPlatformController);

  // From here on each block spoils one condition and puts it back before the next, so a failure
  // points to that condition alone.
  installer_.product.setLanguage(1033, u"English");
  EXPECT_FALSE(hasNewVersion(*installer_.bulletin, installer_)) << "language not offered";
  installer_.product.setLanguage(1031, u"German");

  installer_.definitionDocument.projectSettings().setProgramVersion(u"3.1");
  EXPECT_FALSE(hasNewVersion(*installer_.bulletin, installer_)) << "not newer";
  installer_.definitionDocument.projectSettings().setProgramVersion(u"3.0");

  installer_.targetPlatform = kPlatformWm6;
  EXPECT_FALSE(hasNewVersion(*installer_.bulletin, installer_)) << "no installer for the target";
  installer_.targetPlatform = kPlatformKq40i;

  // Stands last because the versions cut off here are not restored.
  installer_.bulletin->versions.resize(1);
  EXPECT_FALSE(hasNewVersion(*installer_.bulletin, installer_)) << "a single version";
}

// Each row changes the offered side against an installed digest A with time 100. A failed
// installation is replaced even when the offer has the run flag; otherwise that flag blocks an
// equal version, even in mode 3. With equal versions and another digest, mode 0 compares times:
// 101 is taken, 100 is not, whereas mode 3 takes even time 1. Another version wins with the same
// digest and time 1. An offer without a version is refused even at time 200.
TEST(UpdateCheck, CompareFeatureVersions) {
  const struct {
    const char* label;
    int32_t mode;
    const char16_t* installedVersion;
    const char16_t* offeredVersion;
    bool installedFailed;
    bool offeredRunFlag;
    const char16_t* offeredDigest;
    int64_t offeredTimestamp;  // the installed one has digest "A" and time 100
    bool taken;
  } cases[] = {
      {"installed failed", 0, u"1", u"1", true, true, u"A", 100, true},
      {"same version, offered to run", 3, u"1", u"1", false, true, u"B", 200, false},
      {"same version and digest", 3, u"1", u"1", false, false, u"A", 200, false},
      {"same version, newer", 0, u"1", u"1", false, false, u"B", 101, true},
      {"same version, not newer", 0, u"1", u"1", false, false, u"B", 100, false},
      {"same version, mode 3", 3, u"1", u"1", false, false, u"B", 1, true},
      {"other version", 0, u"1", u"2", false, false, u"A", 1, true},
      {"offered has no version", 0, u"1", u"", false, false, u"B", 200, false},
      {"installed has no version", 0, u"", u"1", false, false, u"A", 1, true},
  };
  for (const auto& c : cases) {
    // New nodes for each row, so no flag or version carries over from the row before.
    FeatureNode installed, offered;
    installed.setVersion(c.installedVersion);
    installed.setDigest(u"A");
    installed.setTimestamp(100);
    installed.setFailed(c.installedFailed);
    offered.setVersion(c.offeredVersion);
    offered.setRunFlag(c.offeredRunFlag);
    offered.setDigest(c.offeredDigest);
    offered.setTimestamp(c.offeredTimestamp);
    EXPECT_EQ(compareFeatureVersions(c.mode, installed, offered), c.taken) << c.label;
  }
}

TEST_F(UpdateInfoTest, ChangedFeaturesAgainstTheInstalledLog) {
  const auto root = installer_.definitionDocument.getFeaturesNode();
  root->findChild(u"Main")->setVersion(u"3.2");         // installed: 3.0
  root->findChild(u"Maps")->setVersion(u"3.0");         // installed the same, under another letter case
  const auto viewer = root->findChild(u"Tools")->findChild(u"Viewer");
  viewer->setVersion(u"3.0");                           // installed, but failed
  // The check also writes its verdict into the tree: Maps was marked 1 in SetUp and drops to 0
  // because its version is already installed, while Main keeps its 1 for going from 3.0 to 3.2.
  EXPECT_TRUE(hasChangedFeatures(installer_));
  EXPECT_EQ(root->findChild(u"Main")->status(), 1);
  EXPECT_EQ(root->findChild(u"Maps")->status(), 0);
  EXPECT_EQ(viewer->status(), 1);  // below a feature of status 0

  // Viewer is unmarked because its installed copy failed, which would count as a change whatever
  // version is offered. Main gets the installed version and the digest M1 in place of M2, and now
  // drops to 0 as well.
  viewer->setStatus(0);
  root->findChild(u"Main")->setVersion(u"3.0");
  root->findChild(u"Main")->setDigest(u"M1");
  EXPECT_FALSE(hasChangedFeatures(installer_));
  EXPECT_EQ(root->findChild(u"Main")->status(), 0);
}

// The transfer must leave the target's place in the tree alone, that is its name, parent and
// children, and replace its attributes. Collections are replaced and not merged: the old
// requirement and the old component feature have to be gone.
TEST(UpdateCheck, AssignFromOfferedKeepsTheNodeAndTakesTheAttributes) {
  auto parent = std::make_shared<FeatureNode>();
  parent->rename(u"Feature");
  auto target = std::make_shared<FeatureNode>();
  target->rename(u"Main");
  target->setDescription(u"Kept");
  target->requirements().set(u"Old", u"1");
  target->addComponentFeature(u"OldPart");
  ASSERT_TRUE(parent->addChild(target));
  auto child = std::make_shared<FeatureNode>();
  child->rename(u"Child");
  ASSERT_TRUE(target->addChild(child));

  // Gets no description at first, so the first transfer shows that an empty one doesn't wipe the
  // target's text. The second call, with a text set, shows that a filled one does replace it.
  FeatureNode offered;
  offered.rename(u"Offered");
  offered.setPrompt(u"New label");
  offered.setVisibility(kVisibilityHidden);
  offered.setSelection(kPreselectedRequired);
  offered.setSkippable(true);
  offered.setInstallsAsAdmin(true);
  offered.setPlatforms(platformMask(kPlatformWm6));
  offered.setLocaleId(1031);
  offered.setRequiredSpace(5000);
  offered.setCompressedSize(1200);
  offered.setUrl(u"http://u/main.lzma");
  offered.setDigest(u"D2");
  offered.setTimestamp(77);
  offered.setVersion(u"3.2");
  offered.requirements().set(u"New", u"2");
  offered.addComponentFeature(u"NewPart");
  assignFromOffered(*target, offered);

  EXPECT_EQ(target->name(), u"Main");
  EXPECT_EQ(target->parent(), parent);
  EXPECT_EQ(target->getChildCount(), 1);
  EXPECT_EQ(target->description(), u"Kept");  // the offered one has none
  EXPECT_EQ(target->prompt(), u"New label");
  EXPECT_EQ(target->visibility(), kVisibilityHidden);
  EXPECT_EQ(target->selection(), kPreselectedRequired);
  EXPECT_TRUE(target->isSkippable());
  EXPECT_TRUE(target->installsAsAdmin());
  EXPECT_EQ(target->platforms(), platformMask(kPlatformWm6));
  EXPECT_EQ(target->localeId(), 1031);
  EXPECT_EQ(target->requiredSpace(), 5000);
  EXPECT_EQ(target->compressedSize(), 1200);
  EXPECT_EQ(target->url(), u"http://u/main.lzma");
  EXPECT_EQ(target->digest(), u"D2");
  EXPECT_EQ(target->timestamp(), 77);
  EXPECT_EQ(target->version(), u"3.2");
  EXPECT_EQ(target->requirements().entries(), (std::map<CString, CString>{{u"New", u"2"}}));
  ASSERT_EQ(target->componentFeatureCount(), 1);
  EXPECT_EQ(target->componentFeatureAt(0), u"NewPart");

  offered.setDescription(u"Newer text");
  assignFromOffered(*target, offered);
  EXPECT_EQ(target->description(), u"Newer text");
}

}  // namespace
}  // namespace zet::model::test

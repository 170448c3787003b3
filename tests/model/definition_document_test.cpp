/*
 * Exercises the XML form of an install definition: reading it into the model, writing it back and
 * refusing faulty input. Small builders wrap a body in the "data" root and in complete feature
 * elements, so a test spells out only the part it is about. Fixture files cover whole documents,
 * and a definition they include is loaded separately and then attached. The model is filled while
 * the parse runs, so a refused document leaves behind what came before the fault, and several
 * checks depend on that.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/text_traits.h"
#include "model/install_data.h"
#include "tests/model/xml_test_support.h"
#include "tests/support/test_support.h"

namespace zet::model {
namespace {

const char* kUtf8Bom = "\xEF\xBB\xBF";

std::string fixture(const std::string& name) { return zet::test::readHostFile(zet::test::testDataPath("definition/" + name)); }

// The length is passed separately from the data, so an empty string reaches the parser as size 0.
// With includes left null the document is read without handing back its include paths.
bool parse(InstallData& definition, const std::string& document, std::vector<CString>* includes = nullptr) {
  return definition.parseXml(document.data(), document.size(), includes);
}

// Uses EXPECT rather than ASSERT because it returns a value: a failed write marks the test as
// failed, and the bytes written so far are still returned. The stream writes into the vector,
// which therefore has to be declared first.
std::string write(InstallData& definition, bool withoutContent = false) {
  std::vector<uint8_t> bytes;
  MemoryStream stream(bytes);
  EXPECT_TRUE(definition.writeXml(stream, withoutContent));
  return std::string(bytes.begin(), bytes.end());
}

// Reads "full.xml" the way the installer does: the included definitions
// are loaded by the caller from the paths the reader hands back.
void loadFull(InstallDataDocument& definition) {
  const std::string path = zet::test::testDataPath("definition/full.xml");
  std::vector<CString> includes;
  // An ASSERT leaves only this helper, not the test that called it, so after a failure here the
  // caller goes on with a partly loaded definition.
  ASSERT_TRUE(parse(definition, fixture("full.xml"), &includes));
  // The path has to be set before getDefinitionFolder is used below, because the text was parsed
  // from memory and says nothing about where it came from.
  definition.setDefinitionPath(core::fromUtf8(path));
  ASSERT_EQ(includes.size(), 1u);
  auto included = std::make_shared<InstallData>();
  // Include paths are taken relative to the folder of the including definition, so they are joined
  // to it before the file is opened.
  const CString includedPath = definition.getDefinitionFolder() + u"/" + includes[0];
  ASSERT_TRUE(parse(*included, zet::test::readHostFile(core::toUtf8(includedPath))));
  // The included definition gets its own path as well, before it is handed over.
  included->setDefinitionPath(includedPath);
  definition.addIncludedDefinition(included);
}

// A document of the given "data" body, written as the writer lays it out.
std::string document(const std::string& body) {
  return std::string(kUtf8Bom) + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n" + body + "</data>\n";
}

// Together with "Name" these make seven attributes. A "Feature" with only five is among the
// refused cases below, so shortening this list can make unrelated tests fail.
const std::string kFeatureAttributes =
    "Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"\"";

// The name and the inner text are inserted as they are, so special characters must already be
// written as entities such as "&lt;".
std::string feature(const std::string& name, const std::string& inside) {
  return "<Feature Name=\"" + name + "\" " + kFeatureAttributes + ">\n" + inside + "</Feature>\n";
}

// Puts the given elements below the top-level "Feature", so feature("Main", "") passed through
// here is found at the path "Feature/Main".
std::string features(const std::string& inside) {
  return "<Features>\n" + feature("Feature", "<SubFeatures>\n" + inside + "</SubFeatures>\n") + "</Features>\n";
}

TEST(DefinitionDocument, FixturesAreWrittenBackByteForByte) {
  for (const char* name : {"minimal.xml", "full.xml"}) {
    SCOPED_TRACE(name);
    const std::string original = fixture(name);
    InstallDataDocument first;
    // Only "full.xml" goes through loadFull, which expects exactly one include. The minimal
    // document is parsed directly.
    if (std::string(name) == "full.xml") {
      loadFull(first);
    } else {
      ASSERT_TRUE(parse(first, original));
    }
    const std::string written = write(first);
    // The comparison covers the whole file, so indentation, attribute order and the byte order
    // mark count as much as the values.
    EXPECT_EQ(written, original);
    EXPECT_TRUE(test::xmllintAccepts(written));

    InstallDataDocument second;
    ASSERT_TRUE(parse(second, written));
    if (std::string(name) == "full.xml") {
      // Parsing text sets neither the path nor the included definition. Both are carried over from
      // the first document, so that the two are in the same state when their output is compared.
      second.setDefinitionPath(first.getDefinitionPath());
      second.addIncludedDefinition(first.getIncludedDefinition(0));
    }
    EXPECT_EQ(write(second), written);
  }
}

TEST(DefinitionDocument, FullFixtureFillsTheModel) {
  InstallDataDocument definition;
  loadFull(definition);

  ASSERT_EQ(definition.getPlatformCount(), 2);
  const auto wm6 = definition.getPlatform(0);
  EXPECT_EQ(wm6->platformId(), kPlatformWm6);
  EXPECT_EQ(wm6->settings().get(kSettingInstallFolderMobile), u"\\Program Files\\Field Survey");
  EXPECT_EQ(wm6->settings().get(kSettingProgramName), u"Field Survey");  // from the definition
  // A platform without its own value for this setting gives an empty string, not the value of its
  // neighbour.
  EXPECT_EQ(definition.getPlatform(1)->settings().get(kSettingInstallFolderMobile), u"");
  std::vector<CString> names;
  wm6->requirements().getNames(names);
  EXPECT_EQ(names, std::vector<CString>{u"MinMemory"});

  const auto jobs = definition.find(u"jobdir");
  ASSERT_TRUE(jobs);
  EXPECT_TRUE(jobs->isPersistent());
  EXPECT_EQ(jobs->exactValue(kPlatformWindows, kUserCurrentOnly), u"<APPDATA>\\Jobs");
  EXPECT_EQ(jobs->valueFor(kPlatformWm6, kUserGeneral), u"\\My Documents\\Jobs");

  const auto main = definition.findNodeByPath(u"Feature/Main");
  ASSERT_TRUE(main);
  // Compares pointers: the search by path and the getter must reach the same node object, not two
  // equal ones.
  EXPECT_EQ(definition.getMainFeatureNode(), main);
  EXPECT_EQ(main->findChildByLocaleId(1031)->name(), u"de-DE");
  EXPECT_EQ(main->shortcutCount(), 2);
  EXPECT_EQ(main->shortcutAt(0)->linkPosition(), kLinkMenuPrograms);
  EXPECT_EQ(main->environmentVariableCount(), 2);
  EXPECT_FALSE(main->environmentVariableAt(1)->removeOnUninstall());
  EXPECT_EQ(main->fileAssociationAt(0)->getExtension(0)->getVerbCommand(kVerbPrint), u"/p \"%1\"");
  EXPECT_TRUE(main->registry()->findItem(kRootLocalMachine, u"Software\\Survey Works\\Jobs"));
  EXPECT_EQ(main->featureScriptAt(1)->kind(), kScriptOnUninstall);
  EXPECT_EQ(main->iisSettings()->webSiteCount(), 2);
  EXPECT_EQ(main->firewallRuleAt(0)->protocol(), kProtocolUdp);
  EXPECT_EQ(main->requiredRedistAt(0), u"vcrt");
  EXPECT_TRUE(main->hasFlaggedFile());
  // These casts are unchecked. They rely on the fixture having a folder as the first root and
  // another folder as its second child.
  const auto data = std::static_pointer_cast<FolderNode>(
      std::static_pointer_cast<FolderNode>(main->rootFolderAt(0))->childAt(1));
  // An ASSERT, because the next lines dereference the link.
  ASSERT_TRUE(data->link());
  EXPECT_EQ(data->link()->includeFilter, u"*.csv");
  EXPECT_FALSE(data->link()->includeSubFolders);

  EXPECT_EQ(definition.findNodeByPath(u"ExtraData/EULA/EULA_1033")->localeId(), 1033);
  EXPECT_EQ(definition.getEulaNode()->getChildCount(), 1);

  ASSERT_EQ(definition.getCustomActionCount(), 2);
  // The search ignores case: the list of names below gives this action as "Register".
  const auto action = definition.findCustomActionByName(u"register");
  EXPECT_EQ(action->getActionType(), kActionLaunchExecutable);
  EXPECT_EQ(action->getPostInstallMode(), kPostInstallTicked);
  EXPECT_EQ(action->countFiles(), 1);
  // The vector still holds "MinMemory" from the requirement check above, so it is emptied before
  // its exact content is compared.
  names.clear();
  EXPECT_TRUE(definition.getCustomActionsForStep(u"POST-EXIT", names));
  EXPECT_EQ(names, (std::vector<CString>{u"Register", u"Welcome"}));
  EXPECT_EQ(definition.getCustomPagesForStep(u"", names), 1);
  EXPECT_EQ(definition.findCustomPageByName(u"OPTIONS")->getRootComponent()->childCount(), 3);

  ASSERT_EQ(definition.getBannerElementCount(), 1);
  EXPECT_EQ(definition.getBannerInterval(), 8000);
  // The name is put together from the base name "promo", the screen's suffix "_ppcV" and the
  // extension ".bmp". The second screen has no image, which gives an empty name rather than one
  // without a file behind it.
  EXPECT_EQ(definition.getBannerElement(0)->getImageFileName(kScreenPPC, true), u"promo_ppcV.bmp");
  EXPECT_EQ(definition.getBannerElement(0)->getImageFileName(kScreenIC, true), u"");
  EXPECT_EQ(definition.getBuildConfiguration(0)->redistInclMode(), kRedistAll);

  // The included definition adds "Maps"; its "main" loses to this one's "Main".
  std::vector<std::shared_ptr<LanguageTemplate>> templates;
  definition.collectLanguageTemplates(templates);
  // The definition's own template comes first and the one from the included definition follows,
  // which is why "Maps" is expected at index 1.
  ASSERT_EQ(templates.size(), 2u);
  EXPECT_EQ(templates[0]->selectionMode(), kUserSelectOthers);
  EXPECT_EQ(templates[1]->feature(), u"Maps");
}

TEST(DefinitionDocument, WithoutContent) {
  InstallDataDocument definition;
  loadFull(definition);
  const std::string written = write(definition, true);
  // These searches show what is left out: file content, shortcuts, registry entries and the source
  // path of the banner art. The two searches that must succeed show that the banner and the
  // redistributable requirement are still written, so an empty output could not pass.
  EXPECT_EQ(written.find("<Content"), std::string::npos);
  EXPECT_EQ(written.find("<Shortcuts"), std::string::npos);
  EXPECT_EQ(written.find("<Registry"), std::string::npos);
  EXPECT_EQ(written.find("OrigPath=\"C:\\art"), std::string::npos);
  EXPECT_NE(written.find("<BannerElement BaseName=\"promo\""), std::string::npos);
  EXPECT_NE(written.find("<RequiresRedist>"), std::string::npos);
  EXPECT_TRUE(test::xmllintAccepts(written));

  // Without content the fixed "ExtraData" nodes are written even when empty;
  // with content an empty "ExtraData" is left out.
  InstallDataDocument fresh;
  EXPECT_NE(write(fresh, true).find("Name=\"Redist\""), std::string::npos);
  EXPECT_EQ(write(fresh, false).find("ExtraData"), std::string::npos);
  // Only a document carries platforms, banners and build configurations.
  InstallData plain;
  const std::string plainText = write(plain);
  EXPECT_EQ(plainText.find("SupportedPlatforms"), std::string::npos);
  EXPECT_EQ(plainText.find("Banners"), std::string::npos);
  // An empty "CustomPages" element is written even when there are no pages.
  EXPECT_NE(plainText.find("<CustomPages/>"), std::string::npos);
}

TEST(DefinitionDocument, ReadOnlyElementsAndDefaults) {
  InstallDataDocument definition;
  // One document feeds all the checks below: settings given as elements of their own or as
  // variables, a user folder, features with content, custom actions in two places, language
  // templates and a banner. Many attributes are left out on purpose, so that the defaults show.
  const std::string body =
      "<Version>3</Version>\n<ProgramName>Survey</ProgramName>\n<PackageUuid>abc</PackageUuid>\n"
      "<Theme>blue</Theme>\n<AvailablePlatforms>-1</AvailablePlatforms>\n"
      "<Variables>\n<Variable Type=\"NoSuchSetting\" Value=\"1\"/>\n"
      "<Variable Type=\"programversion\" Value=\"1.2.3.4\"/>\n</Variables>\n"
      "<UserFolder name=\"DOCS\" windef=\"&lt;PERSONAL&gt;\" cntrldef=\"\\My Documents\"/>\n" +
      features(feature("Main",
                       "<Content>\n<Folder Name=\"TARGETDIR\">\n<Folder Name=\"bin\" Flags=\"2\"/>\n</Folder>\n"
                       "<Folder Name=\"&lt;WINDOWS&gt;\" DynFileLk=\"No\"/>\n</Content>\n")) +
      "<Redistributables>\n<CustomAction Name=\"vcrt\" ActionType=\"Other\">\n"
      "<Content>\n<Folder Name=\"x\"/>\n</Content>\n</CustomAction>\n</Redistributables>\n"
      "<CustomActions>\n<CustomAction Name=\"Kept\">\n<Content>\n<Folder Name=\"TARGETDIR\"/>\n</Content>\n"
      "</CustomAction>\n</CustomActions>\n"
      "<LanguageTemplates>\n"
      "<LanguageTemplate feature=\"a\" installMode=\"installall\" installall=\"No\" ismain=\"yes\"/>\n"
      "<LanguageTemplate feature=\"b\" installall=\"Yes\" installMode=\"Other\" inigen=\"none\"/>\n"
      "</LanguageTemplates>\n"
      "<Banners>\n<BannerElement BaseName=\"b\" Link=\"\">\n"
      "<BannerScreenElement Screen=\"PPC Wide\" Available=\"Yes\" Format=\"bmp\"/>\n</BannerElement>\n</Banners>\n";
  ASSERT_TRUE(parse(definition, document(body)));

  const ProjectSettings& settings = definition.projectSettings();
  EXPECT_EQ(settings.get(kSettingProgramName), u"Survey");
  EXPECT_EQ(settings.get(kSettingProgramUuid), u"abc");
  // "blue" comes back as "Blue": the theme is matched without regard to case and returned in its
  // own spelling.
  EXPECT_EQ(settings.lookup(kSettingBkGndTheme), u"Blue");
  // -1 is not kept as such. It reads back as 511, the nine lowest bits, and the number of
  // platforms then equals kConcretePlatformCount.
  EXPECT_EQ(settings.lookup(kSettingAvailablePlatforms), u"511");
  EXPECT_EQ(definition.getPlatformCount(), kConcretePlatformCount);
  // A variable that cannot be used is skipped and does not refuse the document: the parse
  // succeeded with the unknown type "NoSuchSetting" as well as with this version.
  EXPECT_EQ(settings.values().count(kSettingProgramVersion), 0u);  // four parts are refused
  // The attribute "cntrldef" supplies the value for the controllers platform, filed under the
  // general user.
  EXPECT_EQ(definition.find(u"DOCS")->exactValue(kPlatformControllers, kUserGeneral), u"\\My Documents");

  // The top-level "Feature" is the definition's own node, whatever its name.
  const auto main = definition.findNodeByPath(u"Feature/Main");
  ASSERT_TRUE(main);
  ASSERT_EQ(main->rootFolderCount(), 2);
  const auto target = std::static_pointer_cast<FolderNode>(main->rootFolderAt(0));
  // A root folder name written bare gains angle brackets, so "TARGETDIR" becomes "<TARGETDIR>".
  // The nested folder "bin" keeps its name unchanged.
  EXPECT_EQ(target->name(), u"<TARGETDIR>");
  EXPECT_EQ(target->childAt(0)->name(), u"bin");
  EXPECT_EQ(target->childAt(0)->flags(), 2u);
  const auto windows = std::static_pointer_cast<FolderNode>(main->rootFolderAt(1));
  // The attribute DynFileLk creates a link even with the value "No". The link then covers
  // subfolders and all files, and does not register them.
  ASSERT_TRUE(windows->link());
  EXPECT_TRUE(windows->link()->includeSubFolders);
  EXPECT_FALSE(windows->link()->selfRegister);
  EXPECT_TRUE(windows->link()->includeAllFiles);

  // Only "Kept" counts. The action "vcrt" stands inside "Redistributables" and is passed over
  // together with its content, so its folder "x" must not turn up in "Kept" either. The type and
  // the mask of 15 are defaults, as "Kept" has no attribute but its name.
  ASSERT_EQ(definition.getCustomActionCount(), 1);
  EXPECT_EQ(definition.getCustomAction(0)->getActionType(), kActionRunScript);
  EXPECT_EQ(definition.getCustomAction(0)->getExecutionMask(), 15);
  EXPECT_EQ(std::static_pointer_cast<FolderNode>(definition.getCustomAction(0)->rootFolderAt(0))->name(),
            u"<TARGETDIR>");

  // In both templates installMode decides over installall. Here "installall" stands despite
  // installall "No", and in the second template "Other" gives kSelLanguageOnly despite installall
  // "Yes".
  EXPECT_EQ(definition.getLanguageTemplate(0)->selectionMode(), kInstallAll);
  // The value "yes" in ismain does not make this the main template.
  EXPECT_FALSE(definition.getLanguageTemplate(0)->isMain());
  // Without a pattern attribute the template points at the target folder.
  EXPECT_EQ(definition.getLanguageTemplate(0)->pattern(), u"<TARGETDIR>");
  EXPECT_EQ(definition.getLanguageTemplate(1)->selectionMode(), kSelLanguageOnly);
  // The value "none" in inigen still leaves the settings file switched on.
  EXPECT_TRUE(definition.getLanguageTemplate(1)->generatesSettingsFile());

  // The "Banners" element gives no interval, so this is the default.
  EXPECT_EQ(definition.getBannerInterval(), 15000);
  EXPECT_TRUE(definition.getBannerElement(0)->isFormatAvailable(kScreenPPCWide));
  EXPECT_TRUE(definition.getBannerElement(0)->isBitmap(kScreenPPCWide));
}

// A setting names the program, its folders, files and keys: a value no
// name can hold refuses the document rather than being copied into each.
TEST(DefinitionDocument, ASettingLongerThanAnyNameRefusesTheDocument) {
  // Tests both sides of the limit: a name of exactly kMaxSettingLength characters is accepted, and
  // one character more refuses the document.
  for (const int length : {kMaxSettingLength, kMaxSettingLength + 1}) {
    const std::string name(static_cast<std::size_t>(length), 'n');
    // The program name can be given as an element of its own or as a variable, and the limit has
    // to hold for both.
    for (const std::string& body : {"<ProgramName>" + name + "</ProgramName>\n",
                                    "<Variables>\n<Variable Type=\"ProgramName\" Value=\"" + name + "\"/>\n</Variables>\n"}) {
      // Twenty characters are enough to tell the two forms apart, and they keep the very long name
      // out of the failure message.
      SCOPED_TRACE(body.substr(0, 20) + " of " + std::to_string(length));
      InstallDataDocument definition;
      EXPECT_EQ(length <= kMaxSettingLength, parse(definition, document(body)));
      // After a refusal the name has length 0, so the value was neither stored nor cut down to the
      // limit.
      EXPECT_EQ(length <= kMaxSettingLength ? length : 0, definition.projectSettings().programName().GetLength());
    }
  }
  // Release notes and the wipe lists name no one thing: they may be longer.
  const std::string text(static_cast<std::size_t>(kMaxSettingLength) + 1, 'r');
  for (const int32_t id : {kSettingReleaseNotes, kSettingWipeExceptions}) {
    // The type name is derived from the setting's id, so the test does not repeat its spelling.
    const std::string type = core::toUtf8(settingKey(id));
    InstallDataDocument definition;
    EXPECT_TRUE(parse(definition, document("<Variables>\n<Variable Type=\"" + type + "\" Value=\"" + text +
                                           "\"/>\n</Variables>\n")))
        << type;
    // The full length must arrive, one character above the limit for names, which shows that the
    // text was not shortened.
    EXPECT_EQ(kMaxSettingLength + 1, definition.projectSettings().get(id).GetLength()) << type;
  }
}

// The program's id names its data folder below the installers' folder: an
// id that names a path refuses the document, in either form of the setting.
TEST(DefinitionDocument, AProgramIdThatIsNoFolderNameRefusesTheDocument) {
  // The flag tells whether the document is accepted. An id need not look like a UUID, since "Field
  // Notes" passes. Refused are "." and "..", names with either kind of slash, and the drive form
  // "C:".
  const std::vector<std::pair<std::string, bool>> ids = {
      {"3d9a6c1e-52b4-4f0e-8a7d-1c2b3e4f5a60", true}, {"Field Notes", true}, {"..", false}, {".", false},
      {"..\\..\\My Documents", false},            {"a/b", false},        {"C:", false}};
  for (const auto& [id, accepted] : ids) {
    for (const std::string& body : {"<PackageUuid>" + id + "</PackageUuid>\n",
                                    "<Variables>\n<Variable Type=\"ProgramUuid\" Value=\"" + id + "\"/>\n</Variables>\n"}) {
      SCOPED_TRACE(body);
      InstallDataDocument definition;
      EXPECT_EQ(accepted, parse(definition, document(body)));
    }
  }
}

TEST(DefinitionDocument, ExtraDataNodesAreReusedAndVersionMayBeAbsent) {
  InstallDataDocument definition;
  const std::string body = "<Features>\n" +
                           feature("ExtraData", "<SubFeatures>\n" +
                                                    feature("eula", "<Content>\n<Folder Name=\"lic\"/>\n</Content>\n") +
                                                    "</SubFeatures>\n") +
                           "</Features>\n";
  // The body has no "Version" element and is still accepted. A version that is present but empty,
  // not a number or 2 is refused in the test further down.
  ASSERT_TRUE(parse(definition, document(body)));
  const auto eula = definition.getEulaNode();
  // There are two children although the document names only one, because "ExtraData" has its fixed
  // nodes from the start. The lower-case "eula" was matched to the existing node instead of adding
  // a third.
  EXPECT_EQ(definition.getExtraDataNode()->getChildCount(), 2);
  // The fixed node keeps its own spelling and does not take over "eula" from the document.
  EXPECT_EQ(eula->name(), u"EULA");
  EXPECT_EQ(eula->description(), u"");  // the element's attributes are not taken
  ASSERT_EQ(eula->rootFolderCount(), 1);
  // The folder sits at the root of the node's content, so "lic" gains angle brackets.
  EXPECT_EQ(eula->rootFolderAt(0)->name(), u"<lic>");

  // Any other top-level name stands for the root of all features.
  InstallData named;
  ASSERT_TRUE(parse(named, document("<Version>3</Version>\n<Features>\n" +
                                    feature("Main", "<SubFeatures>\n" + feature("Tools", "") + "</SubFeatures>\n") +
                                    "</Features>\n")));
  // "Main" was merged into the root node, so its child "Tools" sits directly below "Feature". The
  // path is written in lower case to show that the search ignores case.
  EXPECT_TRUE(named.findNodeByPath(u"feature/tools"));
  // No separate node named "Main" may appear below the root.
  EXPECT_FALSE(named.findNodeByPath(u"Feature/Main"));
}

// One document body that must be refused, with a name for the failure message. The body is wrapped
// by document() before parsing, so it holds only what goes inside "data".
struct RefusedCase {
  const char* name;
  std::string body;
  // What was read before the refusal and stays.
  std::function<void(const InstallData&)> kept;
};

TEST(DefinitionDocument, RefusedDocumentsKeepWhatWasReadBefore) {
  // For cases where the refusal itself is all there is to check.
  const auto nothing = [](const InstallData&) {};
  // For cases in which the feature "Main" was already added when the fault was met.
  const auto mainKept = [](const InstallData& definition) {
    EXPECT_TRUE(definition.findNodeByPath(u"Feature/Main"));
  };
  const std::string main = feature("Main", "");
  // Each body is meant to have a single fault, often after something valid. What remains depends
  // on when an item joins its list: the platform "Wm6" stays when "Palm" is refused, but a custom
  // page whose edit box is refused is not in the list at all.
  const std::vector<RefusedCase> cases = {
      {"version 2", "<Version>2</Version>\n", nothing},
      {"empty version", "<Version></Version>\n", nothing},
      {"version not a number", "<Version>three</Version>\n", nothing},
      {"unknown platform name", "<SupportedPlatforms>\n<Platform Type=\"Wm6\"/>\n<Platform Type=\"Palm\"/>\n"
                                "</SupportedPlatforms>\n",
       [](const InstallData& definition) { EXPECT_EQ(definition.getPlatformCount(), 1); }},
      {"platform with two attributes", "<SupportedPlatforms>\n<Platform Type=\"Wm6\" x=\"\"/>\n</SupportedPlatforms>\n",
       nothing},
      {"feature with five attributes",
       features(main + "<Feature Name=\"B\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\"/>\n"), mainKept},
      {"two siblings of one name", features(main + feature("main", "")), mainKept},
      {"file outside a folder",
       features(feature("Main", "<Content>\n<File Name=\"a\" Flags=\"0\"/>\n</Content>\n")), mainKept},
      {"folder name leaving its folder",
       features(feature("Main", "<Content>\n<Folder Name=\"&lt;TARGETDIR&gt;\">\n<Folder Name=\"..\"/>\n"
                                "</Folder>\n</Content>\n")),
       [](const InstallData& definition) {
         // The outer folder was attached to the feature before its child ".." was refused, so it
         // stays.
         EXPECT_EQ(definition.findNodeByPath(u"Feature/Main")->rootFolderCount(), 1);
       }},
      {"requirement outside feature and platform", "<Requirement name=\"a\" param=\"b\"/>\n", nothing},
      {"variable inside a variable",
       "<InstallerVariables>\n<InstallerVariable name=\"A\">\n<InstallerVariable name=\"B\"/>\n"
       "</InstallerVariable>\n</InstallerVariables>\n",
       nothing},
      {"value for an unknown platform",
       "<InstallerVariables>\n<InstallerVariable name=\"A\"/>\n<InstallerVariable name=\"B\">\n"
       "<Definition platform=\"Mars\">x</Definition>\n</InstallerVariable>\n</InstallerVariables>\n",
       [](const InstallData& definition) {
         // "A" was complete and stays. "B" was refused while its value was being read and is not
         // in the list, so the count is 1 and not 2.
         EXPECT_EQ(definition.count(), 1);
         EXPECT_EQ(definition.at(0)->name(), u"A");
       }},
      {"shortcut with only a name", features(feature("Main", "<Shortcuts>\n<Shortcut Name=\"a\"/>\n</Shortcuts>\n")),
       mainKept},
      {"shortcut outside a feature", "<Shortcut Name=\"a\" LinkPos=\"Desktop\"/>\n", nothing},
      {"verb without arguments",
       features(feature("Main", "<FileAssociation ProgId=\"p\">\n<FileExtension Name=\".a\">\n"
                                "<FileAction Type=\"open\"/>\n</FileExtension>\n</FileAssociation>\n")),
       mainKept},
      {"application outside a site",
       features(feature("Main", "<InternetInformationServices>\n<Application Name=\"a\"/>\n"
                                "</InternetInformationServices>\n")),
       mainKept},
      {"banner without base name", "<Banners>\n<BannerElement OrigPath=\"a\" Link=\"b\"/>\n</Banners>\n", nothing},
      {"custom page without name", "<CustomPages>\n<CustomPage Title=\"t\"/>\n</CustomPages>\n", nothing},
      {"edit box without variable",
       "<CustomPages>\n<CustomPage Name=\"P\">\n<LinearLayout Id=\"r\">\n<Components>\n<EditBox Id=\"e\"/>\n"
       "</Components>\n</LinearLayout>\n</CustomPage>\n</CustomPages>\n",
       [](const InstallData& definition) { EXPECT_EQ(definition.getCustomPageCount(), 0); }},
      {"layout outside a page", "<LinearLayout Id=\"r\"/>\n", nothing},
      {"nested redistributables",
       "<Redistributables>\n<Redistributables>\n</Redistributables>\n</Redistributables>\n", nothing},
      {"build configuration without name",
       "<BuildConfigurations>\n<BuildConfiguration InstallerType=\"Full\" InstallerPlat=\"PC\" "
       "TargetPlatMask=\"Win32\" RedistInclMode=\"All\"/>\n</BuildConfigurations>\n",
       nothing},
  };
  for (const RefusedCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    // A new definition for each case, so that nothing kept from one refusal can satisfy the check
    // of the next.
    InstallDataDocument definition;
    EXPECT_FALSE(parse(definition, document(entry.body)));
    // Runs after the failed parse on the same object, because it looks at what the refusal left
    // behind.
    entry.kept(definition);
  }
}

TEST(DefinitionDocument, IncludeFilesAndEmptyInput) {
  InstallData definition;
  // The entry "stale" shows that the parse replaces the vector's content and does not append to
  // it.
  std::vector<CString> includes{u"stale"};
  ASSERT_TRUE(parse(definition, document("<Includes>\n<IncludeFile>a.xml</IncludeFile>\n"
                                         "<IncludeFile>..\\b.xml</IncludeFile>\n</Includes>\n"),
                    &includes));
  // The paths come back in document order and exactly as written: "..\b.xml" keeps its backslash
  // and is not resolved.
  EXPECT_EQ(includes, (std::vector<CString>{u"a.xml", u"..\\b.xml"}));
  // Null data, an empty string and a root element that is never closed all have to return false.
  EXPECT_FALSE(definition.parseXml(nullptr, 0));
  EXPECT_FALSE(parse(definition, ""));
  EXPECT_FALSE(parse(definition, "<data>"));
}

}  // namespace
}  // namespace zet::model

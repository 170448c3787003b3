/*
 * Tests an install definition from a fresh tree, through parsing, to merging one definition into
 * another. Two tests parse large generated XML from a moved buffer, where the input's memory may
 * go while reading still runs, and look up nodes on both sides of the bulky part. The others set
 * up small definitions by hand and pin the rules for lookups, fallbacks, step sequences and
 * length-prefixed strings. Tests with many inputs walk a local table and name the row in a scoped
 * trace, so a failure tells which input broke. Each test builds its own objects, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/text_traits.h"
#include "model/install_data.h"

namespace zet::model {
namespace {

// The main flag defaults to false, so a test can add unmarked templates and see which one is
// picked when none claims to be main.
std::shared_ptr<LanguageTemplate> makeTemplate(const char16_t* feature, bool main = false) {
  auto entry = std::make_shared<LanguageTemplate>();
  entry->setFeature(feature);
  entry->setMain(main);
  return entry;
}

TEST(InstallData, FreshTreeAndPaths) {
  const InstallDataDocument definition;
  EXPECT_TRUE(definition.isDocument());
  // The banner interval has this value before anything is parsed or set.
  EXPECT_EQ(definition.getBannerInterval(), 15000);
  EXPECT_EQ(definition.getFeaturesNode()->visibility(), kVisibilityHidden);
  // This compares pointers: the getter and the path lookup must give the very same node, not two
  // equal ones.
  EXPECT_EQ(definition.getEulaNode(), definition.findNodeByPath(u"ExtraData/EULA"));

  struct Case {
    const char16_t* path;
    const char16_t* found;  // null: nothing
  };
  // A path starts at a top-level node, so "EULA" alone finds nothing although "ExtraData/EULA"
  // exists. Letter case is ignored, and the node keeps its own spelling: "extradata" finds
  // "ExtraData". An empty path, a leading or trailing slash, or a step below a node without such a
  // child gives null rather than the nearest match.
  const Case cases[] = {
      {u"Feature", u"Feature"},       {u"extradata", u"ExtraData"}, {u"ExtraData/redist", u"Redist"},
      {u"", nullptr},                 {u"Feature/", nullptr},       {u"EULA", nullptr},
      {u"ExtraData/EULA/x", nullptr}, {u"/Feature", nullptr},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(core::toUtf8(entry.path));
    const auto node = definition.findNodeByPath(entry.path);
    if (entry.found == nullptr) {
      EXPECT_FALSE(node);
    } else {
      // The fatal form leaves the test here, since the next line dereferences the node.
      ASSERT_TRUE(node);
      EXPECT_EQ(node->name(), entry.found);
    }
  }
  // A node named "Feature" exists in the fresh tree, yet it does not count as the main feature by
  // itself.
  EXPECT_FALSE(definition.getMainFeatureNode());
}

// A document given away has its pages given back while its long texts are
// decoded: the texts, and what follows them, read as from a kept document.
TEST(InstallData, ADocumentGivenAwayReadsAsAKeptOne) {
  // One piece is 17 bytes: 7 for "ab&amp;", then 2, 3 and 4 for the multi-byte characters and 1
  // for "c". As 17 is odd, boundaries at a power of two fall at changing offsets within the piece.
  // The literal is split before "c" because c is a hex digit and would otherwise be read as part
  // of the escape before it.
  std::string longText;
  // Pieces of one to four bytes and an entity, so that characters straddle
  // the pages given back.
  while (longText.size() < (std::size_t{3} << 20)) longText += "ab&amp;\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "c";
  const std::string attributes = "Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"\" Presel=\"Required\" Mode=\"Expanded\" LocaleId=\"0\"";
  // The long text appears twice, once as element content and once as an attribute value, so both
  // ways of decoding are covered. The feature "After" follows the second one and shows that
  // reading goes on at the right place.
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n <Version>3</Version>\n <InstallerVariables>\n"
      "  <InstallerVariable name=\"JOBDIR\" persistent=\"yes\">\n   <Definition platform=\"All\">" + longText +
      "</Definition>\n  </InstallerVariable>\n </InstallerVariables>\n <Features>\n  <Feature Name=\"Feature\" " +
      attributes + " Desc=\"\">\n   <SubFeatures>\n    <Feature Name=\"Long\" " + attributes + " Desc=\"" + longText +
      "\">\n     <SubFeatures/>\n    </Feature>\n    <Feature Name=\"After\" " + attributes +
      " Desc=\"last\">\n     <SubFeatures/>\n    </Feature>\n   </SubFeatures>\n  </Feature>\n </Features>\n</data>\n";
  std::vector<uint8_t> bytes(document.begin(), document.end());
  InstallDataDocument kept;
  // The lvalue call must come first: it leaves the bytes in place for the second document, which
  // takes them by move.
  ASSERT_TRUE(kept.parseXml(bytes));
  InstallDataDocument givenAway;
  ASSERT_TRUE(givenAway.parseXml(std::move(bytes)));
  EXPECT_TRUE(bytes.empty());
  // Both lookups are checked before either result is dereferenced below.
  ASSERT_TRUE(kept.find(u"JOBDIR") && givenAway.find(u"JOBDIR"));
  const CString value = kept.find(u"JOBDIR")->exactValue(kPlatformAll, kUserGeneral);
  // A piece decodes to 8 UTF-16 units, the entity giving one and the four-byte character two.
  // About 185,000 pieces make some 1.48 million units, above the bound of 1,048,576, so a text cut
  // off early would fail here.
  ASSERT_GT(value.GetLength(), 1 << 20);
  // A failing EXPECT_TRUE does not print its operands; EXPECT_EQ would dump more than a million
  // units.
  EXPECT_TRUE(value == givenAway.find(u"JOBDIR")->exactValue(kPlatformAll, kUserGeneral));
  // The description, kept in UTF-8, reads as the same text in UTF-16.
  const auto feature = givenAway.findNodeByPath(u"Feature/Long");
  ASSERT_TRUE(feature && kept.findNodeByPath(u"Feature/Long"));
  EXPECT_TRUE(kept.findNodeByPath(u"Feature/Long")->description() == feature->description());
  // The variable's value came from element content and the description from an attribute, yet both
  // must decode alike. The text holds no white space, so attribute normalization has nothing to
  // change.
  EXPECT_TRUE(value == feature->description());
  const auto after = givenAway.findNodeByPath(u"Feature/After");
  ASSERT_TRUE(after);
  EXPECT_EQ(CString(u"last"), after->description());
}

// The pages of a document given away go back between its elements too:
// a content of many files, whose folders stay open across them, reads as
// from a kept document.
TEST(InstallData, ManyElementsGivenAwayReadAsKeptOnes) {
  // The lines add up to about 3.9 MB, with no single long text among them. The number in a name
  // equals the file's position, which the check of child 99999 relies on.
  std::string files;
  for (int i = 0; i < 100000; ++i) files += "<File Name=\"file" + std::to_string(i) + ".dat\" Flags=\"0\"/>\n";
  const std::string attributes = "Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"\" Presel=\"Required\" Mode=\"Expanded\" LocaleId=\"0\"";
  // Two folders, the target one and "maps", are still open while all the files go by. The folder
  // "last" and the feature "After" come behind them and show that the open parents were still
  // intact when the files ended.
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n <Version>3</Version>\n <Features>\n  <Feature Name=\"Feature\" " +
      attributes + ">\n   <SubFeatures>\n    <Feature Name=\"Maps\" " + attributes +
      ">\n     <SubFeatures/>\n     <Content>\n      <Folder Name=\"&lt;TARGETDIR&gt;\" Flags=\"0\">\n"
      "       <Folder Name=\"maps\" Flags=\"0\">\n" + files + "       </Folder>\n       <Folder Name=\"last\" Flags=\"4\"/>\n"
      "      </Folder>\n     </Content>\n    </Feature>\n    <Feature Name=\"After\" " + attributes +
      " Desc=\"after\">\n     <SubFeatures/>\n    </Feature>\n   </SubFeatures>\n  </Feature>\n </Features>\n</data>\n";
  std::vector<uint8_t> bytes(document.begin(), document.end());
  InstallDataDocument givenAway;
  ASSERT_TRUE(givenAway.parseXml(std::move(bytes)));
  const auto maps = givenAway.findNodeByPath(u"Feature/Maps");
  ASSERT_TRUE(maps);
  // The files lie two folders below the content, so the count has to descend through nested
  // folders.
  EXPECT_EQ(100000, maps->countFiles());
  const auto target = maps->rootFolderAt(0);
  ASSERT_EQ(2, target->childCount());
  // Children keep document order: index 99999 holds the last file written.
  EXPECT_EQ(CString(u"file99999.dat"), target->childAt(0)->childAt(99999)->name());
  EXPECT_EQ(4u, target->childAt(1)->flags());
  const auto after = givenAway.findNodeByPath(u"Feature/After");
  ASSERT_TRUE(after);
  EXPECT_EQ(CString(u"after"), after->description());
}

TEST(InstallData, Platforms) {
  InstallData definition;
  // An unknown platform gives -1, and asking for its index does not create it: the count further
  // down is 2, not more.
  EXPECT_EQ(definition.findPlatformIndex(kPlatformWm6), -1);
  const auto wm6 = definition.getOrCreatePlatform(kPlatformWm6);
  // A second request gives back the existing object, so settings made through an earlier pointer
  // are not lost.
  EXPECT_EQ(definition.getOrCreatePlatform(kPlatformWm6), wm6);
  definition.getOrCreatePlatform(kPlatformWin32);
  EXPECT_EQ(definition.getPlatformCount(), 2);
  // Indexes follow the order of creation: Wm6 got 0 and Win32 gets 1.
  EXPECT_EQ(definition.findPlatformIndex(kPlatformWin32), 1);

  // A platform's settings override the definition's for that platform only.
  definition.projectSettings().set(kSettingProgramName, u"Survey");
  wm6->settings().set(kSettingProgramName, u"Survey CE");
  EXPECT_EQ(wm6->settings().get(kSettingProgramName), u"Survey CE");
  // Index 1 is Win32, which has no program name of its own, so the read falls through to "Survey".
  EXPECT_EQ(definition.getPlatform(1)->settings().get(kSettingProgramName), u"Survey");
}

TEST(InstallData, MainLanguageTemplateAcrossIncludes) {
  InstallData definition;
  definition.addLanguageTemplate(makeTemplate(u"Main"));
  // With no template marked main, the first one added serves as main, and a second unmarked one
  // does not change that.
  EXPECT_EQ(definition.findMainLanguageTemplate()->feature(), u"Main");
  definition.addLanguageTemplate(makeTemplate(u"Maps"));
  EXPECT_EQ(definition.findMainLanguageTemplate()->feature(), u"Main");

  // Names are compared without regard to case, and the including definition goes first. Collecting
  // therefore gives "Main", "Maps" and "Help": the included "MAIN" is dropped together with its
  // main flag.
  auto included = std::make_shared<InstallData>();
  included->addLanguageTemplate(makeTemplate(u"MAIN", true));
  included->addLanguageTemplate(makeTemplate(u"Help", true));
  definition.addIncludedDefinition(included);
  std::vector<std::shared_ptr<LanguageTemplate>> templates;
  definition.collectLanguageTemplates(templates);
  ASSERT_EQ(templates.size(), 3u);
  EXPECT_EQ(templates[2]->feature(), u"Help");
  // The included "MAIN" lost to this definition's "Main", so "Help" is main.
  EXPECT_EQ(definition.findMainLanguageTemplate()->feature(), u"Help");

  // The main template names "Help", so the feature of that name is the main feature. The node
  // handed back through the parameter is the added one itself, not a copy.
  auto main = std::make_shared<FeatureNode>();
  main->setName(u"Help");
  definition.getFeaturesNode()->addChild(main);
  std::shared_ptr<FeatureNode> found;
  EXPECT_TRUE(definition.findMainFeature(found));
  EXPECT_EQ(found, main);
}

TEST(InstallData, SequenceSections) {
  struct Case {
    const char16_t* sequence;
    const char16_t* step;
    std::vector<CString> names;
  };
  // A section is "[step]name,name;" and counts only once its semicolon is there: "[A]x" yields
  // nothing. Empty names between or after commas are kept, so "x,,y" gives three names and "x,"
  // gives two, while "[A];" gives none. The whole step name must match, so "[AB]" is not taken for
  // "A", and an empty step name can be looked up like another.
  const Case cases[] = {
      {u"[A]x,y;[B]z;", u"A", {u"x", u"y"}},
      {u"[A]x,y;[B]z;", u"B", {u"z"}},
      {u"[A]x,y;[B]z;", u"C", {}},
      {u"[A];[B]z;", u"A", {}},
      {u"[A]x,,y;", u"A", {u"x", u"", u"y"}},
      {u"[A]x,;", u"A", {u"x", u""}},
      {u"[AB]p;[A]q;", u"A", {u"q"}},
      // A step's name elsewhere in the text does not hide its section.
      {u"[X]A;[A]q;", u"A", {u"q"}},
      {u"A[A]q;", u"A", {u"q"}},
      {u"[]first;[A]q;", u"", {u"first"}},
      {u"[A]x", u"A", {}},
      {u"", u"A", {}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(core::toUtf8(entry.sequence) + " / " + core::toUtf8(entry.step));
    // The leftover entry shows that the call replaces the vector's contents, even when the step is
    // not found.
    std::vector<CString> names{u"stale"};
    EXPECT_EQ(sequenceSectionNames(entry.sequence, entry.step, names), static_cast<int>(entry.names.size()));
    EXPECT_EQ(names, entry.names);
  }

  std::vector<CString> all;
  // The last section has no closing semicolon, so "w" is left out.
  EXPECT_TRUE(sequenceAllNames(u"[A]x,y;[B]z;[C]w", all));
  EXPECT_EQ(all, (std::vector<CString>{u"x", u"y", u"z"}));
  all.clear();
  // A section without names counts as nothing found, hence false.
  EXPECT_FALSE(sequenceAllNames(u"[A];", all));

  InstallData definition;
  definition.setCustomActionsSequence(u"[POST-EXIT]Launch;");
  definition.setCustomPagesSequence(u"[Welcome]Options,Units;");
  std::vector<CString> names;
  EXPECT_TRUE(definition.getCustomActionsForStep(u"POST-EXIT", names));
  // Step names are matched with their exact letter case, unlike the names of actions, pages and
  // features.
  EXPECT_FALSE(definition.getCustomActionsForStep(u"post-exit", names));
  EXPECT_EQ(definition.getCustomPagesForStep(u"Welcome", names), 2);
  // This call appends: "kept" stays in front. sequenceSectionNames, by contrast, replaces what the
  // vector holds.
  names = {u"kept"};
  EXPECT_TRUE(definition.getAllSequencedCustomActions(names));
  EXPECT_EQ(names, (std::vector<CString>{u"kept", u"Launch"}));
}

TEST(InstallData, LookupsByName) {
  InstallData definition;
  auto action = std::make_shared<CustomAction>();
  action->rename(u"Register");
  definition.addCustomAction(action);
  auto page = std::make_shared<CustomPageRecord>();
  page->setName(u"Options");
  definition.addCustomPage(page);
  EXPECT_EQ(definition.findCustomActionByName(u"REGISTER"), action);
  // Actions and pages are looked up separately, so a page's name does not turn up as an action.
  EXPECT_FALSE(definition.findCustomActionByName(u"Options"));
  EXPECT_EQ(definition.findCustomPageByName(u"options"), page);

  // Both kinds of separator count, and the cut is at the last one: the slash before "data.xml"
  // here. A path without a separator has an empty folder.
  definition.setDefinitionPath(u"C:\\proj\\setup/data.xml");
  EXPECT_EQ(definition.getDefinitionFolder(), u"C:\\proj\\setup");
  definition.setDefinitionPath(u"data.xml");
  EXPECT_EQ(definition.getDefinitionFolder(), u"");
}

TEST(InstallData, MergeFrom) {
  InstallData target;
  target.projectSettings().set(kSettingAuthor, u"kept");
  // This nameless variable must be gone after the merge, because the other definition's list
  // replaces the target's.
  target.append(std::make_shared<InstallerVariable>());
  {
    // The inner block destroys the other definition and its fallback before anything is checked,
    // so the target must not depend on either.
    ProjectSettings fallback;
    fallback.set(kSettingProgramName, u"from fallback");
    fallback.set(kSettingCopyright, u"fallback only");
    InstallData other;
    other.setDefinitionPath(u"other.xml");
    other.setBannerInterval(5000);
    // The other definition's settings fall back on an object of their own.
    other.projectSettings() = ProjectSettings(&fallback);
    other.projectSettings().set(kSettingProgramName, u"own");
    other.getOrCreatePlatform(kPlatformWm6)->settings().set(kSettingInstallFolderMobile, u"\\Apps");
    auto variable = std::make_shared<InstallerVariable>();
    variable->setName(u"JOBDIR");
    other.append(variable);
    target.mergeFrom(other);
    // Renaming the source variable after the merge must not reach the target, which needs a copy
    // of its own.
    variable->setName(u"changed");
  }
  EXPECT_EQ(target.getDefinitionPath(), u"other.xml");
  EXPECT_EQ(target.getBannerInterval(), 5000);
  const ProjectSettings& settings = target.projectSettings();
  EXPECT_EQ(settings.lookup(kSettingProgramName), u"own");
  EXPECT_EQ(settings.lookup(kSettingCopyright), u"fallback only");
  EXPECT_EQ(settings.lookup(kSettingAuthor), u"kept");
  ASSERT_EQ(target.count(), 1);
  EXPECT_EQ(target.at(0)->name(), u"JOBDIR");

  // The copied platform falls back on this definition, not the one gone.
  const auto wm6 = target.getPlatform(target.findPlatformIndex(kPlatformWm6));
  EXPECT_EQ(wm6->settings().get(kSettingInstallFolderMobile), u"\\Apps");
  EXPECT_EQ(wm6->settings().get(kSettingProgramName), u"own");
  // The pointer itself is compared, since the values above could match by chance while the link
  // led elsewhere.
  EXPECT_EQ(wm6->settings().fallback(), &target.projectSettings());
}

TEST(InstallData, LengthPrefixedStrings) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool read;
    const char16_t* text;
  };
  // The prefix is a little-endian 32-bit count of UTF-16 units, not bytes: 2 stands for the four
  // bytes of "hi", and the "x" behind them is not read. A NUL among the units ends the text early.
  // The largest count, doubled in 32 bits, would wrap to 0xFFFFFFFE, so the length check has to
  // hold for such values too.
  const Case cases[] = {
      {"empty", {0, 0, 0, 0}, true, u""},
      {"two units", {2, 0, 0, 0, 'h', 0, 'i', 0, 'x'}, true, u"hi"},
      {"ends at NUL", {3, 0, 0, 0, 'a', 0, 0, 0, 'b', 0}, true, u"a"},
      {"short prefix", {2, 0, 0}, false, u""},
      {"count past the data", {3, 0, 0, 0, 'a', 0, 'b', 0}, false, u""},
      {"huge count", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}, false, u""},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    MemoryStream stream(entry.bytes);
    CString text = u"stale";
    EXPECT_EQ(readLengthPrefixedString(stream, text), entry.read);
    // After a failed read the text is not compared, so callers should go by the return value.
    if (entry.read) {
      EXPECT_EQ(text, entry.text);
    }
  }
}

}  // namespace
}  // namespace zet::model

/*
 * Exercises the feature tree and what each node carries. Nodes are linked through addChild, which
 * guards sibling names and sets the parent link that fullName follows upwards. Further tests cover
 * the choice of a child by language, the texts of selection and visibility, the sorted component
 * list and the question of whether a node has anything to install. The clone test comes last and
 * draws on most of this: it fills a node in the middle of a tree, copies it and shows that the two
 * share nothing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "model/feature_node.h"

namespace zet::model {
namespace {

// Nodes are made as shared pointers because addChild works only on a parent that is owned by one.
// A locale id of 0 means that none is set.
std::shared_ptr<FeatureNode> makeNode(const char16_t* name, uint16_t localeId = 0) {
  auto node = std::make_shared<FeatureNode>();
  node->rename(name);
  node->setLocaleId(localeId);
  return node;
}

// The unnamed root with "Feature" / "Languages" / "Spanish" below it.
struct Tree {
  std::shared_ptr<FeatureNode> root = std::make_shared<FeatureNode>();
  std::shared_ptr<FeatureNode> feature = makeNode(u"Feature");
  std::shared_ptr<FeatureNode> languages = makeNode(u"Languages");
  std::shared_ptr<FeatureNode> spanish = makeNode(u"Spanish", 3082);

  Tree() {
    root->addChild(feature);
    feature->addChild(languages);
    languages->addChild(spanish);
  }
};

TEST(FeatureNode, NewNodeDefaults) {
  const FeatureNode node;
  EXPECT_EQ(node.packageKind(), kPackageFeature);
  EXPECT_EQ(node.selection(), kNotPreselected);
  EXPECT_EQ(node.visibility(), kVisibilityCollapsed);
  EXPECT_TRUE(node.storesFileTimes());
  // The flags are joined by "or" under one EXPECT_FALSE, so a single one that is set fails the
  // line.
  EXPECT_FALSE(node.isSkippable() || node.hasFailed() || node.installsAsAdmin() || node.hasLocaleId());
  EXPECT_NE(node.registry(), nullptr);
  EXPECT_NE(node.iisSettings(), nullptr);
  // The "<TARGETDIR>" folder of a new content package is empty: nothing to do.
  EXPECT_FALSE(node.hasContent());
}

TEST(FeatureNode, ChildNamesAreUniqueIgnoringCase) {
  Tree tree;
  // "LANGUAGES" clashes with the existing "Languages". The next call shows that a child without a
  // name is refused too, so the count stays at 1.
  EXPECT_FALSE(tree.feature->addChild(makeNode(u"LANGUAGES")));
  EXPECT_FALSE(tree.feature->addChild(std::make_shared<FeatureNode>()));
  EXPECT_EQ(tree.feature->getChildCount(), 1);
  EXPECT_EQ(tree.feature->findChild(u"languages"), tree.languages);
  EXPECT_EQ(tree.languages->parent(), tree.feature);

  auto german = makeNode(u"German");
  ASSERT_TRUE(tree.languages->addChild(german));
  // A sibling's name is refused; the own name in other letter case is kept as stored.
  EXPECT_FALSE(german->rename(u"spanish"));
  EXPECT_TRUE(german->rename(u"GERMAN"));
  EXPECT_EQ(german->name(), u"German");
  // An empty name is refused on renaming as well, so a named node can't become unnamed this way.
  EXPECT_FALSE(german->rename(u""));
  EXPECT_TRUE(german->rename(u"Deutsch"));
  EXPECT_EQ(german->name(), u"Deutsch");
}

TEST(FeatureNode, FullNameSkipsTheUnnamedRoot) {
  Tree tree;
  EXPECT_EQ(tree.spanish->fullName(), u"Feature/Languages/Spanish");
  EXPECT_EQ(tree.feature->fullName(), u"Feature");
  EXPECT_EQ(makeNode(u"Alone")->fullName(), u"Alone");
}

TEST(FeatureNode, RemoveChildNeedsANamedParent) {
  Tree tree;
  // Children of the unnamed root cannot be removed.
  EXPECT_FALSE(tree.root->removeChild(tree.feature));
  EXPECT_FALSE(tree.feature->removeChild(tree.spanish));  // not its child
  EXPECT_TRUE(tree.languages->removeChild(tree.spanish));
  EXPECT_EQ(tree.languages->getChildCount(), 0);
  // A removed node keeps its parent link and so its path.
  EXPECT_EQ(tree.spanish->fullName(), u"Feature/Languages/Spanish");
  EXPECT_FALSE(tree.languages->removeChild(tree.spanish));
}

TEST(FeatureNode, RemovedNodeOutlivingItsParentHasNoParent) {
  auto spanish = makeNode(u"Spanish");
  {
    Tree tree;
    tree.languages->addChild(spanish);
    tree.languages->removeChild(spanish);
  }
  EXPECT_EQ(spanish->parent(), nullptr);
  EXPECT_EQ(spanish->fullName(), u"Spanish");
}

// The parent lives on the stack with no shared pointer owning it. Parent and child are both named
// and there are no siblings, which leaves the missing owner as the reason for the refusal.
TEST(FeatureNode, AddChildNeedsASharedParent) {
  FeatureNode parent;
  parent.rename(u"Stack");
  EXPECT_FALSE(parent.addChild(makeNode(u"Child")));
}

TEST(FeatureNode, LanguageChildMatch) {
  // The low 10 bits of a Windows language id are the primary language and the bits above them the
  // sublanguage. 1031 is 0x407 and 2055 is 0x807: both have primary language 7, with sublanguages
  // 1 and 2. 3082 (0xC0A) shares primary language 0x0A with 1034 (0x40A, sublanguage 1) and 10
  // (sublanguage 0).
  const struct {
    uint16_t requested;
    std::vector<uint16_t> children;
    uint16_t expected;
  } cases[] = {
      {1031, {1033, 2055, 0}, 2055},  // same primary language beats English
      {3082, {1034, 10}, 1034},       // sublanguage 1 beats the neutral id
      {1031, {1033, 0, 1036}, 1033},  // English before neutral before others
      {1036, {2055, 0}, 0},
      {1036, {2055, 1031}, 2055},     // equal ranks: the earlier child
      {2055, {1031, 2055}, 2055},     // the exact id at once
  };
  for (const auto& test : cases) {
    auto parent = makeNode(u"Languages");
    // Names made from the ids, such as L1033, keep siblings distinct, or addChild would refuse
    // them. The order of adding matters, because it settles ties between equal ranks.
    for (uint16_t id : test.children) parent->addChild(makeNode(CString::Formatted(u"L%d", id), id));
    const auto found = parent->findChildForLanguage(test.requested);
    ASSERT_NE(found, nullptr) << test.requested;
    EXPECT_EQ(found->localeId(), test.expected) << test.requested;
  }
  // With children present something is always found in the cases above, even a poor match; null
  // comes back here because there is no child at all.
  EXPECT_EQ(makeNode(u"Empty")->findChildForLanguage(1033), nullptr);
}

TEST(FeatureNode, SelectionAndVisibilityTexts) {
  // Selection texts match by exact letter case, and unknown ones mean not preselected. "Unattended
  // only" is accepted on reading but written as "Default", so that text does not survive a round
  // trip.
  EXPECT_EQ(parseSelection(u"Unattended only"), kPreselectedDefault);
  EXPECT_EQ(parseSelection(u"unattended only"), kNotPreselected);
  EXPECT_EQ(selectionText(parseSelection(u"Unattended only")), u"Default");
  EXPECT_EQ(parseSelection(u"Required"), kPreselectedRequired);
  EXPECT_EQ(selectionText(7), u"Not preselected");
  EXPECT_EQ(parseVisibility(u"Not visible"), kVisibilityHidden);
  // Visibility is case-sensitive as well: "collapsed" is unknown and falls back to expanded, the
  // opposite of what the word says.
  EXPECT_EQ(parseVisibility(u"collapsed"), kVisibilityExpanded);
  EXPECT_EQ(visibilityText(kVisibilityCollapsed), u"Collapsed");
  EXPECT_EQ(visibilityText(-1), u"Expanded");
}

TEST(FeatureNode, ComponentFeaturesStaySortedAndUnique) {
  FeatureNode node;
  // The result tells whether the name was already there, not whether it was added: the first "a"
  // gives false, the second true. An empty name also gives false but is not stored, which leaves
  // three entries.
  EXPECT_FALSE(node.addComponentFeature(u"b"));
  EXPECT_FALSE(node.addComponentFeature(u"a"));
  EXPECT_FALSE(node.addComponentFeature(u"B"));
  EXPECT_TRUE(node.addComponentFeature(u"a"));
  EXPECT_FALSE(node.addComponentFeature(u""));
  ASSERT_EQ(node.componentFeatureCount(), 3);
  // Order goes by character code, so "B" (0x42) comes before "a" (0x61) and "b" (0x62). Case
  // counts here, unlike in child names.
  EXPECT_EQ(node.componentFeatureAt(0), u"B");
  EXPECT_EQ(node.componentFeatureAt(1), u"a");
  EXPECT_EQ(node.componentFeatureAt(2), u"b");
}

TEST(FeatureNode, ItemsWithoutNamesAreRefused) {
  FeatureNode node;
  EXPECT_FALSE(node.addShortcut(std::make_shared<Shortcut>()));
  EXPECT_FALSE(node.addFirewallRule(std::make_shared<FirewallRule>()));
  // Adding the two counts checks both lists at once, as neither can be below zero.
  EXPECT_EQ(node.shortcutCount() + node.firewallRuleCount(), 0);
}

TEST(FeatureNode, WhatCountsAsContent) {
  // Every call starts from a new node, which has no content of its own, so the answer depends on
  // the one item added.
  const auto withItem = [](const std::function<void(FeatureNode&)>& add) {
    FeatureNode node;
    add(node);
    return node.hasContent();
  };
  // Variables and scripts are accepted without a name, unlike shortcuts and firewall rules.
  EXPECT_TRUE(withItem([](FeatureNode& n) { n.addEnvironmentVariable(std::make_shared<EnvironmentVar>()); }));
  EXPECT_TRUE(withItem([](FeatureNode& n) { n.addFeatureScript(std::make_shared<FeatureScript>()); }));
  EXPECT_TRUE(withItem([](FeatureNode& n) {
    n.registry()->root(kRootLocalMachine)->addChild(std::make_shared<RegistryKey>(u"Software"));
  }));
  EXPECT_TRUE(withItem([](FeatureNode& n) {
    auto rule = std::make_shared<FirewallRule>();
    rule->setDisplayName(u"Port");
    n.addFirewallRule(rule);
  }));
  // Web-server settings alone install nothing.
  EXPECT_FALSE(withItem([](FeatureNode& n) { n.iisSettings()->addAppPool(std::make_shared<AppPool>()); }));

  // A file flagged for registration is found however deep it lies.
  FeatureNode node;
  // Root folders come back under a more general type, so the cast is needed before a child can be
  // added. The file then lies two levels down, in bin below the starting folder.
  auto top = std::dynamic_pointer_cast<FolderNode>(node.rootFolderAt(0));
  auto bin = std::make_shared<FolderNode>(u"bin");
  auto file = std::make_shared<FileNode>(u"x.dll");
  top->addChild(bin);
  bin->addChild(file);
  EXPECT_FALSE(node.hasFlaggedFile());
  // The flag is set after the file was attached and after a first search said no, so the answer
  // has to come from the tree as it is at the time of the call.
  file->setFlags(8);
  EXPECT_TRUE(node.hasFlaggedFile());
}

TEST(FeatureNode, CloneIsEqualAndIndependent) {
  Tree tree;
  // This node has a parent above and a child below, so the clone has to drop the one and copy the
  // other.
  FeatureNode& source = *tree.languages;
  source.setDescription(u"Language packs");
  // The values set from here on differ from those of a new node, so a field that clone forgets
  // shows up as a default.
  source.setSelection(kPreselectedRequired);
  source.setVisibility(kVisibilityHidden);
  source.setSkippable(true);
  source.setStoreFileTimes(false);
  source.setFailed(true);
  source.setInstallsAsAdmin(true);
  source.setLocaleId(1031);
  source.setStatus(2);
  source.setRunFlag(true);
  source.setTotalFiles(12);
  source.setEquivalentRequiredSpace(5000);
  source.setVersion(u"3.1");
  source.requirements().set(u"Ram", u"64");
  source.addComponentFeature(u"Feature/Core");
  auto shortcut = std::make_shared<Shortcut>();
  shortcut->setName(u"Help");
  source.addShortcut(shortcut);
  source.registry()->root(kRootLocalMachine)->addChild(std::make_shared<RegistryKey>(u"Software"));
  auto site = std::make_shared<WebSite>();
  site->addApplication(std::make_shared<WebApplication>());
  source.iisSettings()->addWebSite(site);

  const auto copy = source.clone(true);
  EXPECT_EQ(copy->parent(), nullptr);
  EXPECT_EQ(copy->name(), u"Languages");
  EXPECT_EQ(copy->description(), u"Language packs");
  EXPECT_EQ(copy->selection(), kPreselectedRequired);
  EXPECT_EQ(copy->visibility(), kVisibilityHidden);
  EXPECT_TRUE(copy->isSkippable() && copy->hasFailed() && copy->installsAsAdmin());
  EXPECT_FALSE(copy->storesFileTimes());
  EXPECT_EQ(copy->localeId(), 1031);
  EXPECT_EQ(copy->version(), u"3.1");
  EXPECT_EQ(copy->requirements(), source.requirements());
  EXPECT_EQ(copy->componentFeatureAt(0), u"Feature/Core");
  // Run-time marks, file count and equivalent space are not copied.
  EXPECT_EQ(copy->status(), 0);
  EXPECT_FALSE(copy->runFlag());
  EXPECT_EQ(copy->totalFiles(), 0);
  EXPECT_EQ(copy->equivalentRequiredSpace(), 0);
  ASSERT_EQ(copy->getChildCount(), 1);
  // The path starts at Languages, without Feature, which shows that the copied child is linked to
  // the copied node and not to the source.
  EXPECT_EQ(copy->getChild(0)->fullName(), u"Languages/Spanish");
  EXPECT_EQ(copy->getChild(0)->localeId(), 3082);

  // Nothing is shared with the source.
  EXPECT_NE(copy->getChild(0), tree.spanish);
  EXPECT_NE(copy->shortcutAt(0), shortcut);
  EXPECT_NE(copy->registry(), source.registry());
  ASSERT_TRUE(copy->hasRegistryEntries());
  // Emptying the copy's registry tree must leave the source's key in place; differing pointers
  // alone would not prove that the roots below are separate.
  copy->registry()->root(kRootLocalMachine)->clearChildren();
  EXPECT_TRUE(source.hasRegistryEntries());
  ASSERT_EQ(copy->iisSettings()->webSiteCount(), 1);
  EXPECT_NE(copy->iisSettings()->webSiteAt(0), site);
  // Goes one level further down: the applications inside a copied site must be new objects too.
  EXPECT_NE(copy->iisSettings()->webSiteAt(0)->applicationAt(0), site->applicationAt(0));
  copy->getChild(0)->rename(u"Catalan");
  EXPECT_EQ(tree.spanish->name(), u"Spanish");

  // False leaves out the children, though the source still has Spanish.
  EXPECT_EQ(source.clone(false)->getChildCount(), 0);
}

}  // namespace
}  // namespace zet::model

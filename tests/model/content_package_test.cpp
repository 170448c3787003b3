/*
 * Checks the tree of folder and file nodes that a ContentPackage holds, and the package's own
 * name, digest and list of required redistributables. The tests build trees from shared pointers,
 * either from nodes made by the two factories or below the target folder that a new package
 * already has. They then compare names, paths, counts and parent links. Each test makes its own
 * nodes and packages, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "model/content_package.h"

namespace zet::model {
namespace {

class TestContent : public ContentPackage {
 public:
  int32_t packageKind() const override { return kPackageFeature; }
};

std::shared_ptr<FolderNode> folder(const CString& name) { return std::make_shared<FolderNode>(name); }
std::shared_ptr<FileNode> file(const CString& name) { return std::make_shared<FileNode>(name); }

TEST(ContentPackage, NewPackageHoldsOneEmptyInstallationFolder) {
  TestContent package;
  ASSERT_EQ(package.rootFolderCount(), 1);
  EXPECT_EQ(package.rootFolderAt(0)->name(), u"<TARGETDIR>");
  EXPECT_EQ(package.rootFolderAt(0)->childCount(), 0);
  EXPECT_EQ(package.content()->name(), u"Folders");
  EXPECT_EQ(package.countFiles(), 0);
  EXPECT_FALSE(package.hasFolderContent());
  EXPECT_THROW(package.rootFolderAt(1), std::exception);
}

// An empty top folder counts as content when it is called Data, but not when it is called
// installdir or <TARGETDIR>. With a file inside, <InstallDir> and TARGETDIR count too.
TEST(ContentPackage, FolderContentTest) {
  const struct {
    const char16_t* top;
    bool withFile;
    bool content;
  } cases[] = {
      {u"Data", false, true},           {u"installdir", false, false}, {u"<InstallDir>", true, true},
      {u"TARGETDIR", true, true},       {u"<TARGETDIR>", false, false},
  };
  for (const auto& c : cases) {
    // A new package already has a <TARGETDIR> root, so it is cleared to leave the case's folder as
    // the only one.
    TestContent package;
    package.clearFolders();
    auto top = folder(c.top);
    if (c.withFile) top->addChild(file(u"a.txt"));
    ASSERT_TRUE(package.addRootFolder(top));
    EXPECT_EQ(package.hasFolderContent(), c.content) << CString(c.top);
  }
}

TEST(ContentPackage, TreeFindsCountsAndNamesNodes) {
  TestContent package;
  auto target = std::static_pointer_cast<FolderNode>(package.rootFolderAt(0));
  auto bin = folder(u"bin");
  auto lib = folder(u"lib");
  auto exe = file(u"App.exe");
  ASSERT_TRUE(target->addChild(bin));
  ASSERT_TRUE(bin->addChild(lib));
  ASSERT_TRUE(bin->addChild(exe));
  ASSERT_TRUE(lib->addChild(file(u"a.dll")));
  ASSERT_TRUE(target->addChild(file(u"readme.txt")));
  // App.exe, a.dll and readme.txt lie at different depths; the folders bin and lib are not
  // counted.
  EXPECT_EQ(package.countFiles(), 3);
  // Lookups give an index, or -1 when nothing matches, and compare letter case exactly. App.exe is
  // at 1 because lib was added to bin before it.
  EXPECT_EQ(package.findRootFolder(u"<TARGETDIR>"), 0);
  EXPECT_EQ(package.findRootFolder(u"<targetdir>"), -1);
  EXPECT_EQ(bin->findChild(u"App.exe"), 1);
  EXPECT_EQ(bin->findChild(u"app.exe"), -1);

  // A path starts at the root folder and leaves out the Folders node above it, which appears only
  // when it is asked for its own path.
  EXPECT_EQ(exe->getPath(), u"<TARGETDIR>/bin/App.exe");
  EXPECT_EQ(target->getPath(), u"<TARGETDIR>");
  EXPECT_EQ(package.content()->getPath(), u"Folders");

  CString top;
  CString relative;
  // The install path is split in two: the root folder's name goes to top, and the rest, joined
  // with slashes, to relative.
  lib->getInstallPath(top, relative);
  EXPECT_EQ(top, u"<TARGETDIR>");
  EXPECT_EQ(relative, u"bin/lib");
  bin->getInstallPath(top, relative);
  EXPECT_EQ(relative, u"bin");
  // relative still holds "bin" from the call before, so the call must overwrite it even for the
  // root folder itself.
  target->getInstallPath(top, relative);
  EXPECT_EQ(top, u"<TARGETDIR>");
  EXPECT_EQ(relative, u"");
  package.content()->getInstallPath(top, relative);
  EXPECT_EQ(top, u"<TARGETDIR>");

  // A file node throws when treated as a folder, yet childCount answers 0, so code walking the
  // tree can ask any node for its count.
  EXPECT_THROW(exe->addChild(file(u"x")), std::exception);
  EXPECT_THROW(exe->findChild(u"x"), std::exception);
  EXPECT_THROW(bin->childAt(bin->childCount()), std::exception);
  EXPECT_EQ(exe->childCount(), 0);
}

// Separators, colons, control characters and the exact name ".." are refused, since they could
// change where a joined path leads. Dots alone are no reason: "..." and "a..b" pass.
TEST(ContentPackage, NamesThatCouldLeaveTheFolderAreRefused) {
  const struct {
    const char16_t* name;
    bool accepted;
  } cases[] = {
      {u"..", false},    {u"a\\b", false}, {u"..\\..\\x", false}, {u"a/b", false}, {u"c:", false},
      {u"x\ny", false},  {u"\x7f", false}, {u"\x01", false},      {u"...", true},  {u"a..b", true},
      {u".", true},      {u"", true},      {u"<TARGETDIR>", true}, {u"\u00e9t\u00e9 r.txt", true},
  };
  for (const auto& c : cases) {
    FolderNode parent(u"p");
    // The file and the folder get the same name under one parent and both stay, so addChild does
    // not reject duplicates and the count reaches 2.
    EXPECT_EQ(parent.addChild(file(c.name)), c.accepted) << CString(c.name);
    EXPECT_EQ(parent.addChild(folder(c.name)), c.accepted) << CString(c.name);
    EXPECT_EQ(parent.childCount(), c.accepted ? 2 : 0);
  }
  TestContent package;
  EXPECT_FALSE(package.addRootFolder(folder(u"..")));
  EXPECT_FALSE(package.content()->addChild(nullptr));
}

TEST(ContentPackage, SortPutsFoldersFirstAndIgnoresCase) {
  FolderNode parent(u"p");
  auto inner = folder(u"beta");
  parent.addChild(file(u"b.txt"));
  parent.addChild(inner);
  parent.addChild(file(u"A.txt"));
  parent.addChild(folder(u"Alpha"));
  // z goes in before Y, so Y comes first only if the sort also reaches into beta.
  inner->addChild(file(u"z"));
  inner->addChild(folder(u"Y"));
  parent.sortChildren();
  const char16_t* expected[] = {u"Alpha", u"beta", u"A.txt", u"b.txt"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(parent.childAt(i)->name(), expected[i]);
  EXPECT_EQ(inner->childAt(0)->name(), u"Y");  // the whole subtree is sorted
}

TEST(ContentPackage, CloneCopiesTheTreeWithNewParents) {
  auto source = folder(u"<TARGETDIR>");
  source->setFlags(6);
  source->setTimestamp(11);
  // True gives the folder a link to fill in, which the folder keeps; false, used on the copy
  // below, takes the link away.
  DynamicFileLink* link = source->dynamicFileLink(true);
  link->sourceFolder = u"C:\\build";
  link->includeSubFolders = false;
  link->excludeFilter = u"*.pdb";
  auto sub = folder(u"sub");
  auto leaf = std::make_shared<FileNode>(u"f.bin", u"C:\\build\\f.bin");
  leaf->setFlags(8);
  // This bit shares the flags value: 8 from setFlags plus 1 gives the 9 expected of the copy.
  leaf->setFlagBit0(true);
  leaf->setTimestamp(1);
  leaf->setTimestamp2(2);
  sub->addChild(leaf);
  source->addChild(sub);

  const auto copy = std::static_pointer_cast<FolderNode>(source->clone());
  EXPECT_EQ(copy->flags(), 6u);
  EXPECT_EQ(copy->timestamp(), 11u);
  ASSERT_TRUE(copy->hasDynamicFileLink());
  EXPECT_EQ(copy->link()->sourceFolder, u"C:\\build");
  EXPECT_FALSE(copy->link()->includeSubFolders);
  EXPECT_EQ(copy->link()->excludeFilter, u"*.pdb");
  const auto copiedSub = copy->childAt(0);
  // Parents must be the copied nodes; pointers taken over unchanged would lead back into the
  // source tree.
  EXPECT_EQ(copiedSub->parent(), copy.get());
  const auto copiedLeaf = std::static_pointer_cast<FileNode>(copiedSub->childAt(0));
  EXPECT_EQ(copiedLeaf->parent(), copiedSub.get());
  EXPECT_EQ(copiedLeaf->flags(), 9u);
  EXPECT_EQ(copiedLeaf->timestamp2(), 2u);
  EXPECT_EQ(copiedLeaf->sourcePath(), u"C:\\build\\f.bin");

  // Emptying the copy must leave the source's child and link in place, which shows that the two
  // trees share neither.
  copiedSub->clear();
  copy->dynamicFileLink(false);
  EXPECT_EQ(sub->childCount(), 1);
  EXPECT_TRUE(source->hasDynamicFileLink());
  EXPECT_FALSE(copy->hasDynamicFileLink());
}

TEST(ContentPackage, DetachedNodesForgetTheirParent) {
  TestContent package;
  auto top = std::static_pointer_cast<FolderNode>(package.rootFolderAt(0));
  // These pointers keep sub and leaf alive after the tree lets go of them, so their parents can
  // still be read.
  auto sub = folder(u"sub");
  auto leaf = file(u"x");
  top->addChild(sub);
  sub->addChild(leaf);
  top->removeChild(sub.get());
  EXPECT_EQ(sub->parent(), nullptr);
  EXPECT_EQ(leaf->getPath(), u"x");  // sub is now a root of its own
  top->removeChild(leaf.get());      // not a child: nothing happens
  EXPECT_EQ(leaf->parent(), sub.get());
  package.clearFolders();
  EXPECT_EQ(package.rootFolderCount(), 0);
  EXPECT_EQ(top->parent(), nullptr);
  // top gave up its reference above, so this was the last one: sub is destroyed here while leaf
  // lives on.
  sub.reset();  // a folder that goes leaves no dangling parent behind
  EXPECT_EQ(leaf->parent(), nullptr);
}

TEST(ContentPackage, RequiredRedistributablesAndAssign) {
  TestContent source;
  EXPECT_FALSE(source.addRequiredRedist(u""));
  EXPECT_TRUE(source.addRequiredRedist(u"vc"));
  // Adding a name again succeeds without storing it twice. Case matters, so vc and VC make the
  // count 2.
  EXPECT_TRUE(source.addRequiredRedist(u"vc"));
  EXPECT_TRUE(source.addRequiredRedist(u"VC"));
  EXPECT_EQ(source.requiredRedistCount(), 2);
  source.setName(u"Main");
  source.setDigest(u"ab");
  std::static_pointer_cast<FolderNode>(source.rootFolderAt(0))->addChild(file(u"a"));

  TestContent target;
  // assignFrom must replace this entry, not add to it: the count afterwards is 2, not 3.
  target.addRequiredRedist(u"old");
  target.assignFrom(source);
  // Assigning a package to itself must keep its contents; clearing the target before reading the
  // source would lose them.
  target.assignFrom(target);
  EXPECT_EQ(target.name(), u"Main");
  EXPECT_EQ(target.digest(), u"ab");
  EXPECT_EQ(target.requiredRedistCount(), 2);
  EXPECT_EQ(target.requiredRedistAt(1), u"VC");
  ASSERT_EQ(target.rootFolderCount(), 1);
  // The root folder is a new node, not one shared with the source.
  EXPECT_NE(target.rootFolderAt(0), source.rootFolderAt(0));
  EXPECT_EQ(target.countFiles(), 1);
}

}  // namespace
}  // namespace zet::model

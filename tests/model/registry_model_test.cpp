/*
 * Checks the registry tree, in which fixed roots hold keys, and keys hold further keys and values.
 * Most tests build a tree through addKey and addValue, then search it by path or turn it into XML.
 * Comparing the written text of two trees stands in for comparing them entry by entry. Entries are
 * shared pointers, while each one's parent is a plain pointer that the tree must keep right when
 * entries are added, cloned or removed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "model/registry_model.h"
#include "tests/model/xml_test_support.h"

namespace zet::model::test {
namespace {

// The tree holds the same object that is returned, so a test can go on changing the key after it
// is added. A refused insert is reported here and does not stop the test.
std::shared_ptr<RegistryKey> addKey(RegistryKey& parent, const CString& name, int32_t flag = kKeyAutomatic) {
  auto key = std::make_shared<RegistryKey>(name, flag);
  EXPECT_TRUE(parent.addChild(key));
  return key;
}

std::shared_ptr<RegistryValue> addValue(RegistryKey& parent, const CString& name, int32_t format,
                                        const CString& data) {
  auto value = std::make_shared<RegistryValue>(name, format, data);
  EXPECT_TRUE(parent.addChild(value));
  return value;
}

std::string registryDocument(const RegistryRoots& roots) {
  return writeDocument(true, [&](XmlWriter& writer) { roots.writeXml(writer); });
}

// The length leaves out the terminating NUL, so the reader works from the size it is given.
bool readText(RegistryRoots& roots, const std::string& document) {
  return roots.readXml(document.data(), document.size());
}

// Valid root indices run from 0 to 3, so 4 gives a null pointer and does not throw. With no
// entries the writer leaves only the UTF-8 byte order mark and the declaration, without a root
// element.
TEST(RegistryRoots, FreshRootsHaveNoEntriesAndWriteNothing) {
  RegistryRoots roots;
  EXPECT_FALSE(roots.hasEntries());
  EXPECT_EQ(roots.root(kRootLocalMachine)->name(), u"HKEY_LOCAL_MACHINE");
  EXPECT_EQ(roots.root(kRootUserDependent)->flag(), kKeySystemReadOnly);
  EXPECT_EQ(roots.root(4), nullptr);
  EXPECT_EQ(registryDocument(roots), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
}

// Names and data hold characters that XML must escape, an accented letter, and U+1F600, which
// takes two UTF-16 units but four UTF-8 bytes. Writing the copy again must give the same text, so
// a loss in either direction shows up.
TEST(RegistryRoots, SectionRoundTripsThroughWriterAndReader) {
  RegistryRoots roots;
  auto software = addKey(*roots.root(kRootLocalMachine), u"Software", kKeySystemReadOnly);
  auto vendor = addKey(*software, u"Vend<or> & \"Co\"", kKeyPersistent);
  vendor->setDefaultValue(u"default \u00e9");
  addValue(*vendor, u"Path", kValueExpand, u"<TARGETDIR>\\bin");
  addValue(*vendor, u"Count", kValueDword, u"42");
  addValue(*vendor, u"Label", kValueString, u"\U0001F600 'quoted'");
  auto onlyDefault = addKey(*roots.root(kRootClasses), u".job");
  onlyDefault->setDefaultValue(u"Job.File");
  addKey(*roots.root(kRootUserDependent), u"Settings");

  const std::string document = registryDocument(roots);
  // A default value is written as an attribute of its key, so a key with nothing else closes
  // itself.
  EXPECT_NE(document.find(" <HKEY_CLASSES_ROOT>\n  <Key Name=\".job\" Flag=\"Automatic\" DefaultValue=\"Job.File\"/>\n"),
            std::string::npos);
  EXPECT_EQ(document.find("HKEY_CURRENT_USER"), std::string::npos);  // empty roots are left out
  EXPECT_TRUE(xmllintAccepts(document));

  RegistryRoots copy;
  addKey(*copy.root(kRootCurrentUser), u"stale");
  ASSERT_TRUE(readText(copy, document));
  EXPECT_FALSE(copy.rootHasEntries(kRootCurrentUser));  // reading replaces what was there
  EXPECT_EQ(registryDocument(copy), document);

  const auto job = std::static_pointer_cast<RegistryKey>(copy.findItem(kRootClasses, u".job"));
  ASSERT_TRUE(job);
  // The default value is kept apart from the children: it can be fetched as a string value named
  // "(Default)", yet the child count stays 0.
  const auto defaultValue = job->defaultValue();
  ASSERT_TRUE(defaultValue);
  EXPECT_EQ(defaultValue->name(), u"(Default)");
  EXPECT_EQ(defaultValue->format(), kValueString);
  EXPECT_EQ(job->childCount(), 0);
  const auto label =
      std::static_pointer_cast<RegistryValue>(copy.findItem(kRootLocalMachine, u"Software\\Vend<or> & \"Co\"\\Label"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->data(), u"\U0001F600 'quoted'");
  // The full path starts below the root, so it is the same text that findItem takes.
  EXPECT_EQ(label->getFullPath(), u"Software\\Vend<or> & \"Co\"\\Label");
}

TEST(RegistryRoots, ReaderAppliesItsAttributeRules) {
  struct Case {
    const char* label;
    const char* body;
    bool accepted;
  };
  // A value with two or four attributes is refused, and one with three is taken. A key needs at
  // least two, and keys must stand inside a root. A value directly under a root does not fail the
  // read; it is only left out.
  const Case cases[] = {
      {"value with a fourth attribute", "<HKEY_LOCAL_MACHINE><Key Name=\"k\" Flag=\"x\"><Value Name=\"v\" Format=\"String\" Data=\"d\" X=\"1\"/></Key></HKEY_LOCAL_MACHINE>", false},
      {"value with two attributes", "<HKEY_LOCAL_MACHINE><Key Name=\"k\" Flag=\"x\"><Value Name=\"v\" Data=\"d\"/></Key></HKEY_LOCAL_MACHINE>", false},
      {"key with one attribute", "<HKEY_LOCAL_MACHINE><Key Name=\"k\"/></HKEY_LOCAL_MACHINE>", false},
      {"key outside a root", "<Registry><Key Name=\"k\" Flag=\"Persistent\"/></Registry>", false},
      {"root inside a root", "<HKEY_LOCAL_MACHINE><HKEY_CURRENT_USER></HKEY_CURRENT_USER></HKEY_LOCAL_MACHINE>", false},
      {"value directly under a root is dropped", "<HKEY_LOCAL_MACHINE><Value Name=\"v\" Format=\"String\" Data=\"d\"/></HKEY_LOCAL_MACHINE>", true},
      {"names in any letter case", "<registry><hkey_local_machine><KEY name=\"k\" FLAG=\"Persistent\"/></hkey_local_machine></registry>", true},
  };
  for (const Case& c : cases) {
    RegistryRoots roots;
    EXPECT_EQ(readText(roots, std::string(c.body) + "\n"), c.accepted) << c.label;
  }

  RegistryRoots roots;
  // Attributes are counted before they are understood. The first value has three, so it passes
  // although Kind stands where Format would, and it ends up as a DWORD. The unknown flag "Odd"
  // becomes automatic, and the key's own Format attribute does no harm.
  ASSERT_TRUE(readText(roots,
                       "<HKEY_LOCAL_MACHINE><Key Name=\"k\" Flag=\"Odd\" Format=\"String\">"
                       "<Value Name=\"v\" Data=\"7\" Kind=\"x\"/><Value Name=\"e\" Format=\"Expand\" Data=\"%x%\"/>"
                       "</Key><Value Name=\"dropped\" Format=\"String\" Data=\"d\"/></HKEY_LOCAL_MACHINE>\n"));
  const auto key = std::static_pointer_cast<RegistryKey>(roots.findItem(kRootLocalMachine, u"k"));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->flag(), kKeyAutomatic);
  EXPECT_EQ(std::static_pointer_cast<RegistryValue>(key->childAt(0))->format(), kValueDword);
  EXPECT_EQ(std::static_pointer_cast<RegistryValue>(key->childAt(1))->format(), kValueExpand);
  // Only the key counts here, since the value beside it was dropped.
  EXPECT_EQ(roots.root(kRootLocalMachine)->childCount(), 1);

  // A refused element keeps what was read before it.
  RegistryRoots partial;
  EXPECT_FALSE(readText(partial, "<HKEY_CURRENT_USER><Key Name=\"a\" Flag=\"x\"/><Key Name=\"b\"/></HKEY_CURRENT_USER>\n"));
  EXPECT_TRUE(partial.findItem(kRootCurrentUser, u"a"));
  // Empty input is a failed read, not an empty registry.
  EXPECT_FALSE(partial.readXml("", 0));
}

// The second argument matters only for the user dependent root: true gives the local machine
// handle, false the current user's. An unknown index gives handle 0, and HKEY_USERS, which has no
// root here, gives kNoRegistryRoot.
TEST(RegistryRoots, RootHandlesAndIndices) {
  EXPECT_EQ(registryRootHandle(kRootClasses, false), kHkeyClassesRoot);
  EXPECT_EQ(registryRootHandle(kRootCurrentUser, true), kHkeyCurrentUser);
  EXPECT_EQ(registryRootHandle(kRootLocalMachine, false), kHkeyLocalMachine);
  EXPECT_EQ(registryRootHandle(kRootUserDependent, true), kHkeyLocalMachine);
  EXPECT_EQ(registryRootHandle(kRootUserDependent, false), kHkeyCurrentUser);
  EXPECT_EQ(registryRootHandle(4, true), 0u);
  EXPECT_EQ(registryRootIndex(kHkeyClassesRoot), 0);
  EXPECT_EQ(registryRootIndex(kHkeyLocalMachine), 2);
  EXPECT_EQ(registryRootIndex(kHkeyUsers), kNoRegistryRoot);
}

TEST(RegistryRoots, FindItemWalksExactNamesOnly) {
  RegistryRoots roots;
  auto a = addKey(*roots.root(kRootLocalMachine), u"A");
  auto b = addKey(*a, u"B");
  addValue(*b, u"v", kValueString, u"x");
  addValue(*a, u"C", kValueString, u"value named like a key");
  addKey(*a, u"C");
  // Matching is case sensitive, so "a\B" misses "A\B". An empty part, from a doubled, leading or
  // trailing backslash, finds nothing, and a path cannot go on below a value, as in "A\B\v\x".
  const struct {
    const char16_t* path;
    bool found;
  } cases[] = {
      {u"A\\B\\v", true}, {u"A", true},      {u"", false},       {u"a\\B", false},  {u"A\\\\B", false},
      {u"A\\", false},    {u"\\A", false},   {u"A\\B\\v\\x", false}, {u"A\\C", true},
  };
  for (const auto& c : cases) EXPECT_EQ(roots.findItem(kRootLocalMachine, c.path) != nullptr, c.found) << CString(c.path);
  // A part before the last names a key even when a value of that name comes first.
  addKey(*std::static_pointer_cast<RegistryKey>(a->findChild(u"C", kFindKeys)), u"D");
  EXPECT_TRUE(roots.findItem(kRootLocalMachine, u"A\\C\\D"));
  EXPECT_TRUE(a->findChild(u"C", kFindAny)->isValue());
  EXPECT_FALSE(roots.findItem(7, u"A"));
}

TEST(RegistryKey, TreeOperationsKeepParentsRight) {
  RegistryRoots roots;
  auto key = addKey(*roots.root(kRootCurrentUser), u"k");
  auto inner = addKey(*key, u"i");
  auto value = addValue(*inner, u"v", kValueDword, u"1");
  EXPECT_EQ(value->getFullPath(), u"k\\i\\v");
  EXPECT_EQ(key->getFullPath(), u"k");
  EXPECT_EQ(roots.root(kRootCurrentUser)->getFullPath(), u"");

  // Two ways of refusing: a root returns false for a value, while a value throws when asked to add
  // or find a child. Asking a value for its child count is allowed and gives 0.
  EXPECT_FALSE(roots.root(kRootCurrentUser)->addChild(std::make_shared<RegistryValue>(u"x")));
  EXPECT_THROW(value->addChild(std::make_shared<RegistryKey>(u"y")), std::exception);
  EXPECT_THROW(value->findChild(u"y", kFindAny), std::exception);
  // The index equal to the count is one past the last child.
  EXPECT_THROW(key->childAt(key->childCount()), std::exception);
  EXPECT_EQ(value->childCount(), 0);

  // A deep clone has its own entries pointing at their new parents.
  auto copy = std::static_pointer_cast<RegistryKey>(key->clone(true));
  auto copiedInner = std::static_pointer_cast<RegistryKey>(copy->childAt(0));
  EXPECT_EQ(copiedInner->parent(), copy.get());
  EXPECT_EQ(copiedInner->childAt(0)->parent(), copiedInner.get());
  // Emptying the clone must leave the original's child in place, which shows that the two trees
  // share no inner key.
  copiedInner->clearChildren();
  EXPECT_EQ(inner->childCount(), 1);
  EXPECT_EQ(std::static_pointer_cast<RegistryKey>(key->clone(false))->childCount(), 0);

  // Removal goes by address and clears the parent pointer. The key lives on because this test
  // still holds it, and it keeps its own child.
  key->removeChild(inner.get());
  EXPECT_EQ(key->childCount(), 0);
  EXPECT_EQ(inner->parent(), nullptr);
  EXPECT_EQ(value->getFullPath(), u"v");  // a detached key counts as a root
}

TEST(RegistryRoots, AssignClonesEveryRoot) {
  RegistryRoots source;
  addKey(*source.root(kRootClasses), u"c")->setDefaultValue(u"d");
  addKey(*source.root(kRootUserDependent), u"u");
  RegistryRoots target;
  addKey(*target.root(kRootLocalMachine), u"old");
  target.assign(source);
  // Assigning a tree to itself must keep its entries. Clearing the roots before copying would lose
  // them, and the text comparison below would then fail.
  target.assign(target);
  EXPECT_FALSE(target.rootHasEntries(kRootLocalMachine));
  EXPECT_EQ(registryDocument(target), registryDocument(source));
  // Equal text but different objects: the roots were cloned, not shared.
  EXPECT_NE(target.root(kRootClasses)->childAt(0), source.root(kRootClasses)->childAt(0));
}

}  // namespace
}  // namespace zet::model::test

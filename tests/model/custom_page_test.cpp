/*
 * Checks how custom pages and their layout trees are read, refused, written and cloned. Most tests
 * wrap a fragment in a "CustomPage" element and parse it with a handler that creates a
 * CustomPageRecord and hands nested elements to a CustomPageReader bound to that record. A refused
 * parse gives a null page, so one pointer carries both outcomes. The write test goes the other
 * way: it builds a page in memory, compares the exact XML and reads that text back.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/custom_page.h"
#include "tests/model/xml_test_support.h"
#include "tests/support/test_support.h"

namespace zet::model::test {
namespace {

// Reads a "CustomPage" element as the definition reader does: the page's
// own attributes, then everything inside it through the page reader.
class PageDocumentHandler : public XmlHandler {
 public:
  // A "CustomPage" start creates the record and a reader bound to it as a pair, so the elements
  // that follow fill this page. An element that arrives before any page finds no reader and gives
  // false.
  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) override {
    if (nameEquals(name, "CustomPage")) {
      page = std::make_shared<CustomPageRecord>();
      reader = std::make_unique<CustomPageReader>(page.get());
      return page->readXml(attributes);
    }
    return reader && reader->startElement(name, attributes, text);
  }
  bool endElement(const XmlNameRange& name) override {
    if (nameEquals(name, "CustomPage")) return true;
    return reader && reader->endElement(name);
  }

  // The reader works on the raw pointer page.get(), so the record has to outlive it. Members are
  // destroyed in reverse order, which means the reader goes first as long as page is declared
  // above it.
  std::shared_ptr<CustomPageRecord> page;
  std::unique_ptr<CustomPageReader> reader;
};

// Returns null when the parse is refused, otherwise a shared pointer that keeps the page alive
// after the local handler is gone. The arguments are pasted in as XML, so they must already be
// escaped.
std::shared_ptr<CustomPageRecord> readPage(const std::string& inner, const std::string& pageAttributes = "Name=\"P\"") {
  PageDocumentHandler handler;
  if (!parseText("<CustomPage " + pageAttributes + ">" + inner + "</CustomPage>\n", handler)) return nullptr;
  return handler.page;
}

// Joins the ids of the direct children only, each followed by a space, so a layout with "a", "row"
// and "e" gives "a row e " and an empty one gives "". Characters are narrowed one by one, which
// suits ASCII ids.
std::string childIds(const LayoutContainer& layout) {
  std::string ids;
  for (int i = 0; i < layout.childCount(); ++i) {
    const CString& id = layout.childAt(i)->id();
    ids += std::string(id.str().begin(), id.str().end()) + " ";
  }
  return ids;
}

TEST(CustomPage, PageAttributes) {
  // A record that was never read has other defaults than one read without the attributes: the
  // modes are 1 here but 255 after reading, and the platforms are kPlatformAll here but -1 after
  // reading.
  CustomPageRecord fresh;
  EXPECT_EQ(fresh.supportedModes(), 1);
  EXPECT_EQ(fresh.targetPlatforms(), kPlatformAll);

  auto page = readPage("");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->supportedModes(), 255);
  EXPECT_EQ(page->targetPlatforms(), -1);
  EXPECT_EQ(page->getRootComponent(), nullptr);

  page = readPage("", "Name=\"P\" TargetPlatMask=\"Win32,Wm6\" SupportedModes=\"6\" OnNextScript=\"next()\"");
  ASSERT_NE(page, nullptr);
  // supportsMode takes a bit, not an index: 6 is 4 + 2, so 4 is supported and 1 is not.
  EXPECT_TRUE(page->supportsMode(4));
  EXPECT_FALSE(page->supportsMode(1));
  EXPECT_TRUE(page->supportsPlatform(kPlatformWin32));
  EXPECT_FALSE(page->supportsPlatform(kPlatformWin64));
  // Asking for kPlatformAll succeeds although the mask names just two platforms.
  EXPECT_TRUE(page->supportsPlatform(kPlatformAll));
  EXPECT_EQ(page->nextScript(), u"next()");

  CustomPageRecord unnamed;
  unnamed.setTitle(u"Kept");
  // Without "Name" the attributes are refused, and the title set earlier survives: "T" must not be
  // stored by a read that fails.
  EXPECT_FALSE(readAttributes("<CustomPage Title=\"T\"/>\n",
                              [&](const XmlAttributes& a) { return unnamed.readXml(a); }));
  EXPECT_EQ(unnamed.title(), u"Kept");
}

TEST(CustomPage, LayoutTreeKeepsDocumentOrder) {
  // The "Components" wrappers add no level of their own: "a", "row" and "e" become direct children
  // of "top". Closing "row" has to return to "top", otherwise "e" would land beside the radio
  // buttons.
  const auto page = readPage(
      "<LinearLayout Id=\"top\"><Components>"
      "<TextView Id=\"a\" Text=\"Name\"/>"
      "<LinearLayout Id=\"row\" IsVertical=\"no\"><Components>"
      "<RadioButton Id=\"r1\" Variable=\"Mode\" Text=\"One\"/>"
      "<RadioButton Id=\"r2\" Variable=\"Mode\" Text=\"Two\"/>"
      "</Components></LinearLayout>"
      "<EditBox Id=\"e\" Variable=\"Folder\" IsAPath=\"YES\" MarginTop=\"4\" MarginRight=\"9\"/>"
      "</Components></LinearLayout>");
  ASSERT_NE(page, nullptr);
  const auto root = page->getRootComponent();
  ASSERT_NE(root, nullptr);
  // "top" has no IsVertical attribute, so vertical is what a layout gets by default.
  EXPECT_TRUE(root->isVertical());
  EXPECT_EQ(childIds(*root), "a row e ");
  // The lookup ignores case, since "ROW" finds the id "row".
  const auto row = std::dynamic_pointer_cast<LinearLayout>(root->findChildById(u"ROW"));
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->isVertical());
  EXPECT_EQ(childIds(*row), "r1 r2 ");
  // Index 2 is the edit box because it comes third in the document. Its "YES" counts as true in
  // capitals, and the margins it leaves out read as 0.
  const auto edit = std::dynamic_pointer_cast<EditBox>(root->childAt(2));
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isPath());
  EXPECT_EQ(edit->variableName(), u"Folder");
  EXPECT_EQ(edit->marginTop(), 4);
  EXPECT_EQ(edit->marginRight(), 9);
  EXPECT_EQ(edit->marginLeft(), 0);
}

TEST(CustomPage, RefusedLayouts) {
  // Each fragment must refuse the whole page rather than just drop the faulty element. The
  // accepted document further down also leaves out "Components", so that is not what refuses
  // these.
  const struct {
    const char* label;
    const char* inner;
  } cases[] = {
      {"edit box without variable", "<LinearLayout Id=\"l\"><EditBox Id=\"e\"/></LinearLayout>"},
      {"radio button without variable", "<LinearLayout Id=\"l\"><RadioButton Id=\"r\"/></LinearLayout>"},
      {"ids differing in case", "<LinearLayout Id=\"l\"><TextView Id=\"x\"/><TextView Id=\"X\"/></LinearLayout>"},
      {"component without id", "<LinearLayout Id=\"l\"><TextView Text=\"t\"/></LinearLayout>"},
      {"text view outside a layout", "<TextView Id=\"t\"/>"},
      {"nested layout without id", "<LinearLayout Id=\"l\"><LinearLayout/></LinearLayout>"},
  };
  for (const auto& test : cases) EXPECT_EQ(readPage(test.inner), nullptr) << test.label;

  // The same ids in two different layouts are fine.
  EXPECT_NE(readPage("<LinearLayout Id=\"l\"><TextView Id=\"x\"/>"
                     "<LinearLayout Id=\"m\"><TextView Id=\"x\"/></LinearLayout></LinearLayout>"),
            nullptr);

  // Layout elements need a page.
  CustomPageReader orphan(nullptr);
  // The reader is used as the handler directly, and with a null page its first layout element must
  // end the parse with a failure.
  EXPECT_FALSE(parseText("<LinearLayout Id=\"l\"></LinearLayout>\n", orphan));
}

TEST(CustomPage, TheLastTopLevelLayoutIsTheRoot) {
  // A second top-level layout is no error. It replaces the first as root, and "first" can no
  // longer be reached through getRootComponent.
  const auto page = readPage("<LinearLayout Id=\"first\"/><LinearLayout Id=\"second\"/>");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->getRootComponent()->id(), u"second");
}

// A page named with the overlong form of U+0000 ("C0 80") was read, saved
// with its name cut, and then refused: it is refused when read.
TEST(CustomPage, ANameWithAnOverlongNulIsRefused) {
  const std::string document =
      zet::test::readHostFile(zet::test::testDataPath("definition/custom_page_name_overlong_nul.xml"));
  // Guards the fixture: if the two bytes were lost when the file was edited, the refusal below
  // would no longer be about them.
  ASSERT_NE(std::string::npos, document.find("\xC0\x80"));
  PageDocumentHandler handler;
  EXPECT_FALSE(parseText(document, handler));
}

TEST(CustomPage, WriteReadAndClone) {
  CustomPageRecord page;
  page.setName(u"Options");
  page.setTitle(u"Options & more");
  page.setSupportedModes(3);
  // -1 has every bit set and is written as the single word "All", not as a list of platforms.
  page.setTargetPlatforms(-1);
  page.setActivationScript(u"a()");
  page.setBackScript(u"b()");
  page.setNextScript(u"n()");
  auto root = std::make_shared<LinearLayout>();
  root->setId(u"root");
  root->setVertical(false);
  auto edit = std::make_shared<EditBox>();
  edit->setId(u"folder");
  edit->setVariableName(u"TARGET");
  // The order is top, left, bottom, right, so 1, 2, 3, 4 appear below as MarginTop 1, MarginLeft
  // 2, MarginBottom 3 and MarginRight 4.
  edit->setMargins(1, 2, 3, 4);
  root->addChild(edit);
  auto inner = std::make_shared<LinearLayout>();
  inner->setId(u"empty");
  root->addChild(inner);
  page.setRootComponent(root);

  const std::string document = writeDocument(false, [&](XmlWriter& writer) { page.writeXml(writer); });
  // The text fixes the attribute order, one space of indent for each level and the escaping of
  // "&". Default values are written out too, and a layout without children still gets an empty
  // "Components".
  EXPECT_EQ(withoutDeclaration(document),
            "<CustomPage Name=\"Options\" Title=\"Options &amp; more\" TargetPlatMask=\"All\" SupportedModes=\"3\" "
            "OnActivationScript=\"a()\" OnBackScript=\"b()\" OnNextScript=\"n()\">\n"
            " <LinearLayout Id=\"root\" MarginTop=\"0\" MarginLeft=\"0\" MarginBottom=\"0\" MarginRight=\"0\" "
            "IsVertical=\"no\">\n"
            "  <Components>\n"
            "   <EditBox Id=\"folder\" MarginTop=\"1\" MarginLeft=\"2\" MarginBottom=\"3\" MarginRight=\"4\" Text=\"\" "
            "Variable=\"TARGET\" IsAPath=\"no\"/>\n"
            "   <LinearLayout Id=\"empty\" MarginTop=\"0\" MarginLeft=\"0\" MarginBottom=\"0\" MarginRight=\"0\" "
            "IsVertical=\"yes\">\n"
            "    <Components/>\n"
            "   </LinearLayout>\n"
            "  </Components>\n"
            " </LinearLayout>\n"
            "</CustomPage>\n");
  EXPECT_TRUE(xmllintAccepts(document));

  PageDocumentHandler handler;
  ASSERT_TRUE(parseText(document, handler));
  // Writing the page that was just read must give the same text again, which shows that reading
  // lost and reordered nothing.
  EXPECT_EQ(writeDocument(false, [&](XmlWriter& writer) { handler.page->writeXml(writer); }), document);

  // A shallow clone keeps the layout's own settings, here IsVertical "no", but takes none of the
  // children.
  const auto shallow = std::dynamic_pointer_cast<LinearLayout>(root->clone(false));
  EXPECT_EQ(shallow->childCount(), 0);
  EXPECT_FALSE(shallow->isVertical());
  const auto deep = std::dynamic_pointer_cast<LinearLayout>(root->clone(true));
  ASSERT_EQ(deep->childCount(), 2);
  // A deep clone has to create new child objects. The bottom margin of 3 shows that their values
  // came along.
  EXPECT_NE(deep->childAt(0), edit);
  EXPECT_EQ(std::dynamic_pointer_cast<EditBox>(deep->childAt(0))->marginBottom(), 3);
  // The second removal returns false because the child is already gone. The clone still has two
  // children, so the two layouts do not share a child list.
  EXPECT_TRUE(root->removeChild(edit));
  EXPECT_FALSE(root->removeChild(edit));
  EXPECT_EQ(deep->childCount(), 2);
}

}  // namespace
}  // namespace zet::model::test

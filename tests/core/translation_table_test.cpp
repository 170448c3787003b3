#include "core/translation_table.h"

#include <gtest/gtest.h>

#include <string>

#include "core/heap_internal.h"
#include "core/lng_dictionary.h"
#include "core/text_traits.h"
#include "tests/core/lng_test_file.h"
#include "tests/support/test_support.h"

namespace {

using namespace zet::core;

class TranslationTest : public ::testing::Test {
 protected:
  void SetUp() override { unloadLanguageFile(); }
  void TearDown() override { unloadLanguageFile(); }

  CString writeLng(const std::string& name, const std::u16string& text) {
    return zet::test::writeLngFile(device_, name, text);
  }
  static bool cached(const std::string& key) {
    CString ignored;
    return getTranslationTable().find(key, ignored);
  }

  zet::test::TempDevice device_;
};

TEST_F(TranslationTest, WithoutDictionaryKeysLoseTheirContext) {
  EXPECT_EQ(translate("Cancel@@button"), u"Cancel");
  EXPECT_TRUE(cached("Cancel@@button"));
  EXPECT_EQ(translateWideKey(u"Open@@menu"), u"Open");
  EXPECT_TRUE(cached("Open@@menu"));
  EXPECT_EQ(translate(""), u"");
  EXPECT_EQ(translateWideKey(u""), u"");
  EXPECT_FALSE(cached(""));
  EXPECT_EQ(translate(nullptr), u"");
  // A key that is not well-formed UTF-16 is still answered, though not cached.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(translateWideKey(lone), CString(lone));
}

TEST_F(TranslationTest, OldestStoredTextIsEvictedFirst) {
  for (int i = 0; i < 64; ++i) translate(("key " + std::to_string(i)).c_str());
  EXPECT_TRUE(cached("key 0"));
  translate("key 0");  // a hit does not make it younger
  translate("key 64");
  EXPECT_FALSE(cached("key 0"));
  EXPECT_TRUE(cached("key 1"));
  EXPECT_TRUE(cached("key 64"));
}

// Nothing before the first cached text takes memory from the program's heap
// in a test of its own; the cache's entries do.
TEST_F(TranslationTest, CachedTextsLiveOnTheProgramsHeap) {
  Heap& heap = processHeap();
  EXPECT_EQ(heap.footprint(), 0u);
  translate("Next");
  EXPECT_GT(heap.footprint(), 0u);
  EXPECT_EQ(heap.checkConsistency(), "");
}

TEST_F(TranslationTest, DictionaryAnswersAndNarrowAndWideKeysShareTheCache) {
  // Both Chinese keys become "?" in code page 0; keyed by UTF-8 they stay apart.
  CString path = writeLng("zh.lng",
                          u"[Size]\r\n[Gr\u00F6\u00DFe]\r\n[\u4E2D]\r\n[middle]\r\n[\u6587]\r\n[text]\r\n"
                          u"[File {1} of {2}]\r\n[Datei {1} von {2}]\r\n[Copying {1}]\r\n[Kopiere {1}]\r\n");
  ASSERT_TRUE(loadLanguageFile(path, 0));
  EXPECT_EQ(translate("Size"), u"Gr\u00F6\u00DFe");
  EXPECT_EQ(translateWideKey(u"\u4E2D"), u"middle");
  EXPECT_EQ(translateWideKey(u"\u6587"), u"text");
  EXPECT_EQ(translate("\xE4\xB8\xAD"), u"middle");  // the UTF-8 form of the same key
  EXPECT_TRUE(cached("\xE4\xB8\xAD"));
  EXPECT_EQ(translate("Not there@@x"), u"Not there");

  CString out;
  translateText(out, "Copying {1}", u"a.txt");
  EXPECT_EQ(out, u"Kopiere a.txt");
  translateText(out, "Missing {1}", u"b");
  EXPECT_EQ(out, u"Missing b");
}

TEST_F(TranslationTest, LoadingAndUnloadingEmptyTheCache) {
  CString path = writeLng("de.lng", u"[Yes]\r\n[Ja]\r\n");
  ASSERT_TRUE(loadLanguageFile(path, 0));
  auto dictionary = getTranslationTable().getDictionary();
  EXPECT_EQ(translate("Yes"), u"Ja");
  EXPECT_TRUE(cached("Yes"));

  EXPECT_TRUE(loadLanguageFile(path, 0));
  EXPECT_EQ(getTranslationTable().getDictionary(), dictionary);
  EXPECT_FALSE(cached("Yes"));

  unloadLanguageFile();
  EXPECT_EQ(getTranslationTable().getDictionary(), nullptr);
  EXPECT_EQ(translate("Yes"), u"Yes");

  // A dictionary that fails is still current, and answers with the keys.
  EXPECT_FALSE(loadLanguageFile(CString(u"\\none.lng"), 0));
  EXPECT_NE(getTranslationTable().getDictionary(), nullptr);
  EXPECT_EQ(translate("Yes@@button"), u"Yes");

  // A file that held no pairs is read again once it has some.
  CString later = writeLng("later.lng", u"no pairs yet");
  EXPECT_FALSE(loadLanguageFile(later, 0));
  writeLng("later.lng", u"[Yes]\r\n[Oui]\r\n");
  EXPECT_TRUE(loadLanguageFile(later, 0));
  EXPECT_EQ(translate("Yes"), u"Oui");
}

}  // namespace

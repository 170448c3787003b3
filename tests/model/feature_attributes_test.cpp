/*
 * Checks how a feature's fields become XML attributes and come back, together with its component
 * feature list and its requirements. Two helpers carry most cases: one writes a FeatureNode into a
 * bare element, the other feeds an element's attributes to the reader. The writing side is
 * compared as exact text and the reading side through the getters, and the round trip joins the
 * two. Descriptions get their own table, since text that is not well-formed UTF-16 is kept in
 * memory yet written as valid UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/feature_attributes.h"
#include "model/install_data.h"
#include "tests/model/xml_test_support.h"

namespace zet::model::test {
namespace {

// Nothing is written between opening and closing, so the text ends in "/>" and a newline, a form
// readFeature takes as it is.
std::string writtenFeature(const FeatureNode& feature) {
  return withoutDeclaration(writeDocument(false, [&](XmlWriter& writer) {
    writer.openElement("Feature");
    writeFeatureAttributes(writer, feature);
    writer.closeElement("Feature");
  }));
}

// The callback passes on what readFeatureAttributes returns, so a refused feature shows up as
// false here.
bool readFeature(const std::string& element, FeatureNode& feature) {
  return readAttributes(element, [&](const XmlAttributes& attributes) {
    return readFeatureAttributes(attributes, feature);
  });
}

TEST(FeatureAttributes, DefaultsWriteOnlyTheFixedAttributes) {
  FeatureNode feature;
  feature.rename(u"Core");
  // Flags at their defaults leave no attribute: StoreFileTimes, Skippable and InstallAs are
  // absent, while empty texts and zero numbers are still written.
  EXPECT_EQ(writtenFeature(feature),
            "<Feature Name=\"Core\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" "
            "Version=\"\" Desc=\"\" Presel=\"Not preselected\" Mode=\"Collapsed\" LocaleId=\"0\"/>\n");
}

TEST(FeatureAttributes, EveryFieldSurvivesAWriteAndARead) {
  FeatureNode source;
  source.rename(u"Core");
  source.setDescription(u"Main <program> & \"tools\"");
  source.setSelection(kPreselectedRequired);
  source.setVisibility(kVisibilityHidden);
  source.setInstallsAsAdmin(true);
  // 0xFC07 is 64519, above 32767, so it would come back negative if the id passed through a signed
  // 16-bit value.
  source.setLocaleId(0xFC07);
  source.setTotalFiles(42);
  // 5 shifted left by 32 is 21474836480; cut to 32 bits it would be 0, so a narrowing on either
  // side shows.
  source.setEquivalentRequiredSpace(int64_t{5} << 32);
  source.setSkippable(true);
  // True is the default and is left out, so false is needed to get the attribute into the text
  // searched below.
  source.setStoreFileTimes(false);
  source.setFailed(true);
  const std::string element = writtenFeature(source);
  EXPECT_NE(element.find("StoreFileTimes=\"no\""), std::string::npos);

  // Reading drops the folder a new node starts with: the count goes from 1 to 0 although the
  // element names no folder.
  auto target = std::make_shared<FeatureNode>();
  ASSERT_EQ(target->rootFolderCount(), 1);  // "<TARGETDIR>"
  ASSERT_TRUE(readFeature(element, *target));
  EXPECT_EQ(target->rootFolderCount(), 0);
  EXPECT_EQ(target->name(), u"Core");
  EXPECT_EQ(target->description(), source.description());
  EXPECT_EQ(target->selection(), kPreselectedRequired);
  EXPECT_EQ(target->visibility(), kVisibilityHidden);
  EXPECT_TRUE(target->installsAsAdmin() && target->isSkippable() && target->hasFailed());
  EXPECT_FALSE(target->storesFileTimes());
  EXPECT_EQ(target->localeId(), 0xFC07);
  EXPECT_EQ(target->totalFiles(), 42);
  EXPECT_EQ(target->equivalentRequiredSpace(), int64_t{5} << 32);
}

// A description keeps every UTF-16 unit it was given, whether read from a
// definition (where it is kept in UTF-8) or set as UTF-16, and is written
// as UTF-8 any reader takes: a surrogate without its partner as U+FFFD.
TEST(FeatureAttributes, DescriptionsKeepTheirUnitsAndWriteWellFormedUtf8) {
  // Some byte strings are split before a letter such as b or e, because a hex escape swallows the
  // hex digits that follow it.
  const struct {
    const char* document;  // the "Desc" value in the definition
    std::u16string text;
    const char* written;
  } cases[] = {
      {"Stra\xC3\x9F" "e \xE6\xB8\xAC \xF0\x9F\x97\xBA &amp;&lt;", u"Stra\u00dfe \u6e2c \U0001F5FA &<",
       "Stra\xC3\x9F" "e \xE6\xB8\xAC \xF0\x9F\x97\xBA &amp;&lt;"},
      {"a\xED\xA0\x80" "b\xED\xB0\x80", {u'a', 0xD800, u'b', 0xDC00}, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"\xED\xA0\x80\xED\xB0\x80", {0xD800, 0xDC00}, "\xF0\x90\x80\x80"},  // a pair written apart
      {"\x80", {0x80}, "\xC2\x80"},  // a stray continuation byte stands for itself
  };
  const std::string attributes = "Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"\" "
                                 "Presel=\"Required\" Mode=\"Expanded\" LocaleId=\"0\"";
  for (const auto& test : cases) {
    SCOPED_TRACE(test.written);
    // Core lies inside an outer feature named Feature, which gives the path looked up below. The
    // outer Desc is empty, so the text under test occurs once.
    const std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n <Version>3</Version>\n <Features>\n"
                                 "  <Feature Name=\"Feature\" " + attributes + " Desc=\"\">\n   <SubFeatures>\n"
                                 "    <Feature Name=\"Core\" " + attributes + " Desc=\"" + test.document +
                                 "\">\n     <SubFeatures/>\n    </Feature>\n   </SubFeatures>\n  </Feature>\n"
                                 " </Features>\n</data>\n";
    InstallDataDocument definition;
    ASSERT_TRUE(definition.parseXml(document.data(), document.size()));
    const auto read = definition.findNodeByPath(u"Feature/Core");
    ASSERT_TRUE(read);
    FeatureNode set;
    set.rename(u"Core");
    set.setDescription(CString(test.text));
    for (const FeatureNode* feature : {read.get(), &set}) {
      EXPECT_TRUE(feature->description().str() == test.text);
      // The quotes on both sides pin the whole value, so a longer or shorter text can't match. The
      // trailing space relies on another attribute being written after Desc.
      EXPECT_NE(writtenFeature(*feature).find(std::string(" Desc=\"") + test.written + "\" "), std::string::npos);
    }
  }
}

TEST(FeatureAttributes, ReadingRules) {
  // Attribute names and the InstallAs value match in any letter case, but Skippable="1" is not a
  // yes. Without a Mode attribute the feature becomes expanded, though a new node starts out
  // collapsed.
  const struct {
    const char* attributes;
    bool admin, skippable, storeTimes;
    int32_t visibility;
  } cases[] = {
      {"InstallAs=\"ADMIN\" Skippable=\"1\"", true, false, true, kVisibilityExpanded},
      {"installas=\"user\" SKIPPABLE=\"Yes\" StoreFileTimes=\"false\"", false, true, true, kVisibilityExpanded},
      {"StoreFileTimes=\"NO\" Mode=\"Collapsed\"", false, false, false, kVisibilityCollapsed},
  };
  for (const auto& test : cases) {
    FeatureNode feature;
    ASSERT_TRUE(readFeature(std::string("<F Name=\"A\" ") + test.attributes + "/>\n", feature));
    EXPECT_EQ(feature.installsAsAdmin(), test.admin) << test.attributes;
    EXPECT_EQ(feature.isSkippable(), test.skippable) << test.attributes;
    EXPECT_EQ(feature.storesFileTimes(), test.storeTimes) << test.attributes;
    EXPECT_EQ(feature.visibility(), test.visibility) << test.attributes;
  }
}

TEST(FeatureAttributes, RefusedNameLeavesTheFeatureAlone) {
  auto parent = std::make_shared<FeatureNode>();
  parent->rename(u"Feature");
  auto taken = std::make_shared<FeatureNode>();
  taken->rename(u"Core");
  auto feature = std::make_shared<FeatureNode>();
  feature->rename(u"Extra");
  parent->addChild(taken);
  parent->addChild(feature);
  // "core" clashes with the sibling "Core" because letter case is ignored. Had Desc been stored or
  // the starting folder dropped before the name was tested, the checks below would fail.
  EXPECT_FALSE(readFeature("<F Name=\"core\" Desc=\"x\"/>\n", *feature));
  EXPECT_EQ(feature->name(), u"Extra");
  EXPECT_TRUE(feature->description().IsEmpty());
  EXPECT_EQ(feature->rootFolderCount(), 1);
}

TEST(FeatureAttributes, ComponentFeaturesAndRequirements) {
  FeatureNode feature;
  RequirementMap empty;
  // Empty lists write nothing at all, not even an empty ComponentFeatures or Requirements element.
  EXPECT_EQ(withoutDeclaration(writeDocument(false, [&](XmlWriter& writer) {
              writeComponentFeatures(writer, feature);
              writeRequirements(writer, empty);
            })),
            "");

  feature.addComponentFeature(u"Feature/b");
  feature.addComponentFeature(u"Feature/a");
  RequirementMap map;
  // "b" and "B" are separate keys, and the third entry replaces the param of "b", so 1 gives way
  // to 3.
  const std::string document = "<R><Requirement name=\"b\" param=\"1\"/><Requirement name=\"B\" param=\"2\"/>"
                               "<Requirement NAME=\"b\" PARAM=\"3\"/></R>\n";
  // The callback sees the R element too. It has no attributes and has to be let through, since
  // readRequirement refuses an element without a name.
  ASSERT_TRUE(readAttributes(document, [&](const XmlAttributes& attributes) {
    return attributes.empty() || readRequirement(attributes, map);
  }));
  EXPECT_FALSE(readAttributes("<Requirement param=\"1\"/>\n", [&](const XmlAttributes& attributes) {
    return readRequirement(attributes, map);
  }));
  std::vector<CString> names;
  std::vector<CString> params;
  map.getNames(names);
  map.getParams(params);
  // Capitals sort first ("B" is 0x42, "b" is 0x62), and the params follow the order of their
  // names.
  EXPECT_EQ(names, (std::vector<CString>{u"B", u"b"}));
  EXPECT_EQ(params, (std::vector<CString>{u"2", u"3"}));

  EXPECT_EQ(withoutDeclaration(writeDocument(false, [&](XmlWriter& writer) {
              writeComponentFeatures(writer, feature);
              writeRequirements(writer, map);
            })),
            "<ComponentFeatures>\n"
            " <ComponentFeature>Feature/a</ComponentFeature>\n"
            " <ComponentFeature>Feature/b</ComponentFeature>\n"
            "</ComponentFeatures>\n"
            "<Requirements>\n"
            " <Requirement name=\"B\" param=\"2\"/>\n"
            " <Requirement name=\"b\" param=\"3\"/>\n"
            "</Requirements>\n");
}

}  // namespace
}  // namespace zet::model::test

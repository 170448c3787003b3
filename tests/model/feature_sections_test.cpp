/*
 * Tests the XML sections that hold a feature's shortcuts, variables, associations, scripts,
 * firewall rules and web-server settings. Single items go through their own readXml and writeXml
 * by way of two templates, and whole sections go as raw bytes through a reader that fills a shared
 * FeatureNode. A table runs the section readers over good, empty, malformed and badly nested input
 * and then looks at what reached the node. The writers are checked for exact text, for leaving out
 * empty sections and, for web-server settings, for a stable round trip.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/feature_section_readers.h"
#include "model/feature_sections.h"
#include "tests/model/xml_test_support.h"

namespace zet::model {
namespace {

using test::readAttributes;
using test::withoutDeclaration;
using test::writeDocument;

// The section readers take a byte vector, so the length comes with the data and no closing zero is
// added.
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The item element the section writer makes of one feature item.
template <class Item>
std::string itemText(const Item& item) {
  return withoutDeclaration(writeDocument(false, [&](XmlWriter& writer) { item.writeXml(writer); }));
}

// Adds the newline after the element and returns what the item's readXml says. Text from itemText
// already ends in a newline and simply gets a second one.
template <class Item>
bool readItem(const std::string& element, Item& item) {
  return readAttributes(element + "\n", [&](const XmlAttributes& attributes) { return item.readXml(attributes); });
}

TEST(FeatureSections, ShortcutAttributes) {
  Shortcut shortcut;
  // Without LinkPos the read fails, even though a name is given. LinkedTo and IconIndex may be
  // missing.
  EXPECT_FALSE(readItem("<Shortcut Name=\"a\"/>", shortcut));
  ASSERT_TRUE(readItem("<Shortcut Name=\"Survey\" LinkPos=\"menuprograms\" IconIndex=\"3\"/>", shortcut));
  EXPECT_EQ(shortcut.linkPosition(), kLinkMenuPrograms);
  // The position was read as "menuprograms" and is written in its standard spelling, so reading
  // and writing can change the text but not the value.
  EXPECT_EQ(itemText(shortcut), "<Shortcut Name=\"Survey\" LinkPos=\"MenuPrograms\" LinkedTo=\"\" IconIndex=\"3\"/>\n");

  // An empty name is no failure, but the feature does not take it.
  FeatureNode feature;
  Shortcut unnamed;
  ASSERT_TRUE(readItem("<Shortcut Name=\"\" LinkPos=\"Desktop\"/>", unnamed));
  EXPECT_FALSE(feature.addShortcut(std::make_shared<Shortcut>(unnamed)));
}

TEST(FeatureSections, EnvironmentVariableDefaultsAndTheUninstallFlag) {
  EnvironmentVar variable;
  variable.setName(u"HOME");
  // Type, AddMode, Placement and WasPresent are left out while they hold their defaults; the two
  // Yes/No flags are always expected in the text.
  EXPECT_EQ(itemText(variable),
            "<EnvironmentVar Name=\"HOME\" Value=\"\" RemoveOnUninst=\"Yes\" RemoveTrailingSlash=\"No\"/>\n");

  // The flag is read back under the name it is written with.
  variable.setRemoveOnUninstall(false);
  variable.setWasPresent(kPresenceNo);
  EnvironmentVar read;
  // The text names neither type, add mode nor placement, so the last three checks show that a
  // missing attribute gives the default.
  ASSERT_TRUE(readItem(itemText(variable), read));
  EXPECT_FALSE(read.removeOnUninstall());
  EXPECT_EQ(read.wasPresent(), kPresenceNo);
  EXPECT_EQ(read.type(), kEnvAuto);
  EXPECT_EQ(read.addMode(), kEnvSet);
  EXPECT_EQ(read.placement(), kEnvReplace);

  EnvironmentVar words;
  ASSERT_TRUE(readItem("<EnvironmentVar Type=\"SYSTEM\" AddMode=\"remove\" Placement=\"append\" "
                       "WasPresent=\"maybe\" RemoveTrailingSlash=\"no\" RemoveOnUninst=\"NO\"/>",
                       words));
  EXPECT_EQ(words.type(), kEnvSystem);
  EXPECT_EQ(words.addMode(), kEnvRemove);
  EXPECT_EQ(words.placement(), kEnvAppend);
  // "maybe" counts as present: a word that is not a clear no is taken as yes, and unknown is left
  // for variables without the attribute.
  EXPECT_EQ(words.wasPresent(), kPresenceYes);
  EXPECT_FALSE(words.removeTrailingSlash());
  EXPECT_FALSE(words.removeOnUninstall());
}

TEST(FeatureSections, FileAssociationsAndVerbs) {
  FileAssociation association;
  auto extension = std::make_shared<FileExtension>();
  extension->setName(u".job");
  association.addExtension(extension);
  // The icon index of -1 is not written, and the reset flag, on by default, appears as
  // "RemoveAll".
  EXPECT_EQ(itemText(association),
            "<FileAssociation ProgId=\"\" Description=\"\" IconPath=\"\">\n"
            " <FileExtensions>\n"
            "  <FileExtension Name=\".job\" Command=\"\" ExpAssReset=\"RemoveAll\"/>\n"
            " </FileExtensions>\n"
            "</FileAssociation>\n");
  FileAssociation read;
  ASSERT_TRUE(readItem("<FileAssociation ProgId=\"p\"/>", read));
  EXPECT_EQ(read.iconIndex(), -1);

  FileExtension verbs;
  // readArguments stores into the extension it is given, so all the calls below build on the same
  // object.
  const auto readVerb = [&](const std::string& element) {
    return readAttributes(element + "\n",
                          [&](const XmlAttributes& attributes) { return FileAction::readArguments(attributes, verbs); });
  };
  // A known verb without Arguments is a failure, while an unknown verb with Arguments, further
  // down, is accepted and ignored.
  EXPECT_FALSE(readVerb("<FileAction Type=\"open\"/>"));
  EXPECT_TRUE(readVerb("<FileAction Type=\"edit\" Arguments=\"a\" type=\"print\"/>"));
  EXPECT_EQ(verbs.getVerbCommand(kVerbPrint), u"a");  // the later attribute wins
  EXPECT_TRUE(readVerb("<FileAction Type=\"Open\" Arguments=\"b\"/>"));  // no verb: nothing stored
  EXPECT_EQ(verbs.getVerbCommand(kVerbNone), u"");
  EXPECT_EQ(verbs.getVerbCommand(kVerbOpen), u"");
}

TEST(FeatureSections, FirewallRuleAttributes) {
  FirewallRule rule;
  ASSERT_TRUE(readItem("<FirewallRule DisplayName=\"sync\" Protocol=\"UDP\" NetworkProfiles=\"15\"/>", rule));
  EXPECT_EQ(rule.protocol(), kProtocolUdp);
  // 15 is above what the record keeps; it is brought down to 7 without an error, and 7 is what
  // gets written back.
  EXPECT_EQ(rule.networkProfiles(), 7);
  EXPECT_EQ(rule.ports(), u"*");
  EXPECT_EQ(itemText(rule),
            "<FirewallRule DisplayName=\"sync\" Group=\"\" ProgramPath=\"\" Protocol=\"Udp\" Ports=\"*\" "
            "NetworkProfiles=\"7\"/>\n");
}

TEST(FeatureSections, WebServerSettings) {
  FeatureNode feature;
  AppPool pool;
  pool.name = u"p";
  EXPECT_EQ(itemText(pool),
            "<AppPool Name=\"p\" DotNETVersion=\"v4.0\" QueueLength=\"4000\" ManagedMode=\"Integrated\" "
            "Enable32=\"Yes\" Identity=\"ApplicationPoolIdentity\" IdleTimeout=\"20\" MaxProcesses=\"1\"/>\n");

  // Two sites in one section are both read, each with its applications.
  const std::string section =
      "<InternetInformationServices>\n<AppPools>\n<AppPool Name=\"p\" Identity=\"localsystem\" "
      "Enable32=\"yes\"/>\n</AppPools>\n<WebSites>\n<WebSite Name=\"a\" Port=\"81\">\n<Applications>\n"
      "<Application Name=\"x\"/>\n</Applications>\n</WebSite>\n<WebSite Name=\"b\"/>\n</WebSites>\n"
      "</InternetInformationServices>\n";
  auto target = std::make_shared<FeatureNode>();
  // Opening and closing tags drive this reader: an application belongs to the site that is open
  // when it is met, so x lands in a and not in b.
  ASSERT_TRUE(parseInternetInformationServicesXml(target, bytesOf(section)));
  const IisSettings& settings = *target->iisSettings();
  ASSERT_EQ(settings.webSiteCount(), 2);
  EXPECT_EQ(settings.webSiteAt(0)->port, 81);
  // The element gives just a name, so the path is the default of a new WebApplication.
  EXPECT_EQ(settings.webSiteAt(0)->applicationAt(0)->sourcePath, u"<TARGETDIR>");
  EXPECT_EQ(settings.webSiteAt(1)->name, u"b");
  EXPECT_EQ(settings.appPoolAt(0)->identity, kIdentityLocalSystem);
  // The identity matched in lower case, but "yes" does not count as "Yes", so the default of true
  // turns into false.
  EXPECT_FALSE(settings.appPoolAt(0)->enable32Bit);

  // Written back, the section reads the same.
  const std::string written =
      writeDocument(false, [&](XmlWriter& writer) { writeInternetInformationServices(writer, *target); });
  // A new node is used because reading adds to the lists already there; comparing the second text
  // with the first covers the sites, pools and applications together.
  auto again = std::make_shared<FeatureNode>();
  ASSERT_TRUE(parseInternetInformationServicesXml(again, bytesOf(written)));
  EXPECT_EQ(writeDocument(false, [&](XmlWriter& writer) { writeInternetInformationServices(writer, *again); }),
            written);
}

struct SectionCase {
  const char* name;
  // Plain function pointers are enough because the section readers share one signature: the node
  // to fill and the bytes of the section.
  bool (*reader)(const std::shared_ptr<FeatureNode>&, const std::vector<uint8_t>&);
  std::string section;
  bool parses;
  // May be null when just the result matters; the loop tests it before the call.
  std::function<void(const FeatureNode&)> check;
};

TEST(FeatureSections, PackageSectionReaders) {
  // A false result does not mean an untouched node: in "shortcut refused after one read", a stays
  // and b, which lacks LinkPos, stops the reader. Items without a needed name are skipped and the
  // read still succeeds. Nesting is strict: a verb needs an open extension, an extension an open
  // association and an application an open site, while sites and associations can't contain their
  // own kind.
  const std::vector<SectionCase> cases = {
      {"empty section", parseFirewallRulesXml, "", false, nullptr},
      {"malformed", parseShortcutsXml, "<Shortcuts>", false, nullptr},
      {"only a root", parseFirewallRulesXml, "<FirewallRules/>\n", true,
       [](const FeatureNode& feature) { EXPECT_EQ(feature.firewallRuleCount(), 0); }},
      {"rules", parseFirewallRulesXml,
       "<FirewallRules>\n<FirewallRule DisplayName=\"a\"/>\n<FirewallRule Group=\"unnamed\"/>\n</FirewallRules>\n",
       true, [](const FeatureNode& feature) { EXPECT_EQ(feature.firewallRuleCount(), 1); }},
      {"unnamed shortcut", parseShortcutsXml, "<Shortcuts>\n<Shortcut Name=\"\" LinkPos=\"Desktop\"/>\n</Shortcuts>\n",
       true, [](const FeatureNode& feature) { EXPECT_EQ(feature.shortcutCount(), 0); }},
      {"shortcut refused after one read", parseShortcutsXml,
       "<Shortcuts>\n<Shortcut Name=\"a\" LinkPos=\"Desktop\"/>\n<Shortcut Name=\"b\"/>\n</Shortcuts>\n", false,
       [](const FeatureNode& feature) { EXPECT_EQ(feature.shortcutCount(), 1); }},
      {"other kinds are ignored", parseEnvironmentVarsXml,
       "<EnvironmentVars>\n<Shortcut Name=\"b\"/>\n<EnvironmentVar Name=\"A\"/>\n</EnvironmentVars>\n", true,
       [](const FeatureNode& feature) {
         // This Shortcut has no LinkPos and would fail in parseShortcutsXml; here it is passed
         // over unread and the variable after it is still taken.
         EXPECT_EQ(feature.shortcutCount(), 0);
         EXPECT_EQ(feature.environmentVariableCount(), 1);
       }},
      {"scripts", parseFeatureScriptsXml,
       "<FeatureScripts>\n<FeatureScript Name=\"s\" ExecutionTime=\"ONUNINSTALL\"/>\n</FeatureScripts>\n", true,
       [](const FeatureNode& feature) { EXPECT_EQ(feature.featureScriptAt(0)->kind(), kScriptOnUninstall); }},
      {"file actions", parseFileActionsXml,
       "<FileAssociations>\n<FileAssociation ProgId=\"p\">\n<FileExtensions>\n<FileExtension Name=\".a\">\n"
       "<FileAction Type=\"open\" Arguments=\"x\"/>\n</FileExtension>\n</FileExtensions>\n</FileAssociation>\n"
       "</FileAssociations>\n",
       true,
       [](const FeatureNode& feature) {
         // The verb sits three levels below the section root, so this also shows that it reached
         // the extension that was open at the time.
         EXPECT_EQ(feature.fileAssociationAt(0)->getExtension(0)->getVerbCommand(kVerbOpen), u"x");
       }},
      {"verb outside an extension", parseFileActionsXml,
       "<FileAssociation ProgId=\"p\">\n<FileAction Type=\"open\" Arguments=\"x\"/>\n</FileAssociation>\n", false,
       nullptr},
      {"association inside an association", parseFileActionsXml,
       "<FileAssociation ProgId=\"p\">\n<FileAssociation ProgId=\"q\"/>\n</FileAssociation>\n", false, nullptr},
      {"extension outside an association", parseFileActionsXml, "<FileExtension Name=\".a\"/>\n", false, nullptr},
      {"application outside a site", parseInternetInformationServicesXml, "<Application Name=\"x\"/>\n", false,
       nullptr},
      {"site inside a site", parseInternetInformationServicesXml,
       "<WebSite Name=\"a\">\n<WebSite Name=\"b\"/>\n</WebSite>\n", false, nullptr},
  };
  for (const SectionCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    // A fresh node for each case keeps the counts independent of the rows before.
    auto feature = std::make_shared<FeatureNode>();
    EXPECT_EQ(entry.reader(feature, bytesOf(entry.section)), entry.parses);
    // Runs after failed reads too, which is how the leftover shortcut is seen.
    if (entry.check) entry.check(*feature);
  }
  // The section itself is well formed, so the missing node is what makes the call fail.
  EXPECT_FALSE(parseShortcutsXml(nullptr, bytesOf("<Shortcuts/>\n")));
}

TEST(FeatureSections, WritersLeaveOutEmptySections) {
  FeatureNode feature;
  // All six writers share one document, so a stray element from any of them would show in the
  // comparison.
  const std::string empty = writeDocument(false, [&](XmlWriter& writer) {
    writeShortcuts(writer, feature);
    writeEnvironmentVars(writer, feature);
    writeFileAssociations(writer, feature);
    writeFeatureScripts(writer, feature);
    writeInternetInformationServices(writer, feature);
    writeFirewallRules(writer, feature);
  });
  EXPECT_EQ(withoutDeclaration(empty), "");

  auto script = std::make_shared<FeatureScript>();
  script->setName(u"s");
  // Differs from the kind a new script has, so the written ExecutionTime must come from this call.
  // The empty script text is still written as an attribute.
  script->setKind(kScriptOnUninstall);
  feature.addFeatureScript(script);
  EXPECT_EQ(withoutDeclaration(writeDocument(false, [&](XmlWriter& writer) { writeFeatureScripts(writer, feature); })),
            "<FeatureScripts>\n <FeatureScript Name=\"s\" ExecutionTime=\"onUninstall\" Script=\"\"/>\n"
            "</FeatureScripts>\n");
}

}  // namespace
}  // namespace zet::model

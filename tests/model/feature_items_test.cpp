/*
 * Pins down the small records a feature holds: their starting values, the words and numbers of
 * their enumerations, and how they are copied. The parse functions turn text into a number and the
 * name functions turn a number into text; both fall back to a fixed choice on unknown input
 * instead of failing. Clones are changed after copying to show that the source stays as it was.
 * Lists that take shared pointers are checked to refuse null, and a last table maps run modes to
 * bits.
 */
#include <gtest/gtest.h>

#include "model/feature_items.h"
#include "model/iis_settings.h"

namespace zet::model {
namespace {

TEST(FeatureItems, NewRecordsCarryTheirDefaults) {
  const FirewallRule rule;
  EXPECT_EQ(firewallProtocolName(rule.protocol()), u"Any");
  EXPECT_EQ(rule.ports(), u"*");
  EXPECT_EQ(rule.networkProfiles(), 0);

  const EnvironmentVar variable;
  EXPECT_EQ(environmentVarTypeName(variable.type()), u"Auto");
  EXPECT_EQ(environmentVarAddModeName(variable.addMode()), u"Set");
  EXPECT_EQ(environmentVarPlacementName(variable.placement()), u"Replace");
  EXPECT_TRUE(variable.removeOnUninstall());
  EXPECT_EQ(variable.wasPresent(), kPresenceUnknown);
  EXPECT_FALSE(variable.removeTrailingSlash());

  const AppPool pool;
  EXPECT_EQ(pool.dotNetVersion, u"v4.0");
  EXPECT_EQ(pool.queueLength, 4000);
  EXPECT_EQ(appPoolManagedModeName(pool.managedMode), u"Integrated");
  EXPECT_TRUE(pool.enable32Bit);
  EXPECT_EQ(appPoolIdentityName(pool.identity), u"ApplicationPoolIdentity");
  EXPECT_EQ(pool.idleTimeout, 20);
  EXPECT_EQ(pool.maxProcesses, 1);
  EXPECT_EQ(WebSite().port, 80);
  EXPECT_EQ(WebApplication().sourcePath, u"<TARGETDIR>");
  // -1 stands for no icon index, as 0 is a valid index.
  EXPECT_EQ(FileAssociation().iconIndex(), -1);
  EXPECT_TRUE(FileExtension().resetsAssociations());
  EXPECT_EQ(FeatureScript().kind(), kScriptOnInstall);
}

TEST(FeatureItems, EnumerationTexts) {
  // Each parser has its own fallback: "machine" becomes Auto, an empty add mode Set, "x" Replace.
  // An unknown identity becomes NetworkService, which is not the identity a new pool starts with.
  // Most words match in any letter case, but verbs must be lower case, so "Open" gives kVerbNone.
  const struct {
    const char* label;
    int32_t (*parse)(const CString&);
    const char16_t* text;
    int32_t value;
  } parsed[] = {
      {"type", parseEnvironmentVarType, u"system", kEnvSystem},
      {"type", parseEnvironmentVarType, u"SYSTEM", kEnvSystem},
      {"type", parseEnvironmentVarType, u"user", kEnvUser},
      {"type", parseEnvironmentVarType, u"machine", kEnvAuto},
      {"add mode", parseEnvironmentVarAddMode, u"create", kEnvCreate},
      {"add mode", parseEnvironmentVarAddMode, u"Remove", kEnvRemove},
      {"add mode", parseEnvironmentVarAddMode, u"", kEnvSet},
      {"placement", parseEnvironmentVarPlacement, u"PREFIX", kEnvPrefix},
      {"placement", parseEnvironmentVarPlacement, u"x", kEnvReplace},
      {"managed mode", parseAppPoolManagedMode, u"classic", kManagedClassic},
      {"managed mode", parseAppPoolManagedMode, u"Integrated", kManagedIntegrated},
      {"identity", parseAppPoolIdentity, u"localsystem", kIdentityLocalSystem},
      {"identity", parseAppPoolIdentity, u"ApplicationPoolIdentity", kIdentityApplicationPool},
      {"identity", parseAppPoolIdentity, u"Admin", kIdentityNetworkService},
      {"protocol", parseFirewallProtocol, u"UDP", kProtocolUdp},
      {"protocol", parseFirewallProtocol, u"any", kProtocolAny},
      {"verb", parseFileActionVerb, u"explore", kVerbExplore},
      {"verb", parseFileActionVerb, u"Open", kVerbNone},
      {"verb", parseFileActionVerb, u"", kVerbNone},
  };
  for (const auto& c : parsed) EXPECT_EQ(c.parse(c.text), c.value) << c.label << " " << CString(c.text);

  // Out-of-range numbers get the fallback name. Zero is a real value here and not the fallback:
  // add mode 0 is Create and protocol 0 is Tcp, while -3 gives Set and 5 gives Any.
  EXPECT_EQ(environmentVarTypeName(7), u"Auto");
  EXPECT_EQ(environmentVarAddModeName(0), u"Create");
  EXPECT_EQ(environmentVarAddModeName(-3), u"Set");
  EXPECT_EQ(environmentVarPlacementName(1), u"Prefix");
  EXPECT_EQ(appPoolIdentityName(9), u"NetworkService");
  EXPECT_EQ(firewallProtocolName(0), u"Tcp");
  EXPECT_EQ(firewallProtocolName(5), u"Any");
  // Having no verb is still named "open", so a name does not always parse back to the number it
  // came from.
  EXPECT_EQ(fileActionVerbName(kVerbNone), u"open");
  EXPECT_EQ(fileActionVerbName(kVerbFind), u"find");
  EXPECT_EQ(fileActionVerbName(8), u"open");
  EXPECT_EQ(shortcutLinkPositionName(3), u"MenuPrograms");
  // Just the exact word "None" turns the reset off; "none" in lower case counts as any other text
  // and leaves it on.
  EXPECT_FALSE(parseExtensionReset(u"None"));
  EXPECT_TRUE(parseExtensionReset(u"none"));
  EXPECT_EQ(extensionResetName(false), u"None");
}

TEST(FeatureItems, ShortcutNamesIgnoreCaseOnlyChanges) {
  Shortcut shortcut;
  EXPECT_FALSE(shortcut.setName(u""));
  EXPECT_TRUE(shortcut.setName(u"Field App"));
  // A change of letter case alone reports success but keeps the stored spelling, so a true result
  // does not mean the name now reads as given.
  EXPECT_TRUE(shortcut.setName(u"FIELD APP"));
  EXPECT_EQ(shortcut.name(), u"Field App");
  EXPECT_TRUE(shortcut.setName(u"Other"));
  EXPECT_EQ(shortcut.name(), u"Other");
}

TEST(FeatureItems, ClonesAreDeepAndIndependent) {
  Shortcut shortcut;
  shortcut.setName(u"App");
  shortcut.setLinkPosition(kLinkMenuPrograms);
  shortcut.setIconIndex(3);
  const auto shortcutCopy = shortcut.clone();
  EXPECT_EQ(shortcutCopy->name(), u"App");
  EXPECT_EQ(shortcutCopy->linkPosition(), kLinkMenuPrograms);
  EXPECT_EQ(shortcutCopy->iconIndex(), 3);

  FileAssociation association;
  association.setProgId(u"Job.File");
  auto extension = std::make_shared<FileExtension>();
  extension->setName(u".job");
  extension->setResetsAssociations(false);
  // An action needs both a real verb and a command; either one missing is refused and stores
  // nothing.
  EXPECT_FALSE(extension->addAction(kVerbNone, u"x"));
  EXPECT_FALSE(extension->addAction(kVerbOpen, u""));
  EXPECT_TRUE(extension->addAction(kVerbOpen, u"\"%1\""));
  EXPECT_TRUE(extension->addAction(kVerbPrint, u"/p \"%1\""));
  EXPECT_FALSE(association.addExtension(nullptr));
  EXPECT_TRUE(association.addExtension(extension));

  const auto copy = association.clone();
  ASSERT_EQ(copy->getExtensionCount(), 1);
  const auto copiedExtension = copy->getExtension(0);
  // The pointers must differ: a clone that shared its extensions would pass the value checks below
  // but let the edit after them reach the source.
  EXPECT_NE(copiedExtension, extension);
  EXPECT_EQ(copiedExtension->name(), u".job");
  EXPECT_FALSE(copiedExtension->resetsAssociations());
  EXPECT_EQ(copiedExtension->getVerbCommand(kVerbPrint), u"/p \"%1\"");
  // Unlike addAction, setVerbCommand takes an empty command, which clears the verb in the copy
  // while the source keeps its own.
  copiedExtension->setVerbCommand(kVerbOpen, u"");
  EXPECT_EQ(copiedExtension->getVerbCommand(kVerbOpen), u"");
  EXPECT_EQ(extension->getVerbCommand(kVerbOpen), u"\"%1\"");

  EnvironmentVar variable;
  variable.setName(u"PATH");
  variable.setWasPresent(kPresenceNo);
  const auto variableCopy = variable.clone();
  variableCopy->setName(u"OTHER");
  EXPECT_EQ(variable.name(), u"PATH");
  EXPECT_EQ(variableCopy->wasPresent(), kPresenceNo);
}

TEST(FeatureItems, WebServerListsRefuseNull) {
  IisSettings settings;
  EXPECT_FALSE(settings.hasEntries());
  EXPECT_FALSE(settings.addWebSite(nullptr));
  EXPECT_FALSE(settings.addAppPool(nullptr));
  auto site = std::make_shared<WebSite>();
  EXPECT_FALSE(site->addApplication(nullptr));
  EXPECT_TRUE(site->addApplication(std::make_shared<WebApplication>()));
  EXPECT_TRUE(settings.addWebSite(site));
  EXPECT_TRUE(settings.hasEntries());
  EXPECT_EQ(settings.webSiteAt(0)->applicationCount(), 1);
}

TEST(FeatureItems, RunModeBits) {
  // Modes 2 to 10 have a bit, and some share one: 3 and 4 both give 4, 6 and 7 give 8, 9 and 10
  // give 32. The bits don't rise with the mode, as 5 gives 2.
  const struct {
    int32_t mode;
    bool has;
    uint32_t bit;
  } cases[] = {{1, false, 0}, {2, true, 1},  {3, true, 4},   {4, true, 4},   {5, true, 2},  {6, true, 8},
               {7, true, 8},  {8, true, 16}, {9, true, 32},  {10, true, 32}, {11, false, 0}, {0, false, 0}};
  for (const auto& c : cases) {
    // Starts at 0 so that modes without a bit (0, 1 and 11) also show that no stray value is
    // handed back.
    uint32_t bit = 0;
    EXPECT_EQ(runModeBit(c.mode, bit), c.has) << c.mode;
    EXPECT_EQ(bit, c.bit) << c.mode;
  }
}

}  // namespace
}  // namespace zet::model

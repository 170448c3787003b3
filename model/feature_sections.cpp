/*
 * Converts a feature's items between objects and XML elements in both directions. The writers put
 * an item's state into attributes and leave some out at set values; the matching reader then
 * leaves that member as the new object had it. Flat items are created, read and added in one step
 * by readFeatureItem. File associations and web sites nest, so FileAssociationReader and
 * IisSectionReader hold the open parent between start and end calls. Those calls must come in
 * document order, since the end call is what hands the finished parent to the feature.
 */
#include "model/feature_sections.h"

#include <functional>

#include "core/format_text.h"
#include "os/wide_text.h"

namespace zet::model {
namespace {

// compareNoCase gives 0 for equal texts, so a word matches in any letter case.
bool isWord(const CString& text, const char16_t* word) { return core::compareNoCase(text, word) == 0; }

// Flags that are set unless the text says "No" in any letter case.
bool unlessNo(const CString& text) { return !isWord(text, u"No"); }

// Shared by the writer and the reader of FeatureScript, so that the two directions can't drift
// apart in spelling.
const char16_t* kInstallTime = u"onInstall";
const char16_t* kUninstallTime = u"onUninstall";

// The section element, one element per item, the end; nothing for none.
template <class Item>
void writeItemList(XmlWriter& writer, const char* section, int count,
                   const std::function<std::shared_ptr<Item>(int)>& itemAt) {
  if (count == 0) return;
  writer.openElement(section);
  // Each index below count must yield a non-null item, as the result is dereferenced at once.
  for (int i = 0; i < count; ++i) itemAt(i)->writeXml(writer);
  writer.closeElement(section);
}

// Adds a new item that read its attributes; false when it refused them.
template <class Item, class Add>
bool readItemInto(const XmlAttributes& attributes, Add add) {
  // The attributes are read before the item is added, so a refused item never reaches the feature,
  // and the add operation already sees the name and the other members.
  auto item = std::make_shared<Item>();
  if (!item->readXml(attributes)) return false;
  // The outcome of the add operation isn't reported: an item that it drops still counts as read,
  // and the parse goes on.
  add(item);
  return true;
}

}  // namespace

// Item attributes --------------------------------------------------------------

void Shortcut::writeXml(XmlWriter& writer) const {
  writer.openElement("Shortcut");
  writer.attribute("Name", name_);
  writer.attribute("LinkPos", shortcutLinkPositionName(linkPosition_));
  writer.attribute("LinkedTo", target_);
  // The folder, the icon path and the icon index are left out when empty or 0. Name, LinkPos and
  // LinkedTo are written even when empty, so a written shortcut has at least three attributes and
  // passes the count check in readXml.
  if (!folderName_.IsEmpty()) writer.attribute("FolderName", folderName_);
  if (!iconPath_.IsEmpty()) writer.attribute("IconPath", iconPath_);
  if (iconIndex_ != 0) writer.attributeNumber("IconIndex", iconIndex_);
  writer.closeElement("Shortcut");
}

bool Shortcut::readXml(const XmlAttributes& attributes) {
  // Only the number of attributes is checked, not their names. A shortcut with two attributes but
  // no Name is still read, with an empty name, and is left for the feature's add operation to
  // drop.
  if (attributes.size() < 2) return false;
  CString name;
  for (const XmlAttribute& attribute : attributes) {
    const CString& value = attribute.value;
    if (nameEquals(attribute.name, "Name")) {
      name = value;
    } else if (nameEquals(attribute.name, "LinkPos")) {
      // Every word other than "MenuPrograms" means the desktop, so an unknown or empty position
      // isn't an error.
      linkPosition_ = isWord(value, u"MenuPrograms") ? kLinkMenuPrograms : kLinkDesktop;
    } else if (nameEquals(attribute.name, "LinkedTo")) {
      target_ = value;
    } else if (nameEquals(attribute.name, "FolderName")) {
      folderName_ = value;
    } else if (nameEquals(attribute.name, "IconPath")) {
      iconPath_ = value;
    } else if (nameEquals(attribute.name, "IconIndex")) {
      iconIndex_ = os::parseLong(value);
    }
  }
  // Applied after the loop, so setName runs exactly once whatever the order of the attributes, and
  // gets an empty text when there was no Name.
  setName(name);
  return true;
}

void FirewallRule::writeXml(XmlWriter& writer) const {
  // No attribute is left out at a default, so a written rule doesn't depend on the initial values
  // of the object that reads it.
  writer.openElement("FirewallRule");
  writer.attribute("DisplayName", displayName_);
  writer.attribute("Group", group_);
  writer.attribute("ProgramPath", programPath_);
  writer.attribute("Protocol", firewallProtocolName(protocol_));
  writer.attribute("Ports", ports_);
  writer.attributeNumber("NetworkProfiles", networkProfiles_);
  writer.closeElement("FirewallRule");
}

bool FirewallRule::readXml(const XmlAttributes& attributes) {
  // The three profiles (domain, private, public) are the only bits.
  constexpr int32_t kProfileBits = 7;
  for (const XmlAttribute& attribute : attributes) {
    const CString& value = attribute.value;
    if (nameEquals(attribute.name, "DisplayName")) {
      displayName_ = value;
    } else if (nameEquals(attribute.name, "Group")) {
      group_ = value;
    } else if (nameEquals(attribute.name, "ProgramPath")) {
      programPath_ = value;
    } else if (nameEquals(attribute.name, "Protocol")) {
      protocol_ = parseFirewallProtocol(value);
    } else if (nameEquals(attribute.name, "Ports")) {
      ports_ = value;
    } else if (nameEquals(attribute.name, "NetworkProfiles")) {
      // Higher bits are dropped and not refused: 9 (binary 1001) is stored as 1, and 8 as 0.
      networkProfiles_ = os::parseLong(value) & kProfileBits;
    }
  }
  return true;
}

void EnvironmentVar::writeXml(XmlWriter& writer) const {
  writer.openElement("EnvironmentVar");
  writer.attribute("Name", name_);
  writer.attribute("Value", value_);
  // These three are written only when they differ from kEnvAuto, kEnvSet and kEnvReplace. For a
  // round trip, those constants have to be the values a new EnvironmentVar starts with, because
  // readXml sets nothing for a missing attribute.
  if (type_ != kEnvAuto) writer.attribute("Type", environmentVarTypeName(type_));
  if (addMode_ != kEnvSet) writer.attribute("AddMode", environmentVarAddModeName(addMode_));
  if (placement_ != kEnvReplace) writer.attribute("Placement", environmentVarPlacementName(placement_));
  writer.attributeYesNo("RemoveOnUninst", removeOnUninstall_);
  // The member has three states but the attribute has two words, so the unknown state is expressed
  // by leaving the attribute out.
  if (wasPresent_ != kPresenceUnknown) writer.attributeYesNo("WasPresent", wasPresent_ == kPresenceYes);
  writer.attributeYesNo("RemoveTrailingSlash", removeTrailingSlash_);
  writer.closeElement("EnvironmentVar");
}

bool EnvironmentVar::readXml(const XmlAttributes& attributes) {
  for (const XmlAttribute& attribute : attributes) {
    const CString& value = attribute.value;
    if (nameEquals(attribute.name, "Name")) {
      name_ = value;
    } else if (nameEquals(attribute.name, "Value")) {
      value_ = value;
    } else if (nameEquals(attribute.name, "Type")) {
      type_ = parseEnvironmentVarType(value);
    } else if (nameEquals(attribute.name, "AddMode")) {
      addMode_ = parseEnvironmentVarAddMode(value);
    } else if (nameEquals(attribute.name, "Placement")) {
      placement_ = parseEnvironmentVarPlacement(value);
    } else if (nameEquals(attribute.name, "RemoveOnUninst")) {
      removeOnUninstall_ = unlessNo(value);
    } else if (nameEquals(attribute.name, "WasPresent")) {
      // Any text but "No" counts as present, even an empty one. kPresenceUnknown is never set
      // here; it can only remain from the new object when the attribute is missing.
      wasPresent_ = unlessNo(value) ? kPresenceYes : kPresenceNo;
    } else if (nameEquals(attribute.name, "RemoveTrailingSlash")) {
      removeTrailingSlash_ = unlessNo(value);
    }
  }
  return true;
}

void FileExtension::writeXml(XmlWriter& writer) const {
  writer.openElement("FileExtension");
  writer.attribute("Name", name_);
  writer.attribute("Command", command_);
  writer.attribute("ExpAssReset", extensionResetName(resetAssociations_));
  // Without this test an extension that has no verbs would get an empty "FileActions" element.
  if (hasVerbs()) {
    writer.openElement("FileActions");
    // The bound is inclusive, so the last verb is written too. The actions come out in the order
    // of the verb numbers, not in the order in which they were added, and a verb with empty
    // arguments is skipped like one that was never set.
    for (int32_t verb = kVerbNone; verb <= kLastFileActionVerb; ++verb) {
      const CString arguments = getVerbCommand(verb);
      if (arguments.IsEmpty()) continue;
      writer.openElement("FileAction");
      writer.attribute("Type", fileActionVerbName(verb));
      writer.attribute("Arguments", arguments);
      writer.closeElement("FileAction");
    }
    writer.closeElement("FileActions");
  }
  writer.closeElement("FileExtension");
}

// Fills the extension it is given and not a FileAction: the three names belong to the
// "FileExtension" element, while the verbs come later, each through readArguments.
bool FileAction::readXml(const XmlAttributes& attributes, FileExtension& extension) {
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "Name")) {
      extension.setName(attribute.value);
    } else if (nameEquals(attribute.name, "Command")) {
      extension.setCommand(attribute.value);
    } else if (nameEquals(attribute.name, "ExpAssReset")) {
      extension.setResetsAssociations(parseExtensionReset(attribute.value));
    }
  }
  return true;
}

bool FileAction::readArguments(const XmlAttributes& attributes, FileExtension& extension) {
  // Pointers tell a missing attribute from an empty one: Arguments="" passes the check below, but
  // an element without Arguments is refused. They point into attributes, so they stay valid after
  // the loop.
  const CString* type = nullptr;
  const CString* arguments = nullptr;
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "Type")) {
      type = &attribute.value;
    } else if (nameEquals(attribute.name, "Arguments")) {
      arguments = &attribute.value;
    }
  }
  if (type == nullptr || arguments == nullptr) return false;
  // Stored under verb 0 the arguments would come back as "open", the
  // writer's name for it, and replace the real verb.
  extension.addAction(parseFileActionVerb(*type), *arguments);
  return true;
}

void FileAssociation::writeXml(XmlWriter& writer) const {
  writer.openElement("FileAssociation");
  writer.attribute("ProgId", progId_);
  writer.attribute("Description", description_);
  writer.attribute("IconPath", iconPath_);
  // Here -1 is the value that is left out and 0 is written. Shortcut does the reverse, omitting 0
  // and writing -1, so the two conditions can't be shared.
  if (iconIndex_ != -1) writer.attributeNumber("IconIndex", iconIndex_);
  // The extensions are nested inside the association's element, which is what lets
  // FileAssociationReader attach them to the association that is still pending.
  writeItemList<FileExtension>(writer, "FileExtensions", getExtensionCount(),
                               [this](int i) { return getExtension(i); });
  writer.closeElement("FileAssociation");
}

bool FileAssociation::readXml(const XmlAttributes& attributes) {
  for (const XmlAttribute& attribute : attributes) {
    const CString& value = attribute.value;
    if (nameEquals(attribute.name, "ProgId")) {
      progId_ = value;
    } else if (nameEquals(attribute.name, "Description")) {
      description_ = value;
    } else if (nameEquals(attribute.name, "IconPath")) {
      iconPath_ = value;
    } else if (nameEquals(attribute.name, "IconIndex")) {
      iconIndex_ = os::parseLong(value);
    }
  }
  return true;
}

void FeatureScript::writeXml(XmlWriter& writer) const {
  writer.openElement("FeatureScript");
  writer.attribute("Name", name_);
  // Every kind other than kScriptOnUninstall is written as install time. The reader mirrors this
  // by taking every text other than "onUninstall" for install time, so an unknown word doesn't
  // fail the script.
  writer.attribute("ExecutionTime", kind_ == kScriptOnUninstall ? kUninstallTime : kInstallTime);
  writer.attribute("Script", script_);
  writer.closeElement("FeatureScript");
}

bool FeatureScript::readXml(const XmlAttributes& attributes) {
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "Name")) {
      name_ = attribute.value;
    } else if (nameEquals(attribute.name, "ExecutionTime")) {
      kind_ = isWord(attribute.value, kUninstallTime) ? kScriptOnUninstall : kScriptOnInstall;
    } else if (nameEquals(attribute.name, "Script")) {
      script_ = attribute.value;
    }
  }
  return true;
}

void AppPool::writeXml(XmlWriter& writer) const {
  // Every attribute is written whatever its value, so the reader doesn't have to know any defaults
  // for a pool written here.
  writer.openElement("AppPool");
  writer.attribute("Name", name);
  writer.attribute("DotNETVersion", dotNetVersion);
  writer.attributeNumber("QueueLength", queueLength);
  writer.attribute("ManagedMode", appPoolManagedModeName(managedMode));
  writer.attributeYesNo("Enable32", enable32Bit);
  writer.attribute("Identity", appPoolIdentityName(identity));
  writer.attributeNumber("IdleTimeout", idleTimeout);
  writer.attributeNumber("MaxProcesses", maxProcesses);
  writer.closeElement("AppPool");
}

bool AppPool::readXml(const XmlAttributes& attributes) {
  for (const XmlAttribute& attribute : attributes) {
    const CString& value = attribute.value;
    if (nameEquals(attribute.name, "Name")) {
      name = value;
    } else if (nameEquals(attribute.name, "DotNETVersion")) {
      dotNetVersion = value;
    } else if (nameEquals(attribute.name, "QueueLength")) {
      queueLength = os::parseLong(value);
    } else if (nameEquals(attribute.name, "ManagedMode")) {
      managedMode = parseAppPoolManagedMode(value);
    } else if (nameEquals(attribute.name, "Enable32")) {
      // Works the other way round from unlessNo: only "Yes" turns the flag on, and an empty or
      // unknown word turns it off.
      enable32Bit = value == u"Yes";
    } else if (nameEquals(attribute.name, "Identity")) {
      identity = parseAppPoolIdentity(value);
    } else if (nameEquals(attribute.name, "IdleTimeout")) {
      idleTimeout = os::parseLong(value);
    } else if (nameEquals(attribute.name, "MaxProcesses")) {
      maxProcesses = os::parseLong(value);
    }
  }
  return true;
}

void WebApplication::writeXml(XmlWriter& writer) const {
  // The element is named "Application", not after the class; IisSectionReader looks for this name,
  // so both have to change together.
  writer.openElement("Application");
  writer.attribute("Name", name);
  writer.attribute("SourcePath", sourcePath);
  writer.attribute("AppPool", appPool);
  writer.closeElement("Application");
}

bool WebApplication::readXml(const XmlAttributes& attributes) {
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "Name")) {
      name = attribute.value;
    } else if (nameEquals(attribute.name, "SourcePath")) {
      sourcePath = attribute.value;
    } else if (nameEquals(attribute.name, "AppPool")) {
      appPool = attribute.value;
    }
  }
  return true;
}

void WebSite::writeXml(XmlWriter& writer) const {
  writer.openElement("WebSite");
  writer.attribute("Name", name);
  writer.attributeNumber("Port", port);
  writer.attributeNumber("SiteNumber", siteNumber);
  // The applications are written before the site's element closes, because the reader adds each
  // one to the site that is open at that moment.
  writeItemList<WebApplication>(writer, "Applications", applicationCount(),
                                [this](int i) { return applicationAt(i); });
  writer.closeElement("WebSite");
}

bool WebSite::readXml(const XmlAttributes& attributes) {
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "Name")) {
      name = attribute.value;
    } else if (nameEquals(attribute.name, "Port")) {
      port = os::parseLong(attribute.value);
    } else if (nameEquals(attribute.name, "SiteNumber")) {
      siteNumber = os::parseLong(attribute.value);
    }
  }
  return true;
}

// Sections ---------------------------------------------------------------------

void writeShortcuts(XmlWriter& writer, const FeatureNode& feature) {
  // The lambda refers to feature without copying it. That holds because writeItemList calls it
  // only before returning; the other section writers rely on the same.
  writeItemList<Shortcut>(writer, "Shortcuts", feature.shortcutCount(),
                          [&feature](int i) { return feature.shortcutAt(i); });
}

void writeEnvironmentVars(XmlWriter& writer, const FeatureNode& feature) {
  writeItemList<EnvironmentVar>(writer, "EnvironmentVars", feature.environmentVariableCount(),
                                [&feature](int i) { return feature.environmentVariableAt(i); });
}

void writeFileAssociations(XmlWriter& writer, const FeatureNode& feature) {
  writeItemList<FileAssociation>(writer, "FileAssociations", feature.fileAssociationCount(),
                                 [&feature](int i) { return feature.fileAssociationAt(i); });
}

void writeFeatureScripts(XmlWriter& writer, const FeatureNode& feature) {
  writeItemList<FeatureScript>(writer, "FeatureScripts", feature.featureScriptCount(),
                               [&feature](int i) { return feature.featureScriptAt(i); });
}

void writeInternetInformationServices(XmlWriter& writer, const FeatureNode& feature) {
  const IisSettings& settings = *feature.iisSettings();
  // writeItemList leaves out only its own section. Without this test, settings with no entries
  // would still produce an empty outer element.
  if (!settings.hasEntries()) return;
  writer.openElement("InternetInformationServices");
  // With the pools first, a reader that goes through the document in order has added them before
  // it meets the applications that refer to a pool by name.
  writeItemList<AppPool>(writer, "AppPools", settings.appPoolCount(),
                         [&settings](int i) { return settings.appPoolAt(i); });
  writeItemList<WebSite>(writer, "WebSites", settings.webSiteCount(),
                         [&settings](int i) { return settings.webSiteAt(i); });
  writer.closeElement("InternetInformationServices");
}

void writeFirewallRules(XmlWriter& writer, const FeatureNode& feature) {
  writeItemList<FirewallRule>(writer, "FirewallRules", feature.firewallRuleCount(),
                              [&feature](int i) { return feature.firewallRuleAt(i); });
}

// Has to list the same names as the branches of readFeatureItem. A name added only here would pass
// this test and then make readFeatureItem return false, which counts as a failure and not as an
// element to ignore.
bool isFeatureItemElement(const XmlNameRange& name) {
  return nameEquals(name, "Shortcut") || nameEquals(name, "EnvironmentVar") || nameEquals(name, "FeatureScript") ||
         nameEquals(name, "FirewallRule");
}

bool readFeatureItem(const XmlNameRange& name, const XmlAttributes& attributes, FeatureNode& feature) {
  if (nameEquals(name, "Shortcut")) {
    return readItemInto<Shortcut>(attributes, [&feature](const auto& item) { feature.addShortcut(item); });
  }
  if (nameEquals(name, "EnvironmentVar")) {
    return readItemInto<EnvironmentVar>(attributes,
                                        [&feature](const auto& item) { feature.addEnvironmentVariable(item); });
  }
  if (nameEquals(name, "FeatureScript")) {
    return readItemInto<FeatureScript>(attributes, [&feature](const auto& item) { feature.addFeatureScript(item); });
  }
  if (nameEquals(name, "FirewallRule")) {
    return readItemInto<FirewallRule>(attributes, [&feature](const auto& item) { feature.addFirewallRule(item); });
  }
  // A foreign name gives the same false as a refused item, so a caller that wants to pass over
  // other elements has to test the name first, as ItemSectionHandler does.
  return false;
}

// Readers with state -------------------------------------------------------------

bool FileAssociationReader::isOwnElement(const XmlNameRange& name) {
  // The list wrappers "FileAssociations", "FileExtensions" and "FileActions" aren't named here.
  // They carry no data, and startElement lets them through with true.
  return nameEquals(name, "FileAssociation") || nameEquals(name, "FileExtension") || nameEquals(name, "FileAction");
}

bool FileAssociationReader::startElement(const XmlNameRange& name, const XmlAttributes& attributes) {
  if (nameEquals(name, "FileAssociation")) {
    if (association_) return false;
    association_ = std::make_shared<FileAssociation>();
    return association_->readXml(attributes);
  }
  if (nameEquals(name, "FileExtension")) {
    if (!association_ || extension_) return false;
    extension_ = std::make_shared<FileExtension>();
    return FileAction::readXml(attributes, *extension_);
  }
  // The left operand is tested first, so a verb outside an extension returns false before the
  // pointer is dereferenced.
  if (nameEquals(name, "FileAction")) return extension_ && FileAction::readArguments(attributes, *extension_);
  return true;
}

bool FileAssociationReader::endElement(const XmlNameRange& name, FeatureNode* feature) {
  if (nameEquals(name, "FileExtension")) {
    if (!association_ || !extension_) return false;
    // The association takes its share of the extension before the pending pointer is reset. The
    // reset is needed for the next extension: with two in a row, the second start would otherwise
    // find extension_ still set and fail.
    association_->addExtension(extension_);
    extension_.reset();
    return true;
  }
  if (nameEquals(name, "FileAssociation")) {
    if (!association_ || feature == nullptr) return false;
    // The feature sees the association only now, with the extensions that ended inside it. If the
    // document breaks off before this end element, the pending association is dropped together
    // with the reader.
    feature->addFileAssociation(association_);
    association_.reset();
  }
  return true;
}

bool IisSectionReader::isOwnElement(const XmlNameRange& name) {
  return nameEquals(name, "AppPool") || nameEquals(name, "WebSite") || nameEquals(name, "Application");
}

bool IisSectionReader::startElement(const XmlNameRange& name, const XmlAttributes& attributes,
                                    FeatureNode* feature) {
  if (nameEquals(name, "AppPool")) {
    if (feature == nullptr) return false;
    auto pool = std::make_shared<AppPool>();
    // The result can be ignored because AppPool::readXml has no path that returns false; success
    // depends on addAppPool alone. The same goes for the application below.
    pool->readXml(attributes);
    return feature->iisSettings()->addAppPool(pool);
  }
  if (nameEquals(name, "WebSite")) {
    if (feature == nullptr || openSite_) return false;
    openSite_ = std::make_shared<WebSite>();
    return openSite_->readXml(attributes);
  }
  if (nameEquals(name, "Application")) {
    // An application has no link of its own to a site; its place in the document decides, so
    // without an open site there is nothing to add it to.
    if (!openSite_) return false;
    auto application = std::make_shared<WebApplication>();
    application->readXml(attributes);
    return openSite_->addApplication(application);
  }
  return true;
}

bool IisSectionReader::endElement(const XmlNameRange& name, FeatureNode* feature) {
  // The ends of pools and applications need no work, as both were added at their start. Only a
  // site waits for its end, so that it collects its applications first.
  if (!nameEquals(name, "WebSite")) return true;
  if (feature == nullptr || !openSite_) return false;
  feature->iisSettings()->addWebSite(openSite_);
  openSite_.reset();
  return true;
}

}  // namespace zet::model

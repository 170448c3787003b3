/*
 * Writes an InstallData as XML in one pass, from the outer "data" element inwards: writeDefinition
 * calls the helpers section by section, and they pass the open XmlWriter down to the elements
 * nested inside. Attributes belong to a start tag, so they are written before the first child or
 * text of their element. Features and custom actions are both content packages and share the
 * helpers for folder trees and required redistributables. The withoutContent flag travels down the
 * same path and leaves out folder trees, feature details such as shortcuts and registry entries,
 * and the source paths of banners.
 */
#include "model/definition_writer.h"

#include "model/feature_attributes.h"
#include "model/feature_sections.h"
#include "model/installer_variable_xml.h"
#include "platform/path_functions.h"

namespace zet::model {
namespace {

// Indexed by the screen format value, so the entries must stay in the order of the kScreen
// constants. The order of writing is kept apart in the next table and can change without touching
// this one.
constexpr const char* kScreenNames[kScreenTypeCount] = {"PPC", "QVGA", "IC", "PPC_Wide"};
// The order in which a banner's screen formats are written.
constexpr int32_t kBannerScreenOrder[kScreenTypeCount] = {kScreenQVGA, kScreenPPC, kScreenPPCWide, kScreenIC};

// Serves both the project and the single platforms. The "Variables" element is written even when
// there are no values; a caller that wants none must check first, as writeSupportedPlatforms does
// with hasValues.
void writeSettings(XmlWriter& writer, const ProjectSettings& settings) {
  writer.openElement("Variables");
  for (const auto& [id, value] : settings.values()) {
    writer.openElement("Variable");
    writer.attribute("Type", settingKey(id));
    writer.attribute("Value", value);
    writer.closeElement("Variable");
  }
  writer.closeElement("Variables");
}

void writeSupportedPlatforms(XmlWriter& writer, const InstallData& definition) {
  writer.openElement("SupportedPlatforms");
  for (int i = 0; i < definition.getPlatformCount(); ++i) {
    const SupportedPlatform& platform = *definition.getPlatform(i);
    writer.openElement("Platform");
    // Group names too, so that an entry read from one is written readably.
    writer.attribute("Type", platformName(platform.platformId(), false));
    if (platform.settings().hasValues()) writeSettings(writer, platform.settings());
    writeRequirements(writer, platform.requirements());
    writer.closeElement("Platform");
  }
  writer.closeElement("SupportedPlatforms");
}

// Only the path of an included definition is written here, relative to the folder of this one.
// Both ends must be known for that, so an entry is skipped when either is empty; with an empty
// folder and two included definitions, "Includes" is written without entries.
void writeIncludes(XmlWriter& writer, const InstallData& definition) {
  if (definition.getIncludedDefinitionCount() == 0) return;
  const CString folder = definition.getDefinitionFolder();
  writer.openElement("Includes");
  for (int i = 0; i < definition.getIncludedDefinitionCount(); ++i) {
    const CString& path = definition.getIncludedDefinition(i)->getDefinitionPath();
    if (path.IsEmpty() || folder.IsEmpty()) continue;
    writer.openElement("IncludeFile");
    writer.text(platform::makeRelativePath(folder, path));
    writer.closeElement("IncludeFile");
  }
  writer.closeElement("Includes");
}

// Writes one node and, for a folder, everything below it by recursion. Children come out in their
// present order, which writeContent has settled by sorting beforehand. The result of isFile
// decides which of the two static casts is used, so a node must answer it truthfully.
void writeFileSystemEntry(XmlWriter& writer, const FileSystemNode& node) {
  // Flags are written as the signed number the reader parses back.
  const auto flags = static_cast<int32_t>(node.flags());
  if (node.isFile()) {
    writer.openElement("File");
    writer.attribute("Name", node.name());
    writer.attributeNumber("Flags", flags);
    writer.attribute("OrigPath", static_cast<const FileNode&>(node).sourcePath());
    writer.closeElement("File");
    return;
  }
  const auto& folder = static_cast<const FolderNode&>(node);
  writer.openElement("Folder");
  writer.attribute("Name", folder.name());
  writer.attributeNumber("Flags", flags);
  // The "Dfl" attributes appear only on a folder with a link; "DynFileLk" is what marks such a
  // folder in the file.
  if (const DynamicFileLink* link = folder.link()) {
    writer.attributeNarrow("DynFileLk", "Yes");
    writer.attribute("DflSourceFolder", link->sourceFolder);
    writer.attributeYesNo("DflIncludeSubFolders", link->includeSubFolders);
    writer.attributeYesNo("DflSelfRegister", link->selfRegister);
    writer.attributeYesNo("DflIncludeAllFiles", link->includeAllFiles);
    // The filters are left out when all files are included, so filter texts still held by such a
    // link do not reach the file.
    if (!link->includeAllFiles) {
      writer.attribute("DflFilterInclude", link->includeFilter);
      writer.attribute("DflFilterExclude", link->excludeFilter);
    }
  }
  for (int i = 0; i < folder.childCount(); ++i) writeFileSystemEntry(writer, *folder.childAt(i));
  writer.closeElement("Folder");
}

// Takes the base class, as both features and custom actions list redistributables. An empty list
// gives no element at all.
void writeRequiredRedists(XmlWriter& writer, const ContentPackage& package) {
  if (package.requiredRedistCount() == 0) return;
  writer.openElement("RequiresRedist");
  for (int i = 0; i < package.requiredRedistCount(); ++i) {
    writer.openElement("Redist");
    writer.text(package.requiredRedistAt(i));
    writer.closeElement("Redist");
  }
  writer.closeElement("RequiresRedist");
}

// With prune, children without children of their own are left out.
void writeFeature(XmlWriter& writer, const FeatureNode& feature, bool withoutContent, bool prune) {
  writer.openElement("Feature");
  writeFeatureAttributes(writer, feature);
  writer.openElement("SubFeatures");
  for (int i = 0; i < feature.getChildCount(); ++i) {
    const auto child = feature.getChild(i);
    // Pruning reaches one level only, because the recursive call passes false. With prune set, a
    // child without children is dropped, while a child holding one leaf is written together with
    // that leaf.
    if (!prune || child->getChildCount() != 0) writeFeature(writer, *child, withoutContent, false);
  }
  writer.closeElement("SubFeatures");
  writeComponentFeatures(writer, feature);
  // Without content a feature still keeps its attributes, its subfeatures, its component features,
  // its required redistributables and its requirements.
  if (!withoutContent) {
    writeContent(writer, feature);
    writeShortcuts(writer, feature);
    writeEnvironmentVars(writer, feature);
    writeFileAssociations(writer, feature);
    feature.registry()->writeXml(writer);
    writeFeatureScripts(writer, feature);
    writeInternetInformationServices(writer, feature);
    writeFirewallRules(writer, feature);
  }
  writeRequiredRedists(writer, feature);
  writeRequirements(writer, feature.requirements());
  writer.closeElement("Feature");
}

// Tells whether a pruned write of the node would leave at least one child: the test on each child
// is the same as the one in writeFeature, and the two must stay alike.
bool hasGrandchildren(const FeatureNode& node) {
  for (int i = 0; i < node.getChildCount(); ++i) {
    if (node.getChild(i)->getChildCount() != 0) return true;
  }
  return false;
}

void writeFeatureTrees(XmlWriter& writer, const InstallData& definition, bool withoutContent) {
  writer.openElement("Features");
  writeFeature(writer, *definition.getFeaturesNode(), withoutContent, false);
  // The fixed "EULA" and "Redist" nodes matter only once something is
  // below them.
  const FeatureNode& extraData = *definition.getExtraDataNode();
  // Without content the extra data tree is written whole, even when its fixed nodes are empty.
  // Otherwise it is written only if something is below those nodes, and pruned: with one entry
  // under "Redist" and none under "EULA", only "Redist" appears.
  if (withoutContent) {
    writeFeature(writer, extraData, true, false);
  } else if (hasGrandchildren(extraData)) {
    writeFeature(writer, extraData, false, true);
  }
  writer.closeElement("Features");
}

void writeLanguageTemplates(XmlWriter& writer, const InstallData& definition) {
  writer.openElement("LanguageTemplates");
  for (int i = 0; i < definition.getLanguageTemplateCount(); ++i) {
    const LanguageTemplate& entry = *definition.getLanguageTemplate(i);
    writer.openElement("LanguageTemplate");
    writer.attribute("feature", entry.feature());
    writer.attribute("pattern", entry.pattern());
    writer.attributeNarrow("inigen", entry.generatesSettingsFile() ? "LikeTarven" : "None");
    writer.attributeYesNo("ismain", entry.isMain());
    writer.attribute("installMode", languageSelectionModeName(entry.selectionMode()));
    // An empty script gives no attribute, unlike the feature and the pattern, which are written
    // even when empty.
    if (!entry.installScript().IsEmpty()) writer.attribute("instscript", entry.installScript());
    if (!entry.removalScript().IsEmpty()) writer.attribute("uninstscript", entry.removalScript());
    writer.closeElement("LanguageTemplate");
  }
  writer.closeElement("LanguageTemplates");
}

// The last name also covers a type that matches neither constant, so a new action type needs its
// own branch here or it is written as "LaunchExecutable".
const char* actionTypeName(int32_t type) {
  if (type == kActionRunScript) return "RunScript";
  return type == kActionFeatureScript ? "FeatureScript" : "LaunchExecutable";
}

// As with the action types, a value without a branch falls to the last name, here "WindowsOnly".
const char* installerTypeName(int32_t type) {
  if (type == kActionControllerOnly) return "ControllerOnly";
  return type == kActionBothInstallers ? "Both" : "WindowsOnly";
}

// A mode that is neither ticked nor clear is written as "DontShow".
const char* postInstallModeName(int32_t mode) {
  if (mode == kPostInstallTicked) return "ShowChecked";
  return mode == kPostInstallClear ? "ShowUnchecked" : "DontShow";
}

void writeCustomActions(XmlWriter& writer, const InstallData& definition, bool withoutContent) {
  writer.openElement("CustomActions");
  for (int i = 0; i < definition.getCustomActionCount(); ++i) {
    const CustomAction& action = *definition.getCustomAction(i);
    writer.openElement("CustomAction");
    // The empty text takes the place where writeFeatureAttributes passes the download location, so
    // a custom action is written without one.
    writePackageAttributes(writer, action, CString(), false);
    writer.attributeNarrow("ActionType", actionTypeName(action.getActionType()));
    writer.attributeNarrow("InstallerType", installerTypeName(action.getInstallerType()));
    writer.attributeNarrow("StoreLocation", action.getStoreLocation() == kActionInstalledWithProduct
                                                ? "InstalledWithTheProduct"
                                                : "InsideInstaller");
    writer.attributeNumber("ExecutionMask", action.getExecutionMask());
    writer.attribute("Command", action.getCommand());
    writer.attribute("Param", action.getParam());
    writer.attributeNarrow("PostInstallMode", postInstallModeName(action.getPostInstallMode()));
    writer.attribute("PostInstallText", action.getPostInstallText());
    // Only the folder tree depends on withoutContent; the command, its parameters and the
    // redistributables are written either way.
    if (!withoutContent) writeContent(writer, action);
    writeRequiredRedists(writer, action);
    writer.closeElement("CustomAction");
  }
  writer.closeElement("CustomActions");
}

// An empty text leaves the element out altogether, so a definition without a sequence has no
// sequence element instead of an empty one.
void writeTextElement(XmlWriter& writer, const char* name, const CString& text) {
  if (text.IsEmpty()) return;
  writer.openElement(name);
  writer.text(text);
  writer.closeElement(name);
}

void writeCustomPages(XmlWriter& writer, const InstallData& definition) {
  writer.openElement("CustomPages");
  for (int i = 0; i < definition.getCustomPageCount(); ++i) definition.getCustomPage(i)->writeXml(writer);
  writer.closeElement("CustomPages");
}

void writeBanners(XmlWriter& writer, const InstallData& definition, bool withoutContent) {
  writer.openElement("Banners");
  writer.attributeNumber("Interval", definition.getBannerInterval());
  for (int i = 0; i < definition.getBannerElementCount(); ++i) {
    const BannerScreenElement& banner = *definition.getBannerElement(i);
    writer.openElement("BannerElement");
    // The source path goes with the content and is left out without it, while the base name and
    // the link stay.
    if (!withoutContent) writer.attribute("OrigPath", banner.sourcePath());
    writer.attribute("BaseName", banner.baseName());
    writer.attribute("Link", banner.link());
    // Formats that are not available are written too, with "Available" saying so; a banner
    // therefore has the same list of screen elements whatever it supports.
    for (int32_t format : kBannerScreenOrder) {
      writer.openElement("BannerScreenElement");
      writer.attributeNarrow("Screen", kScreenNames[format]);
      writer.attributeYesNo("Available", banner.isFormatAvailable(format));
      writer.attributeNarrow("Format", banner.isJpeg(format) ? "Jpeg" : "Bmp");
      writer.closeElement("BannerScreenElement");
    }
    writer.closeElement("BannerElement");
  }
  writer.closeElement("Banners");
}

void writeBuildConfigurations(XmlWriter& writer, const InstallData& definition) {
  writer.openElement("BuildConfigurations");
  for (int i = 0; i < definition.getBuildConfigurationCount(); ++i) {
    writeBuildConfiguration(writer, *definition.getBuildConfiguration(i));
  }
  writer.closeElement("BuildConfigurations");
}

}  // namespace

// Sorting happens before the first folder is written, since the output follows the order in
// memory. The package is const, yet the tree it points to is reordered, so a child position noted
// before this call may belong to another node afterwards.
void writeContent(XmlWriter& writer, const ContentPackage& package) {
  package.content()->sortChildren();
  writer.openElement("Content");
  for (int i = 0; i < package.rootFolderCount(); ++i) writeFileSystemEntry(writer, *package.rootFolderAt(i));
  writer.closeElement("Content");
}

// The definition is not const because writing can reorder its trees. With withoutContent set,
// writeContent is not called from here and no sorting takes place.
void writeDefinition(XmlWriter& writer, InstallData& definition, bool withoutContent) {
  const bool document = definition.isDocument();
  writer.openElement("data");
  writer.openElement("Version");
  writer.textNarrow("3");
  writer.closeElement("Version");
  // For a definition that is no document the element is missing, not empty; the same holds for the
  // banners and build configurations at the end.
  if (document) writeSupportedPlatforms(writer, definition);
  writeIncludes(writer, definition);
  writeSettings(writer, definition.projectSettings());
  writeInstallerVariables(writer, definition);
  writeFeatureTrees(writer, definition, withoutContent);
  writeLanguageTemplates(writer, definition);
  writeCustomActions(writer, definition, withoutContent);
  writeTextElement(writer, "CustomActionsSequence", definition.getCustomActionsSequence());
  writeCustomPages(writer, definition);
  writeTextElement(writer, "CustomPagesSequence", definition.getCustomPagesSequence());
  if (document) {
    writeBanners(writer, definition, withoutContent);
    writeBuildConfigurations(writer, definition);
  }
  writer.closeElement("data");
}

}  // namespace zet::model

/*
 * Turns the elements of a definition document into the contents of an InstallData. takeElement()
 * picks a start method, a helper reader or a plain setter by element name, and endElement() closes
 * what was opened. Open features and folders are kept as stacks, the open platform, action, banner
 * and page as single pointers, so an element lands in whatever encloses it. currentSettings_,
 * requirementsTarget_ and currentPackage_ follow that nesting and tell where the next setting,
 * requirement or redistributable goes. A false return refuses the element, as for a wrong version,
 * a missing parent or too few attributes.
 */
#include "model/definition_reader.h"

#include "core/log.h"
#include "model/feature_attributes.h"
#include "model/safe_file_name.h"
#include "os/wide_text.h"
#include "platform/themes.h"

namespace zet::model {
namespace {

// The definition's version; other versions are refused.
constexpr int32_t kDocumentVersion = 3;
// What "AvailablePlatforms" -1 stands for: the bits of platforms 0 to 8.
constexpr int32_t kEveryPlatformBits = (1 << kConcretePlatformCount) - 1;
// These are counts, tested before an attribute is read; they do not show which attributes are
// there. An element with fewer is refused, and "UserFolder" must have exactly its count.
constexpr std::size_t kMinFeatureAttributes = 6;
constexpr std::size_t kMinTemplateAttributes = 4;
constexpr std::size_t kUserFolderAttributes = 3;
constexpr std::size_t kMinBannerAttributes = 2;
constexpr std::size_t kMinBannerScreenAttributes = 3;

// Read-only elements that carry one project setting each.
struct SettingElement {
  const char* name;
  int32_t id;
};
constexpr SettingElement kSettingElements[] = {
    {"ProgramName", kSettingProgramName}, {"ProgramVersion", kSettingProgramVersion},
    {"Author", kSettingAuthor},           {"PackageUuid", kSettingProgramUuid},
    {"LiveUpdate", kSettingLiveUpdateUrl}, {"Theme", kSettingBkGndTheme},
};

// Null for a name outside the table, which is how takeElement() tells setting elements from the
// others.
const SettingElement* settingElementOf(const XmlNameRange& name) {
  for (const SettingElement& element : kSettingElements) {
    if (nameEquals(name, element.name)) return &element;
  }
  return nullptr;
}

bool isYes(const CString& value) { return value == u"Yes"; }

// A value longer than any name or path can be is refused with the document
// rather than copied into every name made of it. The release notes and the
// wipe lists name no one thing: they may be longer. The program's id names
// its data folder below the installers' folder, whose removal takes the
// folder whole: an id that names a path ("..\..\My Documents") would lead
// it elsewhere.
bool isSettingAccepted(int32_t id, const CString& value) {
  // "." is tested apart because it names the folder it stands in: the data folder would then be
  // the installers' folder itself, and its removal would take everything there.
  if (id == kSettingProgramUuid && (value == u"." || !isSafeFileName(value))) {
    core::logWide(u"The definition is refused: its program id \"%s\" is not the name of a folder", value);
    return false;
  }
  // A value of exactly the maximum length still passes. The program id reaches this test too, once
  // its form has been accepted.
  if (value.GetLength() <= kMaxSettingLength || id == kSettingReleaseNotes || id == kSettingWipeExceptions ||
      id == kSettingWipeExtraFolders) {
    return true;
  }
  core::logWide(u"The definition is refused: its setting %s holds %d characters, more than the %d a setting may hold",
                settingKey(id), value.GetLength(), kMaxSettingLength);
  return false;
}

// Any other text, an empty one included, gives the wide format, so an unknown screen name does not
// refuse the document.
int32_t parseScreenName(const CString& value) {
  if (value == u"PPC") return kScreenPPC;
  if (value == u"QVGA") return kScreenQVGA;
  if (value == u"IC") return kScreenIC;
  return kScreenPPCWide;
}

// An unknown value falls to the last choice instead of failing: an "ActionType" of "Other" gives
// kActionRunScript, and an "InstallerType" of "Other" gives kActionBothInstallers. An absent
// attribute leaves the action's own default. Command, parameter and text are moved out, so the
// attributes are spent afterwards.
void readActionAttributes(XmlAttributes& attributes, CustomAction& action) {
  for (XmlAttribute& attribute : attributes) {
    CString& value = attribute.value;
    if (nameEquals(attribute.name, "ActionType")) {
      if (value == u"LaunchExecutable") {
        action.setActionType(kActionLaunchExecutable);
      } else {
        action.setActionType(value == u"FeatureScript" ? kActionFeatureScript : kActionRunScript);
      }
    } else if (nameEquals(attribute.name, "InstallerType")) {
      if (value == u"WindowsOnly") {
        action.setInstallerType(kActionWindowsOnly);
      } else {
        action.setInstallerType(value == u"ControllerOnly" ? kActionControllerOnly : kActionBothInstallers);
      }
    } else if (nameEquals(attribute.name, "StoreLocation")) {
      action.setStoreLocation(value == u"InsideInstaller" ? kActionKeptInInstaller : kActionInstalledWithProduct);
    } else if (nameEquals(attribute.name, "ExecutionMask")) {
      action.setExecutionMask(os::parseLong(value));
    } else if (nameEquals(attribute.name, "Command")) {
      action.setCommand(std::move(value));
    } else if (nameEquals(attribute.name, "Param")) {
      action.setParam(std::move(value));
    } else if (nameEquals(attribute.name, "PostInstallMode")) {
      if (value == u"DontShow") {
        action.setPostInstallMode(kPostInstallNotOffered);
      } else {
        action.setPostInstallMode(value == u"ShowChecked" ? kPostInstallTicked : kPostInstallClear);
      }
    } else if (nameEquals(attribute.name, "PostInstallText")) {
      action.setPostInstallText(std::move(value));
    }
  }
}

}  // namespace

// The target must outlive the reader, as currentSettings_ points into it from the start. The page
// reader begins without a page, so layout elements outside a "CustomPage" fail.
DefinitionReader::DefinitionReader(InstallData& target)
    : registryReader_(nullptr),
      target_(target),
      variableReader_(target),
      currentSettings_(&target.projectSettings()),
      customPageReader_(std::make_unique<CustomPageReader>(nullptr)) {}

DefinitionReader::~DefinitionReader() = default;

bool DefinitionReader::startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) {
  // The handler interface passes const strings, while takeElement() moves strings out of what it
  // gets, so it works on copies.
  XmlAttributes ownAttributes = attributes;
  CString ownText = text;
  return takeElement(name, ownAttributes, ownText);
}

bool DefinitionReader::keepsInUtf8(const XmlNameRange& element, const XmlNameRange& attribute) const {
  return isFeatureDescription(element, attribute);
}

// The first test that matches the name decides, and names that match none go on to the registry
// and page readers at the end. Attributes and text may be moved from on the way, so the caller
// must not use them afterwards.
bool DefinitionReader::takeElement(const XmlNameRange& name, XmlAttributes& attributes, CString& text) {
  if (nameEquals(name, "Version")) return os::parseLong(text) == kDocumentVersion;
  if (settingElementOf(name) != nullptr) return storeProjectSetting(name, std::move(text));
  if (nameEquals(name, "IncludeFile")) {
    includeFiles_.push_back(std::move(text));
    return true;
  }
  if (nameEquals(name, "Platform")) return startPlatform(attributes);
  if (nameEquals(name, "Requirement")) {
    if (requirementsTarget_ == nullptr) return false;
    readRequirement(attributes, *requirementsTarget_);
    return true;
  }
  if (nameEquals(name, "Variable")) return startVariable(attributes);
  if (nameEquals(name, "Feature")) return startFeature(attributes);
  if (nameEquals(name, "ComponentFeature")) {
    if (openFeatures_.empty()) return false;
    openFeatures_.back()->addComponentFeature(text);
    return true;
  }
  if (nameEquals(name, "CustomAction")) return startCustomAction(attributes);
  if (nameEquals(name, "Folder")) return startFolder(attributes);
  if (nameEquals(name, "File")) return startFile(attributes);
  // The test for an open feature has to come first, since innermostFeature() is dereferenced in
  // the call.
  if (isFeatureItemElement(name)) return !openFeatures_.empty() && readFeatureItem(name, attributes, *innermostFeature());
  if (nameEquals(name, "LanguageTemplate")) return startLanguageTemplate(attributes);
  if (nameEquals(name, "UserFolder")) return startUserFolder(attributes);
  if (InstallerVariableReader::isOwnElement(name)) return variableReader_.startElement(name, attributes, std::move(text));
  if (nameEquals(name, "Redistributables")) {
    insideRedistributables_ = true;
    return true;
  }
  if (nameEquals(name, "Banners")) {
    // Only the first attribute is looked at; without an "Interval" there the banner interval stays
    // as it was.
    if (!attributes.empty() && nameEquals(attributes.front().name, "Interval")) {
      target_.setBannerInterval(os::parseLong(attributes.front().value));
    }
    return true;
  }
  // The name goes to the open action or feature, whichever currentPackage_ was last set to; with
  // neither the element is refused.
  if (nameEquals(name, "Redist")) return currentPackage_ && currentPackage_->addRequiredRedist(text);
  if (nameEquals(name, "BannerElement")) return startBanner(attributes);
  if (nameEquals(name, "BannerScreenElement")) return startBannerScreen(attributes);
  if (nameEquals(name, "BuildConfiguration")) return startBuildConfiguration(attributes);
  if (nameEquals(name, "AvailablePlatforms")) {
    readAvailablePlatforms(text);
    return true;
  }
  if (FileAssociationReader::isOwnElement(name)) {
    if (nameEquals(name, "FileAssociation") && openFeatures_.empty()) return false;
    return fileAssociationReader_.startElement(name, attributes);
  }
  if (IisSectionReader::isOwnElement(name)) {
    return !openFeatures_.empty() && iisReader_.startElement(name, attributes, innermostFeature());
  }
  if (nameEquals(name, "CustomActionsSequence")) {
    target_.setCustomActionsSequence(std::move(text));
    return true;
  }
  if (nameEquals(name, "CustomPagesSequence")) {
    target_.setCustomPagesSequence(std::move(text));
    return true;
  }
  if (nameEquals(name, "CustomPage")) return startCustomPage(attributes);
  // Containers ("Features", "Content", "Variables"...) pass both readers.
  if (!registryReader_.startElement(name, attributes, text)) return false;
  return customPageReader_->startElement(name, attributes, text);
}

bool DefinitionReader::endElement(const XmlNameRange& name) {
  if (nameEquals(name, "Platform")) {
    // Settings go back to the project, but requirements get no new place: a "Requirement" is
    // refused until another platform or feature opens.
    openPlatform_.reset();
    requirementsTarget_ = nullptr;
    currentSettings_ = &target_.projectSettings();
    return true;
  }
  if (nameEquals(name, "Feature")) return endFeature();
  if (nameEquals(name, "CustomAction")) {
    if (!openCustomAction_) return false;
    openCustomAction_.reset();
    currentPackage_.reset();
    return true;
  }
  if (nameEquals(name, "Folder")) {
    if (openFolders_.empty()) return false;
    openFolders_.pop_back();
    return true;
  }
  if (nameEquals(name, "Redistributables")) {
    if (!insideRedistributables_) return false;
    insideRedistributables_ = false;
    return true;
  }
  if (nameEquals(name, "BannerElement")) {
    if (!openBanner_) return false;
    // The banner is handed over only here, after its "BannerScreenElement" children have filled in
    // the formats.
    target_.addBannerElement(openBanner_);
    openBanner_.reset();
    return true;
  }
  if (nameEquals(name, "FileAssociation") || nameEquals(name, "FileExtension")) {
    return fileAssociationReader_.endElement(name, innermostFeature());
  }
  if (nameEquals(name, "WebSite")) return iisReader_.endElement(name, innermostFeature());
  if (nameEquals(name, "InstallerVariable")) return variableReader_.endElement(name);
  if (nameEquals(name, "CustomPage")) {
    if (!openPage_) return false;
    // The page joins the definition only when its element ends, with its layout built. Clearing
    // the reader's page then makes stray layout elements fail again.
    target_.addCustomPage(openPage_);
    openPage_.reset();
    customPageReader_->setPage(nullptr);
    return true;
  }
  if (!registryReader_.endElement(name)) return false;
  return customPageReader_->endElement(name);
}

// The name must be one of kSettingElements, because the lookup result is used without a null test;
// takeElement() has checked that. The value goes to the project settings even while a platform is
// open, unlike a "Variable", which follows currentSettings_.
bool DefinitionReader::storeProjectSetting(const XmlNameRange& name, CString text) {
  const int32_t id = settingElementOf(name)->id;
  if (!isSettingAccepted(id, text)) return false;
  // A theme is stored by its name, whatever spelling the document used.
  if (id == kSettingBkGndTheme) text = platform::themeName(platform::parseTheme(text));
  target_.projectSettings().set(id, std::move(text));
  return true;
}

// The single attribute is taken as the platform whatever its name is. Until the element ends,
// "Requirement" and "Variable" elements fill this platform instead of the project.
bool DefinitionReader::startPlatform(const XmlAttributes& attributes) {
  if (attributes.size() != 1) return false;
  const int32_t id = parsePlatform(attributes.front().value);
  if (id == kPlatformUnknown) return false;
  openPlatform_ = target_.getOrCreatePlatform(id);
  requirementsTarget_ = &openPlatform_->requirements();
  currentSettings_ = &openPlatform_->settings();
  return true;
}

// Two attributes are not enough by themselves: "Type" beside some other name leaves value null and
// the element is refused. The order of the two does not matter.
bool DefinitionReader::startVariable(XmlAttributes& attributes) {
  if (attributes.size() != 2) return false;
  const CString* key = nullptr;
  CString* value = nullptr;
  for (XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "Type")) {
      key = &attribute.value;
    } else if (nameEquals(attribute.name, "Value")) {
      value = &attribute.value;
    }
  }
  if (key == nullptr || value == nullptr) return false;
  // Names of settings this program does not know, and values the settings
  // refuse, are passed over; a value too long for any setting refuses the
  // document.
  const int32_t id = settingId(*key);
  if (id == kSettingCount) return true;
  if (!isSettingAccepted(id, *value)) return false;
  currentSettings_->set(id, std::move(*value));
  return true;
}

// Finds or creates the node that the element stands for and makes it the innermost feature. For
// "EULA" inside "ExtraData", the first element pushes the standing extra data node, and the second
// finds its existing child, empties its folders and pushes that, so no second "EULA" is added.
bool DefinitionReader::startFeature(XmlAttributes& attributes) {
  // Folders left open would otherwise become the parents of this feature's first "Folder", which
  // has to be a top folder.
  openFolders_.clear();
  if (attributes.size() < kMinFeatureAttributes) return false;
  auto node = std::make_shared<FeatureNode>();
  if (!readFeatureAttributes(attributes, *node)) return false;

  std::shared_ptr<FeatureNode> standing;
  if (!openFeatures_.empty()) {
    const auto& parent = openFeatures_.back();
    // "EULA" and "Redist" exist from the start; the document fills them.
    if (parent == target_.getExtraDataNode()) standing = parent->findChild(node->name());
    // Here the parent is an ordinary feature, or the extra data has no child of that name, so the
    // new node itself joins the tree.
    if (!standing) {
      if (!parent->addChild(node)) return false;
      standing = node;
    }
  } else {
    // An outermost element never adds a node: "ExtraData" means the extra data root, and any other
    // name means the features root.
    standing = node->name() == u"ExtraData" ? target_.getExtraDataNode() : target_.getFeaturesNode();
  }
  // For a standing node the attributes just read are dropped along with the temporary node. Only
  // its folders are emptied, so that those of the document replace them.
  if (standing != node) standing->clearFolders();
  openFeatures_.push_back(standing);
  followInnermostFeature();
  return true;
}

bool DefinitionReader::endFeature() {
  if (openFeatures_.empty()) return false;
  openFeatures_.pop_back();
  followInnermostFeature();
  return true;
}

// Must run after every push or pop of openFeatures_. It points requirements, redistributables and
// registry elements at the new innermost feature, or at nothing once the stack is empty. The
// registry reader gets a plain pointer, so it must not keep the target of a feature that has
// closed.
void DefinitionReader::followInnermostFeature() {
  if (openFeatures_.empty()) {
    currentPackage_.reset();
    requirementsTarget_ = nullptr;
    registryReader_.setTarget(nullptr);
    return;
  }
  const auto& feature = openFeatures_.back();
  currentPackage_ = feature;
  requirementsTarget_ = &feature->requirements();
  registryReader_.setTarget(feature->registry().get());
}

// The new action becomes the place for the folders and redistributables inside it until its
// element ends. One inside "Redistributables" is held by openCustomAction_ alone, so its children
// find a parent but it never reaches the target's actions.
bool DefinitionReader::startCustomAction(XmlAttributes& attributes) {
  auto action = std::make_shared<CustomAction>();
  action->clearFolders();
  if (!readPackageAttributes(attributes, *action)) return false;
  readActionAttributes(attributes, *action);
  // The actions of redistributables are read for their nesting only.
  if (!insideRedistributables_) target_.addCustomAction(action);
  openCustomAction_ = action;
  currentPackage_ = action;
  return true;
}

// Reads the attributes first and attaches the folder afterwards, because the name, the flags and
// the link settings may come in any order.
bool DefinitionReader::startFolder(const XmlAttributes& attributes) {
  FeatureNode* feature = innermostFeature();
  // A top folder needs an open feature or action. This test is also what lets the feature branch
  // below use the pointer without a null test.
  if (attributes.empty() || (feature == nullptr && !openCustomAction_)) return false;
  CString name;
  int32_t flags = 0;
  bool linked = false;
  DynamicFileLink link;
  for (const XmlAttribute& attribute : attributes) {
    const CString& value = attribute.value;
    if (nameEquals(attribute.name, "Name")) {
      name = value;
    } else if (nameEquals(attribute.name, "Flags")) {
      flags = os::parseLong(value);
    } else if (nameEquals(attribute.name, "DynFileLk")) {
      linked = true;
    } else if (nameEquals(attribute.name, "DflSourceFolder")) {
      link.sourceFolder = value;
    } else if (nameEquals(attribute.name, "DflIncludeSubFolders")) {
      link.includeSubFolders = isYes(value);
    } else if (nameEquals(attribute.name, "DflSelfRegister")) {
      link.selfRegister = isYes(value);
    } else if (nameEquals(attribute.name, "DflIncludeAllFiles")) {
      link.includeAllFiles = isYes(value);
    } else if (nameEquals(attribute.name, "DflFilterInclude")) {
      link.includeFilter = value;
    } else if (nameEquals(attribute.name, "DflFilterExclude")) {
      link.excludeFilter = value;
    }
  }
  // A top folder named "Data" becomes "<Data>", while "<Data>" stays as it is; a nested "Data"
  // keeps its plain name.
  const bool topFolder = openFolders_.empty();
  // A top folder is a path macro.
  if (topFolder && (name.IsEmpty() || name[0] != u'<')) name = CString::Formatted(u"<%s>", name);
  auto folder = std::make_shared<FolderNode>(name);
  // The number is read as signed, so "-1" sets all 32 bits.
  folder->setFlags(static_cast<uint32_t>(flags));
  // Without a "DynFileLk" attribute, whatever its value, the "Dfl" settings read above are
  // dropped.
  if (linked) folder->dynamicFileLink(true)->assign(link);

  bool attached = false;
  // A nested folder goes into the innermost open one. For a top folder the open action comes
  // before the feature, so an action's files do not end up in a feature that is open around it.
  if (!topFolder) {
    attached = openFolders_.back()->addChild(folder);
  } else if (!openCustomAction_) {
    attached = feature->addRootFolder(folder);
  } else {
    attached = openCustomAction_->addRootFolder(folder);
  }
  // A name that could lead out of its folder is refused by the tree.
  if (!attached) return false;
  // Pushed only once attached, so the stack holds just folders that are in a tree. The end of the
  // element pops it again.
  openFolders_.push_back(folder);
  return true;
}

// The file goes into the innermost open folder and is refused without one. The two attributes
// needed are only counted, so a missing "Name" reaches the tree as an empty name, and addChild()
// decides.
bool DefinitionReader::startFile(const XmlAttributes& attributes) {
  if (attributes.size() < 2 || openFolders_.empty()) return false;
  CString name;
  CString sourcePath;
  int32_t flags = 0;
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "Name")) {
      name = attribute.value;
    } else if (nameEquals(attribute.name, "Flags")) {
      flags = os::parseLong(attribute.value);
    } else if (nameEquals(attribute.name, "OrigPath")) {
      sourcePath = attribute.value;
    }
  }
  auto file = std::make_shared<FileNode>(name, sourcePath);
  file->setFlags(static_cast<uint32_t>(flags));
  return openFolders_.back()->addChild(file);
}

// Attributes apply in document order, which matters for the two that set the selection mode. With
// "installall" at "Yes" after "installMode", kInstallAll wins; the other way round, "installMode"
// does. An "installall" of "No" changes nothing. For "inigen", any value but "None" turns the
// settings file on.
bool DefinitionReader::startLanguageTemplate(const XmlAttributes& attributes) {
  if (attributes.size() < kMinTemplateAttributes) return false;
  auto entry = std::make_shared<LanguageTemplate>();
  for (const XmlAttribute& attribute : attributes) {
    const CString& value = attribute.value;
    if (nameEquals(attribute.name, "feature")) {
      entry->setFeature(value);
    } else if (nameEquals(attribute.name, "pattern")) {
      entry->setPattern(value);
    } else if (nameEquals(attribute.name, "inigen")) {
      entry->setGenerateSettingsFile(value != u"None");
    } else if (nameEquals(attribute.name, "ismain")) {
      entry->setMain(isYes(value));
    } else if (nameEquals(attribute.name, "installMode")) {
      entry->setSelectionMode(parseLanguageSelectionMode(value));
    } else if (nameEquals(attribute.name, "installall")) {
      if (isYes(value)) entry->setSelectionMode(kInstallAll);
    } else if (nameEquals(attribute.name, "instscript")) {
      entry->setInstallScript(value);
    } else if (nameEquals(attribute.name, "uninstscript")) {
      entry->setRemovalScript(value);
    }
  }
  target_.addLanguageTemplate(entry);
  return true;
}

// Makes an installer variable with one general user value for Windows and one for controllers. The
// count of three does not prove that "name" is among the attributes, so the name is tested after
// the loop.
bool DefinitionReader::startUserFolder(const XmlAttributes& attributes) {
  if (attributes.size() != kUserFolderAttributes) return false;
  auto variable = std::make_shared<InstallerVariable>();
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "name")) {
      variable->setName(attribute.value);
    } else if (nameEquals(attribute.name, "windef")) {
      variable->setValue(kPlatformWindows, kUserGeneral, attribute.value);
    } else if (nameEquals(attribute.name, "cntrldef")) {
      variable->setValue(kPlatformControllers, kUserGeneral, attribute.value);
    }
  }
  // A variable without a name could not be written back readably.
  if (variable->name().IsEmpty()) return false;
  target_.append(variable);
  return true;
}

// Only opens the banner; endElement() adds it to the target. A banner needs a base name, while its
// source path and link may stay empty.
bool DefinitionReader::startBanner(const XmlAttributes& attributes) {
  if (attributes.size() < kMinBannerAttributes) return false;
  auto banner = std::make_shared<BannerScreenElement>();
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "OrigPath")) {
      banner->setSourcePath(attribute.value);
    } else if (nameEquals(attribute.name, "BaseName")) {
      banner->setBaseName(attribute.value);
    } else if (nameEquals(attribute.name, "Link")) {
      banner->setLink(attribute.value);
    }
  }
  if (banner->baseName().IsEmpty()) return false;
  openBanner_ = banner;
  return true;
}

// Sets one screen format of the open banner. Screen "IC", Available "Yes" and Format "Bmp" make
// kScreenIC available as a bitmap. Any format but "Jpeg" counts as a bitmap, but a missing
// "Format" does not. A missing "Screen" means kScreenQVGA, whereas an unknown one gives
// kScreenPPCWide.
bool DefinitionReader::startBannerScreen(const XmlAttributes& attributes) {
  if (!openBanner_ || attributes.size() < kMinBannerScreenAttributes) return false;
  int32_t format = kScreenQVGA;
  bool available = false;
  bool bitmap = false;
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "Screen")) {
      format = parseScreenName(attribute.value);
    } else if (nameEquals(attribute.name, "Available")) {
      available = isYes(attribute.value);
    } else if (nameEquals(attribute.name, "Format")) {
      bitmap = attribute.value != u"Jpeg";
    }
  }
  openBanner_->setFormatAvailable(format, available);
  openBanner_->setBitmap(format, bitmap);
  return true;
}

// The configuration is added only after all of it was read, so a refused one leaves the target's
// list unchanged.
bool DefinitionReader::startBuildConfiguration(const XmlAttributes& attributes) {
  auto configuration = std::make_shared<InstallerInfoEx>();
  if (!readBuildConfiguration(attributes, *configuration)) return false;
  target_.addBuildConfiguration(configuration);
  return true;
}

// Creates the platforms named by the mask and stores the mask as a setting. A text of "-1" becomes
// 511, the bits 0 to 8, so the setting holds "511" and not "-1". Text that gives 0 creates no
// platform and stores "0".
void DefinitionReader::readAvailablePlatforms(const CString& text) {
  int32_t mask = os::parseLong(text);
  if (mask == kAllPlatformsMask) mask = kEveryPlatformBits;
  for (int32_t id = 0; id < kConcretePlatformCount; ++id) {
    if ((mask & platformMask(id)) != 0) target_.getOrCreatePlatform(id);
  }
  target_.projectSettings().set(kSettingAvailablePlatforms, CString::Formatted(u"%d", mask));
}

// Pages do not nest: a second one is refused while the first is open. The page reader gets a plain
// pointer, so openPage_ has to keep the page alive while its layout is read.
bool DefinitionReader::startCustomPage(const XmlAttributes& attributes) {
  if (openPage_) return false;
  auto page = std::make_shared<CustomPageRecord>();
  if (!page->readXml(attributes)) return false;
  openPage_ = page;
  customPageReader_->setPage(page.get());
  return true;
}

}  // namespace zet::model

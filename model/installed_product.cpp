/*
 * Writes the installed-product record as XML and reads it back. writeXml walks the record in a
 * fixed order and leaves the items of a feature to shared section writers. load empties the
 * record's lists, then lets the XML parser call InstalledLogReader, which fills the record's
 * private members directly. Between the start and end of a Feature element the reader builds a
 * separate node, with its own folder stack and registry target, and files it in the record only at
 * the end tag. A reader callback returns false to refuse the document.
 */
#include "model/installed_product.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "core/format_text.h"
#include "model/data_stream.h"
#include "model/feature_attributes.h"
#include "model/feature_sections.h"
#include "model/installer_variable_xml.h"
#include "model/platform_id.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"
#include "os/wide_text.h"

namespace zet::model {
namespace {

constexpr char16_t kDefaultInstallerVersion[] = u"5.1";
constexpr char16_t kDefaultMinAutoVersion[] = u"3.0";

void writeTextElement(XmlWriter& writer, const char* name, const CString& text) {
  writer.openElement(name);
  writer.text(text);
  writer.closeElement(name);
}

void writeNarrowElement(XmlWriter& writer, const char* name, const std::string& text) {
  writer.openElement(name);
  writer.textNarrow(text.c_str());
  writer.closeElement(name);
}

void writeYesNoElement(XmlWriter& writer, const char* name, bool value) {
  writeNarrowElement(writer, name, value ? "Yes" : "No");
}

// Writes the children inside their parent's element, so the nesting alone carries the tree: folder
// A holding file b becomes File b within Folder A, and the reader rebuilds it with its stack of
// open folders.
void writeContentEntry(XmlWriter& writer, const FileSystemNode& node) {
  const char* element = node.isFile() ? "File" : "Folder";
  writer.openElement(element);
  writer.attribute("Name", node.name());
  // The signed form, as the definition writes flags and both readers parse them.
  writer.attributeNumber("Flags", static_cast<int32_t>(node.flags()));
  for (int i = 0; i < node.childCount(); ++i) writeContentEntry(writer, *node.childAt(i));
  writer.closeElement(element);
}

// Everything of the feature goes between its own tags, since the reader assigns items and registry
// entries to whichever feature is open. The attributes must be written before Content, the first
// child element.
void writeInstalledFeature(XmlWriter& writer, const FeatureNode& feature) {
  writer.openElement("Feature");
  writeFeatureAttributes(writer, feature, false);
  writer.openElement("Content");
  for (int i = 0; i < feature.rootFolderCount(); ++i) writeContentEntry(writer, *feature.rootFolderAt(i));
  writer.closeElement("Content");
  writeShortcuts(writer, feature);
  feature.registry()->writeXml(writer);
  writeEnvironmentVars(writer, feature);
  writeFileAssociations(writer, feature);
  writeFeatureScripts(writer, feature);
  writeInternetInformationServices(writer, feature);
  writeFirewallRules(writer, feature);
  writer.closeElement("Feature");
}

// An empty text is an empty version, so that a record without a program
// version reads back as it was written; other text that is no version
// stands for the oldest installer that wrote these logs.
core::Version readVersionText(const CString& text) {
  core::Version version;
  if (!text.IsEmpty() && !version.parse(text)) version.parse(kDefaultInstallerVersion);
  return version;
}

// The elements the writer puts into a log once at most. A second one would
// silently replace the first (the installation folder, the program's
// name): such a log is damaged, not read "last one wins".
constexpr const char* kSingleElements[] = {
    "data", "InstallerInfo", "Versions", "Installer", "MinAuto", "Capabilities", "InstalledProgramName",
    "InstalledProgramVersion", "InstalledProgramPlatform", "InstalledProgramDailyBuild",
    "InstalledProgramRevisionNumber", "InstalledProgramVolumeInfo", "Owner", "InstalledForAllUsers",
    "InstallationTargetDir", "Language", "LocaleId", "Name", "Eula", "Features", "PendingRegistrations",
    "InstallerVariables"};
constexpr std::size_t kSingleElementCount = std::size(kSingleElements);

}  // namespace

// Reads "InstalledLog.xml" into the record. Names are matched wherever they
// stand; only folders, files, associations and extensions check their nesting.
class InstalledLogReader : public XmlHandler {
 public:
  // Registry entries go to the product's own tree until a feature starts. The pointer is a plain
  // one, so the record must keep the same registry object while the reader is in use;
  // InstalledProduct::clear would replace it.
  InstalledLogReader(InstalledProduct& record, const InstallerVariableList* known, bool textsLeftOut)
      : record_(record), registryReader_(record.registry_.get()), variableReader_(record, known, textsLeftOut) {}

  bool skipsText(const XmlNameRange& name, const XmlAttributes& attributes) override {
    return variableReader_.skipsText(name, attributes);
  }

  // Tries the names in turn and ends with the registry reader, which also receives names without a
  // branch of their own, such as data. Elements of installer variables have no branch here because
  // takeElement handles them.
  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) override {
    if (isRepeatedSingleElement(name)) return false;
    if (nameEquals(name, "Installer")) {
      record_.installerVersion_ = readVersionText(text);
    } else if (nameEquals(name, "MinAuto")) {
      record_.minAutoVersion_ = readVersionText(text);
    } else if (nameEquals(name, "InstalledProgramVersion")) {
      record_.programVersion_ = readVersionText(text);
    } else if (nameEquals(name, "Capabilities")) {
      // The log's own number is kept here, although writeXml puts kOwnCapabilities into every log.
      // A log without this element leaves the 0 set by startLoad.
      record_.capabilities_ = static_cast<uint32_t>(os::parseInteger(text, nullptr, 10));
    } else if (nameEquals(name, "InstalledProgramName")) {
      record_.programName_ = text;
    } else if (nameEquals(name, "Owner")) {
      record_.owner_ = text;
    } else if (nameEquals(name, "InstalledProgramVolumeInfo")) {
      record_.volumeInfo_ = text;
    } else if (nameEquals(name, "InstallationTargetDir")) {
      record_.targetFolder_ = text;
    } else if (nameEquals(name, "InstalledProgramPlatform")) {
      record_.platform_ = parsePlatform(text);
    } else if (nameEquals(name, "InstalledProgramDailyBuild")) {
      record_.dailyBuild_ = core::compareNoCase(text, u"Yes") == 0;
    } else if (nameEquals(name, "InstalledProgramRevisionNumber")) {
      core::Version revision;
      // Unlike the versions above, a text that does not parse leaves the present revision
      // unchanged.
      if (revision.parse(text)) record_.revisionNumber_ = revision;
    } else if (nameEquals(name, "InstalledForAllUsers")) {
      record_.installedForAllUsers_ = text == u"Yes";
    } else if (nameEquals(name, "LocaleId")) {
      // Held until the Name element, which sets both together; the writer therefore puts LocaleId
      // first. With 1031 followed by Deutsch the record gets language 1031, Deutsch; a Name with
      // no LocaleId before it gets id 0.
      localeId_ = os::parseLong(text);
    } else if (nameEquals(name, "Name")) {
      record_.setLanguage(static_cast<uint16_t>(localeId_), text);
    } else if (nameEquals(name, "Eula")) {
      readEula(attributes, text);
    } else if (nameEquals(name, "Feature")) {
      XmlAttributes own = attributes;
      return startFeature(own);
    } else if (nameEquals(name, "Folder")) {
      return startFolder(attributes);
    } else if (nameEquals(name, "File")) {
      return startFile(attributes);
    } else if (isFeatureItemElement(name)) {
      return feature_ && readFeatureItem(name, attributes, *feature_);
    } else if (FileAssociationReader::isOwnElement(name)) {
      if (nameEquals(name, "FileAssociation") && !feature_) return false;
      return associationReader_.startElement(name, attributes);
    } else if (nameEquals(name, "PendingPath")) {
      record_.pendingPaths_.push_back(text);
    } else {
      if (!registryReader_.startElement(name, attributes, text)) return false;
      if (IisSectionReader::isOwnElement(name)) return iisReader_.startElement(name, attributes, feature_.get());
    }
    return true;
  }

  // A feature's description and a variable's value are taken rather than copied.
  bool takeElement(const XmlNameRange& name, XmlAttributes& attributes, CString& text) override {
    if (nameEquals(name, "Feature")) return startFeature(attributes);
    if (InstallerVariableReader::isOwnElement(name)) {
      // The repeat check marks the name as seen, so it must run once per element: this branch does
      // not go on to startElement, where a second check would refuse the first occurrence.
      return !isRepeatedSingleElement(name) && variableReader_.startElement(name, attributes, std::move(text));
    }
    return startElement(name, attributes, text);
  }
  bool keepsInUtf8(const XmlNameRange& element, const XmlNameRange& attribute) const override {
    return isFeatureDescription(element, attribute);
  }

  bool endElement(const XmlNameRange& name) override {
    if (nameEquals(name, "Feature")) {
      if (!feature_) return false;
      record_.addFeature(feature_);
      feature_.reset();
      // Without this, the product's own registry entries, which follow the features in the log,
      // would land in the last feature.
      registryReader_.setTarget(record_.registry_.get());
      return true;
    }
    if (nameEquals(name, "Folder")) {
      if (openFolders_.empty()) return false;
      openFolders_.pop_back();
      return true;
    }
    if (nameEquals(name, "FileAssociation") || nameEquals(name, "FileExtension")) {
      return associationReader_.endElement(name, feature_.get());
    }
    if (nameEquals(name, "InstallerVariable")) return variableReader_.endElement(name);
    if (!registryReader_.endElement(name)) return false;
    return iisReader_.endElement(name, feature_.get());
  }

 private:
  // Has a side effect: the first call for a listed name sets its flag and returns false, the next
  // returns true. A first Owner passes and a second one refuses the log. Names outside the table
  // may repeat.
  bool isRepeatedSingleElement(const XmlNameRange& name) {
    for (std::size_t i = 0; i < kSingleElementCount; ++i) {
      if (!nameEquals(name, kSingleElements[i])) continue;
      if (seenSingle_[i]) return true;
      seenSingle_[i] = true;
      return false;
    }
    return false;
  }

  // An agreement with fewer than two attributes or without a digest is passed over without failing
  // the load, and the record keeps the agreement it had.
  void readEula(const XmlAttributes& attributes, const CString& text) {
    if (attributes.size() < 2) return;
    CString digest;
    int32_t localeId = 0;
    for (const XmlAttribute& attribute : attributes) {
      if (nameEquals(attribute.name, "Digest")) {
        digest = attribute.value;
      } else if (nameEquals(attribute.name, "LocaleId")) {
        localeId = os::parseLong(attribute.value);
      }
    }
    if (digest.IsEmpty()) return;
    auto eula = std::make_shared<FeatureNode>();
    eula->setName(text);
    eula->setDigest(digest);
    eula->setLocaleId(static_cast<uint16_t>(localeId));
    record_.eula_ = eula;
  }

  // Starts with no open folder, so the first Folder inside becomes a root folder. From here until
  // the end tag, registry entries go to this feature's own tree.
  bool startFeature(XmlAttributes& attributes) {
    openFolders_.clear();
    feature_ = std::make_shared<FeatureNode>();
    if (!readFeatureAttributes(attributes, *feature_)) return false;
    registryReader_.setTarget(feature_->registry().get());
    return true;
  }

  // Name and flags of a folder or file entry.
  static void readEntry(const XmlAttributes& attributes, CString& name, uint32_t& flags) {
    for (const XmlAttribute& attribute : attributes) {
      if (nameEquals(attribute.name, "Name")) {
        name = attribute.value;
      } else if (nameEquals(attribute.name, "Flags")) {
        // The writer stored the signed form, so 0x80000000 arrives as -2147483648 and the cast
        // gives the same bits back.
        flags = static_cast<uint32_t>(os::parseLong(attribute.value));
      }
    }
  }

  // With Folder A holding Folder B, A finds the stack empty and becomes a root folder of the
  // feature, then B is added to A, the last on the stack.
  bool startFolder(const XmlAttributes& attributes) {
    if (attributes.empty() || !feature_) return false;
    CString name;
    uint32_t flags = 0;
    readEntry(attributes, name, flags);
    auto folder = std::make_shared<FolderNode>(name);
    folder->setFlags(flags);
    // The tree refuses a name that could lead out of its folder.
    const bool added = openFolders_.empty() ? feature_->addRootFolder(folder) : openFolders_.back()->addChild(folder);
    if (!added) return false;
    // Pushed only once the tree has accepted it; endElement pops it, so the back is the innermost
    // folder still open.
    openFolders_.push_back(folder);
    return true;
  }

  bool startFile(const XmlAttributes& attributes) {
    if (attributes.empty() || openFolders_.empty()) return false;
    CString name;
    uint32_t flags = 0;
    readEntry(attributes, name, flags);
    auto file = std::make_shared<FileNode>(name);
    file->setFlags(flags);
    return openFolders_.back()->addChild(file);
  }

  InstalledProduct& record_;
  std::array<bool, kSingleElementCount> seenSingle_{};
  std::shared_ptr<FeatureNode> feature_;
  std::vector<std::shared_ptr<FolderNode>> openFolders_;
  FileAssociationReader associationReader_;
  int32_t localeId_ = 0;
  // Registry elements outside a feature belong to the product itself.
  RegistryXmlHandler registryReader_;
  InstallerVariableReader variableReader_;
  IisSectionReader iisReader_;
};

// The plain members have no initializers, and load and writeXml use registry_ without a check, so
// clear must run before anything else.
InstalledProduct::InstalledProduct() { clear(); }

InstalledProduct::~InstalledProduct() = default;

std::shared_ptr<FeatureNode> InstalledProduct::findFeature(const CString& name) const {
  const auto found = featuresByName_.find(name);
  return found == featuresByName_.end() ? nullptr : found->second;
}

void InstalledProduct::setLanguage(uint16_t id, const CString& name) {
  languageId_ = id;
  languageName_ = name;
}

void InstalledProduct::setDefaultInstallerVersions() {
  installerVersion_ = core::Version::fromText(kDefaultInstallerVersion);
  minAutoVersion_ = core::Version::fromText(kDefaultMinAutoVersion);
}

// Keeps the list, which holds the order, and the name map in step. A replaced feature loses its
// place: with A and B recorded, adding a new A gives B, A. Adding the very same node again just
// moves it to the end.
void InstalledProduct::addFeature(const std::shared_ptr<FeatureNode>& feature) {
  if (!feature) return;
  const auto found = featuresByName_.find(feature->name());
  if (found != featuresByName_.end()) {
    // A copy: the removal destroys the map's own pointer.
    const std::shared_ptr<FeatureNode> previous = found->second;
    removeFeature(previous);
  }
  features_.push_back(feature);
  featuresByName_[feature->name()] = feature;
}

void InstalledProduct::removeFeature(const std::shared_ptr<FeatureNode>& feature) {
  if (!feature) return;
  const auto named = featuresByName_.find(feature->name());
  // The map entry goes only if it points to this node, so removing an unrecorded namesake leaves
  // the recorded feature findable. The lookup uses the current name, so a feature must not be
  // renamed while it is recorded.
  if (named != featuresByName_.end() && named->second == feature) featuresByName_.erase(named);
  const auto listed = std::find(features_.begin(), features_.end(), feature);
  if (listed != features_.end()) features_.erase(listed);
}

void InstalledProduct::removePendingPath(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= pendingPaths_.size()) return;
  // Later paths move down by one: after removing index 0 of three, the former index 1 is index 0,
  // so a loop that removes must not advance past it.
  pendingPaths_.erase(pendingPaths_.begin() + index);
}

bool InstalledProduct::recordRegistryValue(RegistryRootHandle rootKey, const RegistryValue& value) {
  const int rootIndex = registryRootIndex(rootKey);
  if (rootIndex == kNoRegistryRoot) return false;
  const RegistryKey* owner = value.parent();
  const CString keyPath = owner != nullptr ? owner->getFullPath() : CString();
  const std::shared_ptr<RegistryItem> key =
      keyPath.IsEmpty() ? registry_->root(rootIndex) : registry_->findItem(rootIndex, keyPath);
  // The tree gets a clone, not the caller's node. A key that is not recorded still counts as
  // success.
  if (key && !key->isValue()) key->addChild(value.clone(false));
  return true;
}

void InstalledProduct::clear() {
  programName_.Empty();
  platform_ = kPlatformUnknown;
  targetFolder_.Empty();
  setDefaultInstallerVersions();
  capabilities_ = kOwnCapabilities;
  programVersion_ = core::Version();
  dailyBuild_ = false;
  revisionNumber_ = core::Version();
  volumeInfo_.Empty();
  features_.clear();
  featuresByName_.clear();
  // A new tree rather than an emptied one: whoever got the old one from getRegistry keeps it
  // unchanged. startLoad instead empties the existing tree in place.
  registry_ = std::make_shared<RegistryRoots>();
  languageId_ = 0;
  languageName_.Empty();
  eula_.reset();
  owner_.Empty();
  installedForAllUsers_ = false;
  pendingPaths_.clear();
}

void InstalledProduct::writeXml(std::vector<uint8_t>& output) const {
  output.clear();
  MemoryStream stream(output);
  writeXml(stream);
}

bool InstalledProduct::writeXml(DataStream& stream) const {
  XmlWriter writer(&stream, true);
  writer.openElement("data");

  writer.openElement("InstallerInfo");
  writer.openElement("Versions");
  writeTextElement(writer, "Installer", installerVersion_.toString());
  writeTextElement(writer, "MinAuto", minAutoVersion_.toString());
  writer.closeElement("Versions");
  writeNarrowElement(writer, "Capabilities", std::to_string(kOwnCapabilities));
  writer.closeElement("InstallerInfo");

  writeTextElement(writer, "InstalledProgramName", programName_);
  writeTextElement(writer, "InstalledProgramVersion", programVersion_.toString());
  writeTextElement(writer, "InstalledProgramPlatform", platformName(platform_, false));
  writeYesNoElement(writer, "InstalledProgramDailyBuild", dailyBuild_);
  // A zero revision is left out, so loading such a log keeps the revision the record already had.
  if (revisionNumber_.isNonZero()) writeTextElement(writer, "InstalledProgramRevisionNumber", revisionNumber_.toString());
  writeTextElement(writer, "InstalledProgramVolumeInfo", volumeInfo_);
  writeTextElement(writer, "Owner", owner_);
  writeYesNoElement(writer, "InstalledForAllUsers", installedForAllUsers_);
  writeTextElement(writer, "InstallationTargetDir", targetFolder_);

  writer.openElement("Language");
  writeNarrowElement(writer, "LocaleId", std::to_string(languageId_));
  writeTextElement(writer, "Name", languageName_);
  writer.closeElement("Language");

  if (eula_) {
    writer.openElement("Eula");
    writer.attribute("Digest", eula_->digest());
    writer.attributeNumber("LocaleId", eula_->localeId());
    writer.text(eula_->fullName());
    writer.closeElement("Eula");
  }

  writer.openElement("Features");
  for (const auto& feature : features_) writeInstalledFeature(writer, *feature);
  writer.closeElement("Features");

  registry_->writeXml(writer);

  writer.openElement("PendingRegistrations");
  for (const CString& path : pendingPaths_) writeTextElement(writer, "PendingPath", path);
  writer.closeElement("PendingRegistrations");

  writeInstallerVariables(writer, *this, true);
  writer.closeElement("data");
  // Flushed before the check, so that a failure to write out the remaining bytes counts too.
  writer.flush();
  return !writer.hasFailed();
}

bool InstalledProduct::load(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  startLoad();
  InstalledLogReader reader(*this, nullptr, false);
  return parseXmlBuffer(bytes.data(), bytes.size(), reader);
}

bool InstalledProduct::load(std::vector<uint8_t>&& bytes, const InstallerVariableList* known, bool textsLeftOut) {
  // The bytes move into a local that outlives the parse, since the reader is given only a pointer
  // to them, and are freed on return. The caller's buffer is empty afterwards even when the load
  // fails.
  std::vector<uint8_t> document = std::move(bytes);
  bytes.clear();
  if (document.empty()) return false;
  startLoad();
  InstalledLogReader reader(*this, known, textsLeftOut);
  XmlReader xml;
  return xml.setDisposableInput(document.data(), document.size()) && xml.parse(reader);
}

void InstalledProduct::startLoad() {
  features_.clear();
  featuresByName_.clear();
  pendingPaths_.clear();
  // Qualified, because a plain clear() would run this class's own version, which resets the other
  // members and leaves the variables alone.
  InstallerVariableList::clear();
  // Zero, not kOwnCapabilities, so that a log that names no capabilities is told apart.
  capabilities_ = 0;
  // Reading the same log twice must not record its registry entries twice.
  for (int i = 0; i < kRegistryRootCount; ++i) registry_->root(i)->clearChildren();
}

}  // namespace zet::model

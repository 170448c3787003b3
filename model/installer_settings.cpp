/*
 * Turns the settings object into an XML document and back, and moves that document to and from a
 * file. Writing puts the members into memory in a fixed element order. Reading feeds each element
 * to a handler that assigns straight into the settings object, so nothing is rolled back when a
 * later element is refused. The settings object is itself the variable list, and the handler
 * therefore passes variable elements to a reader that fills the same object. Elements the handler
 * does not know are accepted and ignored.
 */
#include "model/installer_settings.h"

#include <string>

#include "model/data_stream.h"
#include "model/installer_variable_xml.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"
#include "os/wide_text.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::model {
namespace {

bool isYes(const CString& value) { return value == u"Yes"; }
// "yes" counts here but not for isYes: the "Destination" flags need the exact spelling, while
// "Misc" and "FullBackup" take any case.
bool isYesIgnoringCase(const CString& value) { return value.CompareNoCase(u"Yes") == 0; }

void writeNumberText(XmlWriter& writer, const char* name, int64_t value) {
  writer.openElement(name);
  writer.textNarrow(std::to_string(value).c_str());
  writer.closeElement(name);
}

// Lives for one parse and holds the settings by reference. Its variable reader writes to the same
// object and is given no known variables, so each value's text is stored as read.
class SettingsDocumentHandler : public XmlHandler {
 public:
  explicit SettingsDocumentHandler(InstallerSettings& settings) : settings_(settings), variables_(settings) {}

  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) override {
    // Only the settings' own root makes a document settings: another
    // document of the system (an installed log) is refused, not read as
    // settings with every default.
    if (nameEquals(name, "AdministrativeData")) sawElement_ = true;
    // These elements depend on each other across calls: a "Definition" belongs to the variable
    // opened before it, so the reader must see them all and may refuse one.
    if (InstallerVariableReader::isOwnElement(name)) return variables_.startElement(name, attributes, text);
    if (nameEquals(name, "Language")) {
      // The cast keeps the low 16 bits, the width of a language id; 1033 passes unchanged.
      settings_.setLanguage(static_cast<uint16_t>(os::parseLong(text)));
    } else if (nameEquals(name, "Feature")) {
      settings_.addFeature(text);
    } else if (nameEquals(name, "Destination")) {
      return readDestination(attributes);
    } else if (nameEquals(name, "Misc")) {
      readMisc(attributes);
    } else if (nameEquals(name, "FullBackup")) {
      readFullBackup(attributes);
    } else if (nameEquals(name, "RebootInfo")) {
      return readRebootInfo(attributes);
    }
    return true;
  }

  bool endElement(const XmlNameRange& name) override {
    // Only the end of a variable matters to the reader, which then adds it to the settings; other
    // ends are accepted here.
    return !nameEquals(name, "InstallerVariable") || variables_.endElement(name);
  }

  bool sawElement() const { return sawElement_; }

 private:
  bool readDestination(const XmlAttributes& attributes) {
    // The writer puts five attributes here and three are enough; those absent are assigned too,
    // with the defaults of the locals below.
    if (attributes.size() < 3) return false;
    CString targetFolder;
    bool wipe = false;
    bool forAnyone = false;
    bool tethered = false;
    int32_t platform = kPlatformUnknown;
    for (const XmlAttribute& attribute : attributes) {
      if (nameEquals(attribute.name, "TargetDir")) {
        targetFolder = attribute.value;
      } else if (nameEquals(attribute.name, "WipeOldInst")) {
        wipe = isYes(attribute.value);
      } else if (nameEquals(attribute.name, "IsForAnyone")) {
        forAnyone = isYes(attribute.value);
      } else if (nameEquals(attribute.name, "IsTethered")) {
        tethered = isYes(attribute.value);
      } else if (nameEquals(attribute.name, "TargetPlatform")) {
        platform = parsePlatform(attribute.value);
      }
    }
    settings_.setTargetFolder(targetFolder);
    settings_.setWipeOldInstallation(wipe);
    settings_.setForAnyone(forAnyone);
    settings_.setTethered(tethered);
    settings_.setTargetPlatform(platform);
    return true;
  }

  void readMisc(const XmlAttributes& attributes) {
    // Online features are on unless the attribute says otherwise, as in a new settings object; a
    // "Misc" without attributes is accepted.
    bool useOnline = true;
    bool revert = false;
    for (const XmlAttribute& attribute : attributes) {
      if (nameEquals(attribute.name, "UseOnlineFeature")) {
        useOnline = isYesIgnoringCase(attribute.value);
      } else if (nameEquals(attribute.name, "RevertToPreviousRevision")) {
        revert = isYesIgnoringCase(attribute.value);
      }
    }
    settings_.setUseOnlineFeatures(useOnline);
    settings_.setRevertToPreviousRevision(revert);
  }

  void readFullBackup(const XmlAttributes& attributes) {
    bool restore = false;
    CString path;
    for (const XmlAttribute& attribute : attributes) {
      if (nameEquals(attribute.name, "Restore")) {
        restore = isYesIgnoringCase(attribute.value);
      } else if (nameEquals(attribute.name, "Path")) {
        path = attribute.value;
      }
    }
    settings_.setFullBackup(restore, path);
  }

  bool readRebootInfo(const XmlAttributes& attributes) {
    if (attributes.empty()) return false;
    // Zero differs from kSettingsRevision (40), so an element without "Revision" is refused just
    // like one of another revision.
    int32_t revision = 0;
    int32_t wizardMode = 1;
    int32_t startingPage = 2;
    int32_t platform = kPlatformUnknown;
    for (const XmlAttribute& attribute : attributes) {
      if (nameEquals(attribute.name, "Revision")) {
        revision = os::parseLong(attribute.value);
      } else if (nameEquals(attribute.name, "WizardMode")) {
        wizardMode = os::parseLong(attribute.value);
      } else if (nameEquals(attribute.name, "StartingPage")) {
        startingPage = os::parseLong(attribute.value);
      } else if (nameEquals(attribute.name, "TargetPlatform")) {
        platform = parsePlatform(attribute.value);
      }
    }
    // Checked before anything of this element is stored, though language, features and destination
    // read earlier stay assigned.
    if (revision != kSettingsRevision) return false;
    settings_.setRebootInfo(wizardMode, startingPage);
    // The platform that "Destination" named wins; this one only fills a gap.
    if (platform != kPlatformUnknown && settings_.getTargetPlatform() == kPlatformUnknown) {
      // Relies on "Destination" having been read already, as writeXml orders them: read later, it
      // would assign its own platform over this one.
      settings_.setTargetPlatform(platform);
    }
    return true;
  }

  InstallerSettings& settings_;
  InstallerVariableReader variables_;
  bool sawElement_ = false;
};

}  // namespace

// The names written here are the ones SettingsDocumentHandler looks up, so a change on one side
// needs the same change on the other.
bool InstallerSettings::writeXml(std::vector<uint8_t>& bytes) const {
  bytes.clear();
  MemoryStream stream(bytes);
  XmlWriter writer(&stream, true);
  writer.openElement("AdministrativeData");
  writeNumberText(writer, "Language", language_);

  writer.openElement("Destination");
  writer.attributeYesNo("IsTethered", tethered_);
  writer.attribute("TargetPlatform", platformName(targetPlatform_, false));
  writer.attribute("TargetDir", targetFolder_);
  writer.attributeYesNo("WipeOldInst", wipeOldInstallation_);
  writer.attributeYesNo("IsForAnyone", forAnyone_);
  writer.closeElement("Destination");

  writer.openElement("Misc");
  writer.attributeYesNo("UseOnlineFeature", useOnlineFeatures_);
  writer.attributeYesNo("RevertToPreviousRevision", revertToPreviousRevision_);
  writer.closeElement("Misc");

  writer.openElement("FeaturesToInstall");
  for (const CString& feature : features_) {
    writer.openElement("Feature");
    writer.text(feature);
    writer.closeElement("Feature");
  }
  writer.closeElement("FeaturesToInstall");

  writeInstallerVariables(writer, *this);

  writer.openElement("FullBackup");
  writer.attributeYesNo("Restore", restoreFullBackup_);
  writer.attribute("Path", fullBackupPath_);
  writer.closeElement("FullBackup");

  writer.openElement("RebootInfo");
  writer.attributeNumber("Revision", kSettingsRevision);
  writer.attributeNumber("WizardMode", wizardMode_);
  writer.attributeNumber("StartingPage", startingPage_);
  writer.closeElement("RebootInfo");

  writer.closeElement("AdministrativeData");
  writer.flush();
  // Asked after the flush, so that a failure while the last output is passed on counts too.
  return !writer.hasFailed();
}

bool InstallerSettings::saveToFile(const CString& path) const {
  std::vector<uint8_t> bytes;
  // The document is complete in memory before the file is touched, so a failure to build it leaves
  // an existing file alone.
  if (!writeXml(bytes)) return false;
  if (!platform::writeBufferToFile(services_, bytes, path)) return false;
  services_.setFileForEveryone(path);
  return true;
}

bool InstallerSettings::parse(const std::vector<uint8_t>& bytes) {
  SettingsDocumentHandler handler(*this);
  // A document cut short after its declaration, or another document,
  // would otherwise pass as settings with every default.
  return parseXmlBuffer(bytes.data(), bytes.size(), handler) && handler.sawElement();
}

bool InstallerSettings::loadFromFile(const CString& path, bool& corrupt) {
  corrupt = false;
  std::vector<uint8_t> bytes;
  if (!platform::readFileToBuffer(services_, bytes, path)) return false;
  // After a refusal the object may hold part of the document, so a caller cannot count on its
  // members still having their earlier values.
  if (!parse(bytes)) {
    corrupt = true;
    return false;
  }
  return true;
}

CString previousSettingsPath(const SettingsInstallerContext& installer) {
  return platform::combinePath(installer.getInstallerDataFolder(), u"PreviousSettings.xml");
}

}  // namespace zet::model

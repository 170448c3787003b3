/*
 * Converts installer records between stored bytes and model objects. Loading tells a fixed 12-byte
 * binary form from XML by size alone, and passes XML through a handler to the shared configuration
 * reader. A build configuration carries the same three attributes plus its own, so its reader and
 * writer call the configuration ones for the common part. The readers gather values in locals that
 * start at defaults, so an absent attribute resets its field instead of keeping an older value.
 */
#include "model/installer_info.h"

#include "core/format_text.h"
#include "core/log.h"
#include "model/data_stream.h"

namespace zet::model {
namespace {

// Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int. Bytes 01 02 00 00 give 1 + 2 * 256 = 513.
int32_t readLittleEndian32(const uint8_t* bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

bool equalsNoCase(const CString& text, const char16_t* word) { return core::compareNoCase(text, word) == 0; }

class InstallerConfigurationHandler : public XmlHandler {
 public:
  explicit InstallerConfigurationHandler(InstallerInfo& target) : target_(target) {}

  // The element's name is not looked at, so each element of the document must carry the
  // configuration; with several, the last one read wins.
  bool startElement(const XmlNameRange&, const XmlAttributes& attributes, const CString&) override {
    if (!readInstallerConfiguration(attributes, target_)) return false;
    read = true;
    return true;
  }
  bool endElement(const XmlNameRange&) override { return true; }

  bool read = false;

 private:
  InstallerInfo& target_;
};

}  // namespace

bool InstallerInfo::load(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  // XML with the three attributes a configuration needs cannot fit in 12 bytes, so the size is
  // enough to tell the forms apart.
  if (bytes.size() == kBinarySize) {
    installerKind_ = readLittleEndian32(&bytes[0]);
    installerPlatform_ = readLittleEndian32(&bytes[4]);
    // The binary form holds one platform id while the record holds a mask, hence the conversion.
    targetPlatforms_ = platformMask(readLittleEndian32(&bytes[8]));
    return true;
  }
  InstallerConfigurationHandler handler(*this);
  // Bytes without any element would parse as an empty document; a record
  // cut short must not pass as one with the defaults.
  if (!parseXmlBuffer(bytes.data(), bytes.size(), handler) || !handler.read) {
    core::logNarrow("Installer information of %u bytes refused", static_cast<unsigned>(bytes.size()));
    return false;
  }
  return true;
}

void InstallerInfo::save(std::vector<uint8_t>& bytes) const {
  bytes.clear();
  MemoryStream stream(bytes);
  XmlWriter writer(&stream, true);
  writeInstallerConfiguration(writer, *this);
  writer.flush();
}

void writeInstallerConfigurationAttributes(XmlWriter& writer, const InstallerInfo& record) {
  writer.attribute("InstallerType", installerKindName(record.installerKind()));
  writer.attribute("InstallerPlat", installerPlatformName(record.installerPlatform()));
  writer.attribute("TargetPlatMask", platformMaskText(record.targetPlatforms()));
}

void writeInstallerConfiguration(XmlWriter& writer, const InstallerInfo& record) {
  writer.openElement("InstallerConfiguration");
  writeInstallerConfigurationAttributes(writer, record);
  writer.closeElement("InstallerConfiguration");
}

bool readInstallerConfiguration(const XmlAttributes& attributes, InstallerInfo& record) {
  // Only the number is checked here; a missing name keeps its default and an unknown one is passed
  // over.
  if (attributes.size() < 3) return false;
  int32_t kind = kInstallerFull;
  int32_t platform = kInstallerPlatformPC;
  int32_t mask = kAllPlatformsMask;
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "InstallerType")) {
      kind = parseInstallerKind(attribute.value);
    } else if (nameEquals(attribute.name, "InstallerPlat")) {
      platform = parseInstallerPlatform(attribute.value);
    } else if (nameEquals(attribute.name, "TargetPlatMask")) {
      mask = parsePlatformMask(attribute.value);
    } else if (nameEquals(attribute.name, "TargetPlat")) {
      // "TargetPlat" names a single platform and is turned into a mask; beside a "TargetPlatMask",
      // the later attribute wins.
      mask = platformMask(parsePlatform(attribute.value));
    }
  }
  // Tested before the setters run, so a refused element leaves the record as it was.
  if (mask == 0) return false;
  record.setInstallerKind(kind);
  record.setInstallerPlatform(platform);
  record.setTargetPlatforms(mask);
  return true;
}

void writeBuildConfiguration(XmlWriter& writer, const InstallerInfoEx& record) {
  writer.openElement("BuildConfiguration");
  writer.attribute("Name", record.name());
  writeInstallerConfigurationAttributes(writer, record);
  if (!record.overriddenInstallerName().IsEmpty()) {
    writer.attribute("OverriddenInstallerName", record.overriddenInstallerName());
  }
  if (record.includesOnlineFeatures()) writer.attributeNarrow("IncludeOnlineFeatures", "Yes");
  // A mode other than the two tested below is written as "ByUser", the value the reader also falls
  // back to.
  const char* mode = "ByUser";
  if (record.redistInclMode() == kRedistAll) mode = "All";
  if (record.redistInclMode() == kRedistNone) mode = "None";
  writer.attributeNarrow("RedistInclMode", mode);
  writer.closeElement("BuildConfiguration");
}

bool readBuildConfiguration(const XmlAttributes& attributes, InstallerInfoEx& record) {
  if (attributes.size() < 4) return false;
  if (!readInstallerConfiguration(attributes, record)) return false;
  CString name;
  CString overriddenName;
  bool includeOnline = false;
  int32_t mode = kRedistByUser;
  for (const XmlAttribute& attribute : attributes) {
    const CString& value = attribute.value;
    if (nameEquals(attribute.name, "Name")) {
      name = value;
    } else if (nameEquals(attribute.name, "OverriddenInstallerName")) {
      overriddenName = value;
    } else if (nameEquals(attribute.name, "IncludeOnlineFeatures")) {
      // Presence alone counts, whatever the value: the writer leaves the attribute out when the
      // features are not included.
      includeOnline = true;
    } else if (nameEquals(attribute.name, "RedistInclMode")) {
      if (equalsNoCase(value, u"All")) {
        mode = kRedistAll;
      } else if (equalsNoCase(value, u"None")) {
        mode = kRedistNone;
      } else if (equalsNoCase(value, u"ByUser")) {
        mode = kRedistByUser;
      }
    }
  }
  if (name.IsEmpty()) return false;
  record.setName(name);
  record.setOverriddenInstallerName(overriddenName);
  record.setIncludeOnlineFeatures(includeOnline);
  record.setRedistInclMode(mode);
  return true;
}

}  // namespace zet::model

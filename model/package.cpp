/*
 * Moves a package's identity between its record, its XML attributes and the file name of its
 * payload. The reader gathers all values before it touches the target, and the writer leaves out
 * what the reader's defaults restore, so the two must change together. payloadName joins name,
 * version and digest into one flat file name and refuses an unsafe result with an empty text,
 * which redistPayloadPath passes on.
 */
#include "model/package.h"

#include <string>

#include "core/format_text.h"
#include "core/log.h"
#include "model/safe_file_name.h"
#include "os/wide_text.h"
#include "platform/path_functions.h"

namespace zet::model {
namespace {

int64_t parseDecimal64(const CString& text) { return os::parseInteger(text, nullptr, 10); }

void attributeNumber(XmlWriter& writer, const char* name, int64_t value) {
  writer.attributeNarrow(name, std::to_string(value).c_str());
}

}  // namespace

bool Package::assign(const Package& other) {
  const bool renamed = rename(other.name_);
  prompt_ = other.prompt_;
  fullInstall_ = other.fullInstall_;
  platforms_ = other.platforms_;
  requiredSpace_ = other.requiredSpace_;
  compressedSize_ = other.compressedSize_;
  url_ = other.url_;
  digest_ = other.digest_;
  timestamp_ = other.timestamp_;
  version_ = other.version_;
  return renamed;
}

bool matchesPackageFilter(int32_t filter, const Package& package) {
  switch (filter) {
    case 0:
      return true;
    // This is a test for equality: a mask that lacks even one bit of kAllPlatformsMask does not
    // pass.
    case 1:
      return package.platforms() == kAllPlatformsMask;
    default:
      return false;
  }
}

bool readPackageAttributes(const XmlAttributes& attributes, Package& target) {
  XmlAttributes own = attributes;
  // The copy is not const, so this call picks the overload that moves values out instead of
  // calling itself, and the caller's attributes stay whole.
  return readPackageAttributes(own, target);
}

bool readPackageAttributes(XmlAttributes& attributes, Package& target) {
  CString name;
  CString prompt;
  CString url;
  CString digest;
  CString version;
  // These are the values for absent attributes. The writer omits "Platforms" for a package that
  // runs everywhere, so this default must stay the full mask.
  int32_t platforms = kAllPlatformsMask;
  bool fullInstall = true;
  int64_t requiredSpace = 0;
  int64_t compressedSize = 0;
  int64_t timestamp = 0;
  // Unknown names are skipped, and when a name occurs twice the later value wins.
  for (XmlAttribute& attribute : attributes) {
    CString& value = attribute.value;
    if (nameEquals(attribute.name, "Name")) {
      name = std::move(value);
    } else if (nameEquals(attribute.name, "Prompt")) {
      prompt = std::move(value);
    } else if (nameEquals(attribute.name, "url")) {
      url = std::move(value);
    } else if (nameEquals(attribute.name, "Digest")) {
      digest = std::move(value);
    } else if (nameEquals(attribute.name, "Version")) {
      version = std::move(value);
    } else if (nameEquals(attribute.name, "Platforms")) {
      platforms = parsePlatformMask(value);
    } else if (nameEquals(attribute.name, "FullInst")) {
      // Only "No", in any case, clears the flag; any other text counts as a full installation.
      fullInstall = core::compareNoCase(value, u"No") != 0;
    } else if (nameEquals(attribute.name, "ReqSpace")) {
      requiredSpace = parseDecimal64(value);
    } else if (nameEquals(attribute.name, "compressed-size")) {
      compressedSize = parseDecimal64(value);
    } else if (nameEquals(attribute.name, "Timestamp")) {
      // Only the low 32 bits of the number are the seconds.
      timestamp = static_cast<uint32_t>(parseDecimal64(value));
    }
  }
  // The name goes first because it is the one step that can be refused. The attribute values have
  // already been moved out by then, so after a refusal the caller cannot read them again from the
  // same attributes.
  if (!target.rename(name)) return false;
  target.setPrompt(std::move(prompt));
  target.setPlatforms(platforms);
  target.setFullInstall(fullInstall);
  target.setRequiredSpace(requiredSpace);
  target.setCompressedSize(compressedSize);
  target.setUrl(std::move(url));
  target.setDigest(std::move(digest));
  target.setTimestamp(timestamp);
  target.setVersion(std::move(version));
  return true;
}

void writePackageAttributes(XmlWriter& writer, const Package& package, const CString& url, bool useFullName) {
  writer.attribute("Name", useFullName ? package.fullName() : package.name());
  writer.attribute("Prompt", package.prompt());
  if (package.platforms() != kAllPlatformsMask) writer.attribute("Platforms", platformMaskText(package.platforms()));
  writer.attributeNarrow("FullInst", package.isFullInstall() ? "Yes" : "No");
  attributeNumber(writer, "ReqSpace", package.requiredSpace());
  // Without a compressed size both the size and the link are left out, even when the caller gave a
  // url.
  if (package.compressedSize() != 0) {
    attributeNumber(writer, "compressed-size", package.compressedSize());
    if (!url.IsEmpty()) {
      CString link = url;
      link.Replace(u'\\', u'/');
      writer.attribute("url", link);
    }
  }
  writer.attribute("Digest", package.digest());
  attributeNumber(writer, "Timestamp", package.timestamp());
  writer.attribute("Version", package.version());
}

CString payloadName(const Package& package, bool useFullName) {
  CString name;
  if (useFullName && package.packageKind() == kPackageFeature) {
    name = package.fullName();
  } else if (package.packageKind() == kPackageRedistributable) {
    // A redistributable ignores useFullName and gets this prefix, which keeps its payload name
    // apart from that of a feature with the same name.
    name = u"ExtraData/Redist/" + package.name();
  } else {
    name = package.name();
  }
  // A redistributable "Run/Time" of version "1.2" with digest "abc" first becomes
  // "ExtraData/Redist/Run/Time_1.2_abc.lzma", then "ExtraData_Redist_Run_Time_1.2_abc.lzma". The
  // safety test has to come after this, on the finished name.
  name += u'_' + package.version() + u'_' + package.digest() + u".lzma";
  name.Replace(u'/', u'_');
  // Name, version and digest come from documents and bulletins.
  if (!isSafeFileName(name)) {
    core::logWide(u"Refused the package file name \"%s\"", name);
    return CString();
  }
  return name;
}

CString redistPayloadPath(const CString& baseFolder, const Package& package, bool useFullName) {
  CString name = payloadName(package, useFullName);
  // The empty name is handed on as an empty path, so callers can tell a refusal from a real
  // location.
  return name.IsEmpty() ? CString() : platform::combinePath(baseFolder, name);
}

}  // namespace zet::model

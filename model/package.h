// The identity of anything the installer downloads, stores or installs as
// one unit (a feature, a redistributable...): name, label, platforms,
// sizes, download link, digest, time stamp and version; with its XML
// attributes and the file name of its payload in the package cache.
#pragma once

#include <cstdint>
#include <utility>

#include "core/object_base.h"
#include "model/platform_id.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"
#include "os/cstring.h"

namespace zet::model {

enum PackageKind : int32_t {
  kPackageFeature = 0,
  kPackageRedistributable = 1,
  kPackageRequirementCheck = 2,
  kPackageCustomAction = 3,
};

class Package : public core::ObjectBase {
 public:
  virtual int32_t packageKind() const = 0;
  // The name setter every reader uses; a feature refuses a name a sibling has.
  virtual bool rename(const CString& name) {
    name_ = name;
    return true;
  }
  // The path of a feature from its top-most named ancestor; else the name.
  virtual CString fullName() const { return name_; }

  const CString& name() const { return name_; }
  // Stores the name without any test (rename is the guarded setter).
  bool setName(const CString& name) {
    name_ = name;
    return true;
  }
  const CString& prompt() const { return prompt_; }
  void setPrompt(CString prompt) { prompt_ = std::move(prompt); }
  // The label shown to the user: the prompt, else the name.
  const CString& displayName() const { return prompt_.IsEmpty() ? name_ : prompt_; }
  bool isFullInstall() const { return fullInstall_; }
  void setFullInstall(bool full) { fullInstall_ = full; }
  // -1: every platform.
  int32_t platforms() const { return platforms_; }
  void setPlatforms(int32_t mask) { platforms_ = mask; }
  int64_t requiredSpace() const { return requiredSpace_; }
  void setRequiredSpace(int64_t bytes) { requiredSpace_ = bytes; }
  int64_t compressedSize() const { return compressedSize_; }
  void setCompressedSize(int64_t bytes) { compressedSize_ = bytes; }
  // Absolute "http://" link, or a path relative to the bulletin's base.
  const CString& url() const { return url_; }
  void setUrl(CString url) { url_ = std::move(url); }
  const CString& digest() const { return digest_; }
  void setDigest(CString digest) { digest_ = std::move(digest); }
  // Seconds since 1970-01-01 00:00 UTC.
  int64_t timestamp() const { return timestamp_; }
  void setTimestamp(int64_t seconds) { timestamp_ = seconds; }
  const CString& version() const { return version_; }
  void setVersion(CString version) { version_ = std::move(version); }

  // Copies every member, the name through this record's rename; false when
  // rename refused the name (the other members are copied all the same).
  bool assign(const Package& other);

 private:
  CString name_;
  CString prompt_;
  bool fullInstall_ = true;
  int32_t platforms_ = kAllPlatformsMask;
  int64_t requiredSpace_ = 0;
  int64_t compressedSize_ = 0;
  CString url_;
  CString digest_;
  int64_t timestamp_ = 0;
  CString version_;
};

// Filter 0 takes every package, 1 only those for every platform, others none.
bool matchesPackageFilter(int32_t filter, const Package& package);

// Reads the package attributes of an element into the target; false, with
// nothing stored, when the target refuses the name. The first form takes
// the values out of the attributes.
bool readPackageAttributes(XmlAttributes& attributes, Package& target);
bool readPackageAttributes(const XmlAttributes& attributes, Package& target);

// Writes the package attributes into an open start tag. The url written is
// the one given (only with a compressed size), with "\" turned into "/".
void writePackageAttributes(XmlWriter& writer, const Package& package, const CString& url, bool useFullName);

// The file name of the package's payload in the package cache:
// base name, "_", version, "_", digest, ".lzma", every "/" turned into "_".
// Empty when the result could leave the cache folder (isSafeFileName).
CString payloadName(const Package& package, bool useFullName);

// The payload's path in the package cache below the base folder; empty when
// the payload has no safe name.
CString redistPayloadPath(const CString& baseFolder, const Package& package, bool useFullName);

}  // namespace zet::model

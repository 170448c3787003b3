// What kind of installer a build is, on which platform it runs and for
// which target platforms it installs: the "InstallerInfo" record of the
// resource package, and its extension into the definition's build
// configurations and the bulletin's full installers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/platform_id.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"
#include "os/cstring.h"

namespace zet::model {

class InstallerInfo {
 public:
  // The stored binary form: kind, platform and one target platform id, each
  // a little-endian 32-bit number.
  static constexpr std::size_t kBinarySize = 12;

  virtual ~InstallerInfo() = default;

  int32_t installerKind() const { return installerKind_; }
  void setInstallerKind(int32_t kind) { installerKind_ = kind; }
  int32_t installerPlatform() const { return installerPlatform_; }
  void setInstallerPlatform(int32_t platform) { installerPlatform_ = platform; }
  int32_t targetPlatforms() const { return targetPlatforms_; }
  void setTargetPlatforms(int32_t mask) { targetPlatforms_ = mask; }

  // Exactly kBinarySize bytes are the binary form; anything else must be an
  // XML document whose elements carry the configuration attributes. False
  // for an empty buffer, a refused element, or a document without any.
  bool load(const std::vector<uint8_t>& bytes);
  // The XML form: byte-order mark, declaration, "InstallerConfiguration".
  void save(std::vector<uint8_t>& bytes) const;

 private:
  int32_t installerKind_ = kInstallerFull;
  int32_t installerPlatform_ = kInstallerPlatformPC;
  int32_t targetPlatforms_ = 0;
};

// How the redistributables go into a build.
enum RedistInclusionMode : int32_t { kRedistByUser = 0, kRedistAll = 1, kRedistNone = 2 };

class InstallerInfoEx : public InstallerInfo {
 public:
  const CString& name() const { return name_; }
  void setName(const CString& name) { name_ = name; }
  // Empty when the installer's name is not overridden.
  const CString& overriddenInstallerName() const { return overriddenInstallerName_; }
  void setOverriddenInstallerName(const CString& name) { overriddenInstallerName_ = name; }
  bool includesOnlineFeatures() const { return includeOnlineFeatures_; }
  void setIncludeOnlineFeatures(bool include) { includeOnlineFeatures_ = include; }
  int32_t redistInclMode() const { return redistInclMode_; }
  void setRedistInclMode(int32_t mode) { redistInclMode_ = mode; }
  // Held for the bulletin's full-installer records; unused by the model.
  std::shared_ptr<void> attachment;

 private:
  CString name_;
  CString overriddenInstallerName_;
  bool includeOnlineFeatures_ = false;
  int32_t redistInclMode_ = kRedistByUser;
};

// "InstallerType", "InstallerPlat" and "TargetPlatMask" into an open tag.
void writeInstallerConfigurationAttributes(XmlWriter& writer, const InstallerInfo& record);
void writeInstallerConfiguration(XmlWriter& writer, const InstallerInfo& record);
// False for fewer than 3 attributes or a resulting target mask of 0.
bool readInstallerConfiguration(const XmlAttributes& attributes, InstallerInfo& record);

void writeBuildConfiguration(XmlWriter& writer, const InstallerInfoEx& record);
// False for fewer than 4 attributes, a refused configuration, or an empty
// "Name" (the configuration fields are then stored already).
bool readBuildConfiguration(const XmlAttributes& attributes, InstallerInfoEx& record);

}  // namespace zet::model

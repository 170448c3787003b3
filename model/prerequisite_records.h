// Prerequisites of an installation: requirement checks that a script tests
// before installing, and redistributables (runtime packages of other
// makers) installed before the product when their check finds them absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/package.h"
#include "os/cstring.h"

namespace zet::model {

class PrerequisiteRecord : public Package {
 public:
  // Desktop Windows, both widths.
  static constexpr int32_t kDefaultPlatforms = (1 << kPlatformWin32) | (1 << kPlatformWin64);

  PrerequisiteRecord() { setPlatforms(kDefaultPlatforms); }

  // Two words the engine keeps with the record; 1 and 0 when created.
  int32_t firstEngineValue() const { return firstEngineValue_; }
  void setFirstEngineValue(int32_t value) { firstEngineValue_ = value; }
  int32_t secondEngineValue() const { return secondEngineValue_; }
  void setSecondEngineValue(int32_t value) { secondEngineValue_ = value; }
  // The Lua script whose "check" function tells whether it is present.
  const CString& checkScript() const { return checkScript_; }
  void setCheckScript(const CString& script) { checkScript_ = script; }

 private:
  int32_t firstEngineValue_ = 1;
  int32_t secondEngineValue_ = 0;
  CString checkScript_;
};

class RequirementCheck : public PrerequisiteRecord {
 public:
  int32_t packageKind() const override { return kPackageRequirementCheck; }
  bool hasContent() const { return false; }

  // Appends a non-empty text; the number of parameters.
  int addParameter(const CString& parameter);
  int parameterCount() const { return static_cast<int>(parameters_.size()); }
  // i must be below the count.
  const CString& parameterAt(int index) const { return parameters_.at(static_cast<std::size_t>(index)); }

 private:
  std::vector<CString> parameters_;
};

class Redistributable : public PrerequisiteRecord {
 public:
  int32_t packageKind() const override { return kPackageRedistributable; }

  // Redistributables that leave the install queue when this one is queued.
  virtual int getSupersedeCount() const { return static_cast<int>(supersedes_.size()); }
  // i must be below the count.
  virtual const CString& getSupersede(int index) const { return supersedes_.at(static_cast<std::size_t>(index)); }
  virtual int getDependencyCount() const { return static_cast<int>(dependencies_.size()); }
  virtual const CString& getDependency(int index) const { return dependencies_.at(static_cast<std::size_t>(index)); }
  // The short name, else the display name.
  virtual CString getShortName() const;

  // Each appends a non-empty name and returns the list's count.
  int addSupersede(const CString& name);
  int addDependency(const CString& name);
  void setShortName(const CString& name) { shortName_ = name; }
  bool isWebInstaller() const { return webInstaller_; }
  void setWebInstaller(bool web) { webInstaller_ = web; }

 private:
  std::vector<CString> supersedes_;
  std::vector<CString> dependencies_;
  CString shortName_;
  bool webInstaller_ = false;
};

// Reads the small "Requirement"/"Parameter" document of a requirement into
// its record.
class RequirementsReader {
 public:
  // False for no bytes, a malformed document, or a "Requirement" whose
  // "FullName" is missing or empty.
  static bool parse(RequirementCheck& record, const std::vector<uint8_t>& bytes);
};

}  // namespace zet::model

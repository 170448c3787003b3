/*
 * Keeps the values of installer variables per platform and user and finds the one that serves a
 * request. resolvedKey tries the most specific key first and reports the key it settles on, and
 * valueFor then reads that key through exactValue. The list finds names by a linear search without
 * regard to case; a replaced variable moves to the end of the order, because the old one is
 * removed and the new one appended.
 */
#include "model/installer_variables.h"

#include <algorithm>

#include "core/format_text.h"
#include "model/platform_id.h"

namespace zet::model {

const CString& InstallerVariable::exactValue(int32_t platform, int32_t user) const {
  // The function returns a reference, so a missing key needs an empty text that outlives the call.
  static const CString kNone;
  const auto found = values_.find(Key(platform, user));
  return found != values_.end() ? found->second : kNone;
}

bool InstallerVariable::resolvedKey(int32_t platform, int32_t user, int32_t& resolvedPlatform,
                                    int32_t& resolvedUser) const {
  const auto resolve = [&](int32_t keyPlatform, int32_t keyUser) {
    if (!hasValue(keyPlatform, keyUser)) return false;
    resolvedPlatform = keyPlatform;
    resolvedUser = keyUser;
    return true;
  };
  // The lambda writes the outputs only on a hit, so these presets are what the caller sees when
  // every lookup fails.
  resolvedPlatform = kPlatformUnknown;
  resolvedUser = kUserGeneral;
  // A current-user value exists only for the desktop group: one stored for
  // a single desktop platform is never found here.
  if (isWindowsPlatform(platform) && user == kUserCurrentOnly && resolve(kPlatformWindows, kUserCurrentOnly)) {
    return true;
  }
  if (resolve(platform, kUserGeneral)) return true;
  // An id outside the concrete range skips the group step and goes on to the value for every
  // platform.
  if (platform >= 0 && platform < kConcretePlatformCount &&
      resolve(isWindowsPlatform(platform) ? kPlatformWindows : kPlatformControllers, kUserGeneral)) {
    return true;
  }
  // The first general lookup already tried this very key, so another try could not succeed.
  if (platform == kPlatformAll) return false;
  return resolve(kPlatformAll, kUserGeneral);
}

CString InstallerVariable::valueFor(int32_t platform, int32_t user) const {
  int32_t resolvedPlatform = 0;
  int32_t resolvedUser = 0;
  if (!resolvedKey(platform, user, resolvedPlatform, resolvedUser)) return CString();
  return exactValue(resolvedPlatform, resolvedUser);
}

std::shared_ptr<InstallerVariable> InstallerVariable::clone() const {
  auto copy = std::make_shared<InstallerVariable>();
  copy->name_ = name_;
  copy->persistent_ = persistent_;
  copy->values_ = values_;
  return copy;
}

std::shared_ptr<InstallerVariable> InstallerVariableList::find(const CString& name) const {
  for (const auto& variable : variables_) {
    if (core::compareNoCase(variable->name(), name) == 0) return variable;
  }
  return nullptr;
}

void InstallerVariableList::addOrReplace(const std::shared_ptr<InstallerVariable>& variable) {
  if (!variable) return;
  if (const auto existing = find(variable->name())) remove(existing);
  append(variable);
}

bool InstallerVariableList::remove(const std::shared_ptr<InstallerVariable>& variable) {
  const auto found = std::find(variables_.begin(), variables_.end(), variable);
  if (found == variables_.end()) return false;
  variables_.erase(found);
  return true;
}

void InstallerVariableList::copyPersistentTo(InstallerVariableList& other) const {
  // Adding to the list that is being walked would erase and append in variables_ and invalidate
  // the loop's iterators.
  if (&other == this) return;
  for (const auto& variable : variables_) {
    if (variable->isPersistent()) other.addOrReplace(variable);
  }
}

}  // namespace zet::model

// Installer variables: named values defined per target platform, and on
// desktop Windows per kind of installation (for all users or the current
// user only), with the list of the definition that holds them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "os/cstring.h"

namespace zet::model {

// The user part of a value's key: the general value, or the one for an
// installation for the current user only.
enum VariableUser : int32_t { kUserGeneral = 0, kUserCurrentOnly = 1 };

class InstallerVariable {
 public:
  using Key = std::pair<int32_t, int32_t>;  // platform (a PlatformId or group), user

  virtual ~InstallerVariable() = default;

  const CString& name() const { return name_; }
  void setName(const CString& name) { name_ = name; }
  // Persistent variables are carried into the installed-product record.
  bool isPersistent() const { return persistent_; }
  void setPersistent(bool persistent) { persistent_ = persistent; }

  void setValue(int32_t platform, int32_t user, CString value) { values_[Key(platform, user)] = std::move(value); }
  // Exactly that key; empty when it has no value. A value may be long: it
  // is lent, not copied.
  const CString& exactValue(int32_t platform, int32_t user) const;
  // The value that serves the platform and user: the platform's own, else
  // that of its group, else the one for every platform. Empty when none.
  CString valueFor(int32_t platform, int32_t user) const;
  // The key valueFor reads; false with (1201, 0) when there is none.
  bool resolvedKey(int32_t platform, int32_t user, int32_t& resolvedPlatform, int32_t& resolvedUser) const;
  void clearValues() { values_.clear(); }
  // Ordered by platform, then user.
  const std::map<Key, CString>& values() const { return values_; }

  std::shared_ptr<InstallerVariable> clone() const;

 private:
  bool hasValue(int32_t platform, int32_t user) const { return values_.count(Key(platform, user)) != 0; }

  CString name_;
  bool persistent_ = false;
  std::map<Key, CString> values_;
};

// The variables in insertion order; names are kept unique by addOrReplace.
class InstallerVariableList {
 public:
  virtual ~InstallerVariableList() = default;

  int count() const { return static_cast<int>(variables_.size()); }
  // i must be below the count.
  std::shared_ptr<InstallerVariable> at(int index) const { return variables_.at(static_cast<std::size_t>(index)); }
  // Ignoring case; empty when none.
  std::shared_ptr<InstallerVariable> find(const CString& name) const;
  // A null variable is ignored.
  void append(const std::shared_ptr<InstallerVariable>& variable) {
    if (variable) variables_.push_back(variable);
  }
  // Drops the variable of the same name (ignoring case), then appends.
  void addOrReplace(const std::shared_ptr<InstallerVariable>& variable);
  // That very object; false when it is not in the list.
  bool remove(const std::shared_ptr<InstallerVariable>& variable);
  void clear() { variables_.clear(); }
  // addOrReplace of every persistent variable into the other list, which
  // then shares those objects.
  void copyPersistentTo(InstallerVariableList& other) const;

 private:
  std::vector<std::shared_ptr<InstallerVariable>> variables_;
};

}  // namespace zet::model

#include "engine/shortcut_removal_set.h"

#include "core/log.h"
#include "engine/installer.h"

namespace zet::engine {

CString ShortcutRemovalSet::keyOf(const model::FeatureNode& feature, const model::Shortcut& shortcut) {
  // Paths and names on the target do not depend on letter case.
  CString key = CString::Formatted(u"%s|%d|%s|%s", feature.fullName(), shortcut.linkPosition(), shortcut.folderName(),
                                   shortcut.target());
  key.MakeLower();
  return key;
}

CString ShortcutRemovalSet::iconKeyOf(const model::Shortcut& shortcut) {
  return u"Security\\Shell\\StartInfo\\Start\\" + shortcut.name() + u".lnk";
}

void ShortcutRemovalSet::add(const std::shared_ptr<model::FeatureNode>& record, const model::Shortcut& shortcut) {
  if (installer_.isWindowsTarget()) {
    const auto feature = installer_.findFeatureRecord(record);
    if (feature && installer_.isFeatureSelected(feature)) {
      kept_[keyOf(*record, shortcut)] = shortcut.clone();
      return;
    }
  }
  remove(shortcut);
}

bool ShortcutRemovalSet::onShortcutCreated(const CString& key, const CString& name) {
  if (!installer_.isWindowsTarget()) return true;
  const auto found = kept_.find(key);
  if (found == kept_.end()) return true;
  const std::shared_ptr<model::Shortcut> old = found->second;
  kept_.erase(found);
  if (old->name() == name) return false;
  remove(*old);
  return true;
}

void ShortcutRemovalSet::removeAll() {
  for (const auto& [key, shortcut] : kept_) remove(*shortcut);
  kept_.clear();
}

// The platform removes a shortcut wherever it may have been made, for all
// users or the current one.
void ShortcutRemovalSet::remove(const model::Shortcut& shortcut) {
  if (!services_->removeShortcuts(shortcut)) core::logWide(u"Shortcut %s not removed", shortcut.name());
  // A name with a separator never had an icon key, and must not reach another key.
  if (shortcut.name().Find(u'\\') < 0 && shortcut.name().Find(u'/') < 0) {
    services_->regDeleteKey(os::HKEY_LOCAL_MACHINE, iconKeyOf(shortcut), 0);
  }
}

}  // namespace zet::engine

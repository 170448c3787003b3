// The shortcuts of features that a run removes. On a device they go at
// once. On a desktop target a shortcut of a feature that the run installs
// again is kept until the feature steps know whether the new installation
// makes the same shortcut: then the old one stays as it is, otherwise the
// old one goes when the new one is made, or at the end of the steps.
#pragma once

#include <map>
#include <memory>

#include "model/feature_items.h"
#include "model/feature_node.h"
#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::engine {

class Installer;

class ShortcutRemovalSet {
 public:
  // The installer outlives the set.
  ShortcutRemovalSet(Installer& installer, std::shared_ptr<platform::PlatformServices> services)
      : installer_(installer), services_(std::move(services)) {}

  // What pairs a feature's shortcut of one installation with the same
  // shortcut of the next: the feature's path, where the link goes and what
  // it points at, but not its name.
  static CString keyOf(const model::FeatureNode& feature, const model::Shortcut& shortcut);
  // The key below HKEY_LOCAL_MACHINE where a device keeps the icon of a
  // start-menu shortcut.
  static CString iconKeyOf(const model::Shortcut& shortcut);

  // A shortcut of an installed feature record that the run removes: kept
  // for later when the target is a desktop and the feature stays selected,
  // else removed at once.
  void add(const std::shared_ptr<model::FeatureNode>& record, const model::Shortcut& shortcut);
  // The feature steps are about to make the shortcut of the key with the
  // name: false when the kept one has that name already (it stays, nothing
  // is made), true when it is to be made (a kept one of another name goes
  // first).
  bool onShortcutCreated(const CString& key, const CString& name);
  // Removes every shortcut still kept.
  void removeAll();
  // Removes the shortcut, and the icon the device kept for it.
  void remove(const model::Shortcut& shortcut);

 private:
  Installer& installer_;
  std::shared_ptr<platform::PlatformServices> services_;
  std::map<CString, std::shared_ptr<model::Shortcut>> kept_;
};

}  // namespace zet::engine

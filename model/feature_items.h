// The things a feature sets up besides its files and registry entries:
// shortcuts, firewall rules, environment variables, file associations with
// their extensions and verbs, and feature scripts; with the enumerations
// that the documents carry as texts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "model/xml_reader.h"
#include "model/xml_writer.h"
#include "os/cstring.h"
#include "platform/shortcut_placement.h"

namespace zet::model {

// Link position: 0 the desktop, any other value the programs menu.
enum ShortcutLinkPosition : int32_t { kLinkDesktop = 0, kLinkMenuPrograms = 1 };
CString shortcutLinkPositionName(int32_t position);

// The placement part (position, name, folder name) is what the platform
// services need to make and remove the link.
class Shortcut : public platform::ShortcutPlacement, public std::enable_shared_from_this<Shortcut> {
 public:
  // False for an empty name; true without a change when only the letter
  // case would change.
  bool setName(const CString& name);
  std::shared_ptr<Shortcut> clone() const;
  // "Shortcut" with its attributes.
  void writeXml(XmlWriter& writer) const;
  // False for fewer than two attributes. An empty name is not stored, so
  // the feature does not take the shortcut.
  bool readXml(const XmlAttributes& attributes);

  void setLinkPosition(int32_t position) { linkPosition_ = position; }
  const CString& target() const { return target_; }
  void setTarget(const CString& target) { target_ = target; }
  void setFolderName(const CString& folder) { folderName_ = folder; }
  const CString& iconPath() const { return iconPath_; }
  void setIconPath(const CString& path) { iconPath_ = path; }
  int32_t iconIndex() const { return iconIndex_; }
  void setIconIndex(int32_t index) { iconIndex_ = index; }

 private:
  CString target_;
  CString iconPath_;
  int32_t iconIndex_ = 0;
};

enum FirewallProtocol : int32_t { kProtocolTcp = 0, kProtocolUdp = 1, kProtocolAny = 2 };
CString firewallProtocolName(int32_t protocol);
int32_t parseFirewallProtocol(const CString& text);

class FirewallRule : public std::enable_shared_from_this<FirewallRule> {
 public:
  std::shared_ptr<FirewallRule> clone() const { return std::make_shared<FirewallRule>(*this); }
  void writeXml(XmlWriter& writer) const;
  // Always accepts; a rule without "DisplayName" is refused by the feature.
  bool readXml(const XmlAttributes& attributes);

  const CString& displayName() const { return displayName_; }
  void setDisplayName(const CString& name) { displayName_ = name; }
  const CString& group() const { return group_; }
  void setGroup(const CString& group) { group_ = group; }
  const CString& programPath() const { return programPath_; }
  void setProgramPath(const CString& path) { programPath_ = path; }
  int32_t protocol() const { return protocol_; }
  void setProtocol(int32_t protocol) { protocol_ = protocol; }
  const CString& ports() const { return ports_; }
  void setPorts(const CString& ports) { ports_ = ports; }
  int32_t networkProfiles() const { return networkProfiles_; }
  void setNetworkProfiles(int32_t profiles) { networkProfiles_ = profiles; }

 private:
  CString displayName_;
  CString group_;
  CString programPath_;
  int32_t protocol_ = kProtocolAny;
  CString ports_ = u"*";
  int32_t networkProfiles_ = 0;
};

enum EnvironmentVarType : int32_t { kEnvAuto = 0, kEnvSystem = 1, kEnvUser = 2 };
enum EnvironmentVarAddMode : int32_t { kEnvCreate = 0, kEnvSet = 1, kEnvRemove = 2 };
enum EnvironmentVarPlacement : int32_t { kEnvAppend = 0, kEnvPrefix = 1, kEnvReplace = 2 };
// "WasPresent": 0 not recorded, 1 yes, any other value no.
enum EnvironmentVarPresence : int32_t { kPresenceUnknown = 0, kPresenceYes = 1, kPresenceNo = 2 };

CString environmentVarTypeName(int32_t type);
int32_t parseEnvironmentVarType(const CString& text);
CString environmentVarAddModeName(int32_t mode);
int32_t parseEnvironmentVarAddMode(const CString& text);
CString environmentVarPlacementName(int32_t placement);
int32_t parseEnvironmentVarPlacement(const CString& text);

class EnvironmentVar : public std::enable_shared_from_this<EnvironmentVar> {
 public:
  std::shared_ptr<EnvironmentVar> clone() const { return std::make_shared<EnvironmentVar>(*this); }
  // The attributes that hold their default value are left out, except the
  // two flags.
  void writeXml(XmlWriter& writer) const;
  // Always accepts.
  bool readXml(const XmlAttributes& attributes);

  const CString& name() const { return name_; }
  void setName(const CString& name) { name_ = name; }
  const CString& value() const { return value_; }
  void setValue(const CString& value) { value_ = value; }
  int32_t type() const { return type_; }
  void setType(int32_t type) { type_ = type; }
  int32_t addMode() const { return addMode_; }
  void setAddMode(int32_t mode) { addMode_ = mode; }
  int32_t placement() const { return placement_; }
  void setPlacement(int32_t placement) { placement_ = placement; }
  bool removeOnUninstall() const { return removeOnUninstall_; }
  void setRemoveOnUninstall(bool remove) { removeOnUninstall_ = remove; }
  int32_t wasPresent() const { return wasPresent_; }
  void setWasPresent(int32_t presence) { wasPresent_ = presence; }
  bool removeTrailingSlash() const { return removeTrailingSlash_; }
  void setRemoveTrailingSlash(bool remove) { removeTrailingSlash_ = remove; }

 private:
  CString name_;
  CString value_;
  int32_t type_ = kEnvAuto;
  int32_t addMode_ = kEnvSet;
  int32_t placement_ = kEnvReplace;
  bool removeOnUninstall_ = true;
  int32_t wasPresent_ = kPresenceUnknown;
  bool removeTrailingSlash_ = false;
};

// Verbs of a file extension; 0 is no verb.
enum FileActionVerb : int32_t {
  kVerbNone = 0,
  kVerbOpen = 1,
  kVerbEdit = 2,
  kVerbPlay = 3,
  kVerbPrint = 4,
  kVerbPreview = 5,
  kVerbExplore = 6,
  kVerbFind = 7,
};
constexpr int32_t kLastFileActionVerb = kVerbFind;
// "open" for any id outside 2..7.
CString fileActionVerbName(int32_t verb);
// Exact and case-sensitive; kVerbNone for any other text.
int32_t parseFileActionVerb(const CString& text);
// Reset of existing associations: "RemoveAll" or "None".
CString extensionResetName(bool reset);
// False only for exactly "None".
bool parseExtensionReset(const CString& text);

class FileExtension : public std::enable_shared_from_this<FileExtension> {
 public:
  // False for verb 0 or empty arguments.
  bool addAction(int32_t verb, const CString& arguments);
  // Empty arguments remove the verb's entry.
  void setVerbCommand(int32_t verb, const CString& arguments);
  // Empty when the verb has none.
  CString getVerbCommand(int32_t verb) const;
  bool hasVerbs() const { return !verbs_.empty(); }
  std::shared_ptr<FileExtension> clone() const;
  // "FileExtension" with "FileActions" when it has verbs.
  void writeXml(XmlWriter& writer) const;

  const CString& name() const { return name_; }
  void setName(const CString& name) { name_ = name; }
  const CString& command() const { return command_; }
  void setCommand(const CString& command) { command_ = command; }
  bool resetsAssociations() const { return resetAssociations_; }
  void setResetsAssociations(bool reset) { resetAssociations_ = reset; }

 private:
  CString name_;
  CString command_;
  bool resetAssociations_ = true;
  std::map<int32_t, CString> verbs_;  // no entry holds an empty text
};

class FileAssociation : public std::enable_shared_from_this<FileAssociation> {
 public:
  int getExtensionCount() const { return static_cast<int>(extensions_.size()); }
  // i must be below the count.
  std::shared_ptr<FileExtension> getExtension(int index) const { return extensions_.at(static_cast<std::size_t>(index)); }
  // False for a null extension.
  bool addExtension(const std::shared_ptr<FileExtension>& extension);
  std::shared_ptr<FileAssociation> clone() const;
  // "FileAssociation" with its "FileExtensions" when it has any.
  void writeXml(XmlWriter& writer) const;
  // Always accepts.
  bool readXml(const XmlAttributes& attributes);

  const CString& progId() const { return progId_; }
  void setProgId(const CString& id) { progId_ = id; }
  const CString& description() const { return description_; }
  void setDescription(const CString& description) { description_ = description; }
  const CString& iconPath() const { return iconPath_; }
  void setIconPath(const CString& path) { iconPath_ = path; }
  int32_t iconIndex() const { return iconIndex_; }
  void setIconIndex(int32_t index) { iconIndex_ = index; }

 private:
  CString progId_;
  CString description_;
  CString iconPath_;
  int32_t iconIndex_ = -1;
  std::vector<std::shared_ptr<FileExtension>> extensions_;
};

// The readers of a file extension's elements: "FileExtension" and its verbs.
struct FileAction {
  // The extension's "Name", "Command" and "ExpAssReset"; always accepts.
  static bool readXml(const XmlAttributes& attributes, FileExtension& extension);
  // A "FileAction": false unless both "Type" and "Arguments" are present.
  // A verb name that is no verb stores nothing.
  static bool readArguments(const XmlAttributes& attributes, FileExtension& extension);
};

// When a feature script runs.
enum FeatureScriptKind : int32_t { kScriptOnInstall = 0, kScriptOnUninstall = 1 };

// A Lua script the feature runs when it is installed or removed.
class FeatureScript {
 public:
  virtual ~FeatureScript() = default;

  void writeXml(XmlWriter& writer) const;
  // Always accepts.
  bool readXml(const XmlAttributes& attributes);

  const CString& name() const { return name_; }
  void setName(const CString& name) { name_ = name; }
  const CString& script() const { return script_; }
  void setScript(const CString& script) { script_ = script; }
  int32_t kind() const { return kind_; }
  void setKind(int32_t kind) { kind_ = kind; }

 private:
  CString name_;
  CString script_;
  int32_t kind_ = kScriptOnInstall;
};

// The mode-mask bit of a wizard run mode; false for a mode without one.
bool runModeBit(int32_t runMode, uint32_t& bit);

}  // namespace zet::model

/*
 * Converts the enumerations of setup items to their document texts and back, and edits and copies
 * shortcuts, file extensions and file associations. Each text table is indexed by the
 * enumeration's value, so naming and parsing share one table whose order must match the header.
 * The clone methods rebuild a copy through the same setters and adders that check outside input,
 * and an association clones its extensions as well.
 */
#include "model/feature_items.h"

#include "core/format_text.h"
#include "model/enum_text.h"

namespace zet::model {
namespace {

bool equalsNoCase(const CString& text, const char16_t* word) { return core::compareNoCase(text, word) == 0; }

constexpr const char16_t* kEnvTypeTexts[] = {u"Auto", u"System", u"User"};
constexpr const char16_t* kEnvAddModeTexts[] = {u"Create", u"Set", u"Remove"};
constexpr const char16_t* kEnvPlacementTexts[] = {u"Append", u"Prefix", u"Replace"};
constexpr const char16_t* kProtocolTexts[] = {u"Tcp", u"Udp", u"Any"};
constexpr const char16_t* kVerbTexts[] = {u"", u"open", u"edit", u"play", u"print", u"preview", u"explore", u"find"};

}  // namespace

CString shortcutLinkPositionName(int32_t position) {
  return position == kLinkDesktop ? u"Desktop" : u"MenuPrograms";
}

bool Shortcut::setName(const CString& name) {
  if (name.IsEmpty()) return false;
  if (!equalsNoCase(name, name_)) name_ = name;
  return true;
}

std::shared_ptr<Shortcut> Shortcut::clone() const {
  auto copy = std::make_shared<Shortcut>();
  copy->linkPosition_ = linkPosition_;
  copy->setName(name_);
  copy->target_ = target_;
  copy->folderName_ = folderName_;
  copy->iconPath_ = iconPath_;
  copy->iconIndex_ = iconIndex_;
  return copy;
}

CString firewallProtocolName(int32_t protocol) { return enumText(protocol, kProtocolTexts, 3, kProtocolAny); }
// Only the first two texts are searched. "Any" needs no search because it is also the fallback, so
// "any" and "xyz" both give 2.
int32_t parseFirewallProtocol(const CString& text) { return parseEnumTextNoCase(text, kProtocolTexts, 2, kProtocolAny); }

CString environmentVarTypeName(int32_t type) { return enumText(type, kEnvTypeTexts, 3, kEnvAuto); }
int32_t parseEnvironmentVarType(const CString& text) { return parseEnumTextNoCase(text, kEnvTypeTexts, 3, kEnvAuto); }
CString environmentVarAddModeName(int32_t mode) { return enumText(mode, kEnvAddModeTexts, 3, kEnvSet); }
int32_t parseEnvironmentVarAddMode(const CString& text) {
  return parseEnumTextNoCase(text, kEnvAddModeTexts, 3, kEnvSet);
}
CString environmentVarPlacementName(int32_t placement) {
  return enumText(placement, kEnvPlacementTexts, 3, kEnvReplace);
}
int32_t parseEnvironmentVarPlacement(const CString& text) {
  return parseEnumTextNoCase(text, kEnvPlacementTexts, 3, kEnvReplace);
}

CString fileActionVerbName(int32_t verb) {
  // The range test keeps the index inside the table: 7 gives "find", while -1, 0 and 8 all give
  // "open".
  return kVerbTexts[verb > kVerbNone && verb <= kLastFileActionVerb ? verb : kVerbOpen];
}

int32_t parseFileActionVerb(const CString& text) {
  for (int32_t verb = kVerbOpen; verb <= kLastFileActionVerb; ++verb) {
    if (text == kVerbTexts[verb]) return verb;
  }
  return kVerbNone;
}

CString extensionResetName(bool reset) { return reset ? u"RemoveAll" : u"None"; }
bool parseExtensionReset(const CString& text) { return text != u"None"; }

bool FileExtension::addAction(int32_t verb, const CString& arguments) {
  if (verb == kVerbNone || arguments.IsEmpty()) return false;
  setVerbCommand(verb, arguments);
  return true;
}

void FileExtension::setVerbCommand(int32_t verb, const CString& arguments) {
  if (arguments.IsEmpty()) {
    // Erasing rather than storing an empty text is what lets hasVerbs tell from the map alone
    // whether a command is left.
    verbs_.erase(verb);
  } else {
    verbs_[verb] = arguments;
  }
}

CString FileExtension::getVerbCommand(int32_t verb) const {
  const auto found = verbs_.find(verb);
  return found == verbs_.end() ? CString() : found->second;
}

std::shared_ptr<FileExtension> FileExtension::clone() const {
  auto copy = std::make_shared<FileExtension>();
  copy->name_ = name_;
  copy->command_ = command_;
  copy->resetAssociations_ = resetAssociations_;
  for (const auto& [verb, arguments] : verbs_) copy->addAction(verb, arguments);
  return copy;
}

bool FileAssociation::addExtension(const std::shared_ptr<FileExtension>& extension) {
  if (!extension) return false;
  // The pointer itself is kept, so the caller and the association share one extension. The null
  // test above lets clone dereference each entry unchecked.
  extensions_.push_back(extension);
  return true;
}

std::shared_ptr<FileAssociation> FileAssociation::clone() const {
  auto copy = std::make_shared<FileAssociation>();
  copy->progId_ = progId_;
  copy->description_ = description_;
  copy->iconPath_ = iconPath_;
  copy->iconIndex_ = iconIndex_;
  // Cloning each extension keeps later changes to the copy's verbs out of the original, which
  // sharing the pointers would not.
  for (const auto& extension : extensions_) copy->addExtension(extension->clone());
  return copy;
}

// Neighbouring modes can share a bit (3 and 4 both give 4, 9 and 10 both give 32), and the bits do
// not follow the order of the modes: mode 3 gives 4 but mode 5 gives 2. For other modes `bit` is
// left untouched, so read it only after a true result.
bool runModeBit(int32_t runMode, uint32_t& bit) {
  switch (runMode) {
    case 2:
      bit = 1;
      return true;
    case 3:
    case 4:
      bit = 4;
      return true;
    case 5:
      bit = 2;
      return true;
    case 6:
    case 7:
      bit = 8;
      return true;
    case 8:
      bit = 16;
      return true;
    case 9:
    case 10:
      bit = 32;
      return true;
    default:
      return false;
  }
}

}  // namespace zet::model

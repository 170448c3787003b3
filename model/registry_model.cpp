/*
 * Keeps registry entries as trees under four fixed root keys and converts them to and from XML.
 * Keys own their children through shared pointers, while each child points back with a raw parent
 * pointer that the key sets on adding and clears on letting go. Reading drives RegistryXmlHandler,
 * whose stack of open keys decides where the next entry lands; writing walks the same trees
 * recursively. Lookup, copying and path building all rest on these parent and child links.
 */
#include "model/registry_model.h"

#include <algorithm>

#include "model/unsupported.h"

namespace zet::model {
namespace {

// Element names of the XML section, and the names of the root keys.
constexpr const char* kRootNames[kRegistryRootCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USER_DEP"};
// Same order as kRootNames and RegistryRootIndex; an index must mean the same root in all three.
constexpr const char16_t* kRootKeyNames[kRegistryRootCount] = {
    u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE", u"HKEY_USER_DEP"};

constexpr char16_t kDefaultValueName[] = u"(Default)";

// Any kind other than keys or values, kFindAny included, accepts both.
bool kindMatches(const RegistryItem& entry, int kind) {
  switch (kind) {
    case kFindKeys:
      return !entry.isValue();
    case kFindValues:
      return entry.isValue();
    default:
      return true;
  }
}

int rootIndexOfName(const XmlNameRange& name) {
  for (int i = 0; i < kRegistryRootCount; ++i) {
    if (nameEquals(name, kRootNames[i])) return i;
  }
  return -1;
}

// Values are leaves and keys recurse, so nested elements mirror the tree. The three attributes of
// a value are exactly the number startValue insists on. The casts rely on isValue() telling the
// two classes apart.
void writeRegistryEntry(XmlWriter& writer, const RegistryItem& entry) {
  if (entry.isValue()) {
    const auto& value = static_cast<const RegistryValue&>(entry);
    writer.openElement("Value");
    writer.attribute("Name", value.name());
    writer.attribute("Format", registryValueFormatText(value.format()));
    writer.attribute("Data", value.data());
    writer.closeElement("Value");
    return;
  }
  const auto& key = static_cast<const RegistryKey&>(entry);
  writer.openElement("Key");
  writer.attribute("Name", key.name());
  writer.attribute("Flag", registryKeyFlagText(key.flag()));
  if (const auto defaultValue = key.defaultValue()) writer.attribute("DefaultValue", defaultValue->data());
  for (int i = 0; i < key.childCount(); ++i) writeRegistryEntry(writer, *key.childAt(i));
  writer.closeElement("Key");
}

}  // namespace

// The user-dependent root has no handle of its own: index 3 gives the local machine for all users,
// otherwise the current user.
RegistryRootHandle registryRootHandle(int rootIndex, bool allUsers) {
  switch (rootIndex) {
    case kRootClasses:
      return kHkeyClassesRoot;
    case kRootCurrentUser:
      return kHkeyCurrentUser;
    case kRootLocalMachine:
      return kHkeyLocalMachine;
    case kRootUserDependent:
      return allUsers ? kHkeyLocalMachine : kHkeyCurrentUser;
    default:
      return 0;
  }
}

// Not a full inverse of registryRootHandle: index 3 for all users gives the local machine handle,
// which comes back as 2. The "none" result, 5, lies outside the roots, so root() answers it with
// null.
int registryRootIndex(RegistryRootHandle handle) {
  switch (handle) {
    case kHkeyClassesRoot:
      return kRootClasses;
    case kHkeyCurrentUser:
      return kRootCurrentUser;
    case kHkeyLocalMachine:
      return kRootLocalMachine;
    default:
      return kNoRegistryRoot;
  }
}

const char* registryRootName(int rootIndex) {
  return rootIndex >= 0 && rootIndex < kRegistryRootCount ? kRootNames[rootIndex] : nullptr;
}

// The match is exact, and unknown or empty text falls back to Automatic.
int32_t parseRegistryKeyFlag(const CString& text) {
  if (text == u"SystemReadOnly") return kKeySystemReadOnly;
  if (text == u"Persistent") return kKeyPersistent;
  return kKeyAutomatic;
}

const char16_t* registryKeyFlagText(int32_t flag) {
  switch (flag) {
    case kKeyPersistent:
      return u"Persistent";
    case kKeySystemReadOnly:
      return u"SystemReadOnly";
    default:
      return u"Automatic";
  }
}

// Unknown text falls back to Dword, the same default a new RegistryValue has.
int32_t parseRegistryValueFormat(const CString& text) {
  if (text == u"String") return kValueString;
  if (text == u"Expand") return kValueExpand;
  return kValueDword;
}

const char16_t* registryValueFormatText(int32_t format) {
  switch (format) {
    case kValueString:
      return u"String";
    case kValueExpand:
      return u"Expand";
    default:
      return u"Dword";
  }
}

// Entries ------------------------------------------------------------------

std::shared_ptr<RegistryItem> RegistryItem::findChild(const CString&, int) const {
  throwUnsupported("a registry value has no children");
}
bool RegistryItem::addChild(const std::shared_ptr<RegistryItem>&) {
  throwUnsupported("a registry value has no children");
}
void RegistryItem::removeChild(const RegistryItem*) { throwUnsupported("a registry value has no children"); }
void RegistryItem::clearChildren() { throwUnsupported("a registry value has no children"); }
// childCount() is 0 for a value, so a loop bounded by it never reaches this throw.
std::shared_ptr<RegistryItem> RegistryItem::childAt(int) const {
  throwUnsupported("a registry value has no children");
}

// Climbs to the entry without a parent and leaves that one's name out. For "App" below "Software"
// below a root, path grows from "App" to "Software\App". A detached entry gives an empty path,
// just as a root does.
CString RegistryItem::getFullPath() const {
  CString path;
  for (const RegistryItem* entry = this; entry->parent_ != nullptr; entry = entry->parent_) {
    path = path.IsEmpty() ? entry->name_ : entry->name_ + u'\\' + path;
  }
  return path;
}

// There is nothing below a value, so deep makes no difference. The copy has no parent until it is
// added to a key.
std::shared_ptr<RegistryItem> RegistryValue::clone(bool) const {
  return std::make_shared<RegistryValue>(name(), format_, data_);
}

RegistryKey::~RegistryKey() {
  // Entries still held elsewhere must not point at a key that is gone.
  for (const auto& child : children_) child->parent_ = nullptr;
  // The default value is held apart from children_, so the loop above does not reach it.
  if (defaultValue_) defaultValue_->parent_ = nullptr;
}

// Searches direct children in the order they were added. A key and a value may share a name; kind
// tells them apart.
std::shared_ptr<RegistryItem> RegistryKey::findChild(const CString& name, int kind) const {
  for (const auto& child : children_) {
    if (child->name() == name && kindMatches(*child, kind)) return child;
  }
  return nullptr;
}

// The refusal depends on the flag, not on the position, so a nested key flagged SystemReadOnly
// refuses values too. Names are not checked: a duplicate is appended, and findChild keeps
// returning the earlier one. Remove an entry from its former key first, because only its parent
// pointer is overwritten here.
bool RegistryKey::addChild(const std::shared_ptr<RegistryItem>& entry) {
  if (!entry) return false;
  // Values never stand directly under a root.
  if (flag_ == kKeySystemReadOnly && entry->isValue()) return false;
  children_.push_back(entry);
  entry->parent_ = this;
  return true;
}

// Matches by address, so another entry of the same name is left alone.
void RegistryKey::removeChild(const RegistryItem* entry) {
  const auto found = std::find_if(children_.begin(), children_.end(),
                                   [entry](const auto& child) { return child.get() == entry; });
  if (found == children_.end()) return;
  (*found)->parent_ = nullptr;
  // Comes after the parent is cleared, since erasing may release the last reference and
  // invalidates found.
  children_.erase(found);
}

// The default value stays; clearDefaultValue removes it.
void RegistryKey::clearChildren() {
  for (const auto& child : children_) child->parent_ = nullptr;
  children_.clear();
}

std::shared_ptr<RegistryItem> RegistryKey::childAt(int index) const {
  if (index < 0 || index >= childCount()) throwUnsupported("registry child index out of range");
  return children_[static_cast<std::size_t>(index)];
}

// Even a shallow copy carries the flag and the default value. addChild gives each cloned child the
// copy as its parent, so the two trees share no entries.
std::shared_ptr<RegistryItem> RegistryKey::clone(bool deep) const {
  auto copy = std::make_shared<RegistryKey>(name(), flag_);
  if (defaultValue_) copy->setDefaultValue(defaultValue_->data());
  if (deep) {
    for (const auto& child : children_) copy->addChild(child->clone(true));
  }
  return copy;
}

// The object is made once, as a string value, and reused afterwards, so anyone holding
// defaultValue() sees the new data.
void RegistryKey::setDefaultValue(const CString& data) {
  if (!defaultValue_) {
    defaultValue_ = std::make_shared<RegistryValue>(kDefaultValueName, kValueString);
    defaultValue_->parent_ = this;
  }
  defaultValue_->setData(data);
}

void RegistryKey::clearDefaultValue() {
  // Other holders may outlive this key, so the link goes before the reference does.
  if (defaultValue_) defaultValue_->parent_ = nullptr;
  defaultValue_.reset();
}

bool RegistryKey::isDefaultValue(const RegistryItem* entry) const {
  // Without the null test, a null entry would equal the empty pointer of a key that has no default
  // value.
  return entry != nullptr && entry == defaultValue_.get();
}

// Roots --------------------------------------------------------------------

RegistryRoots::RegistryRoots() {
  // The SystemReadOnly flag is what makes addChild keep values from standing directly under a
  // root.
  for (int i = 0; i < kRegistryRootCount; ++i) {
    roots_[static_cast<std::size_t>(i)] = std::make_shared<RegistryKey>(kRootKeyNames[i], kKeySystemReadOnly);
  }
}

std::shared_ptr<RegistryKey> RegistryRoots::root(int index) const {
  if (index < 0 || index >= kRegistryRootCount) return nullptr;
  return roots_[static_cast<std::size_t>(index)];
}

bool RegistryRoots::hasEntries() const {
  for (int i = 0; i < kRegistryRootCount; ++i) {
    if (rootHasEntries(i)) return true;
  }
  return false;
}

bool RegistryRoots::rootHasEntries(int index) const {
  const auto key = root(index);
  return key && key->childCount() > 0;
}

// For "Software\App" the first pass takes "Software", which must be a key, and moves start to 9;
// the second finds no separator and accepts "App" as key or value. A leading, doubled or trailing
// backslash yields an empty part and so null.
std::shared_ptr<RegistryItem> RegistryRoots::findItem(int rootIndex, const CString& path) const {
  std::shared_ptr<RegistryItem> entry = root(rootIndex);
  if (!entry || path.IsEmpty()) return nullptr;
  int start = 0;
  for (;;) {
    const int separator = path.Find(u'\\', start);
    const CString part = separator < 0 ? path.Mid(start) : path.Mid(start, separator - start);
    if (part.IsEmpty()) return nullptr;
    // Every part but the last must name a key, so a value is never asked
    // for children.
    entry = entry->findChild(part, separator < 0 ? kFindAny : kFindKeys);
    if (!entry || separator < 0) return entry;
    start = separator + 1;
  }
}

void RegistryRoots::assign(const RegistryRoots& other) {
  // Clearing comes first below, so assigning to itself would wipe the entries before they were
  // copied.
  if (&other == this) return;
  for (const auto& key : roots_) key->clearChildren();
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    const RegistryKey& source = *other.roots_[i];
    // Only children are replaced. The root objects stay the same, so pointers obtained from root()
    // remain attached to this tree.
    for (int c = 0; c < source.childCount(); ++c) roots_[i]->addChild(source.childAt(c)->clone(true));
  }
}

bool RegistryRoots::readXml(const void* data, std::size_t length) {
  // Refused before anything is cleared, so an empty buffer leaves the old entries alone. Once past
  // this point they are gone, even if parsing then fails.
  if (data == nullptr || length == 0) return false;
  for (const auto& key : roots_) key->clearChildren();
  RegistryXmlHandler handler(this);
  return parseXmlBuffer(data, length, handler);
}

void RegistryRoots::writeXml(XmlWriter& writer) const {
  if (!hasEntries()) return;
  writer.openElement("Registry");
  for (int i = 0; i < kRegistryRootCount; ++i) {
    // Empty roots get no element; reading the section back leaves them empty as well.
    if (!rootHasEntries(i)) continue;
    const RegistryKey& key = *roots_[static_cast<std::size_t>(i)];
    writer.openElement(kRootNames[i]);
    for (int c = 0; c < key.childCount(); ++c) writeRegistryEntry(writer, *key.childAt(c));
    writer.closeElement(kRootNames[i]);
  }
  writer.closeElement("Registry");
}

// Reading ------------------------------------------------------------------

void RegistryXmlHandler::setTarget(RegistryRoots* target) {
  target_ = target;
  // The open keys belong to the previous target's tree, and later entries would land there.
  openKeys_.clear();
}

bool RegistryXmlHandler::startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString&) {
  const int rootIndex = rootIndexOfName(name);
  if (rootIndex >= 0) {
    // Roots do not nest. Together with the checks in startKey and startValue, this keeps a root at
    // the bottom of a non-empty stack.
    if (target_ == nullptr || !openKeys_.empty()) return false;
    openKeys_.push_back(target_->root(rootIndex));
    return true;
  }
  if (nameEquals(name, "Key")) return startKey(attributes);
  if (nameEquals(name, "Value")) return startValue(attributes);
  return true;
}

bool RegistryXmlHandler::startKey(const XmlAttributes& attributes) {
  // Counts attributes whatever their names, so a key without "Name" can pass and gets an empty
  // name.
  if (attributes.size() < 2 || openKeys_.empty()) return false;
  CString keyName;
  CString defaultValue;
  int32_t flag = kKeyAutomatic;
  // "Format" and "Data" on a key are allowed and mean nothing.
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "Name")) {
      keyName = attribute.value;
    } else if (nameEquals(attribute.name, "Flag")) {
      flag = parseRegistryKeyFlag(attribute.value);
    } else if (nameEquals(attribute.name, "DefaultValue")) {
      defaultValue = attribute.value;
    }
  }
  auto key = std::make_shared<RegistryKey>(keyName, flag);
  // An empty "DefaultValue" is treated like a missing one.
  if (!defaultValue.IsEmpty()) key->setDefaultValue(defaultValue);
  openKeys_.back()->addChild(key);
  // The new key becomes the target for what follows until its end element. It was linked to its
  // parent beforehand, so a document that fails further on keeps it.
  openKeys_.push_back(key);
  return true;
}

bool RegistryXmlHandler::startValue(const XmlAttributes& attributes) {
  if (attributes.size() != 3 || openKeys_.empty()) return false;
  auto value = std::make_shared<RegistryValue>(CString());
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "Name")) {
      value->setName(attribute.value);
    } else if (nameEquals(attribute.name, "Format")) {
      value->setFormat(parseRegistryValueFormat(attribute.value));
    } else if (nameEquals(attribute.name, "Data")) {
      value->setData(attribute.value);
    }
  }
  // A value directly under a root is dropped by the root itself.
  openKeys_.back()->addChild(value);
  return true;
}

// A root's end empties the whole stack, while a key's end drops one level. Root, "Software", "App"
// make three; two key ends leave the root, and its own end leaves none. Values were never pushed,
// so their end changes nothing.
bool RegistryXmlHandler::endElement(const XmlNameRange& name) {
  if (rootIndexOfName(name) >= 0) {
    if (openKeys_.empty()) return false;
    openKeys_.clear();
    return true;
  }
  if (nameEquals(name, "Key")) {
    if (openKeys_.empty()) return false;
    openKeys_.pop_back();
  }
  return true;
}

}  // namespace zet::model

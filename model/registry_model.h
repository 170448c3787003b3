// A feature's registry entries: four trees of keys and values, one per
// registry root, and their "Registry" XML section inside the definition and
// the installed log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/object_base.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"
#include "os/cstring.h"

namespace zet::model {

// The predefined root key handles of the device's registry.
using RegistryRootHandle = uint32_t;
constexpr RegistryRootHandle kHkeyClassesRoot = 0x80000000u;
constexpr RegistryRootHandle kHkeyCurrentUser = 0x80000001u;
constexpr RegistryRootHandle kHkeyLocalMachine = 0x80000002u;
constexpr RegistryRootHandle kHkeyUsers = 0x80000003u;

// Root indices; the user-dependent root follows the all-users choice.
enum RegistryRootIndex : int {
  kRootClasses = 0,
  kRootCurrentUser = 1,
  kRootLocalMachine = 2,
  kRootUserDependent = 3,
};
constexpr int kRegistryRootCount = 4;
// What registryRootIndex gives for a handle that is no fixed root.
constexpr int kNoRegistryRoot = 5;

enum RegistryKeyFlag : int32_t { kKeyAutomatic = 0, kKeyPersistent = 1, kKeySystemReadOnly = 2 };
enum RegistryValueFormat : int32_t { kValueString = 0, kValueDword = 1, kValueExpand = 2 };
// Which children findChild considers.
enum RegistryEntryKind : int { kFindKeys = 0, kFindValues = 1, kFindAny = 2 };

// Null (0) for an index outside 0..3.
RegistryRootHandle registryRootHandle(int rootIndex, bool allUsers);
// 0..2 for the three fixed roots, kNoRegistryRoot for any other handle.
int registryRootIndex(RegistryRootHandle handle);
// "HKEY_CLASSES_ROOT"... for 0..3; null otherwise.
const char* registryRootName(int rootIndex);

int32_t parseRegistryKeyFlag(const CString& text);
const char16_t* registryKeyFlagText(int32_t flag);
int32_t parseRegistryValueFormat(const CString& text);
const char16_t* registryValueFormatText(int32_t format);

class RegistryKey;

// Base of keys and values. The child operations belong to keys; a value
// throws std::exception for them.
class RegistryItem : public core::ObjectBase {
 public:
  explicit RegistryItem(CString name) : name_(std::move(name)) {}

  virtual bool isValue() const = 0;
  // The first child with exactly this name (case-sensitive) and kind.
  virtual std::shared_ptr<RegistryItem> findChild(const CString& name, int kind) const;
  virtual bool addChild(const std::shared_ptr<RegistryItem>& entry);
  // Removes that very entry; nothing when it is not a child.
  virtual void removeChild(const RegistryItem* entry);
  virtual void clearChildren();
  virtual int childCount() const { return 0; }
  virtual std::shared_ptr<RegistryItem> childAt(int index) const;
  virtual std::shared_ptr<RegistryItem> clone(bool deep) const = 0;

  RegistryKey* parent() const { return parent_; }
  const CString& name() const { return name_; }
  void setName(const CString& name) { name_ = name; }
  // The names below the root down to this entry, joined by "\"; empty for a
  // root. This is the key path handed to the registry functions.
  CString getFullPath() const;

 private:
  friend class RegistryKey;
  RegistryKey* parent_ = nullptr;
  CString name_;
};

class RegistryValue : public RegistryItem {
 public:
  explicit RegistryValue(CString name, int32_t format = kValueDword, CString data = CString())
      : RegistryItem(std::move(name)), format_(format), data_(std::move(data)) {}

  bool isValue() const override { return true; }
  std::shared_ptr<RegistryItem> clone(bool deep) const override;

  int32_t format() const { return format_; }
  void setFormat(int32_t format) { format_ = format; }
  const CString& data() const { return data_; }
  void setData(const CString& data) { data_ = data; }

 private:
  int32_t format_;
  CString data_;
};

class RegistryKey : public RegistryItem {
 public:
  explicit RegistryKey(CString name, int32_t flag = kKeyAutomatic) : RegistryItem(std::move(name)), flag_(flag) {}
  ~RegistryKey() override;

  bool isValue() const override { return false; }
  std::shared_ptr<RegistryItem> findChild(const CString& name, int kind) const override;
  // A SystemReadOnly key (a root) refuses values; otherwise the entry is
  // appended and this key becomes its parent.
  bool addChild(const std::shared_ptr<RegistryItem>& entry) override;
  // A removed entry no longer points at this key.
  void removeChild(const RegistryItem* entry) override;
  void clearChildren() override;
  int childCount() const override { return static_cast<int>(children_.size()); }
  std::shared_ptr<RegistryItem> childAt(int index) const override;
  std::shared_ptr<RegistryItem> clone(bool deep) const override;

  int32_t flag() const { return flag_; }
  void setFlag(int32_t flag) { flag_ = flag; }

  // The default value is not among the children; it is named "(Default)".
  std::shared_ptr<RegistryValue> defaultValue() const { return defaultValue_; }
  void setDefaultValue(const CString& data);
  void clearDefaultValue();
  bool isDefaultValue(const RegistryItem* entry) const;

 private:
  std::vector<std::shared_ptr<RegistryItem>> children_;
  std::shared_ptr<RegistryValue> defaultValue_;
  int32_t flag_;
};

// The four roots of a feature's registry entries.
class RegistryRoots : public std::enable_shared_from_this<RegistryRoots> {
 public:
  RegistryRoots();

  // Empty for an index outside 0..3.
  std::shared_ptr<RegistryKey> root(int index) const;
  bool hasEntries() const;
  bool rootHasEntries(int index) const;
  // Walks the backslash-separated path down from the root; empty when the
  // path is empty, a part is empty or missing, or a part but the last is no key.
  std::shared_ptr<RegistryItem> findItem(int rootIndex, const CString& path) const;
  // Replaces every root's children by deep clones of the other's.
  void assign(const RegistryRoots& other);
  // Replaces the entries by those of a "Registry" section; false for an
  // empty buffer or a refused document (the entries read so far stay).
  bool readXml(const void* data, std::size_t length);
  // The "Registry" section, only when there are entries.
  void writeXml(XmlWriter& writer) const;

 private:
  std::array<std::shared_ptr<RegistryKey>, kRegistryRootCount> roots_;
};

// Reads registry elements into a target; names of other elements pass
// untouched, so larger documents hand it every element they do not know.
class RegistryXmlHandler : public XmlHandler {
 public:
  explicit RegistryXmlHandler(RegistryRoots* target) : target_(target) {}

  // Null leaves no target: root elements are then refused.
  void setTarget(RegistryRoots* target);
  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) override;
  bool endElement(const XmlNameRange& name) override;

 private:
  bool startKey(const XmlAttributes& attributes);
  bool startValue(const XmlAttributes& attributes);

  RegistryRoots* target_;
  std::vector<std::shared_ptr<RegistryKey>> openKeys_;
};

}  // namespace zet::model

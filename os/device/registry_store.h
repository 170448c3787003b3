// The registry's keys and values in memory, their text form, and the files
// they live in under the device root (see registry.h for the format).
#pragma once

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/random_access_index.hpp>
#include <boost/multi_index_container.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zet::os {

struct RegValue {
  std::u16string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// The largest file of a root: the keys of a larger one are refused.
constexpr uint64_t kMaxRegistryFile = UINT32_MAX;

// The deepest a key may lie below its root. Each key's line names its whole
// path, so the text of a chain of keys grows with the square of its depth:
// without a limit a few kilobytes of nested names save as megabytes.
constexpr std::size_t kMaxKeyDepth = 512;

// Hash and equality of names ignoring case, unit by unit as the device
// compares them.
struct NameHashNoCase {
  std::size_t operator()(std::u16string_view name) const;
};
struct NameEqualNoCase {
  bool operator()(std::u16string_view first, std::u16string_view second) const;
};

// The text a root's keys are read from: its file, kept open, or a text in
// memory. A save replaces a file by renaming another into its place, so
// the text of an open one never changes under its keys.
class RegistrySource {
 public:
  virtual ~RegistrySource() = default;
  // False when the bytes cannot be read.
  virtual bool read(uint64_t at, std::size_t length, char* into) const = 0;
  virtual uint64_t size() const = 0;
};

class SourceWindow;

// A key keeps its values in the order they were made and finds them by
// name, and its sub-keys in the order of their names, ignoring case, so that
// a look-up, a change or a step of an enumeration costs the same in a key
// of a hundred thousand values as in a key of ten. A key a file gave is
// read from its lines only when an operation first reaches it: until then
// it is where its lines and those of the keys below it lie in the file,
// and the keys below it that no operation reached are where theirs lie,
// so that a registry of many keys costs what an operation touches. Its
// values are made from their lines only when one of them is first asked
// for, and keys and values are saved as their lines until one changes.
// Reading a key throws std::runtime_error when its file can no longer be
// read.
class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(std::u16string name) : name_(std::move(name)) {}
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  const std::u16string& name() const { return name_; }

  std::size_t valueCount() const;
  const RegValue& valueAt(std::size_t index) const;
  // A value still in its file's lines is read from them alone, into storage
  // that the next look-up of this key reuses.
  const RegValue* findValue(std::u16string_view name) const;
  // Neither makes the values of a key still in its file's lines: a key of
  // many values that an operation only looks into or removes a few of stays
  // as its lines.
  bool hasValues() const;
  // Keeps of the names those of values the key holds, in the key's order
  // and as the key writes them.
  void keepPresent(std::vector<std::u16string>& names) const;
  // Adds the value, or gives a value of the same name its type and data
  // (it keeps its place and the case of its name).
  void setValue(std::u16string_view name, uint32_t type, std::vector<uint8_t> data);
  // False when there is none of that name.
  bool removeValue(std::u16string_view name);
  // Removes those of the names there are, at once; how many.
  std::size_t removeValues(const std::vector<std::u16string>& names);
  // Lines of the source as this key's and those of the keys below it (a
  // root's whole text, `size` bytes, known to read).
  void takeSource(std::shared_ptr<const RegistrySource> source, uint64_t size);

  // Neither makes keys of the sub-keys no operation reached.
  std::size_t subKeyCount() const;
  std::size_t longestSubKeyName() const;
  // In the order of their names; below the count.
  const RegKey& subKeyAt(std::size_t index) const;
  RegKey* findSubKey(std::u16string_view name) const;
  // Finds the sub-key or adds it under the given name.
  RegKey& subKey(std::u16string_view name, bool* created);
  // Removes the sub-key with everything below it; false when there is none.
  bool removeSubKey(std::u16string_view name);

  // Hands the text of the key and of every key below it, as they are
  // saved, to `emit`: the file's lines of the keys no operation reached and
  // of the values that did not change, else lines made from the values.
  // `path` is the key's whole path, the same at every call (a key keeps its
  // place and its name); it is lengthened for each sub-key and given back
  // as it was. False when the file could not be read.
  bool emitTree(std::string& path, const std::function<void(std::string_view)>& emit) const;

 private:
  // Where a key's lines lie in the source.
  struct Region {
    uint64_t start = 0;
    uint64_t length = 0;
  };
  // A sub-key no operation reached: its lines in the source (a file of at
  // most 4 GB) and its name in pendingNames_, after the name's length.
  // Kept small, as a key may have hundreds of thousands.
  struct PendingKey {
    uint32_t start;
    uint32_t length;
    uint32_t nameAt;
  };

  using Values = boost::multi_index_container<
      RegValue,
      boost::multi_index::indexed_by<
          boost::multi_index::random_access<>,
          boost::multi_index::hashed_unique<boost::multi_index::member<RegValue, std::u16string, &RegValue::name>,
                                            NameHashNoCase, NameEqualNoCase>>>;
  // Sub-keys by their names ignoring case, found by a name alone too.
  struct NameOrder {
    using is_transparent = void;
    bool operator()(const std::unique_ptr<RegKey>& first, const std::unique_ptr<RegKey>& second) const;
    bool operator()(const std::unique_ptr<RegKey>& key, std::u16string_view name) const;
    bool operator()(std::u16string_view name, const std::unique_ptr<RegKey>& key) const;
  };
  using SubKeys = std::set<std::unique_ptr<RegKey>, NameOrder>;

  // Reads the key's lines from the source, once: its values' lines, and
  // where the lines of each sub-key lie.
  void readRegions() const;
  std::string_view pendingName(const PendingKey& key) const;
  // The pending sub-keys of that name become keys, read when reached.
  RegKey* makePending(std::vector<PendingKey>::iterator first) const;
  void makeAllPending() const;
  // The window reads the source the key's file shares with its parent's.
  bool emitTree(std::string& path, SourceWindow* window, const std::function<void(std::string_view)>& emit) const;
  bool copyRegion(const Region& region, SourceWindow& window, const std::function<void(std::string_view)>& emit) const;
  // The key's line and its values' lines, as they are saved.
  void emitText(std::string_view path, const std::function<void(std::string_view)>& emit) const;
  // Takes value lines of a file's text, each one known to read, as the
  // lines of values set in their order; `source` holds the text.
  void addFileLines(const std::shared_ptr<const void>& source, std::string_view lines) const;
  // Makes the values from the file's lines, once.
  void readValues() const;
  void storeValue(std::u16string_view name, uint32_t type, std::vector<uint8_t> data) const;
  // Stores the values of lines known to read, in their order.
  void storeLines(std::string_view lines) const;
  // Before a value changes: the file's lines and the text made no longer
  // tell the values.
  void dropText() const;
  // While the values are still the file's lines: the lines of values of
  // those names go; how many names had lines.
  std::size_t removeLines(const std::u16string_view* names, std::size_t count);

  std::u16string name_;
  std::size_t depth_ = 0;  // names below the root
  mutable Values values_;
  mutable bool valuesRead_ = true;
  mutable std::shared_ptr<const void> source_;  // holds lines_
  mutable std::string_view lines_;
  mutable RegValue found_;  // a value findValue read from the lines
  // The source of the regions and of the pending sub-keys.
  mutable std::shared_ptr<const RegistrySource> file_;
  mutable std::vector<Region> regions_;  // not read yet while not empty
  mutable std::vector<PendingKey> pending_;  // by name ignoring case, then place
  mutable std::string pendingNames_;
  mutable std::size_t pendingCount_ = 0;  // names in pending_
  mutable SubKeys subKeys_;
  // The sub-keys by their place in the order, made when first asked for
  // after a change, so that each step of an enumeration costs the same.
  mutable std::vector<const RegKey*> subKeyOrder_;
  mutable std::string text_;
  mutable bool textReady_ = false;
};

// The text of one root's file, and back (the keys read from the text when reached). A text that does not parse gives
// false and the line and reason in `problem`.
std::string formatRegistryText(const std::u16string& rootName, const RegKey& root);
bool parseRegistryText(std::string text, const std::u16string& rootName, RegKey& root, std::string& problem);

// The file names of the roots: 0 HKEY_CLASSES_ROOT ... 3 HKEY_USERS.
const std::u16string& registryRootName(int root);

// Runs `work` on the keys of one root while holding the registry lock (a
// shared one for reading, an exclusive one for writing) and writes the root
// back when `work` reports a change. Returns `work`'s result, or the error
// that kept it from running or its change from being saved. `work` changes
// nothing when it does not report a change.
uint32_t withRegistryRoot(int root, bool write, const std::function<uint32_t(RegKey& keys, bool& changed)>& work);

}  // namespace zet::os

/*
 * Follows a package while it is being packed and afterwards reports what does not fit together.
 * For each entry the caller runs beginEntry, take for the pieces and endEntry; the bytes go to a
 * stream parser, to the buffer of the definition, or to neither. What remains is a list of entry
 * names, a parsed feature tree per stream and the definition. Only then can refusal and findings
 * compare them, since an entry may refer to one packed later.
 */
#include "package_review.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "core/text_traits.h"
#include "definition_items.h"
#include "model/file_tree.h"
#include "package_stream_writer.h"

namespace zet::tools {
namespace {

constexpr char kDefinitionEntry[] = "Data";
// A larger definition is not reviewed: it would be held whole to be read,
// and real ones are far smaller.
constexpr uint64_t kMaxReviewedDefinition = 16u << 20;
// The entries whose content is a package stream.
constexpr std::string_view kStreamEntryPrefixes[] = {"Feature/", "ExtraData/EULA/", "ExtraData/Redist/"};
// Spelt in lower case with a closing backslash because it is compared with text that pathKey has
// already normalised.
constexpr std::u16string_view kTargetFolder = u"<targetdir>\\";

std::string narrow(const CString& text) { return core::toUtf8(text.c_str()); }

bool isStreamEntry(const std::string& name) {
  for (const std::string_view prefix : kStreamEntryPrefixes) {
    // The comparison is exact in letter case, and a name shorter than the prefix does not match.
    if (name.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// Paths in one spelling: the device's separator, letters in lower case.
std::u16string pathKey(CString path) {
  path.Replace(u'/', u'\\');
  path.MakeLower();
  return std::u16string(path.view());
}

// The paths of everything below the folder, as pathKey spells them.
void collectPaths(const model::FileSystemNode& folder, const CString& prefix, std::set<std::u16string>& paths) {
  for (int i = 0; i < folder.childCount(); ++i) {
    const auto child = folder.childAt(i);
    const CString path = prefix.IsEmpty() ? child->name() : prefix + u"\\" + child->name();
    paths.insert(pathKey(path));
    if (!child->isFile()) collectPaths(*child, path, paths);
  }
}

// An entry name as the installer would mean it, were it spelt exactly:
// the package's separator, letters in lower case.
std::string nameKey(const std::string& name) {
  CString key = core::fromUtf8(name);
  key.Replace(u'\\', u'/');
  key.MakeLower();
  return narrow(key);
}

// Whether the installer takes the feature's files from somewhere else than
// a stream of the package, or needs none: a feature with nothing to
// install, or one the update server gave with its address, size and digest.
bool needsNoStream(const model::FeatureNode& feature) {
  // Both sizes must be zero and the content absent; a feature with content but no sizes still
  // needs its stream.
  const bool nothing = feature.requiredSpace() == 0 && feature.compressedSize() == 0 && !feature.hasContent();
  const bool download =
      feature.url().Find(u"://") > 0 && !feature.digest().IsEmpty() && feature.compressedSize() > 0;
  return nothing || download;
}

// The features of the definition's feature tree, in document order.
std::vector<std::shared_ptr<model::FeatureNode>> featuresOf(const model::InstallData& definition) {
  std::vector<std::shared_ptr<model::FeatureNode>> features;
  std::vector<std::shared_ptr<model::FeatureNode>> pending = {definition.getFeaturesNode()};
  while (!pending.empty()) {
    const auto feature = pending.back();
    pending.pop_back();
    if (!feature) continue;
    features.push_back(feature);
    // Children go on the stack last to first, so the first is taken off next. For A with children
    // B and C the result is A, B, everything below B, then C.
    for (int i = feature->getChildCount(); i-- > 0;) pending.push_back(feature->getChild(i));
  }
  return features;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : ", ") + word;
  return text;
}

}  // namespace

PackageReview::PackageReview(platform::PlatformServices& services) : services_(services) {}

PackageReview::~PackageReview() = default;

void PackageReview::beginEntry(const std::string& name, const std::string& file, uint64_t size) {
  // The installer reads the first entry of a name.
  takesDefinition_ = name == kDefinitionEntry && !sawDefinition_ && size <= kMaxReviewedDefinition;
  // Set even when the definition was too large to take: a later entry of the same name must not be
  // reviewed in place of the first.
  sawDefinition_ = sawDefinition_ || name == kDefinitionEntry;
  if (takesDefinition_) {
    definitionFile_ = file;
    definitionBytes_.reserve(static_cast<std::size_t>(size));
  }
  entries_.push_back({name, file});
  if (!isStreamEntry(name)) return;
  // The stream is listed at once with no feature. It stays that way unless endEntry sees the parse
  // succeed, and findings reports an empty feature as a broken stream.
  streams_.push_back({name, file, nullptr});
  // The parser works against target_, which accepts everything and stores nothing. A fresh parser
  // is made for each stream entry, so no state passes from one stream to the next.
  parser_ = std::make_unique<packages::PackageStreamParser>(nullptr, target_, services_);
  parser_->disablePathExpansion();
  parser_->leaveWrittenFilesToTarget();
  parser_->begin(size);
  parsing_ = true;
}

void PackageReview::take(const uint8_t* bytes, std::size_t count) {
  if (takesDefinition_) definitionBytes_.insert(definitionBytes_.end(), bytes, bytes + count);
  // The first refused piece clears parsing_, and the rest of the entry is then skipped by the
  // parser. The definition's bytes are collected independently of this.
  if (parsing_ && count != 0) parsing_ = parser_->write(static_cast<uint32_t>(count), bytes);
}

void PackageReview::endEntry() {
  // end() is asked only if every piece was accepted. The feature is held by a shared pointer, so
  // it outlives the parser dropped on the next line.
  if (parser_ && parsing_ && parser_->end()) streams_.back().feature = parser_->feature();
  parser_.reset();
  parsing_ = false;
  if (takesDefinition_) {
    definition_ = std::make_unique<model::InstallData>();
    // A refused definition is dropped, leaving only its error. The other methods can therefore
    // take a non-null definition_ as one that was read completely.
    if (!readDefinition(definitionFile_, definitionBytes_, *definition_, definitionError_)) definition_.reset();
    // Assigning a new vector gives the memory back, which clear() would keep for the rest of the
    // packing.
    definitionBytes_ = std::vector<uint8_t>();
  }
  takesDefinition_ = false;
}

// An exact match found later in the list still wins, so `nearly` may be set although the result is
// true; callers should look at it only after false. For "Feature/Tools", an entry "feature\tools"
// is nearly the same, as both have the key "feature/tools".
bool PackageReview::hasEntry(const std::string& name, const Entry** nearly) const {
  *nearly = nullptr;
  const std::string key = nameKey(name);
  for (const Entry& entry : entries_) {
    if (entry.name == name) return true;
    if (*nearly == nullptr && nameKey(entry.name) == key) *nearly = &entry;
  }
  return false;
}

std::string PackageReview::refusal() const {
  if (!definitionError_.empty()) return definitionError_;
  // Without a definition there is nothing to hold the entries against, so no refusal is given.
  if (!definition_) return std::string();
  for (const auto& feature : featuresOf(*definition_)) {
    const std::string name = narrow(feature->fullName());
    const Entry* nearly = nullptr;
    // Stops at the first feature that lacks its stream. One that needs none is not looked up at
    // all.
    if (!needsNoStream(*feature) && !hasEntry(name, &nearly)) {
      std::string line = "the definition's feature \"" + name + "\" has no stream: ";
      if (nearly) {
        return line + "the entry \"" + nearly->name + "\" (" + nearly->file +
               ") is not spelt as its name, which the installer looks up exactly";
      }
      return line + "no entry \"" + name + "\"";
    }
  }
  return std::string();
}

std::vector<std::string> PackageReview::findings() const {
  std::vector<std::string> lines;
  // Filled from all streams before any shortcut is checked, because a shortcut in one stream may
  // lead to a file that another one holds.
  std::set<std::u16string> installed;
  for (const Stream& stream : streams_) {
    if (!stream.feature) {
      lines.push_back(stream.entry + " (" + stream.file + "): not a package stream the installer can unpack");
      continue;
    }
    for (int i = 0; i < stream.feature->rootFolderCount(); ++i) {
      const auto root = stream.feature->rootFolderAt(i);
      // Only the contents of the target folder are collected, with an empty prefix, so the paths
      // are relative to it: "Bin\App.exe" is kept as "bin\app.exe".
      if (pathKey(root->name()) + u"\\" == kTargetFolder) collectPaths(*root, CString(), installed);
    }
  }
  if (!definitionError_.empty()) lines.push_back(definitionError_);
  if (definition_) {
    reviewItems(lines);
    reviewStreamNames(lines);
  }
  for (const Stream& stream : streams_) {
    if (stream.feature) reviewShortcuts(stream, installed, lines);
  }
  return lines;
}

// Needs definition_ to be set, which findings checks before the call.
void PackageReview::reviewItems(std::vector<std::string>& lines) const {
  for (const Stream& stream : streams_) {
    // A broken stream, or an entry the definition has no node for, gives an empty list here and so
    // no line.
    const auto node = stream.feature ? definition_->findNodeByPath(core::fromUtf8(stream.entry)) : nullptr;
    const std::vector<std::string> given = node ? itemSectionNames(*node) : std::vector<std::string>();
    // Reported only when the stream has no item section whatsoever; a stream that holds some of
    // the given kinds passes.
    if (!given.empty() && itemSectionNames(*stream.feature).empty()) {
      lines.push_back(stream.entry + " (" + stream.file + "): the definition gives the feature " + joined(given) +
                      ", the stream holds none of them (write it with --sections)");
    }
  }
}

void PackageReview::reviewStreamNames(std::vector<std::string>& lines) const {
  std::vector<std::string> features;
  for (const auto& feature : featuresOf(*definition_)) features.push_back(narrow(feature->fullName()));
  for (const Entry& entry : entries_) {
    // An exact name is right and needs no line. What is left is either unknown to the definition,
    // which is passed over, or differs from a feature only in letter case or separators.
    if (std::find(features.begin(), features.end(), entry.name) != features.end()) continue;
    const auto meant = std::find_if(features.begin(), features.end(), [&entry](const std::string& feature) {
      return nameKey(feature) == nameKey(entry.name);
    });
    if (meant == features.end()) continue;
    lines.push_back(entry.name + " (" + entry.file + "): the definition's feature is \"" + *meant +
                    "\", which the installer looks up exactly: it never reads this entry");
  }
}

void PackageReview::reviewShortcuts(const Stream& stream, const std::set<std::u16string>& installed,
                                    std::vector<std::string>& lines) const {
  // The shortcuts by the target no stream holds, in order.
  struct Missing {
    CString target;
    std::vector<std::string> shortcuts;
  };
  std::vector<Missing> missing;
  for (int i = 0; i < stream.feature->shortcutCount(); ++i) {
    const auto shortcut = stream.feature->shortcutAt(i);
    const std::u16string target = pathKey(shortcut->target());
    // Targets outside the target folder are not checked, since `installed` holds only paths below
    // it.
    if (target.compare(0, kTargetFolder.size(), kTargetFolder) != 0) continue;
    // The 12 characters of the prefix are cut off before the lookup: "<TARGETDIR>/Bin\App.exe"
    // becomes "<targetdir>\bin\app.exe" and is looked up as "bin\app.exe". Folders are in the set
    // too, so a shortcut to a folder of the package is accepted.
    if (installed.count(target.substr(kTargetFolder.size())) != 0) continue;
    auto same = std::find_if(missing.begin(), missing.end(),
                             [&target](const Missing& entry) { return pathKey(entry.target) == target; });
    // Shortcuts to one target share a line, shown in the spelling of the first. The iterator is
    // taken from insert because growing the vector invalidates the earlier one.
    if (same == missing.end()) same = missing.insert(missing.end(), {shortcut->target(), {}});
    same->shortcuts.push_back("\"" + narrow(shortcut->name()) + "\"");
  }
  for (const Missing& entry : missing) {
    const bool one = entry.shortcuts.size() == 1;
    lines.push_back(stream.entry + " (" + stream.file + "): the shortcut" + (one ? " " : "s ") +
                    joined(entry.shortcuts) + (one ? " leads to " : " lead to ") + narrow(entry.target) +
                    ", which no stream of the package holds");
  }
}

}  // namespace zet::tools

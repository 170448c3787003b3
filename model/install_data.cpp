/*
 * Builds, reads, merges and searches the installer definition. The constructor lays out the fixed
 * tree, and the node getters look its branches up by name on each call. The parseXml overloads
 * lead to parse(), where a DefinitionReader fills this object, while writeXml hands it to
 * writeDefinition. Language templates are gathered from this definition and the ones it includes
 * directly, and the main one among them decides the main feature. The functions at the end cut
 * sequence texts into names and read counted text from a stream.
 */
#include "model/install_data.h"

#include <algorithm>
#include <set>

#include "core/format_text.h"
#include "model/definition_reader.h"
#include "model/definition_writer.h"

namespace zet::model {
namespace {

// The constructor names the fixed nodes with these and the getters search by them, so both sides
// must keep using the same constants.
const char16_t* kFeaturesNodeName = u"Feature";
const char16_t* kExtraDataNodeName = u"ExtraData";
const char16_t* kEulaNodeName = u"EULA";
const char16_t* kRedistNodeName = u"Redist";

std::shared_ptr<FeatureNode> makeNode(const char16_t* name) {
  auto node = std::make_shared<FeatureNode>();
  node->setName(name);
  return node;
}

template <class Record>
std::shared_ptr<Record> findByName(const std::vector<std::shared_ptr<Record>>& records, const CString& name) {
  for (const auto& record : records) {
    // The first match wins, so of two records whose names differ only in case the later one is not
    // found.
    if (core::compareNoCase(record->name(), name) == 0) return record;
  }
  return nullptr;
}

// Appends the ','-separated pieces of sequence[begin, end); nothing when
// the range is empty.
void appendNames(const CString& sequence, int begin, int end, std::vector<CString>& names) {
  if (begin >= end) return;
  for (;;) {
    int comma = sequence.Find(u',', begin);
    // The search runs over the whole sequence and may hit a comma of a later section, so a hit
    // past the end is cut back to it. "a,,b" gives "a", an empty name and "b"; "a," gives "a" and
    // an empty name.
    if (comma < 0 || comma > end) comma = end;
    names.push_back(sequence.Mid(begin, comma - begin));
    if (comma == end) return;
    begin = comma + 1;
  }
}

}  // namespace

void SupportedPlatform::copyFrom(const SupportedPlatform& other) {
  // Without this check, clear() would wipe the very values about to be copied.
  if (&other == this) return;
  settings_.clear();
  // Values are set one by one because assigning the whole settings object could bring the other's
  // fallback along. The platform id is not touched.
  for (const auto& [id, value] : other.settings_.values()) settings_.set(id, value);
  requirements_ = other.requirements_;
}

InstallData::InstallData() : root_(std::make_shared<FeatureNode>()) {
  root_->setVisibility(kVisibilityHidden);
  auto features = makeNode(kFeaturesNodeName);
  features->setVisibility(kVisibilityHidden);
  auto extraData = makeNode(kExtraDataNodeName);
  extraData->setVisibility(kVisibilityHidden);
  root_->addChild(features);
  root_->addChild(extraData);
  extraData->addChild(makeNode(kEulaNodeName));
  extraData->addChild(makeNode(kRedistNodeName));
}

InstallData::~InstallData() = default;

bool InstallData::parseXml(const std::vector<uint8_t>& bytes, std::vector<CString>* includeFiles) {
  return parseXml(bytes.data(), bytes.size(), includeFiles);
}

// The bytes move into a local that outlives the reader, which works directly on that buffer. The
// clear() afterwards guarantees the caller an empty vector, as a move alone leaves its content
// unspecified.
bool InstallData::parseXml(std::vector<uint8_t>&& bytes, std::vector<CString>* includeFiles) {
  std::vector<uint8_t> document = std::move(bytes);
  bytes.clear();
  XmlReader reader;
  return !document.empty() && reader.setDisposableInput(document.data(), document.size()) &&
         parse(reader, includeFiles);
}

bool InstallData::parseXml(const void* data, std::size_t length, std::vector<CString>* includeFiles) {
  XmlReader reader;
  // The checks run left to right, so input refused here never reaches parse() and the existing
  // features stay.
  return data != nullptr && length != 0 && reader.setInput(data, length) && parse(reader, includeFiles);
}

bool InstallData::parse(XmlReader& reader, std::vector<CString>* includeFiles) {
  // Happens before reading, so a document that turns out malformed has still cost the old
  // features.
  getFeaturesNode()->clearChildren();
  bool parsed = false;
  {
    // The handler lives in its own block, so it is gone before the reader is released; its include
    // list must therefore be taken inside. On failure the caller's list is left as it was.
    DefinitionReader handler(*this);
    parsed = reader.parse(handler);
    if (parsed && includeFiles != nullptr) *includeFiles = handler.includeFiles();
  }
  reader.release();
  return parsed;
}

bool InstallData::writeXml(DataStream& stream, bool withoutContent) {
  XmlWriter writer(&stream, true);
  writeDefinition(writer, *this, withoutContent);
  // Flushed before the check so that a failure during this last write is reported too.
  writer.flush();
  return !writer.hasFailed();
}

void InstallData::mergeFrom(const InstallData& other) {
  // Merging with itself would lose the installer variables, since clear() below would empty the
  // source as well.
  if (&other == this) return;
  definitionPath_ = other.definitionPath_;
  bannerInterval_ = other.bannerInterval_;
  // Platforms are matched by id: a known one is overwritten, a new one is added, and those the
  // other definition lacks stay.
  for (const auto& platform : other.platforms_) getOrCreatePlatform(platform->platformId())->copyFrom(*platform);

  const ProjectSettings& settings = other.projectSettings();
  const ProjectSettings& fallback = settings.fallback() ? *settings.fallback() : defaultProjectSettings();
  // Fallback values go in first so that the other's own values override them: with 1 in the
  // fallback and 2 set by the definition itself, 2 remains.
  for (const auto& [id, value] : fallback.values()) projectSettings().set(id, value);
  for (const auto& [id, value] : settings.values()) projectSettings().set(id, value);

  // The old entries go first; otherwise merging twice would append the clones twice.
  clear();
  for (int i = 0; i < other.count(); ++i) append(other.at(i)->clone());
}

std::shared_ptr<FeatureNode> InstallData::getFeaturesNode() const { return root_->findChild(kFeaturesNodeName); }

std::shared_ptr<FeatureNode> InstallData::getExtraDataNode() const { return root_->findChild(kExtraDataNodeName); }

std::shared_ptr<FeatureNode> InstallData::getEulaNode() const {
  const auto extraData = getExtraDataNode();
  return extraData ? extraData->findChild(kEulaNodeName) : nullptr;
}

std::shared_ptr<FeatureNode> InstallData::findNodeByPath(const CString& path) const {
  if (path.IsEmpty()) return nullptr;
  std::shared_ptr<FeatureNode> node = root_;
  int start = 0;
  // Each turn resolves one component. For "ExtraData/EULA" the first separator is at 9, giving
  // "ExtraData"; the search resumes at 10, finds no other separator and takes "EULA" as the last
  // name. A missing component ends the walk with null.
  for (;;) {
    int separator = path.Find(u'/', start);
    const int end = separator < 0 ? path.GetLength() : separator;
    node = node->findChild(path.Mid(start, end - start));
    if (!node || separator < 0) return node;
    start = separator + 1;
  }
}

std::shared_ptr<FeatureNode> InstallData::getMainFeatureNode() const {
  const auto mainTemplate = findMainLanguageTemplate();
  // The template may come from an included definition, but its feature is looked up in this tree
  // only, so the result can be null even when a template exists.
  return mainTemplate ? findNodeByPath(u"feature/" + mainTemplate->feature()) : nullptr;
}

bool InstallData::findMainFeature(std::shared_ptr<FeatureNode>& node) const {
  node = getMainFeatureNode();
  return node != nullptr;
}

std::shared_ptr<CustomAction> InstallData::findCustomActionByName(const CString& name) const {
  return findByName(customActions_, name);
}

std::shared_ptr<CustomPageRecord> InstallData::findCustomPageByName(const CString& name) const {
  return findByName(customPages_, name);
}

int InstallData::findPlatformIndex(int32_t platformId) const {
  for (std::size_t i = 0; i < platforms_.size(); ++i) {
    if (platforms_[i]->platformId() == platformId) return static_cast<int>(i);
  }
  return -1;
}

std::shared_ptr<SupportedPlatform> InstallData::getOrCreatePlatform(int32_t platformId) {
  const int index = findPlatformIndex(platformId);
  if (index >= 0) return platforms_[slot(index)];
  // The new platform keeps a pointer to this object's project settings as its fallback, so it must
  // not be used for settings after this definition is gone.
  auto platform = std::make_shared<SupportedPlatform>(platformId, &projectSettings());
  platforms_.push_back(platform);
  return platform;
}

CString InstallData::getDefinitionFolder() const {
  // ReverseFind gives -1 for a missing separator, so the larger result is the last separator of
  // either kind: "C:\a/b.xml" gives 2 and 4, hence "C:\a".
  const int separator = std::max(definitionPath_.ReverseFind(u'\\'), definitionPath_.ReverseFind(u'/'));
  return separator < 0 ? CString() : definitionPath_.Left(separator);
}

void InstallData::collectLanguageTemplates(std::vector<std::shared_ptr<LanguageTemplate>>& templates) const {
  std::set<CString> taken;
  const auto collectFrom = [&](const InstallData& definition) {
    for (const auto& entry : definition.languageTemplates_) {
      CString feature = entry->feature();
      // Lowercasing changes a local copy, not the template. The set refuses a feature seen before,
      // which lets this definition win over the included ones, and earlier included ones over
      // later.
      if (taken.insert(feature.MakeLower()).second) templates.push_back(entry);
    }
  };
  collectFrom(*this);
  // One level deep: definitions included by an included one are not visited.
  for (const auto& definition : included_) collectFrom(*definition);
}

std::shared_ptr<LanguageTemplate> InstallData::findMainLanguageTemplate() const {
  std::vector<std::shared_ptr<LanguageTemplate>> templates;
  collectLanguageTemplates(templates);
  if (templates.empty()) return nullptr;
  for (const auto& entry : templates) {
    if (entry->isMain()) return entry;
  }
  return templates.front();
}

bool InstallData::getCustomActionsForStep(const CString& stepKey, std::vector<CString>& names) const {
  return sequenceSectionNames(customActionsSequence_, stepKey, names) > 0;
}

int InstallData::getCustomPagesForStep(const CString& stepKey, std::vector<CString>& names) const {
  return sequenceSectionNames(customPagesSequence_, stepKey, names);
}

bool InstallData::getAllSequencedCustomActions(std::vector<CString>& names) const {
  return sequenceAllNames(customActionsSequence_, names);
}

int sequenceSectionNames(const CString& sequence, const CString& stepKey, std::vector<CString>& names) {
  names.clear();
  // The whole bracketed key is searched, so that a step name standing
  // elsewhere (inside a longer key, or as an action's name) is not taken
  // for the section, and the empty key "[]" can be found.
  const CString key = u'[' + stepKey + u']';
  const int found = sequence.Find(key);
  if (found < 0) return 0;
  // In "[A]x,y;[B];" the step "A" yields the range 3 to 6, so "x" and "y"; "B" yields 10 to 10,
  // which is empty and gives no names.
  const int begin = found + key.GetLength();
  const int end = sequence.Find(u';', begin);
  if (end < 0) return 0;
  appendNames(sequence, begin, end, names);
  return static_cast<int>(names.size());
}

bool sequenceAllNames(const CString& sequence, std::vector<CString>& names) {
  int bracket = sequence.Find(u']');
  while (bracket >= 0) {
    const int end = sequence.Find(u';', bracket + 1);
    if (end < 0) break;
    appendNames(sequence, bracket + 1, end, names);
    // The search resumes behind the ';', so "[A]x;[B]y,z;" gives "x", "y" and "z". The list is not
    // cleared here, unlike in sequenceSectionNames.
    bracket = sequence.Find(u']', end + 1);
  }
  return !names.empty();
}

bool readLengthPrefixedString(DataStream& input, CString& text) {
  uint8_t prefix[4];
  uint32_t got = 0;
  if (!input.read(prefix, sizeof prefix, &got) || got != sizeof prefix) return false;
  // Assembled byte by byte, so the result does not depend on the machine's byte order: 3, 0, 0, 0
  // is a count of 3, or 6 bytes of text.
  const uint32_t count = static_cast<uint32_t>(prefix[0]) | static_cast<uint32_t>(prefix[1]) << 8 |
                         static_cast<uint32_t>(prefix[2]) << 16 | static_cast<uint32_t>(prefix[3]) << 24;
  // From here on a failure leaves the text empty; a short prefix leaves the caller's text alone.
  text.Empty();
  if (count == 0) return true;
  // The count comes from a file: it must fit in what the stream holds
  // before a buffer of that size is made.
  uint32_t streamSize = 0;
  // Computed in 64 bits, as doubling a large 32-bit count would wrap. Once it is checked against
  // the 32-bit stream size, the narrowing cast for the read below loses nothing.
  const uint64_t byteCount = static_cast<uint64_t>(count) * sizeof(char16_t);
  if (!input.size(streamSize) || byteCount > streamSize) return false;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(byteCount));
  got = 0;
  if (!input.read(bytes.data(), static_cast<uint32_t>(byteCount), &got) || got != byteCount) return false;
  std::u16string units;
  units.reserve(count);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    // Units after the first NUL are dropped, yet they have been read, so the stream stands behind
    // the whole counted block.
    if (unit == 0) break;
    units.push_back(unit);
  }
  text = CString(std::move(units));
  return true;
}

}  // namespace zet::model

#include "packages/package_stream_parser.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "core/log.h"
#include "model/feature_section_readers.h"
#include "model/safe_file_name.h"
#include "packages/admin_log.h"

namespace zet::packages {
namespace {

// The size field, the version and at least the end record.
constexpr uint64_t kMinHeaderSize = 8 + 4 + 4;

// The section buffer of a section kind; -1 for any other kind.
int sectionIndex(uint32_t kind) {
  switch (kind) {
    case kStreamRegistrySection:
      return 0;
    case kStreamEnvironmentSection:
      return 1;
    case kStreamFileActionSection:
      return 2;
    case kStreamFeatureScriptSection:
      return 3;
    case kStreamShortcutSection:
      return 4;
    case kStreamWebServerSection:
      return 5;
    case kStreamFirewallSection:
      return 6;
    default:
      return -1;
  }
}

uint64_t readU64(const uint8_t* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// A name the folder's own entries may carry: isSafeFileName, and neither
// empty nor ".". Below the top level a path macro would be expanded into
// the path, so '<' and '>' (which no device file name holds) are refused too.
bool isAcceptedName(const CString& name, bool topLevel) {
  if (name.IsEmpty() || name == u"." || !model::isSafeFileName(name)) return false;
  return topLevel || (name.Find(u'<') < 0 && name.Find(u'>') < 0);
}

}  // namespace

// Reads the little-endian fields of the header; running past its end
// throws std::out_of_range.
class PackageStreamParser::HeaderReader {
 public:
  HeaderReader(const uint8_t* bytes, uint64_t size) : position_(bytes), end_(bytes + size) {}

  uint32_t u32() {
    const uint8_t* bytes = take(4);
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  }
  uint64_t u64() { return readU64(take(8)); }
  CString text() {
    const uint8_t* count = take(2);
    const std::size_t units = count[0] | count[1] << 8;
    const uint8_t* bytes = take(units * 2);
    std::u16string result(units, u'\0');
    for (std::size_t i = 0; i < units; ++i) result[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return CString(std::move(result));
  }
  // The extension blocks after a file or folder record, up to the tag 0.
  void skipExtensions() {
    while (u32() != 0) take(u32());
  }

 private:
  const uint8_t* take(uint64_t count) {
    if (count > static_cast<uint64_t>(end_ - position_)) throw std::out_of_range("package stream header");
    const uint8_t* bytes = position_;
    position_ += count;
    return bytes;
  }

  const uint8_t* position_;
  const uint8_t* end_;
};

PackageStreamParser::PackageStreamParser(TargetPathContext* context, ExtractTarget& target,
                                         platform::PlatformServices& services)
    : context_(context), target_(target), services_(services) {
  reset();
}

PackageStreamParser::~PackageStreamParser() { abandonOpenFile(); }

void PackageStreamParser::reset() {
  feature_ = std::make_shared<model::FeatureNode>();
  // The stream's top records replace the "<TARGETDIR>" folder of a new node.
  feature_->clearFolders();
  headerSize_ = 0;
  std::vector<uint8_t>().swap(headerBuffer_);
  headerDone_ = false;
  for (auto& section : sections_) std::vector<uint8_t>().swap(section);
  records_.clear();
  current_ = 0;
  consumed_ = 0;
  totalFileBytes_ = 0;
  complete_ = false;
  failed_ = false;
}

void PackageStreamParser::begin(uint64_t announcedSize) {
  // A file an earlier run left cut off is complete in no run: it goes.
  dropOpenFile();
  reset();
  announcedSize_ = announcedSize;
}

bool PackageStreamParser::fail() {
  failed_ = true;
  return false;
}

bool PackageStreamParser::write(uint32_t count, const uint8_t* bytes) {
  if (failed_) return false;
  uint32_t used = 0;
  if (!headerDone_) {
    if (!gatherHeader(bytes, count, used)) return fail();
    if (!headerDone_) return true;
  }
  if (!feed(bytes + used, count - used)) return fail();
  return true;
}

bool PackageStreamParser::end() {
  if (failed_) return false;
  if (!complete_) {
    core::logWide(u"The package stream ended before its last record");
    return false;
  }
  return true;
}

bool PackageStreamParser::gatherHeader(const uint8_t* bytes, uint32_t count, uint32_t& used) {
  used = 0;
  // A piece that holds the whole header is parsed where it lies.
  if (headerBuffer_.empty() && count >= 8) {
    if (!takeHeaderSize(bytes)) return false;
    if (headerSize_ <= count) {
      used = static_cast<uint32_t>(headerSize_);
      return parseHeader(bytes, headerSize_);
    }
  }
  while (used < count) {
    if (headerBuffer_.size() < 8) {
      const uint32_t take = std::min<uint32_t>(8 - static_cast<uint32_t>(headerBuffer_.size()), count - used);
      headerBuffer_.insert(headerBuffer_.end(), bytes + used, bytes + used + take);
      used += take;
      if (headerBuffer_.size() == 8) {
        if (!takeHeaderSize(headerBuffer_.data())) return false;
        // The header of a feature of many files is large: it is gathered
        // into a buffer of its size, not one grown piece by piece.
        headerBuffer_.reserve(static_cast<std::size_t>(headerSize_));
      }
      continue;
    }
    const uint64_t missing = headerSize_ - headerBuffer_.size();
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(missing, count - used));
    headerBuffer_.insert(headerBuffer_.end(), bytes + used, bytes + used + take);
    used += take;
    if (headerBuffer_.size() == headerSize_) {
      const bool parsed = parseHeader(headerBuffer_.data(), headerSize_);
      std::vector<uint8_t>().swap(headerBuffer_);
      return parsed;
    }
  }
  return true;
}

bool PackageStreamParser::takeHeaderSize(const uint8_t* field) {
  headerSize_ = readU64(field);
  if (headerSize_ >= kMinHeaderSize && headerSize_ <= kMaxPackageStreamHeader) return true;
  core::logWide(u"Package stream header of %I64d bytes refused", static_cast<int64_t>(headerSize_));
  return false;
}

bool PackageStreamParser::parseHeader(const uint8_t* bytes, uint64_t size) {
  HeaderReader reader(bytes, size);
  try {
    if (reader.u64() != size) return false;
    const uint32_t version = reader.u32();
    if (version > kPackageStreamVersion) {
      core::logWide(u"Package stream version %u is newer than %u", version, kPackageStreamVersion);
      return false;
    }
    if (!readRecords(reader)) return false;
  } catch (const std::out_of_range&) {
    core::logWide(u"A package stream record runs past the end of the header");
    return false;
  }
  headerDone_ = true;
  return true;
}

bool PackageStreamParser::readRecords(HeaderReader& reader) {
  // Folders whose children are still being read, with how many are due;
  // the content root takes records until the end record.
  struct OpenFolder {
    std::shared_ptr<model::FolderNode> folder;
    uint32_t remaining;
  };
  std::vector<OpenFolder> open;
  for (;;) {
    if (!open.empty() && open.back().remaining == 0) {
      open.back().folder->fitChildren();
      open.pop_back();
      continue;
    }
    const uint32_t kind = reader.u32();
    if (kind == kStreamEnd || kind == kStreamEndAlternative) {
      if (open.empty()) return true;
      core::logWide(u"A package stream folder ends before its children");
      return false;
    }
    const std::shared_ptr<model::FolderNode> parent = open.empty() ? feature_->content() : open.back().folder;
    if (!open.empty()) --open.back().remaining;
    Record record;
    record.kind = kind;
    if (kind == kStreamFile || kind == kStreamFolder) {
      const CString name = reader.text();
      const uint32_t flags = reader.u32();
      std::shared_ptr<model::FileSystemNode> node;
      std::shared_ptr<model::FolderNode> folder;
      uint32_t children = 0;
      if (kind == kStreamFile) {
        record.size = reader.u64();
        auto file = std::make_shared<model::FileNode>(name);
        file->setTimestamp(reader.u64());
        file->setTimestamp2(reader.u64());
        node = std::move(file);
        if (record.size > UINT64_MAX - totalFileBytes_) return false;
        totalFileBytes_ += record.size;
      } else {
        children = reader.u32();
        folder = std::make_shared<model::FolderNode>(name);
        node = folder;
      }
      reader.skipExtensions();
      node->setFlags(flags);
      record.node = node.get();
      if (!isAcceptedName(name, open.empty()) || !parent->addChild(node)) {
        core::logWide(u"Package stream entry \"%s\" refused: the name could lead out of its folder", name);
        return false;
      }
      if (children != 0) {
        if (open.size() >= kMaxPackageStreamDepth) {
          core::logWide(u"Package stream folders nested deeper than %u", kMaxPackageStreamDepth);
          return false;
        }
        open.push_back({folder, children});
      }
    } else {
      record.size = reader.u64();
      if (sectionIndex(kind) >= 0 && record.size > kMaxPackageStreamSection) {
        core::logWide(u"Package stream section of %I64d bytes refused", static_cast<int64_t>(record.size));
        return false;
      }
    }
    records_.push_back(std::move(record));
  }
}

bool PackageStreamParser::targetPath(const model::FileSystemNode& node, CString& path) {
  if (!expandPaths_) {
    path = node.name();
    return true;
  }
  if (context_ != nullptr && context_->expandTargetDirText(node, path) && !path.IsEmpty()) return true;
  core::logWide(u"No target path for \"%s\"", node.getPath());
  return false;
}

bool PackageStreamParser::feed(const uint8_t* bytes, uint32_t count) {
  uint32_t position = 0;
  while (current_ < records_.size()) {
    const Record& record = records_[current_];
    const uint64_t due = record.size - consumed_;
    const auto take = static_cast<uint32_t>(std::min<uint64_t>(due, count - position));
    if (take == 0 && due != 0) return true;
    // Records before the resume point were kept from an earlier run: their
    // folders and files are on the device. Sections are gathered all the
    // same, since the feature is built anew each run.
    const bool passOver = current_ < resumePoint_;
    const int section = sectionIndex(record.kind);
    if (record.kind == kStreamFolder) {
      if (!passOver) {
        CString path;
        if (!targetPath(*record.node, path)) return false;
        const bool created =
            target_.createFolder(static_cast<const model::FolderNode*>(record.node), path);
        adminLogFolderCreated(path, created, false);
        if (!created) return false;
      }
    } else if (record.kind == kStreamFile) {
      if (!passOver && !feedFile(record, bytes + position, take)) return false;
    } else if (section >= 0) {
      auto& buffer = sections_[static_cast<std::size_t>(section)];
      // Several records of one kind share a buffer, which the bound covers as a whole.
      if (take > kMaxPackageStreamSection - buffer.size()) {
        core::logWide(u"Package stream sections of kind %u exceed their bound", record.kind);
        return false;
      }
      buffer.insert(buffer.end(), bytes + position, bytes + position + take);
    }
    position += take;
    consumed_ += take;
    if (consumed_ == record.size) {
      ++current_;
      consumed_ = 0;
    }
  }
  if (!complete_) {
    if (!parseSections()) return false;
    complete_ = true;
  }
  if (position != count) {
    core::logWide(u"%u bytes follow the last record of the package stream", count - position);
    return false;
  }
  return true;
}

bool PackageStreamParser::feedFile(const Record& record, const uint8_t* bytes, uint32_t take) {
  if (!fileOpen_) {
    if (!targetPath(*record.node, openPath_)) return false;
    const bool created = target_.createFile(static_cast<const model::FileNode*>(record.node), openPath_);
    if (!target_.readsIntoMemory()) adminLogFileCreated(openPath_, created, false);
    if (!created) return false;
    fileOpen_ = true;
    core::adler32Init(fileChecksum_);
  }
  if (take != 0) {
    if (!target_.writeFile(take, bytes)) {
      adminLogWriteFailed();
      return false;
    }
    core::adler32Update(fileChecksum_, take, bytes);
  }
  if (consumed_ + take != record.size) return true;
  if (recordWrittenFiles_) {
    writtenFiles_.push_back({record.size, core::adler32Final(fileChecksum_)});
    writtenPaths_.push_back(openPath_.view());
  }
  fileOpen_ = false;
  if (!target_.closeFile()) {
    adminLogCloseFailed();
    return false;
  }
  return true;
}

bool PackageStreamParser::parseSections() {
  using SectionReader = bool (*)(const std::shared_ptr<model::FeatureNode>&, const std::vector<uint8_t>&);
  static constexpr SectionReader kItemReaders[] = {
      model::parseEnvironmentVarsXml, model::parseFileActionsXml,
      model::parseFeatureScriptsXml,  model::parseShortcutsXml,
      model::parseInternetInformationServicesXml, model::parseFirewallRulesXml,
  };
  const auto& registry = sections_[0];
  if (!registry.empty() && !feature_->registry()->readXml(registry.data(), registry.size())) {
    core::logWide(u"The registry section of the package stream does not parse");
    return false;
  }
  for (std::size_t i = 0; i < std::size(kItemReaders); ++i) {
    const auto& section = sections_[i + 1];
    if (!section.empty() && !kItemReaders[i](feature_, section)) {
      core::logWide(u"Section %u of the package stream does not parse", static_cast<uint32_t>(i + 1));
      return false;
    }
  }
  return true;
}

void PackageStreamParser::abandonOpenFile() {
  if (!fileOpen_) return;
  target_.abandonFile();
  fileOpen_ = false;
}

bool PackageStreamParser::dropOpenFile() {
  if (!fileOpen_) return true;
  abandonOpenFile();
  return services_.deleteFile(openPath_);
}

bool PackageStreamParser::discardWrittenFiles(uint64_t& total) {
  total = 0;
  // A file cut off in the middle is no more installed than the others.
  bool deleted = dropOpenFile();
  for (std::size_t i = 0; i < writtenFiles_.size(); ++i) {
    if (!services_.deleteFile(writtenPaths_[i])) deleted = false;
    total += writtenFiles_[i].size;
  }
  writtenFiles_.clear();
  writtenPaths_.clear();
  total += consumed_;
  resumePoint_ = 0;
  reset();
  return deleted;
}

void PackageStreamParser::keepVerifiedFiles(uint64_t& total) {
  // The file being written is not among the written ones; the next run creates it anew.
  dropOpenFile();
  total = consumed_;
  // A run that failed before its header tells nothing new: what was kept stays kept.
  if (!headerDone_) {
    reset();
    return;
  }
  std::vector<CString> paths;
  for (std::size_t i = 0; i < writtenPaths_.size(); ++i) paths.push_back(writtenPaths_[i]);
  std::vector<platform::FileChecksum> found;
  const bool checked = !paths.empty() && services_.getFileChecksums(paths, found) && found.size() == paths.size();

  // Files are written in record order, so the n-th file record is the n-th
  // written file. Only records a run got through can stay: a folder after
  // them was never created.
  const std::size_t done = std::max<std::size_t>(current_, resumePoint_);
  uint32_t kept = 0;
  std::size_t keptFiles = 0;
  if (checked) {
    for (std::size_t i = 0; i < done && i < records_.size(); ++i) {
      const Record& record = records_[i];
      if (record.kind == kStreamFile) {
        if (keptFiles >= writtenFiles_.size()) break;
        const WrittenFile& written = writtenFiles_[keptFiles];
        const platform::FileChecksum& onDevice = found[keptFiles];
        // The device reports the low 32 bits of the size.
        const bool intact = written.size == 0 || (onDevice.size == static_cast<uint32_t>(written.size) &&
                                                  onDevice.checksum == written.checksum);
        if (!intact) break;
        ++keptFiles;
      }
      ++kept;
    }
  }
  for (std::size_t i = keptFiles; i < writtenFiles_.size(); ++i) total += writtenFiles_[i].size;
  writtenFiles_.resize(keptFiles);
  writtenPaths_.truncate(keptFiles);
  resumePoint_ = kept;
  reset();
}

std::shared_ptr<model::FeatureNode> PackageStreamParser::feature() const {
  return complete_ && !failed_ ? feature_ : nullptr;
}

}  // namespace zet::packages

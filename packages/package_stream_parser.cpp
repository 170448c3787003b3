#include "packages/package_stream_parser.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/log.h"
#include "model/feature_section_readers.h"
#include "model/safe_file_name.h"
#include "os/device/device_types.h"
#include "packages/admin_log.h"
#include "platform/path_functions.h"

namespace zet::packages {
namespace {

// The size field, the version and at least the end record.
constexpr uint64_t kMinHeaderSize = 8 + 4 + 4;

// The longest path the device's files take, in characters.
constexpr uint32_t kLongestDevicePath = os::MAX_PATH - 1;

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

// The written files' list stays in memory up to this size.
constexpr std::size_t kWrittenMemoryLimit = 16 * 1024;
// Written files are checked on the device this many at a time.
constexpr std::size_t kChecksumGroup = 256;

}  // namespace

// Reads the little-endian fields of the header. Running past its end reads
// zeros and marks the reader cut: the record is then read again whole when
// more bytes have come. A record is cut at nearly every piece a stream
// arrives in, so this is no exception.
class PackageStreamParser::HeaderReader {
 public:
  HeaderReader(const uint8_t* bytes, uint64_t size) : start_(bytes), position_(bytes), end_(bytes + size) {}

  // The bytes read so far.
  std::size_t offset() const { return static_cast<std::size_t>(position_ - start_); }
  // Some field ran past the end of the bytes.
  bool cut() const { return cut_; }
  // Once cut: how many bytes from the start the field that was cut needed.
  uint64_t needed() const { return needed_; }

  uint32_t u32() {
    const uint8_t* bytes = take(4);
    if (!bytes) return 0;
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  }
  uint64_t u64() {
    const uint8_t* bytes = take(8);
    return bytes ? readU64(bytes) : 0;
  }
  CString text() {
    const uint8_t* count = take(2);
    if (!count) return CString();
    const std::size_t units = count[0] | count[1] << 8;
    const uint8_t* bytes = take(units * 2);
    if (!bytes) return CString();
    std::u16string result(units, u'\0');
    for (std::size_t i = 0; i < units; ++i) result[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return CString(std::move(result));
  }
  // The extension blocks after a file or folder record, up to the tag 0.
  void skipExtensions() {
    while (u32() != 0) take(u32());
  }

 private:
  // Null, once cut, for every later field.
  const uint8_t* take(uint64_t count) {
    if (cut_ || count > static_cast<uint64_t>(end_ - position_)) {
      if (!cut_) needed_ = offset() + count;
      cut_ = true;
      return nullptr;
    }
    const uint8_t* bytes = position_;
    position_ += count;
    return bytes;
  }

  const uint8_t* start_;
  const uint8_t* position_;
  const uint8_t* end_;
  bool cut_ = false;
  uint64_t needed_ = 0;
};

PackageStreamParser::PackageStreamParser(TargetPathContext* context, ExtractTarget& target,
                                         platform::PlatformServices& services)
    : context_(context), target_(target), services_(services), spool_(services),
      written_(std::make_unique<RecordSpool>(services, kWrittenMemoryLimit)) {
  reset();
}

PackageStreamParser::~PackageStreamParser() { abandonOpenFile(); }

void PackageStreamParser::reset() {
  feature_.reset();
  headerSize_ = 0;
  headerTaken_ = 0;
  std::vector<uint8_t>().swap(headerBuffer_);
  recordNeeds_ = 0;
  versionRead_ = false;
  recordsDone_ = false;
  open_.clear();
  headerDone_ = false;
  for (auto& section : sections_) std::vector<uint8_t>().swap(section);
  folders_.clear();
  spool_.clear();
  recordCount_ = 0;
  haveRecord_ = false;
  node_.reset();
  foldersRead_ = 0;
  treeBuilt_ = false;
  current_ = 0;
  consumed_ = 0;
  totalFileBytes_ = 0;
  pathFolder_ = nullptr;
  complete_ = false;
  failed_ = false;
}

void PackageStreamParser::begin(uint64_t announcedSize) {
  // A file an earlier run left cut off is complete in no run: it goes.
  dropOpenFile();
  reset();
  // The stream's top records replace the "<TARGETDIR>" folder of a new node.
  feature_ = std::make_shared<model::FeatureNode>();
  feature_->clearFolders();
  folders_.assign(1, feature_->content());
  announcedSize_ = announcedSize;
}

bool PackageStreamParser::fail() {
  failed_ = true;
  return false;
}

bool PackageStreamParser::write(uint32_t count, const uint8_t* bytes) {
  // Bytes belong to a run: begin starts one.
  if (failed_ || !feature_) return false;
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
  while (!headerDone_ && used < count) {
    if (headerTaken_ < 8) {
      const uint32_t take = std::min<uint32_t>(8 - static_cast<uint32_t>(headerTaken_), count - used);
      headerBuffer_.insert(headerBuffer_.end(), bytes + used, bytes + used + take);
      used += take;
      headerTaken_ += take;
      if (headerTaken_ < 8) continue;
      if (!takeHeaderSize(headerBuffer_.data())) return false;
      headerBuffer_.clear();
      continue;
    }
    // Records are parsed as their bytes arrive, where they lie when they
    // can be; only a record cut by the end of a piece waits in the buffer,
    // which takes the next bytes in steps that grow with it.
    uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(headerSize_ - headerTaken_, count - used));
    const uint8_t* part = bytes + used;
    const std::size_t waiting = headerBuffer_.size();
    if (waiting != 0) {
      take = static_cast<uint32_t>(std::min<std::size_t>(take, std::max<std::size_t>(4096, headerBuffer_.size())));
      headerBuffer_.insert(headerBuffer_.end(), part, part + take);
    }
    const bool buffered = !headerBuffer_.empty();
    const uint8_t* data = buffered ? headerBuffer_.data() : part;
    const std::size_t size = buffered ? headerBuffer_.size() : take;
    used += take;
    headerTaken_ += take;
    const bool last = headerTaken_ == headerSize_;
    // A record that waits is read again only once the field that cut it
    // can be whole, not at every small piece.
    if (buffered && !last && size < recordNeeds_) continue;
    std::size_t parsed = 0;
    if (!parseHeaderPart(data, size, last, parsed)) return false;
    if (last) {
      std::vector<uint8_t>().swap(headerBuffer_);
      headerDone_ = true;
      if (!spool_.rewind()) return false;
    } else if (buffered && parsed > waiting) {
      // The record that waited is read: the rest is read where it lies.
      const std::size_t rest = size - parsed;
      used -= static_cast<uint32_t>(rest);
      headerTaken_ -= rest;
      headerBuffer_.clear();
    } else if (buffered) {
      headerBuffer_.erase(headerBuffer_.begin(), headerBuffer_.begin() + static_cast<std::ptrdiff_t>(parsed));
    } else {
      headerBuffer_.assign(data + parsed, data + size);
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

bool PackageStreamParser::parseHeaderPart(const uint8_t* bytes, std::size_t size, bool last, std::size_t& parsed) {
  HeaderReader reader(bytes, size);
  parsed = 0;
  // A record cut off: the rest comes with the next bytes, unless the header ends here.
  auto cutOff = [last] {
    if (last) core::logWide(u"A package stream record runs past the end of the header");
    return !last;
  };
  if (!versionRead_) {
    const uint32_t version = reader.u32();
    if (reader.cut()) {
      recordNeeds_ = reader.needed();
      return cutOff();
    }
    if (version > kPackageStreamVersion) {
      core::logWide(u"Package stream version %u is newer than %u", version, kPackageStreamVersion);
      return false;
    }
    versionRead_ = true;
    parsed = reader.offset();
  }
  while (!recordsDone_) {
    if (!readRecord(reader)) return false;
    if (reader.cut()) {
      recordNeeds_ = reader.needed() - parsed;
      return cutOff();
    }
    parsed = reader.offset();
  }
  // Bytes of the header after its end record are passed over.
  parsed = size;
  return true;
}

bool PackageStreamParser::readRecord(HeaderReader& reader) {
  while (!open_.empty() && open_.back().remaining == 0) open_.pop_back();
  // Every field of the record is read before anything of it is kept, so a
  // record cut off leaves nothing behind and is read again whole.
  Record record;
  record.kind = reader.u32();
  if (reader.cut()) return true;
  if (record.kind == kStreamEnd || record.kind == kStreamEndAlternative) {
    if (!open_.empty()) {
      core::logWide(u"A package stream folder ends before its children");
      return false;
    }
    recordsDone_ = true;
    return true;
  }
  if (record.kind != kStreamFile && record.kind != kStreamFolder) {
    record.size = reader.u64();
    if (reader.cut()) return true;
    if (sectionIndex(record.kind) >= 0 && record.size > kMaxPackageStreamSection) {
      core::logWide(u"Package stream section of %I64d bytes refused", static_cast<int64_t>(record.size));
      return false;
    }
    if (!open_.empty()) --open_.back().remaining;
    return spoolRecord(record, CString());
  }
  CString name = reader.text();
  record.flags = reader.u32();
  uint32_t children = 0;
  if (record.kind == kStreamFile) {
    record.size = reader.u64();
    record.timestamp = reader.u64();
    record.timestamp2 = reader.u64();
  } else {
    children = reader.u32();
  }
  reader.skipExtensions();
  if (reader.cut()) return true;

  const bool topLevel = open_.empty();
  record.parent = topLevel ? 0 : open_.back().folder;
  if (!topLevel) --open_.back().remaining;
  if (!isAcceptedName(name, topLevel)) {
    core::logWide(u"Package stream entry \"%s\" refused: the name could lead out of its folder", name);
    return false;
  }
  // Its path on the device is at least one separator longer than its path
  // below the top folder.
  const std::size_t pathLength =
      topLevel ? 0 : open_.back().pathLength + (open_.back().pathLength != 0) + name.GetLength();
  if (pathLength + 1 > kLongestDevicePath) {
    core::logWide(u"Package stream entry \"%s\" refused: its path is longer than the %u characters of a device path",
                  name, kLongestDevicePath);
    return false;
  }
  if (record.kind == kStreamFile) {
    if (record.size > UINT64_MAX - totalFileBytes_) return false;
    totalFileBytes_ += record.size;
    return spoolRecord(record, name);
  }
  // Folders join the tree now: the target paths of the files below them
  // are made from it.
  auto folder = std::make_shared<model::FolderNode>(name);
  folder->setFlags(record.flags);
  if (!folders_[record.parent]->addChild(folder)) {
    core::logWide(u"Package stream entry \"%s\" refused: the name could lead out of its folder", name);
    return false;
  }
  folders_.push_back(folder);
  if (children != 0) {
    if (open_.size() >= kMaxPackageStreamDepth) {
      core::logWide(u"Package stream folders nested deeper than %u", kMaxPackageStreamDepth);
      return false;
    }
    open_.push_back({static_cast<uint32_t>(folders_.size() - 1), children, pathLength});
  }
  return spoolRecord(record, name);
}

bool PackageStreamParser::spoolRecord(const Record& record, const CString& name) {
  Record spooled = record;
  spooled.nameUnits = static_cast<uint32_t>(name.GetLength());
  if (!spool_.append(&spooled, sizeof spooled) ||
      !spool_.append(name.view().data(), name.view().size() * sizeof(char16_t))) {
    return false;
  }
  ++recordCount_;
  return true;
}

bool PackageStreamParser::readSpooled(Record& record, CString* name) {
  if (!spool_.read(&record, sizeof record)) return false;
  // The spool is a file of the device while it is in use: a record that no
  // header could have given is refused rather than followed.
  if (record.parent >= folders_.size() || record.nameUnits > UINT16_MAX) return false;
  std::u16string units(record.nameUnits, u'\0');
  if (!spool_.read(units.data(), units.size() * sizeof(char16_t))) return false;
  if (name != nullptr) *name = CString(std::move(units));
  return true;
}

std::shared_ptr<model::FileNode> PackageStreamParser::addFile(const Record& record, CString name) {
  auto file = std::make_shared<model::FileNode>(std::move(name));
  file->setFlags(record.flags);
  file->setTimestamp(record.timestamp);
  file->setTimestamp2(record.timestamp2);
  folders_[record.parent]->addChild(file);
  return file;
}

bool PackageStreamParser::nextRecord() {
  CString name;
  if (!readSpooled(record_, &name) || (record_.kind == kStreamFolder && foldersRead_ + 1 >= folders_.size())) {
    core::logWide(u"The records of the package stream could not be read back");
    return false;
  }
  node_.reset();
  if (record_.kind == kStreamFolder) {
    node_ = folders_[++foldersRead_];
  } else if (record_.kind == kStreamFile) {
    node_ = addFile(record_, std::move(name));
  }
  haveRecord_ = true;
  return true;
}

void PackageStreamParser::finishRecord() {
  // A file leaves its folder once written: the tree gets it back with the
  // others when it is asked for.
  if (record_.kind == kStreamFile) folders_[record_.parent]->removeChild(node_.get());
  haveRecord_ = false;
  ++current_;
  consumed_ = 0;
}

bool PackageStreamParser::buildTree() {
  for (const auto& folder : folders_) folder->clear();
  if (!spool_.rewind()) return false;
  std::size_t foldersRead = 0;
  for (std::size_t i = 0; i < recordCount_; ++i) {
    Record record;
    CString name;
    if (!readSpooled(record, &name)) return false;
    if (record.kind == kStreamFolder) {
      if (foldersRead + 1 >= folders_.size()) return false;
      folders_[record.parent]->addChild(folders_[++foldersRead]);
    } else if (record.kind == kStreamFile) {
      addFile(record, std::move(name));
    }
  }
  for (const auto& folder : folders_) folder->fitChildren();
  spool_.clear();
  return true;
}

bool PackageStreamParser::targetPath(const model::FileSystemNode& node, CString& path) {
  if (!expandPaths_) {
    path = node.name();
    return true;
  }
  // A file of a folder lies in the folder's path: the folder's expansion,
  // made once, serves every file in it.
  const model::FolderNode* folder = node.parent();
  const bool inFolder = node.isFile() && folder != nullptr && folder->parent() != nullptr;
  if (inFolder && folder != pathFolder_) {
    pathFolder_ = nullptr;
    if (context_ != nullptr && context_->expandTargetDirText(*folder, folderPath_) && !folderPath_.IsEmpty()) {
      pathFolder_ = folder;
    }
  }
  if (inFolder && folder == pathFolder_) {
    path = platform::combinePath(folderPath_, node.name());
  } else if (context_ == nullptr || !context_->expandTargetDirText(node, path) || path.IsEmpty()) {
    core::logWide(u"No target path for \"%s\"", node.getPath());
    return false;
  }
  // Refused before anything is made of it: the device would take the file
  // but no name for it.
  if (path.GetLength() > static_cast<int>(kLongestDevicePath)) {
    core::logWide(u"No target path for \"%s\": %s is longer than the %u characters of a device path",
                  node.getPath(), path, kLongestDevicePath);
    return false;
  }
  return true;
}

bool PackageStreamParser::feed(const uint8_t* bytes, uint32_t count) {
  uint32_t position = 0;
  while (current_ < recordCount_) {
    if (!haveRecord_ && !nextRecord()) return false;
    const Record& record = record_;
    const uint64_t due = record.size - consumed_;
    const auto take = static_cast<uint32_t>(std::min<uint64_t>(due, count - position));
    if (take == 0 && due != 0) return true;
    // Records before the resume point were kept from an earlier run: their
    // folders and files are on the device. Sections are gathered all the
    // same, since the feature is built anew each run.
    const bool passOver = current_ < resumePoint_;
    const uint32_t kind = record.kind;
    const int section = sectionIndex(kind);
    if (kind == kStreamFolder) {
      if (!passOver) {
        CString path;
        if (!targetPath(*node_, path)) return false;
        const bool created = target_.createFolder(static_cast<const model::FolderNode*>(node_.get()), path);
        if (created || !target_.wasStopped()) adminLogFolderCreated(path, created, false);
        if (!created) return false;
      }
    } else if (kind == kStreamFile) {
      if (!passOver && !feedFile(bytes + position, take)) return false;
    } else if (section >= 0) {
      auto& buffer = sections_[static_cast<std::size_t>(section)];
      // Several records of one kind share a buffer, which the bound covers as a whole.
      if (take > kMaxPackageStreamSection - buffer.size()) {
        core::logWide(u"Package stream sections of kind %u exceed their bound", kind);
        return false;
      }
      buffer.insert(buffer.end(), bytes + position, bytes + position + take);
    }
    position += take;
    consumed_ += take;
    if (consumed_ == record.size) finishRecord();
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

bool PackageStreamParser::feedFile(const uint8_t* bytes, uint32_t take) {
  const Record& record = record_;
  if (!fileOpen_) {
    if (!targetPath(*node_, openPath_)) return false;
    const bool created = target_.createFile(static_cast<const model::FileNode*>(node_.get()), openPath_);
    if (!target_.readsIntoMemory() && (created || !target_.wasStopped())) {
      adminLogFileCreated(openPath_, created, false);
    }
    if (!created) return false;
    fileOpen_ = true;
    core::adler32Init(fileChecksum_);
  }
  if (take != 0) {
    if (!target_.writeFile(take, bytes)) {
      adminLogWriteFailed();
      return false;
    }
    // Only a list of written files needs their checksums.
    if (recordWrittenFiles_) core::adler32Update(fileChecksum_, take, bytes);
  }
  if (consumed_ + take != record.size) return true;
  // A file the list cannot hold could not be taken back by a retry: the
  // run fails (the target's own record still has it).
  if (recordWrittenFiles_ && !recordWritten({record.size, core::adler32Final(fileChecksum_), 0}, openPath_.view())) {
    return false;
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
  return services_.deleteFile(target_.placeOf(openPath_));
}

bool PackageStreamParser::appendWritten(RecordSpool& list, const WrittenFile& file, std::u16string_view path) {
  return list.append(&file, sizeof file) && list.append(path.data(), path.size() * sizeof(char16_t));
}

bool PackageStreamParser::recordWritten(const WrittenFile& file, std::u16string_view path) {
  WrittenFile entry = file;
  entry.pathUnits = static_cast<uint32_t>(path.size());
  if (!appendWritten(*written_, entry, path)) return false;
  ++writtenCount_;
  return true;
}

bool PackageStreamParser::forEachWritten(const std::function<bool(const WrittenFile&, const CString&)>& visit) {
  if (writtenCount_ == 0) return true;
  if (!written_->rewind()) return false;
  std::u16string path;
  for (std::size_t i = 0; i < writtenCount_; ++i) {
    WrittenFile file;
    if (!written_->read(&file, sizeof file)) return false;
    path.resize(file.pathUnits);
    if (!written_->read(path.data(), path.size() * sizeof(char16_t))) return false;
    if (!visit(file, CString(path))) break;
  }
  return true;
}

bool PackageStreamParser::discardWrittenFiles(uint64_t& total) {
  total = 0;
  // A file cut off in the middle is no more installed than the others.
  bool deleted = dropOpenFile();
  const bool listed = forEachWritten([&](const WrittenFile& file, const CString& path) {
    if (!services_.deleteFile(target_.placeOf(path))) deleted = false;
    total += file.size;
    return true;
  });
  if (!listed) deleted = false;
  written_->clear();
  writtenCount_ = 0;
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
  // The leading written files still intact on the device, asked of it a
  // group at a time. The device reports the low 32 bits of the size.
  std::size_t intact = 0;
  bool asked = true;
  bool broken = false;
  std::vector<WrittenFile> files;
  std::vector<CString> paths;
  std::vector<platform::FileChecksum> found;
  auto checkGroup = [&] {
    asked = asked && services_.getFileChecksums(paths, found) && found.size() == paths.size();
    broken = broken || !asked;
    for (std::size_t i = 0; i < files.size() && !broken; ++i) {
      broken = files[i].size != 0 && (found[i].size != static_cast<uint32_t>(files[i].size) ||
                                      found[i].checksum != files[i].checksum);
      if (!broken) ++intact;
    }
    files.clear();
    paths.clear();
  };
  const bool listed = forEachWritten([&](const WrittenFile& file, const CString& path) {
    files.push_back(file);
    paths.push_back(target_.placeOf(path));
    if (files.size() == kChecksumGroup) checkGroup();
    return !broken;
  });
  if (!files.empty()) checkGroup();
  const bool checked = listed && asked && writtenCount_ != 0;

  // Files are written in record order, so the n-th file record is the n-th
  // written file. Only records a run got through can stay: a folder after
  // them was never created.
  const std::size_t done = std::max<std::size_t>(current_, resumePoint_);
  uint32_t kept = 0;
  std::size_t keptFiles = 0;
  if (checked && spool_.rewind()) {
    Record record;
    for (std::size_t i = 0; i < done && i < recordCount_ && readSpooled(record, nullptr); ++i) {
      if (record.kind == kStreamFile) {
        if (keptFiles == intact) break;
        ++keptFiles;
      }
      ++kept;
    }
  }
  // The list keeps the first files; the others go from the device too.
  auto keptList = std::make_unique<RecordSpool>(services_, kWrittenMemoryLimit);
  std::size_t index = 0;
  bool relisted = true;
  forEachWritten([&](const WrittenFile& file, const CString& path) {
    if (index++ < keptFiles) {
      relisted = relisted && appendWritten(*keptList, file, path.view());
    } else {
      total += file.size;
      services_.deleteFile(target_.placeOf(path));
    }
    return true;
  });
  if (relisted) {
    written_ = std::move(keptList);
    writtenCount_ = keptFiles;
  } else {
    // A list that could not be made again keeps nothing: the retry starts over.
    index = 0;
    forEachWritten([&](const WrittenFile& file, const CString& path) {
      if (index++ >= keptFiles) return false;
      total += file.size;
      services_.deleteFile(target_.placeOf(path));
      return true;
    });
    written_->clear();
    writtenCount_ = 0;
    kept = 0;
  }
  resumePoint_ = kept;
  reset();
}

std::shared_ptr<model::FeatureNode> PackageStreamParser::feature() {
  if (!complete_ || failed_) return nullptr;
  if (!treeBuilt_) {
    if (!buildTree()) {
      core::logWide(u"The records of the package stream could not be read back");
      failed_ = true;
      return nullptr;
    }
    treeBuilt_ = true;
  }
  return feature_;
}

}  // namespace zet::packages

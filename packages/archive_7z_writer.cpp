/*
 * Collects files and folders as a list of entries and writes them on close as one 7z archive. The
 * order in the file is a start header, the packed data, the stored header and a small encoded
 * header that locates the stored one. Packing fills in the CRC of each entry with data, so it has
 * to run before the header is built from the same list. The order of that list ties everything
 * together: data, sizes, CRCs and names are matched by position alone. All writing goes to a
 * temporary file, which is moved to the final path after it has been closed.
 */
#include "packages/archive_7z_writer.h"

#include <algorithm>
#include <utility>

#include "core/log.h"
#include "os/device/files.h"
#include "packages/admin_log.h"
#include "packages/archive_7z_format.h"
#include "platform/file_operations.h"

namespace zet::packages {

using namespace sevenz;

namespace {

// The coder's normal level, with a dictionary small enough for the device.
constexpr uint32_t kPreset = 5;
// Used both for the encoder and for the property bytes in the header. The two must agree, or a
// decoder would prepare the wrong window: 2u << 20 is 2 MiB.
constexpr uint32_t kDictionarySize = 2u << 20;
constexpr std::size_t kPackPiece = 64 * 1024;
constexpr uint32_t kFileAttributes = os::FILE_ATTRIBUTE_ARCHIVE;

// The device's file search, which gives the facts of folders too. A name
// mask in the path would find another file.
bool findSource(const CString& path, os::FindData& found) {
  if (path.FindOneOf(u"*?") >= 0) return false;
  os::Handle search = os::findFirstFile(path, &found);
  if (search == os::INVALID_HANDLE_VALUE) return false;
  os::findClose(search);
  return true;
}

// SourceReader, packFiles and buildHeader all choose by this test. If one of them chose
// differently, sizes and CRCs would be matched to the wrong files.
bool hasData(const Archive7zWriterEntry& entry) { return !entry.isFolder && entry.size > 0; }

// The bytes of the files with data, one after the other: each file is
// opened when its first byte is needed and closed, with its CRC stored, when
// its listed size has been read.
class SourceReader {
 public:
  SourceReader(const std::shared_ptr<platform::PlatformServices>& services,
               std::vector<Archive7zWriterEntry>& entries)
      : services_(services), entries_(entries) {}

  // Fills up to `capacity` bytes; `count` stays below it only at the end of
  // the last file. False after a logged failure.
  bool read(uint8_t* buffer, std::size_t capacity, std::size_t& count) {
    // One call can span several files: with 64 KiB of room, files of 10 and 20 KiB that end the
    // list give a count of 30 KiB.
    count = 0;
    while (count < capacity) {
      if (!current_) {
        if (!openNext()) return false;
        // openNext succeeded without opening anything, so the list is at its end.
        if (!current_) return true;
      }
      // Never asks for more than the listed size, so a file that has grown since it was listed is
      // packed only up to that size.
      uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(capacity - count, left_));
      uint32_t got = file_.read(buffer + count, wanted);
      // Bytes are still due here, so a file that has become shorter than listed fails the archive
      // instead of shifting the data of the files behind it.
      if (got == 0) {
        adminLogSection(u"Read error " + current_->sourcePath);
        return false;
      }
      crc_ = crc32Update(crc_, buffer + count, got);
      count += got;
      left_ -= got;
      if (left_ > 0) continue;
      current_->crc = crc_;
      if (!file_.close()) {
        adminLogSection(u"Cannot close " + current_->sourcePath);
        return false;
      }
      current_ = nullptr;
    }
    return true;
  }

 private:
  // Succeeds with current_ still null when no file with data is left. Entries without data are
  // passed over and their sources are never opened.
  bool openNext() {
    while (next_ < entries_.size() && !hasData(entries_[next_])) ++next_;
    if (next_ == entries_.size()) return true;
    Archive7zWriterEntry& entry = entries_[next_++];
    if (!file_.openForRead(services_, entry.sourcePath)) {
      adminLogSection(u"Cannot open " + entry.sourcePath);
      return false;
    }
    // Points into the vector, which must not grow or shrink while the reader is in use.
    current_ = &entry;
    left_ = entry.size;
    crc_ = 0;
    return true;
  }

  std::shared_ptr<platform::PlatformServices> services_;
  std::vector<Archive7zWriterEntry>& entries_;
  std::size_t next_ = 0;
  Archive7zWriterEntry* current_ = nullptr;
  platform::FileHandle file_;
  uint64_t left_ = 0;
  uint32_t crc_ = 0;
};

void writeProperty(RecordWriter& out, RecordId id, const RecordWriter& body) {
  out.byte(id);
  // The size goes ahead of the body, so the body has to be built in a writer of its own first.
  out.number(body.bytes().size());
  out.raw(body.bytes().data(), body.bytes().size());
}

// The pack info of one packed stream and the unpack info of its folder up
// to the folder's one coder.
void writeSingleFolderStart(RecordWriter& out, uint64_t packPosition, uint64_t packSize) {
  out.byte(kPackInfo);
  out.number(packPosition);
  out.number(1);
  out.byte(kSize);
  out.number(packSize);
  out.byte(kEnd);
  out.byte(kUnpackInfo);
  out.byte(kFolder);
  out.number(1);
  out.byte(0);  // not external
  out.number(1);
}

// The database: one LZMA folder holding every file with data, then the
// files with their names, times and attributes.
std::vector<uint8_t> buildHeader(const std::vector<Archive7zWriterEntry>& entries, uint64_t packSize,
                                 const uint8_t (&properties)[kLzmaPropertiesSize]) {
  RecordWriter out;
  out.byte(kHeader);
  std::vector<const Archive7zWriterEntry*> withData;
  uint64_t total = 0;
  for (const Archive7zWriterEntry& entry : entries) {
    if (!hasData(entry)) continue;
    withData.push_back(&entry);
    total += entry.size;
  }
  if (!withData.empty()) {
    out.byte(kMainStreamsInfo);
    writeSingleFolderStart(out, 0, packSize);
    out.byte(kLzmaCoderFlags);
    out.raw(kLzmaMethod, sizeof kLzmaMethod);
    out.number(kLzmaPropertiesSize);
    out.raw(properties, kLzmaPropertiesSize);
    out.byte(kCodersUnpackSize);
    out.number(total);
    out.byte(kEnd);

    out.byte(kSubStreamsInfo);
    out.byte(kNumUnpackStream);
    out.number(withData.size());
    // The size of the last file is left out, as it follows from the total: for files of 100, 50
    // and 30 bytes the folder's size is 180, and only 100 and 50 are written.
    if (withData.size() > 1) {
      out.byte(kSize);
      for (std::size_t i = 0; i + 1 < withData.size(); ++i) out.number(withData[i]->size);
    }
    out.byte(kCrc);
    out.byte(1);  // all defined
    for (const Archive7zWriterEntry* entry : withData) out.u32(entry->crc);
    // This closes the substreams info, and the next one the main streams info.
    out.byte(kEnd);
    out.byte(kEnd);
  }

  if (!entries.empty()) {
    out.byte(kFilesInfo);
    out.number(entries.size());
    std::vector<bool> emptyStream, emptyFile;
    // The first vector has a bit for every entry, the second only for entries without data. A
    // folder, a file with data and an empty file give 1, 0, 1 (0xA0) and then 0, 1 (0x40), which
    // tells the empty file from the folder.
    for (const Archive7zWriterEntry& entry : entries) {
      emptyStream.push_back(!hasData(entry));
      if (!hasData(entry)) emptyFile.push_back(!entry.isFolder);
    }
    if (!emptyFile.empty()) {
      RecordWriter vector;
      vector.bits(emptyStream);
      writeProperty(out, kEmptyStream, vector);
    }
    if (std::find(emptyFile.begin(), emptyFile.end(), true) != emptyFile.end()) {
      RecordWriter vector;
      vector.bits(emptyFile);
      writeProperty(out, kEmptyFile, vector);
    }
    RecordWriter names, times, attributes;
    names.byte(0);  // not external
    times.byte(1);  // all defined
    times.byte(0);
    attributes.byte(1);
    attributes.byte(0);
    for (const Archive7zWriterEntry& entry : entries) {
      // Names are stored as UTF-16 with the low byte first, each ended by a zero unit.
      for (char16_t unit : entry.name.str()) {
        names.byte(static_cast<uint8_t>(unit));
        names.byte(static_cast<uint8_t>(unit >> 8));
      }
      names.byte(0);
      names.byte(0);
      times.u64(entry.modificationTime.value());
      attributes.u32(entry.isFolder ? os::FILE_ATTRIBUTE_DIRECTORY : kFileAttributes);
    }
    writeProperty(out, kName, names);
    writeProperty(out, kMTime, times);
    writeProperty(out, kWinAttributes, attributes);
    out.byte(kEnd);
  }
  out.byte(kEnd);
  return out.bytes();
}

// What the start header points at: the stored header described as the one
// folder of a copy coder, with its CRC.
std::vector<uint8_t> buildEncodedHeader(uint64_t headerPosition, uint64_t headerSize, uint32_t headerCrc) {
  RecordWriter out;
  out.byte(kEncodedHeader);
  writeSingleFolderStart(out, headerPosition, headerSize);
  out.byte(kCopyCoderFlags);
  out.byte(kCopyMethod);
  out.byte(kCodersUnpackSize);
  out.number(headerSize);
  out.byte(kCrc);
  out.byte(1);  // all defined
  out.u32(headerCrc);
  out.byte(kEnd);
  out.byte(kEnd);
  return out.bytes();
}

}  // namespace

// The owner is held as a plain pointer and can be called from the destructor through close, so it
// must outlive the writer.
Archive7zWriter::Archive7zWriter(Archive7zWriterOwner* owner) : owner_(owner) {}

// Still packs and puts in place whatever is listed. Call abandon first to drop an unfinished
// archive.
Archive7zWriter::~Archive7zWriter() { close(nullptr); }

bool Archive7zWriter::create(const std::shared_ptr<platform::PlatformServices>& services, const CString& path) {
  close(nullptr);
  services_ = services;
  path_ = path;
  temporaryPath_ = path + u".tmp";
  // When this fails the file stays closed: addFile then refuses everything, while close returns
  // true because it has nothing to do. The result of create therefore has to be checked.
  if (file_.openForWrite(services, temporaryPath_)) return true;
  adminLogSection(u"Cannot create " + temporaryPath_);
  return false;
}

void Archive7zWriter::addEntry(Archive7zWriterEntry entry) {
  // Must come before the push: the size is then the index the entry will get, and the name has not
  // been moved away yet. Entries are never removed singly, so the indexes stay valid.
  names_.emplace(entry.name, entries_.size());
  entries_.push_back(std::move(entry));
}

bool Archive7zWriter::addFile(const CString& sourcePath, const CString& archiveName) {
  if (!file_.isOpen()) return false;
  CString name = archiveName;
  // One separator makes the lookups below agree: "data\photos\a.jpg" and "data/photos/a.jpg"
  // become the same name.
  name.Replace(u'\\', u'/');
  if (!isSafeMemberName(name)) {
    core::logWide(u"Cannot add %s to the archive: \"%s\" is not a relative name", sourcePath, name);
    return false;
  }
  os::FindData found;
  if (!findSource(sourcePath, found)) {
    core::logWide(u"Cannot add %s to the archive: it does not exist", sourcePath);
    return false;
  }
  bool isFolder = (found.attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The whole size: a file of 4 GiB or more must not be cut short silently.
  uint64_t size = isFolder ? 0 : (uint64_t{found.sizeHigh} << 32) | found.sizeLow;
  const os::FileTime& modified = found.lastWriteTime;
  auto listed = names_.find(name);
  if (listed != names_.end()) {
    // A folder may come again (as the prefix of an earlier name); two
    // members of one name would overwrite each other when restored.
    if (isFolder && entries_[listed->second].isFolder) return true;
    core::logWide(u"Cannot add %s to the archive: \"%s\" is in it already", sourcePath, name);
    return false;
  }
  // For "data/photos/a.jpg" this lists "data" and then "data/photos", so a folder stands before
  // its contents. A new folder takes the modification time of the source that first needed it.
  for (int separator = name.Find(u'/'); separator >= 0; separator = name.Find(u'/', separator + 1)) {
    CString prefix = name.Left(separator);
    auto found = names_.find(prefix);
    if (found == names_.end()) {
      addEntry({prefix, CString(), true, 0, 0, modified});
    } else if (!entries_[found->second].isFolder) {
      core::logWide(u"Cannot add %s to the archive: \"%s\" is a file in it", sourcePath, prefix);
      return false;
    }
  }
  addEntry({name, sourcePath, isFolder, size, 0, modified});
  return true;
}

bool Archive7zWriter::writeBytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // Pieces of at most 1 MiB keep the count within the 32 bits that the file call takes.
    uint32_t piece = static_cast<uint32_t>(std::min<std::size_t>(size, 1u << 20));
    if (file_.write(bytes, piece) != piece) {
      adminLogSection(u"Cannot write " + temporaryPath_);
      return false;
    }
    bytes += piece;
    size -= piece;
  }
  return true;
}

// Needs at least one entry with data, as the total is a divisor below. On success packSize is the
// number of bytes written after the start header.
bool Archive7zWriter::packFiles(Archive7zProgress* progress, uint64_t& packSize) {
  lzma_options_lzma options{};
  lzma_lzma_preset(&options, kPreset);
  options.dict_size = kDictionarySize;
  options.ext_flags = 0;  // no end marker: the folder's size ends the stream
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  LzmaStream encoder;
  lzma_stream& stream = encoder.get();
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) {
    adminLogSection(u"Cannot start the LZMA encoder");
    return false;
  }
  uint64_t total = 0;
  for (const Archive7zWriterEntry& entry : entries_) {
    if (hasData(entry)) total += entry.size;
  }
  SourceReader sources(services_, entries_);
  std::vector<uint8_t> input(kPackPiece), output(kPackPiece);
  uint64_t read = 0;
  bool inputDone = false;
  packSize = 0;
  stream.next_out = output.data();
  stream.avail_out = output.size();
  for (;;) {
    // Input is replaced only after the encoder has used it up, since next_in points straight into
    // the buffer. Nothing more is read once the input is done, as liblzma allows no new input
    // after LZMA_FINISH.
    if (stream.avail_in == 0 && !inputDone) {
      std::size_t count;
      if (!sources.read(input.data(), input.size(), count)) return false;
      // A total that is an exact multiple of the buffer takes one more read with a count of 0,
      // which ends the input.
      inputDone = count < input.size();
      stream.next_in = input.data();
      stream.avail_in = count;
      read += count;
      // Counts bytes read, not bytes written: after the first 64 KiB of 200 KiB it reports 32, and
      // 100 can come while the encoder still holds output.
      if (progress && count > 0) progress->progress(static_cast<int>(read * 100 / total));
      if (progress && progress->isCancelled()) {
        adminLogSection(u"Packing cancelled");
        return false;
      }
    }
    lzma_ret result = lzma_code(&stream, inputDone ? LZMA_FINISH : LZMA_RUN);
    if (result != LZMA_OK && result != LZMA_STREAM_END) {
      adminLogSection(CString::Formatted(u"LZMA encoder error %d", static_cast<int>(result)));
      return false;
    }
    // Output is written when the buffer is full or the stream ends, so the last piece may be
    // short. Without the second condition that piece would be lost.
    if (stream.avail_out == 0 || result == LZMA_STREAM_END) {
      std::size_t produced = output.size() - stream.avail_out;
      if (!writeBytes(output.data(), produced)) return false;
      packSize += produced;
      stream.next_out = output.data();
      stream.avail_out = output.size();
    }
    if (result == LZMA_STREAM_END) return true;
  }
}

bool Archive7zWriter::writeArchive(Archive7zProgress* progress) {
  // Zeros hold the place of the start header, whose values are known only at the end. Until it is
  // overwritten the file has no 7z signature.
  uint8_t startHeader[kStartHeaderSize] = {};
  if (!writeBytes(startHeader, sizeof startHeader)) return false;
  uint64_t packSize = 0;
  bool anyData = std::any_of(entries_.begin(), entries_.end(), hasData);
  if (anyData && !packFiles(progress, packSize)) return false;

  LzmaProperties properties;
  properties.dictionarySize = kDictionarySize;
  // The same preset as in packFiles, so that lc, lp and pb in the header describe the stream that
  // was really encoded.
  lzma_options_lzma options{};
  lzma_lzma_preset(&options, kPreset);
  properties.lc = options.lc;
  properties.lp = options.lp;
  properties.pb = options.pb;
  uint8_t propertyBytes[kLzmaPropertiesSize];
  encodeLzmaProperties(properties, propertyBytes);

  std::vector<uint8_t> header = buildHeader(entries_, packSize, propertyBytes);
  uint32_t headerCrc = crc32Update(0, header.data(), header.size());
  std::vector<uint8_t> encoded = buildEncodedHeader(packSize, header.size(), headerCrc);
  if (!writeBytes(header.data(), header.size()) || !writeBytes(encoded.data(), encoded.size())) return false;

  StartHeader start;
  // Counted from the end of the start header: with 1000 packed bytes and a stored header of 200,
  // the offset is 1200 and the encoded header begins at byte 1232 of the file.
  start.nextHeaderOffset = packSize + header.size();
  start.nextHeaderSize = encoded.size();
  start.nextHeaderCrc = crc32Update(0, encoded.data(), encoded.size());
  encodeStartHeader(start, startHeader);
  if (!file_.seekToBegin()) {
    adminLogSection(u"Cannot write " + temporaryPath_);
    return false;
  }
  return writeBytes(startHeader, sizeof startHeader);
}

bool putFileInPlace(platform::PlatformServices& services, const CString& temporaryPath, const CString& path) {
  if (!services.pathExists(path, nullptr)) {
    if (services.moveFile(temporaryPath, path)) return true;
  } else {
    // A read-only archive steps aside as any other; its copy must not
    // stay behind, where it would keep every later archive from its place.
    CString previous = path + u".old~";
    platform::deleteFileClearingReadOnly(services, previous);
    if (services.moveFile(path, previous)) {
      if (services.moveFile(temporaryPath, path)) {
        platform::deleteFileClearingReadOnly(services, previous);
        return true;
      }
      // The new file could not take the place, so the earlier one goes back. The temporary file is
      // left to the caller, and close deletes it.
      services.moveFile(previous, path);
    }
  }
  adminLogSection(u"Cannot move " + temporaryPath + u" to " + path);
  return false;
}

// Unlike close, this does not tell the owner. The file is closed before it is deleted, and without
// an open archive nothing happens.
void Archive7zWriter::abandon() {
  if (!file_.isOpen()) return;
  file_.close();
  services_->deleteFile(temporaryPath_);
  entries_.clear();
  names_.clear();
}

bool Archive7zWriter::close(Archive7zProgress* progress) {
  if (!file_.isOpen()) return true;
  bool written = writeArchive(progress);
  // The file is closed whether or not the writing succeeded, and before it is moved or deleted. A
  // failure here is logged only after a good write, as a failed write has logged its own reason.
  if (!file_.close() && written) {
    adminLogSection(u"Cannot close " + temporaryPath_);
    written = false;
  }
  if (written) written = putFileInPlace(*services_, temporaryPath_, path_);
  if (!written) {
    services_->deleteFile(temporaryPath_);
    if (owner_) owner_->archiveFailed(path_);
  }
  // Emptied on success and failure alike, so the next archive starts with no entries.
  entries_.clear();
  names_.clear();
  return written;
}

}  // namespace zet::packages

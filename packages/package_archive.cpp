/*
 * Reads packages that stand alone or are appended to an executable. Opening works from the end of
 * the file backwards: the trailer is found, its areas are placed, directory and trailer are
 * checked against a checksum, and the directory is parsed into entries_. Entries are then looked
 * up by name and streamed from the data area to a sink, decoded or raw, with a checksum of their
 * packed bytes. Everything reads through the one handle and its file position, so two operations
 * on the same archive must not overlap. A failed open resets the archive but keeps the note that a
 * damaged package was seen.
 */
#include "packages/package_archive.h"

#include <algorithm>
#include <new>

#include "core/app_paths.h"
#include "core/log.h"
#include "packages/entry_decoders.h"
#include "packages/package_streams.h"
#include "platform/file_operations.h"

namespace zet::packages {
namespace {

constexpr char16_t kStandAloneName[] = u"setup.tires";

// The parts of a PE image that lead to its certificate table.
constexpr uint16_t kDosSignature = 0x5A4D;
constexpr uint32_t kPeSignature = 0x00004550;
constexpr uint32_t kDosHeaderSize = 64;
// The field at byte 60 of the DOS header holds the file offset of the PE signature.
constexpr uint32_t kPeOffsetField = 60;
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kOptionalSizeField = 16;
// The certificate table is the fifth data directory, so an image that declares fewer has none.
constexpr uint32_t kMinDataDirectories = 5;

struct OptionalHeaderLayout {
  uint16_t magic;
  uint32_t size;                 // bytes read, the magic included
  uint32_t directoryCountField;  // number of data directories
  uint32_t certificateField;     // fifth data directory: file offset, size
};
// Directories take 8 bytes and follow their count directly. In PE32 they start at 96, so the fifth
// is at 96 + 4 * 8 = 128 and sixteen end at 224; in PE32+ they start at 112, which gives 144 and
// 240.
constexpr OptionalHeaderLayout kOptionalHeaders[] = {
    {0x10B, 224, 92, 128},  // PE32
    {0x20B, 240, 108, 144},  // PE32+
};

// A signed image's package ends somewhere in this stretch before the
// certificate table (the signer pads to its alignment).
constexpr uint32_t kCertificateScan = 1024;
constexpr uint32_t kReadChunk = 1u << 20;

}  // namespace

PackageArchive::PackageArchive(platform::PlatformServices& services)
    : services_(services), handle_(os::INVALID_HANDLE_VALUE) {}

PackageArchive::~PackageArchive() { close(); }

// sawDamagedPackage_ is left alone on purpose, since open() sets it just before closing a refused
// file.
void PackageArchive::close() {
  if (handle_ != os::INVALID_HANDLE_VALUE) services_.closeFile(handle_);
  handle_ = os::INVALID_HANDLE_VALUE;
  opened_ = false;
  entries_.clear();
  trailer_ = PackageTrailer();
  dataStart_ = directoryStart_ = 0;
}

// An archive that is already open returns success whatever path is given; close it first to switch
// to another file.
bool PackageArchive::open(const CString& path, int& error) {
  if (handle_ != os::INVALID_HANDLE_VALUE) {
    error = kPackageOk;
    return true;
  }
  path_ = path;
  handle_ = services_.openFileForRead(path);
  if (handle_ == os::INVALID_HANDLE_VALUE) {
    error = kPackageCannotOpen;
    return false;
  }
  if (!openFile(error)) {
    core::logWide(u"Resource package %s refused (%d)", path_, error);
    // Either mark of the trailer tells a damaged package from plain bytes;
    // bytes after an executable's own image are a package cut short.
    if (trailer_.magic == kPackageMagic || trailer_.endMagic == kPackageMagic || hasBytesAfterImage()) {
      sawDamagedPackage_ = true;
    }
    close();
    return false;
  }
  return true;
}

// The error is preset to a bad format, so the early returns need not set it; only a checksum
// mismatch differs. opened_ is set last, and until then findEntry finds nothing.
bool PackageArchive::openFile(int& error) {
  error = kPackageBadFormat;
  uint64_t fileSize = 0;
  uint64_t trailerOffset = 0;
  if (!services_.getOpenFileSize(handle_, fileSize) || !findTrailer(fileSize, trailerOffset)) return false;
  if (!placeAreas(trailerOffset)) return false;
  // One range covers both parts because placeAreas makes the directory end exactly where the
  // trailer begins. Entry data is not included; it is checked entry by entry.
  const uint32_t checksum = platform::fileChecksum(services_, handle_, directoryStart_,
                                                   trailer_.directorySize + kTrailerChecksummedSize);
  if (checksum != trailer_.checksum) {
    error = kPackageChecksumMismatch;
    return false;
  }
  if (!readDirectory()) return false;
  opened_ = true;
  error = kPackageOk;
  return true;
}

bool PackageArchive::openSetupResources(int& error) {
  if (open(core::getApplicationFolder() + u"/" + kStandAloneName, error)) return true;
  // A package file beside the installer that does not open is a damaged one.
  if (error != kPackageCannotOpen) sawDamagedPackage_ = true;
  // The failed attempt left the handle closed, so this call really opens the executable. Its
  // result replaces the first error.
  return open(core::getExecutablePath(), error);
}

// The extent of an ELF image: its section header table, its sections and
// its segments; false for a file that is no ELF image (or one too odd to
// measure).
bool PackageArchive::elfImageEnd(uint64_t& end) {
  uint8_t header[64];
  // Byte 5 must be 1, little-endian, because the fields are read in that order. Byte 4 below
  // selects the 64-bit or 32-bit layout.
  if (!readAt(0, header, sizeof header) || header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' ||
      header[3] != 'F' || header[5] != 1) {
    return false;
  }
  const bool wide = header[4] == 2;
  auto field = [wide](const uint8_t* at) { return wide ? readLe64(at) : uint64_t{readLe32(at)}; };
  const uint64_t programOffset = field(header + (wide ? 0x20 : 0x1C));
  const uint64_t sectionOffset = field(header + (wide ? 0x28 : 0x20));
  const uint16_t programSize = readLe16(header + (wide ? 0x36 : 0x2A));
  const uint16_t programCount = readLe16(header + (wide ? 0x38 : 0x2C));
  const uint16_t sectionSize = readLe16(header + (wide ? 0x3A : 0x2E));
  const uint16_t sectionCount = readLe16(header + (wide ? 0x3C : 0x30));
  // These minimum entry sizes keep the field reads below inside the table: the furthest 64-bit
  // field starts at 0x20 and takes 8 bytes, ending at 0x28, and the furthest 32-bit section field
  // ends at 0x14 + 4 = 0x18.
  if (programSize < (wide ? 0x28u : 0x20u) || sectionSize < (wide ? 0x28u : 0x18u)) return false;
  // Starts from the end of the section header table: 30 headers of 64 bytes at offset 8000 give
  // 9920. Segments and sections can then only raise it.
  end = std::max<uint64_t>(sectionOffset + uint64_t{sectionCount} * sectionSize, sizeof header);
  std::vector<uint8_t> table;
  auto readTable = [&](uint64_t offset, uint16_t size, uint16_t count) {
    constexpr std::size_t kLargestTable = 1u << 22;
    // The cap of 4194304 bytes still admits 65535 entries of 64 bytes, which take 4194240. A table
    // without entries succeeds without a read.
    if (std::size_t{size} * count > kLargestTable) return false;
    table.resize(std::size_t{size} * count);
    return table.empty() || readAt(offset, table.data(), static_cast<uint32_t>(table.size()));
  };
  if (!readTable(programOffset, programSize, programCount)) return false;
  for (uint16_t i = 0; i < programCount; ++i) {
    const uint8_t* entry = table.data() + std::size_t{i} * programSize;
    end = std::max(end, field(entry + (wide ? 8 : 4)) + field(entry + (wide ? 0x20 : 0x10)));
  }
  if (!readTable(sectionOffset, sectionSize, sectionCount)) return false;
  constexpr uint32_t kNoBits = 8;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    const uint8_t* entry = table.data() + std::size_t{i} * sectionSize;
    // Such a section, .bss for example, has a size but no bytes in the file. Counting it could
    // move the end past the real one and hide appended bytes.
    if (readLe32(entry + 4) == kNoBits) continue;
    end = std::max(end, field(entry + (wide ? 0x18 : 0x10)) + field(entry + (wide ? 0x20 : 0x14)));
  }
  return true;
}

bool PackageArchive::hasBytesAfterImage() {
  uint64_t fileSize = 0;
  uint64_t imageEnd = 0;
  return services_.getOpenFileSize(handle_, fileSize) && elfImageEnd(imageEnd) && fileSize > imageEnd;
}

// Gathers short reads until count bytes are there, so true means the buffer is full. The end of
// the file or a read error gives false. It moves the shared file position.
bool PackageArchive::readAt(uint64_t offset, void* buffer, uint32_t count) {
  if (!services_.seekFile(handle_, 0, static_cast<int64_t>(offset), nullptr)) return false;
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (uint32_t done = 0; done < count;) {
    uint32_t read = services_.readFile(handle_, bytes + done, count - done);
    if (read == 0) return false;
    done += read;
  }
  return true;
}

bool PackageArchive::findTrailer(uint64_t fileSize, uint64_t& trailerOffset) {
  // A signed image is tried first, because its certificates follow the package and the last bytes
  // of the file are then not the trailer.
  if (findTrailerBeforeCertificates(fileSize, trailerOffset)) return true;
  uint8_t bytes[kTrailerSize];
  // The size is compared first, since the subtraction would wrap round for a file shorter than a
  // trailer.
  if (fileSize < kTrailerSize || !readAt(fileSize - kTrailerSize, bytes, kTrailerSize)) return false;
  // Stored even if the marks turn out wrong: open() looks at them to tell a damaged package from a
  // file that holds none.
  trailer_ = parseTrailer(bytes);
  trailerOffset = fileSize - kTrailerSize;
  return hasTrailerMagic(trailer_);
}

bool PackageArchive::findTrailerBeforeCertificates(uint64_t fileSize, uint64_t& trailerOffset) {
  uint8_t dos[kDosHeaderSize];
  if (!readAt(0, dos, sizeof dos) || readLe16(dos) != kDosSignature) return false;
  const uint32_t peOffset = readLe32(dos + kPeOffsetField);
  uint8_t pe[4 + kFileHeaderSize];
  if (!readAt(peOffset, pe, sizeof pe) || readLe32(pe) != kPeSignature) return false;
  const uint16_t optionalSize = readLe16(pe + 4 + kOptionalSizeField);
  uint8_t optional[240];
  // Just the magic is read at first, as it decides how many more bytes the header must have.
  if (optionalSize == 0 || !readAt(uint64_t{peOffset} + sizeof pe, optional, 2)) return false;
  const uint16_t magic = readLe16(optional);
  const auto* layout = std::find_if(std::begin(kOptionalHeaders), std::end(kOptionalHeaders),
                                    [magic](const OptionalHeaderLayout& entry) { return entry.magic == magic; });
  if (layout == std::end(kOptionalHeaders) || optionalSize < layout->size ||
      !readAt(uint64_t{peOffset} + sizeof pe + 2, optional + 2, layout->size - 2) ||
      readLe32(optional + layout->directoryCountField) < kMinDataDirectories) {
    return false;
  }
  const uint32_t certificateOffset = readLe32(optional + layout->certificateField);
  const uint32_t certificateSize = readLe32(optional + layout->certificateField + 4);
  if (certificateSize == 0 || certificateOffset > fileSize) return false;

  // With certificates at 5000 the block runs from 3976 for 1024 bytes; at 600 it starts at 0 and
  // is 600 bytes long.
  const uint32_t start = certificateOffset > kCertificateScan ? certificateOffset - kCertificateScan : 0;
  const uint32_t length = certificateOffset - start;
  uint8_t block[kCertificateScan];
  if (length < kTrailerSize || !readAt(start, block, length)) return false;
  // The highest match wins: entry data below the trailer may look like one.
  for (uint32_t p = length - kTrailerSize + 1; p-- > 0;) {
    if (readLe32(block + p) == kPackageMagic && readLe32(block + p + kTrailerSize - 4) == kPackageMagic) {
      trailer_ = parseTrailer(block + p);
      trailerOffset = start + p;
      return true;
    }
  }
  return false;
}

// The trailer's areas must lie in the file, in order, and end where the
// trailer begins; only then are they read, and the entry count cannot claim
// more records than the directory holds. A package written on its own and
// appended to an executable later keeps the offsets it was written with: it
// is placed by where its trailer was found.
bool PackageArchive::placeAreas(uint64_t trailerOffset) {
  const PackageTrailer& t = trailer_;
  // Sizes are subtracted from a limit already checked rather than added together, so huge values
  // from a damaged trailer cannot overflow and pass.
  if (t.directorySize > trailerOffset || t.directoryOffset > trailerOffset - t.directorySize) return false;
  if (t.dataOffset > t.directoryOffset || t.dataSize != t.directoryOffset - t.dataOffset) return false;
  if (t.entryCount > t.directorySize / kEntryRecordFixedSize) return false;
  // A package with 900 bytes of data at 0 and a 100-byte directory at 900 has its trailer at 1000.
  // Appended to a 5000-byte executable, the trailer is found at 6000: the shift is 6000 - 100 -
  // 900 = 5000, the data starts at 5000 and the directory at 5900.
  const uint64_t shift = trailerOffset - t.directorySize - t.directoryOffset;
  directoryStart_ = t.directoryOffset + shift;
  dataStart_ = t.dataOffset + shift;
  return true;
}

bool PackageArchive::readDirectory() {
  entries_.clear();
  std::vector<uint8_t> directory;
  try {
    directory.resize(static_cast<std::size_t>(trailer_.directorySize));
  } catch (const std::bad_alloc&) {
    // The directory can be as large as the file allows, so running out of memory is treated as a
    // package that cannot be read.
    return false;
  }
  for (uint64_t done = 0; done < directory.size();) {
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(directory.size() - done, kReadChunk));
    if (!readAt(directoryStart_ + done, directory.data() + done, count)) return false;
    done += count;
  }
  std::size_t position = 0;
  for (uint32_t i = 0; i < trailer_.entryCount; ++i) {
    PackageEntry entry;
    if (!parseEntryRecord(directory.data(), directory.size(), position, entry)) break;
    // The packed bytes must lie inside the data area: with 900 bytes of data, an entry at 800 may
    // take 100 but not 101.
    if (entry.offset > trailer_.dataSize || entry.packedSize > trailer_.dataSize - entry.offset) break;
    entries_.push_back(std::move(entry));
  }
  // Catches the early exits of the loop as well as bytes left over after the last record. No
  // partly read directory is kept.
  if (entries_.size() != trailer_.entryCount || position != directory.size()) {
    entries_.clear();
    return false;
  }
  return true;
}

// A linear search for the exact name; with duplicates the first record wins.
int64_t PackageArchive::findEntry(const CString& name) const {
  if (!opened_) return -1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].name.str() == name.str()) return static_cast<int64_t>(i);
  }
  return -1;
}

// The sink receives bytes while they are being decoded, before the checksum is known. On false the
// caller must discard what the sink has taken.
bool PackageArchive::decodeEntry(const CString& name, ExtractSink& sink, bool raw) {
  const int64_t index = findEntry(name);
  if (index < 0) {
    core::logWide(u"Resource package %s has no entry \"%s\"", path_, name);
    return false;
  }
  const PackageEntry& entry = entries_[static_cast<std::size_t>(index)];
  if (!services_.seekFile(handle_, 0, static_cast<int64_t>(dataStart_ + entry.offset), nullptr)) {
    return false;
  }
  FileRangeInputStream input(services_, handle_, entry.packedSize);
  bool decoded = false;
  if (raw) {
    decoded = copyStored(input, entry.packedSize, sink);
  } else if (entry.method == static_cast<uint32_t>(PackageMethod::Lzma)) {
    decoded = decodeLzma(input, sink, entry.unpackedSize);
  } else if (entry.method == static_cast<uint32_t>(PackageMethod::Zlib)) {
    decoded = inflateZlib(input, entry.unpackedSize, sink);
  } else {
    // A method number that is neither LZMA nor zlib is copied as stored bytes.
    decoded = copyStored(input, entry.packedSize, sink);
  }
  if (!decoded) {
    core::logWide(u"Entry \"%s\" of %s cannot be decoded", name, path_);
    return false;
  }
  // The checksum is that of the packed bytes, so the same comparison serves raw copies, decoded
  // entries and verifyEntry.
  if (input.checksumOfRange() != entry.checksum) {
    core::logWide(u"Entry \"%s\" of %s does not match its checksum", name, path_);
    return false;
  }
  return true;
}

bool PackageArchive::extractEntry(const CString& name, ExtractSink& sink) { return decodeEntry(name, sink, false); }

bool PackageArchive::extractEntryToBuffer(const CString& name, std::vector<uint8_t>& bytes) {
  BufferSink sink(bytes);
  return extractEntry(name, sink);
}

// Size and method are handed out so that the caller can decode the packed bytes later. They are
// set before copying, even if that then fails; for an unknown name they stay untouched and
// decodeEntry logs the failure.
bool PackageArchive::copyRawEntry(const CString& name, ExtractSink& sink, uint64_t& unpackedSize,
                                  uint32_t& method) {
  const int64_t index = findEntry(name);
  if (index >= 0) {
    unpackedSize = entries_[static_cast<std::size_t>(index)].unpackedSize;
    method = entries_[static_cast<std::size_t>(index)].method;
  }
  return decodeEntry(name, sink, true);
}

bool PackageArchive::copyRawEntryToBuffer(const CString& name, std::vector<uint8_t>& bytes, uint64_t& unpackedSize,
                                          uint32_t& method) {
  BufferSink sink(bytes);
  return copyRawEntry(name, sink, unpackedSize, method);
}

// Checks the packed bytes in place without decoding them. On an archive that is not open it
// reports kPackageNoSuchEntry, because the lookup fails.
bool PackageArchive::verifyEntry(const CString& name, int& error) {
  const int64_t index = findEntry(name);
  if (index < 0) {
    error = kPackageNoSuchEntry;
    return false;
  }
  const PackageEntry& entry = entries_[static_cast<std::size_t>(index)];
  const uint32_t checksum =
      platform::fileChecksum(services_, handle_, dataStart_ + entry.offset, entry.packedSize);
  error = checksum == entry.checksum ? kPackageOk : kPackageChecksumMismatch;
  return error == kPackageOk;
}

}  // namespace zet::packages

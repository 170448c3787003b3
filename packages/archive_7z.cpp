/*
 * Reads 7z archives: open checks the start header and the database and turns them into folders,
 * streams and files, and extract decodes the folders in order and splits their bytes into members.
 * DatabaseParser fills plain records from the header bytes, and open checks these against each
 * other and against the file size before it fills the archive's own lists. decodeFolder pushes
 * decoded bytes into a DecodeSink, which is a vector for a compressed header and a MemberSplitter
 * for members. A failed open leaves the archive empty and closed. Stored, LZMA and LZMA2 folders
 * are read, each with a single coder.
 */
#include "packages/archive_7z.h"

#include <lzma.h>

#include <algorithm>
#include <utility>

#include "core/log.h"
#include "os/device/device_types.h"
#include "packages/archive_7z_format.h"

namespace zet::packages {

using namespace sevenz;

namespace {

// The database is held in memory whole, with a record of some fifty bytes
// per file; a backup of many thousands of files needs a header of a few
// megabytes, so a much larger one is taken for a hostile one.
constexpr uint64_t kMaxHeaderSize = 16 << 20;
// A decoder never needs a dictionary larger than what it decodes; beyond
// that the size is capped so that a forged header cannot ask for gigabytes.
constexpr uint32_t kMaxDictionarySize = 1u << 30;
// Size of both the packed and the unpacked buffer of decodeFolder, so a sink gets at most 4096
// bytes per call and large members pass through in pieces.
constexpr uint32_t kDecodePiece = 4096;
// extractToMemory reserves the member's size up front, but never more than
// this: the size comes from the archive.
constexpr uint64_t kMaxReserve = 64 << 20;
constexpr uint32_t kCrcPiece = 8192;
constexpr uint8_t kAesMethod[4] = {0x06, 0xF1, 0x07, 0x01};

// Reads `count` bytes; false when fewer arrive.
bool readExact(platform::FileHandle& file, uint8_t* buffer, uint64_t count) {
  // Goes in pieces of at most 1 MiB, because the 64-bit count has to fit the file's 32-bit one. A
  // count of zero succeeds without touching the file.
  while (count > 0) {
    uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count, 1u << 20));
    if (file.read(buffer, piece) != piece) return false;
    buffer += piece;
    count -= piece;
  }
  return true;
}

// Where decoded bytes go; false stops the decoding.
class DecodeSink {
 public:
  virtual ~DecodeSink() = default;
  // A count of zero must be accepted: MemberSplitter::finishFolder calls take that way to complete
  // members that have no data.
  virtual bool take(const uint8_t* bytes, std::size_t count) = 0;
};

// Collects a decoded header.
class VectorSink : public DecodeSink {
 public:
  explicit VectorSink(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool take(const uint8_t* bytes, std::size_t count) override {
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    return true;
  }

 private:
  std::vector<uint8_t>& bytes_;
};

// Asked while the header is read, so an archive outside these limits is refused at opening and not
// in the middle of an extraction. For example lc 3 with lp 1 passes, and lc 3 with lp 2 does not.
bool lzmaPropertiesSupported(const LzmaProperties& properties) {
  // liblzma's LZMA1 coder takes lc + lp up to 4; the 7z tools write lc 3, lp 0.
  return properties.lc + properties.lp <= LZMA_LCLP_MAX && properties.pb <= LZMA_PB_MAX;
}

// The dictionary the folder's coder asks for, but never more than the folder
// unpacks to: a larger one would never be used.
uint64_t decodingDictionary(const Folder& folder) {
  // Stays 0 for a stored folder, which therefore passes the dictionary limit in open.
  uint64_t dictionary = folder.lzma2DictionarySize;
  if (folder.lzma) {
    LzmaProperties properties;
    // The result is not checked, because readFolder has already decoded the same bytes
    // successfully.
    decodeLzmaProperties(folder.properties, properties);
    dictionary = properties.dictionarySize;
  }
  return std::min<uint64_t>(dictionary, folder.unpackSize);
}

// Decodes the folder's packed stream into the sink. False after a read or
// data error (with `error` set) or when the sink stopped (error left empty).
bool decodeFolder(platform::FileHandle& file, const Folder& folder, DecodeSink& sink, CString& error) {
  if (!file.seek(0, static_cast<int64_t>(folder.packOffset))) {
    error = u"cannot seek to the packed data";
    return false;
  }
  std::vector<uint8_t> input(kDecodePiece);
  uint64_t packLeft = folder.packSize;
  // Loads the next packed piece into input, overwriting the last one. 10000 packed bytes arrive as
  // 4096, 4096 and 1808.
  auto readPiece = [&](uint32_t& count) {
    count = static_cast<uint32_t>(std::min<uint64_t>(packLeft, kDecodePiece));
    if (file.read(input.data(), count) != count) {
      error = u"cannot read the packed data";
      return false;
    }
    packLeft -= count;
    return true;
  };

  // A stored folder is copied through. Its packed and unpacked sizes were found equal in open, so
  // the packed size alone ends the loop.
  if (!folder.lzma && !folder.lzma2) {
    while (packLeft > 0) {
      uint32_t count;
      if (!readPiece(count)) return false;
      if (!sink.take(input.data(), count)) return false;
    }
    return true;
  }

  lzma_options_lzma options{};
  // The filter keeps a pointer to options, so the fields set below still reach the decoder. The
  // list ends at the LZMA_VLI_UNKNOWN entry. Narrowing the dictionary size to 32 bits loses
  // nothing, as open refuses one above kMaxDictionarySize, and a tiny folder is raised to the
  // smallest size liblzma takes.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // Only the dictionary matters to an LZMA2 decoder: its chunks carry the rest.
  options.dict_size = static_cast<uint32_t>(std::max<uint64_t>(decodingDictionary(folder), LZMA_DICT_SIZE_MIN));
  if (folder.lzma) {
    LzmaProperties properties;
    decodeLzmaProperties(folder.properties, properties);
    options.lc = properties.lc;
    options.lp = properties.lp;
    options.pb = properties.pb;
    // 7z streams end when their size is reached; an end marker may follow.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(options, folder.unpackSize);
    filters[0].id = LZMA_FILTER_LZMA1EXT;
  }
  LzmaStream decoder;
  lzma_stream& stream = decoder.get();
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) {
    error = u"the LZMA decoder cannot start";
    return false;
  }
  std::vector<uint8_t> output(kDecodePiece);
  for (;;) {
    // Refilled only when the decoder has used up its input, because next_in points into the buffer
    // that readPiece overwrites.
    if (stream.avail_in == 0 && packLeft > 0) {
      uint32_t count;
      if (!readPiece(count)) return false;
      stream.next_in = input.data();
      stream.avail_in = count;
    }
    stream.next_out = output.data();
    stream.avail_out = output.size();
    // LZMA_FINISH promises liblzma that no input will be added. That holds once packLeft is 0,
    // since the refill above can then no longer run; the calls go on until the output is drained.
    lzma_ret result = lzma_code(&stream, packLeft == 0 ? LZMA_FINISH : LZMA_RUN);
    std::size_t produced = output.size() - stream.avail_out;
    // The bytes are handed over before the result is looked at, because the call that returns
    // LZMA_STREAM_END may also have produced the last bytes.
    if (produced > 0 && !sink.take(output.data(), produced)) return false;
    // The end of the stream says nothing about the number of bytes decoded. Callers compare it
    // themselves: open by the size of the header, extract through finishFolder.
    if (result == LZMA_STREAM_END) return true;
    if (result != LZMA_OK) {
      error = result == LZMA_BUF_ERROR ? u"the packed data ends early" : u"the packed data is corrupt";
      return false;
    }
  }
}

// The records of one streams-info block as read, before they are checked
// against each other and the file.
struct FolderRecord {
  // With both lzma and lzma2 false the folder is stored as it is.
  bool lzma = false;
  uint8_t properties[kLzmaPropertiesSize] = {};
  bool lzma2 = false;
  uint64_t lzma2DictionarySize = 0;
  uint64_t unpackSize = 0;
  bool crcDefined = false;
  uint32_t crc = 0;
};

// packSizes, folders and streamCounts run parallel, one entry per folder once readStreamsInfo has
// succeeded. The three stream lists run parallel too, with one entry per member, folder after
// folder.
struct StreamsRecord {
  uint64_t packPosition = 0;
  std::vector<uint64_t> packSizes;
  std::vector<FolderRecord> folders;
  std::vector<uint64_t> streamCounts;  // per folder
  std::vector<uint64_t> streamSizes;
  std::vector<bool> streamCrcDefined;
  std::vector<uint32_t> streamCrcs;
};

struct FileRecord {
  CString name;
  // A file without a stream is a folder or an empty file; isFolder tells the two apart.
  bool hasStream = true;
  bool isFolder = false;
  bool attributesDefined = false;
  uint32_t attributes = 0;
  uint64_t modificationTime = 0;  // 0 when not defined
};

// Reads the database records. Every count is checked against the bytes
// left before anything is sized by it.
class DatabaseParser {
 public:
  CString error;

  // Keeps the first reason and drops later ones. Callers lean on this: they may answer any failed
  // step with truncated(), and a more exact reason found deeper down still stands.
  bool fail(const char16_t* reason) {
    if (error.IsEmpty()) error = reason;
    return false;
  }
  bool truncated() { return fail(u"the header ends early"); }

  bool expect(RecordReader& in, uint64_t id) {
    uint64_t found;
    if (!in.number(found)) return truncated();
    return found == id || fail(u"the header has an unexpected shape");
  }

  // Reads the optional blocks in their fixed order. Each block reader stops after its own end
  // mark, and the id that follows is then read to see which block comes next. A block out of order
  // is left in id and fails the test for kEnd.
  bool readStreamsInfo(RecordReader& in, StreamsRecord& streams) {
    uint64_t id;
    if (!in.number(id)) return truncated();
    if (id == kPackInfo) {
      if (!readPackInfo(in, streams) || !in.number(id)) return truncated();
    }
    if (id == kUnpackInfo) {
      if (!readUnpackInfo(in, streams) || !in.number(id)) return truncated();
    }
    if (id == kSubStreamsInfo) {
      if (!readSubStreamsInfo(in, streams) || !in.number(id)) return truncated();
    } else if (!defaultSubStreams(streams)) {
      return false;
    }
    if (id != kEnd) return fail(u"the header has an unexpected shape");
    // Folders here have one coder with one input, so packed stream i belongs to folder i.
    // placeFolders indexes packSizes by folder and depends on this.
    if (streams.packSizes.size() != streams.folders.size()) return fail(u"each folder needs one packed stream");
    return true;
  }

  bool readHeader(RecordReader& in, StreamsRecord& streams, std::vector<FileRecord>& files) {
    uint64_t id;
    if (!in.number(id)) return truncated();
    // Archive properties are skipped record by record, each by its stated size, up to the end
    // mark.
    if (id == kArchiveProperties) {
      for (;;) {
        uint64_t type, size;
        if (!in.number(type)) return truncated();
        if (type == kEnd) break;
        if (!in.number(size) || !in.skip(size)) return truncated();
      }
      if (!in.number(id)) return truncated();
    }
    if (id == kAdditionalStreamsInfo) return fail(u"additional streams are not supported");
    if (id == kMainStreamsInfo) {
      if (!readStreamsInfo(in, streams) || !in.number(id)) return truncated();
    }
    if (id == kFilesInfo) {
      if (!readFilesInfo(in, files) || !in.number(id)) return truncated();
    }
    return id == kEnd || fail(u"the header has an unexpected shape");
  }

 private:
  bool readPackInfo(RecordReader& in, StreamsRecord& streams) {
    uint64_t count, id;
    if (!in.number(streams.packPosition) || !in.number(count)) return truncated();
    // Each size takes at least one byte, so a count above the bytes left cannot be honest and is
    // refused before the resize below.
    if (count > in.remaining()) return fail(u"too many packed streams");
    if (!in.number(id)) return truncated();
    if (count > 0 && id != kSize) return fail(u"the packed stream sizes are missing");
    if (id == kSize) {
      streams.packSizes.resize(count);
      for (uint64_t& size : streams.packSizes) {
        if (!in.number(size)) return truncated();
      }
      if (!in.number(id)) return truncated();
    }
    if (id == kCrc) {
      // The CRCs of the packed streams are not needed: the unpacked data is checked.
      std::vector<bool> defined;
      if (!in.definedVector(count, defined)) return truncated();
      // Each defined CRC takes four bytes; the undefined ones take none.
      if (!in.skip(4 * static_cast<uint64_t>(std::count(defined.begin(), defined.end(), true)))) return truncated();
      if (!in.number(id)) return truncated();
    }
    return id == kEnd || fail(u"the header has an unexpected shape");
  }

  bool readFolder(RecordReader& in, FolderRecord& folder) {
    uint64_t coders;
    if (!in.number(coders)) return truncated();
    if (coders != 1) return fail(u"folders of several coders (filters) are not supported");
    uint8_t flags;
    if (!in.byte(flags)) return truncated();
    // The low four bits of the flags give the length of the coder's id, 0x10 announces stream
    // counts and 0x20 announces properties. So 0x24 means a four-byte id followed by properties.
    // Either of the two top bits makes the coder unsupported.
    std::size_t idSize = flags & 0x0F;
    if ((flags & 0xC0) != 0 || idSize == 0 || idSize > 8) return fail(u"unsupported coder");
    uint8_t id[8];
    for (std::size_t i = 0; i < idSize; ++i) {
      if (!in.byte(id[i])) return truncated();
    }
    if (flags & 0x10) {
      uint64_t inStreams, outStreams;
      if (!in.number(inStreams) || !in.number(outStreams)) return truncated();
      if (inStreams != 1 || outStreams != 1) return fail(u"unsupported coder");
    }
    uint64_t propertiesSize = 0;
    const uint8_t* properties = nullptr;
    if (flags & 0x20) {
      if (!in.number(propertiesSize)) return truncated();
      properties = in.position();
      if (!in.skip(propertiesSize)) return truncated();
    }
    if (idSize == sizeof kLzmaMethod && std::equal(id, id + idSize, kLzmaMethod)) {
      LzmaProperties lzma;
      // The size is tested first, because properties stays null when the coder has none.
      if (propertiesSize != kLzmaPropertiesSize || !decodeLzmaProperties(properties, lzma)) {
        return fail(u"bad LZMA properties");
      }
      if (!lzmaPropertiesSupported(lzma)) return fail(u"unsupported LZMA properties");
      folder.lzma = true;
      std::copy(properties, properties + kLzmaPropertiesSize, folder.properties);
      return true;
    }
    if (idSize == 1 && id[0] == kLzma2Method) {
      // The 7z tools' default coder; its one property byte gives the dictionary.
      if (propertiesSize != 1 || properties[0] > kLzma2MaxDictionaryProperty) return fail(u"bad LZMA2 properties");
      folder.lzma2 = true;
      folder.lzma2DictionarySize = lzma2DictionarySize(properties[0]);
      return true;
    }
    if (idSize == 1 && id[0] == kCopyMethod && propertiesSize == 0) return true;
    // Recognised just to give a clearer reason than "unsupported coder".
    if (idSize == sizeof kAesMethod && std::equal(id, id + idSize, kAesMethod)) {
      return fail(u"encrypted archives are not supported");
    }
    return fail(u"unsupported coder");
  }

  bool readUnpackInfo(RecordReader& in, StreamsRecord& streams) {
    uint64_t count;
    uint8_t external;
    if (!expect(in, kFolder)) return false;
    if (!in.number(count)) return truncated();
    // A folder record takes at least one byte, which bounds the resize below by the size of the
    // header.
    if (count > in.remaining()) return fail(u"too many folders");
    if (!in.byte(external)) return truncated();
    if (external != 0) return fail(u"external folders are not supported");
    streams.folders.resize(count);
    for (FolderRecord& folder : streams.folders) {
      if (!readFolder(in, folder)) return false;
    }
    if (!expect(in, kCodersUnpackSize)) return false;
    // The sizes and then the CRCs follow as separate lists in folder order, after the coders of
    // all the folders.
    for (FolderRecord& folder : streams.folders) {
      if (!in.number(folder.unpackSize)) return truncated();
    }
    uint64_t id;
    if (!in.number(id)) return truncated();
    if (id == kCrc) {
      std::vector<bool> defined;
      if (!in.definedVector(count, defined)) return truncated();
      for (std::size_t i = 0; i < count; ++i) {
        streams.folders[i].crcDefined = defined[i];
        if (defined[i] && !in.u32(streams.folders[i].crc)) return truncated();
      }
      if (!in.number(id)) return truncated();
    }
    return id == kEnd || fail(u"the header has an unexpected shape");
  }

  // One member per folder, as when the substreams record is left out.
  bool defaultSubStreams(StreamsRecord& streams) {
    streams.streamCounts.assign(streams.folders.size(), 1);
    for (const FolderRecord& folder : streams.folders) {
      streams.streamSizes.push_back(folder.unpackSize);
      streams.streamCrcDefined.push_back(folder.crcDefined);
      streams.streamCrcs.push_back(folder.crc);
    }
    return true;
  }

  bool readSubStreamsInfo(RecordReader& in, StreamsRecord& streams) {
    std::vector<FolderRecord>& folders = streams.folders;
    std::vector<uint64_t>& counts = streams.streamCounts;
    // A folder has one member unless the count record says otherwise. A count of 0 is allowed
    // here, but placeFolders refuses it for a folder that has data.
    counts.assign(folders.size(), 1);
    uint64_t id;
    if (!in.number(id)) return truncated();
    if (id == kNumUnpackStream) {
      for (uint64_t& count : counts) {
        if (!in.number(count)) return truncated();
      }
      if (!in.number(id)) return truncated();
    }
    // Every member after a folder's first needs a size record of at least
    // one byte, which bounds the member count by the bytes left.
    uint64_t extraMembers = 0;
    for (uint64_t count : counts) {
      // Checking each count before adding it keeps the sum below from overflowing.
      if (count > in.remaining() + 1) return fail(u"too many members");
      extraMembers += count > 0 ? count - 1 : 0;
    }
    if (extraMembers > in.remaining()) return fail(u"too many members");
    if (extraMembers > 0 && id != kSize) return fail(u"the member sizes are missing");
    // The last member's size is not stored; it is what the others leave of the folder. A folder of
    // 100 bytes with three members and the stored sizes 30 and 50 gives 30, 50 and 20. As sum
    // never exceeds unpackSize, the subtractions cannot wrap.
    for (std::size_t i = 0; i < folders.size(); ++i) {
      if (counts[i] == 0) continue;
      uint64_t sum = 0;
      for (uint64_t k = 1; k < counts[i]; ++k) {
        uint64_t size;
        if (!in.number(size)) return truncated();
        if (size > folders[i].unpackSize - sum) return fail(u"the member sizes exceed their folder");
        sum += size;
        streams.streamSizes.push_back(size);
      }
      streams.streamSizes.push_back(folders[i].unpackSize - sum);
    }
    if (id == kSize && !in.number(id)) return truncated();

    // Members alone in a folder with a CRC take the folder's; the others
    // get theirs from the CRC record.
    std::size_t unknown = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
      bool inherited = counts[i] == 1 && folders[i].crcDefined;
      for (uint64_t k = 0; k < counts[i]; ++k) {
        streams.streamCrcDefined.push_back(inherited);
        streams.streamCrcs.push_back(inherited ? folders[i].crc : 0);
        if (!inherited) ++unknown;
      }
    }
    while (id != kEnd) {
      if (id != kCrc) return fail(u"the header has an unexpected shape");
      std::vector<bool> defined;
      if (!in.definedVector(unknown, defined)) return truncated();
      // next counts the members that need a CRC, and stream counts all of them. If the first
      // folder has one member and a CRC and the second has two members, stream 0 is passed over
      // and streams 1 and 2 take defined[0] and defined[1].
      std::size_t next = 0;
      std::size_t stream = 0;
      for (std::size_t i = 0; i < folders.size(); ++i) {
        bool inherited = counts[i] == 1 && folders[i].crcDefined;
        for (uint64_t k = 0; k < counts[i]; ++k, ++stream) {
          if (inherited) continue;
          if (defined[next++]) {
            streams.streamCrcDefined[stream] = true;
            if (!in.u32(streams.streamCrcs[stream])) return truncated();
          }
        }
      }
      if (!in.number(id)) return truncated();
    }
    return true;
  }

  bool readNames(RecordReader& in, std::vector<FileRecord>& files) {
    uint8_t external;
    if (!in.byte(external)) return truncated();
    if (external != 0) return fail(u"external names are not supported");
    // The names lie one after another as little-endian 16-bit units, each closed by a zero unit,
    // in the order of the files.
    for (FileRecord& file : files) {
      std::u16string name;
      for (;;) {
        uint8_t low, high;
        if (!in.byte(low) || !in.byte(high)) return truncated();
        char16_t unit = static_cast<char16_t>(low | (high << 8));
        if (unit == 0) break;
        name.push_back(unit);
      }
      file.name = CString(std::move(name));
    }
    return true;
  }

  bool readAttributes(RecordReader& in, std::vector<FileRecord>& files) {
    std::vector<bool> defined;
    uint8_t external;
    if (!in.definedVector(files.size(), defined) || !in.byte(external)) return truncated();
    if (external != 0) return fail(u"external attributes are not supported");
    for (std::size_t i = 0; i < files.size(); ++i) {
      // An undefined entry has no bytes in the record, so its attributes stay 0 and reading goes
      // on with the next defined one.
      files[i].attributesDefined = defined[i];
      if (defined[i] && !in.u32(files[i].attributes)) return truncated();
    }
    return true;
  }

  bool readTimes(RecordReader& in, std::vector<FileRecord>& files) {
    std::vector<bool> defined;
    uint8_t external;
    if (!in.definedVector(files.size(), defined) || !in.byte(external)) return truncated();
    if (external != 0) return fail(u"external times are not supported");
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (defined[i] && !in.u64(files[i].modificationTime)) return truncated();
    }
    return true;
  }

  bool readFilesInfo(RecordReader& in, std::vector<FileRecord>& files) {
    uint64_t count;
    if (!in.number(count)) return truncated();
    // The records are gathered first: the file list is sized only once the
    // names have shown that the header really holds that many files.
    RecordReader emptyStreamRecord(nullptr, 0), emptyFileRecord(nullptr, 0), nameRecord(nullptr, 0),
        attributeRecord(nullptr, 0), timeRecord(nullptr, 0);
    // Each record is split off by its stated size, so an unknown type is stepped over without
    // being understood. If a type comes twice, the later record replaces the earlier one.
    for (;;) {
      uint64_t type, size;
      if (!in.number(type)) return truncated();
      if (type == kEnd) break;
      RecordReader property(nullptr, 0);
      if (!in.number(size) || !in.split(size, property)) return truncated();
      // Records that backups do not need (other times, padding) are passed over.
      if (type == kMTime) timeRecord = property;
      if (type == kEmptyStream) emptyStreamRecord = property;
      if (type == kEmptyFile) emptyFileRecord = property;
      if (type == kName) nameRecord = property;
      if (type == kWinAttributes) attributeRecord = property;
    }
    if (count == 0) return true;
    // A name takes at least its terminator's two bytes, after the external flag.
    if (nameRecord.remaining() < 1 || count > (nameRecord.remaining() - 1) / 2) {
      return fail(u"the names of the files are missing");
    }
    files.resize(count);
    if (!readNames(nameRecord, files)) return false;
    if (attributeRecord.remaining() > 0 && !readAttributes(attributeRecord, files)) return false;
    if (timeRecord.remaining() > 0 && !readTimes(timeRecord, files)) return false;

    // The second bit list has one bit per file without a stream, not per file. With emptyStream 0,
    // 1, 1 and emptyFile 0, 1, the first file has data, the second is a folder and the third an
    // empty file.
    std::vector<bool> emptyStream(count, false), emptyFile;
    if (emptyStreamRecord.remaining() > 0 && !emptyStreamRecord.bits(count, emptyStream)) return truncated();
    std::size_t emptyCount = static_cast<std::size_t>(std::count(emptyStream.begin(), emptyStream.end(), true));
    if (emptyFileRecord.remaining() > 0 && !emptyFileRecord.bits(emptyCount, emptyFile)) return truncated();
    // Without an empty-file record, all files that have no stream count as folders.
    emptyFile.resize(emptyCount, false);
    std::size_t empty = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      files[i].hasStream = !emptyStream[i];
      if (emptyStream[i]) files[i].isFolder = !emptyFile[empty++];
    }
    return true;
  }
};

}  // namespace

// Does nothing by default, so an output that needs no list of members in advance, such as
// MemoryOutput, can leave it out.
void Archive7zOutput::announceMember(uint64_t, const Archive7zFile&) {}

void Archive7zOutput::progress(int) {}

Archive7z::Archive7z() = default;

Archive7z::~Archive7z() = default;

// Brings the archive back to its unopened state. open calls it first and again on failure, so
// half-filled lists never stay behind.
void Archive7z::reset() {
  file_.close();
  path_.Empty();
  files_.clear();
  folders_.clear();
  streams_.clear();
}

bool Archive7z::open(const std::shared_ptr<platform::PlatformServices>& services, const CString& path) {
  reset();
  DatabaseParser parser;
  // Common way out of a failed open. A reason the parser already holds wins over the one given
  // here, and the line is logged before everything is cleared.
  auto fail = [&](const char16_t* reason) {
    parser.fail(reason);
    core::logWide(u"Cannot open the archive %s: %s", path, parser.error);
    reset();
    return false;
  };
  if (!file_.openForRead(services, path)) return fail(u"the file cannot be opened");
  uint64_t fileSize = 0;
  if (!file_.seekToEnd(&fileSize) || !file_.seekToBegin()) return fail(u"the file cannot be read");
  uint8_t startBytes[kStartHeaderSize];
  if (fileSize < kStartHeaderSize || !readExact(file_, startBytes, kStartHeaderSize)) {
    return fail(u"the file is too short");
  }
  StartHeader start;
  if (const char16_t* problem = decodeStartHeader(startBytes, start)) return fail(problem);
  uint64_t space = fileSize - kStartHeaderSize;
  // The offset is tested first and the size against what is left, because adding the two 64-bit
  // values could wrap. With 100 bytes of space, offset 90 and size 20 fail, since 20 is more than
  // 10.
  if (start.nextHeaderOffset > space || start.nextHeaderSize > space - start.nextHeaderOffset) {
    return fail(u"the header lies beyond the end of the file");
  }
  if (start.nextHeaderSize > kMaxHeaderSize) return fail(u"the header is too large");
  path_ = path;
  if (start.nextHeaderSize == 0) return true;  // an archive without files

  std::vector<uint8_t> header(start.nextHeaderSize);
  if (!file_.seek(0, static_cast<int64_t>(kStartHeaderSize + start.nextHeaderOffset)) ||
      !readExact(file_, header.data(), header.size())) {
    return fail(u"the header cannot be read");
  }
  if (crc32Update(0, header.data(), header.size()) != start.nextHeaderCrc) return fail(u"header CRC mismatch");

  // Places the folders of a streams record in the file, after checking
  // that their packed data lies inside it.
  auto placeFolders = [&](const StreamsRecord& streams, std::vector<Folder>& folders) {
    // With this test the first position is at most fileSize, and the test on each packSize below
    // keeps it so. The subtraction fileSize - position can therefore not wrap.
    if (streams.packPosition > space) return parser.fail(u"the packed data lies beyond the end of the file");
    uint64_t position = kStartHeaderSize + streams.packPosition;
    std::size_t firstStream = 0;
    for (std::size_t i = 0; i < streams.folders.size(); ++i) {
      const FolderRecord& record = streams.folders[i];
      Folder folder;
      folder.packSize = streams.packSizes[i];
      if (folder.packSize > fileSize - position) return parser.fail(u"the packed data lies beyond the end of the file");
      folder.packOffset = position;
      // The packed streams lie back to back: sizes of 10 and 20 put the second folder 10 bytes
      // after the first.
      position += folder.packSize;
      folder.unpackSize = record.unpackSize;
      folder.lzma = record.lzma;
      std::copy(record.properties, record.properties + kLzmaPropertiesSize, folder.properties);
      folder.lzma2 = record.lzma2;
      folder.lzma2DictionarySize = record.lzma2DictionarySize;
      folder.crcDefined = record.crcDefined;
      folder.crc = record.crc;
      // Index of the folder's first member in the list of all streams. Member counts of 2, 0 and 3
      // give 0, 2 and 2.
      folder.firstStream = firstStream;
      folder.streamCount = static_cast<std::size_t>(streams.streamCounts[i]);
      firstStream += folder.streamCount;
      const bool stored = !folder.lzma && !folder.lzma2;
      // decodeFolder copies a stored folder by its packed size, so a different unpacked size could
      // not be met.
      if (stored && folder.packSize != folder.unpackSize) return parser.fail(u"a stored folder has a wrong size");
      if (folder.streamCount == 0 && folder.unpackSize != 0) return parser.fail(u"a folder has data but no members");
      if (decodingDictionary(folder) > kMaxDictionarySize) return parser.fail(u"the LZMA dictionary is too large");
      folders.push_back(folder);
    }
    return true;
  };

  RecordReader in(header.data(), header.size());
  uint8_t id;
  if (!in.byte(id)) return fail(u"the header ends early");
  // Declared outside the block below, because the reader goes on reading from these bytes after
  // the block has ended.
  std::vector<uint8_t> decodedHeader;
  if (id == kEncodedHeader) {
    // The 7z tools compress the header; ours stores it. Either way it is
    // described as one folder of its own.
    StreamsRecord encoded;
    std::vector<Folder> headerFolders;
    // Both calls record their reason in the parser, so the text passed to fail here is not used.
    if (!parser.readStreamsInfo(in, encoded) || !placeFolders(encoded, headerFolders)) return fail(u"");
    if (headerFolders.size() != 1) return fail(u"the encoded header needs exactly one folder");
    const Folder& folder = headerFolders.front();
    if (folder.unpackSize > kMaxHeaderSize) return fail(u"the header is too large");
    VectorSink sink(decodedHeader);
    CString error;
    if (!decodeFolder(file_, folder, sink, error)) return fail(error);
    // Needed because decodeFolder reports success when the stream ends, whatever amount it
    // produced.
    if (decodedHeader.size() != folder.unpackSize) return fail(u"the header has a wrong size");
    if (folder.crcDefined && crc32Update(0, decodedHeader.data(), decodedHeader.size()) != folder.crc) {
      return fail(u"header CRC mismatch");
    }
    in = RecordReader(decodedHeader.data(), decodedHeader.size());
    if (!in.byte(id)) return fail(u"the header ends early");
  }
  if (id != kHeader) return fail(u"the header has an unexpected shape");

  StreamsRecord main;
  std::vector<FileRecord> records;
  if (!parser.readHeader(in, main, records) || !placeFolders(main, folders_)) return fail(u"");

  // Pairs files with streams: the next unused stream goes to each file that has data, in the order
  // of the list. fileIndex leads back from a stream to its file, and folders and empty files use
  // up no stream.
  std::size_t stream = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const FileRecord& record = records[i];
    // One refused name rejects the whole archive at opening, before an output has seen any member.
    if (!isSafeMemberName(record.name)) {
      return fail(CString::Formatted(u"the member name \"%s\" is not safe to extract", record.name));
    }
    Archive7zFile file;
    file.name = record.name;
    file.isFolder = record.isFolder;
    file.attributes = record.attributesDefined ? record.attributes : 0;
    file.modificationTime = os::FileTime::of(record.modificationTime);
    // Set even when the archive defines no attributes for the folder, so the attributes agree with
    // isFolder.
    if (file.isFolder) file.attributes |= os::FILE_ATTRIBUTE_DIRECTORY;
    if (record.hasStream) {
      if (stream == main.streamSizes.size()) return fail(u"more files have data than the folders hold");
      Stream member;
      member.fileIndex = i;
      member.size = main.streamSizes[stream];
      member.crcDefined = main.streamCrcDefined[stream];
      member.crc = main.streamCrcs[stream];
      streams_.push_back(member);
      file.size = member.size;
      file.crcDefined = member.crcDefined;
      file.crc = member.crc;
      ++stream;
    }
    files_.push_back(file);
  }
  // Together with the test in the loop this makes streams_ exactly as long as the folders' member
  // counts add up to, so the ranges that MemberSplitter takes from the folders stay inside it.
  if (stream != main.streamSizes.size()) return fail(u"the folders hold data of no file");
  return true;
}

void Archive7z::listFiles(std::vector<Archive7zFile>& files) const { files = files_; }

namespace {

// Walks the members of each folder along the decoded bytes, hands their
// bytes to the output and checks their CRCs.
class MemberSplitter : public DecodeSink {
 public:
  MemberSplitter(Archive7zOutput& output, const std::vector<Archive7zFile>& files,
                 const std::vector<Stream>& streams)
      : output_(output), files_(files), streams_(streams) {
    // The total includes members that the output will skip, since their bytes are decoded and
    // counted as well.
    for (const Stream& stream : streams) total_ += stream.size;
  }

  CString error;
  bool stopped = false;

  // Must be called before the folder's first bytes arrive. No member is half done at this point,
  // because extract goes on to another folder only after finishFolder has succeeded.
  void startFolder(const Folder& folder) {
    current_ = folder.firstStream;
    end_ = folder.firstStream + folder.streamCount;
  }

  // Cuts the piece at member borders, however many it crosses. For members of 3, 0 and 5 bytes and
  // a piece of 4, the first gets 3 bytes and ends, the second begins and ends without data, and
  // the third gets 1 byte and waits for the rest. written_ and crc_ carry an unfinished member
  // over to the next call.
  bool take(const uint8_t* bytes, std::size_t count) override {
    for (;;) {
      if (current_ == end_) {
        if (count == 0) return true;
        error = u"data is left after the last member";
        return false;
      }
      const Stream& stream = streams_[current_];
      const Archive7zFile& member = files_[stream.fileIndex];
      if (!begun_) {
        // Called once per member, possibly before its first byte has been decoded, since the loop
        // moves on as soon as the member before it is complete.
        mode_ = output_.beginMember(member.name, stream.size);
        if (mode_ == kMemberStop) return stop();
        begun_ = true;
        crc_ = 0;
        written_ = 0;
      }
      std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(count, stream.size - written_));
      if (piece > 0) {
        if (mode_ == kMemberExtract && output_.writeMember(static_cast<uint32_t>(piece), bytes) != 0) return stop();
        // Runs for skipped members too, so damage in one of them also ends the extraction.
        crc_ = crc32Update(crc_, bytes, piece);
        written_ += piece;
        bytes += piece;
        count -= piece;
        reportProgress(piece);
      }
      if (written_ < stream.size) return true;

      begun_ = false;
      ++current_;
      bool crcOk = !stream.crcDefined || crc_ == stream.crc;
      // The output hears of a bad CRC through endMember before the extraction fails, so it can
      // deal with what it has written. Its answer matters only when the CRC is right. Skipped
      // members get no endMember call.
      int answer = mode_ == kMemberExtract ? output_.endMember(member, crcOk) : 0;
      if (!crcOk) {
        error = CString::Formatted(u"CRC mismatch in %s", member.name);
        return false;
      }
      if (answer != 0) return stop();
    }
  }

  // True when every member of the folder was completed.
  bool finishFolder() {
    // The empty call completes members of size zero at the end of a folder, for which no decoded
    // bytes would arrive.
    if (!take(nullptr, 0)) return false;
    if (current_ == end_) return true;
    error = u"the data ends before the last member";
    return false;
  }

 private:
  bool stop() {
    // Marks the end as the output's own wish, which extract does not log as an error.
    stopped = true;
    return false;
  }

  void reportProgress(uint64_t piece) {
    done_ += piece;
    // The output is told only when the whole percentage changes. Of 200 bytes, the first gives 0
    // percent, which differs from the initial -1 and is reported, and the next report comes with
    // the second byte, at 1 percent.
    int percent = static_cast<int>(done_ * 100 / total_);
    if (percent == percent_) return;
    percent_ = percent;
    output_.progress(percent);
  }

  Archive7zOutput& output_;
  const std::vector<Archive7zFile>& files_;
  const std::vector<Stream>& streams_;
  std::size_t current_ = 0;
  std::size_t end_ = 0;
  bool begun_ = false;
  int mode_ = kMemberExtract;
  uint32_t crc_ = 0;
  uint64_t written_ = 0;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
  int percent_ = -1;
};

// Answers for one member and records whether it arrived whole.
class MemoryOutput : public Archive7zOutput {
 public:
  MemoryOutput(const CString& name, std::vector<uint8_t>& bytes) : name_(name), bytes_(bytes) {}

  bool completed = false;

  int beginMember(const CString& name, uint64_t size) override {
    if (name != name_) return kMemberSkip;
    bytes_.clear();
    // The size is only a hint for the reservation; a member above the limit still arrives whole,
    // as writeMember lets the vector grow.
    bytes_.reserve(static_cast<std::size_t>(std::min(size, kMaxReserve)));
    return kMemberExtract;
  }
  int writeMember(uint32_t count, const uint8_t* bytes) override {
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    return 0;
  }
  int endMember(const Archive7zFile&, bool crcOk) override {
    completed = crcOk;
    // Stops the extraction once the wanted member is complete, so the members after it are not
    // delivered. If the name occurs twice, the first one counts.
    return kMemberStop;
  }

 private:
  const CString& name_;
  std::vector<uint8_t>& bytes_;
};

}  // namespace

bool Archive7z::extract(Archive7zOutput& output) {
  if (!file_.isOpen()) return false;
  // All members with a stream are announced before the first is decoded. Folders and empty files
  // without a stream are neither announced nor begun; a caller finds them through listFiles.
  for (const Stream& stream : streams_) output.announceMember(stream.size, files_[stream.fileIndex]);
  MemberSplitter splitter(output, files_, streams_);
  for (const Folder& folder : folders_) {
    splitter.startFolder(folder);
    CString error;
    // decodeFolder leaves its error empty when the sink ended the decoding; the reason is then in
    // the splitter, or stopped is set and nothing is logged.
    if (!decodeFolder(file_, folder, splitter, error) || !splitter.finishFolder()) {
      if (splitter.stopped) return false;
      core::logWide(u"Cannot extract from the archive %s: %s", path_, error.IsEmpty() ? splitter.error : error);
      return false;
    }
  }
  return true;
}

bool Archive7z::extractToMemory(const CString& name, std::vector<uint8_t>& bytes) {
  bytes.clear();
  MemoryOutput output(name, bytes);
  // The result is ignored on purpose: stopping after the wanted member makes extract return false
  // even on success. output.completed says whether the member arrived with a matching CRC.
  extract(output);
  // A member without data also gives false. After a CRC failure the result is false, although
  // bytes may still hold what was decoded.
  return output.completed && !bytes.empty();
}

uint32_t fileCrc32(const std::shared_ptr<platform::PlatformServices>& services, const CString& path) {
  platform::FileHandle file;
  // The value returned for a file that cannot be opened; an empty file gives 0.
  if (!file.openForRead(services, path)) return 0xFFFFFFFF;
  std::vector<uint8_t> buffer(kCrcPiece);
  uint32_t crc = 0;
  while (uint32_t count = file.read(buffer.data(), kCrcPiece)) crc = crc32Update(crc, buffer.data(), count);
  return crc;
}

}  // namespace zet::packages

// Reading the 7z archives that hold backups of the application's data:
// open an archive, list its files, hand every file's bytes to a callback or
// extract one of them into memory.
//
// The reader accepts what our writer makes (one solid LZMA folder and a
// stored header) and what the usual 7z tools make with LZMA: a header
// compressed with LZMA, several folders, stored (copy) folders. Other coders,
// filter chains and encryption are refused when the archive is opened.
// Nothing read from the archive is trusted: every count, size and offset is
// checked against the file, and an archive with a member name that could
// leave its extraction folder is refused before anything is extracted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/cstring.h"
#include "os/device/device_types.h"
#include "platform/file_handle.h"
#include "platform/platform_services.h"

namespace zet::packages {

namespace sevenz {

// A folder of an open archive: one coder (LZMA, LZMA2 or copy) over one packed
// stream, decoding into the bytes of its members one after the other.
struct Folder {
  uint64_t packOffset = 0;  // in the file
  uint64_t packSize = 0;
  uint64_t unpackSize = 0;
  bool lzma = false;
  uint8_t properties[5] = {};
  bool lzma2 = false;
  uint64_t lzma2DictionarySize = 0;
  bool crcDefined = false;
  uint32_t crc = 0;
  std::size_t firstStream = 0;  // its members in Archive7z's stream list
  std::size_t streamCount = 0;
};

// A member with data.
struct Stream {
  std::size_t fileIndex = 0;
  uint64_t size = 0;
  bool crcDefined = false;
  uint32_t crc = 0;
};

}  // namespace sevenz

// One file of the archive as listFiles hands it out.
struct Archive7zFile {
  CString name;  // '/'-separated, as stored
  uint64_t size = 0;
  uint32_t attributes = 0;
  bool isFolder = false;
  os::FileTime modificationTime;  // zero when the archive gives none
  bool crcDefined = false;
  uint32_t crc = 0;
};

// Answers of Archive7zOutput::beginMember.
constexpr int kMemberExtract = 0;
constexpr int kMemberSkip = 1;
constexpr int kMemberStop = 2;

// The receiver of Archive7z::extract. Only members with data reach it, in
// the order of the archive.
class Archive7zOutput {
 public:
  virtual ~Archive7zOutput() = default;
  // kMemberExtract, kMemberSkip, or kMemberStop to end the extraction at once.
  virtual int beginMember(const CString& name, uint64_t size) = 0;
  // The next bytes of an extracted member; non-zero stops the extraction.
  virtual int writeMember(uint32_t count, const uint8_t* bytes) = 0;
  // After the last byte of an extracted member, with the result of its CRC
  // check; non-zero stops the extraction.
  virtual int endMember(const Archive7zFile& member, bool crcOk) = 0;
  // Once for every member with data, before anything is decoded.
  virtual void announceMember(uint64_t size, const Archive7zFile& member);
  // The percentage of all member bytes decoded, whenever it changes.
  virtual void progress(int percent);
};

class Archive7z {
 public:
  Archive7z();
  ~Archive7z();
  Archive7z(const Archive7z&) = delete;
  Archive7z& operator=(const Archive7z&) = delete;

  // Reads and checks the start header and the database; false (with the
  // reason logged) for anything malformed, unsupported or unsafe.
  bool open(const std::shared_ptr<platform::PlatformServices>& services, const CString& path);
  // One record per file of the database; empty when no archive is open.
  void listFiles(std::vector<Archive7zFile>& files) const;
  // Decodes the data and hands every member with data to the output. True
  // when everything was decoded and every CRC matched; false after a decoding
  // error, a CRC mismatch (reported to endMember too) or a stop asked by
  // the output.
  bool extract(Archive7zOutput& output);
  // The member of exactly that name; true when it was decoded with a
  // matching CRC and has bytes.
  bool extractToMemory(const CString& name, std::vector<uint8_t>& bytes);

 private:
  void reset();

  platform::FileHandle file_;
  CString path_;
  std::vector<Archive7zFile> files_;
  std::vector<sevenz::Folder> folders_;
  std::vector<sevenz::Stream> streams_;
};

// The CRC-32 of the file, read in 8192-byte pieces; 0xFFFFFFFF when it
// cannot be opened.
uint32_t fileCrc32(const std::shared_ptr<platform::PlatformServices>& services, const CString& path);

}  // namespace zet::packages

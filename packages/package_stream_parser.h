// The package stream of a feature (and of the license, redistributable and
// custom-action packages): a header block describing a tree of folders and
// files and the feature's XML sections, then the bytes of every file and
// section in header order. The parser is the sink of the LZMA decoder: it
// takes the decoded bytes in pieces of any size, reads the header's records
// as they arrive and, once the whole header is read, hands folders and
// files to an extraction target as their bytes arrive, so a package is
// unpacked in one pass without being held in memory. While the bytes
// arrive, only the folders of the tree are in memory: the records of the
// files wait in a spool (a file once there are many), and the files join
// the tree when it is asked for, after the last byte. It builds the
// feature's node from the header and the sections and (unless the target
// keeps its own) remembers the size and checksum of every file it wrote, so
// that a failed run can be undone, or resumed after the files that are
// still intact.
//
// A name that could lead out of its folder ("..", "." or empty, a
// separator, a drive colon, a control character, or a path macro below the
// top level) fails the header, and so does a path below a top folder that
// is longer than a device path can be: nothing of such a stream is written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/checksum.h"
#include "model/feature_node.h"
#include "os/cstring.h"
#include "packages/extract_sink.h"
#include "packages/extract_target.h"
#include "packages/record_spool.h"
#include "packages/target_path_context.h"
#include "platform/platform_services.h"

namespace zet::packages {

// Record kinds of the header.
enum PackageStreamRecordKind : uint32_t {
  kStreamEnd = 0,
  kStreamFile = 1,
  kStreamFolder = 2,
  kStreamRegistrySection = 3,
  kStreamEnvironmentSection = 4,
  kStreamFileActionSection = 5,
  kStreamFeatureScriptSection = 6,
  kStreamEndAlternative = 7,
  kStreamShortcutSection = 8,
  kStreamWebServerSection = 9,
  kStreamFirewallSection = 10,
};

// The newest stream version the parser reads.
constexpr uint32_t kPackageStreamVersion = 5;
// The header is read a record at a time and its file records are spooled;
// a feature of 20,000 files has about 1.3 MB of header.
constexpr uint64_t kMaxPackageStreamHeader = 16 * 1024 * 1024;
// Each XML section is held in memory until the stream ends.
constexpr uint64_t kMaxPackageStreamSection = 64 * 1024 * 1024;
// Device paths end at 260 characters, so real trees are far shallower; the
// bound keeps the recursive walks of the content tree cheap.
constexpr uint32_t kMaxPackageStreamDepth = 256;

class PackageStreamParser : public ExtractSink {
 public:
  // The context gives target paths while path expansion is on (it may be
  // null once it is off). Context, target and services are not owned and
  // must outlive the parser.
  PackageStreamParser(TargetPathContext* context, ExtractTarget& target, platform::PlatformServices& services);
  ~PackageStreamParser() override;
  PackageStreamParser(const PackageStreamParser&) = delete;
  PackageStreamParser& operator=(const PackageStreamParser&) = delete;

  // Target paths become the nodes' bare names, for targets that are not
  // the file system.
  void disablePathExpansion() { expandPaths_ = false; }
  // For a target that keeps its own record of the files it completed and
  // undoes them itself: the parser then keeps none (a feature of many files
  // would otherwise be listed twice), so discardWrittenFiles and
  // keepVerifiedFiles find no written file to delete or keep.
  void leaveWrittenFilesToTarget() { recordWrittenFiles_ = false; }

  // Starts a run: a new feature, an empty header and record list; a file
  // an earlier run left cut off is deleted. The written files and the
  // resume point stay.
  void begin(uint64_t announcedSize) override;
  // False, for this and every later piece of the run, when the header is
  // refused, the target fails, a section does not parse, or bytes follow
  // the last record.
  bool write(uint32_t count, const uint8_t* bytes) override;
  // True when every record of the header arrived and the sections parsed.
  bool end() override;

  // Rolls a run back: deletes every file written (and a file cut off in the
  // middle), stores in `total` their sizes plus the bytes taken of the
  // current record, and resets the parser. False when a file could not be
  // deleted. Folders stay.
  bool discardWrittenFiles(uint64_t& total);
  // Prepares a retry: keeps the leading records whose files are still
  // intact on the device (size and checksum as written), so that the next
  // run passes over them, and deletes the written files after them (a file
  // written again must not find its earlier copy in its place); `total`
  // receives the sizes of the files not kept plus the bytes taken of the
  // current record.
  void keepVerifiedFiles(uint64_t& total);

  // The feature built by a run that received every record and nothing
  // more; empty before, and after a failure. The first call after such a
  // run puts the files into its tree.
  std::shared_ptr<model::FeatureNode> feature();
  uint64_t announcedSize() const { return announcedSize_; }
  // The sum of the file sizes the header announces.
  uint64_t totalFileBytes() const { return totalFileBytes_; }
  uint32_t resumePoint() const { return resumePoint_; }

  // The files written (and kept for a retry) so far.
  std::size_t writtenCount() const { return writtenCount_; }

 private:
  // One written file as its list holds it: the size and checksum written,
  // then the path's length and UTF-16 units.
  struct WrittenFile {
    uint64_t size = 0;
    uint32_t checksum = 0;
    uint32_t pathUnits = 0;
  };
  static bool appendWritten(RecordSpool& list, const WrittenFile& file, std::u16string_view path);
  bool recordWritten(const WrittenFile& file, std::u16string_view path);
  // Calls `visit` with the written files in order while it returns true;
  // false when the list could not be read back.
  bool forEachWritten(const std::function<bool(const WrittenFile&, const CString&)>& visit);

  // One folder, file or section of the header, as the spool holds it
  // (followed by the name's UTF-16 units).
  struct Record {
    uint64_t size = 0;
    uint64_t timestamp = 0;
    uint64_t timestamp2 = 0;
    uint32_t kind = 0;
    uint32_t flags = 0;
    uint32_t parent = 0;  // the index in folders_ of the folder that holds it
    uint32_t nameUnits = 0;
  };
  class HeaderReader;

  // The parser state of one run, apart from the written files and resume point.
  void reset();
  bool gatherHeader(const uint8_t* bytes, uint32_t count, uint32_t& used);
  // Reads the header's size field; false for a size no header can have.
  bool takeHeaderSize(const uint8_t* field);
  // Reads the version and the records that are whole in `bytes`; `parsed`
  // receives how many bytes they took. With `last`, the bytes end the
  // header and a record cut off fails it.
  bool parseHeaderPart(const uint8_t* bytes, std::size_t size, bool last, std::size_t& parsed);
  // Reads one record; when the reader is cut off in it, keeps nothing of it.
  bool readRecord(HeaderReader& reader);
  bool spoolRecord(const Record& record, const CString& name);
  // The next record from the spool, with its name when asked for.
  bool readSpooled(Record& record, CString* name);
  // A file of the record, joined to its folder.
  std::shared_ptr<model::FileNode> addFile(const Record& record, CString name);
  // Reads the record the stream's bytes go to next, with its node: a
  // folder of the tree, or a file joined to its folder until it is done.
  bool nextRecord();
  void finishRecord();
  // Puts the spooled files into the tree, in the header's order.
  bool buildTree();
  bool feed(const uint8_t* bytes, uint32_t count);
  bool feedFile(const uint8_t* bytes, uint32_t take);
  bool targetPath(const model::FileSystemNode& node, CString& path);
  // The folder whose target path was expanded last, and that path.
  const model::FolderNode* pathFolder_ = nullptr;
  CString folderPath_;
  bool parseSections();
  // Tells the target that the file it holds open will not be completed.
  void abandonOpenFile();
  // Closes and deletes a file cut off in the middle; false when it stays.
  bool dropOpenFile();
  bool fail();

  TargetPathContext* context_;
  ExtractTarget& target_;
  platform::PlatformServices& services_;
  std::shared_ptr<model::FeatureNode> feature_;
  uint64_t announcedSize_ = 0;
  uint64_t headerSize_ = 0;
  // Bytes of the header taken so far, size field included.
  uint64_t headerTaken_ = 0;
  // The size field while it is incomplete, then a record cut off at the end of a piece.
  std::vector<uint8_t> headerBuffer_;
  // The bytes the record in the buffer needs before it is worth reading again.
  uint64_t recordNeeds_ = 0;
  bool versionRead_ = false;
  bool recordsDone_ = false;
  // Folders whose children are still being read (by their index in
  // folders_), with how many are due; the content root takes records until
  // the end record.
  struct OpenFolder {
    uint32_t folder;
    uint32_t remaining;
    // The length of its path below its top folder (0 for a top folder).
    std::size_t pathLength;
  };
  std::vector<OpenFolder> open_;
  bool headerDone_ = false;
  bool expandPaths_ = true;
  bool recordWrittenFiles_ = true;
  std::array<std::vector<uint8_t>, 7> sections_;
  // The content root, then every folder in header order.
  std::vector<std::shared_ptr<model::FolderNode>> folders_;
  RecordSpool spool_;
  std::size_t recordCount_ = 0;
  // The record the bytes go to (read from the spool when `haveRecord_`),
  // its index and node, and how many folder records were read back.
  Record record_;
  bool haveRecord_ = false;
  std::size_t current_ = 0;
  std::shared_ptr<model::FileSystemNode> node_;
  std::size_t foldersRead_ = 0;
  bool treeBuilt_ = false;
  uint64_t consumed_ = 0;
  uint32_t resumePoint_ = 0;
  // The files written, in order: a feature's list of many thousand files
  // waits in the temporary folder, like the header's records.
  std::unique_ptr<RecordSpool> written_;
  std::size_t writtenCount_ = 0;
  core::Adler32 fileChecksum_;
  uint64_t totalFileBytes_ = 0;
  // The file the target holds open, and its path, between create and close.
  bool fileOpen_ = false;
  CString openPath_;
  bool complete_ = false;
  bool failed_ = false;
};

}  // namespace zet::packages

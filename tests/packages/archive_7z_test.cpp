// Backup archives against the real 7z tool: what we write it tests, lists
// and extracts; what it writes with LZMA we read; what we do not support,
// what is damaged and what would escape its folder is refused.
#include "packages/archive_7z.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>
#include <zlib.h>

#include <boost/filesystem.hpp>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "os/device/faults.h"
#include "packages/archive_7z_format.h"
#include "packages/archive_7z_writer.h"
#include "platform/ce_platform_services.h"
#include "tests/support/temp_device.h"

namespace zet::packages {
namespace {

using test::readHostFile;
using test::runCommand;
using test::shellQuote;
using test::TempDevice;
using test::TempDir;
using test::writeHostFile;

// Debian's 7zip package names its tool 7zz; newer ones add 7z.
const std::string& sevenZip() {
  // Being static, the lookup runs once per process. Empty output from the shell means that 7z is
  // not on the path.
  static const std::string tool = runCommand("command -v 7z").empty() ? "7zz" : "7z";
  return tool;
}

std::string utf8(const CString& text) { return core::toUtf8(text); }

uint32_t zlibCrc(const std::string& bytes) {
  // Taken from zlib rather than from sevenz::crc32Update, so that the expected values do not
  // depend on the code under test.
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string crcText(uint32_t crc) {
  // Eight digits and the terminator. The padding and the capitals match the tool's listing: 0xAB12
  // becomes "0000AB12".
  char text[9];
  std::snprintf(text, sizeof text, "%08X", crc);
  return text;
}

// Text-like bytes with random stretches, so that LZMA has both kinds of work.
std::string sampleBytes(std::size_t size, unsigned seed) {
  // The generator is seeded by the caller, so the same size and seed give the same bytes on every
  // call and a failure can be repeated.
  std::mt19937 generator(seed);
  std::string bytes;
  while (bytes.size() < size) {
    if (generator() % 3 == 0) {
      for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<char>(generator()));
    } else {
      bytes += "line " + std::to_string(generator() % 1000) + " of the field application's data\n";
    }
  }
  // The last piece usually runs past the wanted size, by up to 199 bytes for a random stretch, so
  // the surplus is cut off.
  bytes.resize(size);
  return bytes;
}

void makeHostFile(const std::string& path, const std::string& bytes) {
  boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
  writeHostFile(path, bytes);
}

// A fixed modification time: 2021-03-04 05:06:07 UTC.
constexpr time_t kModified = 1614834367;

void setModified(const std::string& path) {
  // The first value is the access time, the second the modification time. Both are set because
  // utime takes them together.
  struct utimbuf times = {kModified, kModified};
  ::utime(path.c_str(), &times);
}

// The records of `7z l -slt`, by path.
std::map<std::string, std::map<std::string, std::string>> listWithTool(const std::string& archive) {
  int status = 0;
  // The tool prints local times, so the zone is fixed to let tests compare "Modified" with a
  // constant text on any machine.
  std::string output = runCommand("TZ=UTC " + sevenZip() + " l -slt " + shellQuote(archive), &status);
  EXPECT_EQ(0, status) << output;
  std::map<std::string, std::map<std::string, std::string>> entries;
  // The dashes separate the properties of the archive itself from those of its entries. Starting
  // after them keeps the archive's own "Path" out of the map.
  std::size_t start = output.find("----------");
  if (start == std::string::npos) return entries;
  std::string current;
  std::size_t lineStart = output.find('\n', start) + 1;
  while (lineStart < output.size()) {
    std::size_t lineEnd = output.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = output.size();
    std::string line = output.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    std::size_t equals = line.find(" = ");
    if (equals == std::string::npos && line.size() > 1 && line.back() == '=') {
      equals = line.size() - 2;  // "CRC =" without a value
    }
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    // For "CRC =" equals is 3, and 3 + 3 lies beyond the 5 characters of the line, where substr
    // would throw. Such a key gets an empty value.
    std::string value = equals + 3 <= line.size() ? line.substr(equals + 3) : "";
    // "Path" comes first in a record, so the lines after it are filed under that name until the
    // next "Path".
    if (key == "Path") current = value;
    entries[current][key] = value;
  }
  return entries;
}

// Everything extract hands out.
class CollectingOutput : public Archive7zOutput {
 public:
  std::map<std::string, std::string> members;
  std::vector<std::pair<std::string, bool>> ends;
  std::vector<std::string> announced;
  std::vector<int> percents;

  int beginMember(const CString& name, uint64_t) override {
    current_ = utf8(name);
    // Indexing creates the entry even when no bytes follow, so the map holds each member that was
    // begun. Clearing it drops what an earlier extraction into the same object left there.
    members[current_].clear();
    return kMemberExtract;
  }
  int writeMember(uint32_t count, const uint8_t* bytes) override {
    // A member may arrive in several pieces, so each is appended to the name that beginMember
    // remembered.
    members[current_].append(reinterpret_cast<const char*>(bytes), count);
    return 0;
  }
  int endMember(const Archive7zFile& member, bool crcOk) override {
    // The verdict is recorded and 0 returned even for a bad CRC, so a test sees which member
    // failed while extract itself decides about the result.
    ends.emplace_back(utf8(member.name), crcOk);
    return 0;
  }
  void announceMember(uint64_t, const Archive7zFile& member) override { announced.push_back(utf8(member.name)); }
  void progress(int percent) override { percents.push_back(percent); }

 private:
  std::string current_;
};

class RecordingProgress : public Archive7zProgress {
 public:
  std::vector<int> percents;
  void progress(int percent) override { percents.push_back(percent); }
};

// Keeps the path of each reported failure, so that a test can check both how often the writer
// reported and for which archive.
class RecordingOwner : public Archive7zWriterOwner {
 public:
  std::vector<CString> failures;
  void archiveFailed(const CString& path, uint32_t) override { failures.push_back(path); }
};

// The lines of the log while it lives.
class LogCapture {
 public:
  // The sink lambda captures nothing and reaches the lines through a static function. All
  // instances thus share one vector, and a new one empties it, so only one should live at a time.
  LogCapture() {
    lines().clear();
    core::setLogSink([](unsigned, const CString& text) { lines().push_back(utf8(text)); });
  }
  // Removing the sink here also covers a test that an ASSERT leaves early.
  ~LogCapture() { core::setLogSink(nullptr); }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }
  bool contains(const std::string& text) const {
    for (const std::string& line : lines()) {
      // The whole line has to match; a part of it does not count.
      if (line == text) return true;
    }
    return false;
  }
};

void expectNondecreasingTo100(const std::vector<int>& percents) {
  // An ASSERT leaves only this helper, not the calling test. It is needed here because back() on
  // an empty vector is undefined.
  ASSERT_FALSE(percents.empty());
  for (std::size_t i = 1; i < percents.size(); ++i) EXPECT_LE(percents[i - 1], percents[i]);
  EXPECT_EQ(100, percents.back());
}

// The 7z number takes one to nine bytes; each length has its edges.
TEST(Archive7zFormat, NumbersRoundTripAtEveryLength) {
  std::vector<std::pair<uint64_t, std::size_t>> cases = {{0, 1}, {0x7F, 1}, {0x80, 2}, {0x3FFF, 2}, {0x4000, 3}};
  for (int length = 3; length <= 8; ++length) {
    // A number of n bytes holds 7 * n bits up to eight bytes. For length 3 the last value is
    // 2097151, and 2097152 already needs four. Length 8 ends at 2^56 - 1, and from there on nine
    // bytes are used.
    uint64_t last = (uint64_t{1} << (7 * length)) - 1;
    cases.push_back({last, static_cast<std::size_t>(length)});
    cases.push_back({last + 1, static_cast<std::size_t>(length + 1)});
  }
  cases.push_back({UINT64_MAX, 9});
  for (const auto& [value, length] : cases) {
    sevenz::RecordWriter writer;
    writer.number(value);
    ASSERT_EQ(length, writer.bytes().size()) << value;
    sevenz::RecordReader reader(writer.bytes().data(), writer.bytes().size());
    uint64_t read = 0;
    EXPECT_TRUE(reader.number(read));
    EXPECT_EQ(value, read);
    EXPECT_EQ(0u, reader.remaining());
    // One byte short must be refused rather than read past the end. For the values of length 1
    // this is a reader over no bytes at all.
    sevenz::RecordReader cut(writer.bytes().data(), length - 1);
    EXPECT_FALSE(cut.number(read)) << value;
  }
}

// Ties together three ways to name one file: relative to the device root, as a device path for the
// code under test, and as a host path for the tool and for direct checks.
class Archive7zTest : public ::testing::Test {
 protected:
  // A file of the device, by its path below the root ("data/a.txt").
  void deviceFile(const std::string& relative, const std::string& bytes) {
    makeHostFile(device_.host(relative), bytes);
    // The time is set after writing, because writing would set it to the present again.
    setModified(device_.host(relative));
  }
  static CString devicePath(const std::string& relative) {
    // "data/a.txt" becomes "\data\a.txt": rooted, and with backslashes only.
    CString path = u"\\" + core::fromUtf8(relative);
    path.Replace(u'/', u'\\');
    return path;
  }
  std::string host(const std::string& relative) const { return device_.host(relative); }

  // The tool packs the items of the source folder into "tool.7z" of the device.
  ::testing::AssertionResult archiveWithTool(const TempDir& source, const std::string& options,
                                             const std::string& items) {
    int status = 0;
    // Changing into the source folder first makes the tool store the names relative to it. Its
    // error output is joined in so that a failed assertion shows the reason.
    std::string output = runCommand("cd " + shellQuote(source.path()) + " && " + sevenZip() + " a " + options + " " +
                                        shellQuote(host("tool.7z")) + " " + items + " 2>&1",
                                    &status);
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << output;
  }

  bool openArchive(Archive7z& archive, const std::string& relative) {
    return archive.open(services_, devicePath(relative));
  }

  // Opens the archive; when that works, extracts everything into `output`.
  // Gives 0 when refused by open, 1 when extract failed, 2 on success.
  int readWhole(const std::string& relative, CollectingOutput& output) {
    Archive7z archive;
    if (!openArchive(archive, relative)) return 0;
    return archive.extract(output) ? 2 : 1;
  }

  TempDevice device_;
  std::shared_ptr<platform::PlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
};

// The tree of the round trip: nested names, an empty file, an empty folder,
// a name beyond ASCII and a file large enough for many pieces.
struct TreeFile {
  std::string name;
  std::string bytes;
};

// Tests pick entries by index, [1] for the large file and [3] for the name beyond ASCII, so the
// order matters. That name is split before "de" because a hex escape takes in all hex digits that
// follow it, and d and e are such digits.
const std::vector<TreeFile>& treeFiles() {
  static const std::vector<TreeFile> files = {
      {"a/b/c.txt", "hello\n"},
      {"a/d.txt", sampleBytes(300000, 1)},
      {"empty.txt", ""},
      {"\xc3\x9cnic\xc3\xb6" "de \xe5\x90\x8d.txt", "x"},
  };
  return files;
}

TEST_F(Archive7zTest, WrittenArchivePassesTheToolAndReadsBack) {
  for (const TreeFile& file : treeFiles()) deviceFile("data/" + file.name, file.bytes);
  boost::filesystem::create_directories(host("data/folder"));
  // This folder is added by a call of its own, so it needs the fixed time as well. It is set last,
  // after everything below data is in place.
  setModified(host("data/folder"));

  Archive7zWriter writer;
  ASSERT_TRUE(writer.create(services_, devicePath("backup.7z")));
  for (const TreeFile& file : treeFiles()) {
    ASSERT_TRUE(writer.addFile(devicePath("data/" + file.name), core::fromUtf8(file.name))) << file.name;
  }
  ASSERT_TRUE(writer.addFile(devicePath("data/folder"), u"folder"));
  RecordingProgress progress;
  ASSERT_TRUE(writer.close(&progress));
  expectNondecreasingTo100(progress.percents);
  // The archive is built under a temporary name, and a successful close must leave nothing there.
  EXPECT_FALSE(boost::filesystem::exists(host("backup.7z.tmp")));

  // The folder entries a and a/b come once each, before the first file below them.
  const std::vector<std::string> order = {"a", "a/b", "a/b/c.txt", "a/d.txt", "empty.txt", treeFiles()[3].name, "folder"};
  const std::string archive = host("backup.7z");

  int status = 0;
  std::string output = runCommand(sevenZip() + " t " + shellQuote(archive) + " 2>&1", &status);
  EXPECT_EQ(0, status) << output;

  auto listed = listWithTool(archive);
  for (const std::string& name : order) {
    ASSERT_TRUE(listed.count(name)) << name;
    // Nobody set the time of the host folders data/a and data/a/b, yet their entries must show the
    // fixed one, so it cannot come from those folders. Cutting to 19 characters keeps date and
    // time to the second and drops any fraction the tool prints.
    EXPECT_EQ("2021-03-04 05:06:07", listed[name]["Modified"].substr(0, 19)) << name;
  }
  for (const char* folder : {"a", "a/b", "folder"}) EXPECT_EQ('D', listed[folder]["Attributes"][0]) << folder;
  for (const TreeFile& file : treeFiles()) {
    EXPECT_EQ(std::to_string(file.bytes.size()), listed[file.name]["Size"]) << file.name;
    // An empty file has no data and thus no CRC; the tool lists the key with an empty value.
    EXPECT_EQ(file.bytes.empty() ? "" : crcText(zlibCrc(file.bytes)), listed[file.name]["CRC"]) << file.name;
  }

  TempDir extracted;
  output = runCommand(sevenZip() + " x -y -o" + shellQuote(extracted.path()) + " " + shellQuote(archive) + " 2>&1",
                      &status);
  EXPECT_EQ(0, status) << output;
  for (const TreeFile& file : treeFiles()) EXPECT_EQ(file.bytes, readHostFile(extracted.file(file.name))) << file.name;
  EXPECT_TRUE(boost::filesystem::is_directory(extracted.file("folder")));

  Archive7z reader;
  ASSERT_TRUE(openArchive(reader, "backup.7z"));
  std::vector<Archive7zFile> files;
  reader.listFiles(files);
  ASSERT_EQ(order.size(), files.size());
  // Compared by position, since listFiles must keep the order in which the entries went into the
  // archive, implied folders included.
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i], utf8(files[i].name));
    bool folder = order[i] == "a" || order[i] == "a/b" || order[i] == "folder";
    EXPECT_EQ(folder, files[i].isFolder) << order[i];
    EXPECT_EQ(folder, (files[i].attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0) << order[i];
  }
  CollectingOutput collected;
  ASSERT_TRUE(reader.extract(collected));
  std::map<std::string, std::string> expected;
  for (const TreeFile& file : treeFiles()) {
    // Empty files and folders are not begun during extraction, so they must be absent from the
    // collected members rather than present with no bytes.
    if (!file.bytes.empty()) expected[file.name] = file.bytes;
  }
  EXPECT_EQ(expected, collected.members);
  // Three of the four files have data, and only these are announced.
  EXPECT_EQ(3u, collected.announced.size());
  for (const auto& end : collected.ends) EXPECT_TRUE(end.second) << end.first;
  expectNondecreasingTo100(collected.percents);

  std::vector<uint8_t> bytes;
  EXPECT_TRUE(reader.extractToMemory(u"a/d.txt", bytes));
  EXPECT_EQ(treeFiles()[1].bytes, std::string(bytes.begin(), bytes.end()));
  // Names are matched with their case. An empty file counts as a failure just like a missing one,
  // so false does not tell the two apart.
  EXPECT_FALSE(reader.extractToMemory(u"A/D.TXT", bytes));
  EXPECT_FALSE(reader.extractToMemory(u"empty.txt", bytes));
  EXPECT_FALSE(reader.extractToMemory(u"missing", bytes));

  EXPECT_EQ(zlibCrc(treeFiles()[1].bytes), fileCrc32(services_, devicePath("data/a/d.txt")));
  // A file that cannot be opened gives all ones instead of an error.
  EXPECT_EQ(0xFFFFFFFFu, fileCrc32(services_, devicePath("data/missing")));
}

// Covers the two shapes without packed data: an archive with no entries, and one whose entries are
// just folders and an empty file. Both must satisfy the tool and our reader.
TEST_F(Archive7zTest, ArchivesWithoutDataPassTheTool) {
  deviceFile("data/empty.txt", "");
  boost::filesystem::create_directories(host("data/folder"));
  struct Case {
    const char* archive;
    std::vector<std::pair<std::string, std::string>> adds;  // source below data/, archive name
  } cases[] = {
      {"nothing.7z", {}},
      {"empty.7z", {{"empty.txt", "x/empty.txt"}, {"folder", "folder"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.archive);
    Archive7zWriter writer;
    ASSERT_TRUE(writer.create(services_, devicePath(test.archive)));
    for (const auto& add : test.adds) ASSERT_TRUE(writer.addFile(devicePath("data/" + add.first), core::fromUtf8(add.second)));
    ASSERT_TRUE(writer.close(nullptr));

    int status = 0;
    std::string output = runCommand(sevenZip() + " t " + shellQuote(host(test.archive)) + " 2>&1", &status);
    EXPECT_EQ(0, status) << output;
    auto listed = listWithTool(host(test.archive));

    Archive7z reader;
    ASSERT_TRUE(openArchive(reader, test.archive));
    std::vector<Archive7zFile> files;
    reader.listFiles(files);
    std::vector<std::string> names;
    for (const Archive7zFile& file : files) {
      names.push_back(utf8(file.name));
      EXPECT_EQ(0u, file.size);
      EXPECT_TRUE(listed.count(names.back())) << names.back();
    }
    std::vector<std::string> expected;
    // "x" was not added by itself; it comes from the name "x/empty.txt" and stands before it.
    if (!test.adds.empty()) expected = {"x", "x/empty.txt", "folder"};
    EXPECT_EQ(expected, names);
    CollectingOutput collected;
    EXPECT_TRUE(reader.extract(collected));
    // Extracting succeeds with nothing to do, and no member is begun.
    EXPECT_TRUE(collected.members.empty());
  }
}

// Archives the 7z tool makes with LZMA, read and extracted by us.
TEST_F(Archive7zTest, ReadsArchivesOfTheTool) {
  struct Case {
    const char* name;
    const char* options;
    std::vector<TreeFile> files;  // a name ending in '/' is an empty folder
  } cases[] = {
      {"one file", "", {{"only.txt", sampleBytes(5000, 2)}}},
      {"many files", "",
       {{"1.txt", sampleBytes(10, 3)}, {"2.bin", sampleBytes(70000, 4)}, {"3.txt", sampleBytes(1, 5)},
        {"4.dat", sampleBytes(4096, 6)}, {"5.txt", sampleBytes(4097, 7)}, {"6.log", sampleBytes(123456, 8)}}},
      {"empty files", "", {{"e1", ""}, {"full", "data"}, {"e2", ""}}},
      {"folders", "", {{"top/mid/deep.txt", "deep"}, {"top/side.txt", "side"}, {"top/empty/", ""}}},
      {"names beyond ASCII", "", {{"\xc3\xa4\xc3\xb6\xc3\xbc/\xe6\x97\xa5\xe6\x9c\xac.txt", "unicode"}}},
      {"a folder per file", "-ms=off", {{"a.txt", sampleBytes(3000, 9)}, {"b.txt", sampleBytes(5000, 10)}}},
      {"plain header", "-mhc=off", {{"a.txt", sampleBytes(3000, 11)}, {"b/c.txt", "c"}}},
      // LZMA2 cuts its stream into chunks of at most 2 MiB of data.
      {"the tool's default coder, LZMA2", "-m0=lzma2",
       {{"small.txt", sampleBytes(700, 13)}, {"large.bin", sampleBytes(5u << 20, 14)}, {"e", ""}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir source;
    for (const TreeFile& file : test.files) {
      if (file.name.back() == '/') {
        boost::filesystem::create_directories(source.file(file.name));
      } else {
        makeHostFile(source.file(file.name), file.bytes);
      }
    }
    const std::string options = test.options;
    // LZMA is asked for unless the case names its own coder at the very start of its options:
    // "-ms=off" becomes "-m0=lzma -ms=off", while "-m0=lzma2" stays alone. The item "." packs the
    // whole source folder.
    ASSERT_TRUE(archiveWithTool(source, options.find("-m0=") == 0 ? options : "-m0=lzma " + options, "."));

    Archive7z reader;
    ASSERT_TRUE(openArchive(reader, "tool.7z"));
    std::vector<Archive7zFile> files;
    reader.listFiles(files);
    // The map points into files, so that vector must not change while the map is in use.
    std::map<std::string, const Archive7zFile*> byName;
    for (const Archive7zFile& file : files) byName[utf8(file.name)] = &file;
    CollectingOutput collected;
    ASSERT_TRUE(reader.extract(collected));
    for (const TreeFile& file : test.files) {
      if (file.name.back() == '/') {
        // Folders are listed without the trailing slash, so "top/empty/" is looked up as
        // "top/empty".
        std::string folder = file.name.substr(0, file.name.size() - 1);
        ASSERT_TRUE(byName.count(folder)) << folder;
        EXPECT_TRUE(byName[folder]->isFolder);
        continue;
      }
      ASSERT_TRUE(byName.count(file.name)) << file.name;
      EXPECT_FALSE(byName[file.name]->isFolder);
      EXPECT_EQ(file.bytes.size(), byName[file.name]->size);
      if (!file.bytes.empty()) {
        EXPECT_EQ(file.bytes, collected.members[file.name]) << file.name;
      }
      std::vector<uint8_t> bytes;
      // For an empty file the call gives false and the fresh vector stays empty, so the comparison
      // below holds in both cases.
      EXPECT_EQ(!file.bytes.empty(), reader.extractToMemory(core::fromUtf8(file.name), bytes));
      EXPECT_EQ(file.bytes, std::string(bytes.begin(), bytes.end()));
    }
    // The tool's "a" command adds to an archive that exists, so without this the next case would
    // also contain the files of this one.
    boost::filesystem::remove(host("tool.7z"));
  }
}

TEST_F(Archive7zTest, RefusesWhatItDoesNotSupport) {
  TempDir source;
  makeHostFile(source.file("a.txt"), sampleBytes(2000, 12));
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {
      {"PPMd", "-m0=ppmd"},
      {"a filter before LZMA", "-m0=bcj -m1=lzma"},
      {"encrypted data", "-m0=lzma -pSecret -mhe=off"},
      {"encrypted header", "-m0=lzma -pSecret -mhe=on"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    boost::filesystem::remove(host("tool.7z"));
    ASSERT_TRUE(archiveWithTool(source, test.options, "a.txt"));
    Archive7z reader;
    // The refusal has to come from open, before a caller can list or extract anything. With
    // "-mhe=off" the names are readable and only the data is encrypted, and that must be enough.
    EXPECT_FALSE(openArchive(reader, "tool.7z"));
    std::vector<Archive7zFile> files;
    // After a failed open the reader must hold no entries, not even those it could read before it
    // gave up.
    reader.listFiles(files);
    EXPECT_TRUE(files.empty());
  }
}

// Our stored header, found through the start header and the record that
// points at it, so that tests can change it and set its CRCs right again.
struct StoredHeader {
  std::size_t begin = 0;
  std::size_t end = 0;
};

StoredHeader findStoredHeader(const std::string& archive) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data());
  sevenz::StartHeader start;
  uint8_t startBytes[sevenz::kStartHeaderSize];
  std::copy(bytes, bytes + sizeof startBytes, startBytes);
  // A null result means that the start header was accepted; anything else fails the test here.
  EXPECT_EQ(nullptr, sevenz::decodeStartHeader(startBytes, start));
  sevenz::RecordReader record(bytes + 32 + start.nextHeaderOffset, start.nextHeaderSize);
  uint8_t id;
  uint64_t position, count, size;
  // The fields are read in the order of the format: two ids, the position of the packed stream,
  // the number of streams, the id of the sizes and the size. Only position and size are used.
  record.byte(id);
  record.byte(id);
  record.number(position);
  record.number(count);
  record.byte(id);
  record.number(size);
  // Positions count from the end of the 32-byte start header. Position 100 with size 50 gives the
  // range from 132 up to, but not including, 182.
  return {static_cast<std::size_t>(32 + position), static_cast<std::size_t>(32 + position + size)};
}

// Works from the inside out: the header's CRC goes into the record, the record's CRC into the
// start header, and that is then encoded anew. In another order an outer CRC would cover bytes
// that still change.
void refreshChecksums(std::string& archive) {
  StoredHeader header = findStoredHeader(archive);
  auto* bytes = reinterpret_cast<uint8_t*>(&archive[0]);
  uint32_t headerCrc = sevenz::crc32Update(0, bytes + header.begin, header.end - header.begin);
  // The record ends with the header's CRC and two end markers.
  std::size_t recordEnd = archive.size();
  // The CRC is stored with its low byte first. In an archive of 200 bytes it fills 194 to 197, and
  // the markers are 198 and 199.
  for (int i = 0; i < 4; ++i) bytes[recordEnd - 6 + i] = static_cast<uint8_t>(headerCrc >> (8 * i));
  sevenz::StartHeader start;
  // The record follows the header directly, so it begins at header.end, again counted from the end
  // of the start header.
  start.nextHeaderOffset = header.end - 32;
  start.nextHeaderSize = recordEnd - header.end;
  start.nextHeaderCrc = sevenz::crc32Update(0, bytes + header.end, recordEnd - header.end);
  uint8_t startBytes[sevenz::kStartHeaderSize];
  sevenz::encodeStartHeader(start, startBytes);
  std::copy(startBytes, startBytes + sizeof startBytes, bytes);
}

std::string utf16le(const std::string& text) {
  std::string bytes;
  CString wide = core::fromUtf8(text);
  for (char16_t unit : wide.str()) {
    // Low byte first, so "s" gives 73 00 and a name of 13 units takes 26 bytes.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Each test starts from a small archive known to be good and changes a copy of its bytes, which
// shows that a refusal comes from the change alone.
class DamagedArchiveTest : public Archive7zTest {
 protected:
  void SetUp() override {
    deviceFile("data/safe/name.txt", sampleBytes(800, 13));
    deviceFile("data/second.txt", "second file");
    Archive7zWriter writer;
    ASSERT_TRUE(writer.create(services_, devicePath("good.7z")));
    ASSERT_TRUE(writer.addFile(devicePath("data/safe/name.txt"), u"safe/name.txt"));
    ASSERT_TRUE(writer.addFile(devicePath("data/second.txt"), u"second.txt"));
    ASSERT_TRUE(writer.close(nullptr));
    good_ = readHostFile(host("good.7z"));
    CollectingOutput output;
    // The unchanged archive must read completely first. What it gave is the measure for the
    // damaged ones.
    ASSERT_EQ(2, readWhole("good.7z", output));
    original_ = output.members;
  }

  std::string good_;
  std::map<std::string, std::string> original_;
};

TEST_F(DamagedArchiveTest, FlippedBytesNeverGiveWrongData) {
  StoredHeader header = findStoredHeader(good_);
  for (std::size_t i = 0; i < good_.size(); ++i) {
    std::string damaged = good_;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x20);
    writeHostFile(host("damaged.7z"), damaged);
    CollectingOutput output;
    int result = readWhole("damaged.7z", output);
    // Bytes 0 to 31 are the start header, and from header.begin on come the header and its record.
    // Damage in these must already stop open.
    if (i < 32 || i >= header.begin) {
      EXPECT_EQ(0, result) << "byte " << i;  // every byte there is under a CRC
    } else if (result == 2) {
      // Between them lies the packed data. There a flip may make reading fail, but if everything
      // is reported as fine the contents must be the original ones.
      EXPECT_EQ(original_, output.members) << "byte " << i;
    }
  }
}

TEST_F(DamagedArchiveTest, TruncatedArchivesAreRefused) {
  // Tries each shorter length, from an empty file to a single missing byte. The record that leads
  // to the header stands at the very end, so each cut damages it or removes it.
  for (std::size_t size = 0; size < good_.size(); ++size) {
    writeHostFile(host("short.7z"), good_.substr(0, size));
    Archive7z reader;
    EXPECT_FALSE(openArchive(reader, "short.7z")) << size;
  }
}

TEST_F(DamagedArchiveTest, CrcMismatchIsAFailure) {
  std::string bytes = good_;
  StoredHeader header = findStoredHeader(bytes);
  uint32_t crc = zlibCrc(original_["second.txt"]);
  // The CRC is taken as it lies in memory, which equals the stored form on a little-endian host.
  std::string stored(reinterpret_cast<const char*>(&crc), 4);
  // Searching from the header on avoids a chance match in the packed data. If nothing is found,
  // npos is larger than header.end and the assertion below stops the test.
  std::size_t at = bytes.find(stored, header.begin);
  ASSERT_LT(at, header.end);
  bytes[at] = static_cast<char>(bytes[at] ^ 1);
  // Without this the header's own CRC would no longer fit and open would refuse, so the check of
  // the member's CRC would not be reached.
  refreshChecksums(bytes);
  writeHostFile(host("crc.7z"), bytes);

  LogCapture log;
  Archive7z reader;
  ASSERT_TRUE(openArchive(reader, "crc.7z"));
  CollectingOutput output;
  EXPECT_FALSE(reader.extract(output));
  // The first member is still delivered as good and the second is handed over with its failed
  // check, while extract as a whole gives false.
  std::vector<std::pair<std::string, bool>> ends = {{"safe/name.txt", true}, {"second.txt", false}};
  EXPECT_EQ(ends, output.ends);
  EXPECT_TRUE(log.contains("Cannot extract from the archive " + utf8(devicePath("crc.7z")) +
                           ": CRC mismatch in second.txt"));
  std::vector<uint8_t> memory;
  EXPECT_FALSE(reader.extractToMemory(u"second.txt", memory));
  // The mismatch stays with its member: the other one can still be read, even after the failed
  // extract.
  EXPECT_TRUE(reader.extractToMemory(u"safe/name.txt", memory));
}

// Names that would leave the extraction folder, put in place of
// "safe/name.txt" (of the same length) with the CRCs set right.
const char* const kUnsafeNames[] = {"../name.txt..", "/safe/nam.txt", "C:safe/na.txt", "a\\..\\name.txt",
                                    "safe/../e.txt", "safe//name.tx"};

TEST_F(DamagedArchiveTest, UnsafeNamesAreRefusedBeforeExtracting) {
  // The names cover a parent folder at the start and in the middle, a leading slash, a drive
  // prefix, backslashes as separators and an empty part between two slashes.
  for (const char* name : kUnsafeNames) {
    std::string bytes = good_;
    std::size_t at = bytes.find(utf16le("safe/name.txt"), findStoredHeader(bytes).begin);
    ASSERT_NE(std::string::npos, at);
    // 26 is 13 units of two bytes. The equal length leaves the sizes and positions in the header
    // valid, so only the name can be the cause of the refusal.
    bytes.replace(at, 26, utf16le(name));
    refreshChecksums(bytes);
    writeHostFile(host("unsafe.7z"), bytes);
    Archive7z reader;
    EXPECT_FALSE(openArchive(reader, "unsafe.7z")) << name;
  }

  Archive7zWriter writer;
  ASSERT_TRUE(writer.create(services_, devicePath("names.7z")));
  // The writer keeps the same rule when a file is added, so it cannot make an archive that our
  // reader would refuse for its names.
  for (const char* name : kUnsafeNames) EXPECT_FALSE(writer.addFile(devicePath("data/second.txt"), core::fromUtf8(name))) << name;
  EXPECT_FALSE(writer.addFile(devicePath("data/second.txt"), u""));
}

TEST_F(DamagedArchiveTest, FailedWritesKeepThePreviousArchive) {
  struct Case {
    const char* name;
    bool deleteSource;
    int failingWrite;  // 0: none
  } cases[] = {
      {"source deleted before close", true, 0},
      {"first write fails", false, 1},
      {"a later write fails", false, 3},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Written anew for each case, since the first one deletes it.
    deviceFile("data/gone.txt", "soon gone");
    RecordingOwner owner;
    LogCapture log;
    Archive7zWriter writer(&owner);
    ASSERT_TRUE(writer.create(services_, devicePath("good.7z")));
    ASSERT_TRUE(writer.addFile(devicePath("data/second.txt"), u"second.txt"));
    ASSERT_TRUE(writer.addFile(devicePath("data/gone.txt"), u"gone.txt"));
    // addFile accepted the file while it existed. Its contents are read only in close, which is
    // where the loss shows up.
    if (test.deleteSource) boost::filesystem::remove(host("data/gone.txt"));
    // Counts from here, so 1 fails the first write of close and 3 the third. It must be set after
    // the host files are in place and right before the call.
    if (test.failingWrite) os::injectWriteFailure(test.failingWrite);
    EXPECT_FALSE(writer.close(nullptr));
    // Cleared at once, so that a failure not yet used up cannot reach a later case.
    os::clearFaults();

    // Exactly one report, and for the final path, although the write error in the log names the
    // temporary file.
    EXPECT_EQ(std::vector<CString>{devicePath("good.7z")}, owner.failures);
    if (test.deleteSource) {
      EXPECT_TRUE(log.contains("********** Cannot open " + utf8(devicePath("data/gone.txt")) + " **********"));
    } else {
      EXPECT_TRUE(log.contains("********** Cannot write " + utf8(devicePath("good.7z.tmp")) + " **********"));
    }
    // The previous archive is the same byte for byte, which also lets the next case start from it.
    EXPECT_EQ(good_, readHostFile(host("good.7z")));
    EXPECT_FALSE(boost::filesystem::exists(host("good.7z.tmp")));
  }

  // A complete archive replaces the previous one.
  Archive7zWriter writer;
  ASSERT_TRUE(writer.create(services_, devicePath("good.7z")));
  ASSERT_TRUE(writer.addFile(devicePath("data/second.txt"), u"only.txt"));
  ASSERT_TRUE(writer.close(nullptr));
  Archive7z reader;
  ASSERT_TRUE(openArchive(reader, "good.7z"));
  std::vector<Archive7zFile> files;
  reader.listFiles(files);
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(CString(u"only.txt"), files[0].name);
  // A successful replacement must not leave the previous archive behind under this name either.
  EXPECT_FALSE(boost::filesystem::exists(host("good.7z.old~")));
}

TEST_F(DamagedArchiveTest, AddFileRefusals) {
  Archive7zWriter writer;
  EXPECT_FALSE(writer.addFile(devicePath("data/second.txt"), u"second.txt"));  // nothing created yet
  ASSERT_TRUE(writer.create(services_, devicePath("refusals.7z")));
  // A missing source is already refused when it is added, not only in close.
  EXPECT_FALSE(writer.addFile(devicePath("data/missing.txt"), u"missing.txt"));
  ASSERT_TRUE(writer.addFile(devicePath("data/second.txt"), u"x/second.txt"));
  EXPECT_FALSE(writer.addFile(devicePath("data/second.txt"), u"x/second.txt"));  // the same name twice
  EXPECT_FALSE(writer.addFile(devicePath("data/second.txt"), u"x/second.txt/below"));  // below a file
  // "x" came into the archive through "x/second.txt". Adding the folder itself then succeeds
  // without a second entry, unlike a file name used twice.
  EXPECT_TRUE(writer.addFile(devicePath("data/safe"), u"x"));  // a folder listed already
  ASSERT_TRUE(writer.close(nullptr));
  Archive7z reader;
  ASSERT_TRUE(openArchive(reader, "refusals.7z"));
  std::vector<Archive7zFile> files;
  reader.listFiles(files);
  // The refused calls left no entry, and the writer could still be used after them.
  ASSERT_EQ(2u, files.size());
  EXPECT_EQ(CString(u"x"), files[0].name);
  EXPECT_EQ(CString(u"x/second.txt"), files[1].name);
}

}  // namespace
}  // namespace zet::packages

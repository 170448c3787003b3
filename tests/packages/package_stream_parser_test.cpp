// The package stream parser writing into folders of a temporary device:
// streams made byte by byte, whole and in pieces, hostile streams that must
// leave nothing behind, and the roll-back and resume after a failed run.
#include "packages/package_stream_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "packages/extract_targets.h"
#include "tests/packages/package_stream_builder.h"
#include "tests/packages/package_test_support.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"

namespace zet::packages {
namespace {

namespace fs = std::filesystem;
using test::readHostFile;
using test::writeHostFile;

// Every path below the root, relative, with a trailing "/" for folders.
std::set<std::string> listTree(const std::string& root) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    paths.insert(entry.is_directory() ? relative + "/" : relative);
  }
  return paths;
}

// Feeds the bytes in pieces of the given sizes (the last size repeats),
// then ends the run; true when every piece and the end were accepted.
bool feedInPieces(PackageStreamParser& parser, const std::string& stream, const std::vector<std::size_t>& sizes) {
  parser.begin(kUnknownSize);
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  std::size_t done = 0;
  for (std::size_t i = 0; done < stream.size(); ++i) {
    const std::size_t piece = std::min(sizes[std::min(i, sizes.size() - 1)], stream.size() - done);
    if (!parser.write(static_cast<uint32_t>(piece), bytes + done)) return false;
    done += piece;
  }
  return parser.end();
}

bool feedWhole(PackageStreamParser& parser, const std::string& stream) {
  return feedInPieces(parser, stream, {stream.size() + 1});
}

// Records what reaches the folder target.
class RecordingTarget : public ExtractTarget {
 public:
  explicit RecordingTarget(platform::PlatformServices& services) : folder_(services) {}
  bool createFolder(const model::FolderNode* node, const CString& path) override {
    calls.push_back("folder " + core::toUtf8(node->name().c_str()));
    return folder_.createFolder(node, path);
  }
  bool createFile(const model::FileNode* node, const CString& path) override {
    calls.push_back("file " + core::toUtf8(node->name().c_str()));
    return folder_.createFile(node, path);
  }
  bool writeFile(uint32_t count, const uint8_t* bytes) override { return folder_.writeFile(count, bytes); }
  bool closeFile() override { return folder_.closeFile(); }

  std::vector<std::string> calls;

 private:
  ExtractToFolderCallback folder_;
};

// A device whose "\target\inner" receives the package's "<TARGETDIR>".
class StreamDevice {
 public:
  StreamDevice() { core::setLogSink([](unsigned, const CString&) {}); }
  ~StreamDevice() { core::setLogSink(nullptr); }

  std::string host(const std::string& relative) const { return device.host(relative); }

  test::TempDevice device;
  platform::CePlatformServices services;
  FolderTargetContext context{u"\\target\\inner"};
  RecordingTarget target{services};
  PackageStreamParser parser{&context, target, services};
};

const std::string kRegistryXml =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Registry>\n <HKEY_LOCAL_MACHINE>\n"
    "  <Key Name=\"Software\" Flag=\"Automatic\">\n   <Value Name=\"x\" Format=\"String\" Data=\"1\"/>\n"
    "  </Key>\n </HKEY_LOCAL_MACHINE>\n</Registry>\n";
const std::string kShortcutsXml =
    "<?xml version=\"1.0\"?>\n<Shortcuts>\n <Shortcut Name=\"App\" LinkPos=\"MenuPrograms\" "
    "LinkedTo=\"&lt;TARGETDIR&gt;\\app.exe\"/>\n</Shortcuts>\n";

// Two top folders, an empty file, a nested folder, an extension block, a
// value record and two sections.
std::string smallStream() {
  return StreamBuilder()
      .folder(u"<TARGETDIR>", 3)
      .file(u"app.exe", "MZ program")
      .extension(7, "ignored")
      .file(u"empty.txt", "")
      .folder(u"sub", 1, 0x10)
      .file(u"\u00fcber.dat", test::readHostFile(test::testDataPath("http_test_server.py")))
      .folder(u"Redistributables", 0)
      .record(kStreamRegistrySection, kRegistryXml)
      .record(42, "a value record's bytes are passed over")
      .record(kStreamShortcutSection, kShortcutsXml)
      .build();
}

void expectSmallTreeInstalled(const StreamDevice& device) {
  EXPECT_EQ("MZ program", readHostFile(device.host("target/inner/app.exe")));
  EXPECT_EQ("", readHostFile(device.host("target/inner/empty.txt")));
  EXPECT_EQ(readHostFile(test::testDataPath("http_test_server.py")),
            readHostFile(device.host("target/inner/sub/\xc3\xbc" "ber.dat")));
  EXPECT_TRUE(fs::is_directory(device.host("target/inner/Redistributables")));
}

TEST(PackageStreamParser, ParsesTheSameWhateverThePieces) {
  const std::string stream = smallStream();
  const std::vector<std::vector<std::size_t>> patterns = {
      {stream.size()}, {1}, {3, 5, 8, 13}, {8, 1}, {9}, {stream.size() - 1, 1}};
  for (const auto& pattern : patterns) {
    StreamDevice device;
    ASSERT_TRUE(feedInPieces(device.parser, stream, pattern)) << pattern.front();
    expectSmallTreeInstalled(device);
    const auto feature = device.parser.feature();
    ASSERT_TRUE(feature);
    ASSERT_EQ(2, feature->rootFolderCount());
    EXPECT_EQ(CString(u"<TARGETDIR>"), feature->rootFolderAt(0)->name());
    EXPECT_EQ(CString(u"Redistributables"), feature->rootFolderAt(1)->name());
    EXPECT_EQ(3, feature->countFiles());
    EXPECT_EQ(0x10u, feature->rootFolderAt(0)->childAt(2)->flags());
    EXPECT_EQ(1, feature->shortcutCount());
    EXPECT_TRUE(feature->registry()->findItem(model::kRootLocalMachine, u"Software"));
    EXPECT_EQ(3u, device.parser.writtenCount());
    EXPECT_EQ(10u + 0 + readHostFile(test::testDataPath("http_test_server.py")).size(),
              device.parser.totalFileBytes());
  }
}

// The header is read a record at a time as its bytes arrive: records far
// longer than the pieces (a long name, a large extension block) are read
// whole however they are cut.
TEST(PackageStreamParser, LongRecordsCutByPiecesAreReadWhole) {
  const std::string stream = StreamBuilder()
                                 .folder(u"<TARGETDIR>", 3)
                                 .file(u"a", "first")
                                 .extension(9, std::string(50000, 'e'))
                                 .file(std::u16string(200, u'n'), "second")
                                 .folder(u"sub", 1)
                                 .file(u"c", "third")
                                 .extension(3, "x")
                                 .extension(4, std::string(5000, 'y'))
                                 .build();
  for (const std::vector<std::size_t>& pattern :
       std::vector<std::vector<std::size_t>>{{stream.size()}, {1000}, {7, 4096}, {3, 60000}, {40, 1}}) {
    StreamDevice device;
    ASSERT_TRUE(feedInPieces(device.parser, stream, pattern)) << pattern.front();
    EXPECT_EQ("first", readHostFile(device.host("target/inner/a")));
    EXPECT_EQ("second", readHostFile(device.host("target/inner/" + std::string(200, 'n'))));
    EXPECT_EQ("third", readHostFile(device.host("target/inner/sub/c")));
    ASSERT_TRUE(device.parser.feature());
    EXPECT_EQ(3, device.parser.feature()->countFiles());
  }
}

// The files of the device's temporary folder this process holds open, by
// the paths of their descriptors: the spool's file has no name in the
// folder, so that a run killed while it waits leaves nothing there.
std::vector<std::string> openTemporaryFiles(const StreamDevice& device) {
  std::vector<std::string> files;
  const std::string temp = fs::canonical(device.host("Temp")).string() + "/";
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(temp, 0) == 0) files.push_back(entry.path().string());
  }
  return files;
}

// The records of a feature of many files wait in a file of the temporary
// folder, without a name, while the bytes arrive; the tree handed out has
// every file, in the header's order among the folders, with its flags and
// stamps, and the file is gone.
TEST(PackageStreamParser, ManyFilesWaitInATemporaryFileAndJoinTheTreeInHeaderOrder) {
  constexpr int kFiles = 3000;
  const auto name = [](int i) {
    const std::string text = "file" + std::to_string(i) + ".dat";
    return std::u16string(text.begin(), text.end());
  };
  StreamBuilder builder;
  builder.folder(u"<TARGETDIR>", kFiles + 3).file(u"first", "1").folder(u"sub", 1).file(u"inner", "2");
  for (int i = 0; i < kFiles; ++i) {
    builder.file(name(i), std::to_string(i), 1000 + i, i % 4);
  }
  const std::string stream = builder.folder(u"last", 0).build();
  const auto tempFiles = [](const StreamDevice& device) {
    return fs::is_directory(device.host("Temp"))
               ? std::distance(fs::directory_iterator(device.host("Temp")), fs::directory_iterator())
               : 0;
  };
  StreamDevice device;
  ASSERT_TRUE(feedInPieces(device.parser, stream, {4096}));
  EXPECT_EQ(0, tempFiles(device));
  // The header's records, and the list of the files written.
  EXPECT_EQ(2u, openTemporaryFiles(device).size());
  EXPECT_EQ("2999", readHostFile(device.host("target/inner/file2999.dat")));

  const auto feature = device.parser.feature();
  ASSERT_TRUE(feature);
  // The list stays for a rollback; the records are read.
  EXPECT_EQ(1u, openTemporaryFiles(device).size());
  const auto root = feature->rootFolderAt(0);
  ASSERT_EQ(kFiles + 3, root->childCount());
  EXPECT_EQ(CString(u"first"), root->childAt(0)->name());
  EXPECT_EQ(CString(u"sub"), root->childAt(1)->name());
  ASSERT_EQ(1, root->childAt(1)->childCount());
  EXPECT_EQ(CString(u"inner"), root->childAt(1)->childAt(0)->name());
  EXPECT_EQ(root->childAt(1).get(), root->childAt(1)->childAt(0)->parent());
  for (int i = 0; i < kFiles; ++i) {
    const auto file = std::static_pointer_cast<model::FileNode>(root->childAt(i + 2));
    ASSERT_TRUE(file->isFile()) << i;
    EXPECT_EQ(CString(name(i)), file->name());
    EXPECT_EQ(static_cast<uint64_t>(1000 + i), file->timestamp()) << i;
    EXPECT_EQ(static_cast<uint32_t>(i % 4), file->flags()) << i;
    EXPECT_EQ(root.get(), file->parent()) << i;
  }
  EXPECT_EQ(CString(u"last"), root->childAt(kFiles + 2)->name());
  EXPECT_EQ(feature, device.parser.feature());
  EXPECT_EQ(kFiles + 2, feature->countFiles());
  uint64_t total = 0;
  EXPECT_TRUE(device.parser.discardWrittenFiles(total));
  EXPECT_TRUE(openTemporaryFiles(device).empty());
  EXPECT_FALSE(fs::exists(device.host("target/inner/file2999.dat")));

  // Records changed in the file while the bytes arrive are refused, not followed.
  StreamDevice tampered;
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  uint32_t headerSize = 0;  // the low half of the little-endian size field
  for (int i = 3; i >= 0; --i) headerSize = headerSize << 8 | bytes[i];
  tampered.parser.begin(stream.size());
  ASSERT_TRUE(tampered.parser.write(headerSize, bytes));
  const std::vector<std::string> spooled = openTemporaryFiles(tampered);
  ASSERT_EQ(1u, spooled.size());
  writeHostFile(spooled.front(), std::string(fs::file_size(spooled.front()), '\xff'));
  EXPECT_FALSE(tampered.parser.write(static_cast<uint32_t>(stream.size() - headerSize), bytes + headerSize));
  EXPECT_FALSE(tampered.parser.feature());
}

TEST(PackageStreamParser, EmptyFileIsCreatedWithoutData) {
  StreamDevice device;
  const std::string stream = StreamBuilder().folder(u"<TARGETDIR>", 1).file(u"zero", "").build();
  ASSERT_TRUE(feedWhole(device.parser, stream));
  EXPECT_EQ(std::vector<std::string>({"folder <TARGETDIR>", "file zero"}), device.target.calls);
  EXPECT_TRUE(fs::exists(device.host("target/inner/zero")));
  EXPECT_EQ(0u, fs::file_size(device.host("target/inner/zero")));
}

TEST(PackageStreamParser, FeatureIsHandedOutOnlyOnceEveryRecordArrived) {
  StreamDevice device;
  const std::string stream = smallStream();
  device.parser.begin(stream.size());
  ASSERT_TRUE(device.parser.write(static_cast<uint32_t>(stream.size() - 1),
                                  reinterpret_cast<const uint8_t*>(stream.data())));
  EXPECT_FALSE(device.parser.feature());
  EXPECT_FALSE(device.parser.end());
  EXPECT_EQ(stream.size(), device.parser.announcedSize());
}

// Names that would leave the folder, data that does not add up, and a
// header that cannot be read: each run fails, and after the roll-back no
// file is left anywhere on the device.
TEST(PackageStreamParser, HostileStreamsFailAndLeaveNothingBehind) {
  const std::string valid = StreamBuilder().folder(u"<TARGETDIR>", 2).file(u"ok", "good").file(u"b", "0123456789").build();
  std::string deep;
  {
    StreamBuilder nested;
    nested.folder(u"<TARGETDIR>", 1);
    for (int i = 0; i < 300; ++i) nested.folder(u"d", 1);
    deep = nested.file(u"f", "x").build();
  }
  const struct {
    const char* name;
    std::string stream;
  } cases[] = {
      {"parent step in a name", StreamBuilder().folder(u"<TARGETDIR>", 2).file(u"ok", "good").file(u"..\\evil", "x").build()},
      {"parent folder", StreamBuilder().folder(u"<TARGETDIR>", 1).folder(u"..", 1).file(u"evil", "x").build()},
      {"parent as top folder", StreamBuilder().folder(u"..", 1).file(u"evil", "x").build()},
      {"absolute path", StreamBuilder().folder(u"<TARGETDIR>", 1).file(u"/abs", "x").build()},
      {"drive letter", StreamBuilder().folder(u"<TARGETDIR>", 1).file(u"C:\\x", "x").build()},
      {"NUL in a name", StreamBuilder().folder(u"<TARGETDIR>", 1).file(std::u16string(u"a\0b", 3), "x").build()},
      {"control character", StreamBuilder().folder(u"<TARGETDIR>", 1).file(u"a\nb", "x").build()},
      {"empty name", StreamBuilder().folder(u"<TARGETDIR>", 1).file(u"", "x").build()},
      {"dot", StreamBuilder().folder(u"<TARGETDIR>", 1).folder(u".", 1).file(u"x", "x").build()},
      {"path macro below the top", StreamBuilder().folder(u"<TARGETDIR>", 1).folder(u"<WINDOWS>", 1).file(u"x", "x").build()},
      {"unknown top macro", StreamBuilder().folder(u"<WINDOWS>", 1).file(u"x", "x").build()},
      {"length past the stream",
       StreamBuilder().folder(u"<TARGETDIR>", 2).file(u"ok", "good").fileAnnouncing(u"long", 1 << 20, "short").build()},
      {"truncated in a file", valid.substr(0, valid.size() - 4)},
      {"truncated in the header", valid.substr(0, 30)},
      {"header size past the stream", StreamBuilder().folder(u"<TARGETDIR>", 0).buildWithHeaderSize(4096)},
      {"record past the header", StreamBuilder().folder(u"<TARGETDIR>", 1).file(u"f", "x").buildWithHeaderSize(40)},
      {"header size below the minimum", StreamBuilder().buildWithHeaderSize(8)},
      {"huge header size", StreamBuilder().buildWithHeaderSize(UINT64_MAX)},
      {"version 6", StreamBuilder().folder(u"<TARGETDIR>", 1).file(u"f", "x").build(6)},
      {"end inside a folder", StreamBuilder().folder(u"<TARGETDIR>", 3).file(u"f", "x").build()},
      {"folders nested too deep", deep},
      {"bytes after the last record", valid + "!"},
      {"section that does not parse", StreamBuilder().folder(u"<TARGETDIR>", 1).file(u"ok", "good").record(kStreamShortcutSection, "<Shortcuts><Shortcut").build()},
  };
  for (const auto& row : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{1} << 20}) {
      StreamDevice device;
      const std::set<std::string> before = listTree(device.device.root());
      EXPECT_FALSE(feedInPieces(device.parser, row.stream, {piece})) << row.name << " / " << piece;
      EXPECT_FALSE(device.parser.feature()) << row.name;
      uint64_t total = 0;
      EXPECT_TRUE(device.parser.discardWrittenFiles(total)) << row.name;
      for (const std::string& path : listTree(device.device.root())) {
        if (before.count(path) != 0) continue;
        // Only empty folders of the target may stay.
        EXPECT_EQ(0u, path.rfind("target/", 0)) << row.name << ": " << path;
        EXPECT_EQ('/', path.back()) << row.name << ": " << path;
      }
    }
  }
}

// A path the device cannot name is refused as too long before anything of
// it is made: in the header when its names alone pass the device's limit,
// else once the target folder is put before it. "\\target\\inner\\" takes
// 14 of the 259 characters a device path has.
TEST(PackageStreamParser, PathsLongerThanADevicePathAreRefusedAsTooLong) {
  StreamBuilder deep;
  deep.folder(u"<TARGETDIR>", 1);
  for (int i = 0; i < 20; ++i) deep.folder(std::u16string(200, static_cast<char16_t>(u'a' + i)), 1);
  const struct {
    const char* name;
    std::string stream;
    bool fits;
  } cases[] = {
      {"20 folders of 200 characters", deep.file(u"f", "x").build(), false},
      {"a name of 4096 characters",
       StreamBuilder().folder(u"<TARGETDIR>", 2).file(u"ok", "y").file(std::u16string(4096, u'n'), "x").build(), false},
      {"a folder and name that fit only without the target folder",
       StreamBuilder().folder(u"<TARGETDIR>", 1).folder(u"sub", 1).file(std::u16string(242, u'n'), "x").build(), false},
      {"a path of 259 characters",
       StreamBuilder().folder(u"<TARGETDIR>", 1).folder(u"sub", 1).file(std::u16string(241, u'n'), "x").build(), true},
  };
  for (const auto& row : cases) {
    StreamDevice device;
    const std::set<std::string> before = listTree(device.device.root());
    static std::vector<std::string> log;
    log.clear();
    core::setLogSink([](unsigned, const CString& text) { log.push_back(core::toUtf8(text.c_str())); });
    EXPECT_EQ(row.fits, feedWhole(device.parser, row.stream)) << row.name;
    core::setLogSink([](unsigned, const CString&) {});
    const auto logged = [](const std::string& text) {
      return std::any_of(log.begin(), log.end(),
                         [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(!row.fits, logged("longer than the 259 characters of a device path")) << row.name;
    EXPECT_FALSE(logged("lead out of its folder")) << row.name;
    EXPECT_EQ(row.fits, logged("Created file")) << row.name;
    if (row.fits) {
      EXPECT_EQ("x", readHostFile(device.host("target/inner/sub/" + std::string(241, 'n')))) << row.name;
      continue;
    }
    uint64_t total = 0;
    EXPECT_TRUE(device.parser.discardWrittenFiles(total)) << row.name;
    for (const std::string& path : listTree(device.device.root())) {
      EXPECT_TRUE(path.back() == '/' || before.count(path) != 0) << row.name << ": " << path;
    }
  }
}

TEST(PackageStreamParser, HugeSectionSizeIsRefusedBeforeAnyByteArrives) {
  std::string stream = StreamBuilder().folder(u"<TARGETDIR>", 0).record(kStreamRegistrySection, "").build();
  // The section's u64 size is the 8 bytes before the end record.
  const std::size_t sizeField = stream.size() - 4 - 8;
  stream.replace(sizeField, 8, std::string("\xFF\xFF\xFF\x7F\x00\x00\x00\x00", 8));
  StreamDevice device;
  device.parser.begin(kUnknownSize);
  EXPECT_FALSE(device.parser.write(static_cast<uint32_t>(stream.size()), reinterpret_cast<const uint8_t*>(stream.data())));
}

// The checksum of a feature package is known only after its last byte was
// unpacked: the extraction then fails, and the caller rolls the files back.
TEST(PackageStreamParser, EntryWithWrongChecksumIsRolledBack) {
  const std::string stream = StreamBuilder().folder(u"<TARGETDIR>", 2).file(u"a", "first").file(u"b", "second").build();
  std::string package = buildPackage({{u"Feature/Test", PackageMethod::Stored, stream}});
  // The stored entry's data starts the package: change the last file byte.
  package[stream.size() - 1] ^= 0x20;
  PackageFixture fixture;
  int error = 0;
  ASSERT_TRUE(fixture.open(package, error));
  core::setLogSink([](unsigned, const CString&) {});
  FolderTargetContext context(u"\\target");
  ExtractToFolderCallback target(fixture.services());
  PackageStreamParser parser(&context, target, fixture.services());
  EXPECT_FALSE(fixture.archive().extractEntry(u"Feature/Test", parser));
  EXPECT_TRUE(fs::exists(fixture.device().host("target/b")));
  uint64_t total = 0;
  EXPECT_TRUE(parser.discardWrittenFiles(total));
  core::setLogSink(nullptr);
  EXPECT_EQ(11u, total);
  EXPECT_FALSE(fs::exists(fixture.device().host("target/a")));
  EXPECT_FALSE(fs::exists(fixture.device().host("target/b")));
}

TEST(PackageStreamParser, DiscardDeletesTheFileCutOffInTheMiddle) {
  StreamDevice device;
  const std::string stream = StreamBuilder().folder(u"<TARGETDIR>", 2).file(u"a", "first").file(u"b", "second").build();
  EXPECT_FALSE(feedWhole(device.parser, stream.substr(0, stream.size() - 2)));
  EXPECT_TRUE(fs::exists(device.host("target/inner/b")));
  uint64_t total = 0;
  EXPECT_TRUE(device.parser.discardWrittenFiles(total));
  EXPECT_EQ(5u + 4u, total);
  EXPECT_FALSE(fs::exists(device.host("target/inner/a")));
  EXPECT_FALSE(fs::exists(device.host("target/inner/b")));
  EXPECT_EQ(0u, device.parser.writtenCount());
}

// A target that keeps its own record of the files: the parser lists none,
// and discarding the run leaves the completed files to the target, taking
// only the one cut off.
TEST(PackageStreamParser, WrittenFilesLeftToTheTarget) {
  StreamDevice device;
  device.parser.leaveWrittenFilesToTarget();
  const std::string stream = StreamBuilder().folder(u"<TARGETDIR>", 2).file(u"a", "first").file(u"b", "second").build();
  EXPECT_FALSE(feedWhole(device.parser, stream.substr(0, stream.size() - 2)));
  EXPECT_EQ(0u, device.parser.writtenCount());
    uint64_t total = 0;
  EXPECT_TRUE(device.parser.discardWrittenFiles(total));
  EXPECT_EQ(4u, total);
  EXPECT_EQ("first", readHostFile(device.host("target/inner/a")));
  EXPECT_FALSE(fs::exists(device.host("target/inner/b")));
  // The next run starts afresh and completes.
  ASSERT_TRUE(feedWhole(device.parser, stream));
  EXPECT_EQ("second", readHostFile(device.host("target/inner/b")));
  EXPECT_EQ(0u, device.parser.writtenCount());
}

// Sections ahead of the files, five files, a failure in the fourth.
std::string fiveFileStream() {
  return StreamBuilder()
      .record(kStreamShortcutSection, kShortcutsXml)
      .folder(u"<TARGETDIR>", 5)
      .file(u"f1", "one")
      .file(u"f2", "two")
      .file(u"f3", "three")
      .file(u"f4", "four four four")
      .file(u"f5", "five")
      .build();
}

TEST(PackageStreamParser, ResumeAfterThreeIntactFilesStartsAtTheFourth) {
  const std::string stream = fiveFileStream();
  StreamDevice device;
  EXPECT_FALSE(feedWhole(device.parser, stream.substr(0, stream.size() - 6)));
  uint64_t total = 0;
  device.parser.keepVerifiedFiles(total);
  EXPECT_EQ(12u, total);  // the part of "f4" that arrived
  EXPECT_EQ(5u, device.parser.resumePoint());  // section, folder, f1..f3
  EXPECT_EQ(3u, device.parser.writtenCount());
  // The part of "f4" is no file of either run.
  EXPECT_FALSE(fs::exists(device.host("target/inner/f4")));

  device.target.calls.clear();
  ASSERT_TRUE(feedInPieces(device.parser, stream, {7}));
  EXPECT_EQ(std::vector<std::string>({"file f4", "file f5"}), device.target.calls);
  EXPECT_EQ("four four four", readHostFile(device.host("target/inner/f4")));
  EXPECT_EQ("one", readHostFile(device.host("target/inner/f1")));
  ASSERT_TRUE(device.parser.feature());
  // Sections before the resume point are gathered again.
  EXPECT_EQ(1, device.parser.feature()->shortcutCount());
  EXPECT_EQ(5u, device.parser.writtenCount());
}

TEST(PackageStreamParser, ResumeStopsAtAFileChangedOnTheDevice) {
  const std::string stream = fiveFileStream();
  StreamDevice device;
  EXPECT_FALSE(feedWhole(device.parser, stream.substr(0, stream.size() - 6)));
  writeHostFile(device.host("target/inner/f2"), "TWO");
  uint64_t total = 0;
  device.parser.keepVerifiedFiles(total);
  EXPECT_EQ(3u, device.parser.resumePoint());  // section, folder, f1
  EXPECT_EQ(3u + 5u + 12u, total);

  device.target.calls.clear();
  ASSERT_TRUE(feedWhole(device.parser, stream));
  EXPECT_EQ(std::vector<std::string>({"file f2", "file f3", "file f4", "file f5"}), device.target.calls);
  EXPECT_EQ("two", readHostFile(device.host("target/inner/f2")));
}

// A feature of many files: their list waits in the temporary folder and is
// checked a group at a time; the files after the first changed one go
// from the device before the retry writes them again.
TEST(PackageStreamParser, ResumeOverManyFilesKeepsThoseBeforeTheChangedOne) {
  constexpr int kFiles = 600;
  StreamBuilder builder;
  builder.folder(u"<TARGETDIR>", kFiles);
  const auto name = [](int i) { return "f" + std::to_string(i); };
  for (int i = 0; i < kFiles; ++i) {
    const std::string text = name(i);
    builder.file(std::u16string(text.begin(), text.end()), "content " + text);
  }
  const std::string stream = builder.build();
  StreamDevice device;
  EXPECT_FALSE(feedWhole(device.parser, stream.substr(0, stream.size() - 4)));
  EXPECT_EQ(static_cast<std::size_t>(kFiles - 1), device.parser.writtenCount());
  writeHostFile(device.host("target/inner/" + name(400)), "changed");
  uint64_t total = 0;
  device.parser.keepVerifiedFiles(total);
  EXPECT_EQ(401u, device.parser.resumePoint());  // the folder, f0..f399
  EXPECT_EQ(400u, device.parser.writtenCount());
  EXPECT_TRUE(fs::exists(device.host("target/inner/" + name(399))));
  EXPECT_FALSE(fs::exists(device.host("target/inner/" + name(400))));
  EXPECT_FALSE(fs::exists(device.host("target/inner/" + name(598))));

  device.target.calls.clear();
  ASSERT_TRUE(feedWhole(device.parser, stream));
  EXPECT_EQ(static_cast<std::size_t>(kFiles - 400), device.target.calls.size());
  EXPECT_EQ("content " + name(400), readHostFile(device.host("target/inner/" + name(400))));
  EXPECT_EQ(static_cast<std::size_t>(kFiles), device.parser.writtenCount());
}

// A folder the failed run could not create is not passed over on resume.
TEST(PackageStreamParser, ResumeCreatesTheFolderThatFailed) {
  const std::string stream =
      StreamBuilder().folder(u"<TARGETDIR>", 2).file(u"f1", "one").folder(u"sub", 1).file(u"f2", "two").build();
  StreamDevice device;
  fs::create_directories(device.host("target/inner"));
  writeHostFile(device.host("target/inner/sub"), "a file where the folder goes");
  EXPECT_FALSE(feedWhole(device.parser, stream));
  uint64_t total = 0;
  device.parser.keepVerifiedFiles(total);
  EXPECT_EQ(2u, device.parser.resumePoint());
  fs::remove(device.host("target/inner/sub"));
  ASSERT_TRUE(feedWhole(device.parser, stream));
  EXPECT_EQ("two", readHostFile(device.host("target/inner/sub/f2")));
}

TEST(PackageStreamParser, WithoutPathExpansionTargetsGetBareNames) {
  StreamDevice device;
  class NameTarget : public ExtractTarget {
   public:
    bool createFolder(const model::FolderNode*, const CString& path) override {
      paths.push_back(core::toUtf8(path.c_str()));
      return true;
    }
    bool createFile(const model::FileNode*, const CString& path) override {
      paths.push_back(core::toUtf8(path.c_str()));
      return true;
    }
    bool writeFile(uint32_t, const uint8_t*) override { return true; }
    bool closeFile() override { return true; }
    std::vector<std::string> paths;
  } target;
  PackageStreamParser parser(nullptr, target, device.services);
  parser.disablePathExpansion();
  ASSERT_TRUE(feedWhole(parser, smallStream()));
  EXPECT_EQ(std::vector<std::string>({"<TARGETDIR>", "app.exe", "empty.txt", "sub", "\xc3\xbc" "ber.dat",
                                      "Redistributables"}),
            target.paths);
}

}  // namespace
}  // namespace zet::packages

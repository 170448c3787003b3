// Feature packages made from plain folders with the respack tool and
// unpacked through the package stream parser: the tree that comes out is
// the tree that went in (diff -r), with its files' last-write times, whether
// the bytes come from the feature package's LZMA entry, in one piece or in
// random pieces.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "model/feature_node.h"
#include "packages/extract_targets.h"
#include "packages/package_stream_parser.h"
#include "tests/packages/package_test_support.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"

namespace zet::packages {
namespace {

namespace fs = std::filesystem;
using test::readHostFile;
using test::runCommand;
using test::shellQuote;
using test::TempDir;
using test::writeHostFile;

// Standard error is merged into the returned text, so the callers can look for the tool's messages
// in it and print them when a run fails.
std::string respack(const std::string& arguments, int* status) {
  return runCommand(test::toolPath("respack") + " " + arguments + " 2>&1", status);
}

// Sets a file's last-write time to a moment well in the past, distinct per file.
void setOldTime(const std::string& path, int seed) {
  // The first entry is the access time, the second the last-write time. Each seed moves the time
  // on by an hour, so two files with swapped times are told apart: seed 3 gives second 1000010800
  // and nanosecond 123456792, which fileTimes reads as 1234567 units of 100 ns.
  const struct timespec times[2] = {{1000000000 + seed * 3600, 123456789}, {1000000000 + seed * 3600, 123456789 + seed}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0)) << path;
}

// Last-write time of every file below the root, to the device's 100 ns.
std::map<std::string, std::pair<int64_t, int64_t>> fileTimes(const std::string& root) {
  // Keyed by the path relative to the root, so the maps of the source and of the unpacked folder
  // can be compared directly. Folders are left out; their times are not compared.
  std::map<std::string, std::pair<int64_t, int64_t>> times;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    struct stat status {};
    stat(entry.path().c_str(), &status);
    times[fs::relative(entry.path(), root).string()] = {status.st_mtim.tv_sec, status.st_mtim.tv_nsec / 100};
  }
  return times;
}

// Holds exactly one shortcut and one firewall rule, the counts that Unpacker::expectEqualTo
// expects; change them together.
const char kSections[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Items>\n <Shortcuts>\n"
    "  <Shortcut Name=\"App\" LinkPos=\"MenuPrograms\" LinkedTo=\"&lt;TARGETDIR&gt;\\app.exe\"/>\n"
    " </Shortcuts>\n <FirewallRules>\n  <FirewallRule DisplayName=\"App\" Group=\"G\" ProgramPath=\"app.exe\" "
    "Protocol=\"TCP\" Ports=\"80\" NetworkProfiles=\"7\"/>\n </FirewallRules>\n</Items>\n";

// The fixture tree: nested and empty folders, empty and read-only files,
// names beyond ASCII and, when asked, a 50 MB file.
class SourceTree {
 public:
  explicit SourceTree(bool withBigFile) {
    fs::create_directories(src("sub/deeper/deepest"));
    fs::create_directories(src("empty folder"));
    // The literal is split before the "d" because that letter is a hex digit and would be taken
    // into the escape \xb8.
    fs::create_directories(src("\xc3\x9cnic\xc3\xb8" "d\xc3\xa9"));
    writeHostFile(src("app.exe"), "MZ" + sampleText(3000, 1));
    writeHostFile(src("empty"), "");
    writeHostFile(src("sub/deeper/deepest/data.bin"), sampleText(70000, 2));
    writeHostFile(src("sub/empty too"), "");
    writeHostFile(src("\xc3\x9cnic\xc3\xb8" "d\xc3\xa9/\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt"), "\xd0\xbf\xd1\x80\xd0\xb8");
    writeHostFile(src("readonly.txt"), "do not touch");
    writeHostFile(src("sub/readonly.ini"), "[a]\nb=c\n");
    if (withBigFile) writeBigFile(src("sub/big.bin"));
    // Times are set only after the last file is written, since a later write would replace them.
    // The order of the directory walk is unspecified, so a file's seed may vary between runs; that
    // does no harm, as source and target are compared with each other and not with fixed times.
    int seed = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src(""))) {
      if (entry.is_regular_file()) setOldTime(entry.path(), ++seed);
    }
    // Made read-only last, once the contents are in place; changing the mode leaves the last-write
    // time alone.
    chmod(src("readonly.txt").c_str(), 0444);
    chmod(src("sub/readonly.ini").c_str(), 0444);
    // Lies beside "src", not in it, so it is not packed as a file of the tree.
    writeHostFile(dir_.file("sections.xml"), kSections);
  }

  std::string src(const std::string& relative) const { return dir_.file("src/" + relative); }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Packs the tree with the tool; the stream's bytes.
  std::string stream() const {
    // Leaves the packed file "stream" in the work folder as well as returning its bytes. The
    // feature package test hands that file to "create", so it must call this first.
    int status = -1;
    const std::string output = respack("stream " + shellQuote(file("stream")) + " " + shellQuote(src("")) +
                                           " --sections " + shellQuote(file("sections.xml")),
                                       &status);
    EXPECT_EQ(0, status) << output;
    return readHostFile(file("stream"));
  }

 private:
  // Fast to compress: a random block repeated with a counter.
  static void writeBigFile(const std::string& path) {
    // 50 MB is 52428800 bytes, exactly 800 blocks of 65536, so the last piece is a full block too.
    // The round number in the first four bytes makes each block differ from the others.
    constexpr std::size_t kSize = 50 * 1024 * 1024;
    std::mt19937 generator(5);
    std::string block(65536, '\0');
    for (char& byte : block) byte = static_cast<char>(generator());
    std::ofstream out(path, std::ios::binary);
    for (uint32_t written = 0, round = 0; written < kSize; ++round) {
      block.replace(0, 4, reinterpret_cast<const char*>(&round), 4);
      const std::size_t piece = std::min(block.size(), kSize - written);
      out.write(block.data(), static_cast<std::streamsize>(piece));
      written += static_cast<uint32_t>(piece);
    }
  }

  TempDir dir_;
};

// Unpacks into "\target" of a fresh device and compares with the source.
class Unpacker {
 public:
  // The empty sink drops log messages while the object lives, and the destructor takes it out
  // again. The tests keep one Unpacker alive at a time; with two, the first one destroyed would
  // remove the sink for both.
  Unpacker() { core::setLogSink([](unsigned, const CString&) {}); }
  ~Unpacker() { core::setLogSink(nullptr); }

  // Goes through the piece sizes in turn, starting over when they run out, and cuts the last piece
  // to what is left: {4096} over 10000 bytes gives 4096, 4096 and 1808. The list must not be
  // empty, and needs a size above zero or the loop never ends. A refused write returns at once,
  // without calling end.
  bool feed(const std::string& stream, const std::vector<std::size_t>& pieces) {
    parser.begin(stream.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
    std::size_t done = 0;
    for (std::size_t i = 0; done < stream.size(); ++i) {
      const std::size_t piece = std::min(pieces[i % pieces.size()], stream.size() - done);
      if (!parser.write(static_cast<uint32_t>(piece), bytes + done)) return false;
      done += piece;
    }
    return parser.end();
  }

  // Call it after the whole stream has been taken. The diff covers names, contents and empty
  // folders but not times, which are compared separately; the sections are checked through the
  // parser's feature.
  void expectEqualTo(const SourceTree& source) {
    int status = -1;
    const std::string differences =
        runCommand("diff -r " + shellQuote(source.src("")) + " " + shellQuote(device.host("target")) + " 2>&1", &status);
    EXPECT_EQ(0, status) << differences;
    EXPECT_EQ(fileTimes(source.src("")), fileTimes(device.host("target")));
    const auto feature = parser.feature();
    ASSERT_TRUE(feature);
    EXPECT_EQ(1, feature->shortcutCount());
    EXPECT_EQ(1, feature->firewallRuleCount());
    ASSERT_EQ(1, feature->rootFolderCount());
    EXPECT_EQ(CString(u"<TARGETDIR>"), feature->rootFolderAt(0)->name());
  }

  // Members are constructed in this order, and the parser is built from the context, the target
  // and the services, so it has to stay last.
  test::TempDevice device;
  platform::CePlatformServices services;
  FolderTargetContext context{u"\\target"};
  ExtractToFolderCallback target{services};
  PackageStreamParser parser{&context, target, services};
};

TEST(RespackStream, FeaturePackageOfAFolderUnpacksToAnEqualTree) {
  const SourceTree source(true);
  const std::string stream = source.stream();
  int status = -1;
  // The option --partial lets the tool write a package with this single entry; a whole package
  // would also need the definition and the installer information.
  const std::string output =
      respack("create " + shellQuote(source.file("feature.pkg")) + " --partial --lzma Feature/Program=" +
                  shellQuote(source.file("stream")),
              &status);
  ASSERT_EQ(0, status) << output;

  {
    // Each block unpacks onto a fresh device, so files left by one way of feeding cannot hide a
    // gap in the next.
    Unpacker unpacker;
    fs::copy_file(source.file("feature.pkg"), unpacker.device.host("feature.pkg"));
    PackageArchive archive(unpacker.services);
    int error = 0;
    ASSERT_TRUE(archive.open(u"\\feature.pkg", error)) << error;
    // The archive drives the parser as its sink here, so feed is not used.
    ASSERT_TRUE(archive.extractEntry(u"Feature/Program", unpacker.parser));
    unpacker.expectEqualTo(source);
  }
  {
    Unpacker unpacker;
    ASSERT_TRUE(unpacker.feed(stream, {stream.size()}));
    unpacker.expectEqualTo(source);
  }
  {
    Unpacker unpacker;
    std::mt19937 generator(11);
    std::vector<std::size_t> pieces;
    // The exponent runs from 0 to 17, so a piece has 1 to 131072 bytes, and small pieces are
    // common because every exponent is about equally likely. The fixed seed keeps the generator's
    // sequence the same from run to run.
    for (int i = 0; i < 997; ++i) pieces.push_back(1 + generator() % (1 << (generator() % 18)));
    ASSERT_TRUE(unpacker.feed(stream, pieces));
    unpacker.expectEqualTo(source);
  }
}

// One-byte pieces split every field longer than a byte across writes, so the parser has to carry
// its state from call to call. The big file is left out because each byte costs one write.
TEST(RespackStream, SmallTreeArrivingOneByteAtATime) {
  const SourceTree source(false);
  const std::string stream = source.stream();
  Unpacker unpacker;
  ASSERT_TRUE(unpacker.feed(stream, {1}));
  unpacker.expectEqualTo(source);
}

TEST(RespackStream, SectionsOfAFeatureOfTheDefinition) {
  TempDir dir;
  fs::create_directories(dir.file("src"));
  writeHostFile(dir.file("src/a.txt"), "a");
  const std::string definition = shellQuote(test::testDataPath("definition/full.xml"));
  // The short name and the full path must select the same feature, so both runs are held to the
  // same results.
  for (const char* name : {"Main", "Feature/Main"}) {
    int status = -1;
    const std::string output = respack("stream " + shellQuote(dir.file("stream")) + " " + shellQuote(dir.file("src")) +
                                           " --feature " + name + " --sections " + definition,
                                       &status);
    ASSERT_EQ(0, status) << output;
    Unpacker unpacker;
    ASSERT_TRUE(unpacker.feed(readHostFile(dir.file("stream")), {4096}));
    const auto feature = unpacker.parser.feature();
    ASSERT_TRUE(feature);
    // Stops the test here on a wrong count, before the first shortcut is read.
    ASSERT_EQ(2, feature->shortcutCount());
    EXPECT_EQ(CString(u"Field Survey"), feature->shortcutAt(0)->name());
    EXPECT_EQ(1, feature->firewallRuleCount());
    EXPECT_TRUE(feature->hasRegistryEntries());
    EXPECT_EQ("a", readHostFile(unpacker.device.host("target/a.txt")));
  }
}

TEST(RespackStream, RefusesWhatItCannotPack) {
  TempDir dir;
  fs::create_directories(dir.file("src"));
  // Two names that differ only in case need a host file system that tells them apart; elsewhere
  // the second write would replace the first file and the case would have nothing to refuse.
  writeHostFile(dir.file("src/Name"), "1");
  writeHostFile(dir.file("src/name"), "2");
  fs::create_directories(dir.file("ok"));
  writeHostFile(dir.file("bad.xml"), "<Items><Shortcut Name=\"x\"");
  writeHostFile(dir.file("data.xml"), "<?xml version=\"1.0\"?>\n<data>\n</data>\n");
  const std::string out = shellQuote(dir.file("stream"));
  // Exit status 1 stands for input the tool refuses, 2 for a command line it cannot use, such as
  // --feature without --sections.
  const struct {
    std::string arguments;
    int status;
    const char* message;
  } cases[] = {
      {"stream " + out + " " + shellQuote(dir.file("src")), 1, "differ only in letter case"},
      {"stream " + out + " " + shellQuote(dir.file("absent")), 1, "no folder"},
      {"stream " + out + " " + shellQuote(dir.file("ok")) + " --sections " + shellQuote(dir.file("bad.xml")), 1,
       "do not parse"},
      {"stream " + out + " " + shellQuote(dir.file("ok")) + " --sections " + shellQuote(dir.file("absent.xml")), 1,
       "cannot read"},
      {"stream " + out + " " + shellQuote(dir.file("ok")) + " --feature Nope --sections " +
           shellQuote(dir.file("data.xml")),
       1, "no feature \"Nope\""},
      {"stream " + out + " " + shellQuote(dir.file("ok")) + " --feature Main", 2, "usage"},
      {"stream " + out + " " + shellQuote(dir.file("ok")) + " --sections", 2, "usage"},
      {"stream " + out, 2, "usage"},
  };
  for (const auto& row : cases) {
    int status = -1;
    const std::string output = respack(row.arguments, &status);
    EXPECT_EQ(row.status, status) << row.arguments;
    EXPECT_NE(std::string::npos, output.find(row.message)) << row.arguments << ": " << output;
  }
  // All the cases name the same output, so one check after the loop shows that none of them left a
  // file there.
  EXPECT_FALSE(fs::exists(dir.file("stream")));
}

}  // namespace
}  // namespace zet::packages

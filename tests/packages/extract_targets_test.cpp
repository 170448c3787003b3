// The extraction targets behind the package stream parser: the folder
// target's file times, the redistributables list with its check scripts,
// and the license text.
#include "packages/extract_targets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/log.h"
#include "os/device/clock.h"
#include "packages/package_stream_parser.h"
#include "platform/ce_platform_services.h"
#include "tests/packages/package_stream_builder.h"
#include "tests/support/temp_device.h"

namespace zet::packages {
namespace {

// The parser over a target without path expansion, fed the whole stream.
bool parseInto(ExtractTarget& target, const std::string& stream) {
  platform::CePlatformServices services;
  // There is no folder context to resolve placeholders such as <TARGETDIR>, so path expansion is
  // switched off before the stream begins and names reach the target as they are.
  PackageStreamParser parser(nullptr, target, services);
  parser.disablePathExpansion();
  parser.begin(stream.size());
  const bool written = parser.write(static_cast<uint32_t>(stream.size()), reinterpret_cast<const uint8_t*>(stream.data()));
  // end() stands first so that it also runs after a failed write; the other way round, && would
  // skip it and leave the parser unfinished.
  return parser.end() && written;
}

// Drops log messages for as long as the object lives and clears the sink when it goes, also when
// an assertion leaves the test early. Declare it before the code whose messages are to be dropped.
class QuietLog {
 public:
  QuietLog() { core::setLogSink([](unsigned, const CString&) {}); }
  ~QuietLog() { core::setLogSink(nullptr); }
};

TEST(ExtractToFolderCallback, StampBecomesTheLastWriteTimeAndZeroKeepsThePlatformsTime) {
  test::TempDevice device;
  QuietLog quiet;
  platform::CePlatformServices services;
  // <TARGETDIR> resolves to this folder, which is why the files are looked up under app on the
  // host.
  FolderTargetContext context(u"\\app");
  ExtractToFolderCallback target(services);
  PackageStreamParser parser(&context, target, services);
  // 2001-09-09 01:46:40.1234567 UTC.
  const uint64_t stamp = (1000000000ULL + os::kUnixEpochInFileTimeSeconds) * 10000000 + 1234567;
  const std::string stream =
      StreamBuilder().folder(u"<TARGETDIR>", 2).file(u"stamped", "a", stamp).file(u"unstamped", "b", 0).build();
  parser.begin(stream.size());
  ASSERT_TRUE(parser.write(static_cast<uint32_t>(stream.size()), reinterpret_cast<const uint8_t*>(stream.data())));
  ASSERT_TRUE(parser.end());

  struct stat status {};
  ASSERT_EQ(0, stat(device.host("app/stamped").c_str(), &status));
  EXPECT_EQ(1000000000, status.st_mtim.tv_sec);
  // File times count in steps of 100 ns, so the remainder of 1234567 steps is 123456700 ns. A
  // conversion that kept whole seconds would pass the check above and fail here.
  EXPECT_EQ(123456700, status.st_mtim.tv_nsec);
  ASSERT_EQ(0, stat(device.host("app/unstamped").c_str(), &status));
  // The unstamped file carries the time of its writing; a minute of tolerance covers a slow run,
  // while a stamp of 0 taken literally would be centuries off.
  EXPECT_LE(std::abs(std::time(nullptr) - status.st_mtim.tv_sec), 60);
}

const char kRedistInfo[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RedistInfo>\n"
    " <Redistributable Name=\"vcrt\" FullName=\"C runtime\" ShortName=\"VC\" IsWebInstaller=\"no\" "
    "TargetPlatforms=\"Win32,Win64\">\n  <Dependency>netcf</Dependency>\n </Redistributable>\n"
    " <Redistributable Name=\"netcf\" FullName=\"Compact framework\" IsWebInstaller=\"false\">\n"
    "  <Supersede>netcf2</Supersede>\n </Redistributable>\n</RedistInfo>\n";

// Folders before "Redistributables" make no record; each folder below it
// makes one, "Check.lua" goes to the record made last.
StreamBuilder redistPackage(const std::string& secondScript) {
  // The number given with a folder counts its direct entries: the 3 of Redistributables are vcrt,
  // netcf and RedistInfo.xml, and each subfolder holds its one script. The list comes last, so it
  // has to fill records that the folders already made. The second script's name is in capitals to
  // show that case does not matter.
  StreamBuilder stream;
  stream.folder(u"Other", 0)
      .folder(u"Redistributables", 3)
      .folder(u"vcrt", 1)
      .file(u"Check.lua", u16Bytes(u"return true"))
      .folder(u"netcf", 1)
      .file(u"CHECK.LUA", secondScript)
      .file(u"RedistInfo.xml", kRedistInfo);
  return stream;
}

TEST(RedistInfoCollector, BuildsTheRecordsFromFoldersListAndScripts) {
  QuietLog quiet;
  RedistInfoCollector collector;
  ASSERT_TRUE(parseInto(collector, redistPackage(u16Bytes(u"return false")).build()));
  const model::RedistCatalog& catalog = collector.redistInfo().catalog();
  ASSERT_EQ(2u, catalog.size());
  const auto& vcrt = *catalog.at(u"vcrt");
  EXPECT_EQ(CString(u"C runtime"), vcrt.prompt());
  EXPECT_EQ(CString(u"VC"), vcrt.getShortName());
  EXPECT_FALSE(vcrt.isWebInstaller());
  // Each platform is one bit, set at the position of its constant.
  EXPECT_EQ((1 << model::kPlatformWin32) | (1 << model::kPlatformWin64), vcrt.platforms());
  ASSERT_EQ(1, vcrt.getDependencyCount());
  EXPECT_EQ(CString(u"netcf"), vcrt.getDependency(0));
  EXPECT_EQ(CString(u"return true"), vcrt.checkScript());
  const auto& netcf = *catalog.at(u"netcf");
  // The list gives "false" here and the record still counts as a web installer, while the "no" of
  // vcrt turned the flag off. The two spellings are not interchangeable.
  EXPECT_TRUE(netcf.isWebInstaller());
  // Without a TargetPlatforms attribute no bit is set.
  EXPECT_EQ(0, netcf.platforms());
  EXPECT_EQ(CString(u"netcf2"), netcf.getSupersede(0));
  EXPECT_EQ(CString(u"return false"), netcf.checkScript());
}

TEST(RedistInfoCollector, OtherFilesAndEmptyScriptsFailTheExtraction) {
  QuietLog quiet;
  {
    RedistInfoCollector collector;
    EXPECT_FALSE(parseInto(collector, redistPackage(u16Bytes(u"x")).file(u"setup.exe", "MZ").build()));
  }
  {
    RedistInfoCollector collector;
    EXPECT_FALSE(parseInto(collector, redistPackage("").build()));
    // The folder made the record before its script failed, so the record is still there, with an
    // empty script.
    EXPECT_EQ(CString(), collector.redistInfo().catalog().at(u"netcf")->checkScript());
  }
}

TEST(TextCollector, KeepsTheFirstFileAsText) {
  QuietLog quiet;
  // The same eight characters in three encodings. The big-endian row needs its length spelled out,
  // 2 bytes of mark and 8 * 2 of text, because the string would otherwise end at the first zero
  // byte. Its literal is split before the e, which would otherwise be read as part of the
  // hexadecimal escape.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-16LE with mark", "\xFF\xFE" + u16Bytes(u"Lizenz \u00e4")},
      {"UTF-16BE with mark", std::string("\xFE\xFF\x00L\x00i\x00z\x00" "e\x00n\x00z\x00 \x00\xe4", 18)},
      {"UTF-8", "Lizenz \xc3\xa4"},
  };
  for (const auto& row : cases) {
    TextCollector collector;
    EXPECT_TRUE(parseInto(collector, StreamBuilder().folder(u"<TARGETDIR>", 1).file(u"license.txt", row.bytes).build()))
        << row.name;
    EXPECT_TRUE(collector.isDone());
    EXPECT_EQ(CString(u"Lizenz \u00e4"), collector.text()) << row.name;
  }
  // A second file is refused, which fails the extraction; the first stays.
  TextCollector collector;
  EXPECT_FALSE(parseInto(collector, StreamBuilder().file(u"a.txt", "first").file(u"b.txt", "second").build()));
  EXPECT_EQ(CString(u"first"), collector.text());
}

}  // namespace
}  // namespace zet::packages

// File operations over the device's platform services, on real files in a
// temporary device root; checksums checked against zlib and sha1sum.
#include "platform/file_operations.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "os/device/faults.h"
#include "os/device/files.h"
#include "platform/ce_platform_services.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::platform {
namespace {

using test::readHostFile;
using test::runCommand;
using test::shellQuote;
using test::TempDevice;

// A fixed seed gives the same bytes on every run, so a failing checksum or copy can be repeated.
// The cast keeps the low eight bits of each draw, so zero bytes and bytes above 0x7F occur too.
std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// zlib keeps the sum b in the high half; the stored checksums keep a there.
uint32_t swappedZlibAdler(const std::string& bytes) {
  // adler32 with a null buffer returns zlib's start value, 1, and the outer call carries on from
  // it.
  uLong zlib = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                       static_cast<uInt>(bytes.size()));
  // The halves change places: for no data zlib gives 0x00000001, which becomes 0x00010000 here.
  return static_cast<uint32_t>(((zlib & 0xFFFF) << 16) | (zlib >> 16));
}

TEST(PathFunctions, CombineAndResolve) {
  // One separator ends up between the parts. A doubled one collapses ("a/" and "/b"), an existing
  // backslash is kept, and '/' is put in only where neither side has one. An empty side gives the
  // other side unchanged, with no separator added.
  struct {
    const char16_t *first, *second, *joined;
  } joins[] = {
      {u"a/", u"/b", u"a/b"}, {u"a", u"b", u"a/b"},     {u"a\\", u"b", u"a\\b"},
      {u"", u"b", u"b"},      {u"a", u"", u"a"},        {u"a", u"\\b", u"a\\b"},
  };
  for (const auto& row : joins) EXPECT_EQ(CString(row.joined), combinePath(row.first, row.second)) << row.joined;

  // The last part of the base counts as a folder, so one ".." takes off "b". A trailing slash on
  // the base is not a level of its own: "/a/b/" with two steps up reaches the root. A path with a
  // drive letter ignores the base.
  EXPECT_EQ(CString(u"/a/c"), resolveRelativePath(u"/a/b", u"../c"));
  EXPECT_EQ(CString(u"/c"), resolveRelativePath(u"/a/b/", u"../../c"));
  EXPECT_EQ(CString(u"D:\\x"), resolveRelativePath(u"/a/b", u"D:\\x"));
  EXPECT_EQ(CString(u"/a/b/c"), resolveRelativePath(u"/a/b", u"c"));
  EXPECT_EQ(CString(u"x"), resolveRelativePath(u"", u"x"));

  // Folders are matched without regard to case or separator style, so "\A" equals "/a"; one step
  // up from "b" then leads to "c/d". A "." part is no level, which makes "/a/b/./c" two steps
  // below "/a". With no first folder in common the target comes back as it was.
  EXPECT_EQ(CString(u"../c/d"), makeRelativePath(u"/a/b", u"\\A\\c\\d"));
  EXPECT_EQ(CString(u"../../x"), makeRelativePath(u"/a/b/./c", u"/a/x"));
  EXPECT_EQ(CString(u"/z/c"), makeRelativePath(u"/a/b", u"/z/c"));

  // `rest` is overwritten by each call with what follows the parent steps. Two dots count as a
  // step only as a whole part, so "..x" is a plain name and gives 0.
  CString rest;
  EXPECT_EQ(2, countParentSteps(u"..\\../x", rest));
  EXPECT_EQ(CString(u"x"), rest);
  EXPECT_EQ(1, countParentSteps(u"..", rest));
  EXPECT_EQ(CString(), rest);
  EXPECT_EQ(0, countParentSteps(u"..x", rest));

  std::vector<CString> prefixes;
  // The prefixes run from the longest to the shortest, with the path itself first and the bare
  // root left out. The original separators stay in them.
  pathPrefixes(u"/a/b\\c", prefixes);
  EXPECT_EQ((std::vector<CString>{u"/a/b\\c", u"/a/b", u"/a"}), prefixes);
  std::vector<CString> tokens;
  // Each character of the second argument separates by itself, and empty pieces are dropped, so
  // ";;" and the outer semicolons add no tokens.
  splitText(u";a;;b c;", u"; ", tokens);
  EXPECT_EQ((std::vector<CString>{u"a", u"b", u"c"}), tokens);
  EXPECT_EQ(CString(u"a/b/c"), toForwardSlashes(u"a\\b/c"));
}

TEST(PathFunctions, NamesAndText) {
  // Case is ignored and the dot of the wanted extension is optional, but the name itself must have
  // one: "roadtjf" ends in the right letters and still fails.
  EXPECT_TRUE(hasExtension(u"road.TJF", u".tjf"));
  EXPECT_TRUE(hasExtension(u"road.tjf", u"TJF"));
  EXPECT_FALSE(hasExtension(u"tjf", u"tjf"));
  EXPECT_FALSE(hasExtension(u"roadtjf", u"tjf"));
  // The search begins at index 2, past the match at index 1, and finds "BCd" at 4. The result
  // counts from the start of the text, not from the starting index.
  EXPECT_EQ(4, findNoCase(u"abcdBCd", u"bcd", 2));
  EXPECT_EQ(-1, findNoCase(u"abc", u"bcd", 0));

  CString text;
  // Sequences of one, two, three and four bytes in turn. The four-byte one lies beyond U+FFFF and
  // so becomes two UTF-16 units.
  const uint8_t mixed[] = {'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0x80};
  ASSERT_TRUE(decodeUtf8(mixed, mixed + sizeof mixed, text));
  // The stray continuation byte at the end is taken as it is.
  EXPECT_EQ(CString(u"A\u00E9\u20AC\U0001F600\u0080"), text);
  // 0xE2 announces a sequence of three bytes but only two are there, and the decoder must report
  // this rather than read beyond the end pointer.
  const uint8_t cut[] = {'A', 0xE2, 0x82};
  EXPECT_FALSE(decodeUtf8(cut, cut + sizeof cut, text));
}

TEST(FileOperations, WholeFileReadAndWrite) {
  TempDevice device;
  CePlatformServices services;
  // The buffer starts out filled, so that finding it empty below shows that a failed read clears
  // old contents.
  std::vector<uint8_t> buffer{1, 2, 3};
  ASSERT_TRUE(writeBufferToFile(services, {}, u"/empty.bin"));
  EXPECT_EQ("", readHostFile(device.host("empty.bin")));
  // An empty file exists and can be written, yet reading it reports false just as a missing file
  // does. Callers can't tell the two apart by the result.
  EXPECT_FALSE(readFileToBuffer(services, buffer, u"/empty.bin"));
  EXPECT_TRUE(buffer.empty());
  EXPECT_FALSE(readFileToBuffer(services, buffer, u"/missing.bin"));

  std::string bytes = randomBytes(70000, 1);
  ASSERT_TRUE(writeBufferToFile(services, std::vector<uint8_t>(bytes.begin(), bytes.end()), u"\\data.bin"));
  // The file was written as "\data.bin" and is found as "/DATA.bin": device paths ignore case and
  // accept both separators.
  ASSERT_TRUE(readFileToBuffer(services, buffer, u"/DATA.bin"));
  EXPECT_EQ(bytes, std::string(buffer.begin(), buffer.end()));

  // With the disk full, the 70000 bytes still in the buffer can't be stored, and the write has to
  // say so.
  os::setDiskFull(true);
  EXPECT_FALSE(writeBufferToFile(services, buffer, u"/full.bin"));
}

TEST(FileOperations, ChecksumsAgreeWithZlibAndSha1sum) {
  TempDevice device;
  CePlatformServices services;
  // Larger than one Adler-32 pass (512 KiB), not a multiple of any chunk.
  std::string bytes = randomBytes(1200007, 2);
  ASSERT_TRUE(writeDeviceFile(u"/big.bin", bytes));
  ASSERT_TRUE(writeDeviceFile(u"/empty.bin", ""));

  FileHandleValue file = services.openFileForRead(u"/big.bin");
  ASSERT_NE(os::INVALID_HANDLE_VALUE, file);
  EXPECT_EQ(swappedZlibAdler(bytes), fileChecksum(services, file, 0, bytes.size()));
  // 600000 bytes are more than 512 KiB (524288), so a range with an offset also takes more than
  // one pass.
  EXPECT_EQ(swappedZlibAdler(bytes.substr(1000, 600000)), fileChecksum(services, file, 1000, 600000));
  // A range running past the end fails rather than checksum what is there.
  EXPECT_EQ(0u, fileChecksum(services, file, bytes.size() - 10, 20));
  // No data gives what an empty package entry stores.
  EXPECT_EQ(swappedZlibAdler(""), fileChecksum(services, file, 0, 0));
  // An invalid handle gives the checksum of no data, 0x00010000, and not the 0 that a range past
  // the end gives.
  EXPECT_EQ(0x00010000u, fileChecksum(services, os::INVALID_HANDLE_VALUE, 0, 100));
  services.closeFile(file);

  // sha1sum prints 40 lower-case hex digits and then the file name; the digits are cut out and
  // raised to upper case, the form fileSha1Text returns.
  std::string sha1 = runCommand("sha1sum " + shellQuote(device.host("big.bin"))).substr(0, 40);
  for (char& c : sha1) c = static_cast<char>(toupper(c));
  EXPECT_EQ(sha1, core::toUtf8(fileSha1Text(services, u"/big.bin")));
  // This is the SHA-1 of zero bytes. An empty file thus has a digest, while a missing one gives an
  // empty text.
  EXPECT_EQ("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", core::toUtf8(fileSha1Text(services, u"/empty.bin")));
  EXPECT_EQ(CString(), fileSha1Text(services, u"/missing.bin"));

  // The entry put in beforehand must be gone afterwards: the results replace the vector's contents
  // and don't add to them.
  std::vector<FileChecksum> checksums{{7, 7}};
  // One missing file doesn't fail the whole call. Results stand in the order of the paths, so
  // index 1 is the missing file and index 2 the empty one.
  ASSERT_TRUE(services.getFileChecksums({u"/big.bin", u"/missing.bin", u"/empty.bin"}, checksums));
  ASSERT_EQ(3u, checksums.size());
  EXPECT_EQ(swappedZlibAdler(bytes), checksums[0].checksum);
  EXPECT_EQ(bytes.size(), checksums[0].size);
  // Missing and empty files look alike here, with 0 for both values, although fileChecksum over no
  // bytes gives 0x00010000.
  for (int i : {1, 2}) {
    EXPECT_EQ(0u, checksums[i].checksum);
    EXPECT_EQ(0u, checksums[i].size);
  }
  EXPECT_FALSE(services.getFileChecksums({}, checksums));
}

TEST(FileOperations, CopyBetweenTwoServicesObjects) {
  TempDevice device;
  CePlatformServices first, second;
  // 24581 bytes, an odd size, so that copying in blocks of any even length ends with a partial
  // block.
  std::string bytes = randomBytes(8192 * 3 + 5, 3);
  ASSERT_TRUE(writeDeviceFile(u"/source.bin", bytes));
  ASSERT_TRUE(writeDeviceFile(u"/empty.bin", ""));
  ASSERT_TRUE(copyFileBetweenServices(first, u"/source.bin", second, u"/copy.bin"));
  EXPECT_EQ(bytes, readHostFile(device.host("copy.bin")));
  ASSERT_TRUE(copyFileBetweenServices(first, u"/source.bin", first, u"/same.bin"));
  EXPECT_EQ(bytes, readHostFile(device.host("same.bin")));
  // /copy.bin holds 24581 bytes from the first copy. Copying an empty file over it must cut it to
  // nothing.
  ASSERT_TRUE(copyFileBetweenServices(first, u"/empty.bin", second, u"/copy.bin"));
  EXPECT_EQ("", readHostFile(device.host("copy.bin")));
  EXPECT_FALSE(copyFileBetweenServices(first, u"/missing.bin", second, u"/copy2.bin"));

  // A write error injected into the copy has to come back as its result.
  os::injectWriteFailure(2);
  EXPECT_FALSE(copyFileBetweenServices(first, u"/source.bin", second, u"/copy3.bin"));
}

TEST(FileOperations, CreateFolderPathMakesTheMissingFolders) {
  TempDevice device;
  CePlatformServices services;
  // /a exists before the call, so the creation must step over folders that are already there and
  // make only b and c.
  ASSERT_TRUE(os::createDirectory(u"\\a"));
  EXPECT_TRUE(createFolderPath(services, u"/a/b/c"));
  bool folder = false;
  EXPECT_TRUE(services.pathExists(u"\\A\\B\\C", &folder));
  EXPECT_TRUE(folder);
  // A path that exists in full counts as success, so callers needn't check first.
  EXPECT_TRUE(services.createDirectoryRec(u"/a/b/c"));
  EXPECT_TRUE(services.createDirectoryRec(u"/x/y"));
  // A plain file stands where a parent folder is needed, and no folder can be made below it.
  ASSERT_TRUE(writeDeviceFile(u"/file", "x"));
  EXPECT_FALSE(createFolderPath(services, u"/file/sub"));
}

// Records the progress calls of a deletion.
class ProgressRecord : public DeleteProgress {
 public:
  // The counters add up over several deletions when one record is reused, but `total` holds only
  // the last announced value.
  void begin(uint64_t totalFiles) override {
    ++begins;
    total = totalFiles;
  }
  void step() override { ++steps; }
  void finish() override { ++finishes; }

  int begins = 0, finishes = 0;
  uint64_t total = 0, steps = 0;
};

// /data: a.txt (10 bytes), ro.txt (20, read-only), road.tjf (5) with its
// companion folder Road/x.txt (7), sub/b.bin (30), sub/deep/c.bin (40).
void makeTree() {
  // Six files with 112 bytes in all (10 + 20 + 5 + 7 + 30 + 40), the figures the tests below count
  // on. A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(writeDeviceFile(u"/data/a.txt", std::string(10, 'a')));
  ASSERT_TRUE(writeDeviceFile(u"/data/ro.txt", std::string(20, 'r')));
  ASSERT_TRUE(os::setFileAttributes(u"/data/ro.txt", os::FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(writeDeviceFile(u"/data/road.tjf", std::string(5, 'j')));
  // The folder is "Road" and the file "road.tjf", so pairing them must ignore case.
  ASSERT_TRUE(writeDeviceFile(u"/data/Road/x.txt", std::string(7, 'x')));
  ASSERT_TRUE(writeDeviceFile(u"/data/sub/b.bin", std::string(30, 'b')));
  ASSERT_TRUE(writeDeviceFile(u"/data/sub/deep/c.bin", std::string(40, 'c')));
}

bool exists(const char16_t* path) { return os::getFileAttributes(path) != os::INVALID_FILE_ATTRIBUTES; }

TEST(FileOperations, FolderSizeKeepsCompanionFoldersOfKeptFiles) {
  TempDevice device;
  makeTree();
  CePlatformServices services;
  EXPECT_EQ(112u, getFolderSize(services, u"/data"));
  // Keeping .tjf files leaves out road.tjf (5) and also Road/x.txt (7): 112 - 12 = 100.
  EXPECT_EQ(100u, getFolderSize(services, u"/data", {u".tjf"}));
  EXPECT_EQ(0u, getFolderSize(services, u"/missing"));
  // The flag is already set when the walk begins, so the sum stays below 112. How much was counted
  // by then is not fixed.
  std::atomic<bool> cancel{true};
  EXPECT_GT(112u, getFolderSize(services, u"/data", {}, &cancel));
}

TEST(FileOperations, TreeDeletionReportsWhatStayed) {
  TempDevice device;
  makeTree();
  CePlatformServices services;
  // A failure in the middle of the walk: the deepest folder refuses.
  os::denyAccess(u"\\data\\sub\\deep");
  ProgressRecord progress;
  EXPECT_FALSE(deleteFolderTree(services, u"/data", &progress));
  EXPECT_EQ(1, progress.begins);
  // All six files are announced and stepped through, though ro.txt and c.bin stay: a step marks a
  // file as dealt with, not as deleted. `finish` comes once even when the deletion failed.
  EXPECT_EQ(6u, progress.total);
  EXPECT_EQ(6u, progress.steps);
  EXPECT_EQ(1, progress.finishes);
  EXPECT_TRUE(exists(u"\\data\\ro.txt"));
  EXPECT_TRUE(exists(u"\\data\\sub\\deep\\c.bin"));
  EXPECT_FALSE(exists(u"\\data\\a.txt"));
  EXPECT_FALSE(exists(u"\\data\\sub\\b.bin"));
  EXPECT_FALSE(exists(u"\\data\\Road"));

  os::clearFaults();
  ASSERT_TRUE(os::setFileAttributes(u"/data/ro.txt", os::FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(deleteFolderTree(services, u"/data", nullptr));
  // Only the contents of a real folder go; the listed folder itself remains, empty.
  EXPECT_TRUE(exists(u"\\data"));
  EXPECT_EQ(0u, getFolderSize(services, u"/data"));

  // Nothing left to delete: with progress that is a failure, and no begin.
  ProgressRecord idle;
  EXPECT_FALSE(deleteFolderTrees(services, {u"/data", u"/missing"}, {}, false, &idle));
  EXPECT_EQ(0, idle.begins);
  EXPECT_FALSE(deleteFolderTrees(services, {}, {}, false, nullptr));
}

TEST(FileOperations, CleaningKeepsJobFilesAndTheirFolders) {
  TempDevice device;
  makeTree();
  // A read-only file would survive and turn the result into a failure, so the attribute is taken
  // off first.
  ASSERT_TRUE(os::setFileAttributes(u"/data/ro.txt", os::FILE_ATTRIBUTE_NORMAL));
  CePlatformServices services;
  ProgressRecord progress;
  EXPECT_TRUE(cleanFolders(services, {u"/data"}, {u"tjf"}, &progress));
  // a.txt, ro.txt, b.bin and c.bin are counted. road.tjf and Road/x.txt are kept and don't enter
  // the total.
  EXPECT_EQ(4u, progress.total);
  EXPECT_EQ(4u, progress.steps);
  EXPECT_TRUE(exists(u"\\data\\road.tjf"));
  EXPECT_TRUE(exists(u"\\data\\Road\\x.txt"));
  EXPECT_FALSE(exists(u"\\data\\sub"));
}

// A link in a tree, to a folder (here one above it, which a walk into it
// would never leave) or to a file, is one entry: deleting the tree removes
// the link and nothing it points to, and its bytes are not the tree's. A
// listed folder that is itself a link goes as a link.
TEST(FileOperations, TreeWalksTakeALinkAsAnEntryOfItsOwn) {
  TempDevice device;
  makeTree();
  ASSERT_TRUE(os::setFileAttributes(u"/data/ro.txt", os::FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(writeDeviceFile(u"/My Documents/survey.txt", "the user's survey"));
  ASSERT_TRUE(writeDeviceFile(u"/My Documents/Notes/n.txt", "notes"));
  // Link targets are relative to the folder holding the link: two steps up from data/sub is the
  // device root. The link named "up" points from deep back to sub, which makes a loop.
  ASSERT_EQ(0, symlink("../../My Documents", device.host("data/sub/docs").c_str()));
  ASSERT_EQ(0, symlink("../My Documents/survey.txt", device.host("data/survey.txt").c_str()));
  ASSERT_EQ(0, symlink("..", device.host("data/sub/deep/up").c_str()));
  ASSERT_EQ(0, symlink("data", device.host("linked").c_str()));
  CePlatformServices services;

  EXPECT_TRUE(services.isLink(u"\\data\\SUB\\docs"));
  EXPECT_FALSE(services.isLink(u"\\data\\sub"));
  // The links add nothing to the 112 bytes, and a listed folder that is a link has size 0.
  EXPECT_EQ(112u, getFolderSize(services, u"/data"));
  EXPECT_EQ(0u, getFolderSize(services, u"/linked"));

  ProgressRecord progress;
  EXPECT_TRUE(deleteFolderTrees(services, {u"/linked"}, {}, false, &progress));
  EXPECT_EQ(1u, progress.total);
  EXPECT_EQ(1u, progress.steps);
  EXPECT_FALSE(exists(u"\\linked"));
  EXPECT_TRUE(exists(u"\\data\\sub\\deep\\c.bin"));

  EXPECT_TRUE(cleanFolders(services, {u"/data"}, {u"tjf"}, &progress));
  // The four files to delete plus the three links docs, survey.txt and up make 7. The record is
  // reused, so its steps are these 7 and the 1 from removing /linked.
  EXPECT_EQ(7u, progress.total);
  EXPECT_EQ(8u, progress.steps);
  EXPECT_TRUE(exists(u"\\data\\road.tjf"));
  EXPECT_FALSE(exists(u"\\data\\sub"));
  EXPECT_FALSE(exists(u"\\data\\survey.txt"));
  EXPECT_EQ("the user's survey", readHostFile(device.host("My Documents/survey.txt")));
  EXPECT_EQ("notes", readHostFile(device.host("My Documents/Notes/n.txt")));
}

TEST(FileOperations, SizeTexts) {
  // Units go by 1024. Without bytes allowed, 1023 becomes 0.999 kB, shown as 1.00. Decimals are
  // held between 0 and 2: 9 gives "1.50", and -3 gives a whole number, where 1.5 rounds to 2.
  struct {
    uint64_t bytes;
    int decimals;
    bool bytesAllowed;
    const char16_t* text;
  } rows[] = {
      {1023, 2, true, u"1023 bytes"},   {1023, 2, false, u"1.00 kB"}, {1536, 1, true, u"1.5 kB"},
      {1536, 9, true, u"1.50 kB"},      {1536, -3, true, u"2 kB"},    {5u << 20, 0, true, u"5 MB"},
      {3ull << 30, 1, true, u"3.0 GB"},
  };
  for (const auto& row : rows) EXPECT_EQ(CString(row.text), formatSize(row.bytes, row.decimals, row.bytesAllowed));
}

}  // namespace
}  // namespace zet::platform

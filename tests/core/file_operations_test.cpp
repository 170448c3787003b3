// File and folder operations and mapped files over a temporary device root.
#include "core/fs/file_operations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "core/app_paths.h"
#include "core/fs/mapped_file.h"
#include "core/log.h"
#include "os/device/clock.h"
#include "os/device/device_root.h"
#include "os/device/faults.h"
#include "os/device/files.h"
#include "tests/support/temp_device.h"

namespace zet::core {
namespace {

using test::readHostFile;
using test::TempDevice;
using test::writeHostFile;

// lstat looks at the link itself, so a symbolic link counts as existing wherever it points. The
// delete tests need this to see that a link is gone and not merely its target.
bool hostExists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// mkdir makes one level at a time, so a parent must stand before its children in the list, as in
// "src", "src/sub". A failed ASSERT here returns from this helper only; the calling test goes on.
void makeFolders(const TempDevice& device, std::initializer_list<const char*> folders) {
  for (const char* folder : folders) ASSERT_EQ(0, mkdir(device.host(folder).c_str(), 0777)) << folder;
}

// Reduces the failed paths to sorted file names, so that tests depend neither on the order in
// which items failed nor on how their folders are spelt.
std::vector<std::string> names(const FailedItems& failed) {
  std::vector<std::string> result;
  for (const auto& item : failed) result.push_back(item.filename().string());
  std::sort(result.begin(), result.end());
  return result;
}

// The three copies name one file on both sides: by the same text, by other slashes and letter
// case, and through a "." component. Overwriting is allowed in each, so a copy that emptied or
// removed the target first would destroy its own source. The calls must report success and leave
// the contents alone.
TEST(CopySingleFile, NeverLosesTheSourceToAnotherSpellingOfIt) {
  TempDevice device;
  makeFolders(device, {"Dir"});
  writeHostFile(device.host("Dir/File.txt"), "source");
  EXPECT_TRUE(copySingleFile(u"\\Dir\\File.txt", u"\\Dir\\File.txt", true));
  EXPECT_TRUE(copySingleFile(u"\\Dir\\File.txt", u"/dir/FILE.TXT", true));
  EXPECT_TRUE(copySingleFile(u"\\Dir\\File.txt", u"\\Dir\\.\\File.txt", true));
  EXPECT_EQ("source", readHostFile(device.host("Dir/File.txt")));

  // Overwriting replaces even a read-only target; without it an existing target stays.
  writeHostFile(device.host("Dir/old.txt"), "old");
  // The write permission is taken away on the host here, not through os::setFileAttributes as in
  // the folder tests below.
  chmod(device.host("Dir/old.txt").c_str(), 0444);
  EXPECT_FALSE(copySingleFile(u"\\Dir\\File.txt", u"\\Dir\\old.txt", false));
  EXPECT_EQ("old", readHostFile(device.host("Dir/old.txt")));
  EXPECT_TRUE(copySingleFile(u"\\Dir\\File.txt", u"\\Dir\\old.txt", true));
  EXPECT_EQ("source", readHostFile(device.host("Dir/old.txt")));
  // The target's folders are made.
  EXPECT_TRUE(copySingleFile(u"\\Dir\\File.txt", u"\\New\\Deeper\\copy.txt", false));
  EXPECT_EQ("source", readHostFile(device.host("New/Deeper/copy.txt")));
  EXPECT_FALSE(copySingleFile(u"\\Dir\\missing", u"\\Dir\\x", true));

  EXPECT_TRUE(copyFileIfNeeded(u"\\Dir\\missing", u"\\Dir\\old.txt", false));  // exists: nothing to do
  // The same false flag as in the call before, but now the target is absent, so a copy is really
  // made.
  EXPECT_TRUE(copyFileIfNeeded(u"\\Dir\\File.txt", u"\\Dir\\fresh.txt", false));
  EXPECT_TRUE(hostExists(device.host("Dir/fresh.txt")));
}

TEST(CopySingleFile, RelativePathsLieBelowTheApplicationFolder) {
  TempDevice device;
  writeHostFile(device.host("source.txt"), "data");
  // The process id keeps test processes that run side by side from sharing one folder below the
  // application folder.
  CString folder = u"sub-" + CString::Formatted(u"%d", static_cast<int>(getpid()));
  ASSERT_TRUE(copySingleFile(u"\\source.txt", folder + u"\\file.txt", false));
  CString copy = getApplicationFolder() + u"\\" + folder + u"\\file.txt";
  EXPECT_EQ("data", readHostFile(os::hostPathOf(copy)));
  // Checks deletion by absolute path and also clears away what the copy left in the application
  // folder.
  EXPECT_TRUE(deleteFolder(getApplicationFolder() + u"\\" + folder));
}

// Three passes run over the same two folders, and each depends on the attributes and files the one
// before left in dst. Items that cannot be copied are listed in failed while the call still
// returns true; a missing source folder makes the call itself return false.
TEST(CopyFolder, ItemsWithFailedListAndReadOnlyHandling) {
  TempDevice device;
  makeFolders(device, {"src", "src/sub", "dst"});
  writeHostFile(device.host("src/a.txt"), "a");
  writeHostFile(device.host("src/b.txt"), "b");
  writeHostFile(device.host("src/sub/c.txt"), "c");
  ASSERT_TRUE(os::setFileAttributes(u"\\src\\b.txt", os::FILE_ATTRIBUTE_READONLY));
  writeHostFile(device.host("dst/A.TXT"), "old");
  // Device paths ignore letter case, so this marks the file that was written as A.TXT on the host.
  ASSERT_TRUE(os::setFileAttributes(u"\\dst\\a.txt", os::FILE_ATTRIBUTE_READONLY));

  FailedItems failed;
  // The fourth argument decides about the read-only attribute of the copies: with false b.txt
  // keeps it, with true (the recursive pass below) it is cleared. This variant leaves subfolders
  // out.
  EXPECT_TRUE(copyFolderItems(u"\\src", u"\\dst", kCopyOverwrite, false, failed));
  EXPECT_EQ(std::vector<std::string>{"a.txt"}, names(failed));  // a read-only target is not overwritten
  EXPECT_EQ("old", readHostFile(device.host("dst/A.TXT")));
  EXPECT_EQ("b", readHostFile(device.host("dst/b.txt")));
  EXPECT_EQ(os::FILE_ATTRIBUTE_READONLY, os::getFileAttributes(u"\\dst\\b.txt"));  // carried over
  EXPECT_FALSE(hostExists(device.host("dst/sub")));

  // Emptied before the next pass so that the names checked come from that call alone.
  failed.clear();
  EXPECT_TRUE(copyFolderItems(u"\\src", u"\\dst", 0, true, failed));  // without overwrite both exist
  EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), names(failed));

  // Both targets are read-only by now, a.txt from the setup and b.txt from the first pass. Without
  // this step the overwriting pass would list them as failed again.
  ASSERT_TRUE(os::setFileAttributes(u"\\dst\\a.txt", os::FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(os::setFileAttributes(u"\\dst\\b.txt", os::FILE_ATTRIBUTE_NORMAL));
  failed.clear();
  EXPECT_TRUE(copyFolderItemsRecursive(u"\\src", u"\\dst", kCopyOverwrite, true, failed));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ("a", readHostFile(device.host("dst/A.TXT")));
  EXPECT_EQ("c", readHostFile(device.host("dst/sub/c.txt")));
  EXPECT_EQ(os::FILE_ATTRIBUTE_NORMAL, os::getFileAttributes(u"\\dst\\b.txt"));  // cleared

  EXPECT_FALSE(copyFolderItems(u"\\missing", u"\\dst", kCopyOverwrite, false, failed));
  EXPECT_FALSE(copyFolderItemsRecursive(u"\\missing", u"\\dst", kCopyOverwrite, false, failed));
}

TEST(CopyFolder, WithRetry) {
  TempDevice device;
  makeFolders(device, {"src", "src/sub"});
  writeHostFile(device.host("src/a.txt"), "a");
  writeHostFile(device.host("src/sub/c.txt"), "c");

  // The third argument chooses whether subfolders are copied: false leaves sub out, true in the
  // next call brings it along. The missing parent folder Backup is made on the way.
  EXPECT_TRUE(copyFolderWithRetry(u"\\src", u"\\Backup\\Copy", false, false));
  EXPECT_EQ("a", readHostFile(device.host("Backup/Copy/a.txt")));
  EXPECT_FALSE(hostExists(device.host("Backup/Copy/sub")));

  writeHostFile(device.host("Backup/Copy/a.txt"), "stale");
  // The target is spelt in lower case but must land in the existing Backup/Copy, where the stale
  // file is overwritten.
  EXPECT_TRUE(copyFolderWithRetry(u"\\src", u"\\backup\\copy", true, false));
  EXPECT_EQ("a", readHostFile(device.host("Backup/Copy/a.txt")));
  EXPECT_EQ("c", readHostFile(device.host("Backup/Copy/sub/c.txt")));

  // A failure that passes is mended by the retry, after a pause on the device's clock.
  os::ManualClock clock;
  // With a manual clock the pause before the retry costs no real time and can be read off exactly:
  // one pause moves the clock to 10.
  os::setDeviceClock(&clock);
  os::injectWriteFailure(1);
  EXPECT_TRUE(copyFolderWithRetry(u"\\src", u"\\Again", false, false));
  EXPECT_EQ(10u, clock.tickCount());
  EXPECT_EQ("a", readHostFile(device.host("Again/a.txt")));

  // One that stays fails the copy.
  ASSERT_TRUE(os::setFileAttributes(u"\\Again\\a.txt", os::FILE_ATTRIBUTE_READONLY));
  // The read-only target refuses the retry just as it refused the first try, so the call gives up
  // and returns false.
  EXPECT_FALSE(copyFolderWithRetry(u"\\src", u"\\Again", false, false));
  EXPECT_FALSE(copyFolderWithRetry(u"\\missing", u"\\Again", false, false));
  // A file as the source is copied and needs nothing more.
  EXPECT_TRUE(copyFolderWithRetry(u"\\src\\a.txt", u"\\single\\a.txt", true, false));
  EXPECT_EQ("a", readHostFile(device.host("single/a.txt")));
}

TEST(DeleteTree, RemovesWhatItCanAndNeverFollowsLinks) {
  TempDevice device;
  test::TempDir outside;
  writeHostFile(outside.file("precious"), "keep");
  makeFolders(device, {"tree", "tree/sub", "tree/inner", "other"});
  writeHostFile(device.host("tree/sub/f"), "x");
  writeHostFile(device.host("other/g"), "y");
  // One link leads out of the device root and the other to a sibling folder inside it. Deleting
  // the tree must remove both links, while the files behind them survive.
  ASSERT_EQ(0, symlink(outside.path().c_str(), device.host("tree/out").c_str()));
  ASSERT_EQ(0, symlink(device.host("other").c_str(), device.host("tree/sub/in").c_str()));

  EXPECT_TRUE(deleteFolder(u"\\TREE"));
  EXPECT_FALSE(hostExists(device.host("tree")));
  EXPECT_EQ("keep", readHostFile(outside.file("precious")));
  EXPECT_EQ("y", readHostFile(device.host("other/g")));

  EXPECT_TRUE(deleteFolder(u"\\tree"));  // gone already
  // A link named as the tree goes itself; emptying it empties nothing.
  ASSERT_EQ(0, symlink("other", device.host("linked").c_str()));
  // Returns true without touching other/g. The next call then removes the link, and the read of g
  // afterwards covers both calls.
  EXPECT_TRUE(deleteFolderContents(u"\\linked"));
  EXPECT_TRUE(deleteFolder(u"\\Linked"));
  EXPECT_FALSE(hostExists(device.host("linked")));
  EXPECT_EQ("y", readHostFile(device.host("other/g")));
  // An empty path and one that climbs above the root are refused with false, unlike the missing
  // tree above, which counts as deleted.
  EXPECT_FALSE(deleteFolder(u""));
  EXPECT_FALSE(deleteFolder(u"\\..\\.."));

  // A read-only file stays, and so does its folder; the rest goes.
  makeFolders(device, {"ro", "ro/keep"});
  writeHostFile(device.host("ro/keep/r"), "r");
  writeHostFile(device.host("ro/w"), "w");
  ASSERT_TRUE(os::setFileAttributes(u"\\ro\\keep\\r", os::FILE_ATTRIBUTE_READONLY));
  // False does not mean that nothing happened: ro/w is already gone, and only r with the folders
  // that lead to it is left.
  EXPECT_FALSE(deleteFolder(u"\\ro"));
  EXPECT_TRUE(hostExists(device.host("ro/keep/r")));
  EXPECT_FALSE(hostExists(device.host("ro/w")));

  // The second argument allows a read-only file to be deleted. It does not extend the function to
  // folders, as the next call shows.
  EXPECT_FALSE(deleteRegularFile(u"\\ro\\keep\\r", false));
  EXPECT_FALSE(deleteRegularFile(u"\\ro\\keep", true));
  EXPECT_TRUE(deleteRegularFile(u"\\ro\\keep\\r", true));
  // With r gone, keep can be removed too. The named folder itself stays, which sets this function
  // apart from deleteFolder.
  EXPECT_TRUE(deleteFolderContents(u"\\ro"));
  EXPECT_TRUE(hostExists(device.host("ro")));
  EXPECT_TRUE(isFolderEmpty(u"\\ro"));
  EXPECT_TRUE(deleteFolderContents(u"\\other\\g"));  // not a folder: nothing to do
  EXPECT_FALSE(deleteFolderContents(u""));
}

TEST(FolderTests, ExistenceCreationAndEmptiness) {
  TempDevice device;
  writeHostFile(device.host("file"), "x");
  // An empty path succeeds here, although folderExists reports false for it further down.
  EXPECT_TRUE(ensureFolder(u""));
  // A relative path lands below the device root here, whereas copySingleFile places one below the
  // application folder.
  EXPECT_TRUE(ensureFolder(u"a/b/c"));
  EXPECT_TRUE(hostExists(device.host("a/b/c")));
  EXPECT_TRUE(ensureFolder(u"\\A\\B\\C"));
  EXPECT_FALSE(ensureFolder(u"\\file"));
  EXPECT_TRUE(isDirectory(u"/a/b"));
  EXPECT_FALSE(isDirectory(u"\\file"));
  EXPECT_TRUE(folderExists(u"\\a"));
  EXPECT_FALSE(folderExists(u"\\file"));
  EXPECT_FALSE(folderExists(u""));
  EXPECT_TRUE(pathExists(u"\\file"));
  EXPECT_TRUE(pathExists(u"\\A\\b"));
  EXPECT_FALSE(pathExists(u"\\nothing"));
  // A missing folder and an empty path count as empty, so a true result does not prove that the
  // folder exists.
  EXPECT_TRUE(isFolderEmpty(u"\\missing"));
  EXPECT_TRUE(isFolderEmpty(u"\\a\\b\\c"));
  EXPECT_FALSE(isFolderEmpty(u"\\a"));
  EXPECT_TRUE(isFolderEmpty(u""));

  EXPECT_EQ(CString(u"\\Temp"), getTempFolder());
  EXPECT_TRUE(isDirectory(getTempFolder()));

  os::FileTime creation, access, write;
  os::UniqueHandle handle(os::createFile(u"\\file", os::GENERIC_WRITE, 0, os::OPEN_EXISTING, 0));
  // File times count units of 100 nanoseconds: the stamp is the start of 1970 plus one day
  // (10000000 * 86400) plus half a second (5000000). Reading it back must drop the half second.
  const os::FileTime stamp = os::FileTime::of(116444736000000000ULL + 10000000ULL * 86400 + 5000000);
  ASSERT_TRUE(os::setFileTime(handle.get(), &stamp, &stamp, &stamp));
  // The handle was opened with share mode 0, so it is closed before the file is used by its path
  // again.
  handle.reset();
  ASSERT_TRUE(getFileTimes(u"\\file", &creation, &access, &write));
  EXPECT_EQ(116444736000000000ULL + 10000000ULL * 86400, write.value());  // whole seconds
  EXPECT_EQ(write.value(), creation.value());
  // Each output pointer may be null; the call then only tells whether the times could be read.
  EXPECT_TRUE(getFileTimes(u"\\file", nullptr, nullptr, nullptr));
  EXPECT_FALSE(getFileTimes(u"\\missing", &creation, nullptr, nullptr));
}

// Lives outside the test because the log sink is a plain function and cannot capture a local
// variable. Each line replaces the one before.
CString lastLine;
void keepLine(unsigned, const CString& text) { lastLine = text; }

TEST(FreeMemory, ComesFromTheDeviceAndShortageIsLogged) {
  TempDevice device;
  device.writeProfile("[Memory]\nAvailablePhysical=5000\n");
  EXPECT_EQ(5000u, getFreePhysicalMemory());
  setLogSink(keepLine);
  // Having exactly the needed amount is enough: 5000 against 5000 passes, 5001 fails and logs both
  // numbers.
  EXPECT_TRUE(checkFreeMemory(5000));
  EXPECT_FALSE(checkFreeMemory(5001));
  // Takes the sink away again so that later log lines do not reach keepLine.
  setLogSink(nullptr);
  EXPECT_EQ(CString(u"free mem: 5000, needed: 5001"), lastLine);
}

TEST(MappedFile, MapsWholeFilesReadOnly) {
  TempDevice device;
  writeHostFile(device.host("dict.lng"), "[Yes][Ja]");
  MappedFile file;
  ASSERT_TRUE(file.openPath(u"\\DICT.LNG"));
  EXPECT_TRUE(file.isValid());
  EXPECT_FALSE(file.wasCreated());
  EXPECT_EQ("[Yes][Ja]", std::string(reinterpret_cast<const char*>(file.data()), file.size()));
  // Another writer replacing the file does not touch the mapped bytes.
  writeHostFile(device.host("dict.lng"), "");
  EXPECT_EQ("[Yes][Ja]", std::string(reinterpret_cast<const char*>(file.data()), file.size()));

  // The object still holds the mapping of dict.lng. A failed open drops it, leaving null data and
  // size 0 instead of the old bytes.
  EXPECT_FALSE(file.openPath(u"\\missing.lng"));
  EXPECT_FALSE(file.isValid());
  EXPECT_EQ(nullptr, file.data());
  EXPECT_EQ(0u, file.size());
  EXPECT_FALSE(mapFileReadOnly(file, u"\\dict.lng"));  // an empty file cannot be mapped
  writeHostFile(device.host("dict.lng"), "again");
  EXPECT_TRUE(mapFileReadOnly(file, u"\\dict.lng"));
  EXPECT_EQ(5u, file.size());

  MappedFile made;
  // new.bin does not exist yet, so wasCreated turns true, unlike for dict.lng above. The 4 bytes
  // are written through the mapping and read on the host after close.
  ASSERT_TRUE(made.open(u"\\new.bin", true, true, 4, 0));
  EXPECT_TRUE(made.wasCreated());
  std::copy_n("abcd", 4, made.writableData());
  made.close();
  EXPECT_EQ("abcd", readHostFile(device.host("new.bin")));
}

// Whoever names it, a folder of the device (its root, a special folder, a
// card, the temporary folder, or one above them) keeps what it holds,
// however its path is spelt; a folder of its own below one goes.
TEST(DeleteTree, TheDevicesOwnFoldersKeepWhatTheyHold) {
  TempDevice device;
  makeFolders(device, {"Windows", "Windows/Fonts", "My Documents", "Storage Card", "Storage Card/Maps", "Temp",
                       "Program Files", "Program Files/App"});
  const char* const files[] = {"Windows/Fonts/tahoma.ttf", "My Documents/thesis.txt", "Storage Card/Maps/a.map",
                               "Temp/work.tmp", "Program Files/App/app.exe"};
  for (const char* file : files) writeHostFile(device.host(file), "kept");
  // The spellings all resolve to a protected folder, so comparing the text as given would not be
  // enough. For example, "\Program Files\App\..\.." climbs first to Program Files and then to the
  // root.
  const char16_t* const refused[] = {u"\\",
                                     u"/.",
                                     u"\\Windows\\.",
                                     u"\\My Documents\\..\\Windows",
                                     u"\\Windows\\Fonts//",
                                     u"\\Storage Card\\..\\Storage Card",
                                     u"\\Temp",
                                     u"\\Program Files\\App\\..\\..",
                                     u"\\My Documents\\."};
  for (const char16_t* folder : refused) {
    SCOPED_TRACE(::testing::PrintToString(CString(folder)));
    EXPECT_FALSE(deleteFolder(folder));
    EXPECT_FALSE(deleteFolderContents(folder));
    // All files are looked at after every pair of calls, because a refusal that had already
    // deleted something would still return false.
    for (const char* file : files) EXPECT_TRUE(hostExists(device.host(file))) << file;
  }
  // Runs after the loop because it deletes app.exe, which the loop expects to find. A "." in the
  // path does not stop a folder below Program Files from being deleted.
  EXPECT_TRUE(deleteFolder(u"\\Program Files\\.\\App"));
  EXPECT_FALSE(hostExists(device.host("Program Files/App")));
  EXPECT_TRUE(hostExists(device.host("Program Files")));
}

}  // namespace
}  // namespace zet::core

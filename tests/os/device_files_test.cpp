// The simulated device's file calls against real files in a temporary device root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/device/device_root.h"
#include "os/device/faults.h"
#include "os/device/files.h"
#include "os/last_error.h"
#include "os/module.h"
#include "tests/support/temp_device.h"

namespace zet::os {
namespace {

using test::readHostFile;
using test::TempDevice;
using test::writeHostFile;

// An ASCII path as the device's calls take it.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Uses lstat, so a symbolic link counts as an entry by itself, whatever it points to. The link
// tests rely on this to tell a removed link from a removed target.
bool exists(const std::string& host) {
  struct stat status;
  return lstat(host.c_str(), &status) == 0;
}

// Writes through the device's own calls, so the path lookup sees the change, whereas writeHostFile
// puts a file there behind its back. A failed ASSERT returns from this helper only; the calling
// test carries on with its next line.
void writeDeviceFile(const char16_t* path, const std::string& bytes) {
  UniqueHandle file(createFile(path, GENERIC_WRITE, 0, CREATE_ALWAYS, 0));
  ASSERT_TRUE(file.valid()) << getLastError();
  uint32_t written = 0;
  ASSERT_TRUE(writeFile(file.get(), bytes.data(), static_cast<uint32_t>(bytes.size()), &written));
  ASSERT_EQ(bytes.size(), written);
}

// A failed open comes back as the error number in angle brackets, such as "<2>" for a file that is
// not found. An empty string therefore means that the file opened and held nothing.
std::string readDeviceFile(const char16_t* path) {
  UniqueHandle file(createFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
  if (!file.valid()) return "<" + std::to_string(getLastError()) + ">";
  std::string bytes;
  char buffer[4096];
  uint32_t read = 0;
  while (readFile(file.get(), buffer, sizeof buffer, &read) && read > 0) bytes.append(buffer, read);
  return bytes;
}

// Collects names in the order the search delivers them. The first entry already arrives with
// findFirstFile, hence the do-while. The error is fetched before any other device call can replace
// it, and is 0 when the search opened.
std::vector<std::u16string> findAll(const char16_t* pattern, uint32_t* error = nullptr) {
  std::vector<std::u16string> names;
  FindData data;
  Handle search = findFirstFile(pattern, &data);
  if (error) *error = search == INVALID_HANDLE_VALUE ? getLastError() : 0;
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(data.fileName);
  } while (findNextFile(search, &data));
  EXPECT_EQ(ERROR_NO_MORE_FILES, getLastError());
  EXPECT_TRUE(findClose(search));
  return names;
}

TEST(DevicePaths, LookupIgnoresCaseAndNewEntriesKeepTheirCase) {
  TempDevice device;
  ASSERT_TRUE(createDirectory(u"\\Program Files"));
  ASSERT_TRUE(createDirectory(u"/program files/App"));
  writeDeviceFile(u"\\Program Files\\App\\A.TXT", "data");

  EXPECT_TRUE(exists(device.host("Program Files/App/A.TXT")));
  EXPECT_EQ("data", readDeviceFile(u"\\program files\\app\\a.txt"));
  EXPECT_EQ(device.host("Program Files/App/A.TXT"), hostPathOf(u"/PROGRAM FILES/app/a.txt"));
  // The folders exist and take their spelling from the disk; New.Txt does not, so it keeps the
  // spelling of the caller. This is how a new file gets its case.
  EXPECT_EQ(device.host("Program Files/App/New.Txt"), hostPathOf(u"\\program files\\APP\\New.Txt"));
  // There is no folder called Other: the dots are resolved on the text of the path, so a name that
  // ".." cancels need not exist.
  EXPECT_EQ(device.host("Program Files/App/A.TXT"), hostPathOf(u"\\Program Files\\.\\Other\\..\\App\\A.TXT"));
  // The device has no current folder: a relative path starts at the root.
  EXPECT_EQ(device.host("Program Files"), hostPathOf(u"program files"));
  EXPECT_EQ(CString(u"\\Program Files\\App\\A.TXT"), devicePathOfHost(device.host("Program Files/App/A.TXT")));
}

// Runs `body` in another process on the same device root; true when it succeeded.
bool inOtherProcess(const std::function<bool()>& body) {
  // The child starts with a copy of this process's memory, but its later changes to that copy stay
  // there. The parent can learn what the child did only from the disk. _exit skips exit handlers
  // and does not flush stdio buffers inherited from the parent.
  pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DevicePaths, LookupFollowsChangesByThisAndOtherProcesses) {
  TempDevice device;
  ASSERT_TRUE(createDirectory(u"\\App"));
  // The missing names are looked up first, so that the folder is known
  // without them when they appear.
  EXPECT_EQ(device.host("App/foo"), hostPathOf(u"\\App\\foo"));
  EXPECT_EQ(device.host("App/sub/x"), hostPathOf(u"\\app\\sub\\x"));

  // The child creates both names in another case than the one looked up above. The parent must
  // notice this instead of trusting what it knew of the folder.
  ASSERT_TRUE(inOtherProcess([] {
    UniqueHandle file(createFile(u"\\App\\Foo", GENERIC_WRITE, 0, CREATE_NEW, 0));
    return file.valid() && createDirectory(u"\\App\\SUB");
  }));
  {
    // OPEN_ALWAYS must find Foo and not create a second file foo beside it. ERROR_ALREADY_EXISTS
    // accompanies a successful open here. The inner scope closes this handle, which shares
    // nothing, before the later steps open the file under its new name.
    UniqueHandle file(createFile(u"\\app\\foo", GENERIC_WRITE, 0, OPEN_ALWAYS, 0));
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(ERROR_ALREADY_EXISTS, getLastError());
  }
  EXPECT_FALSE(exists(device.host("App/foo")));
  writeDeviceFile(u"\\app\\sub\\x", "in SUB");
  EXPECT_EQ("in SUB", readHostFile(device.host("App/SUB/x")));

  // Renamed and deleted by another process: the old spellings are gone.
  ASSERT_TRUE(inOtherProcess([] { return moveFile(u"\\App\\Foo", u"\\App\\Bar") && deleteFile(u"\\App\\SUB\\x"); }));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, getFileAttributes(u"\\app\\FOO"));
  // Nothing was ever written to the file, so an empty string shows that the new name opens; a
  // failed lookup would give a number in brackets.
  EXPECT_EQ("", readDeviceFile(u"\\APP\\bar"));
  EXPECT_EQ(device.host("App/SUB/X"), hostPathOf(u"\\app\\sub\\X"));

  // This process's own changes, one after the other in the same folder.
  struct Step {
    std::function<bool()> change;
    const char16_t* lookup;
    // Expected path below the root: the spelling on disk while the entry exists, the spelling
    // looked up once it is gone.
    const char* host;
  } steps[] = {
      {[] { return deleteFile(u"\\app\\bar"); }, u"\\App\\BAR", "App/BAR"},
      {[] { writeDeviceFile(u"\\App\\Data.Txt", "d"); return true; }, u"\\app\\data.txt", "App/Data.Txt"},
      {[] { return moveFile(u"\\app\\data.txt", u"\\App\\DATA.TXT"); }, u"\\app\\Data.txt", "App/DATA.TXT"},
      {[] { return moveFile(u"\\app\\data.txt", u"\\App\\Other"); }, u"\\app\\data.txt", "App/data.txt"},
      {[] { return createDirectory(u"\\App\\Dir"); }, u"\\app\\DIR", "App/Dir"},
      {[] { return removeDirectory(u"\\app\\dir"); }, u"\\app\\DIR", "App/DIR"},
  };
  // The steps build on one another and must keep their order. Data.Txt from the second becomes
  // DATA.TXT in the third, a change of case alone, and Other in the fourth. Looking up after each
  // change catches an entry that was not updated for that change.
  for (const auto& step : steps) {
    ASSERT_TRUE(step.change()) << step.host;
    EXPECT_EQ(device.host(step.host), hostPathOf(step.lookup));
  }
  EXPECT_EQ(device.host("App/Other"), hostPathOf(u"\\APP\\OTHER"));
}

// More folders than the lookup caches hold: entries dropped from them are
// read again, and a folder just made is seen as empty only until anyone
// puts something in it.
TEST(DevicePaths, LookupStaysRightBeyondTheCacheBounds) {
  TempDevice device;
  constexpr int kFolders = 1500;
  ASSERT_TRUE(createDirectory(u"\\T"));
  for (int i = 0; i < kFolders; ++i) {
    const std::u16string folder = wide("\\T\\D" + std::to_string(i));
    ASSERT_TRUE(createDirectory(folder.c_str())) << i;
    writeDeviceFile((folder + u"\\File.Dat").c_str(), "x");
  }
  // The earliest folders, one from the middle and the last one stand for entries of different age.
  // Both the folder and the file are asked for in another case, so the answer needs the names on
  // disk and cannot be an echo of the request.
  for (int i : {0, 1, 700, kFolders - 1}) {
    EXPECT_EQ(device.host("T/D" + std::to_string(i) + "/File.Dat"),
              hostPathOf(wide("\\t\\d" + std::to_string(i) + "\\FILE.DAT").c_str()));
  }
  ASSERT_TRUE(createDirectory(u"\\T\\Fresh"));
  // This process made Fresh and knows it as empty. The file comes from the child, so the lookup
  // below must read the folder again to find the spelling Late.Txt.
  ASSERT_TRUE(inOtherProcess([] {
    UniqueHandle file(createFile(u"\\T\\Fresh\\Late.Txt", GENERIC_WRITE, 0, CREATE_NEW, 0));
    return file.valid();
  }));
  EXPECT_EQ(device.host("T/Fresh/Late.Txt"), hostPathOf(u"\\t\\fresh\\LATE.TXT"));
}

// A folder filled with more files than a small listing holds, each written
// under a temporary name and renamed as an installation does: its names
// are found ignoring case, and so are the changes another process makes
// to it meanwhile.
TEST(DevicePaths, ALargeFolderFollowsItsOwnAndOtherChanges) {
  TempDevice device;
  constexpr int kFiles = 12000;
  ASSERT_TRUE(createDirectory(u"\\Flat"));
  for (int i = 0; i < kFiles; ++i) {
    const std::u16string temporary = wide("\\Flat\\~part" + std::to_string(i) + ".tmp");
    // The temporary UniqueHandle closes at the end of this statement. It has to, because a file
    // that is open without FILE_SHARE_DELETE cannot be renamed, and the move comes next.
    ASSERT_TRUE(UniqueHandle(createFile(temporary.c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0)).valid()) << i;
    ASSERT_TRUE(moveFile(temporary.c_str(), wide("\\Flat\\File" + std::to_string(i) + ".Dat").c_str())) << i;
    // At i = 6000 another process adds, deletes and renames entries while this one has 5999 files
    // still to make. The later changes made here must not hide those made there.
    if (i == kFiles / 2) {
      ASSERT_TRUE(inOtherProcess([] {
        UniqueHandle file(createFile(u"\\Flat\\Late.TXT", GENERIC_WRITE, 0, CREATE_NEW, 0));
        return file.valid() && deleteFile(u"\\Flat\\File7.Dat") && moveFile(u"\\Flat\\File8.Dat", u"\\Flat\\Moved");
      }));
    }
  }
  EXPECT_TRUE(deleteFile(u"\\FLAT\\file9.dat"));
  EXPECT_EQ(device.host("Flat/File11999.Dat"), hostPathOf(u"\\flat\\FILE11999.DAT"));
  EXPECT_EQ(device.host("Flat/Late.TXT"), hostPathOf(u"\\flat\\late.txt"));
  EXPECT_EQ(device.host("Flat/Moved"), hostPathOf(u"\\flat\\MOVED"));
  // Four ways for a name to go: deleted by the other process, renamed by it, deleted by this
  // process, and renamed from its temporary name by this process.
  for (const char16_t* gone : {u"\\flat\\file7.DAT", u"\\flat\\file8.DAT", u"\\flat\\file9.DAT", u"\\flat\\~PART5.tmp"}) {
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, getFileAttributes(gone));
  }
  // A new file of a name another spelling holds opens that one.
  UniqueHandle file(createFile(u"\\flat\\LATE.txt", GENERIC_WRITE, 0, OPEN_ALWAYS, 0));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, getLastError());
  EXPECT_FALSE(exists(device.host("Flat/LATE.txt")));
}

TEST(DevicePaths, NothingLeadsOutOfTheRoot) {
  TempDevice device;
  // One link leads out of the root and the other, though its target is an absolute host path,
  // stays inside. What counts is where a link ends, not how its target is written.
  ASSERT_EQ(0, symlink("/etc", device.host("link").c_str()));
  ASSERT_EQ(0, mkdir(device.host("inside").c_str(), 0777));
  ASSERT_EQ(0, symlink(device.host("inside").c_str(), device.host("goodlink").c_str()));

  // The refused paths climb above the root, pass through or end at the link to the outside, or
  // name the .device folder in either case. The path with a\..\..\x shows that one harmless step
  // down does not pay for two steps up.
  const char16_t* refused[] = {u"\\..\\..\\etc\\passwd", u"..", u"\\a\\..\\..\\x", u"\\link\\passwd", u"\\link",
                               u"\\.device\\device.ini", u"\\.DEVICE"};
  for (const char16_t* path : refused) {
    SCOPED_TRACE(::testing::PrintToString(CString(path)));
    EXPECT_EQ(INVALID_HANDLE_VALUE, createFile(path, GENERIC_READ, 0, OPEN_EXISTING, 0));
    EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
    // An empty host path means refusal, so a caller has to test for it before handing the result
    // to a host call.
    EXPECT_EQ("", hostPathOf(path));
  }
  // The root's own host path is a host path, not a device path.
  std::u16string rootPath(device.root().begin(), device.root().end());
  EXPECT_EQ("", hostPathOf((rootPath + u"/x").c_str()));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
  // An absolute path is read below the root.
  EXPECT_EQ(device.host("etc/passwd"), hostPathOf(u"/etc/passwd"));
  // The host has this file, but below the temporary root there is no etc folder. The answer is
  // therefore that the path is not found, not that the file is not found.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, getFileAttributes(u"/etc/passwd"));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, getLastError());
  // A link that stays inside is followed; deleting a link removes the link only.
  EXPECT_TRUE(createDirectory(u"\\goodlink\\sub"));
  EXPECT_TRUE(exists(device.host("inside/sub")));
  // Opening this link was refused above, yet deleting it works, since a deletion acts on the link
  // itself and never reaches the target.
  EXPECT_TRUE(deleteFile(u"\\link"));
  EXPECT_TRUE(exists("/etc/passwd"));
  EXPECT_FALSE(exists(device.host("link")));
  // Names the device refuses.
  EXPECT_EQ(INVALID_HANDLE_VALUE, createFile(u"\\a:b", GENERIC_WRITE, 0, CREATE_ALWAYS, 0));
  EXPECT_EQ(ERROR_INVALID_NAME, getLastError());
}

// A link inside the device answers for what it points to and says that it
// is a link, by path and in a search; removing it removes the link alone.
TEST(DevicePaths, ALinkSaysItIsOne) {
  TempDevice device;
  ASSERT_EQ(0, mkdir(device.host("docs").c_str(), 0777));
  writeHostFile(device.host("docs/survey.txt"), "the user's survey");
  ASSERT_EQ(0, mkdir(device.host("app").c_str(), 0777));
  // A relative target counts from the folder that holds the link, so ../docs in app is the docs
  // folder in the root.
  ASSERT_EQ(0, symlink("../docs", device.host("app/folder").c_str()));
  ASSERT_EQ(0, symlink("../docs/survey.txt", device.host("app/file").c_str()));
  writeHostFile(device.host("app/plain"), "p");
  // The attribute is set on the target, so that the link below has something to pass on besides
  // its own reparse flag.
  ASSERT_TRUE(setFileAttributes(u"\\docs\\survey.txt", FILE_ATTRIBUTE_READONLY));

  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, getFileAttributes(u"\\APP\\Folder"));
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT, getFileAttributes(u"\\app\\file"));
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, getFileAttributes(u"\\app\\plain"));
  // The dots again work on the text: each ".." cancels the name before it, and one more leaves
  // app, giving \docs. Following the link first would step up from docs instead and then look for
  // a folder in the root that is not there.
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, getFileAttributes(u"\\app\\folder\\..\\folder\\..\\..\\docs"));
  // Only the last name of a path decides the reparse flag. Here the link is passed through on the
  // way, and the file at the end is an ordinary one.
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY, getFileAttributes(u"\\app\\folder\\survey.txt"));

  std::vector<std::pair<std::u16string, uint32_t>> found;
  FindData data;
  Handle search = findFirstFile(u"\\app\\*", &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  do {
    found.emplace_back(data.fileName, data.attributes);
  } while (findNextFile(search, &data));
  findClose(search);
  // The search has to report the same attributes as the path calls above, the read-only flag taken
  // from the target included.
  const std::vector<std::pair<std::u16string, uint32_t>> expected = {
      {u"file", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT},
      {u"folder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
      {u"plain", FILE_ATTRIBUTE_NORMAL}};
  EXPECT_EQ(expected, found);

  // A link to a folder carries the directory attribute but is removed with deleteFile;
  // removeDirectory answers that it is no directory. Code that clears a tree has to look at the
  // reparse flag before the directory flag, or it would descend into the target.
  EXPECT_FALSE(removeDirectory(u"\\app\\folder"));
  EXPECT_EQ(ERROR_DIRECTORY, getLastError());
  EXPECT_TRUE(deleteFile(u"\\app\\folder"));
  // The target is read-only, which would stop its own deletion, but that does not protect the
  // link.
  EXPECT_TRUE(deleteFile(u"\\app\\file"));
  EXPECT_EQ("the user's survey", readHostFile(device.host("docs/survey.txt")));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, getFileAttributes(u"\\app\\folder"));
}

TEST(DevicePaths, TheExecutableIsSeenBelowItsMount) {
  TempDevice device;
  char exe[PATH_MAX];
  // Resolves the link in /proc to the real path of the running test program, which lies outside
  // the temporary root.
  ASSERT_TRUE(realpath("/proc/self/exe", exe));
  std::string name = std::string(exe).substr(std::string(exe).rfind('/') + 1);
  CString module = getModuleFileName();
  EXPECT_EQ(CString(u"\\.module\\") + CString(wide(name)), module);
  EXPECT_EQ(std::string(exe), hostPathOf(module));
  UniqueHandle self(createFile(module, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
  EXPECT_TRUE(self.valid());
  char magic[4];
  uint32_t read = 0;
  ASSERT_TRUE(readFile(self.get(), magic, 4, &read));
  // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
  // \x7f escape. The explicit lengths make this a comparison of exactly four bytes.
  EXPECT_EQ(std::string("\x7f" "ELF", 4), std::string(magic, read));

  // An executable inside the root is seen at its device path.
  EXPECT_EQ(CString(u"\\Windows\\setup"), devicePathOfHost(device.host("Windows/setup")));
  // An outside path other than the program's own has no device path and gives an empty string.
  EXPECT_EQ(CString(), devicePathOfHost("/usr/bin/env"));
}

struct OpenCase {
  const char* name;
  bool fileExists;
  uint32_t access;
  uint32_t creation;
  bool opens;
  // Checked after successful opens as well. OPEN_ALWAYS and CREATE_ALWAYS succeed with
  // ERROR_ALREADY_EXISTS when the file was there, and the other successes set ERROR_SUCCESS, so a
  // caller can tell whether it made the file.
  uint32_t error;
  // Null means that no file may exist afterwards: a refused open must not leave one behind.
  const char* contentAfter;
};

TEST(DeviceFiles, CreationDispositions) {
  // Two rows are easy to confuse. CREATE_ALWAYS empties an existing file even when only reading is
  // asked for, whereas TRUNCATE_EXISTING without write access is refused with the old content
  // kept. An unknown disposition is also refused before the content is touched.
  const OpenCase cases[] = {
      {"open existing", true, GENERIC_READ, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
      {"open missing", false, GENERIC_READ, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"create new over existing", true, GENERIC_WRITE, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {"create new", false, GENERIC_WRITE, CREATE_NEW, true, ERROR_SUCCESS, ""},
      {"open always existing", true, GENERIC_WRITE, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {"open always missing", false, GENERIC_WRITE, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {"create always existing", true, GENERIC_READ, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"truncate existing", true, GENERIC_WRITE, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
      {"truncate missing", false, GENERIC_WRITE, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"truncate without write", true, GENERIC_READ, TRUNCATE_EXISTING, false, ERROR_INVALID_PARAMETER, "old"},
      {"bad disposition", true, GENERIC_READ, 9, false, ERROR_INVALID_PARAMETER, "old"},
  };
  // Also in a folder the device has listed (made), the file put there behind
  // its back, perhaps within the same tick of the folder's clock.
  for (bool inListedFolder : {false, true}) {
    // Each case gets a device of its own, so a file left by one row cannot turn the next row's
    // missing file into an existing one.
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (inListedFolder ? ", in a listed folder" : ""));
      TempDevice device;
      if (inListedFolder) ASSERT_TRUE(createDirectory(u"\\D"));
      const std::string host = device.host(inListedFolder ? "D/f.txt" : "f.txt");
      if (c.fileExists) writeHostFile(host, "old");
      UniqueHandle file(createFile(inListedFolder ? u"\\D\\F.TXT" : u"\\F.TXT", c.access, 0, c.creation, 0));
      EXPECT_EQ(c.opens, file.valid());
      EXPECT_EQ(c.error, getLastError());
      // Closes the file only after the last error has been checked, as closing is a device call
      // too, and before the content is read from the host.
      file.reset();
      if (c.contentAfter) {
        EXPECT_EQ(c.contentAfter, readHostFile(host));
      } else {
        EXPECT_FALSE(exists(host));
      }
    }
  }
}

TEST(DeviceFiles, FoldersAndMissingParents) {
  TempDevice device;
  // The error tells which part is absent: ERROR_PATH_NOT_FOUND for a parent folder,
  // ERROR_FILE_NOT_FOUND for the last name alone. The deletions further down make the same
  // distinction with \nodir\g and \dir\g.
  EXPECT_EQ(INVALID_HANDLE_VALUE, createFile(u"\\no\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS, 0));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, getLastError());
  ASSERT_TRUE(createDirectory(u"\\dir"));
  EXPECT_EQ(INVALID_HANDLE_VALUE, createFile(u"\\dir", GENERIC_READ, 0, OPEN_EXISTING, 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
  // Names differing only in case are one name, so DIR collides with dir although the host could
  // hold both.
  EXPECT_FALSE(createDirectory(u"\\DIR"));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, getLastError());
  EXPECT_FALSE(createDirectory(u"\\a\\b"));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, getLastError());
  writeDeviceFile(u"\\dir\\f", "x");
  EXPECT_FALSE(removeDirectory(u"\\dir"));
  EXPECT_EQ(ERROR_DIR_NOT_EMPTY, getLastError());
  EXPECT_FALSE(removeDirectory(u"\\dir\\f"));
  EXPECT_EQ(ERROR_DIRECTORY, getLastError());
  EXPECT_FALSE(deleteFile(u"\\dir"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
  EXPECT_FALSE(deleteFile(u"\\dir\\g"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, getLastError());
  EXPECT_FALSE(deleteFile(u"\\nodir\\g"));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, getLastError());
  // The file has to go first, since the folder was refused above as not empty.
  EXPECT_TRUE(deleteFile(u"\\DIR\\F"));
  EXPECT_TRUE(removeDirectory(u"\\Dir"));
  EXPECT_FALSE(exists(device.host("dir")));
  EXPECT_FALSE(removeDirectory(u"\\"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
}

TEST(DeviceFiles, SharingAmongHandles) {
  struct Case {
    // The check runs both ways: the second open must ask only for what the first shares, and must
    // itself share what the first already uses. With a writer open, a reader sharing only reading
    // fails by the second half of the rule; adding FILE_SHARE_WRITE lets it in.
    uint32_t firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
  };
  // The last row opens the first handle for attributes alone. That is no access to the data, so
  // its share mode of 0 does not keep the writer out.
  const Case cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {FILE_WRITE_ATTRIBUTES, 0, GENERIC_WRITE, 0, true},
  };
  TempDevice device;
  writeHostFile(device.host("f"), "content");
  for (const auto& c : cases) {
    UniqueHandle first(createFile(u"\\f", c.firstAccess, c.firstShare, OPEN_EXISTING, 0));
    ASSERT_TRUE(first.valid());
    // Opened under another spelling, so sharing has to be tracked by file and not by the text of
    // the path.
    UniqueHandle second(createFile(u"\\F", c.secondAccess, c.secondShare, OPEN_EXISTING, 0));
    EXPECT_EQ(c.secondOpens, second.valid()) << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess
                                             << "/" << c.secondShare;
    if (!c.secondOpens) {
      EXPECT_EQ(ERROR_SHARING_VIOLATION, getLastError());
    }
  }
  // A refused replacement leaves the content alone.
  UniqueHandle reader(createFile(u"\\f", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
  // The share check has to come before the truncation that CREATE_ALWAYS brings; otherwise the
  // call would fail and still have emptied the file.
  EXPECT_EQ(INVALID_HANDLE_VALUE, createFile(u"\\f", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0));
  EXPECT_EQ("content", readHostFile(device.host("f")));
  // Deleting and renaming both need FILE_SHARE_DELETE from the handles that are open, and this
  // reader shares reading only.
  EXPECT_FALSE(deleteFile(u"\\f"));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, getLastError());
  EXPECT_FALSE(moveFile(u"\\f", u"\\g"));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, getLastError());
  // The new handle opens before reset closes the old one, so for a moment both exist. That works
  // because both only read and both share reading. The deletion then succeeds with the new handle
  // still open.
  reader.reset(createFile(u"\\f", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0));
  EXPECT_TRUE(deleteFile(u"\\f"));
}

TEST(DeviceFiles, ReadWriteSeekAndSize) {
  TempDevice device;
  UniqueHandle file(createFile(u"\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, 0));
  ASSERT_TRUE(file.valid());
  uint32_t done = 0;
  ASSERT_TRUE(writeFile(file.get(), "0123456789", 10, &done));
  // A move by 0 from the current place changes nothing and reports the position, here 10 after ten
  // bytes written.
  EXPECT_EQ(10u, setFilePointer(file.get(), 0, nullptr, FILE_CURRENT));
  // Six back from the end of ten bytes is position 4, so the read below gets six bytes although it
  // asks for sixteen.
  EXPECT_EQ(4u, setFilePointer(file.get(), -6, nullptr, FILE_END));
  char buffer[16];
  ASSERT_TRUE(readFile(file.get(), buffer, sizeof buffer, &done));
  EXPECT_EQ("456789", std::string(buffer, done));
  ASSERT_TRUE(readFile(file.get(), buffer, sizeof buffer, &done));  // the end is no failure
  EXPECT_EQ(0u, done);

  // Eleven back from the end would be position -1. The call fails with an error of its own for
  // this.
  EXPECT_EQ(INVALID_SET_FILE_POINTER, setFilePointer(file.get(), -11, nullptr, FILE_END));
  EXPECT_EQ(ERROR_NEGATIVE_SEEK, getLastError());
  EXPECT_EQ(6u, setFilePointer(file.get(), 6, nullptr, FILE_BEGIN));
  // A successful seek resets the last error. Callers need that because INVALID_SET_FILE_POINTER
  // may also be the low half of a valid position, and then only the last error tells the two
  // apart.
  EXPECT_EQ(ERROR_SUCCESS, getLastError());

  // Positions past 4 GiB carry their high half; the file is sparse on the host.
  int32_t high = 1;
  // The high half goes in and comes out through the same variable. The position is 4294967296 + 5,
  // of which the return value carries only the 5.
  EXPECT_EQ(5u, setFilePointer(file.get(), 5, &high, FILE_BEGIN));
  EXPECT_EQ(1, high);
  // Sets the size to the current position, growing the file here. The same call after the seek to
  // 4 cuts it down again, and the high half of the size must then return to 0.
  ASSERT_TRUE(setEndOfFile(file.get()));
  uint32_t sizeHigh = 0;
  EXPECT_EQ(5u, getFileSize(file.get(), &sizeHigh));
  EXPECT_EQ(1u, sizeHigh);
  EXPECT_EQ(4u, setFilePointer(file.get(), 4, nullptr, FILE_BEGIN));
  ASSERT_TRUE(setEndOfFile(file.get()));
  EXPECT_EQ(4u, getFileSize(file.get(), &sizeHigh));
  EXPECT_EQ(0u, sizeHigh);
  EXPECT_TRUE(flushFileBuffers(file.get()));

  FileInformation info;
  ASSERT_TRUE(getFileInformationByHandle(file.get(), &info));
  EXPECT_EQ(4u, info.sizeLow);
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, info.attributes);

  UniqueHandle reader(createFile(u"\\other", GENERIC_READ, 0, CREATE_ALWAYS, 0));
  // What a handle may do is fixed by the access asked for at opening. CREATE_ALWAYS made this
  // file, but its handle still cannot write.
  EXPECT_FALSE(writeFile(reader.get(), "x", 1, &done));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
  EXPECT_FALSE(readFile(12345, buffer, 1, &done));
  EXPECT_EQ(ERROR_INVALID_HANDLE, getLastError());
  EXPECT_FALSE(closeHandle(12345));
}

TEST(DeviceFiles, AttributesReadOnlyHiddenAndSystem) {
  TempDevice device;
  writeDeviceFile(u"\\f.txt", "x");
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, getFileAttributes(u"\\f.txt"));
  ASSERT_TRUE(setFileAttributes(u"\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, getFileAttributes(u"\\F.TXT"));
  struct stat status;
  ASSERT_EQ(0, stat(device.host("f.txt").c_str(), &status));
  // The read-only attribute shows on the host as a file with no write bit for owner, group or
  // others.
  EXPECT_EQ(0u, status.st_mode & 0222);

  // Read-only refuses writing, replacing and deleting, even to root.
  EXPECT_EQ(INVALID_HANDLE_VALUE, createFile(u"\\f.txt", GENERIC_WRITE, 0, OPEN_EXISTING, 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
  // Asks only for reading, but CREATE_ALWAYS would empty the file, so it counts as replacing it
  // and is refused.
  EXPECT_EQ(INVALID_HANDLE_VALUE, createFile(u"\\f.txt", GENERIC_READ, 0, CREATE_ALWAYS, 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
  EXPECT_FALSE(deleteFile(u"\\f.txt"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
  EXPECT_EQ("x", readDeviceFile(u"\\f.txt"));

  // FILE_ATTRIBUTE_NORMAL clears the three attributes together. Without this step the deletion
  // below would be refused like the one above.
  ASSERT_TRUE(setFileAttributes(u"\\f.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, getFileAttributes(u"\\f.txt"));
  EXPECT_TRUE(deleteFile(u"\\f.txt"));

  // Attributes given at creation; folders; missing paths.
  UniqueHandle hidden(createFile(u"\\h", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(hidden.valid());
  uint32_t written = 0;
  EXPECT_TRUE(writeFile(hidden.get(), "y", 1, &written));  // the creating handle may still write
  hidden.reset();
  EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, getFileAttributes(u"\\h"));
  ASSERT_TRUE(createDirectory(u"\\d"));
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, getFileAttributes(u"\\d"));
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, getFileAttributes(u"\\"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, getFileAttributes(u"\\missing"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, getLastError());
}

TEST(DeviceFiles, FileTimes) {
  TempDevice device;
  UniqueHandle file(createFile(u"\\t", GENERIC_WRITE, 0, CREATE_NEW, 0));
  // The large number is the start of 1970 in ticks of 100 ns, and 10000000 ticks make a second.
  // The three times are thus 1000, 2000 and 3000 seconds after it, far enough apart to reveal a
  // mix-up.
  const FileTime creation = FileTime::of(116444736000000000ULL + 10000000ULL * 1000);
  const FileTime access = FileTime::of(116444736000000000ULL + 10000000ULL * 2000);
  // The extra 1230 ticks are 123 microseconds, so the comparison fails if a time is cut to seconds
  // or milliseconds on the way.
  const FileTime write = FileTime::of(116444736000000000ULL + 10000000ULL * 3000 + 1230);
  ASSERT_TRUE(setFileTime(file.get(), &creation, &access, &write));
  FileTime c, a, w;
  ASSERT_TRUE(getFileTime(file.get(), &c, &a, &w));
  EXPECT_EQ(creation.value(), c.value());
  EXPECT_EQ(access.value(), a.value());
  EXPECT_EQ(write.value(), w.value());
  // Null leaves a time alone.
  ASSERT_TRUE(setFileTime(file.get(), nullptr, nullptr, &access));
  // A null result pointer is allowed too and skips that time.
  ASSERT_TRUE(getFileTime(file.get(), &c, nullptr, &w));
  EXPECT_EQ(creation.value(), c.value());
  EXPECT_EQ(access.value(), w.value());
  FindData data;
  ASSERT_TRUE(findClose(findFirstFile(u"\\t", &data)));
  // The search must report the creation time that was set, not one derived from when the host file
  // was made.
  EXPECT_EQ(creation.value(), data.creationTime.value());

  file.reset();
  UniqueHandle reader(createFile(u"\\t", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
  // Opened for reading only, this handle may not change times, just as it may not write data.
  EXPECT_FALSE(setFileTime(reader.get(), nullptr, nullptr, &write));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
}

TEST(DeviceFiles, FindWithMasks) {
  TempDevice device;
  // Each file holds its own name as content, which makes its size known: abc.dat has 7 bytes, as
  // checked at the end.
  for (const char* name : {"a.txt", "B.TXT", "abc.dat", "abd", "readme"}) writeHostFile(device.host(name), name);
  ASSERT_EQ(0, mkdir(device.host("Sub.txt").c_str(), 0777));
  // The .device folder must stay out of the results, even for a mask that matches everything.
  ASSERT_EQ(0, mkdir(device.host(".device").c_str(), 0777));

  struct Case {
    const char16_t* pattern;
    std::vector<std::u16string> names;
    uint32_t error;
  };
  // Names come back in the disk's spelling, ordered without regard to case. The mask *.* also
  // matches names without a dot, such as abd, but that holds for this whole mask only: ab?.* finds
  // abc.dat and not abd. A question mark stands for exactly one character, so ab? leaves out
  // abc.dat. A mask ending in the separator names nothing, and a file used as a folder is a path
  // that is not found.
  const Case cases[] = {
      {u"\\*", {u"a.txt", u"abc.dat", u"abd", u"B.TXT", u"readme", u"Sub.txt"}, 0},
      {u"\\*.*", {u"a.txt", u"abc.dat", u"abd", u"B.TXT", u"readme", u"Sub.txt"}, 0},
      {u"/*.txt", {u"a.txt", u"B.TXT", u"Sub.txt"}, 0},
      {u"\\ab?", {u"abd"}, 0},
      {u"\\ab?.*", {u"abc.dat"}, 0},
      {u"\\A*D*", {u"abc.dat", u"abd"}, 0},
      {u"\\README", {u"readme"}, 0},
      {u"\\sub.TXT", {u"Sub.txt"}, 0},
      {u"\\*.zip", {}, ERROR_FILE_NOT_FOUND},
      {u"\\", {}, ERROR_FILE_NOT_FOUND},
      {u"\\none\\*", {}, ERROR_PATH_NOT_FOUND},
      {u"\\a.txt\\*", {}, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(CString(c.pattern)));
    uint32_t error = 0;
    EXPECT_EQ(c.names, findAll(c.pattern, &error));
    EXPECT_EQ(c.error, error);
  }
  FindData data;
  Handle search = findFirstFile(u"\\abc.dat", &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  EXPECT_EQ(7u, data.sizeLow);
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, data.attributes);
  EXPECT_FALSE(closeHandle(search));  // a search closes with findClose
  EXPECT_TRUE(findClose(search));
}

TEST(DeviceFiles, StorageCardsReportTheTemporaryAttribute) {
  TempDevice device;
  // The list separates names with semicolons. Storage Card is listed but has no folder, and being
  // listed does not make it appear in the search below.
  device.writeProfile("[Storage]\nCards=SD Card;Storage Card\n");
  ASSERT_TRUE(createDirectory(u"\\SD Card"));
  ASSERT_TRUE(createDirectory(u"\\Other"));
  ASSERT_TRUE(createDirectory(u"\\Other\\SD Card"));
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY, getFileAttributes(u"\\sd card"));
  // The same name one level down is an ordinary folder; only a listed folder directly in the root
  // counts as a card.
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, getFileAttributes(u"\\Other\\SD Card"));
  FindData data;
  Handle search = findFirstFile(u"\\S*", &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY, data.attributes);
  findClose(search);
}

TEST(DeviceFiles, CopyKeepsAttributesAndRefusesWhatTheDeviceRefuses) {
  TempDevice device;
  writeDeviceFile(u"\\src.txt", "payload");
  ASSERT_TRUE(setFileAttributes(u"\\src.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

  // The last argument being true makes an existing target an error. Here copy.txt is new, and the
  // same call fails when repeated below.
  ASSERT_TRUE(copyFile(u"\\SRC.TXT", u"\\copy.txt", true));
  EXPECT_EQ("payload", readHostFile(device.host("copy.txt")));
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, getFileAttributes(u"\\copy.txt"));
  struct stat a, b;
  stat(device.host("src.txt").c_str(), &a);
  stat(device.host("copy.txt").c_str(), &b);
  // The copy takes over the modification time of the source, compared here in whole seconds.
  EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);

  EXPECT_FALSE(copyFile(u"\\src.txt", u"\\copy.txt", true));
  EXPECT_EQ(ERROR_FILE_EXISTS, getLastError());
  EXPECT_FALSE(copyFile(u"\\src.txt", u"\\copy.txt", false));  // read-only target
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
  // Both names mean one file. The copy has to be refused before the target is emptied, as that
  // would destroy the source; the content check below confirms it survived.
  EXPECT_FALSE(copyFile(u"\\src.txt", u"\\Src.Txt", false));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, getLastError());
  EXPECT_EQ("payload", readHostFile(device.host("src.txt")));
  EXPECT_FALSE(copyFile(u"\\missing", u"\\x", false));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, getLastError());

  // A failed copy leaves no partial target.
  std::string big(200000, 'z');
  writeDeviceFile(u"\\big", big);
  // Makes the second write fail, so the first has already put data into big2 and there is a
  // partial file to clean up. With no error given, the fault reports ERROR_WRITE_FAULT.
  injectWriteFailure(2);
  EXPECT_FALSE(copyFile(u"\\big", u"\\big2", false));
  EXPECT_EQ(ERROR_WRITE_FAULT, getLastError());
  EXPECT_FALSE(exists(device.host("big2")));
  // The injected fault is used up by the one failure, so the same copy now runs to its end.
  ASSERT_TRUE(copyFile(u"\\big", u"\\big2", false));
  EXPECT_EQ(big, readHostFile(device.host("big2")));
}

TEST(DeviceFiles, MoveRenamesFilesAndFolders) {
  TempDevice device;
  writeDeviceFile(u"\\a.txt", "a");
  writeDeviceFile(u"\\b.txt", "b");
  // A move does not overwrite, and the target counts as taken even when it is spelled in another
  // case.
  EXPECT_FALSE(moveFile(u"\\a.txt", u"\\B.TXT"));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, getLastError());
  // The new name resolves to the source itself, which must not count as an existing target.
  ASSERT_TRUE(moveFile(u"\\a.txt", u"\\A.TXT"));  // a change of case alone
  EXPECT_TRUE(exists(device.host("A.TXT")));
  EXPECT_FALSE(exists(device.host("a.txt")));
  // A file put in the target's place behind the device's back (perhaps within
  // the same tick of the folder's clock) is not replaced either.
  writeHostFile(device.host("c.txt"), "c");
  EXPECT_FALSE(moveFile(u"\\A.TXT", u"\\c.txt"));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, getLastError());
  EXPECT_EQ("c", readHostFile(device.host("c.txt")));
  ASSERT_TRUE(createDirectory(u"\\dir"));
  ASSERT_TRUE(moveFile(u"\\a.txt", u"\\DIR\\moved.txt"));
  EXPECT_EQ("a", readHostFile(device.host("dir/moved.txt")));
  // A folder moves with its content, so the file inside is reachable under the new name at once.
  ASSERT_TRUE(moveFile(u"\\dir", u"\\Folder"));
  EXPECT_EQ("a", readHostFile(device.host("Folder/moved.txt")));
  EXPECT_FALSE(moveFile(u"\\missing", u"\\x"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, getLastError());
}

TEST(DeviceFiles, DeleteOnClose) {
  TempDevice device;
  // A plain Handle is used instead of UniqueHandle so that the result of closing, the moment the
  // file disappears, can be checked.
  Handle file = createFile(u"\\scratch", GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  EXPECT_TRUE(exists(device.host("scratch")));
  EXPECT_TRUE(closeHandle(file));
  EXPECT_FALSE(exists(device.host("scratch")));
}

TEST(DeviceFaults, InjectedFaults) {
  TempDevice device;
  ASSERT_TRUE(createDirectory(u"\\locked"));
  writeDeviceFile(u"\\locked\\f", "x");
  // The denial is given with the other separator and in other case, and covers the folder with
  // what lies in it. It goes by whole names, which is why lockedNot below is unaffected although
  // it starts with the same letters.
  denyAccess(u"/LOCKED");
  EXPECT_EQ(INVALID_HANDLE_VALUE, createFile(u"\\locked\\f", GENERIC_READ, 0, OPEN_EXISTING, 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
  EXPECT_FALSE(deleteFile(u"\\locked\\f"));
  EXPECT_FALSE(createDirectory(u"\\locked\\sub"));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, getFileAttributes(u"\\locked\\f"));  // metadata still reads
  EXPECT_TRUE(createDirectory(u"\\lockedNot"));                            // a sibling is not affected
  clearFaults();
  EXPECT_TRUE(deleteFile(u"\\locked\\f"));

  UniqueHandle file(createFile(u"\\w", GENERIC_WRITE, 0, CREATE_NEW, 0));
  uint32_t written = 0;
  // Writes are counted from this call: the first succeeds, the second fails with the given error,
  // and the third succeeds again because the fault strikes once.
  injectWriteFailure(2, ERROR_DISK_FULL);
  EXPECT_TRUE(writeFile(file.get(), "1", 1, &written));
  EXPECT_FALSE(writeFile(file.get(), "2", 1, &written));
  EXPECT_EQ(ERROR_DISK_FULL, getLastError());
  EXPECT_TRUE(writeFile(file.get(), "3", 1, &written));

  // Unlike the counted fault, this one is a lasting state, and the free space has to agree with
  // it.
  setDiskFull(true);
  EXPECT_FALSE(writeFile(file.get(), "4", 1, &written));
  EXPECT_EQ(ERROR_DISK_FULL, getLastError());
  // Starts at 1 so that the 0 expected below must have been stored by the call.
  uint64_t available = 1, total = 0;
  ASSERT_TRUE(getDiskFreeSpaceEx(u"\\", &available, &total, nullptr));
  EXPECT_EQ(0u, available);
  EXPECT_GT(total, 0u);
}

TEST(DeviceFiles, FreeSpaceAndTempFolder) {
  TempDevice device;
  uint64_t available = 0, total = 0, free = 0;
  ASSERT_TRUE(getDiskFreeSpaceEx(u"\\", &available, &total, &free));
  EXPECT_GT(total, 0u);
  // The space available to the caller may be smaller than all free space, since a host file system
  // can hold some back.
  EXPECT_LE(available, free);
  // The profile is written after the first query, so its values must take effect on the running
  // device and replace those of the host.
  device.writeProfile("[Storage]\nFreeBytes=1000\nTotalBytes=5000\n");
  ASSERT_TRUE(getDiskFreeSpaceEx(u"\\", &available, &total, &free));
  EXPECT_EQ(1000u, available);
  EXPECT_EQ(5000u, total);
  EXPECT_FALSE(getDiskFreeSpaceEx(u"\\missing", &available, &total, &free));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, getLastError());

  char16_t buffer[MAX_PATH + 1];
  // Too small a buffer gives the size needed with the terminator, 7 for \Temp\, and success gives
  // the length without it, 6. A caller therefore detects failure by a result larger than its
  // buffer size.
  EXPECT_EQ(7u, getTempPath(3, buffer));
  EXPECT_EQ(6u, getTempPath(MAX_PATH + 1, buffer));
  EXPECT_EQ(CString(u"\\Temp\\"), CString(buffer));
  // The test never made this folder; it has to exist by the time its path has been handed out.
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, getFileAttributes(buffer));
}

TEST(DeviceErrors, ErrnoValuesMapToDeviceNumbers) {
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, errorFromErrno(ENOENT));
  EXPECT_EQ(ERROR_ACCESS_DENIED, errorFromErrno(EACCES));
  EXPECT_EQ(ERROR_DISK_FULL, errorFromErrno(ENOSPC));
  EXPECT_EQ(ERROR_DIR_NOT_EMPTY, errorFromErrno(ENOTEMPTY));
  // EEXIST maps to ERROR_FILE_EXISTS, while createDirectory and moveFile report
  // ERROR_ALREADY_EXISTS for a taken name. Those two calls therefore cannot pass on this mapping
  // unchanged.
  EXPECT_EQ(ERROR_FILE_EXISTS, errorFromErrno(EEXIST));
}

}  // namespace
}  // namespace zet::os

// The file layer over a temporary device root.
#include "core/fs/platform_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <stdexcept>

#include "core/fs/file_finder.h"
#include "core/fs/path_split.h"
#include "core/fs/platform_text.h"
#include "core/fs/registry_string.h"
#include "os/device/faults.h"
#include "os/device/files.h"
#include "os/device/registry.h"
#include "os/last_error.h"
#include "tests/support/temp_device.h"

namespace zet::core {
namespace {

using test::readHostFile;
using test::TempDevice;
using test::writeHostFile;

// Runs openWithFlags over combinations of flags and file state. The file is created as "f.txt" but
// opened as "/F.TXT", so every row also relies on the device ignoring case and accepting forward
// slashes.
TEST(PlatformFile, OpenModesAndResultCodes) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool fileExists;
    bool holdOpen;   // another handle reads the file without sharing writes
    bool denied;     // access to the file is refused
    int error;
    bool created;
    // Null skips the content check, for rows that end without a file.
    const char* contentAfter;
  };
  // created does not mean "the file is now empty": 72 over an existing file reports true, while
  // kOpenAlways with kCreateAlways empties it just the same and reports false.
  const Case cases[] = {
      {"33 reads an existing file", 33, true, false, false, kOpenOk, false, "old"},
      {"33 on a missing file", 33, false, false, false, kOpenNotFound, false, nullptr},
      {"72 replaces", 72, true, false, false, kOpenOk, true, ""},
      {"72 creates", 72, false, false, false, kOpenOk, true, ""},
      {"104 creates for reading and writing", 104, false, false, false, kOpenOk, true, ""},
      {"create new over an existing file", kCreateNew | kAccessWrite, true, false, false, kOpenFileExists, false, "old"},
      {"open always on an existing file", kOpenAlways | kAccessWrite, true, false, false, kOpenOk, false, "old"},
      {"open always on a missing file", kOpenAlways | kAccessWrite, false, false, false, kOpenOk, true, ""},
      {"0x4|0x8 replaces, created follows the report", kOpenAlways | kCreateAlways | kAccessWrite, true, false, false,
       kOpenOk, false, ""},
      {"0x10 beats 0x8", kTruncateExisting | kCreateAlways | kAccessWrite, false, false, false, kOpenNotFound, false,
       nullptr},
      {"sharing violation", 72, true, true, false, kOpenSharingViolation, false, "old"},
      {"access denied", 33, true, false, true, kOpenAccessDenied, false, "old"},
      {"deny read keeps a reader out", 33 | kDenyRead, true, true, false, kOpenSharingViolation, false, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh device for each row keeps a file left by one row from deciding the next.
    TempDevice device;
    if (c.fileExists) writeHostFile(device.host("f.txt"), "old");
    os::UniqueHandle other;
    // This handle must be open before the file under test. It shares reading but not writing, so a
    // later open for writing collides with it. With kDenyRead the clash runs the other way: the
    // new open refuses to share the reading that this handle already does.
    if (c.holdOpen) other.reset(os::createFile(u"\\f.txt", os::GENERIC_READ, os::FILE_SHARE_READ, os::OPEN_EXISTING, 0));
    if (c.denied) os::denyAccess(u"\\f.txt");
    // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails the
    // row.
    bool created = !c.created;
    int error = 99;
    PlatformFile file;
    EXPECT_EQ(c.error == kOpenOk, file.openWithFlags(u"/F.TXT", c.flags, &created, &error));
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(c.created, created);
    // The error rows reach this with nothing open, so closeIfOpen has to accept that too.
    file.closeIfOpen();
    other.reset();
    if (c.contentAfter) {
      EXPECT_EQ(c.contentAfter, readHostFile(device.host("f.txt")));
    }
  }
}

// Without a creation bit the call returns before reaching the device, which the untouched last
// error shows. The error output also keeps its old value, while created is still cleared, so a
// caller must look at the handle before trusting the error.
TEST(PlatformFile, FlagsWithoutCreationBitFailWithoutTouchingTheDevice) {
  TempDevice device;
  for (uint32_t flags : {0u, kAccessRead | kAccessWrite}) {
    os::setLastError(1234);
    int error = 99;
    bool created = true;
    EXPECT_EQ(os::INVALID_HANDLE_VALUE, PlatformFile::open(u"\\x", flags, &created, &error));
    EXPECT_EQ(99, error);
    EXPECT_FALSE(created);
    EXPECT_EQ(1234u, os::getLastError());
  }
}

// The steps share one file and its position, so their order matters. After writing "hello" and
// moving to 1, four bytes remain to read, and the next read returns 0.
TEST(PlatformFile, ReadWriteSeekAndFailures) {
  TempDevice device;
  PlatformFile file;
  ASSERT_TRUE(file.openWithFlags(u"\\data", kModeReadWriteNew));
  EXPECT_EQ(5, file.write("hello", 5));
  EXPECT_EQ(1, file.seek(os::FILE_BEGIN, 1));
  char buffer[8];
  EXPECT_EQ(4, file.read(buffer, sizeof buffer));
  EXPECT_EQ(0, file.read(buffer, sizeof buffer));  // end of file
  // End of file is an ordinary result for readOrThrow as well; it raises when the read itself
  // fails.
  EXPECT_EQ(0, file.readOrThrow(buffer, sizeof buffer));
  // The offset is above 4294967296, so it comes back whole only if all 64 bits are carried. Moving
  // past the end does not lengthen the file: its size is still 5 below.
  EXPECT_EQ(int64_t{5000000000}, file.seek(os::FILE_BEGIN, 5000000000));
  // A failed move is told apart from a move to the start.
  EXPECT_EQ(-1, file.seek(os::FILE_BEGIN, -1));
  EXPECT_EQ(os::ERROR_NEGATIVE_SEEK, os::getLastError());
  EXPECT_TRUE(file.flush());

  FileInfo info;
  // Starts with a wrong size, so the check below proves that the field was filled in.
  info.size = 7;
  EXPECT_TRUE(getFileInfoByHandle(file.handle(), &info));
  EXPECT_EQ(5u, info.size);
  EXPECT_FALSE(info.isFolder);
  // The access time comes before the modification time; the two different values would expose a
  // swap.
  EXPECT_TRUE(setFileTimesFromUnixSeconds(file.handle(), 1000, 2000));
  EXPECT_TRUE(getFileInfoByHandle(file.handle(), &info));
  EXPECT_EQ(1000u, info.lastAccessTime);
  EXPECT_EQ(2000u, info.modificationTime);
  EXPECT_FALSE(getFileInfoByHandle(file.handle(), nullptr));

  // The static forms take a bare handle and report a bad one by value: -1 where a count or
  // position is expected, false elsewhere.
  EXPECT_EQ(-1, PlatformFile::read(os::INVALID_HANDLE_VALUE, buffer, 1));
  EXPECT_EQ(-1, PlatformFile::write(os::INVALID_HANDLE_VALUE, buffer, 1));
  EXPECT_EQ(-1, PlatformFile::seek(os::INVALID_HANDLE_VALUE, os::FILE_BEGIN, 0));
  EXPECT_FALSE(PlatformFile::flush(os::INVALID_HANDLE_VALUE));
  EXPECT_FALSE(getFileInfoByHandle(os::INVALID_HANDLE_VALUE, &info));
  EXPECT_FALSE(setFileTimesFromUnixSeconds(os::INVALID_HANDLE_VALUE, 0, 0));

  // A file opened with kModeWriteNew refuses reading, which gives readOrThrow a real failure to
  // report.
  PlatformFile writer;
  ASSERT_TRUE(writer.openWithFlags(u"\\w", kModeWriteNew));
  try {
    writer.readOrThrow(buffer, 1);
    FAIL() << "a failed read must raise";
  } catch (const std::runtime_error& e) {
    // The message is compared whole: a bracketed source position, the operation, then the error
    // code, where 5 is access denied. The position is fixed text here, so changing it in the
    // message breaks this test.
    EXPECT_STREQ("[..\\..\\zetlibs\\zetutils\\fs\\platform_file.cpp:468] Read: 5", e.what());
  }
}

// A missing file, an empty name and a null name all give -1, so the result does not tell which one
// happened.
TEST(PlatformFile, SizeByNameAndTimes) {
  TempDevice device;
  writeHostFile(device.host("seven"), "1234567");
  EXPECT_EQ(7, getFileSizeByName(u"\\SEVEN"));
  EXPECT_EQ(-1, getFileSizeByName(u"\\missing"));
  EXPECT_EQ(-1, getFileSizeByName(u""));
  EXPECT_EQ(-1, getFileSizeByName(nullptr));

  os::FileTime time;
  unixTimeToFileTime(0, &time);
  // A file time counts steps of 100 nanoseconds from 1601, and this is its value at the start of
  // 1970.
  EXPECT_EQ(116444736000000000ULL, time.value());
  EXPECT_EQ(0, fileTimeToUnixTime(os::FileTime::of(116444736000000000ULL)));
  // One day is 86400 seconds of 10000000 steps, or 864000000000. The extra 9999999 is one step
  // short of a second and is cut off.
  EXPECT_EQ(86400, fileTimeToUnixTime(os::FileTime::of(116444736000000000ULL + 864000000000ULL + 9999999)));
  // Here -1 is a genuine time, one second before 1970, not a failure code.
  EXPECT_EQ(-1, fileTimeToUnixTime(os::FileTime::of(116444736000000000ULL - 10000000)));
}

// The finder returns bare names one at a time, and an empty name ends the search. The second
// argument chooses whether subfolders are searched, and the flags choose which kinds of entry are
// reported.
TEST(FileFinder, ReportsFilesAndFoldersWithMasks) {
  TempDevice device;
  for (const char* folder : {"top", "top/Sub", "top/Sub/deep", "top/other.d"}) {
    ASSERT_EQ(0, mkdir(device.host(folder).c_str(), 0777));
  }
  for (const char* file : {"top/a.txt", "top/b.log", "top/Sub/c.txt", "top/Sub/deep/d.txt", "top/other.d/e.bin"}) {
    writeHostFile(device.host(file), "x");
  }
  auto all = [](FileFinder& finder) {
    // A multiset ignores the order in which entries arrive but still catches one reported twice.
    std::multiset<std::u16string> names;
    for (CString name = finder.next(); !name.IsEmpty(); name = finder.next()) names.insert(name.str());
    return names;
  };
  FileFinder single(u"\\top", false, kReportFiles | kReportFolders);
  EXPECT_EQ((std::multiset<std::u16string>{u"a.txt", u"b.log", u"Sub", u"other.d"}), all(single));
  // A finished finder goes on answering with an empty name.
  EXPECT_TRUE(single.next().IsEmpty());

  FileFinder filesOnly(u"/TOP", false, kReportFiles);
  EXPECT_EQ((std::multiset<std::u16string>{u"a.txt", u"b.log"}), all(filesOnly));

  FileFinder folders(u"\\top", true, kReportFolders);
  EXPECT_EQ((std::multiset<std::u16string>{u"Sub", u"other.d", u"deep"}), all(folders));
  // A link to a folder is reported, never searched: this one would loop.
  ASSERT_EQ(0, symlink("..", device.host("top/Sub/up").c_str()));
  FileFinder withLink(u"\\top", true, kReportFolders);
  EXPECT_EQ((std::multiset<std::u16string>{u"Sub", u"other.d", u"deep", u"up"}), all(withLink));
  // The link has to go before the count of 8 below, which it would raise to 9.
  ASSERT_EQ(0, unlink(device.host("top/Sub/up").c_str()));

  // The mask selects in the first folder; deeper folders are searched whole.
  FileFinder masked(u"\\top", true, kReportFiles, u"*.txt");
  // No subfolder matches "*.txt", so none is entered and the text files below Sub stay unreported.
  EXPECT_EQ((std::multiset<std::u16string>{u"a.txt"}), all(masked));
  FileFinder maskedFolders(u"\\top", true, kReportFiles | kReportFolders, u"*");
  // Four entries in top, two in Sub, one in deep and one in other.d make 8.
  EXPECT_EQ(8u, all(maskedFolders).size());

  // A missing start folder looks the same as an empty one.
  FileFinder missing(u"\\none", true, kReportFiles | kReportFolders);
  EXPECT_TRUE(missing.next().IsEmpty());

  FileFinder withData(u"\\top", false, kReportFiles, u"a.txt");
  // next() has to run first: the data fetched below describes the entry it returned.
  EXPECT_EQ(CString(u"a.txt"), withData.next());
  os::FindData data;
  withData.getFindData(&data);
  EXPECT_EQ(CString(u"a.txt"), findDataFileName(data));
  EXPECT_EQ(1u, findDataFileSize(data));
  EXPECT_FALSE(findDataIsFolder(data));
}

// The default code page has no Cyrillic letters, so the search must carry the folder's name in
// wide form to get inside. The folder itself is not reported, which makes the inner file the first
// answer.
TEST(FileFinder, SearchesFoldersWhoseNamesTheCodePageCannotHold) {
  TempDevice device;
  ASSERT_EQ(0, mkdir(device.host("\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0").c_str(), 0777));  // Cyrillic
  writeHostFile(device.host("\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0/inner.txt"), "x");
  FileFinder finder(u"\\", true, kReportFiles);
  EXPECT_EQ(CString(u"inner.txt"), finder.next());
}

// Unlike getExtension, splitPath cuts at the last dot and keeps it, so "file.tar.gz" gives
// "file.tar" and ".gz". The folder comes back with forward slashes and its trailing slash, while
// makePath joins with backslashes.
TEST(PathSplit, SplitAndJoin) {
  struct Case {
    const char16_t* path;
    const char16_t *drive, *folder, *name, *extension;
  };
  const Case cases[] = {
      {u"D:/dir/file.tar.gz", u"D:", u"/dir/", u"file.tar", u".gz"},
      {u"\\a.b\\c", u"", u"/a.b/", u"c", u""},
      {u"name.txt", u"", u"", u"name", u".txt"},
      {u"\\dir\\", u"", u"/dir/", u"", u""},
      {u"", u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    CString drive, folder, name, extension;
    splitPath(c.path, &drive, &folder, &name, &extension);
    EXPECT_EQ(CString(c.drive), drive) << CString(c.path).str().size();
    EXPECT_EQ(CString(c.folder), folder);
    EXPECT_EQ(CString(c.name), name);
    EXPECT_EQ(CString(c.extension), extension);
  }
  CString out;
  makePath(out, nullptr, u"a/", u"b", nullptr);
  EXPECT_EQ(CString(u"a\\b"), out);
  // The extension may come without its dot; one is added.
  makePath(out, u"D:", u"/dir/", u"file.tar", u"gz");
  EXPECT_EQ(CString(u"D:\\dir\\file.tar.gz"), out);
  // A run of backslashes shrinks to one. With no name, the extension is attached straight to the
  // folder text, without a separator.
  makePath(out, nullptr, u"x\\\\\\\\y", nullptr, u".txt");
  EXPECT_EQ(CString(u"x\\y.txt"), out);
  makeSiblingPath(u"\\dir\\file.txt", u"other.ini", out);
  EXPECT_EQ(CString(u"\\dir\\other.ini"), out);
  // An empty base path has no folder to borrow, so the result is the bare name.
  makeSiblingPath(u"", u"other.ini", out);
  EXPECT_EQ(CString(u"other.ini"), out);
}

// mapCharCase folds to lower case beyond ASCII, for accented Latin and Cyrillic letters too.
// Characters without case, up to 0xFFFF, come back unchanged.
TEST(PlatformText, WideStringsAndCaseFolding) {
  EXPECT_EQ(CString(u"caf\u00E9"), toWideString("caf\xE9"));  // code page 0
  EXPECT_EQ(CString(), toWideString(nullptr));
  EXPECT_EQ(u'a', mapCharCase(u'A'));
  EXPECT_EQ(u'a', mapCharCase(u'a'));
  EXPECT_EQ(u'1', mapCharCase(u'1'));
  EXPECT_EQ(u'\u00E9', mapCharCase(u'\u00C9'));
  EXPECT_EQ(u'\u0444', mapCharCase(u'\u0424'));
  EXPECT_EQ(char16_t{0xFFFF}, mapCharCase(0xFFFF));
}

}  // namespace
}  // namespace zet::core

namespace zet::core {
namespace {

// The return value says whether the value exists, not whether it is text, so callers must also
// allow for an empty result after true.
TEST(RegistryString, ReadsTextValuesOnly) {
  test::TempDevice device;
  os::HKEY key = 0;
  ASSERT_EQ(os::ERROR_SUCCESS, os::regCreateKeyEx(os::HKEY_LOCAL_MACHINE, u"Ident", 0, &key, nullptr));
  // sizeof stores the text after the inner NUL as well, 22 bytes in all; the reader has to stop at
  // the first NUL.
  const char16_t name[] = u"RQ-16\0junk";
  os::regSetValueEx(key, u"OrigName", os::REG_SZ, name, sizeof name);
  // Expandable text comes back as stored, with its percent signs.
  const char16_t expand[] = u"%X%";
  os::regSetValueEx(key, u"Expand", os::REG_EXPAND_SZ, expand, sizeof expand);
  uint32_t number = 5;
  os::regSetValueEx(key, u"Number", os::REG_DWORD, &number, sizeof number);
  os::regCloseKey(key);

  CString out = u"old";
  EXPECT_TRUE(readRegistryString(os::HKEY_LOCAL_MACHINE, u"ident", u"origname", out));
  EXPECT_EQ(CString(u"RQ-16"), out);
  EXPECT_TRUE(readRegistryString(os::HKEY_LOCAL_MACHINE, u"Ident", u"Expand", out));
  EXPECT_EQ(CString(u"%X%"), out);
  // A number is found but is not text: the call succeeds and clears the output.
  EXPECT_TRUE(readRegistryString(os::HKEY_LOCAL_MACHINE, u"Ident", u"Number", out));
  EXPECT_TRUE(out.IsEmpty());
  // Refilled so that the failing read below is seen to clear it.
  out = u"old";
  EXPECT_FALSE(readRegistryString(os::HKEY_LOCAL_MACHINE, u"Ident", u"Missing", out));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_FALSE(readRegistryString(os::HKEY_LOCAL_MACHINE, u"Nowhere", u"OrigName", out));
  EXPECT_FALSE(readRegistryString(os::HKEY_LOCAL_MACHINE, u"", u"OrigName", out));
}

}  // namespace
}  // namespace zet::core

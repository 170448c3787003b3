// The file dialog over a device folder made with mkdir, touch -d and
// truncate: what it lists, in which order, in the device's formats, and
// its folder operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_traits.h"
#include "os/device/files.h"
#include "tests/support/temp_device.h"
#include "tfUiUtils/file_dialog_model.h"

namespace zet::ui {
namespace {

using test::runCommand;
using test::shellQuote;

std::string utf8(const CString& text) { return core::toUtf8(text.c_str()); }

class FileDialogModelTest : public ::testing::Test {
 protected:
  // Runs a shell command inside the device root's "Data" folder.
  void inData(const std::string& command) {
    int status = -1;
    runCommand("mkdir -p " + shellQuote(device_.host("Data")) + " && cd " + shellQuote(device_.host("Data")) +
                   " && TZ=UTC " + command,
               &status);
    ASSERT_EQ(status, 0) << command;
  }
  static std::vector<std::string> names(const std::vector<FileDialogEntry>& entries) {
    std::vector<std::string> out;
    for (const FileDialogEntry& e : entries) out.push_back(utf8(e.name()));
    return out;
  }
  const FileDialogEntry* find(const std::vector<FileDialogEntry>& entries, const char16_t* name) {
    for (const FileDialogEntry& e : entries)
      if (e.name() == name) return &e;
    return nullptr;
  }
  test::TempDevice device_;
};

TEST_F(FileDialogModelTest, ListsFoldersFirstWithDeviceSizesAndDates) {
  inData("mkdir zeta Alpha && truncate -s 1024 b1024.txt && truncate -s 1025 a1025.txt && "
         "truncate -s 0 empty.dat && touch -d '2024-01-02 00:05' b1024.txt && "
         "touch -d '2024-11-30 12:05' a1025.txt && touch -d '2031-07-04 23:59' empty.dat");
  ListingOptions options;
  std::vector<FileDialogEntry> entries = listFolder(u"\\Data", options);
  sortEntries(entries, 0, true);
  EXPECT_EQ(names(entries), (std::vector<std::string>{"Alpha", "zeta", "a1025.txt", "b1024.txt", "empty.dat"}));

  struct Case {
    const char16_t* name;
    const char16_t* size;
    const char16_t* modified;
  } cases[] = {
      {u"b1024.txt", u"1024 Bytes", u"01/02/24 12:05 AM"},
      {u"a1025.txt", u"1 KB", u"11/30/24 12:05 PM"},
      {u"empty.dat", u"0 Bytes", u"07/04/31 11:59 PM"},
      {u"zeta", u"", nullptr},
  };
  for (const Case& c : cases) {
    const FileDialogEntry* entry = find(entries, c.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(formatEntrySize(*entry), c.size) << utf8(c.name);
    if (c.modified) EXPECT_EQ(formatEntryTime(entry->find.lastWriteTime), c.modified) << utf8(c.name);
  }
  EXPECT_EQ(CString(find(entries, u"a1025.txt")->typeName), u"TXT File");
  EXPECT_EQ(CString(find(entries, u"zeta")->typeName), u"Folder");

  // A pattern lists the files that match it, and every folder.
  options.pattern = u"*.dat";
  EXPECT_EQ(names(listFolder(u"/Data/", options)).size(), 3u);
  options.choosingFolder = true;
  EXPECT_EQ(names(listFolder(u"\\Data", options)).size(), 2u);
  // A folder that cannot be read lists nothing.
  EXPECT_TRUE(listFolder(u"\\Missing", ListingOptions()).empty());
}

TEST_F(FileDialogModelTest, SortKeepsFoldersAboveFilesInEveryOrder) {
  inData("mkdir small big && truncate -s 10 file2.txt && truncate -s 5000 file10.txt && truncate -s 700 a.log");
  std::vector<FileDialogEntry> entries = listFolder(u"\\Data", ListingOptions());
  sortEntries(entries, 1, true);
  EXPECT_EQ(names(entries), (std::vector<std::string>{"big", "small", "file2.txt", "a.log", "file10.txt"}));
  sortEntries(entries, 1, false);
  EXPECT_EQ(names(entries), (std::vector<std::string>{"small", "big", "file10.txt", "a.log", "file2.txt"}));
  // Names in their natural order: file2 before file10.
  sortEntries(entries, 0, true);
  EXPECT_EQ(names(entries), (std::vector<std::string>{"big", "small", "a.log", "file2.txt", "file10.txt"}));
  sortEntries(entries, 2, true);
  EXPECT_EQ(names(entries).back(), "file10.txt");
}

TEST_F(FileDialogModelTest, JobFilesAndTheirLockCompanionsAreListedOnce) {
  inData("touch one.tjf one.tjf.Locked two.tjf.Locked three.tjf notes.txt");
  ListingOptions options;
  options.pattern = u"*.tjf";
  EXPECT_EQ(names(listFolder(u"\\Data", options)), (std::vector<std::string>{"one.tjf", "three.tjf", "two.tjf"}));
  options.hideLockedDuplicates = true;
  EXPECT_EQ(names(listFolder(u"\\Data", options)), (std::vector<std::string>{"three.tjf", "one.tjf", "two.tjf"}));
  options.pattern = u"*.txt;*.tjf";
  options.excludedNames = {u"NOTES.TXT"};
  EXPECT_EQ(names(listFolder(u"\\Data", options)).size(), 3u);
}

TEST_F(FileDialogModelTest, FiltersSplitIntoDescriptionsAndPatterns) {
  struct Case {
    const char16_t* text;
    bool choosingFolder;
    int index;
    std::vector<std::u16string> descriptions;
    std::vector<std::u16string> patterns;
    int expectedIndex;
  } cases[] = {
      {u"Text Files (*.txt)|", false, 0, {u"Text Files (*.txt)", u"All Files"}, {u"*.txt", u"*.*"}, 0},
      {u"Executable files (*.exe)|", false, 0, {u"Executable files (*.exe)", u"All Files"}, {u"*.exe", u"*.*"}, 0},
      {u" Jobs | *.tjf | Pictures (*.jpg;*.bmp) | *.jpg;*.bmp |", false, 1,
       {u"Jobs", u"Pictures (*.jpg;*.bmp)", u"All Files"}, {u"*.tjf", u"*.jpg;*.bmp", u"*.*"}, 1},
      {u"All Files|*.*|Text|*.txt|", false, 1, {u"All Files", u"Text"}, {u"*.*", u"*.txt"}, 1},
      {u"Text|*.txt|", true, 0, {u"Text", u"All Files"}, {u"*.txt", u"*.*"}, 1},
      {u"", false, 5, {u"All Files"}, {u"*.*"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.text));
    int index = c.index;
    const FileFilters filters = parseFileFilters(c.text, c.choosingFolder, &index);
    std::vector<std::u16string> descriptions, patterns;
    for (const CString& d : filters.descriptions) descriptions.push_back(d.str());
    for (const CString& p : filters.patterns) patterns.push_back(p.str());
    EXPECT_EQ(descriptions, c.descriptions);
    EXPECT_EQ(patterns, c.patterns);
    EXPECT_EQ(index, c.expectedIndex);
  }
  EXPECT_EQ(filterComboText(u"Text Files", u"*.txt"), u"Text Files (*.txt)");
  EXPECT_EQ(filterComboText(u"Anything", u""), u"Anything");
  EXPECT_TRUE(matchesFilter(u"PHOTO.JPG", u"*.jpg;*.bmp"));
  EXPECT_FALSE(matchesFilter(u"photo.jpeg", u"*.jpg;*.bmp"));
}

TEST_F(FileDialogModelTest, NewFolderTakesTheFirstFreeNumber) {
  inData("mkdir 'New Folder' 'New Folder (2)'");
  EXPECT_EQ(createNewFolder(u"\\Data", u"New Folder"), u"New Folder (3)");
  EXPECT_NE(os::getFileAttributes(u"\\Data\\New Folder (3)"), os::INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(createNewFolder(u"\\Data", u"Fresh"), u"Fresh");
  // A name that would leave the folder is refused.
  EXPECT_EQ(createNewFolder(u"\\Data", u"..\\Out"), u"");
  EXPECT_EQ(createNewFolder(u"\\Data", u"a/b"), u"");
}

TEST_F(FileDialogModelTest, NamesAndPathsStayInsideTheFolder) {
  for (const char16_t* bad : {u"", u"  ", u".", u"..", u"a/b", u"a\\b", u"..\\x", u"x/..", u"a..b"})
    EXPECT_FALSE(isAcceptableEntryName(bad)) << utf8(bad);
  for (const char16_t* good : {u"New Folder", u"report.txt", u"a.b.c"}) EXPECT_TRUE(isAcceptableEntryName(good));
  EXPECT_EQ(normaliseDevicePath(u""), u"\\");
  EXPECT_EQ(normaliseDevicePath(u"/Data/Sub/"), u"\\Data\\Sub");
  EXPECT_EQ(joinDevicePath(u"\\", u"x"), u"\\x");
  EXPECT_EQ(joinDevicePath(u"\\Data", u"x"), u"\\Data\\x");
  EXPECT_EQ(parentDevicePath(u"\\Data\\Sub"), u"\\Data");
  EXPECT_EQ(parentDevicePath(u"\\Data"), u"\\");
  EXPECT_EQ(parentDevicePath(u"\\"), u"\\");
}

}  // namespace
}  // namespace zet::ui

// The file dialog over a device folder made with mkdir, touch -d and
// truncate: what it lists, in which order, in the device's formats, and
// its folder operations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "os/device/files.h"
#include "os/device/registry.h"
#include "tfUiUtils/file_icon_cache.h"
#include "tests/support/temp_device.h"
#include "core/message_hooks.h"
#include "os/ui/controls/listview.h"
#include "os/ui/core/window_tree.h"
#include "tests/tfUiUtils/toolkit_test_support.h"
#include "tfUiUtils/file_dialog.h"
#include "tfUiUtils/file_dialog_model.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/zet_edit.h"

namespace zet::ui {
namespace {

using zet::test::runCommand;
using zet::test::shellQuote;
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
  zet::test::TempDevice device_;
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
  EXPECT_EQ(filterComboText(u"Executable files (*.exe)", u"*.exe"), u"Executable files (*.exe)");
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

// A key of the classes root with its default value.
void setDefault(const char16_t* key, const CString& value) {
  os::HKEY created = 0;
  ASSERT_EQ(os::regCreateKeyEx(os::HKEY_CLASSES_ROOT, key, 0, &created, nullptr), 0u);
  os::regSetValueEx(created, nullptr, os::REG_SZ, value.c_str(), uint32_t(value.GetLength() + 1) * 2);
  os::regCloseKey(created);
}

TEST_F(FileDialogModelTest, TypeNamesComeFromTheRegistryAndShareAnIcon) {
  inData("mkdir Sub && touch a.tjf b.tjf c.log");
  setDefault(u".tjf", u"TarvenJob");
  setDefault(u"TarvenJob", u"Field job");
  EXPECT_EQ(fileTypeName(u"\\Data\\a.tjf", os::FILE_ATTRIBUTE_NORMAL), u"Field job");
  EXPECT_EQ(fileTypeName(u"\\Data\\c.log", os::FILE_ATTRIBUTE_NORMAL), u"LOG File");
  EXPECT_EQ(fileTypeName(u"\\Data\\Sub", os::FILE_ATTRIBUTE_DIRECTORY), u"Folder");
  FileIconCache icons;
  const int job = icons.iconIndexForFile(u"\\Data\\a.tjf", true);
  EXPECT_GE(job, 0);
  EXPECT_EQ(icons.iconIndexForFile(u"\\Data\\b.tjf", true), job);
  EXPECT_NE(icons.iconIndexForFile(u"\\Data\\Sub", true), job);
  EXPECT_NE(icons.iconIndexForFile(u"\\Data\\c.log", true), job);
  EXPECT_EQ(icons.iconIndexForFile(u"", true), -1);
  EXPECT_EQ(os::imageListGetImageCount(icons.imageList()), 3);
}

TEST_F(FileDialogModelTest, ListedTypeNameIsTheListedNamesWholeType) {
  inData("touch d.tjf.Locked e.dat");
  setDefault(u".tjf", u"TarvenJob");
  setDefault(u"TarvenJob", u"Field job");
  setDefault(u".dat", u"LongData");
  CString longName;
  for (int i = 0; i < 10; ++i) longName += u"Data file ";
  setDefault(u"LongData", longName);
  ListingOptions listing;
  listing.pattern = u"*.*";
  const std::vector<FileDialogEntry> entries = listFolder(u"\\Data", listing);
  ASSERT_EQ(entries.size(), 2u);
  for (const FileDialogEntry& entry : entries) {
    if (entry.name() == u"d.tjf") {
      // The entry keeps its lock companion's type; the icon goes by the job's.
      EXPECT_EQ(CString(entry.typeName), u"LOCKED File");
      EXPECT_EQ(listedTypeName(u"\\Data", entry), u"Field job");
    } else {
      EXPECT_EQ(CString(entry.typeName), longName.Left(79));
      EXPECT_EQ(listedTypeName(u"\\Data", entry), longName);
    }
  }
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

namespace zet::ui {
namespace {

// The dialog itself, modeless on a headless screen, over the same kind of folder.
class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int status = -1;
    runCommand("cd " + shellQuote(device_.root()) + " && mkdir -p 'Data/Sub' 'Data/New Folder' 'Data/New Folder (2)' && cd Data && TZ=UTC truncate -s 1024 b.txt && TZ=UTC truncate -s 1025 a.txt && TZ=UTC touch -d '2024-01-02 00:05' b.txt && TZ=UTC touch -d '2024-11-30 12:05' a.txt",
               &status);
    ASSERT_EQ(status, 0);
  }
  COpenFileDlg* open(COpenFileDlg::Options options) {
    options.initialFolder = u"\\Data";
    dialog_ = std::make_unique<COpenFileDlg>(options);
    EXPECT_TRUE(dialog_->Create(fileDialogTemplateId(), nullptr));
    screen_.settle();
    return dialog_.get();
  }
  std::string cell(int row, int column) {
    char16_t buffer[300] = {};
    os::LVITEM item;
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 300;
    os::sendMessage(os::getDlgItem(dialog_->m_hWnd, kFileDlgList), os::LVM_GETITEMTEXTW, static_cast<os::WPARAM>(row),
                    reinterpret_cast<os::LPARAM>(&item));
    return utf8(buffer);
  }
  void TearDown() override {
    if (dialog_ && dialog_->m_hWnd) dialog_->DestroyWindow();
    dialog_.reset();
  }
  zet::test::TempDevice device_;
  test::HeadlessScreen screen_{240, 320};
  std::unique_ptr<COpenFileDlg> dialog_;
};

TEST_F(FileDialogTest, ReportViewShowsFoldersFirstWithSizesAndDates) {
  COpenFileDlg* dialog = open(COpenFileDlg::Options());
  dialog->toggleViewMode();
  ASSERT_EQ(dialog->entries().size(), 5u);
  const std::vector<std::vector<std::string>> expected = {
      {"New Folder", "", "Folder"},
      {"New Folder (2)", "", "Folder"},
      {"Sub", "", "Folder"},
      {"a.txt", "1 KB", "TXT File", "11/30/24 12:05 PM"},
      {"b.txt", "1024 Bytes", "TXT File", "01/02/24 12:05 AM"},
  };
  for (size_t row = 0; row < expected.size(); ++row)
    for (size_t column = 0; column < expected[row].size(); ++column)
      EXPECT_EQ(cell(int(row), int(column)), expected[row][column]) << row << "," << column;
  const auto nodes = test::treeDump();
  const test::TreeNode* label = test::findNode(nodes, "Static", kFileDlgFolderLabel);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, "\\Data");
  EXPECT_EQ(test::findNode(nodes, "Dialog", 0)->text, "Open File");
  // Sorting by size keeps the folders on top, in both orders.
  dialog->sortBy(1);
  dialog->sortBy(1);
  EXPECT_FALSE(dialog->sortAscending(1));
  EXPECT_EQ(cell(3, 0), "a.txt");
  EXPECT_EQ(cell(0, 0), "Sub");
}

TEST_F(FileDialogTest, SelectingAFileFillsTheNameAndOkGivesItsPath) {
  COpenFileDlg* dialog = open(COpenFileDlg::Options());
  dialog->selectEntry(4);
  screen_.settle();
  EXPECT_EQ(utf8(CString(os::windowText(os::getDlgItem(dialog->m_hWnd, kFileDlgNameEdit)).c_str())), "b.txt");
  dialog->OnOK();
  EXPECT_EQ(dialog->GetPathName(), u"\\Data\\b.txt");
}

TEST_F(FileDialogTest, TypedNamesThatLeaveTheFolderAreRefused) {
  struct Recorder : core::MessageNotifier {
    std::vector<CString> shown;
    void showMessage(const CString& text) override { shown.push_back(text); }
  } recorder;
  core::setMessageNotifier(&recorder);
  COpenFileDlg::Options save;
  save.openFile = false;
  COpenFileDlg* dialog = open(save);
  for (const char16_t* name : {u"..\\..\\Windows\\x.txt", u"../escape.txt", u"Sub/inner.txt"}) {
    os::setWindowText(os::getDlgItem(dialog->m_hWnd, kFileDlgNameEdit), name);
    dialog->OnOK();
  }
  // The edit's frame shows the bad name while it is typed.
  auto* edit = dynamic_cast<CZetEdit*>(os::CWnd::FromHandlePermanent(os::getDlgItem(dialog->m_hWnd, kFileDlgNameEdit)));
  ASSERT_NE(edit, nullptr);
  edit->refreshValidity();
  EXPECT_EQ(edit->getValidity(), kEditHighlighted);
  os::setWindowText(os::getDlgItem(dialog->m_hWnd, kFileDlgNameEdit), u"report.txt");
  edit->refreshValidity();
  EXPECT_EQ(edit->getValidity(), kEditValid);
  ASSERT_EQ(recorder.shown.size(), 3u);
  EXPECT_EQ(recorder.shown[0], u"File name contains invalid characters \\ ..");
  EXPECT_EQ(recorder.shown[1], u"File name contains invalid characters / ..");
  EXPECT_EQ(recorder.shown[2], u"File name contains invalid characters /");
  // An open dialog asks for a file that exists.
  dialog_.reset();
  COpenFileDlg* opening = open(COpenFileDlg::Options());
  os::setWindowText(os::getDlgItem(opening->m_hWnd, kFileDlgNameEdit), u"missing.txt");
  opening->OnOK();
  EXPECT_EQ(recorder.shown.back(), u"There is no such file");
  core::setMessageNotifier(nullptr);
}

bool acceptName(CString& name, const CString&, os::CWnd*) {
  name = u"Reports";
  return true;
}
bool cancelName(CString&, const CString&, os::CWnd*) { return false; }

TEST_F(FileDialogTest, NewFolderIsNumberedRenamedAndEntered) {
  COpenFileDlg* dialog = open(COpenFileDlg::Options());
  setRenamePrompt(&cancelName);
  dialog->createFolder();
  // Cancelled: "New Folder (3)" was made and removed again.
  EXPECT_EQ(os::getFileAttributes(u"\\Data\\New Folder (3)"), os::INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(dialog->currentFolder(), u"\\Data");
  setRenamePrompt(&acceptName);
  dialog->createFolder();
  EXPECT_EQ(dialog->currentFolder(), u"\\Data\\Reports");
  EXPECT_NE(os::getFileAttributes(u"\\Data\\Reports"), os::INVALID_FILE_ATTRIBUTES);
  setRenamePrompt(nullptr);
}

TEST_F(FileDialogTest, DeleteAsksFirst) {
  COpenFileDlg* dialog = open(COpenFileDlg::Options());
  dialog->selectEntry(2);  // Sub
  queueAnswer(IDNO);
  dialog->deleteSelected();
  EXPECT_NE(os::getFileAttributes(u"\\Data\\Sub"), os::INVALID_FILE_ATTRIBUTES);
  dialog->selectEntry(2);
  queueAnswer(IDYES);
  dialog->deleteSelected();
  EXPECT_EQ(os::getFileAttributes(u"\\Data\\Sub"), os::INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(dialog->entries().size(), 4u);
  clearAnswers();
}

}  // namespace
}  // namespace zet::ui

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
#include "os/ui/controls/controls.h"
#include "os/ui/controls/listview.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/present/input.h"
#include "tests/tfUiUtils/toolkit_test_support.h"
#include "tfUiUtils/file_dialog.h"
#include "tfUiUtils/file_dialog_model.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/theme.h"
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
  // A storage card is no file: it has a type of its own and a folder's art.
  const uint32_t card = os::FILE_ATTRIBUTE_DIRECTORY | os::FILE_ATTRIBUTE_TEMPORARY;
  EXPECT_EQ(fileTypeName(u"\\Storage Card", card), u"Storage Card");
  const int plain = icons.iconIndexFor(u"\\Data\\plain", os::FILE_ATTRIBUTE_NORMAL, u"File", true);
  EXPECT_NE(icons.iconIndexFor(u"\\Storage Card", card, fileTypeName(u"\\Storage Card", card), true), plain);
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
    dialog_->ShowWindow(os::SW_SHOW);
    os::setActiveWindow(dialog_->m_hWnd);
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
  os::HWND list() const { return os::getDlgItem(dialog_->m_hWnd, kFileDlgList); }
  os::HWND labelEdit() const { return static_cast<os::HWND>(os::sendMessage(list(), os::LVM_GETEDITCONTROL, 0, 0)); }
  // A point on the entry's row, on the screen.
  os::POINT entryPoint(int index) const {
    os::RECT r{};
    os::sendMessage(list(), os::LVM_GETITEMRECT, static_cast<os::WPARAM>(index), reinterpret_cast<os::LPARAM>(&r));
    os::POINT at{r.left + 24, (r.top + r.bottom) / 2};
    os::clientToScreen(list(), &at);
    return at;
  }
  // Holds the stylus on the entry's row; the keys go to the menu that opens.
  void holdOnEntry(int index, const std::vector<os::UINT>& keys) {
    const os::POINT at = entryPoint(index);
    bool menuShown = false;
    os::setIdleHook([&](long) {
      if (!menuShown) {
        menuShown = true;
        for (os::UINT key : keys) {
          os::keyDown(key);
          os::keyUp(key);
        }
      }
      return false;
    });
    screen_.play("hold " + std::to_string(at.x) + " " + std::to_string(at.y) + " 800");
    os::setIdleHook({});
    EXPECT_TRUE(menuShown) << "a menu waited for the keys";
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

int promptsAsked = 0;
bool acceptName(CString& name, const CString&, os::CWnd*) {
  ++promptsAsked;
  name = u"Reports";
  return true;
}
bool cancelName(CString&, const CString&, os::CWnd*) {
  ++promptsAsked;
  return false;
}

bool exists(const char16_t* path) { return os::getFileAttributes(path) != os::INVALID_FILE_ATTRIBUTES; }

// A new folder's name is edited in the list: Escape removes the folder
// again, a typed name is taken, a name left as it was is asked in the
// rename dialog; a folder that gets a name is entered.
TEST_F(FileDialogTest, NewFolderIsNamedInTheListOrRemoved) {
  COpenFileDlg* dialog = open(COpenFileDlg::Options());
  promptsAsked = 0;
  dialog->createFolder();
  ASSERT_TRUE(labelEdit()) << "the new name opens for editing";
  EXPECT_TRUE(exists(u"\\Data\\New Folder (3)")) << "New Folder and (2) exist";
  screen_.play("key ESCAPE");
  EXPECT_FALSE(exists(u"\\Data\\New Folder (3)"));
  EXPECT_EQ(dialog->currentFolder(), u"\\Data");
  EXPECT_TRUE(dialog->m_hWnd && os::isWindow(dialog->m_hWnd)) << "Escape ends the edit, not the dialog";

  dialog->createFolder();
  screen_.play("chars \"Site 4\"; key RETURN");
  EXPECT_EQ(dialog->currentFolder(), u"\\Data\\Site 4");
  EXPECT_FALSE(exists(u"\\Data\\New Folder (3)"));
  EXPECT_EQ(promptsAsked, 0);

  setRenamePrompt(&acceptName);
  dialog->createFolder();
  screen_.play("key RETURN");
  EXPECT_EQ(promptsAsked, 1) << "a name left as it was is asked";
  EXPECT_EQ(dialog->currentFolder(), u"\\Data\\Site 4\\Reports");
  setRenamePrompt(&cancelName);
  dialog->createFolder();
  screen_.play("key RETURN");
  EXPECT_FALSE(exists(u"\\Data\\Site 4\\Reports\\New Folder"));
  EXPECT_EQ(dialog->currentFolder(), u"\\Data\\Site 4\\Reports");
  // A tap on the name in the list asks for it in the rename dialog (whose
  // edit has the soft keyboard) rather than in a keyboard over the list.
  dialog->createFolder();
  os::sendMessage(dialog->m_hWnd, kMsgOpenKeyboardFor, 0, static_cast<os::LPARAM>(labelEdit()));
  EXPECT_EQ(promptsAsked, 3);
  EXPECT_FALSE(labelEdit());
  setRenamePrompt(nullptr);
}

// A press held on an entry opens the file list's menu (Open, Rename, a
// separator, Delete), chosen here with the keys; with two entries
// selected, Open and Rename are greyed and the list adds its selection
// commands.
TEST_F(FileDialogTest, AHeldPressOpensTheFileMenu) {
  COpenFileDlg* dialog = open(COpenFileDlg::Options());
  setRenamePrompt(&acceptName);
  holdOnEntry(2, {os::VK_DOWN, os::VK_RETURN});  // Open "Sub"
  EXPECT_EQ(dialog->currentFolder(), u"\\Data\\Sub");
  dialog->changeFolder(u"\\Data");
  holdOnEntry(2, {os::VK_DOWN, os::VK_DOWN, os::VK_RETURN});  // Rename "Sub"
  EXPECT_TRUE(exists(u"\\Data\\Reports"));
  EXPECT_FALSE(exists(u"\\Data\\Sub"));
  queueAnswer(IDYES);
  holdOnEntry(4, {os::VK_DOWN, os::VK_DOWN, os::VK_DOWN, os::VK_RETURN});  // Delete "b.txt"
  EXPECT_FALSE(exists(u"\\Data\\b.txt"));
  EXPECT_EQ(dialog->entries().size(), 4u);
  // A tap is no hold: it selects and opens nothing.
  const os::POINT row = entryPoint(3);
  screen_.play("tap " + std::to_string(row.x) + " " + std::to_string(row.y));
  EXPECT_EQ(dialog->currentFolder(), u"\\Data");
  EXPECT_EQ(utf8(CString(os::windowText(os::getDlgItem(dialog->m_hWnd, kFileDlgNameEdit)).c_str())), "a.txt");
  clearAnswers();
  setRenamePrompt(nullptr);
}

TEST_F(FileDialogTest, TheMenuOfSeveralEntriesOffersWhatAppliesToThem) {
  COpenFileDlg::Options options;
  options.multipleSelection = true;
  COpenFileDlg* dialog = open(options);
  for (int index : {3, 4}) {
    os::LVITEM state;
    state.stateMask = os::LVIS_SELECTED;
    state.state = os::LVIS_SELECTED;
    os::sendMessage(list(), os::LVM_SETITEMSTATE, static_cast<os::WPARAM>(index), reinterpret_cast<os::LPARAM>(&state));
  }
  promptsAsked = 0;
  setRenamePrompt(&acceptName);
  // Open and Rename are greyed: Return on them does nothing.
  holdOnEntry(4, {os::VK_DOWN, os::VK_RETURN, os::VK_DOWN, os::VK_RETURN, os::VK_ESCAPE});
  EXPECT_EQ(promptsAsked, 0);
  EXPECT_EQ(dialog->currentFolder(), u"\\Data");
  EXPECT_EQ(os::sendMessage(list(), os::LVM_GETSELECTEDCOUNT, 0, 0), 2) << "the hold kept the selection";
  // After Delete, the list's "Cancel Selection".
  holdOnEntry(4, {os::VK_DOWN, os::VK_DOWN, os::VK_DOWN, os::VK_DOWN, os::VK_RETURN});
  EXPECT_EQ(os::sendMessage(list(), os::LVM_GETSELECTEDCOUNT, 0, 0), 0);
  // Delete removes every selected entry.
  for (int index : {3, 4}) {
    os::LVITEM state;
    state.stateMask = os::LVIS_SELECTED;
    state.state = os::LVIS_SELECTED;
    os::sendMessage(list(), os::LVM_SETITEMSTATE, static_cast<os::WPARAM>(index), reinterpret_cast<os::LPARAM>(&state));
  }
  queueAnswer(IDYES);
  holdOnEntry(3, {os::VK_DOWN, os::VK_DOWN, os::VK_DOWN, os::VK_RETURN});
  EXPECT_FALSE(exists(u"\\Data\\a.txt"));
  EXPECT_FALSE(exists(u"\\Data\\b.txt"));
  EXPECT_EQ(dialog->entries().size(), 3u);
  clearAnswers();
  setRenamePrompt(nullptr);
}

// The places button's menu lists the device's storage card as the project
// folder, and its items change the folder.
TEST_F(FileDialogTest, PlacesOfferTheStorageCard) {
  ASSERT_TRUE(os::createDirectory(u"\\Storage Card"));
  COpenFileDlg* dialog = open(COpenFileDlg::Options());
  EXPECT_EQ(dialog->projectFolder(), u"/Storage Card");
  auto* places = dynamic_cast<CZetMenuButton*>(os::CWnd::FromHandlePermanent(os::getDlgItem(dialog->m_hWnd, kFileDlgPlaces)));
  ASSERT_NE(places, nullptr) << "places is a menu button";
  os::RECT button{};
  os::getWindowRect(places->m_hWnd, &button);
  // Default, Recent, -, the documents, the card, -, My Device, My Pictures.
  const struct {
    int downs;
    const char16_t* folder;
  } cases[] = {{4, u"\\Storage Card"}, {5, u"\\"}, {2, u"\\Data"}};
  for (const auto& c : cases) {
    bool shown = false;
    os::setIdleHook([&](long) {
      if (!shown) {
        shown = true;
        for (int i = 0; i < c.downs; ++i) os::keyDown(os::VK_DOWN), os::keyUp(os::VK_DOWN);
        os::keyDown(os::VK_RETURN);
        os::keyUp(os::VK_RETURN);
      }
      return false;
    });
    screen_.play("tap " + std::to_string((button.left + button.right) / 2) + " " +
                 std::to_string((button.top + button.bottom) / 2));
    os::setIdleHook({});
    EXPECT_TRUE(shown);
    EXPECT_EQ(dialog->currentFolder(), c.folder) << c.downs;
  }
}

// The list is the toolkit's: theme colours, and report columns as wide as
// their titles and texts, scrolled with bars when the list is narrower; the
// filter list opens as wide as its longest entry.
TEST_F(FileDialogTest, TheListFitsItsColumnsAndShowsBarsWhenNeeded) {
  for (int i = 0; i < 12; ++i)
    ASSERT_TRUE(os::createDirectory((u"\\Data\\Survey site number " + std::u16string(1, u'A' + i)).c_str()));
  COpenFileDlg::Options options;
  options.filter = u"Full backup files of the field application (*.7z)|";
  options.filterIndex = 1;  // the "All Files" the dialog adds
  COpenFileDlg* dialog = open(options);
  ASSERT_NE(dynamic_cast<CZetListCtrl*>(os::CWnd::FromHandlePermanent(list())), nullptr);
  EXPECT_EQ(static_cast<os::COLORREF>(os::sendMessage(list(), os::LVM_GETBKCOLOR, 0, 0)), getThemeColor(2));
  auto bars = [this] { return static_cast<os::DWORD>(os::getWindowLong(list(), os::GWL_STYLE)) & (os::WS_VSCROLL | os::WS_HSCROLL); };
  EXPECT_EQ(bars(), os::WS_VSCROLL) << "more rows than fit";
  dialog->toggleViewMode();
  EXPECT_EQ(bars(), os::WS_VSCROLL | os::WS_HSCROLL) << "four columns are wider than 240 pixels";
  auto textWidth = [this](const char16_t* text) {
    return static_cast<int>(os::sendMessage(list(), os::LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<os::LPARAM>(text)));
  };
  auto width = [this](int column) { return static_cast<int>(os::sendMessage(list(), os::LVM_GETCOLUMNWIDTH, column, 0)); };
  EXPECT_GT(width(0), textWidth(u"Survey site number A")) << "no name is cut";
  EXPECT_GT(width(1), textWidth(u"1024 Bytes"));
  EXPECT_GT(width(3), textWidth(u"11/30/24 12:05 PM"));
  os::COMBOBOXINFO combo;
  ASSERT_TRUE(os::getComboBoxInfo(os::getDlgItem(dialog->m_hWnd, kFileDlgFilterCombo), &combo));
  const int dropped = static_cast<int>(os::sendMessage(combo.hwndCombo, os::CB_GETDROPPEDWIDTH, 0, 0));
  os::RECT field{};
  os::getWindowRect(combo.hwndCombo, &field);
  EXPECT_GT(dropped, field.right - field.left) << "the long filter is read whole";
  EXPECT_LE(dropped, 240);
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

// The device's own folders stay whatever the user chooses in the list: the
// storages, the special folders, the temporary folder, the installers'
// data and the caller's own, with every folder above one of them. The user
// reads one line saying why; a folder of the user's still goes.
TEST_F(FileDialogTest, TheDevicesFoldersAreNeitherDeletedNorRenamed) {
  struct Recorder : core::MessageNotifier {
    std::vector<CString> shown;
    void showMessage(const CString& text) override { shown.push_back(text); }
  } recorder;
  core::setMessageNotifier(&recorder);
  for (const char16_t* folder : {u"\\Windows", u"\\Windows\\_KestraSuperInstaller", u"\\My Documents",
                                 u"\\Storage Card", u"\\Temp", u"\\Survey", u"\\Survey\\Records", u"\\Old jobs"})
    ASSERT_TRUE(os::createDirectory(folder) || os::getLastError() == os::ERROR_ALREADY_EXISTS);
  COpenFileDlg::Options options;
  // Given in another case and with the other separators, as a caller may.
  options.protectedFolders = {u"/survey/RECORDS/"};
  COpenFileDlg* dialog = open(options);
  setRenamePrompt(&acceptName);
  auto select = [&](const char16_t* name) {
    for (size_t i = 0; i < dialog->entries().size(); ++i) {
      if (dialog->entries()[i].name() == name) {
        dialog->selectEntry(static_cast<int>(i));
        return true;
      }
    }
    return false;
  };
  const struct {
    const char16_t* folder;
    const char16_t* name;
  } kept[] = {{u"\\", u"Windows"},      {u"\\Windows", u"_KestraSuperInstaller"}, {u"\\", u"My Documents"},
              {u"\\", u"Storage Card"}, {u"\\", u"Temp"},                      {u"\\", u"Survey"},
              {u"\\Survey", u"Records"}};
  for (const auto& c : kept) {
    const std::string name = utf8(c.name);
    dialog->changeFolder(c.folder);
    for (const bool rename : {false, true}) {
      ASSERT_TRUE(select(c.name)) << name;
      recorder.shown.clear();
      promptsAsked = 0;
      queueAnswer(IDYES);  // for a question that must not be asked
      rename ? dialog->renameSelected() : dialog->deleteSelected();
      EXPECT_TRUE(takeShownBoxes().empty()) << name << ": nothing is asked";
      clearAnswers();
      EXPECT_TRUE(exists(joinDevicePath(c.folder, c.name).c_str())) << name;
      EXPECT_EQ(promptsAsked, 0) << name << ": no new name is asked";
      ASSERT_EQ(recorder.shown.size(), 1u) << name;
      EXPECT_EQ(utf8(recorder.shown[0]),
                "\"" + name + "\" is a folder of the device and cannot be " + (rename ? "renamed." : "deleted."));
    }
  }
  // A folder of the user's beside them still goes.
  dialog->changeFolder(u"\\");
  ASSERT_TRUE(select(u"Old jobs"));
  dialog->renameSelected();
  EXPECT_TRUE(exists(u"\\Reports"));
  ASSERT_TRUE(select(u"Reports"));
  queueAnswer(IDYES);
  dialog->deleteSelected();
  EXPECT_FALSE(exists(u"\\Reports"));
  clearAnswers();
  setRenamePrompt(nullptr);
  core::setMessageNotifier(nullptr);
}

// The question before a deletion has No as its default: Return keeps the folder.
TEST_F(FileDialogTest, DeleteAsksWithNoAsTheDefault) {
  COpenFileDlg* dialog = open(COpenFileDlg::Options());
  dialog->selectEntry(2);  // Sub
  bool asked = false;
  os::setIdleHook([&](long) {
    if (!asked && os::getActiveWindow() != dialog->m_hWnd) {
      asked = true;
      os::keyDown(os::VK_RETURN);
      os::keyUp(os::VK_RETURN);
    }
    return false;
  });
  dialog->deleteSelected();
  os::setIdleHook({});
  EXPECT_TRUE(asked);
  EXPECT_TRUE(exists(u"\\Data\\Sub"));
  queueAnswer(IDYES);
  dialog->deleteSelected();
  const std::vector<ShownBox> shown = takeShownBoxes();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().style & 0xF0F, MB_DEFBUTTON2 | MB_YESNO);
  EXPECT_FALSE(exists(u"\\Data\\Sub")) << "Yes deletes";
  clearAnswers();
}

}  // namespace
}  // namespace zet::ui

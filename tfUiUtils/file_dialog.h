// The toolkit's own dialog for opening a file, saving a file and choosing a
// folder on the device: the current folder's entries (list or report view),
// a file-name edit, a filter combo, the folder's name and four toolbar
// buttons (places, up one level, new folder, view mode). Paths are device
// paths; names typed by the user never leave the current folder.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "os/cstring.h"
#include "os/ui/classlib/dialog.h"
#include "platform/device_folders.h"
#include "tfUiUtils/dlg_base.h"
#include "tfUiUtils/file_dialog_model.h"
#include "tfUiUtils/file_icon_cache.h"
#include "tfUiUtils/menus.h"
#include "tfUiUtils/multi_select_list.h"
#include "tfUiUtils/zet_button.h"

namespace zet::ui {

// Control ids of the templates.
constexpr int kFileDlgFolderLabel = 20077;
constexpr int kFileDlgList = 20094;
constexpr int kFileDlgFilterCombo = 20076;
constexpr int kFileDlgNameEdit = 20085;
constexpr int kFileDlgNameLabel = 20096;
constexpr int kFileDlgTypeLabel = 20111;
constexpr int kFileDlgRefresh = 20078;
constexpr int kFileDlgPlaces = 20000;
constexpr int kFileDlgViewMode = 20001;
constexpr int kFileDlgNewFolder = 20002;
constexpr int kFileDlgUp = 20003;
// Commands of the places menu and of the list.
constexpr int kPlaceDefault = 33715;
constexpr int kPlaceRecent = 33716;
constexpr int kPlaceMyDevice = 33717;
constexpr int kPlaceDocuments = 33718;
constexpr int kPlacePictures = 33719;
constexpr int kPlaceProject = 33720;
constexpr int kListDelete = 33700;
constexpr int kListOpen = 33701;
constexpr int kListRename = 33702;

// The dialog's templates by screen type {0, 3, 1, 2}.
constexpr uint32_t kFileDialogTemplates[4] = {13642, 29001, 13641, 13643};
// The template of the current screen type.
uint32_t fileDialogTemplateId();

// Asks the user for a new name of an entry; false when cancelled. The text
// input dialog answers it unless another prompt is installed (null puts the
// text input dialog back).
using RenamePrompt = bool (*)(CString& name, const CString& title, os::CWnd* parent);
void setRenamePrompt(RenamePrompt prompt);

class COpenFileDlg : public CDlgBase, private ListSorter {
 public:
  struct Options {
    bool openFile = true;
    bool chooseFolder = false;
    CString title;
    CString filter;
    int filterIndex = 0;
    CString initialFolder;
    CString defaultFolder;
    CString fileName;
    CString excludedNames;
    bool multipleSelection = false;
    bool confirmOverwrite = false;
    bool hideLockedDuplicates = true;
    // Folders the dialog keeps beside the device's own (the installer's
    // data): none of them, nor a folder holding one, is deleted or renamed.
    std::vector<CString> protectedFolders;
  };
  explicit COpenFileDlg(const Options& options, os::CWnd* parent = nullptr);
  ~COpenFileDlg() override;

  intptr_t DoModal() override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnScreenChanged() override;
  void OnDeferredInit() override;
  int OnEnterKey() override;
  int OnEscapeKey() override;

  // The current folder joined with the chosen name, in backslashes.
  CString GetPathName() const;
  // The chosen name; with multiple selection the names, each in double
  // quotes, separated by a blank.
  CString getChosenNames() const;

  // For the toolkit and its tests.
  const CString& currentFolder() const { return currentFolder_; }
  // The first storage card ("/" and its name), the places menu's project
  // folder; empty when the device has none.
  const CString& projectFolder() const { return projectFolder_; }
  const std::vector<FileDialogEntry>& entries() const { return entries_; }
  bool reportView() const { return reportView_; }
  int sortColumn() const { return sortColumn_; }
  bool sortAscending(int column) const { return ascending_[column & 3]; }
  const FileFilters& filters() const { return filters_; }
  // Lists the current folder again.
  void listCurrentFolder();
  // Changes the folder (a device path) and lists it.
  void changeFolder(const CString& folder);
  void toggleViewMode();
  void sortBy(int column);
  void selectEntry(int index);
  // Opens (enters a folder, or chooses a file), renames and deletes the
  // selected entries; creates a new folder.
  void openSelected();
  void renameSelected();
  void deleteSelected();
  // Makes a new folder and opens its name for editing in the list; the
  // name the edit ends with (below) decides whether it stays.
  void createFolder();
  void goToPlace(int command);
  // The end of an edit of the entry's name in the list: the name typed (null
  // when the edit was cancelled) renames the entry; a name left as it was is
  // asked in the rename dialog. A new folder that gets no name is removed
  // again, one that gets a name is entered.
  void labelEditEnded(int index, const char16_t* typed);

 protected:
  bool OnCommand(os::WPARAM wParam, os::LPARAM lParam) override;
  bool OnNotify(os::WPARAM wParam, os::LPARAM lParam, os::LRESULT* result) override;
  os::LRESULT WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override;

 private:
  // The folder's entries: the toolkit's list, with the file list's menu
  // (Open, Rename, Delete) on a held press.
  class FileList : public CZetListCtrl {
   public:
    explicit FileList(COpenFileDlg& dialog) : dialog_(dialog) {}

   protected:
    void fillContextMenu(os::HMENU menu) override;
    void onContextCommand(int command) override;

   private:
    COpenFileDlg& dialog_;
  };

  bool prepareSort(os::DWORD listStyle, int column, bool ascending, os::PFNLVCOMPARE* compare,
                   os::LPARAM* parameter) override;
  void sortEnded(int column, bool ascending) override;
  static int compareRows(os::LPARAM first, os::LPARAM second, os::LPARAM dialog);
  os::HWND item(int id) const { return os::getDlgItem(m_hWnd, id); }
  void setUpColumns();
  void setUpToolbar();
  void fitFilterList();
  void fillList();
  bool smallIcons() const;
  void fitColumns();
  void fitBelowSoftKeys();
  void installNameValidator();
  void updateFolderLabel();
  void onSelectionChanged();
  void showViewModeArt();
  // Hands the key to the name being edited in the list; false when none is.
  bool keyToLabelEdit(os::UINT key);
  int selectedIndex() const;
  std::vector<int> selectedIndexes() const;
  bool askName(CString& name, const char* title);
  // Tells the user why the entry stays when it is or holds a folder the
  // dialog keeps (`why` names it as {1}); true then.
  bool refuseKeptFolder(int index, const char* why);
  bool renameEntry(int index, const CString& newName);
  void showMessage(const CString& text);

  Options options_;
  FileList list_{*this};
  CZetMenuButton places_;
  CZetButton up_;
  CZetButton newFolder_;
  CZetButton viewMode_;
  FileIconCache icons_;
  os::HIMAGELIST sortArrows_ = nullptr;
  bool busyWithdrawn_ = false;
  CString projectFolder_;
  std::vector<FileDialogEntry> entries_;
  CString defaultFolder_;
  CString initialFolder_;
  CString currentFolder_;
  CString title_;
  FileFilters filters_;
  CString currentPattern_;
  std::vector<int> chosenIndexes_;
  std::vector<CString> excludedNames_;
  // The device's own folders and the caller's, which the dialog keeps.
  std::optional<platform::DeviceFolders> keptFolders_;
  int filterIndex_ = 0;
  int selected_ = -1;
  CString fileName_;
  int sortColumn_ = 0;
  bool ascending_[4] = {true, true, true, true};
  bool reportView_ = false;
  os::HFONT boldFont_ = nullptr;
  // The folder made by createFolder while its name is being edited.
  CString namingFolder_;
};

}  // namespace zet::ui

#include "tfUiUtils/file_dialog.h"

#include <algorithm>
#include <mutex>

#include "core/app_paths.h"
#include "core/format_text.h"
#include "core/fs/file_operations.h"
#include "core/log.h"
#include "core/message_hooks.h"
#include "core/path_text.h"
#include "core/text_utils.h"
#include "core/translation_table.h"
#include "os/device/files.h"
#include "os/device/storage_card.h"
#include "os/last_error.h"
#include "os/ui/controls/header.h"
#include "os/ui/controls/listview.h"
#include "os/ui/controls/menu.h"
#include "os/ui/core/paint.h"
#include "os/ui/dialog/resource_module.h"
#include "os/ui/gdi/gdi.h"
#include "platform/ce_platform_services.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/layout.h"
#include "tfUiUtils/list_header.h"
#include "tfUiUtils/menus.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/popup_menu.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/soft_key_bar.h"
#include "tfUiUtils/text_input_dlg.h"
#include "tfUiUtils/translatable_window.h"
#include "tfUiUtils/zet_edit.h"
#include "tfUiUtils/wait_cursor.h"

namespace zet::ui {

using namespace os;

namespace {

// From this dpi on the file list shows the large icons.
constexpr int kLargeIconDpi = 144;

// Kind of text check of a file name typed in save mode.
constexpr unsigned kFileNameTextKind = 18;
constexpr int kMaxFileNameLength = 260;
constexpr const char16_t* kLockedSuffix = u".Locked";
// The pictures folder the shell gives for its special folder 39.
constexpr const char16_t* kPicturesFolder = u"\\My Documents\\My Pictures";

constexpr ResourceTriple kPlacesBitmaps{13659, 15668, 13668};
constexpr ResourceTriple kUpBitmaps{13663, 15667, 13667};
constexpr ResourceTriple kNewFolderBitmaps{13662, 15666, 13666};
constexpr ResourceTriple kViewBitmaps{13661, 15665, 13665};
constexpr ResourceTriple kSortUpBitmaps{13717, 13719, 13721};
constexpr ResourceTriple kSortDownBitmaps{13718, 13720, 13722};

std::mutex promptLock;
// The text input dialog, unless a caller (a test) installs its own.
RenamePrompt renamePrompt = &askTextInput;

// Why a folder the dialog keeps stays.
constexpr const char* kCannotDelete = "\"{1}\" is a folder of the device and cannot be deleted.";
constexpr const char* kCannotRename = "\"{1}\" is a folder of the device and cannot be renamed.";

// Characters a name typed for an entry of the folder may not hold.
constexpr const char16_t* kNameForbidden = u":\\/<>\"?*|\t\r\n";

// The forbidden characters of a typed name, ".." when it climbs out of the
// folder; empty for a good name.
CString invalidNameCharacters(const CString& name) {
  CString found;
  for (int i = 0; i < name.GetLength(); ++i)
    if (CString(kNameForbidden).Find(name[i]) >= 0 && found.Find(name[i]) < 0) found.AppendChar(name[i]);
  if (name.Find(u"..") >= 0) found += found.IsEmpty() ? u".." : u" ..";
  return found;
}

// The file-name edit's frame shows a name that cannot be used (state 2).
class FileNameValidator : public EditValidator {
 public:
  int validate(const CString& text, CString& normalised) override {
    normalised = text;
    return invalidNameCharacters(text).IsEmpty() ? kEditValid : kEditHighlighted;
  }
};

FileNameValidator fileNameValidator;

CString getItemTextOf(HWND window) { return CString(windowText(window).c_str()); }

// The report-view glyph in the size of the toolbar's other art.
const char* reportGlyphName() {
  switch (getScreenType()) {
    case kScreenQvga:
      return "file_view_report16";
    case kScreenIc:
      return "file_view_report20";
    default:
      return "file_view_report18";
  }
}

CString translated(const char* key) { return core::translate(key); }

CString withArgument(const char* key, const CString& argument) {
  CString out;
  const CString text = translated(key);
  core::formatText(out, text.c_str(), 1, argument.c_str());
  return out;
}

CString existingFolderOr(const CString& folder, const CString& fallback) {
  if (!folder.IsEmpty() && core::folderExists(normaliseDevicePath(folder))) return normaliseDevicePath(folder);
  return normaliseDevicePath(fallback);
}

void setListItemText(HWND list, int index, int column, const CString& text) {
  LVITEM item;
  item.iSubItem = column;
  item.pszText = const_cast<char16_t*>(text.c_str());
  sendMessage(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// The places menu's project folder: the first storage card the note
// project library finds (a folder, as every card is), as "/" and its name.
CString findProjectFolder() {
  FindData card;
  Handle search = findFirstFlashCard(&card);
  if (search == INVALID_HANDLE_VALUE) return CString();
  findClose(search);
  return CString(u"/") + card.fileName;
}

DialogIdRecord fileDialogRecord() {
  return makeDialogIdRecord(kFileDialogTemplates[0], kFileDialogTemplates[1], kFileDialogTemplates[2],
                            kFileDialogTemplates[3]);
}

}  // namespace

uint32_t fileDialogTemplateId() { return dialogIdForScreen(fileDialogRecord()); }

void setRenamePrompt(RenamePrompt prompt) {
  std::lock_guard<std::mutex> hold(promptLock);
  renamePrompt = prompt ? prompt : &askTextInput;
}

COpenFileDlg::COpenFileDlg(const Options& options, CWnd* parent)
    : CDlgBase(fileDialogRecord(), parent),
      options_(options) {
  // The templates are the toolkit's, whichever module the caller uses.
  m_hResource = toolkitModule();
  // OK on the left soft key, Cancel on the right, no menu key.
  setOkSoftKey();
  setCancelOnRightKey();
  disableMenuSoftKey();
  // The indicator would cover the dialog while the user browses; a request
  // that stood is given back when the dialog goes, and only such a one.
  busyWithdrawn_ = CWaitCursor::withdrawRequest();
  title_ = options.title;
  if (title_.IsEmpty())
    title_ = translated(options.chooseFolder ? "Open Folder" : options.openFile ? "Open File" : "Save File");
  filterIndex_ = options.filter.IsEmpty() ? 0 : options.filterIndex;
  filters_ = parseFileFilters(options.filter.IsEmpty() ? translated("Text Files (*.txt)|") : options.filter,
                              options.chooseFolder, &filterIndex_);
  currentPattern_ = filters_.patterns.empty() ? CString(u"*.*") : filters_.patterns[filterIndex_];
  int position = 0;
  for (;;) {
    CString name = options.excludedNames.Tokenize(u"|", position);
    if (position < 0) break;
    name.Trim();
    if (!name.IsEmpty()) excludedNames_.push_back(name);
  }
  defaultFolder_ = existingFolderOr(options.defaultFolder, core::getFileDialogFolder());
  initialFolder_ = existingFolderOr(options.initialFolder, defaultFolder_);
  currentFolder_ = initialFolder_;
  fileName_ = options.fileName;
  projectFolder_ = findProjectFolder();
  // The dialog browses this device: its own folders are the ones it keeps,
  // with the installers' data.
  platform::CePlatformServices device;
  keptFolders_.emplace(device);
  CString installers;
  device.getInstallerFolder(installers);
  keptFolders_->add(installers);
  for (const CString& folder : options.protectedFolders) keptFolders_->add(folder);
}

COpenFileDlg::~COpenFileDlg() {
  if (sortArrows_) imageListDestroy(sortArrows_);
  CWaitCursor::restoreRequest(busyWithdrawn_);
}

intptr_t COpenFileDlg::DoModal() {
  // Not ToolkitResourceScope: without the toolkit's module the dialog runs
  // with no default module rather than the caller's.
  const HINSTANCE previous = defaultResourceModule();
  setDefaultResourceModule(toolkitModule());
  const intptr_t result = CDlgBase::DoModal();
  setDefaultResourceModule(previous);
  return result;
}

bool COpenFileDlg::OnInitDialog() {
  CDlgBase::OnInitDialog();
  CDlgBase::SetWindowText(title_);
  if (options_.chooseFolder)
    for (int id : {kFileDlgNameLabel, kFileDlgFilterCombo, kFileDlgTypeLabel, kFileDlgNameEdit})
      showWindow(item(id), SW_HIDE);

  HWND list = item(kFileDlgList);
  DWORD style = static_cast<DWORD>(getWindowLong(list, GWL_STYLE));
  style = (style & ~(LVS_TYPEMASK | LVS_SINGLESEL)) | LVS_LIST | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS;
  if (!options_.multipleSelection) style |= LVS_SINGLESEL;
  setWindowLong(list, GWL_STYLE, static_cast<LPARAM>(style));
  sendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  list_.sorter = this;
  // The measured widths keep their margins; no more room is spent between
  // the columns of a small screen.
  list_.columnPadding = 0;
  list_.SubclassWindow(list);
  icons_.setList(list);
  setUpColumns();
  setUpToolbar();

  boldFont_ = getBoldFont();
  for (int id : {kFileDlgFolderLabel, kFileDlgNameEdit})
    sendMessage(item(id), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), 0);

  HWND combo = item(kFileDlgFilterCombo);
  for (size_t i = 0; i < filters_.descriptions.size(); ++i)
    sendMessage(combo, CB_ADDSTRING, 0,
                reinterpret_cast<LPARAM>(filterComboText(filters_.descriptions[i], filters_.patterns[i]).c_str()));
  sendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(filterIndex_), 0);
  fitFilterList();
  setWindowText(item(kFileDlgNameEdit), fileName_.c_str());
  installNameValidator();

  fitBelowSoftKeys();
  listCurrentFolder();
  setFocus(item(kFileDlgNameEdit));
  return false;
}

// The edit becomes the toolkit's edit when the dialog base wraps its
// controls, which may come after initialisation.
void COpenFileDlg::installNameValidator() {
  if (options_.multipleSelection) return;
  auto* edit = dynamic_cast<CZetEdit*>(CWnd::FromHandlePermanent(item(kFileDlgNameEdit)));
  if (!edit || edit->getValidator() == &fileNameValidator) return;
  edit->setValidator(&fileNameValidator);
  // The frame shows the new state at once.
  edit->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void COpenFileDlg::OnDeferredInit() {
  CDlgBase::OnDeferredInit();
  installNameValidator();
}

void COpenFileDlg::OnScreenChanged() {
  // The entry chosen before the turn stays chosen.
  const int keep = selectedIndex();
  CDlgBase::OnScreenChanged();
  fitBelowSoftKeys();
  if (!m_hWnd) return;
  fillList();
  if (keep >= 0) selectEntry(keep);
}

// The soft-key bar is as high in pixels on every screen of a type, the
// template's rows are in dialog units: the toolbar and the list's top are
// moved to sit just below the bar, the name and type rows to the bottom of
// the dialog and the right edges to its right, the list taking what is left.
void COpenFileDlg::fitBelowSoftKeys() {
  constexpr int kGap = 4;
  RECT client{};
  getClientRect(m_hWnd, &client);
  const RECT toolbar = rectInClient(m_hWnd, item(kFileDlgPlaces));
  const RECT lastRow = rectInClient(m_hWnd, item(kFileDlgFilterCombo));
  const RECT nameEdit = rectInClient(m_hWnd, item(kFileDlgNameEdit));
  const int down = softKeyBarHeight() + kGap - toolbar.top;
  // A combo's rectangle includes its list: its row ends with the name edit's height.
  const int rowBottom = lastRow.top + (nameEdit.bottom - nameEdit.top);
  const int up = options_.chooseFolder ? 0 : client.bottom - kGap - rowBottom;
  const int right = client.right - kGap;
  auto place = [this](int id, int dy, int dHeight, int newRight) {
    RECT r = rectInClient(m_hWnd, item(id));
    const int width = newRight > 0 ? newRight - r.left : r.right - r.left;
    moveWindow(item(id), r.left, r.top + dy, width, r.bottom - r.top + dHeight, true);
  };
  for (int id : {kFileDlgPlaces, kFileDlgUp, kFileDlgNewFolder, kFileDlgViewMode, kFileDlgRefresh})
    place(id, down, 0, 0);
  place(kFileDlgFolderLabel, down, 0, right);
  for (int id : {kFileDlgNameLabel, kFileDlgTypeLabel}) place(id, up, 0, 0);
  for (int id : {kFileDlgNameEdit, kFileDlgFilterCombo}) place(id, up, 0, right);
  const int listBottomGain =
      options_.chooseFolder ? client.bottom - kGap - rectInClient(m_hWnd, item(kFileDlgList)).bottom : up;
  place(kFileDlgList, down, listBottomGain - down, right);
}

void COpenFileDlg::setUpColumns() {
  HWND list = item(kFileDlgList);
  RECT r{};
  getClientRect(list, &r);
  const int width = r.right - r.left;
  struct Column {
    const char* title;
    int format;
    int percent;
  } const columns[] = {{"Name", LVCFMT_LEFT, 44}, {"Size", LVCFMT_RIGHT, 22}, {"Type", LVCFMT_LEFT, 24},
                       {"Modified", LVCFMT_LEFT, 50}};
  for (int i = 0; i < 4; ++i) {
    CString title = translated(columns[i].title);
    LVCOLUMN column;
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = columns[i].format;
    column.cx = std::max(width * columns[i].percent / 100, 40);
    column.pszText = const_cast<char16_t*>(title.c_str());
    column.iSubItem = i;
    sendMessage(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  // The arrow of the sort column, scaled into one cell each.
  HINSTANCE module = toolkitModule();
  HBITMAP up = loadBitmap(module, static_cast<int>(selectByScreenType(kSortUpBitmaps)));
  HBITMAP down = loadBitmap(module, static_cast<int>(selectByScreenType(kSortDownBitmaps)));
  BITMAP info{};
  if (up && getObject(up, sizeof(info), &info)) {
    sortArrows_ = imageListCreate(info.bmWidth, info.bmHeight, ILC_COLOR32, 2, 32);
    imageListAdd(sortArrows_, up, nullptr);
    if (down) imageListAdd(sortArrows_, down, nullptr);
    sendMessage(static_cast<HWND>(sendMessage(list, LVM_GETHEADER, 0, 0)), HDM_SETIMAGELIST, 0,
                reinterpret_cast<LPARAM>(sortArrows_));
  }
  if (up) deleteObject(up);
  if (down) deleteObject(down);
  // The list shows the arrow of the order the entries are listed in.
  list_.sortByColumn(sortColumn_, ascending_[sortColumn_] ? kSortAscending : kSortDescending);
}

// Places is a menu button; up, new folder and view mode are the toolkit's
// buttons, each showing its art.
void COpenFileDlg::setUpToolbar() {
  places_.SubclassDlgItem(kFileDlgPlaces, this);
  up_.SubclassDlgItem(kFileDlgUp, this);
  newFolder_.SubclassDlgItem(kFileDlgNewFolder, this);
  viewMode_.SubclassDlgItem(kFileDlgViewMode, this);
  const HINSTANCE module = toolkitModule();
  const std::pair<CZetButton*, ResourceTriple> art[] = {
      {&places_, kPlacesBitmaps}, {&up_, kUpBitmaps}, {&newFolder_, kNewFolderBitmaps}};
  for (const auto& [button, bitmaps] : art) {
    button->setImageMode(kImageOnly);
    button->setBitmapHandle(forScreenDensity(loadToolkitBitmap(module, static_cast<int>(selectByScreenType(bitmaps)))));
  }
  viewMode_.setImageMode(kImageOnly);
  showViewModeArt();
  places_.appendMenuItem(kPlaceDefault, translated("Default"));
  places_.appendMenuItem(kPlaceRecent, translated("Recent"));
  places_.appendMenuSeparator();
  places_.appendMenuItem(kPlaceDocuments, translated("Tarven Documents"));
  if (!projectFolder_.IsEmpty()) {
    places_.appendMenuItem(kPlaceProject, core::removeTrailingSeparator(projectFolder_));
    places_.appendMenuSeparator();
  }
  places_.appendMenuItem(kPlaceMyDevice, translated("My Device"));
  places_.appendMenuItem(kPlacePictures, translated("My Pictures"));
}

// The view button shows the mode it switches to.
void COpenFileDlg::showViewModeArt() {
  const HINSTANCE module = toolkitModule();
  if (reportView_) {
    viewMode_.setBitmapHandle(forScreenDensity(loadToolkitBitmap(module, static_cast<int>(selectByScreenType(kViewBitmaps)))));
  } else {
    viewMode_.setBitmapHandle(forScreenDensity(loadBitmap(module, reportGlyphName())));
  }
}

// The filter list opens as wide as its longest entry, within the dialog.
void COpenFileDlg::fitFilterList() {
  COMBOBOXINFO info;
  if (!getComboBoxInfo(item(kFileDlgFilterCombo), &info) || !info.hwndList) return;
  CListBox box;
  if (!box.Attach(info.hwndList)) return;
  fitListBoxExtent(&box);
  const int extent = static_cast<int>(box.SendMessage(LB_GETHORIZONTALEXTENT));
  box.Detach();
  RECT client{};
  getClientRect(m_hWnd, &client);
  sendMessage(item(kFileDlgFilterCombo), CB_SETDROPPEDWIDTH, static_cast<WPARAM>(std::min<int>(extent, client.right)),
              0);
}

void COpenFileDlg::listCurrentFolder() {
  ListingOptions listing;
  listing.pattern = currentPattern_;
  listing.choosingFolder = options_.chooseFolder;
  listing.hideLockedDuplicates = options_.hideLockedDuplicates;
  listing.excludedNames = excludedNames_;
  entries_ = listFolder(currentFolder_, listing);
  const bool small = smallIcons();
  for (FileDialogEntry& entry : entries_)
    entry.iconIndex = icons_.iconIndexFor(joinDevicePath(currentFolder_, entry.name()), entry.find.attributes,
                                          listedTypeName(currentFolder_, entry), small);
  sortEntries(entries_, sortColumn_, ascending_[sortColumn_]);
  selected_ = -1;
  chosenIndexes_.clear();
  if (m_hWnd) {
    fillList();
    updateFolderLabel();
    enableWindow(item(kFileDlgUp), currentFolder_ != u"\\");
  }
}

// The icons follow the screen's density, as the text does: the large ones
// on a screen of twice the usual dpi (the rows grow to hold them).
bool COpenFileDlg::smallIcons() const { return getLogicalDpi().y < kLargeIconDpi; }

void COpenFileDlg::fillList() {
  HWND list = item(kFileDlgList);
  sendMessage(list, WM_SETREDRAW, 0, 0);
  sendMessage(list, LVM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const FileDialogEntry& entry = entries_[i];
    const CString name = entry.name();
    LVITEM row;
    row.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    row.iItem = static_cast<int>(i);
    row.pszText = const_cast<char16_t*>(name.c_str());
    row.iImage = entry.iconIndex;
    row.lParam = static_cast<LPARAM>(i);
    const int index = static_cast<int>(sendMessage(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row)));
    setListItemText(list, index, 1, formatEntrySize(entry));
    setListItemText(list, index, 2, CString(entry.typeName));
    setListItemText(list, index, 3, formatEntryTime(entry.find.lastWriteTime));
  }
  sendMessage(list, WM_SETREDRAW, 1, 0);
  fitColumns();
  invalidateRect(list, nullptr, true);
}

// Each column of the report as wide as its title and its widest text, the
// last one taking what room is left; wider than the list, they scroll.
void COpenFileDlg::fitColumns() {
  if (!reportView_) return;
  for (int column = 0; column < 4; ++column) list_.setMinColumnWidth(column, list_.header().titleWidth(column));
  list_.autoSizeAllColumns(kAutoMeasureRows | kAutoGrow, -1, -1);
}

void COpenFileDlg::updateFolderLabel() {
  HWND label = item(kFileDlgFolderLabel);
  setWindowText(label, compactPathForLabel(label, currentFolder_).c_str());
}

void COpenFileDlg::changeFolder(const CString& folder) {
  currentFolder_ = normaliseDevicePath(folder);
  listCurrentFolder();
}

void COpenFileDlg::toggleViewMode() {
  const int keep = selectedIndex();
  reportView_ = !reportView_;
  HWND list = item(kFileDlgList);
  DWORD style = static_cast<DWORD>(getWindowLong(list, GWL_STYLE)) & ~(LVS_TYPEMASK | LVS_NOCOLUMNHEADER);
  style |= reportView_ ? LVS_REPORT : (LVS_LIST | LVS_NOCOLUMNHEADER);
  setWindowLong(list, GWL_STYLE, static_cast<LPARAM>(style));
  const WPARAM font = reportView_ ? reinterpret_cast<WPARAM>(boldFont_) : static_cast<WPARAM>(sendMessage(m_hWnd, WM_GETFONT, 0, 0));
  sendMessage(list, WM_SETFONT, font, 0);
  showViewModeArt();
  fillList();
  if (keep >= 0) selectEntry(keep);
}

// As a tap on the column's title: the sort column again reverses its order.
void COpenFileDlg::sortBy(int column) {
  if (column < 0 || column > 3) return;
  if (m_hWnd) {
    list_.sortByColumn(column, kSortToggle);
    return;
  }
  if (column == sortColumn_) ascending_[column] = !ascending_[column];
  sortColumn_ = column;
  sortEntries(entries_, sortColumn_, ascending_[sortColumn_]);
}

bool COpenFileDlg::prepareSort(DWORD, int column, bool ascending, PFNLVCOMPARE* compare, LPARAM* parameter) {
  if (column < 0 || column > 3) return false;
  sortColumn_ = column;
  ascending_[column] = ascending;
  *compare = &COpenFileDlg::compareRows;
  *parameter = reinterpret_cast<LPARAM>(this);
  return true;
}

// Rows hold the index of their entry.
int COpenFileDlg::compareRows(LPARAM first, LPARAM second, LPARAM dialog) {
  const auto* self = reinterpret_cast<const COpenFileDlg*>(dialog);
  const auto& entries = self->entries_;
  if (first < 0 || second < 0 || first >= static_cast<LPARAM>(entries.size()) ||
      second >= static_cast<LPARAM>(entries.size()))
    return 0;
  const bool ascending = self->ascending_[self->sortColumn_];
  if (entryComesBefore(entries[first], entries[second], self->sortColumn_, ascending)) return -1;
  return entryComesBefore(entries[second], entries[first], self->sortColumn_, ascending) ? 1 : 0;
}

// The entries take the rows' new order, so that a row's index is its entry's.
void COpenFileDlg::sortEnded(int, bool) {
  HWND list = item(kFileDlgList);
  std::vector<FileDialogEntry> sorted;
  sorted.reserve(entries_.size());
  LVITEM data;
  data.mask = LVIF_PARAM;
  for (data.iItem = 0; data.iItem < static_cast<int>(entries_.size()); ++data.iItem) {
    if (!sendMessage(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)) || data.lParam < 0 ||
        data.lParam >= static_cast<LPARAM>(entries_.size()))
      return;
    sorted.push_back(entries_[static_cast<size_t>(data.lParam)]);
  }
  for (data.iItem = 0; data.iItem < static_cast<int>(sorted.size()); ++data.iItem) {
    data.lParam = data.iItem;
    sendMessage(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  }
  entries_.swap(sorted);
  selected_ = selectedIndex();
  if (selected_ >= 0) sendMessage(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(selected_), 0);
}

void COpenFileDlg::selectEntry(int index) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return;
  HWND list = item(kFileDlgList);
  LVITEM state;
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  sendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
  sendMessage(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), 0);
  selected_ = index;
}

int COpenFileDlg::selectedIndex() const {
  if (!m_hWnd) return selected_;
  return static_cast<int>(sendMessage(item(kFileDlgList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::vector<int> COpenFileDlg::selectedIndexes() const {
  std::vector<int> indexes;
  HWND list = item(kFileDlgList);
  int index = -1;
  while ((index = static_cast<int>(sendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(index), LVNI_SELECTED))) >=
         0)
    indexes.push_back(index);
  return indexes;
}

void COpenFileDlg::onSelectionChanged() {
  selected_ = selectedIndex();
  if (!options_.multipleSelection) {
    if (selected_ >= 0 && !entries_[selected_].isFolder())
      setWindowText(item(kFileDlgNameEdit), entries_[selected_].name().c_str());
    return;
  }
  chosenIndexes_ = selectedIndexes();
  CString names;
  for (int index : chosenIndexes_) {
    if (entries_[index].isFolder()) continue;
    if (!names.IsEmpty()) names += u" ";
    names += u"\"" + entries_[index].name() + u"\"";
  }
  setWindowText(item(kFileDlgNameEdit), names.c_str());
}

void COpenFileDlg::openSelected() {
  const int index = selectedIndex();
  if (index < 0) return;
  if (entries_[index].isFolder()) {
    changeFolder(joinDevicePath(currentFolder_, entries_[index].name()));
    return;
  }
  if (!options_.chooseFolder) OnOK();
}

void COpenFileDlg::showMessage(const CString& text) { core::getMessageNotifier()->showMessage(text); }

bool COpenFileDlg::refuseKeptFolder(int index, const char* why) {
  const CString path = joinDevicePath(currentFolder_, entries_[index].name());
  const CString kept = keptFolders_->keptIn(path);
  if (kept.IsEmpty()) return false;
  core::logWide(u"OpenFileDlg.Keeps %ls, which holds %ls", path.c_str(), kept.c_str());
  showMessage(withArgument(why, entries_[index].name()));
  return true;
}

bool COpenFileDlg::renameEntry(int index, const CString& newName) {
  const CString oldName = entries_[index].name();
  if (refuseKeptFolder(index, kCannotRename)) return false;
  if (newName.IsEmpty()) {
    showMessage(translated("You should type a filename."));
    return false;
  }
  if (newName == oldName) return true;
  const CString invalid = invalidNameCharacters(newName);
  if (!invalid.IsEmpty() || !isAcceptableEntryName(newName)) {
    showMessage(withArgument("File name contains invalid characters {1}", invalid.IsEmpty() ? CString(u"..") : invalid));
    return false;
  }
  if (!moveFile(joinDevicePath(currentFolder_, oldName).c_str(), joinDevicePath(currentFolder_, newName).c_str())) {
    showMessage(translated("Cannot rename folder."));
    return false;
  }
  std::fill(std::begin(entries_[index].find.fileName), std::end(entries_[index].find.fileName), u'\0');
  std::copy(newName.c_str(), newName.c_str() + std::min<int>(newName.GetLength(), MAX_PATH - 1),
            entries_[index].find.fileName);
  setListItemText(item(kFileDlgList), index, 0, newName);
  return true;
}

bool COpenFileDlg::askName(CString& name, const char* title) {
  RenamePrompt prompt;
  {
    std::lock_guard<std::mutex> hold(promptLock);
    prompt = renamePrompt;
  }
  if (!prompt || !prompt(name, translated(title), this)) return false;
  name.Trim();
  return true;
}

void COpenFileDlg::renameSelected() {
  const int index = selectedIndex();
  if (index < 0 || refuseKeptFolder(index, kCannotRename)) return;
  CString name = entries_[index].name();
  if (askName(name, "Rename")) renameEntry(index, name);
}

void COpenFileDlg::deleteSelected() {
  const std::vector<int> indexes = selectedIndexes();
  if (indexes.empty()) return;
  // Nothing goes when one of the entries is kept: the user chose them together.
  for (int index : indexes) {
    if (refuseKeptFolder(index, kCannotDelete)) return;
  }
  const CString question = indexes.size() == 1 ? withArgument("Delete \"{1}\"?", entries_[indexes[0]].name())
                                               : translated("Delete the selected items?");
  // No is the default: a deletion is never a key press away.
  if (showMessageBoxToTopDialog(question, translated("Confirm"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  for (int index : indexes) {
    const CString path = joinDevicePath(currentFolder_, entries_[index].name());
    const bool removed = entries_[index].isFolder() ? core::deleteFolder(path) : deleteFile(path.c_str());
    if (!removed) core::logWide(u"OpenFileDlg.Cannot delete %ls", path.c_str());
  }
  listCurrentFolder();
}

void COpenFileDlg::createFolder() {
  CString base = translated("New Folder");
  if (!options_.openFile && !options_.chooseFolder) {
    CString typed = getItemTextOf(item(kFileDlgNameEdit));
    typed.Trim();
    if (!typed.IsEmpty()) base = typed;
  }
  const CString created = createNewFolder(currentFolder_, base);
  if (created.IsEmpty()) {
    showMessage(translated("Cannot create new folder."));
    return;
  }
  listCurrentFolder();
  int index = -1;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name() == created) index = static_cast<int>(i);
  if (index < 0) return;
  selectEntry(index);
  namingFolder_ = created;
  if (sendMessage(item(kFileDlgList), LVM_EDITLABELW, static_cast<WPARAM>(index), 0)) return;
  labelEditEnded(index, created.c_str());
}

void COpenFileDlg::labelEditEnded(int index, const char16_t* typed) {
  const CString naming = namingFolder_;
  namingFolder_.Empty();
  if (index < 0 || index >= static_cast<int>(entries_.size())) return;
  const bool isNew = !naming.IsEmpty() && entries_[index].name() == naming;
  CString name(typed ? typed : u"");
  name.Trim();
  bool named = typed != nullptr;
  if (named && name == entries_[index].name()) named = askName(name, isNew ? "New Folder" : "Rename");
  if (named && renameEntry(index, name)) {
    if (isNew) changeFolder(joinDevicePath(currentFolder_, entries_[index].name()));
    return;
  }
  if (!isNew) return;
  removeDirectory(joinDevicePath(currentFolder_, naming).c_str());
  listCurrentFolder();
}

void COpenFileDlg::goToPlace(int command) {
  switch (command) {
    case kPlaceDefault:
      changeFolder(defaultFolder_);
      break;
    case kPlaceRecent:
      changeFolder(initialFolder_);
      break;
    case kPlaceDocuments:
      changeFolder(core::getFileDialogFolder());
      break;
    case kPlaceProject:
      if (!projectFolder_.IsEmpty()) changeFolder(projectFolder_);
      break;
    case kPlaceMyDevice:
      changeFolder(u"\\");
      break;
    case kPlacePictures:
      changeFolder(kPicturesFolder);
      break;
    default:
      break;
  }
}

// The file list's menu, in the user's language; one entry at a time can be
// opened or renamed.
void COpenFileDlg::FileList::fillContextMenu(HMENU menu) {
  const int selected = static_cast<int>(SendMessage(LVM_GETSELECTEDCOUNT));
  if (selected == 0) return;
  HMENU resource = loadToolkitMenu(kFileListMenuId);
  HMENU items = resource ? getSubMenu(resource, 0) : nullptr;
  if (items) translateMenu(items);
  for (int position = 0; items && position < getMenuItemCount(items); ++position) {
    char16_t text[256] = {};
    MENUITEMINFO info;
    info.fMask = MIIM_TYPE | MIIM_ID;
    info.dwTypeData = text;
    info.cch = 256;
    if (!getMenuItemInfo(items, static_cast<UINT>(position), true, &info)) continue;
    if (info.fType & MF_SEPARATOR) {
      appendMenu(menu, MF_SEPARATOR, kSeparatorId - static_cast<UINT>(position), nullptr);
      continue;
    }
    const bool oneEntryOnly = info.wID == kListOpen || info.wID == kListRename;
    appendMenu(menu, MF_STRING | (selected > 1 && oneEntryOnly ? MF_GRAYED : 0), info.wID, text);
  }
  if (resource) destroyMenu(resource);
}

void COpenFileDlg::FileList::onContextCommand(int command) {
  dialog_.SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
}

void COpenFileDlg::OnOK() {
  CString typed = getItemTextOf(item(kFileDlgNameEdit));
  typed.Trim();
  if (!options_.chooseFolder && !options_.multipleSelection) {
    if (selectedIndex() < 0 && typed.IsEmpty()) {
      showMessage(translated("No file was selected"));
      return;
    }
    // A typed name names an entry of this folder, never a path out of it.
    const CString invalid = invalidNameCharacters(typed);
    if (!invalid.IsEmpty() || (!typed.IsEmpty() && !isAcceptableEntryName(typed))) {
      showMessage(withArgument("File name contains invalid characters {1}", invalid.IsEmpty() ? CString(u"..") : invalid));
      return;
    }
    const CString path = joinDevicePath(currentFolder_, typed);
    if (options_.openFile) {
      if (!core::pathExists(path) && !core::pathExists(path + kLockedSuffix)) {
        showMessage(translated("There is no such file"));
        return;
      }
    } else {
      if (!core::isAcceptableText(typed, kMaxFileNameLength, kFileNameTextKind)) {
        core::logWide(u"OpenFileDlg.Bad filename %ls", typed.c_str());
        showMessage(withArgument("Cannot create file.\r\nPlease, don't use symbols {1}",
                                 core::forbiddenCharacters(kFileNameTextKind)));
        return;
      }
      if (options_.confirmOverwrite && core::pathExists(path) &&
          showMessageBoxToTopDialog(translated("This file already exists. Rewrite?"), translated("Confirm"),
                                    MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    }
  }
  fileName_ = options_.chooseFolder ? CString() : typed;
  if (options_.multipleSelection) chosenIndexes_ = selectedIndexes();
  CDlgBase::OnOK();
}

void COpenFileDlg::OnCancel() {
  entries_.clear();
  CDlgBase::OnCancel();
}

CString COpenFileDlg::GetPathName() const {
  CString path = fileName_.IsEmpty() ? normaliseDevicePath(currentFolder_) : joinDevicePath(currentFolder_, fileName_);
  path.Replace(u'/', u'\\');
  return path;
}

CString COpenFileDlg::getChosenNames() const {
  if (!options_.multipleSelection) return fileName_;
  CString names;
  for (int index : chosenIndexes_) {
    if (index < 0 || index >= static_cast<int>(entries_.size()) || entries_[index].isFolder()) continue;
    if (!names.IsEmpty()) names += u" ";
    names += u"\"" + entries_[index].name() + u"\"";
  }
  return names;
}

bool COpenFileDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  switch (id) {
    case kFileDlgUp:
      changeFolder(parentDevicePath(currentFolder_));
      return true;
    case kFileDlgNewFolder:
      createFolder();
      return true;
    case kFileDlgViewMode:
      toggleViewMode();
      return true;
    case kFileDlgRefresh:
      listCurrentFolder();
      return true;
    case kListOpen:
      openSelected();
      return true;
    case kListRename:
      renameSelected();
      return true;
    case kListDelete:
      deleteSelected();
      return true;
    case kFileDlgFilterCombo:
      if (code == CBN_SELCHANGE) {
        const int index = static_cast<int>(sendMessage(item(kFileDlgFilterCombo), CB_GETCURSEL, 0, 0));
        if (index >= 0 && index < static_cast<int>(filters_.patterns.size())) {
          filterIndex_ = index;
          currentPattern_ = filters_.patterns[index];
          listCurrentFolder();
        }
        return true;
      }
      break;
    default:
      if (id >= kPlaceDefault && id <= kPlaceProject) {
        goToPlace(id);
        return true;
      }
      break;
  }
  return CDlgBase::OnCommand(wParam, lParam);
}

bool COpenFileDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header || static_cast<int>(wParam) != kFileDlgList) return CDlgBase::OnNotify(wParam, lParam, result);
  switch (header->code) {
    case LVN_ITEMCHANGED: {
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
      if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
        onSelectionChanged();
      return true;
    }
    case NM_DBLCLK:
      openSelected();
      return true;
    case LVN_ENDLABELEDITW: {
      const auto* edited = reinterpret_cast<const NMLVDISPINFO*>(lParam);
      labelEditEnded(edited->item.iItem, edited->item.pszText);
      // The row is renamed (or the folder listed again) by the dialog itself.
      *result = 0;
      return true;
    }
    default:
      break;
  }
  return CDlgBase::OnNotify(wParam, lParam, result);
}

// Return and Escape end the name being edited in the list (kept or
// dropped), not the dialog.
bool COpenFileDlg::keyToLabelEdit(UINT key) {
  const auto edit = static_cast<HWND>(sendMessage(item(kFileDlgList), LVM_GETEDITCONTROL, 0, 0));
  if (!edit) return false;
  sendMessage(edit, WM_KEYDOWN, key, 0);
  return true;
}

int COpenFileDlg::OnEnterKey() { return keyToLabelEdit(VK_RETURN) ? 1 : CDlgBase::OnEnterKey(); }

int COpenFileDlg::OnEscapeKey() { return keyToLabelEdit(VK_ESCAPE) ? 1 : CDlgBase::OnEscapeKey(); }

LRESULT COpenFileDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A tap on the name edited in the list: the name is typed in the rename
  // dialog, whose edit the soft keyboard serves, rather than in a keyboard
  // over an edit that closes when the keyboard takes the focus.
  if (message == kMsgOpenKeyboardFor && getParent(static_cast<HWND>(lParam)) == item(kFileDlgList)) {
    setFocus(item(kFileDlgList));
    return 0;
  }
  return CDlgBase::WindowProc(message, wParam, lParam);
}

}  // namespace zet::ui

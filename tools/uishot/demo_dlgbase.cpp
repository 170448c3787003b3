// The dialog base: demo "dlgbase", a page of install options with OK on the
// left soft key, Cancel on the right and the title on the bar, laid out by
// the template of the screen's type; demo "dlgbase-menu" adds the menu key;
// demo "dlgbase-rotated" makes the page and then turns the screen, so that
// every control moves to the template of the new type.
#include <iterator>
#include <string>

#include "core/message_hooks.h"
#include "os/ui/controls/control_messages.h"
#include "os/ui/controls/listview.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/dialog/dialog.h"
#include "tfUiUtils/dlg_base.h"
#include "tools/uishot/demo_window.h"

namespace {

using namespace zet;

// The application's menu key: the demo uses the command-key art.
class DemoVariant : public core::ApplicationVariant {
 public:
  int menuBitmap(int menuKind, uint32_t& bitmapId) override {
    if (menuKind != 1) return 0;
    bitmapId = ui::selectByScreenType(ui::kCommandKeyBitmaps);
    return 1;
  }
};

class DemoDialog : public ui::CDlgBase {
 public:
  explicit DemoDialog(bool menu) : CDlgBase(ui::makeDialogIdRecord(29800, 29801, 29802, 29803)) {
    setOkSoftKey();
    setCancelOnRightKey();
    if (!menu) disableMenuSoftKey();
  }

  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    fillFields();
    return true;
  }

  void OnBuildMenu() override {
    addMenuItem(u"Select all", 33710);
    addMenuItem(u"Clear all", 33711);
  }

 protected:
  void PostNcDestroy() override { delete this; }

 private:
  void fillFields() {
    for (const char16_t* folder : {u"\\Program Files", u"\\Storage Card", u"\\My Documents"}) {
      SendDlgItemMessage(1001, os::CB_ADDSTRING, 0, reinterpret_cast<os::LPARAM>(folder));
    }
    SendDlgItemMessage(1001, os::CB_SETCURSEL, 0, 0);
    CheckDlgButton(1004, os::BST_CHECKED);
    const os::HWND list = os::getDlgItem(m_hWnd, 1007);
    os::RECT client{};
    os::getClientRect(list, &client);
    const int width = client.right - client.left;
    const char16_t* headings[] = {u"Component", u"Size"};
    const int widths[] = {width * 2 / 3, width - width * 2 / 3};
    for (int column = 0; column < 2; ++column) {
      os::LVCOLUMN col;
      col.mask = os::LVCF_TEXT | os::LVCF_WIDTH;
      col.cx = widths[column];
      col.pszText = const_cast<char16_t*>(headings[column]);
      os::sendMessage(list, os::LVM_INSERTCOLUMNW, static_cast<os::WPARAM>(column), reinterpret_cast<os::LPARAM>(&col));
    }
    const char16_t* rows[][2] = {{u"Field tools", u"2.8 MB"}, {u"Help files", u"0.9 MB"}, {u"Samples", u"0.5 MB"}};
    for (int row = 0; row < static_cast<int>(std::size(rows)); ++row) {
      os::LVITEM item;
      item.mask = os::LVIF_TEXT;
      item.iItem = row;
      item.pszText = const_cast<char16_t*>(rows[row][0]);
      os::sendMessage(list, os::LVM_INSERTITEMW, 0, reinterpret_cast<os::LPARAM>(&item));
      item.iSubItem = 1;
      item.pszText = const_cast<char16_t*>(rows[row][1]);
      os::sendMessage(list, os::LVM_SETITEMTEXTW, static_cast<os::WPARAM>(row), reinterpret_cast<os::LPARAM>(&item));
    }
  }
};

os::HWND makeDemo(bool menu) {
  static DemoVariant variant;
  core::setApplicationVariant(&variant);
  if (os::HINSTANCE toolkit = os::findResourceModule("toolkit")) os::setDefaultResourceModule(toolkit);
  auto* dialog = new DemoDialog(menu);
  if (!dialog->Create(dialog->currentDialogId())) {
    delete dialog;
    return 0;
  }
  dialog->ShowWindow(os::SW_SHOW);
  os::setActiveWindow(dialog->m_hWnd);
  return dialog->m_hWnd;
}

os::HWND makeDialogBaseDemo() { return makeDemo(false); }
os::HWND makeMenuDemo() { return makeDemo(true); }

os::HWND makeRotatedDemo() {
  const os::HWND dialog = makeDemo(false);
  // The page reads the new screen type from WM_SETTINGCHANGE, which the
  // rotation posts; uishot handles it before it takes the picture.
  if (dialog) os::rotateScreen();
  return dialog;
}

const os::DemoRegistrar registrar("dlgbase", &makeDialogBaseDemo);
const os::DemoRegistrar menuRegistrar("dlgbase-menu", &makeMenuDemo);
const os::DemoRegistrar rotatedRegistrar("dlgbase-rotated", &makeRotatedDemo);

}  // namespace

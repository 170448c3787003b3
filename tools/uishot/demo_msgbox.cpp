// The message box, for looking at every style: demo "msgbox", configured by
// the environment:
//   MSGBOX_STYLE    the style, e.g. 0x24 (default), 0x123, 0x4|0x10
//   MSGBOX_TEXT     the message (a default sentence when unset)
//   MSGBOX_CAPTION  the caption ("Warning" when unset)
//   MSGBOX_OPTIONS  letters: y "Yes to All", n "No to All", c the check box,
//                   e an extra text, l locked buttons (with a 5 s time-out)
// and the multi-select list, demo "multilist" (below).
#include <cstdlib>
#include <string>

#include "core/text_traits.h"
#include "os/ui/controls/controls.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "tfUiUtils/message_box_dlg.h"
#include "tfUiUtils/multi_select_list.h"
#include "tools/uishot/demo_window.h"

namespace {

using namespace zet;

std::string env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

os::HWND makeMessageBox() {
  const uint32_t style = static_cast<uint32_t>(std::strtoul(env("MSGBOX_STYLE", "0x24").c_str(), nullptr, 0));
  const std::string options = env("MSGBOX_OPTIONS", "");
  const auto has = [&options](char letter) { return options.find(letter) != std::string::npos; };
  const CString text = core::fromUtf8(
      env("MSGBOX_TEXT", "A more recent version is already installed.\nContinuing with this installation will "
                         "downgrade the installed program.\n\nDo you want to proceed?"));
  const CString caption = core::fromUtf8(env("MSGBOX_CAPTION", "Warning"));
  auto* box = new ui::CMessageBoxDlg(0, ui::escapeAmpersands(text), caption, style, has('l') ? 5000 : 0, has('y'), has('n'), true);
  box->m_showCheckBox = has('c');
  box->m_lockButtons = has('l');
  if (has('e')) box->m_extraText = u"Details: \\Program Files\\Survey\\survey.exe";
  if (!box->createModeless()) {
    delete box;
    return 0;
  }
  return box->m_hWnd;
}

const os::DemoRegistrar registrar("msgbox", &makeMessageBox);

}  // namespace

// The multi-select list, demo "multilist": a report of files with their
// sizes, columns sized from the rows, one item selected. MULTILIST_CHECKS=1
// shows it with its single-choice check boxes.
namespace {

// The host window owns the list object and reflects its notifications.
class ListHost : public zet::os::CWnd {
 public:
  explicit ListHost(bool checks) : list(checks) {}
  zet::ui::CZetListCtrl list;

 protected:
  void PostNcDestroy() override { delete this; }
};

zet::os::HWND makeMultiList() {
  using namespace zet;
  const bool checks = env("MULTILIST_CHECKS", "0") == "1";
  auto* host = new ListHost(checks);
  const os::SIZE screen = os::screenSize();
  if (!host->CreateEx(0, nullptr, u"Files", os::WS_POPUP | os::WS_VISIBLE, os::RECT{0, 0, screen.cx, screen.cy},
                      nullptr, 0)) {
    delete host;
    return 0;
  }
  const os::HWND hwnd = os::createWindowEx(0, os::WC_LISTVIEW, u"",
                                           os::WS_CHILD | os::WS_VISIBLE | os::WS_BORDER | os::LVS_REPORT |
                                               os::LVS_SHOWSELALWAYS,
                                           4, 4, screen.cx - 8, screen.cy - 8, host->m_hWnd, 100, nullptr);
  host->list.autoSizeAtStart = false;
  host->list.SubclassWindow(hwnd);
  host->list.insertColumn(0, u"Name", os::LVCFMT_LEFT, 60);
  host->list.insertColumn(1, u"Size", os::LVCFMT_RIGHT, 40);
  const char16_t* rows[][2] = {{u"survey.dat", u"12 KB"},   {u"points.csv", u"3 KB"}, {u"Backup", u""},
                               {u"layers.xml", u"148 KB"}, {u"notes.txt", u"1 KB"},  {u"map.jpg", u"2.1 MB"}};
  int index = 0;
  for (const auto& row : rows) {
    host->list.insertItem(index, row[0], index);
    host->list.setItemText(index, 1, row[1]);
    ++index;
  }
  if (checks) host->list.setChecked(1, true);
  os::LVITEM it;
  it.stateMask = os::LVIS_SELECTED;
  it.state = os::LVIS_SELECTED;
  host->list.SendMessage(os::LVM_SETITEMSTATE, 3, reinterpret_cast<os::LPARAM>(&it));
  host->list.autoSizeAllColumns(ui::kAutoMeasureRows | ui::kAutoGrow, -1, -1);
  return host->m_hWnd;
}

const zet::os::DemoRegistrar listRegistrar("multilist", &makeMultiList);

}  // namespace

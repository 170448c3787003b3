// The message box, for looking at every style: demo "msgbox", configured by
// the environment:
//   MSGBOX_STYLE    the style, e.g. 0x24 (default), 0x123, 0x4|0x10
//   MSGBOX_TEXT     the message (a default sentence when unset)
//   MSGBOX_CAPTION  the caption ("Warning" when unset)
//   MSGBOX_OPTIONS  letters: y "Yes to All", n "No to All", c the check box,
//                   e an extra text, l locked buttons (with a 5 s time-out)
#include <cstdlib>
#include <string>

#include "core/text_traits.h"
#include "tfUiUtils/message_box_dlg.h"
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

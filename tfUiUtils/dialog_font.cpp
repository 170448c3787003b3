/*
 * Supplies the fonts of the dialogs and sends them to windows. The description is read once from a
 * hidden dialog made of the toolkit's template, and four fonts are made from it on demand: bold
 * and normal, each once for tab controls and once for the rest. All of them live in one shared
 * record behind a lock, while the bold choice is a separate atomic.
 */
#include "tfUiUtils/dialog_font.h"

#include <atomic>
#include <mutex>

#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog.h"
#include "os/ui/gdi/gdi.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/screen_type.h"

namespace zet::ui {
namespace {

// The fonts are made on the user-interface thread, but message boxes of
// worker threads read them too.
struct DialogFonts {
  // The functions with Locked in their names expect the caller to hold this lock. It is not
  // recursive, so they must not call the public getters.
  std::mutex lock;
  bool read = false;
  os::LOGFONT logFont;
  os::HFONT bold = nullptr;
  os::HFONT normal = nullptr;
  os::HFONT tabBold = nullptr;
  os::HFONT tabNormal = nullptr;
};

DialogFonts& fonts() {
  static DialogFonts* instance = new DialogFonts;
  return *instance;
}

std::atomic<bool> boldChoice{false};

// The face and size the toolkit's templates use, for a build without them.
os::LOGFONT fallbackLogFont() {
  os::LOGFONT font;
  const int dpi = os::screenDpi() > 0 ? os::screenDpi() : 96;
  // Eight points in pixels, rounded, and negative because that asks for a character height: at 96
  // dpi, 804 / 72 gives -11.
  font.lfHeight = -(8 * dpi + 36) / 72;
  font.lfWeight = 400;
  const char16_t face[] = u"Tahoma";
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) font.lfFaceName[i] = face[i];
  return font;
}

// Makes a hidden dialog of the message-box template and reads its font.
bool readTemplateFont(os::LOGFONT& out) {
  os::HINSTANCE toolkit = toolkitModule();
  if (!toolkit) return false;
  DialogIdRecord record = makeDialogIdRecord(kDialogFontTemplates[0], kDialogFontTemplates[1],
                                             kDialogFontTemplates[2], kDialogFontTemplates[3]);
  const os::DialogResource* found = os::findDialogResource(toolkit, static_cast<int>(dialogIdForScreen(record)));
  if (!found) return false;
  // Works on a copy, since the resource found belongs to the module and must keep its style and
  // items.
  os::DialogResource hidden = *found;
  hidden.style &= ~os::WS_VISIBLE;
  hidden.itemCount = 0;  // only the font is wanted
  const os::HWND dialog = os::createDialogIndirectParam(toolkit, hidden, 0, nullptr, 0);
  if (!dialog) return false;
  auto font = reinterpret_cast<os::HFONT>(os::sendMessage(dialog, os::WM_GETFONT, 0, 0));
  // The description has to be copied out before the dialog is destroyed, as the font may go with
  // it.
  const bool ok = font && os::getObject(font, sizeof out, &out) == static_cast<int>(sizeof out);
  os::destroyWindow(dialog);
  return ok;
}

// Under the lock.
const os::LOGFONT& logFontLocked(DialogFonts& f) {
  if (!f.read) {
    if (!readTemplateFont(f.logFont)) f.logFont = fallbackLogFont();
    f.read = true;
  }
  return f.logFont;
}

os::HFONT makeFont(const os::LOGFONT& description, int weight) {
  os::LOGFONT font = description;
  font.lfWeight = weight;
  return os::createFontIndirect(font);
}

os::HFONT fontLocked(DialogFonts& f, bool bold) {
  os::HFONT& slot = bold ? f.bold : f.normal;
  // Made at the first request and then shared, so callers must not delete the font they get.
  if (!slot) slot = makeFont(logFontLocked(f), bold ? 700 : 400);
  return slot;
}

// Tab controls keep a font of their own, made from the same description.
os::HFONT tabFont(bool bold) {
  DialogFonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  os::HFONT& slot = bold ? f.tabBold : f.tabNormal;
  if (!slot) slot = makeFont(logFontLocked(f), bold ? 700 : 400);
  return slot;
}

// Goes down the whole tree but leaves out inner dialogs together with their children. It must run
// without the lock, because tabFont takes it.
void setFontOnChildren(os::HWND window, os::HFONT font, bool bold, bool redraw) {
  for (os::HWND child : os::childWindows(window)) {
    const std::u16string cls = os::windowClassName(child);
    if (cls == os::kDialogClass) continue;
    os::HFONT chosen = cls == u"SysTabControl32" ? tabFont(bold) : font;
    os::sendMessage(child, os::WM_SETFONT, reinterpret_cast<os::WPARAM>(chosen), redraw);
    setFontOnChildren(child, font, bold, redraw);
  }
}

}  // namespace

const os::LOGFONT& getDialogLogFont() {
  DialogFonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  return logFontLocked(f);
}

os::HFONT getBoldFont() {
  DialogFonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  return fontLocked(f, true);
}

os::HFONT getNormalFont() {
  DialogFonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  return fontLocked(f, false);
}

os::HFONT getDialogFont() { return boldChoice.load() ? getBoldFont() : getNormalFont(); }
bool dialogFontIsBold() { return boldChoice.load(); }
void setDialogFontBold(bool bold) { boldChoice.store(bold); }

void resetDialogFonts() {
  DialogFonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  // The old fonts may still be selected into windows: they are left alive.
  f.read = false;
  // With empty slots the next request makes new fonts from a newly read description.
  f.bold = f.normal = f.tabBold = f.tabNormal = nullptr;
}

void applyDialogFont(os::HWND window, bool bold, bool redraw) {
  if (!os::isWindow(window)) return;
  // The font follows the argument, not the stored choice, which is updated only after the windows
  // have been told.
  os::HFONT font = bold ? getBoldFont() : getNormalFont();
  os::sendMessage(window, os::WM_SETFONT, reinterpret_cast<os::WPARAM>(font), redraw);
  setFontOnChildren(window, font, bold, redraw);
  setDialogFontBold(bold);
}

}  // namespace zet::ui

/*
 * Holds one text clipboard for the whole process, guarded by a mutex, and serves three text
 * formats from a single UTF-16 string. A thread opens it, then empties, sets, reads or enumerates,
 * and closes it; these calls fail unless the calling thread is the one that opened it. Narrow text
 * is converted to UTF-16 when set and converted back on each narrow read. Asking whether a format
 * is available, or how many there are, needs no open clipboard.
 */
#include "os/ui/controls/clipboard.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "os/code_page.h"
#include "os/last_error.h"
#include "os/ui/core/window_tree.h"
#include "os/wide_text.h"

namespace zet::os {
namespace {

constexpr uint32_t ERROR_CLIPBOARD_NOT_OPEN = 1418;

struct Clipboard {
  std::mutex lock;
  bool open = false;
  // Means something only while `open` is true; closing leaves the old id here.
  DWORD openThread = 0;
  // Set by the application; the other text formats are made from it.
  std::u16string text;
  bool hasText = false;
  UINT setFormat = 0;
  // Kept until emptied, so that what getClipboardData gave stays valid.
  std::vector<std::string> narrowCopies;
};

Clipboard& board() {
  // Never deleted, so calls made while static objects are being destroyed at exit still find it.
  static Clipboard* c = new Clipboard;
  return *c;
}

bool isText(UINT format) { return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT; }

// Call with the lock held. On failure it has already set the last error, so callers just return.
bool openedHere(Clipboard& c) {
  if (c.open && c.openThread == currentThreadId()) return true;
  setLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return false;
}

std::u16string wideFromNarrow(const char* text) {
  const int n = multiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return {};
  std::u16string wide(static_cast<size_t>(n), u'\0');
  multiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
  // A length of -1 makes the count include the terminator: "abc" gives 4, and dropping the last
  // character leaves 3.
  wide.pop_back();
  return wide;
}

std::string narrowFromWide(const std::u16string& text) {
  const int n = wideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 0) return {};
  std::string narrow(static_cast<size_t>(n), '\0');
  wideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), n);
  narrow.pop_back();
  return narrow;
}

// The order formats are offered in: the one set first, then the made ones.
std::vector<UINT> formats(const Clipboard& c) {
  if (!c.hasText) return {};
  // After setting CF_TEXT the order is CF_TEXT, CF_UNICODETEXT, CF_OEMTEXT.
  std::vector<UINT> list{c.setFormat};
  for (UINT f : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
    if (f != c.setFormat) list.push_back(f);
  }
  return list;
}

}  // namespace

bool openClipboard(HWND) {
  Clipboard& c = board();
  std::lock_guard<std::mutex> guard(c.lock);
  const DWORD me = currentThreadId();
  // The owning thread may open again, but opens are not counted: one close ends them all.
  if (c.open && c.openThread != me) {
    setLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  c.open = true;
  c.openThread = me;
  return true;
}

bool closeClipboard() {
  Clipboard& c = board();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!openedHere(c)) return false;
  c.open = false;
  return true;
}

bool emptyClipboard() {
  Clipboard& c = board();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!openedHere(c)) return false;
  c.text.clear();
  c.hasText = false;
  c.setFormat = 0;
  c.narrowCopies.clear();
  return true;
}

const void* setClipboardData(UINT format, const void* data) {
  Clipboard& c = board();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!openedHere(c)) return nullptr;
  if (!isText(format) || !data) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  c.narrowCopies.clear();
  if (format == CF_UNICODETEXT) {
    const auto* wide = static_cast<const char16_t*>(data);
    c.text.assign(wide, textLength(wide));
  } else {
    c.text = wideFromNarrow(static_cast<const char*>(data));
  }
  c.hasText = true;
  c.setFormat = format;
  // Points to the clipboard's own UTF-16 copy, whatever the format given; the caller keeps its
  // buffer.
  return c.text.c_str();
}

const void* getClipboardData(UINT format) {
  Clipboard& c = board();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!openedHere(c)) return nullptr;
  if (!c.hasText || !isText(format)) return nullptr;
  if (format == CF_UNICODETEXT) return c.text.c_str();
  c.narrowCopies.push_back(narrowFromWide(c.text));
  return c.narrowCopies.back().c_str();
}

UINT enumClipboardFormats(UINT format) {
  Clipboard& c = board();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!openedHere(c)) return 0;
  const std::vector<UINT> list = formats(c);
  if (format == 0) return list.empty() ? 0 : list.front();
  auto it = std::find(list.begin(), list.end(), format);
  // Zero is also what a failed call returns; clearing the error lets the caller recognise the end
  // of the list.
  setLastError(0);
  return (it == list.end() || it + 1 == list.end()) ? 0 : *(it + 1);
}

bool isClipboardFormatAvailable(UINT format) {
  Clipboard& c = board();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.hasText && isText(format);
}

int countClipboardFormats() {
  Clipboard& c = board();
  std::lock_guard<std::mutex> guard(c.lock);
  return static_cast<int>(formats(c).size());
}

}  // namespace zet::os

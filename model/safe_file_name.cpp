/*
 * Screens names character by character, and feature paths one name at a time.
 */
#include "model/safe_file_name.h"

namespace zet::model {

bool isSafeFileName(const CString& name) {
  if (name == u"..") return false;
  for (const char16_t unit : name.view()) {
    if (unit == u'\\' || unit == u'/' || unit == u':' || unit < 0x20 || unit == 0x7F) return false;
  }
  return true;
}

bool isSafeFeaturePath(const CString& path) {
  if (path.IsEmpty()) return true;
  int start = 0;
  for (;;) {
    // "A/B" gives "A" (start 0, separator 1), then "B" from 2; a leading, doubled or trailing "/"
    // yields an empty name and is refused.
    const int separator = path.Find(u'/', start);
    const CString name = path.Mid(start, (separator < 0 ? path.GetLength() : separator) - start);
    if (name.IsEmpty() || !isSafeFileName(name)) return false;
    if (separator < 0) return true;
    start = separator + 1;
  }
}

}  // namespace zet::model

#include "model/safe_file_name.h"

namespace zet::model {

bool isSafeFileName(const CString& name) {
  if (name == u"..") return false;
  for (const char16_t unit : name.view()) {
    if (unit == u'\\' || unit == u'/' || unit == u':' || unit < 0x20 || unit == 0x7F) return false;
  }
  return true;
}

}  // namespace zet::model

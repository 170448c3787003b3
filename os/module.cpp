#include "os/module.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "os/code_page.h"

namespace zet::os {

CString getModuleFileName() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return CString();
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  int count = multiByteToWideChar(CP_UTF8, 0, buffer, static_cast<int>(length), &wide[0], static_cast<int>(length));
  wide.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return CString(std::move(wide));
}

}  // namespace zet::os

// The folders that belong to the device rather than to a program: its root,
// its storages, its special folders and its temporary folder. No removal may
// take one of them or a folder above one, however the path is spelt: the
// device resolves ".", ".." and doubled separators, so they are compared as
// it resolves them.
#pragma once

#include <vector>

#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::platform {

class DeviceFolders {
 public:
  // The folders as the services report them.
  explicit DeviceFolders(PlatformServices& services);
  // One more folder to keep whole (the program's own data folder, say).
  void add(const CString& folder);
  // Whether removing the folder would take one of them: it is one, lies
  // above one, is a root, or has no place on the device ("..", above the root).
  bool protects(const CString& folder) const { return !keptIn(folder).IsEmpty(); }
  // Which of them removing the folder would take, in its normal form ("\"
  // for a root or a path with no place on the device); empty for none.
  CString keptIn(const CString& folder) const;

 private:
  // In their normal form.
  std::vector<CString> folders_;
};

}  // namespace zet::platform

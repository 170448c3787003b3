/*
 * Builds a program's data path by joining folder names; it neither creates the folder nor checks
 * that it exists.
 */
#include "platform/program_data_path.h"

#include "platform/path_functions.h"

namespace zet::platform {

CString buildProgramDataPath(PlatformServices& services, bool merge, const CString& name) {
  CString folder;
  services.getInstallerFolder(folder);
  if (merge) folder = combinePath(folder, u"merge projects");
  return combinePath(folder, name);
}

}  // namespace zet::platform

#include "engine/installer.h"

namespace zet::engine {

bool Installer::readInstallerInfo(const CString&, int32_t& error) {
  error = kErrorLocatingResources;
  return false;
}

}  // namespace zet::engine

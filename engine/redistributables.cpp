// The redistributables a run requires: checked for availability when the
// run is planned and installed before the features. The run holds no
// redistributables catalogue yet, so none is required and none installed.
#include "engine/install_engine.h"

#include "engine/admin_log.h"

namespace zet::engine {

bool InstallEngine::checkRedistributablesAvailable() {
  adminLog(u"No redistributable is required");
  return true;
}

int32_t InstallEngine::installRedistributables() { return 0; }

}  // namespace zet::engine

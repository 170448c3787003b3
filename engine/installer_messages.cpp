#include "engine/installer_messages.h"

#include "engine/admin_log.h"

namespace zet::engine {

void InstallerMessages::showMessage(const CString& text, int32_t, bool) { adminLog(text); }

}  // namespace zet::engine

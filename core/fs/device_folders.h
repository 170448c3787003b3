// The folders that belong to the device itself, as it reports them: its
// root, its special folders, its temporary folder and its storage cards.
// The file layer empties none of them, nor a folder above one.
#pragma once

#include "os/cstring.h"

namespace zet::core {

// Whether the folder is one of them or lies above one, compared as the
// device resolves paths ("\Windows\.", "\Temp\..\Windows"); a path that
// climbs above the root counts as the root.
bool isDeviceFolder(const CString& folder);

}  // namespace zet::core

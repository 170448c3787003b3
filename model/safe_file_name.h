// The test every name passes before it becomes part of a file path: a name
// from a document or a package must not steer a file outside its folder.
#pragma once

#include "os/cstring.h"

namespace zet::model {

// False for "..", and for a name holding "\", "/", ":" or a control
// character. (An empty name stays allowed: it names no other folder.)
bool isSafeFileName(const CString& name);

// A feature path ("Feature/Program/WM6"): "/" separates its names, each of
// which must be a safe file name and neither empty nor ".." (so no path
// that is absolute, climbs up or names a drive). Empty stays allowed.
bool isSafeFeaturePath(const CString& path);

}  // namespace zet::model

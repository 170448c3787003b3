// The Windows versions a definition can require: ids, display names and
// version numbers (major.minor.service pack).
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::core {
class Version;
}  // namespace zet::core

namespace zet::platform {

constexpr int32_t kOsUnknown = 0;
constexpr int32_t kOsLastNamed = 31;
// A version newer than every version of the table; no name, no version.
constexpr int32_t kOsNewer = 32;

// The id of a display name, ignoring case; 0 for any other name.
int32_t parseOsName(const CString& name);
// The display name; empty for ids above 31.
CString osName(int32_t id);
// The version of the id; empty for ids outside 1..31.
core::Version osVersion(int32_t id);
// The version as text ("5.0.0" for Windows 2000); empty when it has none.
CString osVersionText(int32_t id);
// The id of major.minor.service pack; a server and a workstation of the same
// version have different ids. 0 for a version with fewer than 3 components
// or one the table does not know.
int32_t osIdFromVersion(const core::Version& version, bool workstation);

}  // namespace zet::platform

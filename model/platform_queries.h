// What the definition model asks of the platform layer: the folders and the
// device type behind the path macros, and the vocabularies of themes and
// Windows versions that project settings name. The platform services and
// the application bind them; tests give their own answers.
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::model {

// The platform-services queries that path macros need.
class MacroEnvironment {
 public:
  virtual ~MacroEnvironment() = default;
  // The shell folder of the id (a CSIDL number) ending in a path separator;
  // false when the platform has none.
  virtual bool getSpecialFolder(int32_t folderId, CString& path) = 0;
  // The device-type code that device detection reports.
  virtual int32_t getDeviceType() = 0;
  // Paths carry no drive letter (always so on the device).
  virtual bool isDriveLess() = 0;
};

// The theme and Windows-version names project settings store.
class PlatformVocabulary {
 public:
  virtual ~PlatformVocabulary() = default;
  // Ignoring case; 0 for a name outside the table.
  virtual int32_t parseTheme(const CString& name) const = 0;
  virtual CString themeName(int32_t id) const = 0;
  // Ignoring case; 0 (unknown) for a name outside the table.
  virtual int32_t parseOsName(const CString& name) const = 0;
};

// The vocabulary the application installs at start-up (null: none yet, so
// themes and versions read as unknown). The caller keeps it alive.
void setPlatformVocabulary(const PlatformVocabulary* vocabulary);
const PlatformVocabulary* platformVocabulary();

}  // namespace zet::model

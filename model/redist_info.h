// The redistributables shipped below a package's "Redistributables" folder:
// one record per redistributable folder, filled from the "RedistInfo.xml"
// list and the "Check.lua" script that travel beside them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "model/prerequisite_records.h"
#include "os/cstring.h"

namespace zet::model {

// Folder name (exact) to its record.
using RedistCatalog = std::map<CString, std::shared_ptr<Redistributable>>;

class RedistInfo {
 public:
  // Called for each folder of the extracted branch in tree order. Folders
  // up to and including "Redistributables" make no record; every later one
  // makes a new empty record under its name (replacing an older one) and
  // becomes the last record.
  void addFolder(const CString& name);
  // Fills the records from a "RedistInfo.xml" image; false for an empty
  // image, malformed XML, or an entry that names no folder. What was read
  // before a failure stays.
  bool parseRedistInfo(const std::vector<uint8_t>& bytes);
  // The check script of the last record; false when there is none.
  bool setCheckScript(const CString& script);

  const RedistCatalog& catalog() const { return catalog_; }
  std::shared_ptr<Redistributable> lastRecord() const { return last_; }

 private:
  RedistCatalog catalog_;
  std::shared_ptr<Redistributable> last_;
  bool redistributablesSeen_ = false;
};

}  // namespace zet::model

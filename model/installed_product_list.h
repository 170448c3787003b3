// The installed products that scripts address by small handles: the
// installed logs of other installations on the device, loaded by folder,
// with the actions (such as the removal of a feature) that scripts queue
// for the engine. Scripts and the engine reach the list from different
// threads, so every operation takes the list's one lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include "model/installed_product.h"
#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::model {

struct InstalledProductEntry {
  // Empty when the folder held no readable installed log.
  std::shared_ptr<InstalledProduct> record;
  CString folder;
  std::vector<std::pair<int32_t, CString>> actions;
};

class InstalledProductList {
 public:
  // The services are those of the installer object, shared for the list's life.
  explicit InstalledProductList(std::shared_ptr<platform::PlatformServices> services);
  ~InstalledProductList();
  InstalledProductList(const InstalledProductList&) = delete;
  InstalledProductList& operator=(const InstalledProductList&) = delete;

  // The handle (1-based) of the folder's entry, made on first use from the
  // "InstalledLog.xml" in the folder's program-data path. A folder without
  // that file gets an entry without a record; 0 when the file does not parse
  // (and no entry is made). Folders are told apart case-sensitively.
  int load(const CString& folder);
  // Empty text for a handle that names no entry.
  CString getFolder(int handle) const;
  // Empty for a handle that names no entry, or an entry without a record.
  std::shared_ptr<InstalledProduct> getProduct(int handle) const;
  // Ignored for a handle that names no entry.
  void addAction(int handle, int32_t code, const CString& text);
  // The handles, in order, of the entries holding any action; true when any.
  bool getHandlesWithActions(std::vector<int>& handles) const;

  // Walks one entry's actions; actions added meanwhile are seen.
  class ActionCursor {
   public:
    ActionCursor(const InstalledProductList& list, int handle);
    // False when the handle named no entry or every action was given.
    bool next(int32_t& code, CString& text);

   private:
    const InstalledProductList& list_;
    std::shared_ptr<InstalledProductEntry> entry_;
    std::size_t position_ = 0;
  };

 private:
  // Under the lock: the entry of a valid handle, else empty.
  std::shared_ptr<InstalledProductEntry> entryOf(int handle) const;

  // A timed mutex, though every operation waits for it without a time-out.
  mutable boost::timed_mutex lock_;
  std::shared_ptr<platform::PlatformServices> services_;
  std::vector<std::shared_ptr<InstalledProductEntry>> entries_;
  std::map<CString, int> folders_;
};

}  // namespace zet::model

/*
 * Maps folder names to handles that are one above the entry's position, with zero kept for none.
 * Entries are only ever appended, so a handle stays valid for the list's life. A caller loads a
 * folder, queues actions under its handle, finds the handles with actions and walks each with an
 * ActionCursor.
 */
#include "model/installed_product_list.h"

#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "platform/program_data_path.h"

namespace zet::model {
namespace {

using Lock = boost::lock_guard<boost::timed_mutex>;

constexpr char16_t kInstalledLogName[] = u"InstalledLog.xml";

}  // namespace

InstalledProductList::InstalledProductList(std::shared_ptr<platform::PlatformServices> services)
    : services_(std::move(services)) {}

InstalledProductList::~InstalledProductList() = default;

int InstalledProductList::load(const CString& folder) {
  {
    Lock lock(lock_);
    const auto found = folders_.find(folder);
    if (found != folders_.end()) return found->second;
  }
  // The file is read and parsed outside the lock.
  const CString path =
      platform::combinePath(platform::buildProgramDataPath(*services_, false, folder), kInstalledLogName);
  std::vector<uint8_t> bytes;
  std::shared_ptr<InstalledProduct> record;
  if (platform::readFileToBuffer(*services_, bytes, path)) {
    record = std::make_shared<InstalledProduct>();
    // Only a file that was read but did not parse ends here; no entry is made, so the next call
    // reads the file again.
    if (!record->load(bytes)) return 0;
  }
  Lock lock(lock_);
  // Another thread may have loaded the same folder meanwhile: one entry per folder.
  const auto found = folders_.find(folder);
  if (found != folders_.end()) return found->second;
  auto entry = std::make_shared<InstalledProductEntry>();
  entry->record = record;
  entry->folder = folder;
  entries_.push_back(entry);
  // Taken after the append: the first entry gets handle 1 and sits at position 0.
  const int handle = static_cast<int>(entries_.size());
  folders_[folder] = handle;
  return handle;
}

// Takes no lock itself: the mutex is not recursive and the callers already hold it.
std::shared_ptr<InstalledProductEntry> InstalledProductList::entryOf(int handle) const {
  if (handle <= 0 || static_cast<std::size_t>(handle) > entries_.size()) return nullptr;
  return entries_[static_cast<std::size_t>(handle) - 1];
}

CString InstalledProductList::getFolder(int handle) const {
  Lock lock(lock_);
  const auto entry = entryOf(handle);
  return entry ? entry->folder : CString();
}

std::shared_ptr<InstalledProduct> InstalledProductList::getProduct(int handle) const {
  Lock lock(lock_);
  const auto entry = entryOf(handle);
  return entry ? entry->record : nullptr;
}

void InstalledProductList::addAction(int handle, int32_t code, const CString& text) {
  Lock lock(lock_);
  const auto entry = entryOf(handle);
  if (entry) entry->actions.emplace_back(code, text);
}

bool InstalledProductList::getHandlesWithActions(std::vector<int>& handles) const {
  Lock lock(lock_);
  handles.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i]->actions.empty()) handles.push_back(static_cast<int>(i) + 1);
  }
  return !handles.empty();
}

InstalledProductList::ActionCursor::ActionCursor(const InstalledProductList& list, int handle) : list_(list) {
  Lock lock(list.lock_);
  entry_ = list.entryOf(handle);
}

bool InstalledProductList::ActionCursor::next(int32_t& code, CString& text) {
  if (!entry_) return false;
  // Locked for each step, not for the whole walk, so addAction can run between two calls and its
  // action is still reached. The list must outlive the cursor, which refers to it.
  Lock lock(list_.lock_);
  if (position_ >= entry_->actions.size()) return false;
  code = entry_->actions[position_].first;
  text = entry_->actions[position_].second;
  ++position_;
  return true;
}

}  // namespace zet::model

#include "wizard/license_page.h"

#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "engine/available_packages.h"
#include "engine/installer_messages.h"
#include "packages/package_text.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::wizard {
namespace {

constexpr char16_t kLicenseFileName[] = u"license.txt";
constexpr char16_t kByteOrderMark = 0xFEFF;

// The address of an agreement that lies on the server: the update
// bulletin's offer first, else the one the definition gives it when the
// resource package does not carry it.
bool serverAddress(engine::Installer& installer, const model::FeatureNode& item, CString& url) {
  engine::PackageSource source;
  if (installer.availablePackages().hasSourceOfKind(item, engine::kSourceDownload)) {
    installer.availablePackages().first(item, source, engine::kSourceResourceEntry);
    if (source.kind == engine::kSourceDownload) {
      url = source.location;
      return true;
    }
  }
  if (installer.resourcePackage().findEntry(item.fullName()) >= 0 || item.url().IsEmpty()) return false;
  url = item.url();
  return true;
}

uint32_t resultOfDownload(uint32_t status) {
  switch (status) {
    case packages::kDownloadOk: return kLicenseDownloaded;
    case packages::kDownloadCannotOpen: return kLicenseServerUnreachable;
    case packages::kDownloadCannotSend: return kLicenseNotFound;
    case packages::kDownloadCancelled: return kLicenseDownloadCancelled;
    // A wrong length or digest, or more than the agreement may hold.
    default: return kLicenseUnreadable;
  }
}

}  // namespace

CString licenseDownloadResultText(uint32_t result) {
  switch (result) {
    case kLicenseServerUnreachable: return core::translate("Update server is unreachable");
    case kLicenseNotFound: return core::translate("No EULA found on the server");
    case kLicenseDownloadCancelled: return core::translate("Operation cancelled by user");
    default: return core::translate("Error in reading EULA");
  }
}

LicensePage::~LicensePage() { stopDownload(true); }

bool LicensePage::onNext() {
  CString url;
  if (prepareLicenseText(url)) {
    startDownload(url);
    const uint32_t result = waitForDownload();
    if (result != kLicenseDownloaded) {
      engine::adminLogSection(u"Cannot download the license agreement from " + url + u": " +
                              licenseDownloadResultText(result));
      return false;
    }
  }
  acceptEula();
  return WizardPage::onNext();
}

bool LicensePage::prepareLicenseText(CString& url) {
  const auto item = installer_.eulaItems();
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    text_.Empty();
  }
  if (!item) return false;
  if (serverAddress(installer_, *item, url)) return true;
  CString text;
  engine::PackageSource source;
  if (installer_.availablePackages().first(*item, source, engine::kSourceDownload) &&
      source.kind == engine::kSourceLzmaFile) {
    packages::extractLicenseText(installer_.getInputServices(), source.location, text);
  } else {
    packages::extractPackageToMemory(installer_.resourcePackage(), item->fullName(), text);
  }
  boost::lock_guard<boost::mutex> lock(lock_);
  text_ = text;
  return false;
}

void LicensePage::startDownload(const CString& url) {
  stopDownload(true);
  const auto item = installer_.eulaItems();
  CString digest;
  uint64_t declared = 0;  // the agreement's size, when the definition gives it
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    received_.clear();
    text_.Empty();
    // An agreement of a known size is taken at that size at most.
    limit_ = kMaxLicenseBytes;
    if (item && item->compressedSize() > 0 && static_cast<uint64_t>(item->compressedSize()) < limit_) {
      limit_ = static_cast<uint64_t>(item->compressedSize());
      declared = limit_;
    }
    if (item) digest = item->digest();
    downloading_ = true;
    result_ = kLicenseDownloadCancelled;
  }
  std::shared_ptr<packages::DownloadQueue::Job> job;
  installer_.downloadQueue().Enqueue(url, digest, kDownloadTimeoutMs, this, job, declared);
  boost::lock_guard<boost::mutex> lock(lock_);
  // A very quick download may have ended already; its job is then no longer of use.
  if (downloading_) job_ = job;
}

uint32_t LicensePage::waitForDownload() {
  boost::unique_lock<boost::mutex> lock(lock_);
  ended_.wait(lock, [this] { return !downloading_; });
  return result_;
}

bool LicensePage::stopDownload(bool dontAsk) {
  std::shared_ptr<packages::DownloadQueue::Job> job;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    if (!downloading_) return true;
    job = job_;
  }
  if (!dontAsk && !installer_.getMessages()->askStopEulaDownload()) return false;
  if (job) installer_.downloadQueue().cancel(job);
  // The result is reported once, by the cancel or by the download itself.
  waitForDownload();
  return true;
}

void LicensePage::setListener(LicenseDownloadListener* listener) {
  boost::lock_guard<boost::mutex> lock(lock_);
  listener_ = listener;
}

CString LicensePage::licenseText() const {
  boost::lock_guard<boost::mutex> lock(lock_);
  if (!text_.IsEmpty() && text_[0] == kByteOrderMark) return text_.Mid(1);
  return text_;
}

void LicensePage::onSize(packages::DownloadQueue::Job& /*job*/, uint64_t size) {
  boost::lock_guard<boost::mutex> lock(lock_);
  if (size <= limit_) received_.reserve(static_cast<std::size_t>(size));
}

void LicensePage::onStart(packages::DownloadQueue::Job& /*job*/) {}

bool LicensePage::onData(packages::DownloadQueue::Job& /*job*/, uint64_t count, const uint8_t* bytes) {
  boost::lock_guard<boost::mutex> lock(lock_);
  if (count > limit_ - received_.size()) return false;
  received_.insert(received_.end(), bytes, bytes + count);
  return true;
}

void LicensePage::onResult(packages::DownloadQueue::Job& /*job*/, uint32_t status, bool& /*retry*/) {
  std::vector<uint8_t> bytes;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    bytes.swap(received_);
  }
  const uint32_t result = takeDownloadedText(status, bytes);
  LicenseDownloadListener* listener = nullptr;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    listener = listener_;
  }
  if (listener) listener->licenseDownloadEnded(result);
  // Last, as a waiting destructor may end the page once this is seen.
  boost::lock_guard<boost::mutex> lock(lock_);
  result_ = result;
  downloading_ = false;
  job_.reset();
  ended_.notify_all();
}

// The package goes through a file, as a package file's text does; the file
// is removed again whatever came of it.
uint32_t LicensePage::takeDownloadedText(uint32_t status, std::vector<uint8_t>& bytes) {
  if (status != packages::kDownloadOk) return resultOfDownload(status);
  const auto services = installer_.getInputServices();
  const CString path = platform::combinePath(installer_.getWorkingFolder(), kLicenseFileName);
  CString text;
  if (installer_.getWorkingFolder().IsEmpty() || !platform::writeBufferToFile(*services, bytes, path)) {
    services->deleteFile(path);
    return kLicenseUnreadable;
  }
  packages::extractLicenseText(services, path, text);
  services->deleteFile(path);
  // A package without text would show an empty agreement to accept.
  if (text.IsEmpty()) return kLicenseUnreadable;
  boost::lock_guard<boost::mutex> lock(lock_);
  text_ = text;
  return kLicenseDownloaded;
}

}  // namespace zet::wizard

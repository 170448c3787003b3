/*
 * Stands between the feature downloader and the run: questions about folders, queue and mode are
 * passed to the installer, and progress and user questions to the listener. The skip choice, the
 * failure mark and the count of open questions are kept here as atomics, because threads share
 * them.
 */
#include "engine/download_context.h"

#include "engine/install_listener.h"
#include "engine/installer.h"

namespace zet::engine {

DownloadContext::DownloadContext(Installer& installer, InstallListener* listener)
    : installer_(installer), listener_(listener), skipSkippable_(installer.isSkippingSkippableFeatures()) {}

std::shared_ptr<platform::PlatformServices> DownloadContext::getPlatformServices() {
  // Downloaded packages are the installer's own files, in its working folder.
  return installer_.getInputServices();
}

packages::DownloadQueue& DownloadContext::downloadQueue() { return installer_.downloadQueue(); }

const CString& DownloadContext::getWorkingFolder() const { return installer_.getWorkingFolder(); }

int32_t DownloadContext::getWizardMode() const { return installer_.getWizardMode(); }

void DownloadContext::getUpdatePackageFields(CString& url, uint32_t& size, CString& digest) const {
  installer_.getUpdatePackageFields(url, size, digest);
}

// Changes this run's copy only; the installer's own choice stays as it was.
void DownloadContext::setSkipSkippableFeatures(bool skip) { skipSkippable_ = skip; }

bool DownloadContext::isSkippingSkippableFeatures() const { return skipSkippable_; }

void DownloadContext::onDownloadsStart(uint64_t totalBytes) {
  if (listener_) listener_->onDownloadBegin(totalBytes);
}

void DownloadContext::onDownloadProgress(const CString& featureName, uint64_t bytesDone) {
  if (listener_) listener_->onDownloadPosition(featureName, bytesDone);
}

bool DownloadContext::askSkipSkippableFeatures(const CString& featureName) {
  if (!listener_) return false;
  // The count is raised for as long as the listener's call lasts, so isAsking() lets another
  // thread tell waiting for the user from a stalled download.
  ++asking_;
  const bool skip = listener_->askSkipSkippableDownloads(featureName);
  --asking_;
  return skip;
}

bool DownloadContext::askRetryDownload(const CString& featureName, uint32_t) {
  // With no listener there is nobody to ask, and the answer is not to retry.
  if (!listener_) return false;
  ++asking_;
  const bool retry = listener_->askRetryDownload(featureName);
  --asking_;
  return retry;
}

void DownloadContext::onAllDownloadsOver() {
  if (listener_) listener_->onDownloadsEnded(failed_);
}

}  // namespace zet::engine

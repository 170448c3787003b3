// What the feature downloader asks of the run while the engine downloads
// the packages of its plan: the installer's queue, folder and choices, the
// plan itself, and the listener that shows the downloads.
#pragma once

#include <atomic>
#include <vector>

#include "packages/feature_downloader.h"

namespace zet::engine {

class Installer;
class InstallListener;

class DownloadContext : public packages::FeatureDownloadContext, public packages::DownloadEngineListener {
 public:
  // Neither is owned; the listener may be null.
  // Takes the installer's skip choice; the run keeps its own copy, since the
  // downloads change it on their thread while the worker reads it.
  DownloadContext(Installer& installer, InstallListener* listener);

  void setPlannedFeatures(std::vector<packages::PlannedFeature> features) { planned_ = std::move(features); }
  // Some download failed; told to the listener when the downloads end.
  void noteFailure() { failed_ = true; }
  // A question of the downloads waits for the user's answer.
  bool isAsking() const { return asking_ > 0; }

  // packages::FeatureDownloadContext
  std::shared_ptr<platform::PlatformServices> getPlatformServices() override;
  packages::DownloadQueue& downloadQueue() override;
  const CString& getWorkingFolder() const override;
  int32_t getWizardMode() const override;
  void getPlannedFeatures(std::vector<packages::PlannedFeature>& features) const override { features = planned_; }
  // The new installer the bulletin offers, once it is stored.
  void getUpdatePackageFields(CString& url, uint32_t& size, CString& digest) const override;
  void setSkipSkippableFeatures(bool skip) override;
  bool isSkippingSkippableFeatures() const override;

  // packages::DownloadEngineListener
  void onDownloadsStart(uint64_t totalBytes) override;
  void onDownloadProgress(const CString& featureName, uint64_t bytesDone) override;
  bool askSkipSkippableFeatures(const CString& featureName) override;
  bool askRetryDownload(const CString& featureName, uint32_t status) override;
  void onAllDownloadsOver() override;

 private:
  Installer& installer_;
  InstallListener* const listener_;
  std::vector<packages::PlannedFeature> planned_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> skipSkippable_;
  std::atomic<int> asking_{0};
};

}  // namespace zet::engine

// A listener of the engine that records what a run made it hear and answers
// its questions as the caller scripts them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/install_listener.h"

namespace zet::engine {

// What a run of the engine made the listener hear, and how it answers.
class RecordingListener : public InstallListener {
 public:
  // The calls in order, by operation name ("onInstallPhase", "askRollback"...).
  std::vector<std::string> events() const;
  // The status codes the installation page would show, in order.
  std::vector<int> statuses() const;
  // The byte counts of onProgress, in order.
  std::vector<uint64_t> progress() const;
  bool saw(const std::string& event) const;

  // Called on the reporting thread after each event is recorded.
  std::function<void(const std::string& event)> onEvent;
  // Answers of askRetryFeature, first to last; no when none is left.
  std::deque<bool> retryAnswers;
  bool rollbackAnswer = false;
  bool skipAnswer = false;
  bool retryDownloadAnswer = false;

  void onUninstallBegin(uint64_t) override { note("onUninstallBegin"); }
  void onFileRemoved(const CString&, uint64_t) override { note("onFileRemoved"); }
  void onUninstallEnd() override { note("onUninstallEnd"); }
  void onPreviousVersionRemovalBegin() override { note("onPreviousVersionRemovalBegin", 7); }
  void onPreviousVersionRemovalEnd() override { note("onPreviousVersionRemovalEnd"); }
  void onTaskEvent(const CString&, uint64_t) override { note("onTaskEvent"); }
  void onCheckingPackages() override { note("onCheckingPackages", 11); }
  void onWaitingForDownloads() override { note("onWaitingForDownloads", 12); }
  void onRemovalBegin() override { note("onRemovalBegin", 5); }
  void onCleaningFolder() override { note("onCleaningFolder", 1); }
  void onUninstallPhase() override { note("onUninstallPhase", 4); }
  void onDownloadModeBegin() override { note("onDownloadModeBegin", 2); }
  void onInstallPhase() override { note("onInstallPhase", 3); }
  void onInstallPhasePrepare() override { note("onInstallPhasePrepare", 0); }
  void onRollbackRestore() override { note("onRollbackRestore", 10); }
  void onFeatureRetryBegin() override { note("onFeatureRetryBegin"); }
  void onFeatureRetryEnd() override { note("onFeatureRetryEnd"); }
  void onFeatureStepsBegin() override { note("onFeatureStepsBegin"); }
  void onFeatureStepsEnd() override { note("onFeatureStepsEnd"); }
  void onDownloadBegin(uint64_t) override { note("onDownloadBegin"); }
  void onDownloadPosition(const CString&, uint64_t) override { note("onDownloadPosition"); }
  void onDownloadsEnded(bool failed) override { note(failed ? "onDownloadsEnded(failed)" : "onDownloadsEnded"); }
  bool askRetryDownload(const CString&) override;
  bool askSkipSkippableDownloads(const CString&) override;
  void onProgress(const CString& text, uint64_t bytes) override;
  void onSucceeded() override { note("onSucceeded"); }
  void onFailed(bool) override { note("onFailed"); }
  void onWaitingForArrival(bool waiting) override { note(waiting ? "onWaitingForArrival(1)" : "onWaitingForArrival(0)"); }
  bool askRetryFeature() override;
  bool askSkipSkippableFeatures(const CString&) override;
  bool askRollback() override;
  void onBackupProgress(bool backup, uint64_t) override { note(backup ? "onBackupProgress(1)" : "onBackupProgress(0)"); }
  void onBackupFinished(int32_t) override { note("onBackupFinished"); }

 private:
  void note(const std::string& event, int status = -1);

  mutable std::mutex lock_;
  std::vector<std::string> events_;
  std::vector<int> statuses_;
  std::vector<uint64_t> progress_;
};

}  // namespace zet::engine

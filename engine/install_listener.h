// How the installation engine reports what it does and asks what it must
// not decide alone. The installation page implements it; the engine calls
// it on its worker thread (the download operations on the download queue's
// thread). Every operation does nothing by default and every question
// answers no, so that a listener implements only what it shows.
//
// The operations keep the order of the engine's table; the installation
// page maps each of them to a status code or a progress call by that order.
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::engine {

class InstallListener {
 public:
  // 0
  virtual ~InstallListener() = default;

  // 1-3: removing installed features.
  virtual void onUninstallBegin(uint64_t /*fileCount*/) {}
  virtual void onFileRemoved(const CString& /*name*/, uint64_t /*removedCount*/) {}
  virtual void onUninstallEnd() {}
  // 4-6: the installer's task list (removals of a previous version).
  virtual void onPreviousVersionRemovalBegin() {}
  virtual void onPreviousVersionRemovalEnd() {}
  virtual void onTaskEvent(const CString& /*text*/, uint64_t /*position*/) {}
  // 7-15: phases of the run.
  virtual void onCheckingPackages() {}
  virtual void onWaitingForDownloads() {}
  virtual void onRemovalBegin() {}
  virtual void onCleaningFolder() {}
  virtual void onUninstallPhase() {}
  virtual void onDownloadModeBegin() {}
  virtual void onInstallPhase() {}
  virtual void onInstallPhasePrepare() {}
  virtual void onRollbackRestore() {}
  // 16-19: a feature tried again, the feature steps.
  virtual void onFeatureRetryBegin() {}
  virtual void onFeatureRetryEnd() {}
  virtual void onFeatureStepsBegin() {}
  virtual void onFeatureStepsEnd() {}
  // 20-24: the downloads of feature packages.
  virtual void onDownloadBegin(uint64_t /*totalBytes*/) {}
  virtual void onDownloadPosition(const CString& /*featureName*/, uint64_t /*position*/) {}
  virtual void onDownloadsEnded(bool /*failed*/) {}
  virtual bool askRetryDownload(const CString& /*featureName*/) { return false; }
  virtual bool askSkipSkippableDownloads(const CString& /*featureName*/) { return false; }
  // 25-28: progress and outcome.
  virtual void onProgress(const CString& /*text*/, uint64_t /*bytes*/) {}
  virtual void onSucceeded() {}
  virtual void onFailed(bool /*failed*/) {}
  virtual void onWaitingForArrival(bool /*waiting*/) {}
  // 29-34: questions.
  virtual bool askRetryFeature() { return false; }
  virtual bool askSkipSkippableFeatures(const CString& /*skippableText*/) { return false; }
  virtual bool askRetryRunningExecutables() { return false; }
  virtual bool askStopTasks() { return false; }
  virtual bool askTaskQuestion() { return false; }
  virtual bool askRollback() { return false; }
  // 35-37: backups.
  virtual void onBackupProgress(bool /*backup*/, uint64_t /*value*/) {}
  virtual void onBackupItem(const CString& /*text*/, uint64_t /*value*/) {}
  virtual void onBackupFinished(int32_t /*result*/) {}
  // 38-42: redistributables.
  virtual void onRedistBegin(int32_t /*count*/) {}
  virtual void onRedistItem(const CString& /*displayName*/) {}
  virtual void onRedistItemDone() {}
  virtual void onRedistEnd() {}
  virtual void onRedistFailed(const CString& /*promptText*/) {}
  // 43: the remaining time in seconds; 0xFFFFFFFF when unknown.
  virtual void onEngineEvent(uint32_t /*seconds*/) {}
  // 44: registering (or, with the flag clear, unregistering) a component failed.
  virtual void onRegistrationFailed(const CString& /*component*/, bool /*registering*/) {}
};

}  // namespace zet::engine

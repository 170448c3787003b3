// The engine on a simulated device: a resource package made by the package
// tool from fixture folders (one feature package per folder, with the
// definition that lists them), an installer that has read it, a run of the
// engine with a listener that records what it hears and answers as the
// test scripts it, and the device root and registry compared with what is
// expected afterwards.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/install_engine.h"
#include "engine/install_listener.h"
#include "engine/installer.h"
#include "platform/ce_platform_services.h"
#include "tests/support/respack_tool.h"
#include "tests/support/temp_device.h"

namespace zet::engine {

// A feature of the fixture package, below the root of all features.
struct FixtureFeature {
  FixtureFeature(std::string featurePath, std::string featureFolder = std::string())
      : path(std::move(featurePath)), folder(std::move(featureFolder)) {}

  // Its path below "Feature" ("Program", "Maps/Europe").
  std::string path;
  // The host folder whose tree the feature installs into its installation
  // folder; empty for a feature with nothing to install.
  std::string folder;
  bool skippable = false;
  // Leave the package out of the resource package.
  bool packaged = true;
  // Extra XML inside the feature's element (its item sections).
  std::string items;
  std::string version = "2.1.0";
};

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
  void onBackupFinished(int32_t) override { note("onBackupFinished"); }

 private:
  void note(const std::string& event, int status = -1);

  mutable std::mutex lock_;
  std::vector<std::string> events_;
  std::vector<int> statuses_;
  std::vector<uint64_t> progress_;
};

// A fixture folder: files (path relative to the folder, with '/') and their contents.
using FileTree = std::map<std::string, std::string>;

class EngineHarness : public ::testing::Test {
 protected:
  // The installation folder every run installs to.
  static constexpr char16_t kInstallFolder[] = u"\\Program Files\\Survey";
  static constexpr char kInstallHostFolder[] = "Program Files/Survey";

  EngineHarness();
  ~EngineHarness() override;

  // Writes the definition for the features, streams each fixture folder
  // with the package tool, packs them as "Feature/<path>" entries, then
  // makes the installer read and set up the package. `definitionExtra` goes
  // into the definition's root element.
  void buildPackage(const std::vector<FixtureFeature>& features, const InstallerOptions& options = InstallerOptions(),
                    const std::string& definitionExtra = std::string());
  // The feature at the path below "Feature".
  std::shared_ptr<model::FeatureNode> feature(const std::string& path) const;
  // Selects the features, sets the installation folder and the run mode.
  void prepareRun(const std::vector<std::string>& selected, int32_t runMode = kModeNewInstallation);
  // Plans an engine and runs it to its end; `whileRunning` runs on the
  // test's thread once the engine has started. The install result.
  int32_t runEngine(RecordingListener& listener, const std::function<void(InstallEngine&)>& whileRunning = nullptr);

  // The installation folder's files as the packages gave them: without the
  // two small files a finished installation leaves there for later runs
  // ("_install.xml", "_config.xml"), which tests of their own look at.
  FileTree installedProgram() const;

  // The administrative-log lines written so far.
  std::vector<std::string> adminLines() const;
  bool logged(const std::string& line) const;

  // The program version the next package's definition carries.
  std::string programVersion_ = "2.1.0";
  test::TempDevice device_;
  std::shared_ptr<platform::CePlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
  std::unique_ptr<Installer> installer_;
  // Further entries buildPackage puts into the resource package.
  std::vector<test::PackedEntry> extraEntries_;
};

// Writes the files below the host folder.
void writeTree(const std::string& folder, const FileTree& files);
// Every file below the host folder with its content, and every empty
// folder as "name/" with an empty content.
FileTree readTree(const std::string& folder);
// One line per entry with its size and a hash of its content, for
// comparisons whose failures stay readable.
std::string treeSummary(const FileTree& tree);
// The union of trees, later ones winning.
FileTree mergeTrees(const std::vector<FileTree>& trees);
// The feature package of a fixture folder as a download serves it: the
// package stream the package tool writes, LZMA-compressed by xz.
std::string downloadablePackage(const std::string& folder);
// The registry of the simulated device as text, every root.
std::string registryText(const test::TempDevice& device);

}  // namespace zet::engine

// Removing an earlier installation of the product that the platform's own
// CAB installer made: a task starts the platform's program (the unloader,
// or the CAB installer with a small uninstaller CAB) and then watches the
// device until the removal is complete, reporting progress by the listed
// files that disappear. The installer queues the tasks and runs them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/cstring.h"
#include "platform/installer_task.h"
#include "platform/platform_services.h"

namespace zet::platform {

// Results of RemovalTask::run.
constexpr int kRemovalFinished = 0;
// The program did not start, the device was lost, the time ran out, or
// the removal could not be watched.
constexpr int kRemovalFailed = 1;
// Cancelled through the monitor, or the device was not reachable at the start.
constexpr int kRemovalCancelled = 2;

// The task runner's view of a running removal; optional.
class RemovalMonitor {
 public:
  virtual ~RemovalMonitor() = default;
  virtual bool isCancelled() = 0;
  // The last file looked at and the share of checkpoints gone (0..100); the
  // third value is always 0.
  virtual void reportProgress(const CString& path, int percent, int reserved) = 0;
  // Whether to try reconnecting to a lost device once more.
  virtual bool keepTrying() = 0;
};

// What the installer object wants to hear of the tasks it builds itself.
class RemovalTaskListener {
 public:
  virtual ~RemovalTaskListener() = default;
  virtual void onTaskTitle(const CString& title) = 0;
  virtual int32_t notify(uint32_t first, uint32_t second) = 0;
};

// What the removal needs of the installer object: the CAB names of its
// project settings, its target platform and the entries of its resource
// package. The installer implements it over its settings and package.
class RemovalContext {
 public:
  virtual ~RemovalContext() = default;
  // The names under which an older installation was made (the project's
  // old CAB names, or its current ones, or its author and program name).
  virtual CString oldCabProvider() const = 0;
  virtual CString oldCabProgramName() const = 0;
  // The names of the CAB this installer installs.
  virtual CString cabProvider() const = 0;
  virtual CString cabProgramName() const = 0;
  // The target platform id of the run (0 takes the signed uninstaller).
  virtual int32_t targetPlatform() const = 0;
  // The named resource-package entry, decoded.
  virtual bool extractEntryToBuffer(const CString& name, std::vector<uint8_t>& buffer) = 0;
  // The file paths of a provisioning document (the application manager's
  // record of a CAB installation); false when it cannot be parsed, with the
  // paths found before the fault kept.
  virtual bool readProvisioningFiles(const std::vector<uint8_t>& document, std::vector<CString>& paths) = 0;
};

class RemovalTask : public InstallerTask {
 public:
  // An empty exe name takes the first ".exe" of the files. The services
  // must outlive the task.
  RemovalTask(std::shared_ptr<RemovalTaskListener> listener, PlatformServices& services, const CString& taskName,
              const CString& provider, const CString& programName, const CString& exeName,
              std::vector<CString> files);

  // Forwarded to the listener; 0 without one.
  int32_t notify(uint32_t first, uint32_t second) override;
  CString getName() const override { return exeName_; }
  // How many checkpoints are known to be gone.
  int32_t getProgress() const override { return static_cast<int32_t>(progressIndex_); }
  // Starts the removal and waits for it to complete (kRemoval...).
  virtual int run(const CString& title, RemovalMonitor* monitor) = 0;
  // Deletes what the removal left behind, and only after a finished run
  // (0); 1 when the run did not finish and nothing was deleted.
  virtual int cleanup() = 0;

  const CString& provider() const { return provider_; }
  const CString& programName() const { return programName_; }
  const std::vector<CString>& files() const { return files_; }
  // Indexes into the files whose disappearance counts as progress: every
  // file of up to 20, else every twentieth share.
  const std::vector<std::size_t>& checkpoints() const { return checkpoints_; }

 protected:
  // Starts the run: progress back to 0, the listener told the title.
  void beginRun(const CString& title);
  // True while the device is reachable, or once reconnected.
  bool ensureConnected(RemovalMonitor* monitor);
  // Walks the checkpoints whose files are gone and reports how far it got.
  void checkProgress(RemovalMonitor* monitor);
  // Waits until the marker is gone; the 6-minute limit counts from the
  // last progress.
  int waitForRemoval(RemovalMonitor* monitor, const CString& marker);
  // Starts a program of the device (its handles are closed at once).
  bool startProgram(const CString& executable, const CString& commandLine);

  PlatformServices& services() { return services_; }
  bool finished() const { return finished_; }

 private:
  std::shared_ptr<RemovalTaskListener> listener_;
  CString exeName_;
  CString provider_;
  CString programName_;
  std::vector<CString> files_;
  std::vector<std::size_t> checkpoints_;
  PlatformServices& services_;
  std::size_t progressIndex_ = 0;
  bool finished_ = false;
};

// An old-style installation registered under "SOFTWARE\Apps", removed by
// the platform's unloader; the unloader deletes the ".unload" file when it
// is done.
class UnloadProgramTask : public RemovalTask {
 public:
  UnloadProgramTask(std::shared_ptr<RemovalTaskListener> listener, PlatformServices& services,
                    const CString& taskName, const CString& provider, const CString& programName,
                    const CString& unloadFile, std::vector<CString> files);

  int run(const CString& title, RemovalMonitor* monitor) override;
  // The listed files, the ".unload" file and the application's key.
  int cleanup() override;

  const CString& unloadFile() const { return unloadFile_; }

 private:
  CString unloadFile_;
};

// A CAB installation recorded by the application manager, removed by an
// uninstaller CAB from the resource package that the CAB installer runs; the
// uninstaller deletes a marker file when it is done.
class CabUninstallTask : public RemovalTask {
 public:
  // The context must outlive the task.
  CabUninstallTask(std::shared_ptr<RemovalTaskListener> listener, PlatformServices& services,
                   RemovalContext& context, const CString& taskName, const CString& provider,
                   const CString& programName, const CString& exeName, std::vector<CString> files);

  int run(const CString& title, RemovalMonitor* monitor) override;
  // The listed files.
  int cleanup() override;

  // The resource-package entry of the uninstaller CAB for this task.
  CString uninstallerEntryName() const;

 private:
  RemovalContext& context_;
};

}  // namespace zet::platform

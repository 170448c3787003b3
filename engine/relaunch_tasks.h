// Removals done by another installer: the installer kept with an installed
// product is started as a child with a command line that makes it remove
// the product (or one feature of it) without asking, and the task waits for
// it. The installer queues such tasks on its task list and the engine runs
// them beside the removals of older CAB installations.
#pragma once

#include <cstdint>

#include "os/cstring.h"
#include "platform/installer_task.h"
#include "platform/platform_services.h"

namespace zet::engine {

class Installer;

// Results of RelaunchTask::run.
constexpr int kRelaunchEnded = 0;
// The child could not be started, or there was no folder to start it from.
constexpr int kRelaunchNotStarted = 1;
// Cancelled while waiting; the child is left running.
constexpr int kRelaunchCancelled = 2;

// Asked while a child runs whether the user wants to stop waiting.
class TaskCancelQuery {
 public:
  virtual ~TaskCancelQuery() = default;
  virtual bool isCancelRequested() = 0;
};

class RelaunchTask : public platform::InstallerTask {
 public:
  // How long each wait for the child lasts before the cancel query is asked.
  static constexpr uint32_t kWaitSliceMs = 3000;

  RelaunchTask() : platform::InstallerTask(CString()) {}
  // The query may be null.
  virtual int run(TaskCancelQuery* cancel) = 0;
  // The exit code of the child that ended; 0 before.
  uint32_t childExitCode() const { return exitCode_; }
  // The child's command line of the last run (program and arguments).
  const CString& commandLine() const { return commandLine_; }

 protected:
  int startAndWait(platform::PlatformServices& services, const CString& program, const CString& arguments,
                   TaskCancelQuery* cancel);

 private:
  uint32_t exitCode_ = 0;
  CString commandLine_;
};

// Removes the program whose installer is kept in the program's data folder.
class UninstallModeTask : public RelaunchTask {
 public:
  explicit UninstallModeTask(Installer& installer) : installer_(installer) {}
  int run(TaskCancelQuery* cancel) override;

 private:
  Installer& installer_;
};

// Removes one feature of an installed product of the installed-product list.
class UninstallFeatureTask : public RelaunchTask {
 public:
  UninstallFeatureTask(Installer& installer, int32_t productHandle, int32_t actionCode, const CString& featureName)
      : installer_(installer), productHandle_(productHandle), actionCode_(actionCode), featureName_(featureName) {}
  int run(TaskCancelQuery* cancel) override;

  int32_t productHandle() const { return productHandle_; }
  int32_t actionCode() const { return actionCode_; }
  const CString& featureName() const { return featureName_; }

 private:
  Installer& installer_;
  int32_t productHandle_;
  int32_t actionCode_;
  CString featureName_;
};

}  // namespace zet::engine

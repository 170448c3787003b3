// The base of the tasks the installer queues and runs one after another
// (removals of older installations among them), and a helper they share.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"

namespace zet::platform {

class InstallerTask {
 public:
  explicit InstallerTask(const CString& taskName) : taskName_(taskName) {}
  virtual ~InstallerTask() = default;
  // A message of the task runner with two values; 0 when the task has no use for it.
  virtual int32_t notify(uint32_t first, uint32_t second);
  virtual CString getName() const;
  // How far the task has come; its meaning is the task's.
  virtual int32_t getProgress() const;
  // Whether the task needs the installation for all users (and so the
  // administrative rights that go with it).
  virtual bool needsAllUsers() const { return false; }

  const CString& taskName() const { return taskName_; }

 private:
  CString taskName_;
};

// The first path with the extension ".exe" (ignoring case); empty when none has it.
CString findExeName(const std::vector<CString>& paths);

}  // namespace zet::platform

// A custom action of the definition: a script or program the installer
// runs at chosen phases, with a content tree of what it needs at run time.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "model/content_package.h"
#include "os/cstring.h"

namespace zet::model {

enum CustomActionType : int32_t {
  kActionLaunchExecutable = 0,
  kActionRunScript = 1,
  kActionFeatureScript = 2,
};

// Which installer builds run the action.
enum CustomActionInstallerType : int32_t {
  kActionWindowsOnly = 0,
  kActionControllerOnly = 1,
  kActionBothInstallers = 2,
};

enum CustomActionStoreLocation : int32_t {
  kActionKeptInInstaller = 0,
  kActionInstalledWithProduct = 1,
};

// The choice the last page offers to run the action after installing.
enum PostInstallMode : int32_t {
  kPostInstallNotOffered = 0,
  kPostInstallTicked = 1,
  kPostInstallClear = 2,
};

class CustomAction : public ContentPackage, public std::enable_shared_from_this<CustomAction> {
 public:
  // The installation phases an action runs in by default: all four bits.
  static constexpr int32_t kDefaultExecutionMask = 15;

  int32_t packageKind() const override { return kPackageCustomAction; }
  bool hasContent() const { return hasFolderContent(); }

  int32_t getActionType() const { return actionType_; }
  void setActionType(int32_t type) { actionType_ = type; }
  int32_t getInstallerType() const { return installerType_; }
  void setInstallerType(int32_t type) { installerType_ = type; }
  int32_t getStoreLocation() const { return storeLocation_; }
  void setStoreLocation(int32_t location) { storeLocation_ = location; }
  int32_t getExecutionMask() const { return executionMask_; }
  void setExecutionMask(int32_t mask) { executionMask_ = mask; }
  const CString& getCommand() const { return command_; }
  void setCommand(CString command) { command_ = std::move(command); }
  const CString& getParam() const { return param_; }
  void setParam(CString param) { param_ = std::move(param); }
  int32_t getPostInstallMode() const { return postInstallMode_; }
  void setPostInstallMode(int32_t mode) { postInstallMode_ = mode; }
  const CString& getPostInstallText() const { return postInstallText_; }
  void setPostInstallText(CString text) { postInstallText_ = std::move(text); }

 private:
  int32_t actionType_ = kActionRunScript;
  int32_t installerType_ = kActionBothInstallers;
  int32_t storeLocation_ = kActionKeptInInstaller;
  int32_t executionMask_ = kDefaultExecutionMask;
  CString command_;
  CString param_;
  int32_t postInstallMode_ = kPostInstallNotOffered;
  CString postInstallText_;
};

}  // namespace zet::model

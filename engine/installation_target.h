// Where the folders and files of a feature's package go on the target: the
// top folder of a content tree is a path macro ("<TARGETDIR>", "<WINDOWS>",
// ...) expanded for the target device with the run's installation folder,
// and the folders below it keep their names.
#pragma once

#include <memory>

#include "model/install_data.h"
#include "os/cstring.h"
#include "packages/target_path_context.h"
#include "platform/platform_services.h"

namespace zet::engine {

class InstallationTarget : public packages::TargetPathContext {
 public:
  // The definition and services are not owned and outlive the target.
  InstallationTarget(const model::InstallData& definition, platform::PlatformServices& services,
                     const CString& installationFolder, bool allUsers)
      : definition_(definition), services_(services), installationFolder_(installationFolder), allUsers_(allUsers) {}

  bool expandTargetDirText(const model::FileSystemNode& node, CString& path) override;
  // The folder a top folder's name stands for; false when it expands to nothing.
  bool expandTopFolder(const CString& name, CString& folder);

 private:
  const model::InstallData& definition_;
  platform::PlatformServices& services_;
  const CString installationFolder_;
  const bool allUsers_;
};

}  // namespace zet::engine

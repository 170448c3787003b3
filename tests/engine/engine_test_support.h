// An installer object on a fresh simulated device, and the definition's
// features built by hand, for the tests of the installer's run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/installer.h"
#include "platform/ce_platform_services.h"
#include "tests/support/respack_tool.h"
#include "tests/support/temp_device.h"

namespace zet::engine {

class InstallerRunTest : public ::testing::Test {
 protected:
  std::unique_ptr<Installer> makeInstaller(const InstallerOptions& options = InstallerOptions());

  // Reads the definition (a file of tests/data/definition) from a resource
  // package made by the package tool, with the installer configuration for
  // the platforms of the mask and the further entries.
  void readPackage(Installer& installer, const std::string& definition, int32_t platformMask,
                   const std::vector<test::PackedEntry>& entries = {});

  // A feature below the parent (the root of all features when null),
  // visible, for every platform.
  static std::shared_ptr<model::FeatureNode> addFeature(Installer& installer, const CString& name,
                                                        const std::shared_ptr<model::FeatureNode>& parent = nullptr);
  // The paths of the features, sorted.
  static std::vector<std::string> pathsOf(const FeatureSet& features);

  test::TempDevice device_;
  std::shared_ptr<platform::CePlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
};

// The administrative-log lines written while the call runs.
std::vector<std::string> adminLogLinesOf(const std::function<void()>& call);

}  // namespace zet::engine

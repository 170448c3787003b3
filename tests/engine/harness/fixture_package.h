// Fixture packages of the engine: a resource package made by the package
// tool from host folders (one feature package per folder, with the
// definition that lists them), an installer that has read it, and a run of
// the engine over it. The engine tests' harness and the engine benchmark
// share them, so nothing here depends on the test framework.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/install_engine.h"
#include "engine/install_listener.h"
#include "engine/installer.h"
#include "engine/installer_options.h"
#include "platform/platform_services.h"
#include "tests/support/respack_tool.h"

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

// The installer definition ("data.xml") listing the features below the
// root feature "Feature"; `definitionExtra` goes into its root element.
std::string fixtureDefinition(const std::vector<FixtureFeature>& features, const std::string& definitionExtra,
                              const std::string& programVersion = "2.1.0");

// Writes the resource package of the features to the host path: the
// definition, the installer information, and each packaged feature's
// folder streamed by the package tool as the LZMA entry
// "Feature/<path>", then the extra entries. False with the tool's output
// when it failed.
bool writeFixturePackage(const std::vector<FixtureFeature>& features, const std::string& definitionExtra,
                         const std::vector<test::PackedEntry>& extraEntries, const std::string& packageHostPath,
                         std::string& message, const std::string& programVersion = "2.1.0");

// An installer that has read and set up the package at the device path;
// null, with the error, when it could not.
std::unique_ptr<Installer> openFixtureInstaller(const CString& packagePath, const InstallerOptions& options,
                                                const std::shared_ptr<platform::PlatformServices>& services,
                                                int32_t& error);

// Builds the pages of the run mode, sets the installation folder and
// selects the features (paths below "Feature"); false with the first path
// that names no feature.
bool prepareFixtureRun(Installer& installer, const CString& installFolder, const std::vector<std::string>& selected,
                       int32_t runMode, std::string& unknownPath);

// Plans an engine and runs it; `whileRunning` runs on the caller's thread
// once the engine has started. False when the engine did not end within
// the time given.
bool runFixtureEngine(Installer& installer, InstallListener* listener,
                      const std::function<void(InstallEngine&)>& whileRunning, uint32_t timeoutMs);

}  // namespace zet::engine

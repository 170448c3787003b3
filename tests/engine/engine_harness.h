// The engine on a simulated device: a resource package made by the package
// tool from fixture folders (one feature package per folder, with the
// definition that lists them), an installer that has read it, a run of the
// engine with a listener that records what it hears and answers as the
// test scripts it, and the device root and registry compared with what is
// expected afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/install_engine.h"
#include "engine/installer.h"
#include "platform/ce_platform_services.h"
#include "tests/engine/harness/fixture_package.h"
#include "tests/engine/harness/recording_listener.h"
#include "tests/support/respack_tool.h"
#include "tests/support/temp_device.h"

namespace zet::engine {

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

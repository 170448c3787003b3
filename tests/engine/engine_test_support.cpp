/*
 * Gives installer tests two ways to get features: readPackage packs a definition file with a
 * generated installer configuration, writes the package to the simulated device and has the
 * installer read it, while addFeature builds the tree node by node without any package. Both work
 * on an installer from makeInstaller, which uses the fixture's services. Log capture is separate
 * from the fixture and lasts for one call.
 */
#include <gtest/gtest.h>

#include "tests/engine/engine_test_support.h"

#include <algorithm>

#include "core/log.h"
#include "core/text_traits.h"
#include "model/installer_info.h"

namespace zet::engine {
namespace {

// No lock guards these lines, so the call given to adminLogLinesOf should do its logging on its
// own thread.
std::vector<std::string> capturedLines;
void capture(unsigned, const CString& text) { capturedLines.push_back(core::toUtf8(text.c_str())); }

}  // namespace

std::unique_ptr<Installer> InstallerRunTest::makeInstaller(const InstallerOptions& options) {
  return std::make_unique<Installer>(options, services_, services_);
}

void InstallerRunTest::readPackage(Installer& installer, const std::string& definition, int32_t platformMask,
                                   const std::vector<test::PackedEntry>& entries) {
  model::InstallerInfo info;
  info.setInstallerPlatform(model::kInstallerPlatformController);
  info.setTargetPlatforms(platformMask);
  std::vector<uint8_t> infoBytes;
  info.save(infoBytes);
  std::vector<test::PackedEntry> all = {
      {"Data", test::readHostFile(test::testDataPath("definition/" + definition)), true},
      {"InstallerInfo", std::string(infoBytes.begin(), infoBytes.end())},
  };
  // The caller's entries follow the two that are built here, in the order given.
  all.insert(all.end(), entries.begin(), entries.end());
  const std::string package = test::packWithRespack(all);
  ASSERT_FALSE(package.empty());
  test::writeHostFile(device_.host("package.tires"), package);
  int32_t error = 0;
  ASSERT_TRUE(installer.readInstallerInfo(u"\\package.tires", error)) << error;
}

std::shared_ptr<model::FeatureNode> InstallerRunTest::addFeature(Installer& installer, const CString& name,
                                                                 const std::shared_ptr<model::FeatureNode>& parent) {
  auto feature = std::make_shared<model::FeatureNode>();
  feature->rename(name);
  feature->setVisibility(model::kVisibilityExpanded);
  (parent ? parent : installer.getFeaturesRoot())->addChild(feature);
  return feature;
}

std::vector<std::string> InstallerRunTest::pathsOf(const FeatureSet& features) {
  std::vector<std::string> paths;
  for (const auto& feature : features) paths.push_back(core::toUtf8(feature->fullName().c_str()));
  // Sorting frees the expected lists from the order in which the set iterates.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> adminLogLinesOf(const std::function<void()>& call) {
  capturedLines.clear();
  core::setLogSink(capture);
  call();
  // The sink is cleared, not put back to an earlier one, so this call also ends a capture that was
  // running before it.
  core::setLogSink(nullptr);
  return capturedLines;
}

}  // namespace zet::engine

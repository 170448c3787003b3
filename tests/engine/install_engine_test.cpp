// Installations by the engine from packages made by the package tool, on a
// simulated device: what lands in the installation folder, what the
// listener hears, what the administrative log and the installed log say.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text_traits.h"
#include "model/installed_product.h"
#include "platform/file_operations.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

class InstallEngineTest : public EngineHarness {
 protected:
  // Files in folders three deep, each content naming its feature and file.
  FileTree fixture(const std::string& feature, const std::string& top, int count) {
    FileTree files;
    for (int i = 0; i < count; ++i) {
      const std::string path = top + "/d" + std::to_string(i % 4) + "/e" + std::to_string(i % 3) + "/f" +
                               std::to_string(i) + ".dat";
      files[path] = feature + ":" + std::to_string(i) + std::string(static_cast<std::size_t>(i * 37 % 900), 'x');
    }
    return files;
  }
  std::string fixtureFolder(const std::string& name, const FileTree& files) {
    const std::string folder = fixtures_.file(name);
    writeTree(folder, files);
    return folder;
  }
  std::string host(const CString& devicePath) const {
    std::string path = core::toUtf8(devicePath.c_str());
    std::replace(path.begin(), path.end(), '\\', '/');
    return device_.host(path.substr(path.find_first_not_of('/')));
  }

  test::TempDir fixtures_;
};

TEST_F(InstallEngineTest, InstallsEveryFeatureIntoTheInstallationFolder) {
  const FileTree program = mergeTrees({fixture("program", "bin", 150), {{"readme.txt", "hello"}, {"empty/", ""}}});
  const FileTree maps = fixture("maps", "maps", 100);
  const FileTree europe = fixture("europe", "maps/europe", 60);
  buildPackage({{"Program", fixtureFolder("program", program)},
                {"Maps", fixtureFolder("maps", maps)},
                {"Maps/Europe", fixtureFolder("europe", europe)}});
  prepareRun({"Program", "Maps", "Maps/Europe"});
  const std::string registryBefore = registryText(device_);

  RecordingListener listener;
  EXPECT_EQ(kResultSuccess, runEngine(listener));

  EXPECT_EQ(treeSummary(mergeTrees({program, maps, europe})), treeSummary(installedProgram()));
  EXPECT_EQ(registryBefore, registryText(device_));
  EXPECT_EQ((std::vector<int>{4, 0, 3}), listener.statuses());
  const auto events = listener.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ("onSucceeded", events.back());
  EXPECT_FALSE(listener.saw("onFailed"));
  const auto progress = listener.progress();
  ASSERT_GE(progress.size(), 10u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  uint64_t total = 0;
  for (const auto& tree : {program, maps, europe}) {
    for (const auto& [path, content] : tree) total += content.size();
  }
  EXPECT_EQ(total, progress.back());

  const auto lines = adminLines();
  const std::vector<std::string> milestones = {
      "Going to install " + std::to_string(total) + " bytes",
      "Going to install the following features:",
      "Going to download the following 0 features:",
      "Started installation",
      "Nothing to remove",
      "Feature installation begin",
      "<--- Starting installation of Maps",
      "<--- Installation of Maps successfull",
      "<--- Installation of Europe successfull",
      "<--- Installation of Program successfull",
      "Save completition",
      "Package cache updated",
      "Post installation actions",
      "Terminated installation"};
  auto at = lines.begin();
  for (const std::string& milestone : milestones) {
    at = std::find(at, lines.end(), milestone);
    ASSERT_NE(lines.end(), at) << milestone;
  }

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::readFileToBuffer(
      *services_, bytes, installer_->getProgramDataFolder() + u"\\InstalledLog.xml"));
  model::InstalledProduct record;
  ASSERT_TRUE(record.load(bytes));
  EXPECT_EQ(3, record.getFeatureCount());
  EXPECT_TRUE(record.findFeature(u"Feature/Maps/Europe"));
  EXPECT_EQ(CString(kInstallFolder), record.getTargetFolder());
}

}  // namespace
}  // namespace zet::engine

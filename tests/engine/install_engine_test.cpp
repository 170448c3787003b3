// Installations by the engine from packages made by the package tool, on a
// simulated device: what lands in the installation folder, what the
// listener hears, what the administrative log and the installed log say.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

#include "core/text_traits.h"
#include "engine/installer_messages.h"
#include "model/platform_id.h"
#include "model/installed_product.h"
#include "platform/file_operations.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

// Adds to the shared harness the making of source trees on the host and the translation of device
// paths into host paths.
class InstallEngineTest : public EngineHarness {
 protected:
  // Files in folders three deep, each content naming its feature and file.
  FileTree fixture(const std::string& feature, const std::string& top, int count) {
    FileTree files;
    for (int i = 0; i < count; ++i) {
      // The remainders by 4 and 3 spread the files over twelve folder pairs: file 5 lands in
      // d1/e2/f5.dat and file 12 is back in d0/e0.
      const std::string path = top + "/d" + std::to_string(i % 4) + "/e" + std::to_string(i % 3) + "/f" +
                               std::to_string(i) + ".dat";
      // The padding varies the sizes without randomness, from 0 to 899 characters: file 10 gets
      // 370, and file 25 gets 25, since 925 wraps at 900. The feature name and number in front
      // make a file with another's content show up in the comparison.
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
    // Leading slashes are dropped, as the device folder is addressed by relative paths. The path
    // must hold something besides separators, or substr throws.
    return device_.host(path.substr(path.find_first_not_of('/')));
  }

  test::TempDir fixtures_;
};

TEST_F(InstallEngineTest, InstallsEveryFeatureIntoTheInstallationFolder) {
  // The "empty/" entry has no content, so it takes part in the comparison of the trees but adds
  // nothing to the byte total.
  const FileTree program = mergeTrees({fixture("program", "bin", 150), {{"readme.txt", "hello"}, {"empty/", ""}}});
  const FileTree maps = fixture("maps", "maps", 100);
  const FileTree europe = fixture("europe", "maps/europe", 60);
  buildPackage({{"Program", fixtureFolder("program", program)},
                {"Maps", fixtureFolder("maps", maps)},
                {"Maps/Europe", fixtureFolder("europe", europe)}});
  prepareRun({"Program", "Maps", "Maps/Europe"});
  // Taken after the preparation, so that a difference found later comes from the run itself.
  const std::string registryBefore = registryText(device_);

  RecordingListener listener;
  EXPECT_EQ(kResultSuccess, runEngine(listener));

  EXPECT_EQ(treeSummary(mergeTrees({program, maps, europe})), treeSummary(installedProgram()));
  EXPECT_EQ(registryBefore, registryText(device_));
  // The codes are those the listener gives to the uninstall phase (4), the preparation (0) and the
  // install phase (3). The uninstall phase is reported even on this first installation, where the
  // log says there is nothing to remove.
  EXPECT_EQ((std::vector<int>{4, 0, 3}), listener.statuses());
  const auto events = listener.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ("onSucceeded", events.back());
  EXPECT_FALSE(listener.saw("onFailed"));
  const auto progress = listener.progress();
  // An assertion that ends the test here, because back() below needs a list that is not empty.
  ASSERT_GE(progress.size(), 10u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  uint64_t total = 0;
  for (const auto& tree : {program, maps, europe}) {
    for (const auto& [path, content] : tree) total += content.size();
  }
  // Progress is a running total over all the features, not a count per file or feature: it never
  // falls, and its last value is the size of all contents together.
  EXPECT_EQ(total, progress.back());

  const auto lines = adminLines();
  // Maps and Europe finish before Program, although Program is listed and selected first. No
  // feature is to be downloaded, since each has its package inside the resource package.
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
    // Each search starts from the previous match, so the milestones must appear in this order
    // while other lines may stand between them. A missing one ends the test, as the next search
    // could not start from the end.
    at = std::find(at, lines.end(), milestone);
    ASSERT_NE(lines.end(), at) << milestone;
  }

  std::vector<uint8_t> bytes;
  // The record is read back through the device services from the program data folder, which shows
  // that it was written out and can be loaded again.
  ASSERT_TRUE(platform::readFileToBuffer(
      *services_, bytes, installer_->getProgramDataFolder() + u"\\InstalledLog.xml"));
  model::InstalledProduct record;
  ASSERT_TRUE(record.load(bytes));
  EXPECT_EQ(3, record.getFeatureCount());
  EXPECT_TRUE(record.findFeature(u"Feature/Maps/Europe"));
  EXPECT_EQ(CString(kInstallFolder), record.getTargetFolder());
}

// The services of a desktop target: they tell which files running programs
// hold, and the programs let go of them when asked, unless told not to.
class DesktopServices : public platform::CePlatformServices {
 public:
  // Brings slashes and letter case to one form, so the engine may spell a path differently from
  // the test. Whatever is put into the locked set must have gone through this function, or it will
  // not be found.
  static CString key(const CString& path) {
    CString normal = path;
    normal.Replace(u'/', u'\\');
    return normal.MakeLower();
  }
  bool getFileAccess(const CString& path, uint32_t& granted) override {
    std::lock_guard<std::mutex> hold(lock_);
    ++queries;
    // The two masks differ in one bit, 0x40000000, which is missing while the file is held. The
    // query itself succeeds in both cases.
    granted = locked.count(key(path)) != 0 ? 0x80000000u : 0xC0000000u;
    return true;
  }
  bool getLockingProcesses(const CString& path, std::vector<CString>& names) override {
    std::lock_guard<std::mutex> hold(lock_);
    names.clear();
    // One program and one library hold the file. The test relies on this mix: both are named to
    // the user, but only the program may be registered.
    if (locked.count(key(path)) != 0) names = {u"\\Program Files\\Viewer\\viewer.exe", u"\\Windows\\hook.dll"};
    return true;
  }
  bool beginRestartSession() override { return true; }
  bool registerRestartFile(const CString& path) override {
    std::lock_guard<std::mutex> hold(lock_);
    registered.push_back(core::toUtf8(path.c_str()));
    return true;
  }
  bool restartRegisteredApplications() override {
    std::lock_guard<std::mutex> hold(lock_);
    // Either every held file is let go or none is. A false result leaves the set as it was, which
    // brings the engine to its question to the user.
    if (releases) locked.clear();
    return releases;
  }
  bool endRestartSession() override { return true; }

  std::set<CString> locked;
  bool releases = true;
  int queries = 0;
  std::vector<std::string> registered;

 private:
  std::mutex lock_;
};

// The user's answers to the files-in-use question; asking may also close
// the program, as the user does before Retry.
class FilesInUseAnswers : public InstallerEventLog {
 public:
  FilesInUseAnswers(Installer* installer, std::deque<int32_t> answers, std::function<void()> onAsk)
      : InstallerEventLog(installer), answers_(std::move(answers)), onAsk_(std::move(onAsk)) {}
  int32_t askFilesInUse(const std::vector<LockingApplication>& applications) override {
    for (const LockingApplication& application : applications) named.push_back(core::toUtf8(application.name.c_str()));
    ++asked;
    // Runs before the answer is returned, so a file freed here is already free when the engine
    // acts on Retry.
    if (onAsk_) onAsk_();
    // When the script has run out the answer is to leave, so a question asked once too often ends
    // the run instead of repeating forever.
    const int32_t answer = answers_.empty() ? kFilesInUseExit : answers_.front();
    if (!answers_.empty()) answers_.pop_front();
    return answer;
  }
  int asked = 0;
  std::vector<std::string> named;

 private:
  std::deque<int32_t> answers_;
  std::function<void()> onAsk_;
};

// On a desktop target a file that a running program holds is freed before
// it is replaced: the program is asked to let go of it, and while it does
// not, the user is asked to close it, go on regardless (a restart then
// finishes the replacement) or leave.
TEST_F(InstallEngineTest, ADesktopTargetsLockedFileIsFreedBeforeItIsReplaced) {
  struct Case {
    const char* what;
    int32_t platform;
    bool releases;
    std::deque<int32_t> answers;
    bool closedWhenAsked;
    int32_t result;
    int asked;
    bool reboot;
  };
  // In the second row the programs refuse to let go, the user is asked once, the callback empties
  // the locked set and Retry then succeeds without a restart. The third row leaves the file held
  // and still succeeds, but a restart is required. The last row has the same held file on a device
  // target, where no one is asked.
  const Case cases[] = {
      {"the program lets go", model::kPlatformWin32, true, {}, false, kResultSuccess, 0, false},
      {"the user closes it and retries", model::kPlatformWin32, false, {kFilesInUseRetry}, true, kResultSuccess, 1,
       false},
      {"the user goes on regardless", model::kPlatformWin32, false, {kFilesInUseIgnore}, false, kResultSuccess, 1,
       true},
      {"the user leaves", model::kPlatformWin32, false, {kFilesInUseExit}, false, kResultFailed, 1, false},
      {"a device target", model::kPlatformWm6, false, {}, false, kResultSuccess, 0, false},
  };
  const FileTree program = {{"bin/app.exe", "new program"}, {"readme.txt", "read me"}};
  const std::string folder = fixtureFolder("program", program);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string installed = device_.host(std::string(kInstallHostFolder) + "/bin/app.exe");
    // The older file gives the engine something to replace, and its content tells afterwards
    // whether the replacement took place.
    writeTree(device_.host(kInstallHostFolder), {{"bin/app.exe", "old program"}});
    auto desktop = std::make_shared<DesktopServices>();
    desktop->releases = c.releases;
    desktop->locked = {DesktopServices::key(CString(kInstallFolder) + u"\\bin\\app.exe")};
    // Set before the package is built, because buildPackage also has to provide a new installer:
    // the previous case released its own, and the next line uses it.
    services_ = desktop;
    buildPackage({{"Program", folder}});
    installer_->setTargetPlatform(c.platform);
    // The callback shares ownership of the services, and refers to the case, which outlives the
    // run.
    auto prompts = std::make_shared<FilesInUseAnswers>(installer_.get(), c.answers, [&c, desktop] {
      if (c.closedWhenAsked) desktop->locked.clear();
    });
    installer_->setUserPrompts(prompts);
    prepareRun({"Program"});
    RecordingListener listener;
    EXPECT_EQ(c.result, runEngine(listener));
    // Leaving must keep the old file whole. Going on regardless already shows the new content
    // here, although a restart is still required.
    EXPECT_EQ(c.result == kResultSuccess ? "new program" : "old program", test::readHostFile(installed));
    EXPECT_EQ(c.asked, prompts->asked);
    if (c.asked > 0) {
      // The user sees the bare file names, whereas registration below uses the full path.
      EXPECT_EQ((std::vector<std::string>{"viewer.exe", "hook.dll"}), prompts->named);
    }
    EXPECT_EQ(c.reboot, installer_->isRebootRequired());
    // Only the programs among the holders are registered for release.
    const bool desktopTarget = c.platform == model::kPlatformWin32;
    // Registration is tried on a desktop target even when the programs then refuse, so this
    // depends on the platform and not on the outcome.
    EXPECT_EQ(desktopTarget, !desktop->registered.empty());
    for (const std::string& registered : desktop->registered) EXPECT_EQ("\\Program Files\\Viewer\\viewer.exe", registered);
    // A device target must not even query the access to the file.
    EXPECT_EQ(desktopTarget, desktop->queries > 0);
    // The next case finds nothing installed.
    std::filesystem::remove_all(host(installer_->getProgramDataFolder()));
    std::filesystem::remove_all(device_.host(kInstallHostFolder));
    // Released last, because the program data folder removed above is asked from this installer.
    installer_.reset();
  }
}

}  // namespace
}  // namespace zet::engine

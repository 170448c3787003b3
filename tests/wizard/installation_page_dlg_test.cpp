// The installation page on the headless screen: the sample installed
// through the wizard, shots taken while the engine runs, and an abort in
// the middle that must leave the device as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <fstream>
#include <iostream>
#include <filesystem>
#include <regex>
#include <string>

#include "core/text_traits.h"
#include "engine/installer.h"
#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/device/clock.h"
#include "model/banner_screen_element.h"
#include "tfUiUtils/picture_control.h"
#include "tfUiUtils/screen_type.h"
#include "os/ui/dialog/resource_module.h"
#include "platform/ce_platform_services.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/temp_device.h"
#include "wizard/installation_page_dlg.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/sample_update_server.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes-setup.exe";
constexpr int kHeavyFileCount = 24;
constexpr std::size_t kHeavyFileBytes = 128 * 1024;
// Prerequisites, welcome, destination, features: the fourth Enter installs.
constexpr char kToInstall[] = "key RETURN; key RETURN; key RETURN; key RETURN;";

struct PageRun {
  SetupRun run;
  std::string shots;
  std::set<std::string> filesBefore;
  std::set<std::string> filesAfter;
  // Every file with its content, and the registry, before and after.
  std::string stateBefore;
  std::string stateAfter;
  std::string registryBefore;
  std::string registryAfter;
  std::string installedLogBefore;
  std::string installedLogAfter;
};

// The device's files with their contents, without the device's own
// bookkeeping and temporary folder, the installer's reports of its own
// faults, and the empty folders the installer makes for itself when it
// starts (its language folder), before it installs anything.
std::string deviceState(const TempDevice& device) {
  engine::FileTree tree = engine::readTree(device.root());
  for (auto entry = tree.begin(); entry != tree.end();) {
    const std::string& name = entry->first;
    const bool own = name.rfind(".device", 0) == 0 || name.rfind("Temp", 0) == 0 ||
                     name.rfind("SupportInfo/", 0) == 0 ||
                     (name.rfind("Windows/_KestraSuperInstaller/", 0) == 0 && name.back() == '/');
    entry = own ? tree.erase(entry) : std::next(entry);
  }
  return engine::treeSummary(tree);
}

// The sample with a heavier Jobs feature, so that its copy has many reports
// to hold at: a copy of the sample and its script, with survey files added
// to the feature; with a `version`, every "1.2.0" of its definition becomes
// that version. Unless `declared` is false, the definition declares what
// the feature needs; else it keeps the sample's small placeholder.
bool makeHeavySample(const std::string& path, const std::string& version = std::string(), bool declared = true) {
  const fs::path work = fs::path(path).parent_path() / "heavy-sample";
  const fs::path repository = fs::path(testDataPath("../../scripts/make-sample-installer.sh")).parent_path().parent_path();
  fs::create_directories(work / "scripts");
  fs::create_directories(work / "samples");
  fs::copy(repository / "scripts" / "make-sample-installer.sh", work / "scripts" / "make-sample-installer.sh");
  fs::copy(repository / "samples" / "fieldapp", work / "samples" / "fieldapp", fs::copy_options::recursive);
  std::string rows;
  for (int row = 0; rows.size() < kHeavyFileBytes; ++row) {
    rows += "point " + std::to_string(row) + ",4731." + std::to_string(row * 7 % 1000) + ",1021.5,NE\n";
  }
  for (int file = 0; file < kHeavyFileCount; ++file) {
    std::ofstream out(work / "samples" / "fieldapp" / "features" / "Jobs" / "jobs" / ("survey" + std::to_string(file) + ".csv"),
                      std::ios::binary);
    out << rows;
  }
  const fs::path data = work / "samples" / "fieldapp" / "data.xml";
  std::string definition = readHostFile(data.string());
  if (!version.empty()) definition = std::regex_replace(definition, std::regex("1\\.2\\.0"), version);
  const std::string jobs = "<Feature Name=\"Jobs\" Prompt=\"Sample jobs\" FullInst=\"Yes\" ReqSpace=\"4096\"";
  const std::size_t at = definition.find(jobs);
  if (at == std::string::npos) return false;
  if (declared) {
    definition.replace(at, jobs.size(),
                       "<Feature Name=\"Jobs\" Prompt=\"Sample jobs\" FullInst=\"Yes\" ReqSpace=\"" +
                           std::to_string(kHeavyFileCount * rows.size() + 4096) + "\"");
  }
  std::ofstream(data, std::ios::binary | std::ios::trunc) << definition;
  const std::string command = "'" + (work / "scripts" / "make-sample-installer.sh").string() + "' '" +
                              fs::path(toolPath("setup")).parent_path().string() + "' '" + path + "'";
  const bool made = std::system(command.c_str()) == 0;
  fs::remove_all(work);
  return made;
}

// Runs the heavy sample through the wizard; `version` as for the sample,
// `prepare` readies the device first.
PageRun runInstall(const std::string& name, const std::string& screen, const std::string& script,
                   const std::string& version = std::string(),
                   const std::function<void(const TempDevice&)>& prepare = nullptr,
                   const std::vector<std::string>& arguments = {}, bool declared = true) {
  TempDevice device;
  makeStandardFolders(device);
  // A device comes with its programs folder; an installation only adds
  // its own folder below it.
  fs::create_directories(device.host("Program Files"));
  useScreen(device, screen);
  PageRun result;
  if (prepare) prepare(device);
  if (!makeHeavySample(device.host(kInstaller), version, declared)) {
    ADD_FAILURE() << "the sample installer was not made";
    return result;
  }
  result.shots = wizardShotFolder(name, true);
  std::string expanded = script;
  for (std::size_t at; (at = expanded.find("SHOTS")) != std::string::npos;) expanded.replace(at, 5, result.shots);
  result.filesBefore = deviceFiles(device);
  result.stateBefore = deviceState(device);
  result.registryBefore = engine::registryText(device);
  if (!findInstalledLog(device).empty()) result.installedLogBefore = readHostFile(findInstalledLog(device));
  setenv("ZET_WIZARD_SCRIPT", expanded.c_str(), 1);
  result.run = runSetup(device, kInstaller, arguments);
  unsetenv("ZET_WIZARD_SCRIPT");
  result.filesAfter = deviceFiles(device);
  result.stateAfter = deviceState(device);
  result.registryAfter = engine::registryText(device);
  const std::string log = findInstalledLog(device);
  if (!log.empty()) result.installedLogAfter = readHostFile(log);
  return result;
}

std::string tree(const PageRun& page, const std::string& shot) { return readHostFile(page.shots + "/" + shot + ".txt"); }

// The install bar's position as its text says it; -1 without the bar.
int installBarPosition(const std::string& dump) {
  static const std::regex percent(R"(text="(\d+)%")");
  std::smatch match;
  const std::string line = dumpControlLine(dump, 1051);
  if (!std::regex_search(line, match, percent)) return -1;
  return std::stoi(match[1]);
}

// The sample, installed unattended before the wizard runs.
void installVersion1(const TempDevice& device) {
  ASSERT_TRUE(makeSampleInstaller(device.host("fieldnotes-1.exe")));
  const SetupRun first = runSetup(device, "fieldnotes-1.exe", {"silent_mode"});
  ASSERT_EQ(0, first.status) << first.output;
}

// The installed version is on the device as it was before the run.
void expectInstalledVersionKept(const PageRun& page) {
  ASSERT_FALSE(page.installedLogBefore.empty());
  EXPECT_EQ(page.installedLogBefore, page.installedLogAfter);
  EXPECT_EQ(page.stateBefore, page.stateAfter);
  EXPECT_EQ(page.registryBefore, page.registryAfter);
}

// The page on a stand-in for the wizard window, shown and set up as the
// wizard shows it; the engine is not started.
void showPage(os::CWnd& wizard, wizard::CInstallProgressDlg& dialog) {
  ASSERT_TRUE(
      wizard.CreateEx(0, u"Static", u"wizard", os::WS_POPUP | os::WS_VISIBLE, os::RECT{0, 0, 240, 320}, nullptr, 0));
  ASSERT_TRUE(dialog.createPage());
  dialog.ShowWindow(os::SW_SHOW);
  dialog.initPage();
}

std::string listed(const std::set<std::string>& files) {
  std::string out;
  for (const std::string& file : files) out += file + "\n";
  return out;
}

}  // namespace

// The engine's worker holds at 25% and at 70% of the copy: a shot at each
// while the page shows the run, then the end page.
constexpr char kWatchedRun[] =
    " hold 25;" " key RETURN; key RETURN; key RETURN; key RETURN;"
    " held; shot SHOTS/run25.png; hold 70; release;"
    " held; shot SHOTS/run70.png; release;"
    " shot SHOTS/end.png; key RETURN";

// The bar follows the bytes copied, also where the definition declares
// less than the feature's files hold (the total is then what the package
// holds).
TEST(InstallationPageDlg, BarMovesWhileInstallingAndTheEndPageTellsTheOutcome) {
  for (const auto& [screen, declared] : {std::pair<std::string, bool>{"240x320", true}, {"480x640", false}}) {
    SCOPED_TRACE(screen);
    const PageRun page = runInstall("install-" + screen, screen, kWatchedRun, std::string(), nullptr, {}, declared);
    EXPECT_EQ(0, page.run.status) << page.run.output;
    const std::string early = tree(page, "run25.png");
    const std::string late = tree(page, "run70.png");
    const int first = installBarPosition(early);
    const int second = installBarPosition(late);
    EXPECT_GE(first, 25) << early;
    EXPECT_LT(first, 35) << early;
    EXPECT_LT(first, second);
    EXPECT_GE(second, 70) << late;
    EXPECT_LT(second, 80) << late;
    for (const std::string* dump : {&early, &late}) {
      // No Back or Next while the engine runs.
      EXPECT_NE(std::string::npos, dumpControlLine(*dump, 1009).find("visible=0"));
      EXPECT_NE(std::string::npos, dumpControlLine(*dump, 1006).find("text=\"Installation\""));
      EXPECT_NE(std::string::npos, dumpControlLine(*dump, 1050).find("text=\"Installing...\""));
      // The sample has no banners: the room tells what the user waits for.
      EXPECT_NE(std::string::npos, dumpControlLine(*dump, 1013).find("Please wait, this may take a few minutes."));
      EXPECT_NE(std::string::npos, dumpControlLine(*dump, 1052).find("visible=0"));
    }
    const std::string end = tree(page, "end.png");
    EXPECT_NE(std::string::npos, dumpControlLine(end, 1006).find("text=\"Installation completed\""));
    EXPECT_NE(std::string::npos,
              dumpControlLine(end, 1016).find("Field Notes was successfully installed on your device."));
    EXPECT_NE(std::string::npos, dumpControlLine(end, 1009).find("text=\"Finish\""));
    EXPECT_NE(std::string::npos, dumpControlLine(end, 1008).find("visible=0"));
    EXPECT_TRUE(page.filesAfter.count(std::string(kSampleFolder) + "/fieldnotes.exe")) << listed(page.filesAfter);
  }
}

// The removal through the wizard: its progress page says that it
// uninstalls, and the end page that it did.
TEST(InstallationPageDlg, TheRemovalSaysItUninstalls) {
  const auto installFirst = [](const TempDevice& device) {
    ASSERT_TRUE(makeHeavySample(device.host("heavy.exe")));
    ASSERT_EQ(0, runSetup(device, "heavy.exe", {"silent_mode"}).status);
  };
  const PageRun page = runInstall("uninstall", "240x320",
                                  " hold 30; held; shot SHOTS/removing.png; release; ended; shot SHOTS/end.png;"
                                  " key RETURN",
                                  std::string(), installFirst, {"uninstall_mode"});
  EXPECT_EQ(0, page.run.status) << page.run.output;
  const std::string removing = tree(page, "removing.png");
  EXPECT_NE(std::string::npos, dumpControlLine(removing, 1006).find("text=\"Uninstallation\"")) << removing;
  EXPECT_NE(std::string::npos, dumpControlLine(removing, 1050).find("text=\"Uninstalling...\"")) << removing;
  EXPECT_NE(std::string::npos, dumpControlLine(tree(page, "end.png"), 1006).find("text=\"Uninstallation completed\""));
  EXPECT_FALSE(page.filesAfter.count(std::string(kSampleFolder) + "/fieldnotes.exe")) << listed(page.filesAfter);
}

// Escape mid-run pauses the engine and asks; No lets it finish.
TEST(InstallationPageDlg, PauseAsksAndNoCarriesOn) {
  const PageRun page = runInstall("pause-no", "240x320",
                                  " hold 30;" + std::string(kToInstall) +
                                      " held; key ESCAPE; shot SHOTS/asked.png; key TAB; key SPACE; release;"
                                      " shot SHOTS/end.png; key RETURN");
  EXPECT_NE(std::string::npos, tree(page, "asked.png").find("Are you sure you want to abort installation?"));
  EXPECT_NE(std::string::npos, tree(page, "asked.png").find("id=1051"));
  EXPECT_NE(std::string::npos, dumpControlLine(tree(page, "end.png"), 1006).find("Installation completed"));
  EXPECT_EQ(0, page.run.status) << page.run.output;
  EXPECT_TRUE(page.filesAfter.count(std::string(kSampleFolder) + "/fieldnotes.exe")) << listed(page.filesAfter);
}

// Yes at 40% of the copy cancels the run. Nothing was installed before:
// without a question about a previous installation, the end page says the
// installation was canceled, and the device holds what it held before: its
// files, its registry, and no installed log.
TEST(InstallationPageDlg, AbortOfAFirstInstallationLeavesTheDeviceAsItWas) {
  const PageRun page = runInstall("abort", "240x320",
                                  " hold 40;" + std::string(kToInstall) +
                                      " held; shot SHOTS/held.png; key ESCAPE; shot SHOTS/asked.png; key SPACE;"
                                      " release; ended; shot SHOTS/end.png; key RETURN");
  EXPECT_GE(installBarPosition(tree(page, "held.png")), 40);
  EXPECT_NE(std::string::npos, tree(page, "asked.png").find("Are you sure you want to abort installation?"));
  const std::string end = tree(page, "end.png");
  EXPECT_EQ(std::string::npos, end.find("rollback")) << end;
  EXPECT_NE(std::string::npos, dumpControlLine(end, 1006).find("text=\"Installation canceled\"")) << end;
  EXPECT_NE(std::string::npos, dumpControlLine(end, 1016).find("text=\"The installation was canceled.")) << end;
  EXPECT_NE(0, page.run.status);
  EXPECT_EQ(page.stateBefore, page.stateAfter);
  EXPECT_EQ(page.registryBefore, page.registryAfter);
  EXPECT_TRUE(page.installedLogAfter.empty()) << page.installedLogAfter;
}

// The same abort over an installed version, tethered (the default on the
// device) or not: the rollback puts the installed version back, its files,
// registry values and installed log as they were.
TEST(InstallationPageDlg, AnAbortOverAnInstalledVersionPutsItBackAsItWas) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"untethered"}}) {
    SCOPED_TRACE(arguments.empty() ? "tethered" : "untethered");
    // Prerequisites, welcome, features: the third Enter updates.
    const PageRun page = runInstall("abort-update" + std::string(arguments.empty() ? "" : "-untethered"), "240x320",
                                    " hold 40; key RETURN; key RETURN; key RETURN;"
                                    " held; shot SHOTS/held.png; key ESCAPE; shot SHOTS/asked.png; key SPACE;"
                                    " release; shot SHOTS/rollback.png; key SPACE;"
                                    " ended; shot SHOTS/end.png; key RETURN",
                                    "1.3.0", installVersion1, arguments);
    EXPECT_GE(installBarPosition(tree(page, "held.png")), 40) << tree(page, "held.png");
    EXPECT_NE(std::string::npos,
              tree(page, "rollback.png").find("Do you want to rollback to your previous installation?"));
    const std::string end = tree(page, "end.png");
    EXPECT_NE(std::string::npos, dumpControlLine(end, 1006).find("text=\"Maintenance canceled\"")) << end;
    EXPECT_NE(std::string::npos,
              dumpControlLine(end, 1016).find("Update of Field Notes installation was unsuccessful."));
    expectInstalledVersionKept(page);
  }
}

// An update whose new package fails its digest: the question says that No
// aborts the installation, and No does: the end page says the update
// failed, and the installed version stays as it was.
TEST(InstallationPageDlg, NoToTheDownloadQuestionAbortsTheUpdateAndKeepsTheDevice) {
  const SampleUpdateServer server(SampleUpdateServer::Fault::kWrongDigest);
  // Prerequisites once its bulletin is read, then the welcome page's
  // update; once the question is up, Tab moves to No.
  const PageRun page = runInstall("update-refused", "240x320",
                                  " ready; key RETURN; ready; key RETURN; box; key TAB; wait 500; shot SHOTS/question.png;"
                                  " key SPACE; ended; shot SHOTS/end.png; key RETURN",
                                  std::string(), installVersion1,
                                  {"update_mode", "features", "override_live_update_url", server.bulletinUrl()});
  EXPECT_NE(std::string::npos, tree(page, "question.png").find("Choosing No will abort installation.")) << page.run.log;
  const std::string end = tree(page, "end.png");
  EXPECT_NE(std::string::npos, dumpControlLine(end, 1006).find("text=\"Update failed\"")) << end;
  EXPECT_NE(std::string::npos, dumpControlLine(end, 1016).find("Update of Field Notes installation was unsuccessful."));
  EXPECT_EQ(1, page.run.status) << page.run.output;
  expectInstalledVersionKept(page);
}

// An update whose package comes a byte a second: Escape during the download
// asks, and Yes cancels the run at once, with the download thread waiting
// to report its next byte meanwhile. The end page says the update was
// canceled and the installed version stays.
TEST(InstallationPageDlg, YesDuringASlowDownloadCancelsTheUpdate) {
  const SampleUpdateServer server(SampleUpdateServer::Fault::kTrickledBody);
  const PageRun page = runInstall("abort-download", "240x320",
                                  " ready; key RETURN; ready; key RETURN; wait 3000; key ESCAPE; box;"
                                  " shot SHOTS/asked.png; wait 1500; key SPACE; ended; shot SHOTS/end.png; key RETURN",
                                  std::string(), installVersion1,
                                  {"update_mode", "features", "override_live_update_url", server.bulletinUrl()});
  const std::string asked = tree(page, "asked.png");
  EXPECT_NE(std::string::npos, asked.find("Are you sure you want to abort installation?")) << page.run.output;
  EXPECT_NE(std::string::npos, dumpControlLine(asked, 1054).find("text=\"Downloading...\"")) << asked;
  const std::string end = tree(page, "end.png");
  EXPECT_NE(std::string::npos, dumpControlLine(end, 1006).find("canceled")) << end;
  EXPECT_EQ(1, page.run.status) << page.run.output;
  expectInstalledVersionKept(page);
}

// The wizard closed (its script ran out) while the run's last custom action
// still runs: the page goes with the wizard, and the worker's last reports,
// made while the page waits for it, find the page whole.
TEST(InstallationPageDlg, AWizardClosedDuringTheLastActionEndsWithoutACrash) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, "240x320");
  ASSERT_TRUE(makeEditedSample(
      device.host(kInstaller),
      {customActionEdit("INSTALL-EXIT", "function exec() local s = os.time() while os.time() - s < 3 do end end")}));
  ScriptedWizard wizard;
  const SetupRun run = wizard.run(device, kInstaller, "closed-during-exit-action", std::string(kToInstall) + " wait 1000");
  EXPECT_NE(std::string::npos, run.log.find("Executing Hook custom action")) << run.log;
  // The wizard left open by its script is the run's error; a crash would be 70.
  EXPECT_EQ(1, run.status) << run.output << run.log;
}

// The script's "box" step takes a box the wizard's own thread shows too:
// the exit question is answered, and the run ends without waiting out the
// script's limit.
TEST(InstallationPageDlg, AScriptWaitsForABoxOfTheWizardsOwnThread) {
  const PageRun page = runInstall("exit-box", "240x320", " ready; key ESCAPE; box; shot SHOTS/asked.png; key SPACE");
  EXPECT_NE(std::string::npos, tree(page, "asked.png").find("Are you sure you want to exit")) << page.run.output;
  EXPECT_EQ(std::string::npos, page.run.output.find("waited")) << page.run.output;
  EXPECT_TRUE(page.installedLogAfter.empty());
}

// The page's dialog in process, on a 240x320 screen, with the wizard's
// resources.
void useSmallScreen() {
  os::registerStandardControls();
  os::setScreenResolution(96);
  os::setScreenSize(240, 320);
  if (os::HINSTANCE module = os::findResourceModule("wizard")) os::setDefaultResourceModule(module);
}

// The dialog alone, in process, told by a worker thread what the engine
// would tell it: what each report shows once its message is handled.
TEST(InstallationPageDlg, ReportsFromAWorkerShowOnTheControls) {
  useSmallScreen();
  TempDevice device;
  auto services = std::make_shared<platform::CePlatformServices>();
  engine::Installer installer(engine::InstallerOptions(), services, services);
  // Stands in for the wizard window and counts the moves asked of it.
  struct : os::CWnd {
    int nexts = 0;
    os::LRESULT WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override {
      if (message == wizard::kMsgWizardNext) ++nexts;
      return os::CWnd::WindowProc(message, wParam, lParam);
    }
  } wizard;
  ASSERT_TRUE(
      wizard.CreateEx(0, u"Static", u"wizard", os::WS_POPUP | os::WS_VISIBLE, os::RECT{0, 0, 240, 320}, nullptr, 0));
  wizard::CInstallProgressDlg dialog(installer, nullptr, &wizard);
  ASSERT_TRUE(dialog.createPage());
  dialog.ShowWindow(os::SW_SHOW);
  dialog.initPage();
  auto settle = [] {
    os::MSG msg;
    for (int i = 0; i < 500 && os::peekMessage(&msg, 0, 0, 0, os::PM_REMOVE); ++i) os::dispatchMessage(&msg);
  };
  auto text = [&dialog](int id) { return core::toUtf8(dialog.getItemText(id).c_str()); };
  auto fromWorker = [&](const std::function<void()>& report) {
    std::thread worker(report);
    worker.join();
    settle();
  };
  settle();
  EXPECT_EQ("Installing...", text(wizard::kInstallStatusId));

  // Progress in KB of the total; a report before any total moves nothing.
  fromWorker([&] { dialog.progress(u"a", 10); });
  EXPECT_EQ("0%", text(wizard::kInstallBarId));
  fromWorker([&] {
    dialog.setTotal(200);
    dialog.progress(u"a", 50);
  });
  EXPECT_EQ("25%", text(wizard::kInstallBarId));

  // The remaining time: seconds up to a minute, whole minutes above it.
  const struct {
    int32_t seconds;
    const char* shown;
  } times[] = {{60, "60 seconds remaining"}, {61, "1 minutes remaining"}, {185, "3 minutes remaining"}, {-1, ""}};
  for (const auto& time : times) {
    fromWorker([&] { dialog.remainingTime(time.seconds); });
    EXPECT_EQ(time.shown, text(wizard::kInstallDetailId)) << time.seconds;
  }

  // A download under 1 KB keeps its bar at 0 until it ends.
  fromWorker([&] {
    dialog.downloadStarted(1000);
    dialog.downloadProgress(u"small.cab", 900);
  });
  EXPECT_EQ("Downloading...", text(wizard::kDownloadTitleId));
  EXPECT_EQ("0%", text(wizard::kDownloadBarId));
  EXPECT_EQ("small.cab", text(wizard::kDownloadFileId));
  fromWorker([&] { dialog.downloadFinished(false); });
  EXPECT_EQ("Download completed", text(wizard::kDownloadTitleId));
  EXPECT_EQ("100%", text(wizard::kDownloadBarId));
  fromWorker([&] {
    dialog.downloadStarted(4u << 20);
    dialog.downloadProgress(u"big.cab", 1u << 20);
  });
  EXPECT_EQ("25%", text(wizard::kDownloadBarId));
  EXPECT_EQ("1.00 MB/4.00 MB", text(wizard::kDownloadSizeId));

  // Two redistributables: each has a start and an end on the bar.
  fromWorker([&] {
    dialog.redistStarted(2);
    dialog.redistStep(u"Runtime");
  });
  EXPECT_EQ("Installing redistributables...", text(wizard::kInstallStatusId));
  EXPECT_EQ("25%", text(wizard::kInstallBarId));
  EXPECT_EQ("Runtime", text(wizard::kInstallDetailId));
  fromWorker([&] { dialog.redistStepDone(); });
  EXPECT_EQ("50%", text(wizard::kInstallBarId));

  fromWorker([&] { dialog.validating(); });
  EXPECT_EQ("Validating...", text(wizard::kInstallStatusId));
  fromWorker([&] { dialog.setStatus(wizard::kStatusRollingBack); });
  EXPECT_EQ("Rolling back...", text(wizard::kInstallStatusId));
  EXPECT_EQ("0%", text(wizard::kInstallBarId));

  // The end moves the wizard on once, however often it is reported.
  fromWorker([&] { dialog.finished(true, false, false); });
  EXPECT_EQ(2, dialog.runResult());
  fromWorker([&] { dialog.finishedSimple(false); });
  EXPECT_EQ(2, dialog.runResult());
  EXPECT_EQ(1, wizard.nexts);
  dialog.DestroyWindow();
  wizard.DestroyWindow();
  settle();
}

// Before the engine says anything, the page names its course: a removal
// and a backup are no installation.
TEST(InstallationPageDlg, EachCourseNamesItselfBeforeTheEngineReports) {
  useSmallScreen();
  TempDevice device;
  auto services = std::make_shared<platform::CePlatformServices>();
  const struct {
    int32_t mode;
    const char* title;
    const char* status;
  } courses[] = {{engine::kModeNewInstallation, "Installation", "Installing..."},
                 {engine::kModeRemoval, "Uninstallation", "Uninstalling..."},
                 {engine::kModeBackup, "Backup", "Backup in progress..."}};
  for (const auto& course : courses) {
    engine::Installer installer(engine::InstallerOptions(), services, services);
    installer.pageSequence().build(course.mode);
    os::CWnd wizard;
    wizard::CInstallProgressDlg dialog(installer, nullptr, &wizard);
    ASSERT_NO_FATAL_FAILURE(showPage(wizard, dialog));
    EXPECT_EQ(course.title, core::toUtf8(dialog.getItemText(wizard::kPageTitleId).c_str())) << course.mode;
    EXPECT_EQ(course.status, core::toUtf8(dialog.getItemText(wizard::kInstallStatusId).c_str())) << course.mode;
    dialog.DestroyWindow();
    wizard.DestroyWindow();
  }
}

// On the device's clock: the definition's banners take turns at its
// interval, and every 9.8 seconds the page keeps the device awake.
TEST(InstallationPageDlg, BannersTakeTurnsAtTheDefinitionsIntervalAndTheDeviceIsKeptAwake) {
  useSmallScreen();
  TempDevice device;
  os::ManualClock clock(0, 1000);
  os::setDeviceClock(&clock);
  auto services = std::make_shared<platform::CePlatformServices>();
  engine::Installer installer(engine::InstallerOptions(), services, services);
  const auto screenType = static_cast<int32_t>(ui::getScreenType());
  for (const char16_t* name : {u"north", u"south"}) {
    auto banner = std::make_shared<model::BannerScreenElement>();
    banner->setBaseName(name);
    banner->setFormatAvailable(screenType, true);
    installer.definition().addBannerElement(banner);
  }
  installer.definition().setBannerInterval(3000);
  os::CWnd wizard;
  wizard::CInstallProgressDlg dialog(installer, nullptr, &wizard);
  ASSERT_NO_FATAL_FAILURE(showPage(wizard, dialog));
  auto advance = [&clock](uint32_t milliseconds) {
    clock.advance(milliseconds);
    os::wakeAllThreads();
    os::MSG msg;
    for (int i = 0; i < 500 && os::peekMessage(&msg, 0, 0, 0, os::PM_REMOVE); ++i) os::dispatchMessage(&msg);
  };
  advance(0);
  auto* banner = dynamic_cast<ui::CPictureCtrl*>(dialog.GetDlgItem(wizard::kBannerId));
  ASSERT_NE(nullptr, banner);
  EXPECT_TRUE(banner->GetStyle() & os::WS_VISIBLE);
  EXPECT_FALSE(dialog.GetDlgItem(wizard::kWaitNoteId)->GetStyle() & os::WS_VISIBLE);
  ASSERT_EQ(2u, banner->imageCount());
  const uint32_t awake = wizard::keepAwakeCount();
  // The slide show opens on the second banner.
  const struct {
    uint32_t step;
    size_t banner;
    uint32_t wakes;
  } steps[] = {{2999, 1, 0}, {1, 0, 0}, {3000, 1, 0}, {3000, 0, 0}, {799, 0, 0}, {1, 0, 1}};
  uint32_t now = 0;
  for (const auto& step : steps) {
    advance(step.step);
    now += step.step;
    EXPECT_EQ(step.banner, banner->currentIndex()) << now;
    EXPECT_EQ(step.wakes, wizard::keepAwakeCount() - awake) << now;
  }
  dialog.DestroyWindow();
  wizard.DestroyWindow();
  advance(0);
}

}  // namespace zet::test

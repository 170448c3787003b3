// Runs that fail, are cancelled or are paused, over a device that holds an
// earlier version of the program: each ends with its result and its
// administrative-log line, the device never holds a half-written file under
// its final name, and what the run replaced comes back unless the run
// completed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/fs/platform_file.h"
#include "core/path_text.h"
#include "core/text_traits.h"
#include "os/device/clock.h"
#include "os/device/faults.h"
#include "os/last_error.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

// The earlier version on the device: files of both features ("Program" and
// "Tables", installed in that order), and a file of the user's that no
// feature knows.
const FileTree kOriginal = {{"bin/app.exe", "old program"},
                            {"data/big.bin", "old data"},
                            {"notes.txt", "the user's own"}};

// Big files take many blocks to write; small ones follow them.
std::string bigContent(std::size_t size, int seed) {
  std::string big;
  for (int i = 0; big.size() < size; ++i) big += "block " + std::to_string((i + seed) * 7919 % 100003) + ";";
  return big;
}

// Enough small files that the lists of the files written outgrow memory
// and go to the device's temporary folder.
FileTree programFiles() {
  FileTree files = {{"bin/app.exe", "MZ new program"}, {"bin/maps.bin", bigContent(1024 * 1024, 1)}};
  for (int i = 0; i < 300; ++i) files["bin/lib" + std::to_string(i) + ".dll"] = std::string(100 + i % 20, 'l');
  return files;
}

FileTree dataFiles() {
  FileTree files = {{"data/big.bin", bigContent(3 * 1024 * 1024, 2)}};
  for (int i = 0; i < 20; ++i) files["data/z" + std::to_string(i) + ".dat"] = std::string(300 + i, 'd');
  return files;
}

uint64_t bytesOf(const FileTree& tree) {
  uint64_t total = 0;
  for (const auto& [path, content] : tree) total += content.size();
  return total;
}

// How the installation folder must look afterwards.
enum class Outcome {
  kUntouched,         // the earlier version, as it was
  kComplete,          // both features new
};

class EngineFailureTest : public EngineHarness {
 protected:
  void build(const std::vector<FixtureFeature>& features, const std::string& definitionExtra = std::string()) {
    writeTree(device_.host(kInstallHostFolder), kOriginal);
    ASSERT_NO_FATAL_FAILURE(buildPackage(features, InstallerOptions(), definitionExtra));
    ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Tables"}));
  }
  std::vector<FixtureFeature> bothFeatures() {
    writeTree(fixtures_.file("program"), programFiles());
    writeTree(fixtures_.file("data"), dataFiles());
    return {{"Program", fixtures_.file("program")}, {"Tables", fixtures_.file("data")}};
  }

  FileTree expected(Outcome outcome) const {
    switch (outcome) {
      case Outcome::kUntouched:
        return kOriginal;
      case Outcome::kComplete:
        return mergeTrees({kOriginal, programFiles(), dataFiles()});
    }
    return {};
  }

  // Every file is either as it was or complete as the package has it, and
  // no temporary file is left.
  void expectNoHalfWrittenFile() const {
    const FileTree all = mergeTrees({programFiles(), dataFiles()});
    for (const auto& [path, content] : readTree(device_.root())) {
      EXPECT_EQ(std::string::npos, path.find("~zet")) << path;
      const std::string prefix = std::string(kInstallHostFolder) + "/";
      if (path.rfind(prefix, 0) != 0) continue;
      const std::string relative = path.substr(prefix.size());
      // The installation's own files for later runs are written whole by their own means.
      if (relative == "_install.xml" || relative == "_config.xml") continue;
      auto original = kOriginal.find(relative);
      auto packaged = all.find(relative);
      const bool whole = (original != kOriginal.end() && original->second == content) ||
                         (packaged != all.end() && packaged->second == content);
      EXPECT_TRUE(whole) << relative << " holds " << content.size() << " bytes";
    }
  }

  // Called once, on the worker, when the progress first passes the bytes.
  void atProgress(RecordingListener& listener, uint64_t bytes, std::function<void()> action) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    listener.onEvent = [&listener, bytes, action, done](const std::string& event) {
      if (event != "onProgress" || listener.progress().back() < bytes || done->exchange(true)) return;
      action();
    };
  }

  // Starts the engine, which pauses itself at its first progress report,
  // and waits until it has (a loaded machine may take long to get there);
  // false when it never paused.
  bool startPausedAtFirstProgress(InstallEngine& engine, RecordingListener& listener) {
    atProgress(listener, 1, [&engine] { engine.pause(); });
    engine.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (engine.state() != kEnginePaused && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return engine.state() == kEnginePaused;
  }

  test::TempDir fixtures_;
};

TEST_F(EngineFailureTest, AMissingPackageStopsTheRunBeforeItChangesAnything) {
  auto features = bothFeatures();
  features[1].packaged = false;
  ASSERT_NO_FATAL_FAILURE(build(features));
  RecordingListener listener;
  EXPECT_EQ(kResultFailed, runEngine(listener));
  EXPECT_TRUE(logged("********** Feature Tables is not available **********"));
  EXPECT_TRUE(logged("********** Installation failed. Not all packages are available **********"));
  EXPECT_EQ(treeSummary(expected(Outcome::kUntouched)), treeSummary(installedProgram()));
  EXPECT_EQ("onFailed", listener.events().back());
  EXPECT_FALSE(listener.saw("onInstallPhase"));
}

// A definition whose features are all hidden and optional leaves a new
// installation with nothing selected: that is a failure, not a success.
TEST_F(EngineFailureTest, ANewInstallationWithNothingToInstallFails) {
  ASSERT_NO_FATAL_FAILURE(buildPackage(bothFeatures()));
  ASSERT_NO_FATAL_FAILURE(prepareRun({}));
  RecordingListener listener;
  EXPECT_EQ(kResultFailed, runEngine(listener));
  EXPECT_TRUE(logged("********** Installation failed. No feature is selected to install **********"));
  EXPECT_FALSE(std::filesystem::exists(device_.host(kInstallHostFolder)));
  EXPECT_EQ("onFailed", listener.events().back());
}

TEST_F(EngineFailureTest, AFullDiskInTheMiddleOfAFileUndoesTheFeature) {
  ASSERT_NO_FATAL_FAILURE(build(bothFeatures()));
  RecordingListener listener;
  atProgress(listener, bytesOf(programFiles()) + 1024 * 1024,
             [] { os::injectWriteFailure(1, os::ERROR_DISK_FULL); });
  EXPECT_EQ(kResultFailed, runEngine(listener));
  EXPECT_TRUE(logged("********** Failed writing to file **********"));
  EXPECT_TRUE(logged("<--- Installation of Tables failed!"));
  EXPECT_TRUE(listener.saw("askRetryFeature"));
  // Nothing was installed before: the first feature goes too, unasked.
  EXPECT_FALSE(listener.saw("askRollback"));
  EXPECT_EQ(treeSummary(expected(Outcome::kUntouched)), treeSummary(installedProgram()));
  expectNoHalfWrittenFile();
}

TEST_F(EngineFailureTest, AFullDiskThenARetryInstallsEverything) {
  ASSERT_NO_FATAL_FAILURE(build(bothFeatures()));
  RecordingListener listener;
  listener.retryAnswers = {true};
  atProgress(listener, bytesOf(programFiles()) + 1024 * 1024,
             [] { os::injectWriteFailure(1, os::ERROR_DISK_FULL); });
  EXPECT_EQ(kResultSuccess, runEngine(listener));
  const auto events = listener.events();
  EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "onFeatureRetryEnd"));
  EXPECT_EQ(treeSummary(expected(Outcome::kComplete)), treeSummary(installedProgram()));
  expectNoHalfWrittenFile();
}

// A retry goes on after the files that arrived intact: the small files
// before the big one are written once, the big one again, and the
// progress counts every byte once.
TEST_F(EngineFailureTest, ARetryGoesOnAfterTheFilesThatArrivedIntact) {
  ASSERT_NO_FATAL_FAILURE(build(bothFeatures()));
  RecordingListener listener;
  listener.retryAnswers = {true};
  // In the middle of "bin/maps.bin", after the program and its libraries.
  atProgress(listener, 512 * 1024, [] { os::injectWriteFailure(1, os::ERROR_DISK_FULL); });
  EXPECT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_TRUE(listener.saw("onFeatureRetryEnd"));
  const auto created = [this](const std::string& name) {
    const auto lines = adminLines();
    return std::count_if(lines.begin(), lines.end(), [&name](const std::string& line) {
      return line.rfind("Created file ", 0) == 0 && line.size() > name.size() &&
             line.compare(line.size() - name.size(), name.size(), name) == 0;
    });
  };
  EXPECT_EQ(1, created("\\app.exe"));
  EXPECT_EQ(1, created("\\lib299.dll"));
  EXPECT_EQ(2, created("\\maps.bin"));
  const auto progress = listener.progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_LE(*std::max_element(progress.begin(), progress.end()), bytesOf(programFiles()) + bytesOf(dataFiles()));
  EXPECT_EQ(treeSummary(expected(Outcome::kComplete)), treeSummary(installedProgram()));
  expectNoHalfWrittenFile();
}

// A resumed feature that fails again takes back the files of both
// attempts and puts the program it replaced back.
TEST_F(EngineFailureTest, AResumedFeatureThatFailsAgainLeavesNothing) {
  ASSERT_NO_FATAL_FAILURE(build(bothFeatures()));
  RecordingListener listener;
  listener.retryAnswers = {true};
  auto failed = std::make_shared<std::atomic<bool>>(false);
  listener.onEvent = [&listener, failed](const std::string& event) {
    if (event == "onProgress" && listener.progress().back() >= 512 * 1024 && !failed->exchange(true)) {
      os::injectWriteFailure(1, os::ERROR_DISK_FULL);
    }
    // Within the big file written again.
    if (event == "onFeatureRetryEnd") os::injectWriteFailure(3, os::ERROR_DISK_FULL);
  };
  EXPECT_EQ(kResultFailed, runEngine(listener));
  const auto lines = adminLines();
  EXPECT_EQ(2, std::count(lines.begin(), lines.end(), "<--- Installation of Program failed!"));
  EXPECT_FALSE(logged("********** Failed to undo the installation of Program **********"));
  EXPECT_EQ(treeSummary(expected(Outcome::kUntouched)), treeSummary(installedProgram()));
  expectNoHalfWrittenFile();
}

TEST_F(EngineFailureTest, AFileInUseIsNeitherOverwrittenNorLost) {
  ASSERT_NO_FATAL_FAILURE(build(bothFeatures()));
  const CString inUse = CString(kInstallFolder) + u"/data/big.bin";
  // Held open by a program without leave to delete or move it.
  const platform::FileHandleValue held = services_->openFile(inUse, core::kOpenExisting | core::kAccessRead, nullptr);
  ASSERT_NE(os::INVALID_HANDLE_VALUE, held);
  RecordingListener listener;
  const int32_t result = runEngine(listener);
  services_->closeFile(held);
  EXPECT_EQ(kResultFailed, result);
  EXPECT_TRUE(logged("********** Failed to create file " + core::toUtf8(core::toBackslashes(inUse).c_str()) +
                     " **********"));
  EXPECT_EQ(treeSummary(expected(Outcome::kUntouched)), treeSummary(installedProgram()));
  expectNoHalfWrittenFile();
}

TEST_F(EngineFailureTest, AFailingPostCopyScriptLeavesTheFeatureInstalled) {
  ASSERT_NO_FATAL_FAILURE(build(bothFeatures(),
        "<LanguageTemplates><LanguageTemplate feature=\"Tables\" pattern=\"&lt;TARGETDIR&gt;\\data\\*.lng\" "
        "inigen=\"None\" ismain=\"Yes\" "
        "instscript=\"function exec() error('no device answer') end\"/></LanguageTemplates>\n"));
  RecordingListener listener;
  EXPECT_EQ(kResultSuccess, runEngine(listener));
  bool scriptFailed = false;
  for (const std::string& line : adminLines()) {
    scriptFailed = scriptFailed || (line.rfind("********** Post-copy script of Tables failed: ", 0) == 0 &&
                                    line.find("no device answer") != std::string::npos);
  }
  EXPECT_TRUE(scriptFailed);
  EXPECT_EQ(treeSummary(expected(Outcome::kComplete)), treeSummary(installedProgram()));
}

TEST_F(EngineFailureTest, APauseHoldsTheCopyUntilResumed) {
  ASSERT_NO_FATAL_FAILURE(build(bothFeatures()));
  RecordingListener listener;
  InstallEngine engine(*installer_, installer_->resourcePackage(), &listener);
  ASSERT_TRUE(startPausedAtFirstProgress(engine, listener));
  // The copy stops where it is, within its file, and stays stopped.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t reports = listener.progress().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(reports, listener.progress().size());
  EXPECT_FALSE(engine.waitUntilDone(0));
  engine.resume();
  ASSERT_TRUE(engine.waitUntilDone(60000));
  EXPECT_EQ(kResultSuccess, installer_->getInstallResult());
  EXPECT_EQ(treeSummary(expected(Outcome::kComplete)), treeSummary(installedProgram()));
}

TEST_F(EngineFailureTest, ACancelWhilePausedWakesTheWorker) {
  ASSERT_NO_FATAL_FAILURE(build(bothFeatures()));
  RecordingListener listener;
  InstallEngine engine(*installer_, installer_->resourcePackage(), &listener);
  ASSERT_TRUE(startPausedAtFirstProgress(engine, listener));
  engine.cancel();
  EXPECT_EQ(kEngineCancelled, engine.state());
  // Had the cancel not woken it, the worker would stay paused for good.
  EXPECT_TRUE(engine.waitUntilDone(60000));
  EXPECT_EQ(kResultCancelled, installer_->getInstallResult());
  EXPECT_EQ(treeSummary(expected(Outcome::kUntouched)), treeSummary(installedProgram()));
}

// A pause holds the run for as long as the user leaves it: hours later the
// resume still finishes the installation.
TEST_F(EngineFailureTest, ALongPauseHoldsTheRunUntilItIsResumed) {
  ASSERT_NO_FATAL_FAILURE(build(bothFeatures()));
  RecordingListener listener;
  InstallEngine engine(*installer_, installer_->resourcePackage(), &listener);
  ASSERT_TRUE(startPausedAtFirstProgress(engine, listener));
  constexpr uint32_t kTwoHoursMs = 2 * 60 * 60 * 1000;
  os::FileTime now;
  os::getSystemTimeAsFileTime(&now);
  os::ManualClock later(now.value(), os::getTickCount() + kTwoHoursMs);
  os::setDeviceClock(&later);
  // Time for a worker that watched the clock to give up.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  os::setDeviceClock(nullptr);
  EXPECT_EQ(kEnginePaused, engine.state());
  engine.resume();
  ASSERT_TRUE(engine.waitUntilDone(60000));
  EXPECT_EQ(kResultSuccess, installer_->getInstallResult());
  EXPECT_EQ(treeSummary(expected(Outcome::kComplete)), treeSummary(installedProgram()));
}

// The first progress report comes with the one block of the first
// feature's only file: the pause that report asks for keeps the file out
// of its place, so the feature is not completed while the run is held.
TEST_F(EngineFailureTest, APauseAtAFilesLastBlockKeepsItOutOfItsPlace) {
  const FileTree program = {{"bin/app.exe", bigContent(100 * 1024, 3)}};
  writeTree(fixtures_.file("program"), program);
  writeTree(fixtures_.file("data"), dataFiles());
  ASSERT_NO_FATAL_FAILURE(build({{"Program", fixtures_.file("program")}, {"Tables", fixtures_.file("data")}}));
  RecordingListener listener;
  InstallEngine engine(*installer_, installer_->resourcePackage(), &listener);
  ASSERT_TRUE(startPausedAtFirstProgress(engine, listener));
  // The original is moved aside by then, and the new file is not in its place.
  EXPECT_EQ(0u, installedProgram().count("bin/app.exe"));
  engine.cancel();
  ASSERT_TRUE(engine.waitUntilDone(60000));
  EXPECT_EQ(kResultCancelled, installer_->getInstallResult());
  EXPECT_EQ(treeSummary(kOriginal), treeSummary(installedProgram()));
}

TEST_F(EngineFailureTest, ControlsOutsideTheirStatesChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(build(bothFeatures()));
  RecordingListener listener;
  InstallEngine engine(*installer_, installer_->resourcePackage(), &listener);
  engine.pause();
  engine.resume();
  engine.cancel();
  EXPECT_EQ(kEngineNotStarted, engine.state());
  engine.start();
  engine.start();
  ASSERT_TRUE(engine.waitUntilDone(60000));
  EXPECT_EQ(kEngineFinished, engine.state());
  // Past the commit point the run is what it is.
  engine.pause();
  engine.cancel();
  engine.resume();
  EXPECT_EQ(kEngineFinished, engine.state());
  EXPECT_EQ(kResultSuccess, installer_->getInstallResult());
  const auto events = listener.events();
  EXPECT_EQ(1, std::count(events.begin(), events.end(), "onSucceeded"));
}

// Cancelling at each step of the run.
struct CancelPoint {
  const char* name;
  // The event at which the test cancels; empty: as soon as the run starts.
  const char* event;
  // With an event "onProgress": the bytes the progress must have passed.
  uint64_t progress;
  bool rollback;
  Outcome outcome;
};

class EngineCancelTest : public EngineFailureTest, public ::testing::WithParamInterface<CancelPoint> {};

TEST_P(EngineCancelTest, EndsCancelledWithNothingHalfDone) {
  const CancelPoint& point = GetParam();
  ASSERT_NO_FATAL_FAILURE(build(bothFeatures()));
  RecordingListener listener;
  listener.rollbackAnswer = point.rollback;
  std::atomic<InstallEngine*> running{nullptr};
  auto cancel = [&running] { running.load()->cancel(); };
  if (point.progress > 0) {
    atProgress(listener, point.progress, cancel);
  } else if (*point.event != '\0') {
    listener.onEvent = [&, cancel](const std::string& event) {
      if (event == point.event) cancel();
    };
  }
  InstallEngine engine(*installer_, installer_->resourcePackage(), &listener);
  running = &engine;
  engine.start();
  if (*point.event == '\0') engine.cancel();
  ASSERT_TRUE(engine.waitUntilDone(60000));
  // A second cancel after the end changes nothing.
  engine.cancel();

  EXPECT_EQ(kResultCancelled, installer_->getInstallResult());
  EXPECT_TRUE(logged("********** Installation cancelled **********"));
  // The cancel is the one reason: no file or folder is said to have failed.
  for (const std::string& line : adminLines()) EXPECT_EQ(std::string::npos, line.find("Failed to create")) << line;
  EXPECT_EQ("onFailed", listener.events().back());
  EXPECT_EQ(treeSummary(expected(point.outcome)), treeSummary(installedProgram()));
  expectNoHalfWrittenFile();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EngineCancelTest,
    ::testing::Values(CancelPoint{"AtStart", "", 0, false, Outcome::kUntouched},
                      CancelPoint{"BeforeUninstall", "onUninstallPhase", 0, false, Outcome::kUntouched},
                      CancelPoint{"BeforeCopy", "onInstallPhase", 0, false, Outcome::kUntouched},
                      CancelPoint{"InFirstFeature", "onProgress", 500000, false, Outcome::kUntouched},
                      CancelPoint{"InSecondFeature", "onProgress", 3000000, false, Outcome::kUntouched},
                      CancelPoint{"InSecondFeatureRolledBack", "onProgress", 3000000, true, Outcome::kUntouched}),
    [](const ::testing::TestParamInfo<CancelPoint>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zet::engine

// Removal of older installations on a fresh device: the device's unloader
// and CAB installer are scripts in the device root that record their
// arguments and delete what a real one would; the waits run on a test clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/text_traits.h"
#include "os/device/clock.h"
#include "os/device/faults.h"
#include "os/device/files.h"
#include "os/device/registry.h"
#include "platform/device_detection.h"
#include "platform/old_installations.h"
#include "platform/removal_task.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/device_programs.h"
#include "tests/support/temp_device.h"

namespace zet::platform {
namespace {

using test::readHostFile;
using test::runCommand;
using test::shellQuote;
using test::StepClock;
using test::waitForHostFile;
using test::writeDeviceScript;
using test::TempDevice;
using test::writeHostFile;

class RecordingMonitor : public RemovalMonitor {
 public:
  struct Report {
    std::u16string path;
    int percent;
    int reserved;
    bool operator==(const Report& other) const {
      return path == other.path && percent == other.percent && reserved == other.reserved;
    }
  };
  // Answers true once, at question number `cancelAt`. The count starts at 0 and rises before it is
  // compared, so -1 means no cancelling.
  bool isCancelled() override { return ++cancelQuestions == cancelAt; }
  void reportProgress(const CString& path, int percent, int reserved) override {
    reports.push_back({path.str(), percent, reserved});
  }
  // Says yes as many times as the number set, then no. The count also drops on a no and goes below
  // zero, so a test sets it afresh before each run that needs it.
  bool keepTrying() override { return keepTryingAnswers-- > 0; }

  int cancelQuestions = 0;
  int cancelAt = -1;
  int keepTryingAnswers = 0;
  std::vector<Report> reports;
};

class RecordingListener : public RemovalTaskListener {
 public:
  void onTaskTitle(const CString& title) override { titles.push_back(title.str()); }
  // The two arguments land in different digits, so notify(4, 2) gives 42 and swapped arguments
  // would show as 24.
  int32_t notify(uint32_t first, uint32_t second) override { return static_cast<int32_t>(first * 10 + second); }
  std::vector<std::u16string> titles;
};

// The installer's side: CAB names, target platform and package entries; a
// provisioning document here is simply its paths, one per line.
class FakeInstaller : public RemovalContext {
 public:
  CString oldCabProvider() const override { return oldProvider; }
  CString oldCabProgramName() const override { return oldProgram; }
  CString cabProvider() const override { return provider; }
  CString cabProgramName() const override { return program; }
  int32_t targetPlatform() const override { return platform; }
  bool extractEntryToBuffer(const CString& name, std::vector<uint8_t>& buffer) override {
    // The name is noted before the lookup, so requests for entries that aren't in the package are
    // recorded as well.
    askedEntries.push_back(name.str());
    auto found = entries.find(name.str());
    if (found == entries.end()) return false;
    buffer.assign(found->second.begin(), found->second.end());
    return true;
  }
  bool readProvisioningFiles(const std::vector<uint8_t>& document, std::vector<CString>& paths) override {
    std::string text(document.begin(), document.end());
    documents.push_back(text);
    // Only lines closed by a line break become paths; text after the last break is dropped, so the
    // documents in the tests end with one.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      paths.push_back(core::fromUtf8(text.substr(start, end - start)));
    return true;
  }

  CString oldProvider = u"Tarven";
  CString oldProgram = u"Field App";
  CString provider = u"Tarven";
  CString program = u"Field App 7";
  int32_t platform = 0;
  std::map<std::u16string, std::string> entries;
  std::vector<std::u16string> askedEntries;
  std::vector<std::string> documents;
};

// Device services whose connection is lost while `lost` is set.
class LosingServices : public FixedTypeServices {
 public:
  LosingServices() : FixedTypeServices(kDeviceWm6) {}
  bool isConnectionLost(uint32_t) override { return lost; }
  int32_t detectDeviceType(int32_t& code, bool) override {
    code = kDeviceWm6;
    return lost ? kDetectionNotFound : kDetectionOk;
  }
  // A reconnect that works doesn't clear `lost`; the test has to do that itself. The counter also
  // includes failed attempts.
  bool reconnect() override {
    ++reconnects;
    return reconnectWorks;
  }
  bool lost = false;
  bool reconnectWorks = false;
  int reconnects = 0;
};

// The order matters: the tests expect progress to name these files by position and to count how
// many from the front are gone. The unloader script deletes the first three.
const std::vector<std::u16string> kFiles = {
    u"\\Program Files\\Tarven\\tf.exe", u"\\Program Files\\Tarven\\tf.dll", u"\\Program Files\\Tarven\\readme.txt",
    u"\\Windows\\tarven.dll",           u"\\My Documents\\tarven.ini",     u"\\Windows\\Start Menu\\Tarven.lnk"};
// A path as a list joins it: the folder and the name with a '/' between.
std::u16string listed(const std::u16string& path) {
  std::u16string joined = path;
  // Only the last backslash changes: "\Windows\tarven.dll" becomes "\Windows/tarven.dll". The path
  // must contain one, since the result of rfind is used as an index unchecked.
  joined[joined.rfind(u'\\')] = u'/';
  return joined;
}

std::vector<CString> listedPaths(const std::vector<std::u16string>& paths) {
  std::vector<CString> joined;
  for (const auto& path : paths) joined.emplace_back(listed(path));
  return joined;
}

const char16_t kUnloadFile[] = u"\\Windows\\Tarven Field App.unload";
const char16_t kAppsKey[] = u"SOFTWARE\\Apps\\Tarven Field App";

// The host path of a device path below the root.
std::string hostOf(const TempDevice& device, const std::u16string& devicePath) {
  // The leading backslash is skipped, so the path must begin with one. The rest becomes relative
  // to the device root on the host.
  std::string path = core::toUtf8(devicePath.c_str() + 1);
  for (char& c : path)
    if (c == '\\') c = '/';
  return device.host(path);
}

// A script body that notes each run, so that a test can wait for its
// programs before their device root goes.
const char kRecordRun[] = "echo \"$*\" >> \"$DEVICE_ROOT/runs.txt\"\n";

// Polls in real time, not on the test clock, for at most 2000 times 5 ms, about ten seconds. Each
// run adds one line to runs.txt, so counting line breaks counts finished notes.
void waitForRuns(const TempDevice& device, std::size_t runs) {
  for (int i = 0; i < 2000; ++i) {
    std::string text = access(device.host("runs.txt").c_str(), F_OK) == 0 ? readHostFile(device.host("runs.txt")) : "";
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= runs) return;
    usleep(5000);
  }
  ADD_FAILURE() << "the device's programs did not run " << runs << " times";
}

bool deviceFileExists(const std::u16string& path) {
  return os::getFileAttributes(path.c_str()) != os::INVALID_FILE_ATTRIBUTES;
}

// The old installation: its files, its ".unload" file (UTF-16 made by iconv)
// and its "SOFTWARE\Apps" key.
void makeOldInstallation(const TempDevice& device) {
  for (const auto& file : kFiles) ASSERT_TRUE(writeDeviceFile(file, "old"));
  // A title line comes first, then three lines for each file: "0", the folder and the name, the
  // last two indented by one space. parseUnloadFileList reads this layout.
  std::string text = "Tarven Field App\n";
  for (const auto& file : kFiles) {
    std::string path = core::toUtf8(file.c_str());
    std::size_t slash = path.rfind('\\');
    text += "0\n " + path.substr(0, slash) + "\n " + path.substr(slash + 1) + "\n";
  }
  int status = -1;
  // printf with '%s' leaves the backslashes in the paths alone. iconv's UTF-16LE output has no
  // byte order mark, so the reader must manage without one; the list in UnloadFileLists begins
  // with one.
  runCommand("printf '%s' " + shellQuote(text) + " | iconv -f UTF-8 -t UTF-16LE > " +
                 shellQuote(hostOf(device, kUnloadFile)),
             &status);
  ASSERT_EQ(0, status);
  setMachineText(kAppsKey, u"Instl", u"1");
}

bool appsKeyExists() {
  os::HKEY key = 0;
  if (os::regOpenKeyEx(os::HKEY_LOCAL_MACHINE, kAppsKey, os::KEY_READ, &key) != os::ERROR_SUCCESS) return false;
  os::regCloseKey(key);
  return true;
}

std::vector<CString> devicePaths(const std::vector<std::u16string>& paths) {
  return std::vector<CString>(paths.begin(), paths.end());
}

TEST(RemovalTasks, CheckpointsAndExeName) {
  TempDevice device;
  FixedTypeServices services(kDeviceWm6);
  struct {
    std::size_t files;
    std::vector<std::size_t> checkpoints;
  } rows[] = {{0, {}}, {3, {0, 1, 2}}, {21, {}}, {100, {}}};
  // The expected lists of the last two rows are filled in here. With 21 files they are 1 to 20,
  // leaving out index 0; with 100 files every fifth index from 5 to 95, which makes 19.
  for (std::size_t i = 1; i <= 20; ++i) rows[2].checkpoints.push_back(i);
  for (std::size_t i = 5; i < 100; i += 5) rows[3].checkpoints.push_back(i);
  for (const auto& row : rows) {
    std::vector<CString> files(row.files, CString(u"\\a.txt"));
    UnloadProgramTask task(nullptr, services, u"", u"P", u"N", u"\\x.unload", files);
    EXPECT_EQ(row.checkpoints, task.checkpoints()) << row.files;
  }
  // Twenty is still handled with one checkpoint for each file.
  std::vector<CString> twenty(20, CString(u"\\a"));
  EXPECT_EQ(20u, UnloadProgramTask(nullptr, services, u"", u"P", u"N", u"", twenty).checkpoints().size());

  FakeInstaller installer;
  // With no name given, the first .exe in the list is taken, whatever its case: tool.EXE comes
  // before b.exe. A given name wins over the list, and a list without an .exe leaves the name
  // empty.
  CabUninstallTask found(nullptr, services, installer, u"Remove", u"P", u"N", u"",
                         {u"\\a\\readme.txt", u"\\a\\tool.EXE", u"\\a\\b.exe"});
  EXPECT_EQ(CString(u"\\a\\tool.EXE"), found.getName());
  EXPECT_EQ(CString(u"Remove"), found.taskName());
  CabUninstallTask given(nullptr, services, installer, u"", u"P", u"N", u"given.exe", {u"\\a\\b.exe"});
  EXPECT_EQ(CString(u"given.exe"), given.getName());
  EXPECT_TRUE(CabUninstallTask(nullptr, services, installer, u"", u"P", u"N", u"", {u"\\a.txt"}).getName().IsEmpty());
}

TEST(OldInstallations, UnloadFileLists) {
  auto utf16 = [](const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t unit : text) {
      // The low byte goes first, as in the UTF-16LE files on the device.
      bytes.push_back(static_cast<uint8_t>(unit));
      bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
  };
  // Two entries survive. The one without a folder and the one without a name are skipped, and
  // "cut-off" is dropped because no line break ends it. The folder that already ends in a
  // backslash gets no '/' added.
  std::u16string text =
      u"\xFEFFTarven Field App\n"
      u"0\n \\Program Files\\Tarven\n tf.exe\n"
      u"0\n \n nameless-folder.txt\n"
      u"0\n \\Windows\n \n"
      u"0\n \\Windows\\\n tarven.dll\n"
      u"0\n \\Windows\n cut-off";
  std::vector<CString> expected = {u"\\Program Files\\Tarven/tf.exe", u"\\Windows\\tarven.dll"};
  EXPECT_EQ(expected, parseUnloadFileList(utf16(text)));
  std::vector<uint8_t> odd = utf16(u"0\n \\A\n b\n");
  // A single byte at the end is half a UTF-16 unit. It must be ignored without harming the entry
  // before it.
  odd.push_back(0x30);
  EXPECT_EQ(std::vector<CString>{u"\\A/b"}, parseUnloadFileList(odd));
  EXPECT_TRUE(parseUnloadFileList({}).empty());
}

TEST(OldInstallations, UnloadTaskOnlyForAnOlderUnloadFile) {
  TempDevice device;
  FixedTypeServices services(kDeviceWm6);
  makeOldInstallation(device);
  EXPECT_EQ(CString(kUnloadFile), unloadFilePath(services, u"Tarven", u"Field App"));

  // An empty provider or program name finds nothing, and neither does a program that has no
  // ".unload" file. With `skipSame`, an old name equal to the new one is passed over, but the
  // comparison minds case: "FIELD APP" counts as another program.
  struct {
    const char16_t* oldProvider;
    const char16_t* oldProgram;
    const char16_t* program;
    bool skipSame;
    bool found;
  } rows[] = {
      {u"", u"Field App", u"Field App 7", false, false},
      {u"Tarven", u"", u"Field App 7", false, false},
      {u"Tarven", u"Field App", u"Field App", true, false},
      {u"Tarven", u"Field App", u"Field App", false, true},
      {u"Tarven", u"Field App", u"FIELD APP", true, true},
      {u"Tarven", u"Other", u"Field App 7", false, false},
  };
  for (const auto& row : rows) {
    FakeInstaller installer;
    installer.oldProvider = row.oldProvider;
    installer.oldProgram = row.oldProgram;
    installer.program = row.program;
    std::shared_ptr<RemovalTask> task;
    EXPECT_EQ(row.found, removeOldAppsInstallation(services, installer, row.skipSame, task))
        << CString(row.oldProgram).str().size() << row.skipSame;
    EXPECT_EQ(row.found, task != nullptr);
  }

  FakeInstaller installer;
  std::shared_ptr<RemovalTask> task;
  ASSERT_TRUE(removeOldAppsInstallation(services, installer, true, task));
  auto* unload = dynamic_cast<UnloadProgramTask*>(task.get());
  ASSERT_NE(nullptr, unload);
  // The paths come from the ".unload" file, where folder and name stand on separate lines, so they
  // carry the '/' that joined them.
  EXPECT_EQ(listedPaths(kFiles), unload->files());
  EXPECT_EQ(CString(kUnloadFile), unload->unloadFile());
  EXPECT_EQ(CString(listed(kFiles[0])), unload->getName());
  EXPECT_TRUE(unload->taskName().IsEmpty());

  // A folder in the place of the ".unload" file is no installation.
  ASSERT_TRUE(os::deleteFile(kUnloadFile));
  ASSERT_TRUE(os::createDirectory(kUnloadFile));
  // The pointer still holds the earlier task. Without the reset, the null check below couldn't
  // show that the call left it unset.
  task.reset();
  EXPECT_FALSE(removeOldAppsInstallation(services, installer, true, task));
  EXPECT_EQ(nullptr, task);
}

TEST(OldInstallations, CabTaskFromTheApplicationManagerRecords) {
  TempDevice device;
  FixedTypeServices services(kDeviceWm6);
  FakeInstaller installer;
  std::shared_ptr<RemovalTask> task;
  // Nothing has been recorded in the application manager's folder yet, so there is no installation
  // to find.
  EXPECT_FALSE(removeOldDeviceInstallation(services, installer, true, task));

  const CString folder = applicationManagerFolder(services, u"Tarven", u"Field App");
  EXPECT_EQ(CString(u"\\Windows\\AppMgr/Tarven Field App"), folder);
  // Of the four entries only a.dll and B.DLL are read: the extension is matched without regard to
  // case, the .txt is passed over, and so is a folder named like a DLL. That makes two documents
  // and three paths.
  ASSERT_TRUE(writeDeviceFile(folder + u"\\a.dll", "\\Program Files\\Tarven\\tf.exe\n"));
  ASSERT_TRUE(writeDeviceFile(folder + u"\\B.DLL", "\\Windows\\tarven.dll\n\\Windows\\t2.dll\n"));
  ASSERT_TRUE(writeDeviceFile(folder + u"\\c.txt", "\\ignored\n"));
  ASSERT_TRUE(makeFolders(folder + u"\\d.dll"));
  ASSERT_TRUE(removeOldDeviceInstallation(services, installer, true, task));
  ASSERT_NE(nullptr, dynamic_cast<CabUninstallTask*>(task.get()));
  EXPECT_EQ(2u, installer.documents.size());
  // Sorted because the order in which the folder lists its files is not part of what is tested.
  std::vector<CString> files = task->files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ((std::vector<CString>{u"\\Program Files\\Tarven\\tf.exe", u"\\Windows\\t2.dll", u"\\Windows\\tarven.dll"}),
            files);
  EXPECT_EQ(CString(u"\\Program Files\\Tarven\\tf.exe"), task->getName());

  // The new program now has the old one's name, and with `skipSame` set the same records no longer
  // lead to a task.
  installer.program = u"Field App";
  task.reset();
  EXPECT_FALSE(removeOldDeviceInstallation(services, installer, true, task));
  EXPECT_EQ(nullptr, task);
}

// The unloader removes part of the files at once and the rest a while
// later, deleting the ".unload" file last; progress is reported in between,
// and cleanup removes what it left and the application's key.
TEST(RemovalTasks, UnloaderRemovesTheOldInstallation) {
  StepClock clock;
  TempDevice device;
  os::setDeviceClock(&clock);
  FixedTypeServices services(kDeviceWm6);
  makeOldInstallation(device);
  // The script works in two phases. It deletes three files and creates phase1, then waits for
  // "go", but for no more than about ten seconds, so that a failed test doesn't leave it running.
  // After that it deletes the ".unload" file and creates "done".
  writeDeviceScript(device, "Windows/unload.exe",
              "echo \"$*\" > \"$DEVICE_ROOT/unload-args.txt\"\n"
              "rm \"$DEVICE_ROOT/Program Files/Tarven/tf.exe\" \"$DEVICE_ROOT/Program Files/Tarven/tf.dll\" "
              "\"$DEVICE_ROOT/Program Files/Tarven/readme.txt\"\n"
              ": > \"$DEVICE_ROOT/phase1\"\n"
              "i=0; while [ ! -e \"$DEVICE_ROOT/go\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
              "rm \"$DEVICE_ROOT/Windows/Tarven Field App.unload\"\n"
              ": > \"$DEVICE_ROOT/done\"\n");
  // The callback blocks in real time until the script has got this far. It ties the test clock to
  // the real process; otherwise simulated seconds could pass before the script had deleted
  // anything.
  clock.at(100, [&] { ASSERT_TRUE(waitForHostFile(device.host("phase1"))); });
  // The second phase is released at 10 s, after the look at 9 s, so exactly one progress report
  // falls between the phases.
  clock.at(10000, [&] {
    writeHostFile(device.host("go"), "");
    ASSERT_TRUE(waitForHostFile(device.host("done")));
  });

  FakeInstaller installer;
  std::shared_ptr<RemovalTask> task;
  ASSERT_TRUE(removeOldAppsInstallation(services, installer, true, task));
  EXPECT_EQ(1, task->cleanup());  // nothing before the removal finished
  EXPECT_TRUE(deviceFileExists(kFiles[3]));

  RecordingMonitor monitor;
  EXPECT_EQ(kRemovalFinished, task->run(u"Removing Field App", &monitor));
  EXPECT_EQ("Tarven Field App\n", readHostFile(device.host("unload-args.txt")));
  // The first look at the files (after 9 s) finds the first three gone.
  EXPECT_EQ((std::vector<RecordingMonitor::Report>{{listed(kFiles[3]), 50, 0}}), monitor.reports);
  // Three is the position of the first file still present, the same one the report names; 3 of 6
  // files gone gives its 50 percent.
  EXPECT_EQ(3, task->getProgress());
  EXPECT_EQ(13000u, clock.tickCount());

  // The run itself leaves the application's key and the last three files in place. It is cleanup,
  // after a finished run, that removes them.
  EXPECT_TRUE(appsKeyExists());
  EXPECT_EQ(0, task->cleanup());
  for (const auto& file : kFiles) EXPECT_FALSE(deviceFileExists(file)) << core::toUtf8(file.c_str());
  EXPECT_FALSE(deviceFileExists(kUnloadFile));
  EXPECT_FALSE(appsKeyExists());
}

// An unloader that never deletes its ".unload" file: the wait gives up six
// minutes after the last progress, and cleanup then deletes nothing.
TEST(RemovalTasks, NeverFinishingUnloaderTimesOut) {
  os::ManualClock clock;
  TempDevice device;
  os::setDeviceClock(&clock);
  FixedTypeServices services(kDeviceWm6);
  makeOldInstallation(device);
  // Written aside and renamed, so that the file appears whole.
  writeDeviceScript(device, "Windows/unload.exe",
                    "echo \"$*\" > \"$DEVICE_ROOT/unload-args.tmp\"\n"
                    "mv \"$DEVICE_ROOT/unload-args.tmp\" \"$DEVICE_ROOT/unload-args.txt\"\n");
  FakeInstaller installer;
  std::shared_ptr<RemovalTask> task;
  ASSERT_TRUE(removeOldAppsInstallation(services, installer, true, task));

  // A null monitor is allowed: the run then reports nothing and nobody can cancel it.
  EXPECT_EQ(kRemovalFailed, task->run(u"", nullptr));
  // No file ever disappears, so the six minutes (360000 ms) count from the start of the wait.
  EXPECT_EQ(360000u, clock.tickCount());
  ASSERT_TRUE(waitForHostFile(device.host("unload-args.txt")));
  EXPECT_EQ("Tarven Field App\n", readHostFile(device.host("unload-args.txt")));
  EXPECT_EQ(1, task->cleanup());
  for (const auto& file : kFiles) EXPECT_TRUE(deviceFileExists(file));
  EXPECT_TRUE(deviceFileExists(kUnloadFile));
  EXPECT_TRUE(appsKeyExists());
}

TEST(RemovalTasks, ProgressPostponesTheTimeLimit) {
  StepClock clock;
  TempDevice device;
  os::setDeviceClock(&clock);
  FixedTypeServices services(kDeviceWm6);
  makeOldInstallation(device);
  writeDeviceScript(device, "Windows/unload.exe", kRecordRun);
  // A single file goes at 200 s. The looks come every 9 s, so the first to notice is the 23rd, at
  // 207 s.
  clock.at(200000, [] { ASSERT_TRUE(os::deleteFile(kFiles[0].c_str())); });
  FakeInstaller installer;
  std::shared_ptr<RemovalTask> task;
  ASSERT_TRUE(removeOldAppsInstallation(services, installer, true, task));

  RecordingMonitor monitor;
  EXPECT_EQ(kRemovalFailed, task->run(u"", &monitor));
  // Progress is seen at the look after 200 s (207 s); six minutes later it ends.
  EXPECT_EQ(207000u + 360000u, clock.tickCount());
  // 567 s at one look every 9 s makes 63 reports. The last names the second file with 1 of 6 gone,
  // 16 percent after rounding down.
  ASSERT_EQ(63u, monitor.reports.size());  // one every 9 s
  EXPECT_EQ((RecordingMonitor::Report{listed(kFiles[0]), 0, 0}), monitor.reports.front());
  EXPECT_EQ((RecordingMonitor::Report{listed(kFiles[1]), 16, 0}), monitor.reports.back());
  // The script runs in real time while the test clock rushed through minutes, so it may not have
  // written its line yet. The device root mustn't go before it has.
  waitForRuns(device, 1);
}

TEST(RemovalTasks, CancelAndLostDevice) {
  os::ManualClock clock;
  TempDevice device;
  os::setDeviceClock(&clock);
  makeOldInstallation(device);
  writeDeviceScript(device, "Windows/unload.exe", kRecordRun);
  LosingServices services;
  auto listener = std::make_shared<RecordingListener>();
  UnloadProgramTask task(listener, services, u"old", u"Tarven", u"Field App", kUnloadFile, devicePaths(kFiles));
  // The task hands the notification to its listener and returns the answer; without a listener the
  // answer is 0.
  EXPECT_EQ(42, task.notify(4, 2));
  EXPECT_EQ(0, UnloadProgramTask(nullptr, services, u"", u"P", u"N", u"", {}).notify(4, 2));

  RecordingMonitor cancelling;
  // The question comes every 100 ms of the wait, so cancelling at the fifth ends the run at 500
  // ms.
  cancelling.cancelAt = 5;
  EXPECT_EQ(kRemovalCancelled, task.run(u"First", &cancelling));
  EXPECT_EQ(500u, clock.tickCount());

  // Lost at the start: one reconnect without a monitor, as many as the
  // monitor allows with one.
  services.lost = true;
  EXPECT_EQ(kRemovalCancelled, task.run(u"Second", nullptr));
  // The counter runs on through the following runs: 1 here, 3 more for the patient monitor and 1
  // for the run whose reconnect works, 5 in the end.
  EXPECT_EQ(1, services.reconnects);
  RecordingMonitor patient;
  patient.keepTryingAnswers = 3;
  EXPECT_EQ(kRemovalCancelled, task.run(u"Third", &patient));
  EXPECT_EQ(4, services.reconnects);
  services.reconnectWorks = true;
  patient.keepTryingAnswers = 1;
  // Set to the very next question. Once the reconnect works, the fourth run goes on to its wait
  // and is cancelled there after 100 ms.
  patient.cancelAt = patient.cancelQuestions + 1;
  EXPECT_EQ(kRemovalCancelled, task.run(u"Fourth", &patient));
  EXPECT_EQ(5, services.reconnects);

  // Lost during the wait, and not found again.
  services.lost = false;
  services.reconnectWorks = false;
  // Read before the clock is exchanged. The 600 checked below are 500 ms of the first run and 100
  // ms of the fourth; the two runs that found the device lost took no time.
  uint32_t start = clock.tickCount();
  StepClock lossClock;
  os::setDeviceClock(&lossClock);
  // The connection goes at 1 s and the run gives up at 3 s. It ends as failed, while a device lost
  // at the start ends as cancelled.
  lossClock.at(1000, [&] { services.lost = true; });
  EXPECT_EQ(kRemovalFailed, task.run(u"Fifth", nullptr));
  EXPECT_EQ(3000u, lossClock.tickCount());
  EXPECT_EQ(600u, start);
  // Each run announces its title, even one that can't reach the device.
  EXPECT_EQ((std::vector<std::u16string>{u"First", u"Second", u"Third", u"Fourth", u"Fifth"}), listener->titles);
  // Only the first, fourth and fifth runs got as far as starting the unloader.
  waitForRuns(device, 3);
}

// The uninstaller CAB comes from the package, the CAB installer runs it, and
// the uninstaller deletes the marker when done.
TEST(RemovalTasks, CabInstallerRunsTheUninstaller) {
  StepClock clock;
  TempDevice device;
  os::setDeviceClock(&clock);
  FixedTypeServices services(kDeviceWm6);
  for (const auto& file : kFiles) ASSERT_TRUE(writeDeviceFile(file, "old"));
  // The script keeps a copy of the CAB as the installer found it, then deletes the marker, which
  // tells the waiting task that the uninstaller is done. It removes none of the program's files.
  writeDeviceScript(device, "Windows/wceload.exe",
              "echo \"$*\" > \"$DEVICE_ROOT/wceload-args.txt\"\n"
              "cp \"$DEVICE_ROOT/Temp/TarvenInstaller.cab\" \"$DEVICE_ROOT/cab-seen\"\n"
              "rm \"$DEVICE_ROOT/Temp/ti_uninst_done.txt\"\n"
              ": > \"$DEVICE_ROOT/done\"\n");
  clock.at(100, [&] { ASSERT_TRUE(waitForHostFile(device.host("done"))); });
  FakeInstaller installer;
  // The length is given because the data holds a zero byte, at which a plain C string would end
  // after four bytes.
  installer.entries[u"SignedCabUninstallerLegacy"] = std::string("MSCF\0cab", 8);
  CabUninstallTask task(nullptr, services, installer, u"", u"Tarven", u"Field App", u"", devicePaths(kFiles));

  RecordingMonitor monitor;
  EXPECT_EQ(kRemovalFinished, task.run(u"", &monitor));
  EXPECT_EQ("/noui \\Temp\\TarvenInstaller.cab\n", readHostFile(device.host("wceload-args.txt")));
  EXPECT_EQ(std::string("MSCF\0cab", 8), readHostFile(device.host("cab-seen")));
  EXPECT_EQ(std::vector<std::u16string>{u"SignedCabUninstallerLegacy"}, installer.askedEntries);
  EXPECT_EQ(4000u, clock.tickCount());
  // The script left the old files alone, so their absence afterwards is the work of cleanup.
  EXPECT_EQ(0, task.cleanup());
  for (const auto& file : kFiles) EXPECT_FALSE(deviceFileExists(file));
}

TEST(RemovalTasks, UninstallerEntryByNamesAndPlatform) {
  TempDevice device;
  FixedTypeServices services(kDeviceWm6);
  // The "New" entry needs both names to match exactly; "tarven" in lower case already gives
  // "Legacy". Platform 0 takes the signed variant, while 1 and 3 take the unsigned one.
  struct {
    const char16_t* provider;
    const char16_t* program;
    int32_t platform;
    const char16_t* entry;
  } rows[] = {{u"Tarven", u"Field App 7", 0, u"SignedCabUninstallerNew"},
              {u"Tarven", u"Field App 7", 3, u"CabUninstallerNew"},
              {u"Tarven", u"Field App", 0, u"SignedCabUninstallerLegacy"},
              {u"Other", u"Field App 7", 1, u"CabUninstallerLegacy"},
              {u"tarven", u"Field App 7", 1, u"CabUninstallerLegacy"}};
  for (const auto& row : rows) {
    FakeInstaller installer;
    installer.platform = row.platform;
    CabUninstallTask task(nullptr, services, installer, u"", row.provider, row.program, u"", {});
    EXPECT_EQ(CString(row.entry), task.uninstallerEntryName());
  }
}

// Whatever keeps the uninstaller from running or from being watched fails
// the run, and cleanup then leaves the files alone.
TEST(RemovalTasks, CabRemovalFailures) {
  struct {
    const char* what;
    bool withEntry;
    bool withInstaller;
    // Up to two paths to be refused. Unused places are null and are skipped when the faults are
    // set.
    const char16_t* denied[2];
  } rows[] = {
      {"no uninstaller in the package", false, true, {}},
      {"no CAB installer on the device", true, false, {}},
      {"the marker cannot be made", true, true, {u"\\Temp\\ti_uninst_done.txt"}},
      {"no temporary folder for the marker", true, true, {u"\\Temp", u"\\Application Data"}},
      {"the CAB cannot be written", true, true, {u"\\Temp\\TarvenInstaller.cab"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    os::ManualClock clock;
    TempDevice device;
    os::setDeviceClock(&clock);
    FixedTypeServices services(kDeviceWm6);
    for (const auto& file : kFiles) ASSERT_TRUE(writeDeviceFile(file, "old"));
    if (row.withInstaller) writeDeviceScript(device, "Windows/wceload.exe", kRecordRun);
    FakeInstaller installer;
    if (row.withEntry) installer.entries[u"SignedCabUninstallerLegacy"] = "cab";
    for (const char16_t* denied : row.denied)
      if (denied) os::denyAccess(denied);
    CabUninstallTask task(nullptr, services, installer, u"", u"Tarven", u"Field App", u"", devicePaths(kFiles));
    EXPECT_EQ(kRemovalFailed, task.run(u"", nullptr));
    // The clock hasn't moved: each of these failures is noticed before the wait begins, not by
    // running into the time limit.
    EXPECT_EQ(0u, clock.tickCount());
    EXPECT_EQ(1, task.cleanup());
    for (const auto& file : kFiles) EXPECT_TRUE(deviceFileExists(file));
  }
}

}  // namespace
}  // namespace zet::platform

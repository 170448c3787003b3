// The removal of an older CAB installation with the real objects the
// installer gives it: project settings, a resource package made by the
// package tool, and provisioning documents read by the model's reader. The
// device's CAB installer is a script that does what the uninstaller CAB
// would.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <string>
#include <vector>

#include "model/project_settings.h"
#include "model/provisioning_document.h"
#include "packages/package_archive.h"
#include "platform/ce_platform_services.h"
#include "platform/old_installations.h"
#include "tests/support/device_programs.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"

namespace zet::packages {
namespace {

using test::readHostFile;
using test::runCommand;
using test::shellQuote;
using test::TempDevice;
using test::TempDir;
using test::writeHostFile;

// The installer's side of the removal over its settings and its package.
class ProjectRemovalContext : public platform::RemovalContext {
 public:
  // The context keeps references, so the settings and the package must outlive it. Each name is
  // asked of the settings at the time of the call, which lets the test change a setting later and
  // use the same context again.
  ProjectRemovalContext(const model::ProjectSettings& settings, PackageArchive& package, int32_t targetPlatform)
      : settings_(settings), package_(package), targetPlatform_(targetPlatform) {}
  CString oldCabProvider() const override { return settings_.effectiveOldCabProvider(); }
  CString oldCabProgramName() const override { return settings_.effectiveOldCabProgramName(); }
  CString cabProvider() const override { return settings_.cabProvider(); }
  CString cabProgramName() const override { return settings_.cabProgramName(); }
  int32_t targetPlatform() const override { return targetPlatform_; }
  bool extractEntryToBuffer(const CString& name, std::vector<uint8_t>& buffer) override {
    return package_.extractEntryToBuffer(name, buffer);
  }
  bool readProvisioningFiles(const std::vector<uint8_t>& document, std::vector<CString>& paths) override {
    return model::readProvisioningFiles(document, paths);
  }

 private:
  const model::ProjectSettings& settings_;
  PackageArchive& package_;
  int32_t targetPlatform_;
};

// Two installed files in a fixed order, which the test expects again in the task's list. The
// backslashes are doubled for C++ alone; the document itself holds single ones.
const char kProvisioning[] =
    "<wap-provisioningdoc>\n"
    "<characteristic type=\"FileOperation\">\n"
    "<characteristic type=\"\\Program Files\\Tarven\\tf.exe\" translation=\"install\"/>\n"
    "<characteristic type=\"\\Windows\\tarven.dll\" translation=\"install\"/>\n"
    "</characteristic>\n"
    "</wap-provisioningdoc>\n";

TEST(OldInstallationRemoval, UninstallerFromThePackageRemovesTheCabInstallation) {
  // Declared first and so destroyed last, after the device and the services that run while it is
  // the device clock.
  test::StepClock clock;
  TempDevice device;
  os::setDeviceClock(&clock);
  platform::CePlatformServices services;

  // The package with both uninstallers, made by the package tool.
  TempDir work;
  // The two contents differ so that the copy saved by the script tells which uninstaller reached
  // the device.
  writeHostFile(work.file("signed.cab"), "MSCF signed uninstaller");
  writeHostFile(work.file("plain.cab"), "MSCF plain uninstaller");
  int status = -1;
  runCommand("cd " + shellQuote(work.path()) + " && " + test::toolPath("respack") +
                 " create setup.tires --partial --lzma SignedCabUninstallerLegacy=signed.cab --stored "
                 "CabUninstallerLegacy=plain.cab",
             &status);
  ASSERT_EQ(0, status);
  writeHostFile(device.host("setup.tires"), readHostFile(work.file("setup.tires")));
  PackageArchive package(services);
  int error = 0;
  ASSERT_TRUE(package.open(u"\\setup.tires", error)) << error;

  // The older installation: its files and the application manager's record.
  boost::filesystem::create_directories(device.host("Program Files/Tarven"));
  // The folder name is the old provider and program name joined by a space, "Tarven" and "Field",
  // as the settings below give them.
  boost::filesystem::create_directories(device.host("Windows/AppMgr/Tarven Field"));
  writeHostFile(device.host("Program Files/Tarven/tf.exe"), "old program");
  writeHostFile(device.host("Windows/tarven.dll"), "old library");
  writeHostFile(work.file("doc.xml"), kProvisioning);
  std::string document = runCommand("iconv -f UTF-8 -t UTF-16 " + shellQuote(work.file("doc.xml")), &status);
  ASSERT_EQ(0, status);
  writeHostFile(device.host("Windows/AppMgr/Tarven Field/Tarven Field.dll"), document);

  // The script copies the CAB aside while it still exists, since the test reads it only after the
  // task has run. It creates "done" last, so whoever sees that file knows the steps before it have
  // been carried out.
  test::writeDeviceScript(device, "Windows/wceload.exe",
                          "echo \"$*\" > \"$DEVICE_ROOT/wceload-args.txt\"\n"
                          "cp \"$DEVICE_ROOT/Temp/TarvenInstaller.cab\" \"$DEVICE_ROOT/cab-seen\"\n"
                          "rm \"$DEVICE_ROOT/Program Files/Tarven/tf.exe\" \"$DEVICE_ROOT/Windows/tarven.dll\"\n"
                          "rm \"$DEVICE_ROOT/Temp/ti_uninst_done.txt\"\n"
                          ": > \"$DEVICE_ROOT/done\"\n");
  // The script is a real process while the clock is stepped by the test. Waiting here at step 100
  // holds the simulated time until the script has finished, so the outcome doesn't depend on the
  // machine's speed.
  clock.at(100, [&] { ASSERT_TRUE(test::waitForHostFile(device.host("done"))); });

  model::ProjectSettings settings;
  // The old pair "Tarven", "Field" differs from the current pair "Tarven", "Field 7" in the
  // program name alone, which is enough to make the installation an older one.
  settings.set(model::kSettingOldMobileCabProvider, u"Tarven");
  settings.set(model::kSettingOldMobileCabProgramName, u"Field");
  settings.set(model::kSettingCabProvider, u"Tarven");
  settings.set(model::kSettingCabProgramName, u"Field 7");
  ProjectRemovalContext installer(settings, package, 0);

  std::shared_ptr<platform::RemovalTask> task;
  ASSERT_TRUE(platform::removeOldDeviceInstallation(services, installer, true, task));
  EXPECT_EQ((std::vector<CString>{u"\\Program Files\\Tarven\\tf.exe", u"\\Windows\\tarven.dll"}), task->files());
  // The task takes its name from the first file of the document.
  EXPECT_EQ(CString(u"\\Program Files\\Tarven\\tf.exe"), task->getName());

  EXPECT_EQ(platform::kRemovalFinished, task->run(u"", nullptr));
  // The script's echo joins its arguments with spaces and ends the line, hence the newline in the
  // expected text.
  EXPECT_EQ("/noui \\Temp\\TarvenInstaller.cab\n", readHostFile(device.host("wceload-args.txt")));
  // The package holds both uninstallers, and the signed one is chosen.
  EXPECT_EQ("MSCF signed uninstaller", readHostFile(device.host("cab-seen")));
  EXPECT_EQ(0, task->cleanup());

  // Under its own names the installation is the current one, not an older one.
  settings.set(model::kSettingCabProgramName, u"Field");
  // Dropping the finished task first makes the null check below meaningful: the refused calls must
  // leave the pointer empty.
  task.reset();
  EXPECT_FALSE(platform::removeOldDeviceInstallation(services, installer, true, task));
  EXPECT_FALSE(platform::removeOldAppsInstallation(services, installer, true, task));
  EXPECT_EQ(nullptr, task);
}

}  // namespace
}  // namespace zet::packages

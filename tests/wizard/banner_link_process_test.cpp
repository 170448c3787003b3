// The banners of the installation page, extracted from the installer's
// package, link to documents: a tap on one opens its document with the
// program the device associates with its type, as the device's shell does,
// while the installation goes on.
#include <gtest/gtest.h>

#include <string>

#include "os/device/registry.h"
#include "os/ui/shell/shell_execute.h"
#include "tests/support/device_programs.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

constexpr char kInstaller[] = "fieldnotes-setup.exe";
constexpr int kBannerId = 1075;

// One banner for portrait screens, linking to the crew's tour.
constexpr char kBanners[] =
    "<Banners Interval=\"15000\">\n"
    "  <BannerElement OrigPath=\"tour.bmp\" BaseName=\"tour\" Link=\"\\My Documents\\tour.txt\">\n"
    "   <BannerScreenElement Screen=\"PPC\" Available=\"Yes\" Format=\"Bmp\"/>\n"
    "  </BannerElement>\n"
    " </Banners>";

// Up to the installation, where the worker stops half-way.
constexpr char kToHeldInstallation[] = "hold 50; key RETURN; key RETURN; key RETURN; key RETURN; held;";

void setClassValue(const std::u16string& key, const std::u16string& value) {
  os::HKEY created = 0;
  ASSERT_EQ(os::ERROR_SUCCESS, os::regCreateKeyEx(os::HKEY_CLASSES_ROOT, key.c_str(), 0, &created, nullptr));
  os::regSetValueEx(created, nullptr, os::REG_SZ, value.c_str(), static_cast<uint32_t>(value.size() + 1) * 2);
  os::regCloseKey(created);
}

// The sample with the banner on a portrait device.
void prepare(const TempDevice& device, const TempDir& work) {
  makeStandardFolders(device);
  useScreen(device, "240x320");
  std::string data = readHostFile(testDataPath("../../samples/fieldapp/data.xml"));
  const std::string none = "<Banners Interval=\"15000\"/>";
  const std::size_t at = data.find(none);
  ASSERT_NE(std::string::npos, at);
  data.replace(at, none.size(), kBanners);
  writeHostFile(work.file("data.xml"), data);
  const std::string banner = work.file("tour.bmp");
  int status = -1;
  runCommand("convert -size 200x60 xc:'#3E5C88' -fill white -draw 'rectangle 20,20 180,40' BMP3:" +
                 shellQuote(banner),
             &status);
  ASSERT_EQ(0, status);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), std::string(),
                                  {"--data", work.file("data.xml"), "--add", "Banners/0_ppcV=" + banner}));
}

TEST(BannerLinkProcess, ATapOnTheBannerOpensItsDocumentWithTheProgramOfItsType) {
  ScriptedWizard wizard;
  std::string banner;
  {
    // Where the page shows the banner.
    TempDevice device;
    TempDir work;
    prepare(device, work);
    wizard.run(device, kInstaller, "banner-link", std::string(kToHeldInstallation) +
                                                      " shot SHOTS/held.png; release; ended; key RETURN");
    const std::string line = wizard.control("held.png", kBannerId);
    ASSERT_NE(std::string::npos, line.find("visible=1")) << wizard.tree("held.png");
    banner = dumpLineCentre(line);
  }
  TempDevice device;
  TempDir work;
  prepare(device, work);
  setClassValue(u".txt", u"txtfile");
  setClassValue(u"txtfile\\Shell\\Open\\Command", u"\"\\Windows\\viewer.exe\" \"%1\"");
  writeDeviceScript(device, "Windows/viewer.exe", "printf '%s' \"$1\" > \"$DEVICE_ROOT/opened.part\"\n"
                                                  "mv \"$DEVICE_ROOT/opened.part\" \"$DEVICE_ROOT/opened.txt\"\n");
  const SetupRun run = wizard.run(device, kInstaller, "banner-link",
                                  std::string(kToHeldInstallation) + " tap " + banner + "; release; ended; key RETURN");
  EXPECT_EQ(0, run.status) << run.output;
  // The page shows the banner the installer extracted from its package.
  EXPECT_NE(std::string::npos, run.log.find("/tour_ppcV.bmp loaded")) << run.log;
  ASSERT_TRUE(waitForHostFile(device.host("opened.txt"))) << readHostFile(os::shellLogPath());
  EXPECT_EQ("\\My Documents\\tour.txt", readHostFile(device.host("opened.txt")));
  EXPECT_NE(std::string::npos,
            readHostFile(os::shellLogPath())
                .find("ShellExecuteEx Open show=5 \"\\My Documents\\tour.txt\" -> \"\\Windows\\viewer.exe\" "
                      "\"\\My Documents\\tour.txt\""));
}

}  // namespace
}  // namespace zet::test

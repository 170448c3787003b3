// The license page's dialog in the wizard of a small product whose resource
// package holds an agreement, driven on a headless screen: Next stays off
// until the agreement is accepted, and the acceptance stands on return.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/product_installer.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"

namespace zet::test {
namespace {

constexpr char kInstaller[] = "fieldlog-setup.exe";
// The three leading bytes are the UTF-8 byte-order mark. The letter after them must not be a hex
// digit: the compiler would read "\xBFA" as one longer escape, while the T here ends it.
const std::string kAgreement = "\xEF\xBB\xBFThe licensee may survey.\r\nNothing else.";

// A group node with one agreement under it for locale 1033. The inner name, EULA_1033, has to
// match the last part of the entry that SetUp packs under ExtraData/EULA, as the name is what ties
// the two together. No address is given, so the text can come from the package alone.
std::string eulaFeature() {
  return "<Feature Name=\"EULA\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"\" "
         "Desc=\"\" Presel=\"Not preselected\" Mode=\"Collapsed\" LocaleId=\"0\"><SubFeatures>"
         "<Feature Name=\"EULA_1033\" Prompt=\"License agreement\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" "
         "Timestamp=\"0\" Version=\"1\" Desc=\"\" Presel=\"Required\" Mode=\"Not visible\" LocaleId=\"1033\">"
         "<SubFeatures/></Feature></SubFeatures></Feature>\n";
}

// Builds the installer afresh for each test and keeps the device, the source files and the wizard
// driver alive for as long as the test reads its shots.
class LicenseDialogTest : public ::testing::Test {
 protected:
  // The source trees are written before the product that points at them is packed. A failed
  // assertion here keeps the test body from running, so no wizard is started on an installer that
  // was not made.
  void SetUp() override {
    makeStandardFolders(device_);
    writeFiles(files_.file("program"), {{"fieldlog.exe", "MZ"}});
    writeFiles(files_.file("license"), {{"license.txt", kAgreement}});
    Product product;
    product.features = productFeature("Program");
    product.extraData = eulaFeature();
    product.entries = {{"Feature/Program", files_.file("program")},
                       {"ExtraData/EULA/EULA_1033", files_.file("license")}};
    std::string message;
    ASSERT_TRUE(makeProductInstaller(product, device_.host(kInstaller), message)) << message;
  }

  SetupRun runWizard(const std::string& name, int width, int height, const std::string& script) {
    useScreen(device_, width, height);
    return wizard_.run(device_, kInstaller, name, script);
  }

  // Shots are named here as in the script but without the SHOTS/ prefix: "SHOTS/license.png" is
  // read back as "license.png".
  std::string tree(const std::string& shot) const { return wizard_.tree(shot); }
  std::string control(const std::string& shot, int id) const { return wizard_.control(shot, id); }

  TempDevice device_;
  TempDir files_;
  ScriptedWizard wizard_;
};

// The accept box's left part by screen.
struct Screen {
  int width;
  int height;
  // Each size has its own point because the layout does not simply scale: x doubles from 20 to 40,
  // but y goes from 269 to 528, not 538.
  const char* tapAccept;
};

TEST_F(LicenseDialogTest, NextStaysOffUntilTheAgreementIsAcceptedAndTheAcceptanceStandsOnReturn) {
  for (const Screen screen : {Screen{240, 320, "tap 20 269"}, Screen{480, 640, "tap 40 528"}}) {
    SCOPED_TRACE(screen.width);
    const std::string tap = screen.tapAccept;
    // Two Returns lead to the license page and the third tries to pass it unaccepted. Three taps
    // then switch the box on, off and on again, so it is accepted when Return moves on. BACK
    // returns to the page for the last shot, and Escape with Space leaves the wizard.
    const SetupRun run = runWizard("license-" + std::to_string(screen.width), screen.width, screen.height,
                                   "key RETURN; key RETURN; shot SHOTS/license.png; key RETURN; shot SHOTS/still.png;" +
                                       tap + "; shot SHOTS/accepted.png; " + tap + "; shot SHOTS/cleared.png;" + tap +
                                       "; key RETURN; shot SHOTS/next.png; key BACK; shot SHOTS/back.png;"
                                       "key ESCAPE; key SPACE");
    EXPECT_NE(std::string::npos, tree("license.png").find("License Agreement"));
    EXPECT_NE(std::string::npos, tree("license.png").find("Please read the following license agreement carefully."));
    // The text shows without its byte-order mark.
    EXPECT_NE(std::string::npos, control("license.png", 1028).find("text=\"The licensee may survey."));
    // This holds for the second screen too, which runs on the same device: an acceptance from the
    // first run must not carry over to the next.
    EXPECT_NE(std::string::npos, control("license.png", 1027).find("checked=0"));
    // With Next off, the focus starts on the accept box, not on the text,
    // which would show all selected.
    EXPECT_NE(std::string::npos, control("license.png", 1027).find("focus=1")) << control("license.png", 1027);
    EXPECT_NE(std::string::npos, control("license.png", 1009).find("enabled=0"));
    EXPECT_NE(std::string::npos, control("license.png", 1091).find("visible=0"));
    // Enter does not pass the agreement by.
    EXPECT_NE(std::string::npos, tree("still.png").find("License Agreement"));
    EXPECT_NE(std::string::npos, control("accepted.png", 1027).find("checked=1"));
    EXPECT_NE(std::string::npos, control("accepted.png", 1009).find("enabled=1"));
    // Clearing the box takes Next away again, so it follows the box's present state and not the
    // first tap.
    EXPECT_NE(std::string::npos, control("cleared.png", 1009).find("enabled=0"));
    EXPECT_EQ(std::string::npos, tree("next.png").find("License Agreement"));
    EXPECT_NE(std::string::npos, tree("back.png").find("License Agreement"));
    EXPECT_NE(std::string::npos, control("back.png", 1027).find("checked=1"));
    EXPECT_NE(std::string::npos, control("back.png", 1009).find("enabled=1"));
    // The wizard was left before its end, and the process reports that as 1 instead of the 0 of a
    // finished run.
    EXPECT_EQ(1, run.status) << run.output << run.log;
  }
}

}  // namespace
}  // namespace zet::test

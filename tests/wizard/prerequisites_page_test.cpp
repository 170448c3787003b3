// The prerequisites page without its dialog, on a simulated total-station
// controller: the integrity check of the resource package, the device and
// platform check, and the bulletin fetched from a real server on 127.0.0.1.
#include "wizard/prerequisites_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "engine/installer.h"
#include "model/installer_info.h"
#include "platform/ce_platform_services.h"
#include "tests/support/http_test_server.h"
#include "tests/support/respack_tool.h"
#include "tests/support/temp_device.h"
#include "tests/wizard/fresh_detection_services.h"

namespace zet::wizard {
namespace {

using engine::Installer;

// The marker is packed uncompressed, so these bytes can be found as they stand in the finished
// package and one of them changed without touching the package's structure.
constexpr char kMarker[] = "MARKER-0123456789-MARKER";

// Guards logLines: capture and the helpers that read the lines take it, so a line may arrive from
// another thread while a test searches.
std::mutex logLock;
std::vector<std::string> logLines;
// The sink keeps the text and drops the first argument. Lines are stored as UTF-8 so that the
// tests can compare them with plain literals.
void capture(unsigned, const CString& text) {
  std::lock_guard<std::mutex> lock(logLock);
  logLines.push_back(core::toUtf8(text.c_str()));
}

// The installer version decides whether the installer takes the bulletin; the rest is fixed and
// offers Maps at 2.2.0. The first "2.2.0" in the text is the Ver attribute, and the web installer
// test relies on that order when it makes an older bulletin.
std::string bulletinXml(const std::string& installerVersion) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n <BulletinStatus>normal</BulletinStatus>\n"
         " <Installer InstallerVersion=\"" + installerVersion + "\"/>\n"
         " <Version Ver=\"2.2.0\" RevNum=\"2.2.0.1\">\n"
         "  <Feature Name=\"Maps\" Prompt=\"Maps\" ReqSpace=\"2048\" compressed-size=\"100\" url=\"pkg/maps.lzma\""
         " Digest=\"AB12\" Timestamp=\"1700000100\" Version=\"2.2.0\" Desc=\"\"/>\n </Version>\n</Bulletin>\n";
}

// Each test gets a fresh simulated device and an empty log. makeInstaller must run before a page
// is built, because the page works on the installer it leaves in installer_.
class PrerequisitesTest : public ::testing::Test {
 protected:
  PrerequisitesTest() {
    // The flash volume marks the controller of a total station (Qr4Tz4).
    std::filesystem::create_directories(device_.host("FlashVol"));
    // A passed check is remembered for the whole process, not per page or installer. Without this
    // call a test would depend on whether an earlier one had passed.
    PrerequisitePage::forgetPassedIntegrityCheck();
    clearLog();
    core::setLogSink(capture);
  }
  ~PrerequisitesTest() override {
    // The installer goes while the sink is still set, so what it may log as it ends is captured
    // like the rest.
    installer_.reset();
    core::setLogSink(nullptr);
  }

  // An installer of the sample definition for the platform, whose package
  // carries a stored marker entry (damaged on request).
  void makeInstaller(engine::InstallerOptions options, int32_t platform = model::kPlatformQr4Tz4,
                     bool damaged = false, int32_t kind = model::kInstallerFull) {
    // The platform argument sets the package's target mask, not the device: the device stays the
    // controller, and a mask without it makes the platform check fail.
    model::InstallerInfo info;
    info.setInstallerKind(kind);
    info.setInstallerPlatform(model::kInstallerPlatformController);
    info.setTargetPlatforms(model::platformMask(platform));
    std::vector<uint8_t> infoBytes;
    info.save(infoBytes);
    std::string package = test::packWithRespack({
        {"Data", test::readHostFile(test::testDataPath("definition/run.xml")), true},
        {"InstallerInfo", std::string(infoBytes.begin(), infoBytes.end())},
        {"ExtraData/Marker", kMarker},
    });
    // ASSERT leaves this helper only; the calling test runs on with the failure recorded.
    ASSERT_FALSE(package.empty());
    if (damaged) {
      // One bit is flipped inside the stored marker. Offset 8 of "MARKER-0123..." is the '1'
      // (0x31), which becomes '0' (0x30); the package keeps its length and layout, so a checksum
      // is what has to notice.
      const auto at = package.find(kMarker);
      ASSERT_NE(std::string::npos, at);
      package[at + 8] ^= 0x01;
    }
    // The same file has two names: the host path written here and the device path "\package.tires"
    // that the installer opens below.
    test::writeHostFile(device_.host("package.tires"), package);
    options.silent = true;
    // This destroys the installer of an earlier call. Tests that loop therefore build their page
    // after the call and let it go out of scope before the next round.
    installer_ = std::make_unique<Installer>(options, services_, services_);
    int32_t error = 0;
    ASSERT_TRUE(installer_->readInstallerInfo(u"\\package.tires", error)) << error;
    ASSERT_TRUE(installer_->initialize(error)) << error;
  }

  static void clearLog() {
    std::lock_guard<std::mutex> lock(logLock);
    logLines.clear();
  }
  // Matches a whole line, stars included; loggedPart below finds text anywhere within a line.
  bool logged(const std::string& line) const {
    std::lock_guard<std::mutex> lock(logLock);
    return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
  }
  bool loggedPart(const std::string& part) const {
    std::lock_guard<std::mutex> lock(logLock);
    return std::any_of(logLines.begin(), logLines.end(),
                       [&part](const std::string& line) { return line.find(part) != std::string::npos; });
  }

  test::TempDevice device_;
  std::shared_ptr<platform::CePlatformServices> services_ = std::make_shared<test::FreshDetectionServices>();
  std::unique_ptr<Installer> installer_;
};

TEST_F(PrerequisitesTest, AnIntactPackagePassesAndADamagedOneFailsWithBadCrc) {
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "intact");
    // The intact round comes first and its pass would be remembered, so the damaged package would
    // not be read at all without this.
    PrerequisitePage::forgetPassedIntegrityCheck();
    clearLog();
    engine::InstallerOptions options;
    // With no bulletin to fetch, the result of onNext rests on the local checks.
    options.liveUpdate = false;
    makeInstaller(options, model::kPlatformQr4Tz4, damaged);
    PrerequisitePage page(*installer_);
    EXPECT_EQ(!damaged, page.onNext());
    EXPECT_EQ(damaged ? kIntegrityFailed : kIntegrityPassed, page.integrityState());
    EXPECT_EQ(damaged, logged("********** Bad crc **********"));
    // The device line appears for the intact package only: a failed integrity check stops onNext
    // before it looks at the device.
    EXPECT_EQ(!damaged, logged("checkValidDevice deviceType=15 platformType=1"));
  }
}

// A second visit in the same process does not check the package again.
TEST_F(PrerequisitesTest, ThePassedCheckIsNotRepeated) {
  engine::InstallerOptions options;
  options.liveUpdate = false;
  makeInstaller(options);
  PrerequisitePage first(*installer_);
  ASSERT_TRUE(first.onNext());
  // The state is read straight after construction, without onNext: the new page already knows of
  // the first one's pass and reports it with a value of its own, distinct from kIntegrityPassed.
  PrerequisitePage second(*installer_);
  EXPECT_EQ(kIntegrityPassedBefore, second.integrityState());
}

TEST_F(PrerequisitesTest, ADeviceOutsideTheDefinitionsPlatformsIsRefused) {
  engine::InstallerOptions options;
  options.liveUpdate = false;
  // The package targets Win32 while the simulated device is still the controller, so the integrity
  // check passes and the platform check refuses.
  makeInstaller(options, model::kPlatformWin32);
  PrerequisitePage page(*installer_);
  EXPECT_FALSE(page.onNext());
  EXPECT_TRUE(logged("********** Bad device id. No valid device found **********"));
  EXPECT_FALSE(page.isReady());
}

TEST_F(PrerequisitesTest, TheBulletinFromTheServerIsAcceptedOnlyForThisInstallersVersion) {
  test::TempDir root;
  test::writeHostFile(root.file("bulletin.xml"), bulletinXml("5.1"));
  test::writeHostFile(root.file("other.xml"), bulletinXml("5.2.1"));
  test::HttpTestServer server(root.path());
  // Here line is the log line that tells the two failures apart: a bulletin that arrived but was
  // refused, and one that did not arrive. Null means that no line is looked for.
  struct Case {
    std::string path;
    bool passes;
    const char* line;
  };
  for (const Case& c : std::vector<Case>{{"/files/bulletin.xml", true, nullptr},
                                         {"/files/other.xml", false, "********** Failed to check the bulletin **********"},
                                         {"/status/404", false, "********** Cannot download the bulletin **********"}}) {
    SCOPED_TRACE(c.path);
    engine::InstallerOptions options;
    options.liveUpdateUrl = core::fromUtf8(server.url(c.path));
    makeInstaller(options);
    PrerequisitePage page(*installer_);
    EXPECT_EQ(c.passes, page.onNext());
    EXPECT_EQ(c.passes, installer_->bulletinHasVersion());
    if (c.line) {
      EXPECT_TRUE(logged(c.line));
    }
    if (c.passes) {
      // The offered feature became the one the run installs.
      EXPECT_EQ(CString(u"2.2.0"), installer_->definition().findNodeByPath(u"Feature/Maps")->version());
      EXPECT_TRUE(installer_->isBulletinChecked());
    }
  }
}

// A bulletin download that fails before any data is fetched again, a few
// times at most: a server that is busy once still gives the run its
// bulletin, one that always fails ends the wait.
TEST_F(PrerequisitesTest, AFailedBulletinDownloadIsFetchedAgain) {
  test::TempDir root;
  test::writeHostFile(root.file("bulletin.xml"), bulletinXml("5.1"));
  test::HttpTestServer server(root.path());
  // The requests field counts all fetches, the first included: /failonce takes 2 (one failure, one
  // success), and a constant 503 takes 4 (the first try and three repeats).
  struct Case {
    std::string path;
    bool passes;
    std::size_t requests;
  };
  for (const Case& c : std::vector<Case>{{"/failonce/bulletin.xml", true, 2}, {"/status/503", false, 4}}) {
    SCOPED_TRACE(c.path);
    // The cases share one log, and the check below also asserts that a line is absent, so a line
    // left by an earlier case would spoil it.
    clearLog();
    engine::InstallerOptions options;
    options.liveUpdateUrl = core::fromUtf8(server.url(c.path));
    makeInstaller(options);
    // The server's list grows across the cases, so each case counts from its own starting size.
    const std::size_t before = server.requests().size();
    PrerequisitePage page(*installer_);
    EXPECT_EQ(c.passes, page.onNext());
    EXPECT_EQ(c.passes, installer_->bulletinHasVersion());
    EXPECT_EQ(c.passes, !logged("********** Cannot download the bulletin **********"));
    EXPECT_EQ(c.requests, server.requests().size() - before);
  }
}

// A web installer brings no features of its own: with nothing installed it
// goes on only with a bulletin from its server that is not out of date.
TEST_F(PrerequisitesTest, AWebInstallerNeedsItsServerWhenNothingIsInstalled) {
  test::TempDir root;
  test::writeHostFile(root.file("bulletin.xml"), bulletinXml("5.1"));
  std::string older = bulletinXml("5.1");
  // Only the first match changes, so Ver becomes 2.0.0 while RevNum and the feature keep 2.2.0.
  // The installer version stays 5.1, so this bulletin is still accepted on arrival and fails
  // later, in finalChecks.
  older.replace(older.find("2.2.0"), 5, "2.0.0");
  test::writeHostFile(root.file("older.xml"), older);
  test::HttpTestServer server(root.path());
  struct Case {
    const char* what;
    std::string url;  // empty: no server
    bool passes;
    const char* message;
  };
  const Case cases[] = {
      {"no server", "", false, "Failed estabilishing a connection to the update server."},
      {"a current bulletin", server.url("/files/bulletin.xml"), true, nullptr},
      {"an out-of-date bulletin", server.url("/files/older.xml"), false, "Update bulletin is out of date."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearLog();
    engine::InstallerOptions options;
    options.liveUpdate = !c.url.empty();
    options.liveUpdateUrl = core::fromUtf8(c.url);
    makeInstaller(options, model::kPlatformQr4Tz4, false, model::kInstallerWeb);
    PrerequisitePage page(*installer_);
    if (!c.url.empty()) {
      // The download has to be started before it can be waited for. Both bulletins are accepted
      // here, the outdated one too, which leaves the age to finalChecks.
      ASSERT_TRUE(page.startBulletinDownload());
      ASSERT_EQ(kBulletinAccepted, page.waitForBulletin());
    }
    // The results are handed to the page instead of running its checks, so finalChecks alone
    // decides the outcome.
    page.setCheckResults(true, true);
    page.setInternetAvailable(!c.url.empty());
    EXPECT_EQ(c.passes, page.finalChecks());
    if (c.message) {
      EXPECT_TRUE(loggedPart(c.message));
    }
  }
}

TEST_F(PrerequisitesTest, WithoutLiveUpdateNothingWaitsForTheNetwork) {
  test::TempDir root;
  test::writeHostFile(root.file("bulletin.xml"), bulletinXml("5.1"));
  test::HttpTestServer server(root.path());
  // One address would deliver a good bulletin and the other would refuse the connection. With live
  // update off both must give the same result.
  for (const std::string& url : {server.url("/files/bulletin.xml"), std::string("http://127.0.0.1:1/bulletin.xml")}) {
    engine::InstallerOptions options;
    options.liveUpdate = false;  // "no_update"
    options.liveUpdateUrl = core::fromUtf8(url);
    makeInstaller(options);
    PrerequisitePage page(*installer_);
    EXPECT_FALSE(page.startBulletinDownload());
    EXPECT_TRUE(page.onNext());
    EXPECT_FALSE(installer_->bulletinHasVersion());
  }
  // The list covers the whole loop: the reachable server was not contacted even once.
  EXPECT_TRUE(server.requests().empty());
}

// A compressed bulletin: an LZMA stream made by xz and its SHA-1 behind it.
TEST(BulletinPayload, ACompressedBulletinMustCarryTheDigestOfItsStream) {
  test::TempDir work;
  const std::string text = bulletinXml("5.1");
  test::writeHostFile(work.file("b.xml"), text);
  int status = -1;
  // sha1sum prints 40 hex digits, which xxd turns into 20 raw bytes appended to the stream. The
  // digest covers the compressed bytes, not the XML.
  test::runCommand("xz --format=lzma -c " + test::shellQuote(work.file("b.xml")) + " > " +
                       test::shellQuote(work.file("b.lzma")) + " && sha1sum " + test::shellQuote(work.file("b.lzma")) +
                       " | cut -c1-40 | xxd -r -p >> " + test::shellQuote(work.file("b.lzma")),
                   &status);
  ASSERT_EQ(0, status);
  const std::string payload = test::readHostFile(work.file("b.lzma"));
  std::vector<uint8_t> bytes(payload.begin(), payload.end());
  // The vector is both input and output: on success the compressed payload is replaced by the XML
  // text.
  ASSERT_TRUE(checkBulletinPayload(u"http://u.example/bulletin.bin", bytes));
  EXPECT_EQ(text, std::string(bytes.begin(), bytes.end()));

  std::vector<uint8_t> wrongDigest(payload.begin(), payload.end());
  // The last byte belongs to the digest, so the stream itself is still good and the mismatch alone
  // causes the refusal.
  wrongDigest.back() ^= 0x01;
  // A SHA-1 digest takes 20 bytes, so 19 cannot hold even that, let alone a stream.
  std::vector<uint8_t> tooShort(payload.begin(), payload.begin() + 19);
  for (std::vector<uint8_t>* refused : {&wrongDigest, &tooShort}) {
    const std::vector<uint8_t> before = *refused;
    EXPECT_FALSE(checkBulletinPayload(u"http://u.example/bulletin.bin", *refused));
    // A refused payload is left as it was, which also lets tooShort serve again below.
    EXPECT_EQ(before, *refused);
  }
  // An "xml" address takes the bytes as they are.
  EXPECT_TRUE(checkBulletinPayload(u"http://u.example/bulletin.XML", tooShort));
}

}  // namespace
}  // namespace zet::wizard

// The license page without its dialog: the agreement's text taken from the
// resource package or downloaded from a real server on 127.0.0.1, checked
// against the definition's digest and size, and the accepted agreement
// recorded in the installed log by the engine's run.
#include "wizard/license_page.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/text_traits.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace zet::wizard {
namespace {

using engine::EngineHarness;
using engine::FixtureFeature;

const std::string kLicense = "\xEF\xBB\xBFThe licensee may survey.\r\nNothing else.";
// The same text without the byte-order mark; the line break stays CR LF.
const CString kLicenseShown = u"The licensee may survey.\r\nNothing else.";

class LicensePageTest : public EngineHarness {
 protected:
  // The order matters: the license folder is written before it is packed, and the packed bytes are
  // in the served folder before the server starts on it. The bytes are also kept in package_,
  // whose length becomes the announced size.
  LicensePageTest() {
    engine::writeTree(fixtures_.file("program"), {{"bin/app.exe", "MZ"}});
    engine::writeTree(fixtures_.file("license"), {{"license.txt", kLicense}});
    package_ = engine::downloadablePackage(fixtures_.file("license"));
    test::writeHostFile(served_.file("eula.lzma"), package_);
    server_ = std::make_unique<test::HttpTestServer>(served_.path());
  }

  // The run speaks English and its agreement lies at the server path.
  std::shared_ptr<model::FeatureNode> buildWithServedLicense(const std::string& path) {
    buildPackage({FixtureFeature("Program", fixtures_.file("program"))});
    installer_->applyLanguage(1033, u"English");
    auto item = std::make_shared<model::FeatureNode>();
    item->rename(u"English");
    item->setLocaleId(1033);
    item->setUrl(core::fromUtf8(server_->url(path)));
    // sha1sum prints the digest, then the file name, so the first 40 characters are the SHA-1 in
    // hex. It is taken over the packed file as served, not over the license text inside, and the
    // size below is likewise the packed one.
    item->setDigest(core::fromUtf8(test::runCommand("sha1sum " + test::shellQuote(served_.file("eula.lzma"))).substr(0, 40)));
    item->setCompressedSize(static_cast<int64_t>(package_.size()));
    // The definition and the caller share this node, so a test can still change its digest or size
    // after the call.
    installer_->definition().getEulaNode()->addChild(item);
    return item;
  }

  // Turns the device path into one below the device's host folder: "\Temp\x" becomes
  // "Temp/x/license.txt". The first character is dropped unchecked, so the working folder must be
  // set and start with a backslash.
  bool licenseFileLeft() const {
    std::string folder = core::toUtf8(installer_->getWorkingFolder().c_str());
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return std::filesystem::exists(device_.host(folder.substr(1) + "/license.txt"));
  }

  test::TempDir fixtures_;
  test::TempDir served_;
  std::string package_;
  // Declared last so that it is destroyed first, while the folder it serves still exists.
  std::unique_ptr<test::HttpTestServer> server_;
};

TEST_F(LicensePageTest, AnAgreementOnTheServerIsDownloadedAcceptedAndRecordedInTheInstalledLog) {
  const auto item = buildWithServedLicense("/files/eula.lzma");
  LicensePage page(*installer_);
  CString url;
  // True means that the text must be downloaded and url says from where; false means that it is
  // already at hand, as in the packaged case below.
  ASSERT_TRUE(page.prepareLicenseText(url));
  EXPECT_EQ(item->url(), url);
  EXPECT_FALSE(page.isReady());

  // No download was started before this call, so onNext fetches the text itself and returns once
  // it is there and accepted.
  ASSERT_TRUE(page.onNext());
  EXPECT_EQ(kLicenseShown, page.licenseText());
  EXPECT_EQ(item, installer_->getEula());
  EXPECT_FALSE(licenseFileLeft());

  // The agreement is accepted before the run, since it is the run that writes the installed log.
  prepareRun({"Program"});
  engine::RecordingListener listener;
  ASSERT_EQ(engine::kResultSuccess, runEngine(listener));
  std::string folder = core::toUtf8(installer_->getProgramDataFolder().c_str());
  std::replace(folder.begin(), folder.end(), '\\', '/');
  const std::string log = test::readHostFile(device_.host(folder.substr(1) + "/InstalledLog.xml"));
  // The match is on the exact text, so it also fixes the order of the two attributes, Digest
  // before LocaleId.
  EXPECT_NE(std::string::npos, log.find("<Eula Digest=\"" + core::toUtf8(item->digest().c_str()) + "\" LocaleId=\"1033\""))
      << log;
}

TEST_F(LicensePageTest, AnAgreementThatCannotBeFetchedWholeAndVerifiedIsNeverAccepted) {
  struct Case {
    const char* what;
    std::string path;
    const char* digest;   // replaces the definition's when given
    int64_t size;         // replaces the announced size when not 0
    uint32_t result;
  };
  // The last case announces 16 bytes for a package that is longer, so the refusal comes from the
  // size although the digest is right. The first case has a result of its own; the others share
  // kLicenseUnreadable.
  const Case cases[] = {
      {"a missing document", "/status/404", nullptr, 0, kLicenseNotFound},
      {"a short body", "/short/eula.lzma/40", nullptr, 0, kLicenseUnreadable},
      {"another document than the definition's", "/files/eula.lzma", "0000000000000000000000000000000000000000", 0,
       kLicenseUnreadable},
      {"more than the definition announces", "/nolength/eula.lzma", nullptr, 16, kLicenseUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto item = buildWithServedLicense(c.path);
    // The definition is altered before the page is made, so the page sees only the altered values.
    if (c.digest) item->setDigest(core::fromUtf8(c.digest));
    if (c.size != 0) item->setCompressedSize(c.size);
    LicensePage page(*installer_);
    CString url;
    ASSERT_TRUE(page.prepareLicenseText(url));
    page.startDownload(url);
    EXPECT_EQ(c.result, page.waitForDownload());
    EXPECT_TRUE(page.licenseText().IsEmpty());
    // A failed download must not count as acceptance: Next is refused and the installer keeps no
    // agreement.
    EXPECT_FALSE(page.onNext());
    EXPECT_FALSE(installer_->getEula());
    EXPECT_FALSE(licenseFileLeft());
    // The log line names both the address and the reason, with the reason taken from the same
    // function that puts the result into words.
    EXPECT_TRUE(logged("********** Cannot download the license agreement from " + server_->url(c.path) + ": " +
                       core::toUtf8(licenseDownloadResultText(c.result).c_str()) + " **********"));
  }
}

TEST_F(LicensePageTest, AStoppedDownloadEndsCancelledAndLeavesNothing) {
  // The slow address keeps the download under way until the stop below; a quick answer could
  // finish first and end with another result.
  const auto item = buildWithServedLicense("/slowheaders/5000/eula.lzma");
  LicensePage page(*installer_);
  page.startDownload(item->url());
  // Without windows the question answers Yes.
  EXPECT_TRUE(page.stopDownload(false));
  // Waiting after the stop gives the final result, so the checks below do not race with the
  // download.
  EXPECT_EQ(kLicenseDownloadCancelled, page.waitForDownload());
  EXPECT_TRUE(page.licenseText().IsEmpty());
  EXPECT_FALSE(licenseFileLeft());
  EXPECT_TRUE(page.stopDownload(false));  // nothing under way any more
}

TEST_F(LicensePageTest, AnAgreementInTheResourcePackageIsReadWithoutDownload) {
  test::TempDir work;
  const std::string stream = work.file("stream");
  int status = -1;
  const std::string output = test::runCommand(test::shellQuote(test::toolPath("respack")) + " stream " +
                                                  test::shellQuote(stream) + " " +
                                                  test::shellQuote(fixtures_.file("license")) + " 2>&1",
                                              &status);
  ASSERT_EQ(0, status) << output;
  // The entry is added before buildPackage, which packs it, and its last part must equal the
  // node's name, "English", for the page to find it.
  extraEntries_.push_back({"ExtraData/EULA/English", test::readHostFile(stream), true});
  buildPackage({FixtureFeature("Program", fixtures_.file("program"))});
  installer_->applyLanguage(1033, u"English");
  auto item = std::make_shared<model::FeatureNode>();
  item->rename(u"English");
  item->setLocaleId(1033);
  // An address as well: the packaged text wins, nothing is fetched.
  item->setUrl(core::fromUtf8(server_->url("/files/eula.lzma")));
  installer_->definition().getEulaNode()->addChild(item);

  LicensePage page(*installer_);
  CString url;
  EXPECT_FALSE(page.prepareLicenseText(url));
  EXPECT_EQ(kLicenseShown, page.licenseText());
  EXPECT_TRUE(page.onNext());
  EXPECT_EQ(item, installer_->getEula());
  // Checked after onNext, so neither preparing the text nor accepting it has contacted the server.
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace zet::wizard

// The installer's services around a run: the restart lines, the internet
// check against a real server on 127.0.0.1 and a closed port, the launcher
// message as a recording program receives it, the bulletin cache, the
// settings saved for a restart and the package cache's log lines.
#include "engine/installer_services.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/path_text.h"
#include "core/text_traits.h"
#include "model/installer_settings.h"
#include "packages/http_downloader.h"
#include "platform/path_functions.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/device_programs.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

namespace fs = std::filesystem;

// Looks for one whole line anywhere in the list. Other lines and their order do not matter, so
// these tests still pass when a service logs more around the line in question.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A port on 127.0.0.1 that nothing listens on.
uint16_t closedPort() {
  // The port field stays zero, which lets the system pick an unused port at bind. getsockname then
  // reads the choice back before the socket is closed. As listen is never called, a connection to
  // that port is refused.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Tells getsockname how much room the address has, and receives the size actually written.
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  // The socket address holds the port in network byte order, so it is converted before it is put
  // into a URL as a number.
  return ntohs(address.sin_port);
}

// The proxy variables of the environment, cleared (or set) for one test.
class ProxyEnvironment {
 public:
  // Removes the variables that could name a proxy, remembering those that were set, and only then
  // sets http_proxy if a value is given. In that order the old http_proxy is saved before it is
  // replaced.
  explicit ProxyEnvironment(const char* httpProxy = nullptr) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
      const char* value = std::getenv(name);
      if (value) saved_[name] = value;
      ::unsetenv(name);
    }
    if (httpProxy) ::setenv("http_proxy", httpProxy, 1);
  }
  // Drops http_proxy first, because a value set by the test would otherwise remain when there was
  // none before. Then the remembered values return. Two of these objects must not overlap unless
  // the later one is destroyed first.
  ~ProxyEnvironment() {
    ::unsetenv("http_proxy");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  // Holds only variables that existed. One set to an empty text counts as existing and comes back
  // as such.
  std::map<std::string, std::string> saved_;
};

// Adds the step from a device path to the file on the host, so that tests can inspect what the
// services wrote.
class InstallerServicesTest : public InstallerRunTest {
 protected:
  // Turns backslashes into slashes and cuts the leading ones: "\\My Documents\\a.xml" becomes "My
  // Documents/a.xml" below the device's root. The path needs at least one character that is not a
  // slash, otherwise substr throws.
  std::string host(const CString& devicePath) const {
    std::string path = core::toUtf8(devicePath.c_str());
    std::replace(path.begin(), path.end(), '\\', '/');
    return device_.host(path.substr(path.find_first_not_of('/')));
  }
};

// Builds a fresh installer for each row and compares the entire line. The rows fix that the prefix
// comes first, that an empty prefix leaves no leading space, that the update mode precedes the
// switches, and that the configuration file is quoted even when its path has no space.
TEST_F(InstallerServicesTest, RestartLinesListTheRunsOptionsInOrder) {
  struct Case {
    const char16_t* prefix;
    std::function<void(InstallerOptions&)> set;
    const char16_t* line;
  };
  const std::vector<Case> cases{
      {u"", [](InstallerOptions& o) { o.updateMode = kUpdateModeFeatures, o.silent = true; },
       u"update_mode features silent_mode"},
      {u"reboot_as_admin PPC", [](InstallerOptions&) {}, u"reboot_as_admin PPC"},
      {u"", [](InstallerOptions& o) { o.updateMode = kUpdateModeNewVersion, o.forMobile = true, o.uninstallMode = true; },
       u"update_mode newversion formobile uninstall_mode"},
      {u"", [](InstallerOptions& o) { o.configMode = kConfigUse, o.configFile = u"\\My Documents\\site config.xml"; },
       u"use_config \"\\My Documents\\site config.xml\""},
      {u"x", [](InstallerOptions& o) { o.configMode = kConfigMake, o.configFile = u"\\a.xml", o.purgeSharedData = true; },
       u"x make_config \"\\a.xml\" purge_shared_data"},
  };
  for (const Case& c : cases) {
    InstallerOptions options;
    c.set(options);
    auto installer = makeInstaller(options);
    EXPECT_EQ(CString(c.line), installer->buildRestartCommandLine(c.prefix)) << core::toUtf8(c.line);
  }
}

TEST(InternetProbeAddress, OnlyAFourLetterSchemeIsCutToItsHost) {
  const std::vector<std::pair<const char16_t*, const char16_t*>> cases{
      {u"http://updates.example/field/bulletin.xml", u"http://updates.example"},
      {u"http://127.0.0.1:8080/b.xml", u"http://127.0.0.1:8080"},
      {u"http://updates.example", u"http://updates.example"},
      {u"https://updates.example/b.xml", kInternetProbeAddress},
      {u"ftp://updates.example/b.xml", kInternetProbeAddress},
      {u"", kInternetProbeAddress},
  };
  for (const auto& [url, probe] : cases) EXPECT_EQ(CString(probe), internetProbeAddress(url)) << core::toUtf8(url);
}

TEST_F(InstallerServicesTest, InternetIsThereWhenTheUpdateServerAnswers) {
  // A proxy set on the machine running the test would by itself count as a connection, and the
  // server's answer would prove nothing.
  ProxyEnvironment noProxy;
  test::TempDir root;
  test::HttpTestServer server(root.path());
  auto installer = makeInstaller();
  // The address expected in the log is the server's root without the bulletin's path, because the
  // check probes the shortened address.
  const std::string base = server.url("");
  installer->projectSettings().set(model::kSettingLiveUpdateUrl, core::fromUtf8(server.url("/field/bulletin.xml")));
  bool available = false;
  const auto lines = adminLogLinesOf([&] { available = checkInternetConnection(*installer); });
  EXPECT_TRUE(available);
  EXPECT_TRUE(hasLine(lines, "Checking internet connection with " + base));
}

TEST_F(InstallerServicesTest, AClosedPortIsNoConnectionUnlessAProxyIsSet) {
  const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/bulletin.xml";
  auto installer = makeInstaller();
  installer->projectSettings().set(model::kSettingLiveUpdateUrl, core::fromUtf8(url));
  {
    // Lives only in this block, so its destructor has put the environment back before the second
    // object below saves and changes it.
    ProxyEnvironment noProxy;
    EXPECT_FALSE(checkInternetConnection(*installer));
    EXPECT_FALSE(packages::useProxySettings());
  }
  // Through a proxy the device counts as online, and the proxy is offered
  // once; the event log of a run without windows takes it.
  ProxyEnvironment proxy("http://127.0.0.1:3128");
  bool available = false;
  const auto lines = adminLogLinesOf([&] { available = checkInternetConnection(*installer); });
  EXPECT_TRUE(available);
  EXPECT_TRUE(packages::useProxySettings());
  EXPECT_TRUE(hasLine(lines, "Proxy settings set for this device."));
  // Turns the setting off again before the second check. That the line is still absent shows that
  // the offer is not repeated merely because the setting is off.
  packages::setUseProxySettings(false);
  EXPECT_FALSE(hasLine(adminLogLinesOf([&] { checkInternetConnection(*installer); }), "Proxy settings set for this device."));
}

TEST_F(InstallerServicesTest, TheLauncherReceivesTheCopyDataRecord) {
  EXPECT_TRUE(hasLine(adminLogLinesOf([] { notifyLauncher(); }), "TS-Tolvex launcher not found"));

  // The launcher: a program that shows the window and records the record
  // it gets. Like a window it outlives the installer's look for it: it
  // holds its end open for writing as well, so that the look, which opens
  // and closes the other end, is no end of input to it.
  const std::string fifo = device_.host(".device/windows/Application-Launcher");
  // The recorder writes to a ".part" file and renames it when done, so this name appears only once
  // the whole record is there.
  const std::string received = device_.host("received");
  fs::create_directories(fs::path(fifo).parent_path());
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0666));
  // head ends after 14 bytes, the size of the whole record, and timeout ends the program after two
  // minutes if none arrive. It runs in the background, since the test itself has to send the
  // message.
  test::runCommand("(timeout 120 head -c 14 <> " + test::shellQuote(fifo) + " > " +
                   test::shellQuote(received + ".part") + " && mv " + test::shellQuote(received + ".part") + " " +
                   test::shellQuote(received) + ") >/dev/null 2>&1 &");
  std::vector<std::string> lines;
  // Up to a minute: a loaded machine may take long to start the shell.
  for (int attempt = 0; attempt < 1200; ++attempt) {
    // Each attempt looks for the launcher anew and stops at the first message sent, so the
    // recorder gets one record. 1200 attempts with pauses of 50 ms make the minute.
    lines = adminLogLinesOf([] { notifyLauncher(); });
    if (hasLine(lines, "Message sent to TS-Tolvex launcher")) break;
    ::usleep(50000);  // the recording program is starting
  }
  ASSERT_TRUE(hasLine(lines, "Message sent to TS-Tolvex launcher"));
  ASSERT_TRUE(test::waitForHostFile(received));
  // Four zero bytes come first, then the length 6 as four bytes with the lowest first, then the
  // six characters of "#LTc" with carriage return and line feed: 4 + 4 + 6 = 14. The explicit
  // length is needed because the literal contains zero bytes.
  EXPECT_EQ(std::string("\0\0\0\0\6\0\0\0#LTc\r\n", 14), test::readHostFile(received));
}

TEST_F(InstallerServicesTest, TheBulletinCacheIsSavedLoadedAndDeleted) {
  auto installer = makeInstaller();
  installer->projectSettings().set(model::kSettingProgramUuid, u"cache-test");
  // The path is asked for after the program's identifier is set, as is done for the second
  // installer below, which has to arrive at the same file.
  const std::string cache = host(installer->getBulletinCachePath());
  EXPECT_TRUE(installer->deleteLastBulletin()) << "a missing cache counts as deleted";
  EXPECT_FALSE(installer->loadLastBulletin());

  const std::string bytes = test::readHostFile(test::testDataPath("bulletin/bulletin.xml"));
  installer->setBulletinData(std::vector<uint8_t>(bytes.begin(), bytes.end()), false);
  fs::create_directories(fs::path(cache).parent_path());
  ASSERT_TRUE(installer->saveLastBulletin());
  EXPECT_EQ(bytes, test::readHostFile(cache));

  // A second installer with the same identifier plays the next run: it has no bulletin in memory,
  // so what it holds after loading came from the file.
  auto next = makeInstaller();
  next->projectSettings().set(model::kSettingProgramUuid, u"cache-test");
  ASSERT_TRUE(next->loadLastBulletin());
  EXPECT_EQ(installer->bulletinData(), next->bulletinData());
  EXPECT_TRUE(next->deleteLastBulletin());
  EXPECT_FALSE(fs::exists(cache));
}

TEST_F(InstallerServicesTest, SettingsForARestartGoBesideTheInstallersData) {
  auto installer = makeInstaller();
  installer->projectSettings().set(model::kSettingProgramUuid, u"restart-test");
  ASSERT_TRUE(installer->saveSettingsForRestart());
  const std::string settings = host(model::previousSettingsPath(*installer));
  ASSERT_TRUE(fs::exists(settings));
  int status = -1;
  // xmllint prints nothing with --noout and reports through its exit status whether the file is
  // well-formed XML. The status starts at -1, so a command that never ran does not pass.
  test::runCommand("xmllint --noout " + test::shellQuote(settings) + " 2>&1", &status);
  EXPECT_EQ(0, status);
}

TEST_F(InstallerServicesTest, APackageCacheLogsItsKindAndFolder) {
  auto installer = makeInstaller();
  installer->projectSettings().set(model::kSettingProgramUuid, u"cache-kind");
  // The cache is reset after the identifier is set, and the folder expected below is taken from
  // the same installer, so both follow the same data folder.
  const auto lines = adminLogLinesOf([&] { installer->resetPackageCache(); });
  EXPECT_TRUE(hasLine(lines, "Cache type: No cache"));
  // The device's form of the path.
  const CString folder = core::toBackslashes(platform::combinePath(installer->getInstallerDataFolder(), u"Packages"));
  EXPECT_TRUE(hasLine(lines, "Cache download folder: " + core::toUtf8(folder.c_str())));
  EXPECT_EQ(u"No cache", installer->packageCache().typeName());
}

}  // namespace
}  // namespace zet::engine

// Installers built the way the demo and fixtures build them: a package
// appended to a copy of a real executable (our ELF programs, and a Windows
// image built with mingw-w64 and then signed), or a "setup.tires" beside it.
// The programs run as separate processes, so each sees itself as the device
// executable it is.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/packages/package_test_support.h"
#include "tests/support/test_support.h"

namespace zet::packages {
namespace {

using test::readHostFile;
using test::runCommand;
using test::shellQuote;
using test::TempDir;
using test::toolPath;
using test::writeHostFile;

// The info text marks the package, so the output of the probe program tells which of two packages
// was opened.
std::string packageWith(const std::string& info) {
  return buildPackage({{u"InstallerInfo", PackageMethod::Stored, info},
                       {u"Data", PackageMethod::Lzma, "<data/>"}});
}

// A copy of the probe program in a folder of its own, outside the device
// root, run with that device.
class InstallerFolder {
 public:
  // An empty string leaves a program with no package at all, which is what the "neither" and
  // "stand-alone only" cases need.
  explicit InstallerFolder(const std::string& appended) {
    writeHostFile(path(), readHostFile(toolPath("open_setup_resources")) + appended);
    // Only the bytes were copied, not the file mode, so the copy has to be made executable before
    // run can start it.
    chmod(path().c_str(), 0755);
  }
  std::string path() const { return folder_.file("installer"); }
  void writeTires(const std::string& bytes) const { writeHostFile(folder_.file("setup.tires"), bytes); }
  // DEVICE_MODULE_PATH is removed so that a value inherited from the test process cannot replace
  // the program's own path. Standard error is dropped, which leaves only standard output to
  // compare.
  std::string run(int* status) const {
    return runCommand("env -u DEVICE_MODULE_PATH DEVICE_ROOT=" + shellQuote(device_.file("root")) + " " +
                          shellQuote(path()) + " 2>/dev/null",
                      status);
  }

 private:
  TempDir folder_;
  TempDir device_;
};

TEST(SetupResources, TheStandAloneFileWinsOverTheAppendedPackage) {
  // The first expected line names the file that was opened, and the next two its entries. The
  // field "tires" has three meanings: null writes no file, an empty string writes a damaged one,
  // and other text becomes the info of a good package.
  struct {
    const char* what;
    bool appended;
    const char* tires;  // null: no "setup.tires"
    std::string expected;
    int status;
  } cases[] = {
      {"appended only", true, nullptr, "\\.module/installer\nInstallerInfo=appended\nData=<data/>\n", 0},
      {"stand-alone only", false, "tires", "\\.module/setup.tires\nInstallerInfo=tires\nData=<data/>\n", 0},
      {"both", true, "tires", "\\.module/setup.tires\nInstallerInfo=tires\nData=<data/>\n", 0},
      {"invalid stand-alone file", true, "", "\\.module/installer\nInstallerInfo=appended\nData=<data/>\n", 0},
      {"neither", false, nullptr, "error 202\n", 1},
  };
  for (const auto& row : cases) {
    InstallerFolder installer(row.appended ? packageWith("appended") : std::string());
    // The null test has to come first, as the second condition reads the string's first character.
    // For the empty string the file holds the word "damaged", and the expected result is a fall
    // back to the appended package.
    if (row.tires) installer.writeTires(*row.tires ? packageWith(row.tires) : "damaged");
    int status = -1;
    EXPECT_EQ(row.expected, installer.run(&status)) << row.what;
    EXPECT_EQ(row.status, status) << row.what;
  }
}

// Here respack itself reads the combined file; the installer is never started, so it needs no
// execute permission.
TEST(SetupResources, PackageAppendedToTheSetupProgramIsListedAndExtracted) {
  TempDir dir;
  writeHostFile(dir.file("info"), "<InstallerConfiguration/>");
  writeHostFile(dir.file("data"), sampleText(20000, 10));
  int status = -1;
  runCommand(toolPath("respack") + " create " + shellQuote(dir.file("pkg")) + " --partial --stored InstallerInfo=" +
                 shellQuote(dir.file("info")) + " --lzma Data=" + shellQuote(dir.file("data")),
             &status);
  ASSERT_EQ(0, status);
  // The program comes first and the package last, the layout that the probe program in
  // InstallerFolder has too.
  runCommand("cat " + shellQuote(toolPath("setup")) + " " + shellQuote(dir.file("pkg")) + " > " +
                 shellQuote(dir.file("installer")),
             &status);
  ASSERT_EQ(0, status);
  const std::string listing = runCommand(toolPath("respack") + " list " + shellQuote(dir.file("installer")), &status);
  EXPECT_EQ(0, status);
  // Equal listings mean that the bytes in front of the package change neither the entries nor the
  // columns shown for them.
  EXPECT_EQ(listing, runCommand(toolPath("respack") + " list " + shellQuote(dir.file("pkg"))));
  EXPECT_EQ(0u, listing.find("InstallerInfo\tstored\t25\t25\t"));
  runCommand(toolPath("respack") + " extract " + shellQuote(dir.file("installer")) + " Data " +
                 shellQuote(dir.file("out")),
             &status);
  EXPECT_EQ(0, status);
  EXPECT_EQ(readHostFile(dir.file("data")), readHostFile(dir.file("out")));
}

// The shell's "command -v" exits with 0 just when it can resolve the name, so its output is not
// needed. The name goes in unquoted and must be a plain word.
bool haveTool(const std::string& name) {
  int status = -1;
  runCommand("command -v " + name + " > /dev/null", &status);
  return status == 0;
}

TEST(SetupResources, SignedWindowsImageKeepsThePackageBeforeItsCertificates) {
  // GTEST_SKIP returns from the test, so one missing program marks it as skipped instead of
  // failed.
  for (const char* tool : {"x86_64-w64-mingw32-gcc", "osslsigncode", "openssl"}) {
    if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed: the signed image cannot be made";
  }
  TempDir dir;
  writeHostFile(dir.file("main.c"), "int main(void) { return 0; }\n");
  writeHostFile(dir.file("info"), "signed installer");
  const std::string respack = toolPath("respack");
  // The steps are joined with &&, so the first one to fail gives the final status. The package
  // must be appended before signing, because osslsigncode puts the signature after what is already
  // there. The options -nodes and -subj keep openssl from asking for a passphrase or a name.
  const std::string commands =
      "cd " + shellQuote(dir.path()) +
      " && x86_64-w64-mingw32-gcc -o plain.exe main.c"
      " && " + respack + " create pkg --partial --stored InstallerInfo=info --zlib Data=main.c"
      " && cat plain.exe pkg > unsigned.exe"
      " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2"
      "    -subj /CN=zet-test 2>/dev/null"
      " && osslsigncode sign -certs cert.pem -key key.pem -in unsigned.exe -out setup.exe > /dev/null";
  int status = -1;
  runCommand(commands, &status);
  ASSERT_EQ(0, status);
  // The signature follows the package, so the file no longer ends with it.
  const std::string image = readHostFile(dir.file("setup.exe"));
  // This guards the setup: if the trailer were still at the end, the checks below would pass
  // without the certificates ever being in the way.
  EXPECT_NE(trailerAtEnd(image).magic, kPackageMagic);

  const std::string listing = runCommand(respack + " list " + shellQuote(dir.file("setup.exe")), &status);
  EXPECT_EQ(0, status);
  // The signed file must list exactly like the bare package, so the package is found in front of
  // the certificates and its entries still resolve.
  EXPECT_EQ(runCommand(respack + " list " + shellQuote(dir.file("pkg"))), listing);
  // "Data" was packed with zlib from main.c, so this also unpacks a compressed entry out of the
  // signed file.
  runCommand(respack + " extract " + shellQuote(dir.file("setup.exe")) + " Data " + shellQuote(dir.file("out")),
             &status);
  EXPECT_EQ(0, status);
  EXPECT_EQ(readHostFile(dir.file("main.c")), readHostFile(dir.file("out")));
}

}  // namespace
}  // namespace zet::packages

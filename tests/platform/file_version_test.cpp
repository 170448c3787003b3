// Version resources of real PE files: small DLLs built here with mingw-w64
// and windres, read through the device's services and checked against
// python3-pefile.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "os/device/file_version.h"
#include "os/last_error.h"
#include "platform/ce_platform_services.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::platform {
namespace {

using test::readHostFile;
using test::runCommand;
using test::shellQuote;
using test::TempDevice;
using test::TempDir;
using test::writeHostFile;

// The two versions differ in each of their four numbers, so taking even one part from the wrong
// field shows up in the comparison.
const char kVersionScript[] = R"(1 VERSIONINFO
FILEVERSION 3,6,2,0
PRODUCTVERSION 7,0,1,2
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "ProductName", "Fixture"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
)";

// Builds fixture.dll for the target ("i686" or "x86_64"), with the version
// resource or without; returns its bytes.
std::string buildDll(const TempDir& dir, const std::string& target, bool withVersion) {
  writeHostFile(dir.file("lib.c"), "int fixture(void) { return 1; }\n");
  writeHostFile(dir.file("ver.rc"), kVersionScript);
  std::string tools = target + "-w64-mingw32-";
  // The commands are joined with "&&", so a failing cd or windres also gives a nonzero status and
  // gcc doesn't run on leftovers.
  std::string command = "cd " + shellQuote(dir.path()) + " && ";
  if (withVersion) command += tools + "windres ver.rc -O coff -o ver.o && ";
  command += tools + "gcc -shared -o fixture.dll lib.c" + std::string(withVersion ? " ver.o" : "") + " 2>&1";
  int status = -1;
  std::string output = runCommand(command, &status);
  // EXPECT is used because ASSERT can't be used in a function that returns a value. After a failed
  // build the function goes on to read the DLL, so tests that need one check for empty bytes.
  EXPECT_EQ(0, status) << output;
  return readHostFile(dir.file("fixture.dll"));
}

// The product version as pefile reads it: "major minor build revision".
std::string pefileProductVersion(const std::string& path) {
  // Each 32-bit field packs two numbers, the first in the high half: 7,0,1,2 is stored as
  // 0x00070000 and 0x00010002.
  const char script[] =
      "import pefile, sys\n"
      "f = pefile.PE(sys.argv[1]).VS_FIXEDFILEINFO[0]\n"
      "print(f.ProductVersionMS >> 16, f.ProductVersionMS & 0xFFFF, f.ProductVersionLS >> 16, "
      "f.ProductVersionLS & 0xFFFF)\n";
  return runCommand("/usr/bin/python3 -c " + shellQuote(script) + " " + shellQuote(path));
}

std::string versionText(PlatformServices& services, const CString& path) {
  // The numbers start at 9, so zeros in the text prove that a failed lookup wrote them. The line
  // break at the end matches what Python's print puts out, so both texts compare directly.
  uint32_t major = 9, minor = 9, build = 9, revision = 9;
  bool found = services.getFileVersion(path, major, minor, build, revision);
  std::ostringstream text;
  text << (found ? "" : "none ") << major << " " << minor << " " << build << " " << revision << "\n";
  return text.str();
}

TEST(FileVersion, ProductVersionOfRealDlls) {
  // 32-bit and 64-bit PE files have optional headers of different sizes, which moves the directory
  // that leads to the resources; each layout needs its own DLL.
  for (const std::string target : {"i686", "x86_64"}) {
    SCOPED_TRACE(target);
    TempDir build;
    TempDevice device;
    std::string dll = buildDll(build, target, true);
    ASSERT_FALSE(dll.empty());
    ASSERT_TRUE(writeDeviceFile(u"\\Windows\\fixture.dll", dll));
    CePlatformServices services;
    // The file version (3.6.2.0) is not what counts.
    EXPECT_EQ("7 0 1 2\n", versionText(services, u"\\Windows\\fixture.dll"));
    EXPECT_EQ("7 0 1 2\n", pefileProductVersion(build.file("fixture.dll")));
  }
}

TEST(FileVersion, FilesWithoutAVersionGiveZeros) {
  TempDir build;
  TempDevice device;
  CePlatformServices services;
  ASSERT_TRUE(writeDeviceFile(u"\\plain.dll", buildDll(build, "i686", false)));
  // The file has the first two letters of an executable but no headers behind them, so it fails as
  // a bad format and not as a missing resource.
  ASSERT_TRUE(writeDeviceFile(u"\\notes.txt", "MZ but nothing else"));
  EXPECT_EQ("none 0 0 0 0\n", versionText(services, u"\\plain.dll"));
  // The last error is shared state that a later call may overwrite, so it is checked right after
  // the lookup it belongs to.
  EXPECT_EQ(os::ERROR_RESOURCE_TYPE_NOT_FOUND, os::getLastError());
  EXPECT_EQ("none 0 0 0 0\n", versionText(services, u"\\notes.txt"));
  EXPECT_EQ(os::ERROR_BAD_EXE_FORMAT, os::getLastError());
  EXPECT_EQ("none 0 0 0 0\n", versionText(services, u"\\missing.dll"));
  EXPECT_EQ(os::ERROR_FILE_NOT_FOUND, os::getLastError());
}

TEST(FileVersion, CutFilesNeverReadPastTheirEnd) {
  TempDir build;
  TempDevice device;
  CePlatformServices services;
  std::string dll = buildDll(build, "i686", true);
  ASSERT_FALSE(dll.empty());
  // The step of 509 is a little less than the usual 512-byte file alignment of PE sections, so the
  // cuts drift through the sections instead of falling on their borders. Length 0, the empty file,
  // is the first case.
  for (std::size_t length = 0; length < dll.size(); length += 509) {
    ASSERT_TRUE(writeDeviceFile(u"\\cut.dll", dll.substr(0, length)));
    std::string found = versionText(services, u"\\cut.dll");
    // Either answer is right, depending on whether the cut took away the resource. A mixture, such
    // as a version found with wrong numbers, is not.
    EXPECT_TRUE(found == "7 0 1 2\n" || found == "none 0 0 0 0\n") << length << ": " << found;
  }
  // A block handed in shorter than it claims is refused.
  ASSERT_TRUE(writeDeviceFile(u"\\whole.dll", dll));
  uint32_t size = os::getFileVersionInfoSize(u"\\whole.dll", nullptr);
  // 92 is the 40-byte head of the version block, padding included, plus the 52 bytes of fixed
  // information.
  ASSERT_GT(size, 92u);
  std::string block(size, '\0');
  ASSERT_TRUE(os::getFileVersionInfo(u"\\whole.dll", 0, size, block.data()));
  const void* value = nullptr;
  uint32_t length = 0;
  EXPECT_TRUE(os::verQueryValue(block.data(), size, u"\\", &value, &length));
  EXPECT_EQ(sizeof(os::VsFixedFileInfo), length);
  // 60 bytes end inside the fixed information, which takes up bytes 40 to 91. The size passed in
  // must win over the length written in the block.
  EXPECT_FALSE(os::verQueryValue(block.data(), 60, u"\\", &value, &length));
  // The block does contain StringFileInfo, but only the root query is answered.
  EXPECT_FALSE(os::verQueryValue(block.data(), size, u"\\StringFileInfo", &value, &length));
}

}  // namespace
}  // namespace zet::platform

// The device profile and what the device tells from it: version, platform,
// screen, memory, special folders and the marker libraries.
#include <gtest/gtest.h>

#include "os/device/files.h"
#include "os/device/library.h"
#include "os/device/profile.h"
#include "os/device/system.h"
#include "os/last_error.h"
#include "tests/support/temp_device.h"

namespace zet::os {
namespace {

using test::TempDevice;
using test::writeHostFile;

std::u16string parameter(uint32_t action) {
  char16_t buffer[256] = {};
  EXPECT_TRUE(systemParametersInfo(action, sizeof buffer, buffer, 0));
  return buffer;
}

std::u16string specialFolder(int folder) {
  char16_t path[MAX_PATH] = {};
  return shGetSpecialFolderPath(folder, path, false) ? std::u16string(path) : u"<none>";
}

TEST(DeviceProfile, DefaultsAreAGenericWindowsMobile6Device) {
  TempDevice device;
  OsVersionInfo version;
  ASSERT_TRUE(getVersionEx(&version));
  EXPECT_EQ(5u, version.majorVersion);
  EXPECT_EQ(2u, version.minorVersion);
  EXPECT_EQ(VER_PLATFORM_WIN32_CE, version.platformId);
  EXPECT_EQ(u"PocketPC", parameter(SPI_GETPLATFORMTYPE));
  EXPECT_EQ(240, getSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(320, getSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(96, getScreenDpi());
  EXPECT_EQ(1033u, getUserDefaultLCID());
  MemoryStatus memory;
  globalMemoryStatus(&memory);
  EXPECT_GT(memory.availablePhysical, 0u);
  EXPECT_EQ(u"\\Windows", specialFolder(CSIDL_WINDOWS));
  EXPECT_EQ(u"\\Program Files", specialFolder(CSIDL_PROGRAM_FILES));
  EXPECT_EQ(u"\\Windows\\Start Menu\\Programs", specialFolder(CSIDL_PROGRAMS));
  EXPECT_EQ(u"<none>", specialFolder(0x77));
}

TEST(DeviceProfile, UserLanguage) {
  const struct {
    const char* lines;
    uint32_t id;
  } cases[] = {
      {"UILanguage=1031\n", 1031},
      {"uilanguage=0x0C07\n", 0x0C07},
      {"Language=0407\n", 407},  // a leading zero is no octal
      {"LCID=German\n", 1033},
      {"LocaleId=1036\n", 1036},
  };
  for (const auto& c : cases) {
    TempDevice device;
    device.writeProfile(std::string("[System]\n") + c.lines);
    EXPECT_EQ(c.id, getUserDefaultLCID()) << c.lines;
  }
}

// A side of the screen that is no number of pixels is kept as written, for
// the refusal to name; the side keeps its default. A figure too large for
// its field keeps its default too, never a part of its bits.
TEST(DeviceProfile, FiguresOutOfRangeAreNotTakenInPart) {
  const struct {
    const char* width;
    int32_t pixels;
    const char16_t* unread;
  } cases[] = {
      {"800", 800, u""},
      {"0x320", 800, u""},
      {"2147483647", 2147483647, u""},
      {"2147483648", 240, u"2147483648"},
      {"99999999999999999999", 240, u"99999999999999999999"},
      {"-1", 240, u"-1"},
      {"wide", 240, u"wide"},
  };
  for (const auto& c : cases) {
    const DeviceProfile profile =
        parseDeviceProfile(std::string("[Screen]\nWidth=") + c.width + "\n[Memory]\nTotalPhysical=4294967296\n");
    EXPECT_EQ(c.pixels, profile.screenWidth) << c.width;
    EXPECT_EQ(c.unread, profile.unreadScreenWidth) << c.width;
    EXPECT_EQ(320, profile.screenHeight) << c.width;
    EXPECT_TRUE(profile.unreadScreenHeight.empty()) << c.width;
    EXPECT_EQ(128u << 20, profile.totalPhysical) << c.width;
  }
}

TEST(DeviceProfile, TheProfileOverridesAndIsReadAgainWhenItChanges) {
  TempDevice device;
  device.writeProfile(
      "\xEF\xBB\xBF; a total station\n"
      "[System]\nVersion=7.0.3000\nPlatformType=CEDevice\nOemInfo=Kestra BQ70\n"
      "[screen]\nwidth=800\nHeight=480\nDpi=192\n"
      "[Memory]\nAvailablePhysical=1048576\nTotalPhysical=not a number\n"
      "[Folders]\n0x26=\\FlashVol\\Program Files\n");
  OsVersionInfo version;
  ASSERT_TRUE(getVersionEx(&version));
  EXPECT_EQ(7u, version.majorVersion);
  EXPECT_EQ(0u, version.minorVersion);
  EXPECT_EQ(3000u, version.buildNumber);
  EXPECT_EQ(u"CEDevice", parameter(SPI_GETPLATFORMTYPE));
  EXPECT_EQ(u"Kestra BQ70", parameter(SPI_GETOEMINFO));
  EXPECT_EQ(800, getSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(192, getScreenDpi());
  MemoryStatus memory;
  globalMemoryStatus(&memory);
  EXPECT_EQ(1048576u, memory.availablePhysical);
  EXPECT_EQ(128u << 20, memory.totalPhysical);  // an unreadable figure keeps the default
  EXPECT_EQ(u"\\FlashVol\\Program Files", specialFolder(CSIDL_PROGRAM_FILES));

  char16_t small[4];
  EXPECT_FALSE(systemParametersInfo(SPI_GETOEMINFO, sizeof small, small, 0));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, getLastError());

  device.writeProfile("[System]\nVersion=6.5\n");
  ASSERT_TRUE(getVersionEx(&version));
  EXPECT_EQ(6u, version.majorVersion);
  EXPECT_EQ(5u, version.minorVersion);
  EXPECT_EQ(240, getSystemMetrics(SM_CXSCREEN));

  char16_t path[MAX_PATH];
  ASSERT_TRUE(shGetSpecialFolderPath(CSIDL_STARTUP, path, true));
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, getFileAttributes(u"\\Windows\\StartUp"));
}

TEST(DeviceLibraries, MarkerLibrariesAnswerAsTheProfileSays) {
  TempDevice device;
  device.writeProfile("[Library XDAPI.dll]\nXDGetI2CRegister=1 20 00 4F\nOther=0x7\n");
  EXPECT_EQ(INVALID_HANDLE_VALUE, loadLibrary(u"XDAPI.dll"));
  EXPECT_EQ(ERROR_MOD_NOT_FOUND, getLastError());
  ASSERT_TRUE(createDirectory(u"\\Windows"));
  writeHostFile(device.host("Windows/xdapi.DLL"), "");

  Handle library = loadLibrary(u"\\Windows\\XDAPI.dll");
  ASSERT_NE(INVALID_HANDLE_VALUE, library);
  EXPECT_EQ(library, loadLibrary(u"xdapi.dll"));  // the same file, one more use
  FARPROC read = getProcAddress(library, u"XDGetI2CRegister");
  ASSERT_NE(nullptr, read);
  uint8_t registerBytes[3] = {0x20, 0, 0};
  EXPECT_EQ(1, read(registerBytes, 3));
  EXPECT_EQ(0x40, registerBytes[2] & 0xE0);
  uint8_t one[1] = {0};
  EXPECT_EQ(1, read(one, 1));  // never past the caller's buffer
  EXPECT_EQ(0x20, one[0]);
  FARPROC other = getProcAddress(library, u"other");
  ASSERT_NE(nullptr, other);
  EXPECT_NE(read, other);
  EXPECT_EQ(7, other(nullptr, 0));
  EXPECT_EQ(nullptr, getProcAddress(library, u"Missing"));
  EXPECT_EQ(ERROR_PROC_NOT_FOUND, getLastError());

  EXPECT_TRUE(freeLibrary(library));
  EXPECT_NE(nullptr, getProcAddress(library, u"Other"));  // still one use left
  EXPECT_TRUE(freeLibrary(library));
  EXPECT_FALSE(freeLibrary(library));
  EXPECT_EQ(ERROR_INVALID_HANDLE, getLastError());

  Handle core = loadLibrary(u"coredll.dll");  // always there, exporting nothing unless declared
  ASSERT_NE(INVALID_HANDLE_VALUE, core);
  EXPECT_EQ(nullptr, getProcAddress(core, u"CaptureDumpFileOnDevice"));
  EXPECT_TRUE(freeLibrary(core));
}

}  // namespace
}  // namespace zet::os

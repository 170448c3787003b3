/*
 * Exercises the library cache on a temporary device that offers one module. Different spellings of
 * a name reduce to one base name, holders of the same module share a counted handle, and the last
 * release frees it. The captured log is the evidence: a load writes one line, so counting those
 * lines shows when the device was really asked. The failure tests also check the message shown to
 * the user and the error code left behind.
 */
#include "core/shared_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/last_error.h"
#include "tests/core/runtime_test_support.h"

namespace {

using namespace zet::core;
namespace os = zet::os;
using zet::test::LogLines;
using zet::test::TempDevice;

// The "lib" prefix goes only together with ".so", so "libzip.dll" keeps it. Just the final suffix
// is cut, which leaves "my.lib" from "my.lib.dll", and "lib.so" reduces to nothing.
TEST(SharedLibrary, NormalisedNames) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"zip", u"zip"},         {u"zip.dll", u"zip"},   {u"libzip.so", u"zip"}, {u"zip.so", u"zip"},
      {u"libzip.dll", u"libzip"}, {u"lib.so", u""},     {u"my.lib.dll", u"my.lib"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(normaliseLibraryName(name), base) << CString(name);
}

// A device whose "\Windows\zip.dll" exports Compress, answering 7.
class SharedLibraryOnDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running on a half-built device.
    ASSERT_EQ(system(("mkdir -p " + zet::test::shellQuote(device_.host("Windows"))).c_str()), 0);
    zet::test::writeHostFile(device_.host("Windows/zip.dll"), "marker");
    device_.writeProfile("[Library zip.dll]\nCompress=7\n");
  }
  TempDevice device_;
};

TEST_F(SharedLibraryOnDevice, OneLoadServesEveryUserUntilTheLastRelease) {
  LogLines log;
  {
    // Both spellings reduce to "zip", so the second object joins the first load.
    SharedLibrary first(u"libzip.so", false);
    SharedLibrary second(u"zip.dll", false);
    ASSERT_TRUE(first.isLoaded());
    ASSERT_TRUE(second.isLoaded());
    EXPECT_EQ(log.countStartingWith("load zip.dll  "), 1);
    os::FARPROC compress = second.getFunction("Compress");
    ASSERT_NE(compress, nullptr);
    EXPECT_EQ(compress(nullptr, 0), 7);
  }
  {
    SharedLibrary third(u"zip", false);
    EXPECT_EQ(log.countStartingWith("load zip.dll  "), 2) << "the last release freed it";
  }

  // The third object released its use at the end of its block, so this is a new load, the third,
  // and the next call adds a second use.
  os::Handle a = loadCachedLibrary(u"zip.dll", false);
  os::Handle b = loadCachedLibrary(u"zip.dll", false);
  ASSERT_NE(a, os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(a, b);
  EXPECT_EQ(log.countStartingWith("load zip.dll  "), 3);
  // release takes the variable by reference and resets it to the invalid handle only when the last
  // use ends. Here b still holds a use, so a keeps its value; after b goes, a is stale.
  SharedLibrary::release(a);
  EXPECT_EQ(a, b) << "one use remains";
  EXPECT_NE(os::getProcAddress(b, u"Compress"), nullptr);
  SharedLibrary::release(b);
  EXPECT_EQ(b, os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::getProcAddress(a, u"Compress"), nullptr) << "freed on the device";
  os::Handle stale = a;
  SharedLibrary::release(a);
  EXPECT_EQ(a, stale) << "a handle the cache does not know is left alone";
}

TEST_F(SharedLibraryOnDevice, FailedLoadIsLoggedAndExplainedUnlessQuiet) {
  struct Case {
    const char16_t* name;
    bool quiet;
    uint32_t error;
    const char16_t* advice;
  };
  const Case cases[] = {
      {u"nothere", false, os::ERROR_MOD_NOT_FOUND, u"<Application reinstall may be needed. >"},
      {u"bad|name", false, os::ERROR_INVALID_NAME,
       u"<Save your work and quit application. Restarting device may be needed as well. >"},
      {u"nothere", true, os::ERROR_MOD_NOT_FOUND, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.name));
    LogLines log;
    // Loading happens in the SharedLibrary constructor, so the log and the user interface must be
    // in place before it. The angle brackets show which pieces were translated: the module name
    // was not.
    zet::test::RecordingUserInterface user;
    SharedLibrary library(c.name, c.quiet);
    EXPECT_FALSE(library.isLoaded());
    // The error code must survive the logging and the message that follow the failed load.
    EXPECT_EQ(os::getLastError(), c.error);
    std::string fileName = toUtf8(c.name) + ".dll";
    EXPECT_TRUE(log.contains("Could not load library " + fileName + " err code = " + std::to_string(c.error)));
    EXPECT_TRUE(log.contains("Total Memory: 134217728 bytes, Free Memory: 67108864 bytes, Total VM: 33554432 bytes, "
                             "Free VM: 25165824 bytes"));
    // A quiet load suppresses the message but not the log lines checked above.
    if (c.advice) {
      CString expected = u"<Could not load module >" + CString(c.name) + u".dll.\r\n\r\n" + c.advice +
                         u"<If the problem persists, collect application log files and contact support.>";
      EXPECT_EQ(user.shown, std::vector<CString>{expected});
    } else {
      EXPECT_TRUE(user.shown.empty());
    }
    // Asking a library that failed to load is allowed: it gives null and logs error 6, an invalid
    // handle.
    EXPECT_EQ(library.getFunction("Compress"), nullptr);
    EXPECT_TRUE(log.contains("Missing function 'Compress' in " + fileName + ". Error code: 6"));
  }
}

TEST_F(SharedLibraryOnDevice, MissingFunctionIsLogged) {
  LogLines log;
  SharedLibrary library(u"zip", false);
  EXPECT_EQ(library.getFunction("Decompress"), nullptr);
  EXPECT_EQ(os::getLastError(), os::ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(log.contains("Missing function 'Decompress' in zip.dll. Error code: 127"));
}

}  // namespace

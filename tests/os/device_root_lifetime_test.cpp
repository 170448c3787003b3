// The device used at exit, from the destructor of a static object made
// before any of its calls: path lookups, a file written, searched for and
// deleted. The buffers, caches, converters and tables those calls make for
// themselves must still serve then.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace zet::os {
namespace {

namespace fs = std::filesystem;
using test::runCommand;
using test::shellQuote;

TEST(DeviceRootLifetime, TheDeviceServesAStaticDestructorAtExitAlike) {
  test::TempDir root;
  fs::create_directories(root.file("Data/\xc3\xa9t\xc3\xa9"));
  test::writeHostFile(root.file("Data/notes.txt"), "notes");
  test::writeHostFile(root.file("Data/\xc3\xa9t\xc3\xa9/r\xc3\xa9sum\xc3\xa9.txt"), "summary");
  const std::string host = fs::canonical(root.path()).string();
  const std::string found[] = {host + "/Data/notes.txt", host + "/Data/\xc3\xa9t\xc3\xa9/r\xc3\xa9sum\xc3\xa9.txt",
                               host + "/Data/missing/new.txt"};
  std::string expected;
  for (const char* when : {"early", "late"}) {
    for (const std::string& path : found) expected += std::string(when) + ": " + path + "\n";
    expected += std::string(when) + ": wrote 1, found scratch.tmp, deleted 1\n";
  }
  // Freed memory is overwritten at once, so that a lookup through a
  // destroyed buffer shows in what it prints even without a sanitizer.
  int status = -1;
  const std::string said =
      runCommand("GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.perturb=165 " +
                     shellQuote(test::toolPath("late_device_lookup")) + " " + shellQuote(root.path()) + " 2>&1",
                 &status);
  EXPECT_EQ(0, status) << said;
  EXPECT_EQ(expected, said);
}

}  // namespace
}  // namespace zet::os

// Resolves device paths below the device root given as its argument, once
// in main and once more from a static object's destructor at exit, after
// the main thread's own objects are gone, and prints the host path of each
// as "early: ..." and "late: ...".
#include <cstdio>
#include <string>

#include "os/device/device_root.h"

namespace {

// Names of the device's spelling of host entries: another letter case, and
// names that are not ASCII (which take the code page converters).
constexpr const char16_t* kPaths[] = {u"\\DATA\\Notes.TXT", u"\\data\\\u00e9t\u00e9\\r\u00e9sum\u00e9.txt",
                                      u"\\Data\\missing\\new.txt"};

void printLookups(const char* when) {
  for (const char16_t* path : kPaths) std::printf("%s: %s\n", when, zet::os::hostPathOf(path).c_str());
  std::fflush(stdout);
}

// Made before main, so destroyed after every object the lookups make for themselves.
struct LateLookup {
  ~LateLookup() { printLookups("late"); }
} lateLookup;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  zet::os::setDeviceRoot(argv[1]);
  printLookups("early");
  return 0;
}

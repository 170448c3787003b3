// Works on the device below the root given as its argument, once in main and
// once more from a static object's destructor at exit, after the main
// thread's own objects are gone: prints the host path of each of a few
// device paths, then writes a file, finds it by a search and deletes it, as
// "early: ..." and "late: ..." lines.
#include <cstdio>
#include <string>

#include "os/device/device_root.h"
#include "os/device/files.h"
#include "os/device/handle.h"
#include "os/device/device_text.h"

namespace {

using namespace zet::os;

// Names of the device's spelling of host entries: another letter case, and
// names that are not ASCII (which take the code page converters).
constexpr const char16_t* kPaths[] = {u"\\DATA\\Notes.TXT", u"\\data\\\u00e9t\u00e9\\r\u00e9sum\u00e9.txt",
                                      u"\\Data\\missing\\new.txt"};

void workOnTheDevice(const char* when) {
  for (const char16_t* path : kPaths) std::printf("%s: %s\n", when, hostPathOf(path).c_str());
  const char16_t* scratch = u"\\Data\\scratch.tmp";
  const Handle file = createFile(scratch, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
  uint32_t written = 0;
  const bool wrote = file != INVALID_HANDLE_VALUE && writeFile(file, "x", 1, &written) && closeHandle(file);
  FindData found;
  const Handle search = findFirstFile(u"\\Data\\*.tmp", &found);
  const std::string name = search != INVALID_HANDLE_VALUE ? utf8FromWide(found.fileName) : "nothing";
  if (search != INVALID_HANDLE_VALUE) findClose(search);
  std::printf("%s: wrote %d, found %s, deleted %d\n", when, wrote, name.c_str(), deleteFile(scratch));
  std::fflush(stdout);
}

// Made before main, so destroyed after every object the device's calls make for themselves.
struct LateWork {
  ~LateWork() { workOnTheDevice("late"); }
} lateWork;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  setDeviceRoot(argv[1]);
  workOnTheDevice("early");
  return 0;
}

/*
 * Gives tests their temporary folders, whole-file reads and writes, shell commands and a small
 * volume to fill up. Failures show in different ways: folder creation and writing throw, reading
 * gives empty text, and commands and mounts report through their results. Mounting changes the
 * namespaces of the whole test process, and nothing here changes them back.
 */
#include "tests/support/test_support.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zet::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place, so the pattern becomes
  // the path.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zet-test-XXXXXX";
  if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  boost::system::error_code ignored;
  boost::filesystem::remove_all(path_, ignored);
}

// A missing file reads as empty text, just like an empty one.
std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string runCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  int rc = pclose(pipe);
  // Follows the shell's convention: exit 3 gives 3, a death by signal 9 gives 137.
  if (status) *status = rc == -1 ? -1 : (WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc));
  return output;
}

namespace {

// A user namespace in which this process is root as far as its own mounts
// go, for a host that lets no other user make mounts.
bool enterUserNamespace() {
  // The ids are read before unshare, because inside the new namespace they show as the overflow id
  // until the maps are written.
  const std::string uid = std::to_string(getuid());
  const std::string gid = std::to_string(getgid());
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  const auto write = [](const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    // The kernel judges the text when it is written, so the flush brings a refusal into the
    // stream's state before it is tested.
    out.flush();
    return static_cast<bool>(out);
  };
  // Without privileges the kernel accepts a gid map only after setgroups is denied, so this order
  // matters. A map such as "1000 1000 1" keeps the one id as it is.
  return write("/proc/self/setgroups", "deny") && write("/proc/self/uid_map", uid + " " + uid + " 1\n") &&
         write("/proc/self/gid_map", gid + " " + gid + " 1\n");
}

}  // namespace

bool mountSmallVolume(const std::string& folder, uint64_t bytes, std::string& why) {
  // A mount namespace of this process's own, whose mounts nobody else sees.
  const bool own = unshare(CLONE_NEWNS) == 0 || (errno == EPERM && enterUserNamespace());
  // Mounts may be shared with the parent namespace by default; making the tree private first keeps
  // the new volume from spreading to the host.
  if (!own || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = std::string("no mount namespace of its own: ") + std::strerror(errno);
    return false;
  }
  const std::string options = "size=" + std::to_string(bytes);
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    why = std::string("no volume can be mounted: ") + std::strerror(errno);
    return false;
  }
  return true;
}

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote added and the text reopened: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string testDataPath(const std::string& name) { return std::string(ZET_TEST_DATA_DIR) + "/" + name; }

std::string toolPath(const std::string& name) { return std::string(ZET_BIN_DIR) + "/" + name; }

}  // namespace zet::test

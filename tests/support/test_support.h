// Helpers shared by the tests: temporary folders, host files and running
// the real peers (iconv, xz, 7z, python3...) that our formats are checked
// against.
#pragma once

#include <cstdint>
#include <string>

namespace zet::test {

// A fresh folder below the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readHostFile(const std::string& path);
void writeHostFile(const std::string& path, const std::string& bytes);

// Runs a shell command; returns its standard output and stores its exit
// status (-1 when it could not run).
std::string runCommand(const std::string& command, int* status = nullptr);

// Quotes a text for the shell.
std::string shellQuote(const std::string& text);

// Mounts an empty volume of `bytes` (a tmpfs) over the host folder, seen by
// this process and the programs it starts only, until it ends; false, with
// the reason, where the host does not let the test mount one.
bool mountSmallVolume(const std::string& folder, uint64_t bytes, std::string& why);

// Path of a file under tests/data, and of a built tool under build/bin.
std::string testDataPath(const std::string& name);
std::string toolPath(const std::string& name);

}  // namespace zet::test

// The host files the package tool reads and writes: inputs that must be
// regular files, and outputs that appear under their name only once
// complete. Every refusal names the path and says why.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "packages/package_streams.h"

namespace zet::tools {

// The reason of the last failed system call, for messages ("no such file or directory").
std::string systemReason();

// What a file of that mode is, for messages ("a folder", "a FIFO", ...).
std::string kindOfFile(mode_t mode);

// A file on its device, to tell two names of one file apart from two files.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};
// False when nothing is there (after symbolic links).
bool identityOf(const std::string& path, FileIdentity& identity);

// True when the path, or a folder it lies in, is the folder itself (by
// identity, so that links and other spellings of the folder count).
bool liesInFolder(const std::string& path, const std::string& folder);

// A regular file (or a symbolic link to one) open for reading.
class HostInputFile {
 public:
  HostInputFile() = default;
  ~HostInputFile();
  HostInputFile(const HostInputFile&) = delete;
  HostInputFile& operator=(const HostInputFile&) = delete;

  // False, with "cannot read PATH: the reason" in `error` (or what `verb`
  // says in place of "read"), for anything but a regular file: a folder, a
  // FIFO, a device, a missing file.
  bool open(const std::string& path, std::string& error, const char* verb = "read");
  uint64_t size() const { return size_; }
  // Up to `count` bytes into `buffer`; `got` 0 at the end. False when the read fails.
  bool read(void* buffer, std::size_t count, std::size_t& got);
  // The rest of the file, which must still have the size it had when opened.
  bool readAll(std::vector<uint8_t>& bytes);

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The output is written under a temporary name beside the target and takes
// the target's name only once complete: a failed, interrupted or killed run
// never leaves a partial file under the final name, nor removes a file that
// had it, and (but for a kill) leaves no temporary file either. A target
// that is a character device or a FIFO ("/dev/null", a pipe) is written
// directly.
class PendingOutput : public packages::OutputStream {
 public:
  explicit PendingOutput(std::string target);
  ~PendingOutput() override;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // False, with the reason in `error`, when the target is a folder or the
  // file cannot be made.
  bool open(std::string& error);
  bool write(uint32_t count, const void* bytes) override;
  // Closes the file; later calls answer as the first did.
  bool close() override;
  // Closes and puts the file under the target's name.
  bool commit(std::string& error);
  // A write or the close failed.
  bool failed() const { return writeErrno_ != 0; }
  // "cannot write TARGET: the reason" after a failed write, close or commit.
  std::string failure() const;

 private:
  std::string target_;
  std::string temporary_;  // empty when the target is written directly
  int fd_ = -1;
  bool closedWell_ = true;
  bool committed_ = false;
  int writeErrno_ = 0;
};

}  // namespace zet::tools

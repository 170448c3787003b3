/*
 * Opens inputs and writes outputs for the package tool on top of plain system calls. An input is
 * judged by fstat on the descriptor already open, and its size is fixed at that moment. An output
 * goes from open through write to commit, which closes the temporary file and renames it to the
 * target; without a successful commit the destructor unlinks it. The path of that temporary file
 * is also kept in one static buffer that the signal handler reads, so the process notes one
 * pending output at a time.
 */
#include "host_files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace zet::tools {
namespace {

// The temporary file of the run, for the signal handler: an interrupted run
// takes it away as a failed one does.
char pendingPath[PATH_MAX + 64];

void removePendingAndDie(int signal) {
  // An empty first character means nothing is pending. unlink may be called from a signal handler,
  // which is why the path sits in a plain array and not in a std::string.
  if (pendingPath[0] != '\0') unlink(pendingPath);
  ::signal(signal, SIG_DFL);
  // With the default action restored, the raised signal ends the process, so its parent still sees
  // which signal ended the run.
  raise(signal);
}

void notePending(const std::string& path) {
  // The size must leave room for the closing zero; a longer path is not noted and no handler is
  // installed for it.
  if (path.size() >= sizeof pendingPath) return;
  std::memcpy(pendingPath, path.c_str(), path.size() + 1);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, removePendingAndDie);
}

void forgetPending() { pendingPath[0] = '\0'; }

// Works on the text alone: "a/b" gives "a", "b" gives "." and "/b" gives "/", so the result can be
// opened as a folder in each case.
std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string systemReason() {
  // Reads errno, so it must be called before another library call can change it.
  std::string reason = std::strerror(errno);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

std::string kindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return S_ISREG(mode) ? "a file" : "an entry of an unknown kind";
}

bool identityOf(const std::string& path, FileIdentity& identity) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}

// Climbs from the real path of the parent, so the path itself need not exist yet. For
// "/a/b/new.bin" and the folder "/a" it compares "/a/b", then "/a", and answers true there;
// reaching "/" without a match answers false.
bool liesInFolder(const std::string& path, const std::string& folder) {
  FileIdentity folderIdentity;
  FileIdentity identity;
  if (!identityOf(folder, folderIdentity)) return false;
  if (identityOf(path, identity) && identity == folderIdentity) return true;
  char resolved[PATH_MAX];
  if (!realpath(parentOf(path).c_str(), resolved)) return false;
  for (std::string ancestor = resolved;; ancestor = parentOf(ancestor)) {
    if (identityOf(ancestor, identity) && identity == folderIdentity) return true;
    if (ancestor == "/") return false;
  }
}

HostInputFile::~HostInputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool HostInputFile::open(const std::string& path, std::string& error, const char* verb) {
  // Not blocking: a FIFO must be refused, not waited on.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  // When open fails, fstat is not called, so errno still holds the reason of the open.
  if (fd_ < 0 || fstat(fd_, &status) != 0) {
    error = std::string("cannot ") + verb + " " + path + ": " + systemReason();
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = std::string("cannot ") + verb + " " + path + ": it is " + kindOfFile(status.st_mode) + ", not a file";
    return false;
  }
  // O_NONBLOCK was needed only to get past the open; the reads that follow use the ordinary mode.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  size_ = static_cast<uint64_t>(status.st_size);
  return true;
}

bool HostInputFile::read(void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t result = ::read(fd_, buffer, count);
    if (result >= 0) {
      got = static_cast<std::size_t>(result);
      return true;
    }
    // A read interrupted by a signal before it got any bytes is simply repeated.
    if (errno != EINTR) return false;
  }
}

bool HostInputFile::readAll(std::vector<uint8_t>& bytes) {
  bytes.resize(static_cast<std::size_t>(size_));
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t got = 0;
    if (!read(bytes.data() + done, bytes.size() - done, got) || got == 0) return false;
    done += got;
  }
  // One more byte is asked for after the expected size: getting it means the file grew since it
  // was opened. An early end in the loop above means it shrank. An empty file goes straight to
  // this probe.
  std::size_t more = 0;
  uint8_t probe;
  return read(&probe, 1, more) && more == 0;
}

PendingOutput::PendingOutput(std::string target) : target_(std::move(target)) {}

PendingOutput::~PendingOutput() {
  // The descriptor is closed first; after a successful commit the temporary name no longer exists,
  // so there is nothing to unlink.
  close();
  if (!committed_ && !temporary_.empty()) {
    unlink(temporary_.c_str());
    forgetPending();
  }
}

bool PendingOutput::open(std::string& error) {
  struct stat status {};
  if (stat(target_.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      error = "cannot write " + target_ + ": it is a folder";
      return false;
    }
    if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) {
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) error = "cannot write " + target_ + ": " + systemReason();
      return fd_ >= 0;
    }
  }
  // A short name beside the target, whatever the length of the target's
  // own: a name of the longest the folder takes has no room for a suffix.
  temporary_ = parentOf(target_) + "/.respack-" + std::to_string(getpid()) + ".tmp";
  // Noted before the file is made, so that no moment is left in which a signal would find the file
  // but not its path.
  notePending(temporary_);
  // O_EXCL refuses a name that already exists instead of overwriting it. The path is then cleared
  // below, so the destructor does not remove a file this object did not make.
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error = "cannot create " + target_ + ": " + systemReason();
    forgetPending();
    temporary_.clear();
    return false;
  }
  return true;
}

bool PendingOutput::write(uint32_t count, const void* bytes) {
  const auto* data = static_cast<const uint8_t*>(bytes);
  // One write may take fewer bytes than asked, so the loop goes on with the rest. On a closed file
  // it ends at once, and the answer is false unless count was 0.
  while (count > 0 && fd_ >= 0) {
    const ssize_t written = ::write(fd_, data, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that takes nothing sets no errno, so a full device is recorded as the reason. The
      // recorded value makes commit fail later, even if the caller ignored this result.
      writeErrno_ = written < 0 ? errno : ENOSPC;
      return false;
    }
    data += written;
    count -= static_cast<uint32_t>(written);
  }
  return count == 0;
}

bool PendingOutput::close() {
  if (fd_ < 0) return closedWell_;
  closedWell_ = ::close(fd_) == 0;
  // The first failure is kept: an error from an earlier write says more than the close that
  // follows it.
  if (!closedWell_ && writeErrno_ == 0) writeErrno_ = errno;
  fd_ = -1;
  return closedWell_;
}

std::string PendingOutput::failure() const {
  if (writeErrno_ != 0) errno = writeErrno_;
  return "cannot write " + target_ + ": " + systemReason();
}

bool PendingOutput::commit(std::string& error) {
  const bool closed = close();
  // The file is closed before the rename, as close can still report a failed write. A directly
  // written target has no temporary path and needs no rename. If the rename fails, committed_
  // stays false and the destructor removes the temporary file.
  if (closed && writeErrno_ == 0 && (temporary_.empty() || rename(temporary_.c_str(), target_.c_str()) == 0)) {
    committed_ = true;
    forgetPending();
    return true;
  }
  error = failure();
  return false;
}

}  // namespace zet::tools

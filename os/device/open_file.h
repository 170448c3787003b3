// The object behind a file handle, for the device calls that work on the
// host descriptor (mappings, copies).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "os/device/handle_table.h"

namespace zet::os {

class OpenFile : public HandleObject {
 public:
  // A file this process has just created need not be identified (by its
  // device and inode) until another handle or a deletion asks: `known` is
  // false then.
  OpenFile(int fd, uint32_t access, uint32_t share, dev_t device, ino_t inode, bool known = true)
      : fd_(fd), access_(access), share_(share), device_(device), inode_(inode), known_(known) {}
  ~OpenFile() override;

  int fd() const { return fd_; }
  uint32_t access() const { return access_; }
  uint32_t share() const { return share_; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  bool identified() const { return known_; }
  // Learns the device and inode from the descriptor; false when it cannot.
  bool identify();
  // Removes the file when its last handle closes (FILE_FLAG_DELETE_ON_CLOSE).
  void deleteOnClose(const std::string& hostPath) { deleteOnClose_ = hostPath; }

 private:
  int fd_;
  uint32_t access_;
  uint32_t share_;
  dev_t device_;
  ino_t inode_;
  bool known_;
  std::string deleteOnClose_;
};

// The open file of a handle; null with ERROR_INVALID_HANDLE when it is none.
std::shared_ptr<OpenFile> openFileOf(Handle handle);

}  // namespace zet::os

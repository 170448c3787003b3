// The receiver of the folders and files a package stream holds. The stream
// parser writes nothing itself: each folder and file goes to a target, which
// may write it to the device or keep what it needs in memory. Only to take
// back or check the files of an earlier attempt does the parser reach them,
// where the target says they lie.
#pragma once

#include "model/file_tree.h"
#include "os/cstring.h"

namespace zet::packages {

class ExtractTarget {
 public:
  virtual ~ExtractTarget() = default;
  // The node may be null; the path is the one the parser computed for it.
  virtual bool createFolder(const model::FolderNode* node, const CString& path) = 0;
  // Opens the file for the bytes that follow.
  virtual bool createFile(const model::FileNode* node, const CString& path) = 0;
  virtual bool writeFile(uint32_t count, const uint8_t* bytes) = 0;
  virtual bool closeFile() = 0;
  // The file open now will not be completed (the stream ended or failed in
  // the middle of it). A target that writes under a temporary name drops
  // the file; by default it is closed like a complete one.
  virtual void abandonFile() { closeFile(); }
  // A target that only reads the files into memory creates nothing on the
  // device, so the administrative log records no file for it.
  virtual bool readsIntoMemory() const { return false; }
  // The run was stopped (cancelled): what the target refused since is no
  // failure of the device, and the log says none.
  virtual bool wasStopped() const { return false; }
  // Where the file the parser knows by `path` lies now: a target may keep
  // a folder it made under another name until its content is complete.
  virtual CString placeOf(const CString& path) const { return path; }
};

}  // namespace zet::packages

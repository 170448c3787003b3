// The extraction targets of package streams: into folders of the device
// (feature files, custom actions, redistributable payloads), into the
// redistributables list with its check scripts, and into the text of a
// license package.
#pragma once

#include <cstdint>
#include <vector>

#include "model/redist_info.h"
#include "os/cstring.h"
#include "packages/extract_target.h"
#include "platform/platform_services.h"

namespace zet::packages {

// Writes folders and files through the platform services.
class ExtractToFolderCallback : public ExtractTarget {
 public:
  // Folder and file nodes with this flag are opened to every user.
  static constexpr uint32_t kForEveryoneFlag = 0x10;

  // The services are not owned.
  explicit ExtractToFolderCallback(platform::PlatformServices& services) : services_(services) {}
  // Closes a file still open.
  ~ExtractToFolderCallback() override;
  ExtractToFolderCallback(const ExtractToFolderCallback&) = delete;
  ExtractToFolderCallback& operator=(const ExtractToFolderCallback&) = delete;

  // An existing folder counts as created.
  bool createFolder(const model::FolderNode* node, const CString& path) override;
  // The same; `made` tells whether the folder is new.
  bool makeFolder(const model::FolderNode* node, const CString& path, bool& made);
  // Creates or truncates the file.
  bool createFile(const model::FileNode* node, const CString& path) override;
  // True when every byte was written.
  bool writeFile(uint32_t count, const uint8_t* bytes) override;
  // After a successful close the node's stamp, when it has one, becomes the
  // file's last-write time; the result is that of the close.
  bool closeFile() override;

 private:
  platform::PlatformServices& services_;
  platform::FileHandleValue handle_ = os::INVALID_HANDLE_VALUE;
  CString path_;
  const model::FileNode* node_ = nullptr;
};

// The files a collector keeps in memory are small documents and scripts.
constexpr std::size_t kMaxCollectedFileSize = 16 * 1024 * 1024;

// Takes a redistributables package: a record per folder below
// "Redistributables", "RedistInfo.xml" parsed into them, each "Check.lua"
// kept as the check script of the record made last. Any other file fails
// the extraction.
class RedistInfoCollector : public ExtractTarget {
 public:
  bool createFolder(const model::FolderNode* node, const CString& path) override;
  bool createFile(const model::FileNode* node, const CString& path) override;
  bool writeFile(uint32_t count, const uint8_t* bytes) override;
  // False for "RedistInfo.xml" that does not parse and for an empty "Check.lua".
  bool closeFile() override;
  bool readsIntoMemory() const override { return true; }

  const model::RedistInfo& redistInfo() const { return info_; }

 private:
  enum FileState { kNoFile = 0, kRedistInfoFile = 1, kCheckScriptFile = 3 };

  model::RedistInfo info_;
  FileState state_ = kNoFile;
  std::vector<uint8_t> buffer_;
};

// Keeps the first file of a package as text: UTF-16 after a byte-order
// mark of either order, else UTF-8. Later files are refused.
class TextCollector : public ExtractTarget {
 public:
  bool createFolder(const model::FolderNode*, const CString&) override { return true; }
  bool createFile(const model::FileNode* node, const CString& path) override;
  bool writeFile(uint32_t count, const uint8_t* bytes) override;
  bool closeFile() override;
  bool readsIntoMemory() const override { return true; }

  bool isDone() const { return done_; }
  const CString& text() const { return text_; }

 private:
  bool done_ = false;
  std::vector<uint8_t> buffer_;
  CString text_;
};

}  // namespace zet::packages

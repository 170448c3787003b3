#include "packages/extract_targets.h"

#include "core/format_text.h"
#include "core/text_traits.h"
#include "platform/path_functions.h"

namespace zet::packages {
namespace {

// Appends while the buffer stays within the bound for collected files.
bool appendBounded(std::vector<uint8_t>& buffer, uint32_t count, const uint8_t* bytes) {
  if (count > kMaxCollectedFileSize - buffer.size()) return false;
  buffer.insert(buffer.end(), bytes, bytes + count);
  return true;
}

// Little-endian code units from the offset on; a last odd byte is dropped.
CString utf16Text(const std::vector<uint8_t>& bytes, std::size_t offset, bool bigEndian) {
  std::u16string text;
  text.reserve((bytes.size() - offset) / 2);
  for (std::size_t i = offset; i + 1 < bytes.size(); i += 2) {
    const uint8_t low = bigEndian ? bytes[i + 1] : bytes[i];
    const uint8_t high = bigEndian ? bytes[i] : bytes[i + 1];
    text.push_back(static_cast<char16_t>(low | high << 8));
  }
  return CString(std::move(text));
}

}  // namespace

// Into folders ------------------------------------------------------------------

ExtractToFolderCallback::~ExtractToFolderCallback() {
  if (handle_ != os::INVALID_HANDLE_VALUE) services_.closeFile(handle_);
}

bool ExtractToFolderCallback::createFolder(const model::FolderNode* node, const CString& path) {
  bool made = false;
  return makeFolder(node, path, made);
}

bool ExtractToFolderCallback::makeFolder(const model::FolderNode* node, const CString& path, bool& made) {
  // Mostly the parent is there and the folder is not: one call makes it.
  made = services_.createDirectory(path);
  if (!made) {
    // A file in the folder's place also answers "already exists".
    const bool exists = services_.getLastError() == os::ERROR_ALREADY_EXISTS;
    if (!exists && !services_.createDirectoryRec(path)) return false;
    bool isFolder = false;
    if (!services_.pathExists(path, &isFolder) || !isFolder) return false;
    made = !exists;
  }
  if (node != nullptr && (node->flags() & kForEveryoneFlag) != 0) services_.setFileForEveryone(path);
  return true;
}

bool ExtractToFolderCallback::createFile(const model::FileNode* node, const CString& path) {
  if (handle_ != os::INVALID_HANDLE_VALUE) services_.closeFile(handle_);
  handle_ = services_.createFileForWrite(path);
  if (handle_ == os::INVALID_HANDLE_VALUE) return false;
  if (node != nullptr && (node->flags() & kForEveryoneFlag) != 0) services_.setFileForEveryone(path);
  path_ = path;
  node_ = node;
  return true;
}

bool ExtractToFolderCallback::writeFile(uint32_t count, const uint8_t* bytes) {
  return handle_ != os::INVALID_HANDLE_VALUE && services_.writeFile(handle_, bytes, count) == count;
}

bool ExtractToFolderCallback::closeFile() {
  if (handle_ == os::INVALID_HANDLE_VALUE) return false;
  // The stamp goes on the open file when the services can do that; it
  // takes one call instead of opening the file again by name.
  bool timesSet = true;
  os::FileTime lastWrite;
  const bool stamped = node_ != nullptr && node_->timestamp() != 0;
  if (stamped) {
    lastWrite = os::FileTime::of(node_->timestamp());
    timesSet = services_.setOpenFileTimes(handle_, nullptr, nullptr, &lastWrite);
  }
  const bool closed = services_.closeFile(handle_);
  handle_ = os::INVALID_HANDLE_VALUE;
  if (closed && !timesSet) services_.setFileTimes(path_, nullptr, nullptr, &lastWrite);
  path_.Empty();
  node_ = nullptr;
  return closed;
}

// The redistributables list -----------------------------------------------------

bool RedistInfoCollector::createFolder(const model::FolderNode* node, const CString&) {
  if (node != nullptr) info_.addFolder(node->name());
  return true;
}

bool RedistInfoCollector::createFile(const model::FileNode* node, const CString&) {
  if (state_ != kNoFile || node == nullptr) return false;
  buffer_.clear();
  if (node->name() == u"RedistInfo.xml") {
    state_ = kRedistInfoFile;
  } else if (core::compareNoCase(node->name(), u"Check.lua") == 0) {
    state_ = kCheckScriptFile;
  } else {
    return false;
  }
  return true;
}

bool RedistInfoCollector::writeFile(uint32_t count, const uint8_t* bytes) {
  return state_ != kNoFile && appendBounded(buffer_, count, bytes);
}

bool RedistInfoCollector::closeFile() {
  bool result = false;
  if (state_ == kRedistInfoFile) {
    result = info_.parseRedistInfo(buffer_);
  } else if (state_ == kCheckScriptFile) {
    // The script is stored as UTF-16 code units, without a byte-order mark.
    result = !buffer_.empty() && info_.setCheckScript(utf16Text(buffer_, 0, false));
  }
  state_ = kNoFile;
  std::vector<uint8_t>().swap(buffer_);
  return result;
}

// The text of a license -----------------------------------------------------------

bool TextCollector::createFile(const model::FileNode*, const CString&) { return !done_; }

bool TextCollector::writeFile(uint32_t count, const uint8_t* bytes) {
  return !done_ && appendBounded(buffer_, count, bytes);
}

bool TextCollector::closeFile() {
  if (done_) return true;
  done_ = true;
  uint32_t markLength = 0;
  const uint32_t mark = core::detectBom(buffer_.data(), buffer_.size(), &markLength);
  if (mark == core::kBomUtf16LE || mark == core::kBomUtf16BE) {
    // Text after a big-endian mark is turned, so that either order reads right.
    text_ = utf16Text(buffer_, 2, mark == core::kBomUtf16BE);
  } else {
    platform::decodeUtf8(buffer_.data(), buffer_.data() + buffer_.size(), text_);
  }
  std::vector<uint8_t>().swap(buffer_);
  return true;
}

}  // namespace zet::packages

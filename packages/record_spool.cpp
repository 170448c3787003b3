#include "packages/record_spool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/fs/platform_file.h"
#include "core/log.h"
#include "os/device/clock.h"
#include "platform/path_functions.h"

namespace zet::packages {
namespace {

// Names tried in the temporary folder before the list stays in memory.
constexpr int kNameAttempts = 64;

// Another process of the installer may spool into the same folder, and one
// that ended abruptly leaves its file behind: the numbers start from the
// clock, and a name taken is passed over.
std::atomic<uint32_t> nextNumber{os::getTickCount()};

}  // namespace

RecordSpool::RecordSpool(platform::PlatformServices& services, std::size_t memoryLimit, std::size_t fallbackLimit)
    : services_(services), memoryLimit_(std::max<std::size_t>(memoryLimit, 1)), fallbackLimit_(fallbackLimit) {}

RecordSpool::~RecordSpool() { clear(); }

void RecordSpool::clear() {
  // The file was opened to be deleted with its handle.
  if (inFile()) services_.closeFile(handle_);
  handle_ = os::INVALID_HANDLE_VALUE;
  std::vector<uint8_t>().swap(buffer_);
  std::vector<uint8_t>().swap(tail_);
  position_ = 0;
  tailPosition_ = 0;
  size_ = 0;
  fileBytes_ = 0;
  fileRead_ = 0;
  fileFull_ = false;
  reading_ = false;
  failed_ = false;
  closed_ = false;
  memoryOnly_ = false;
}

void RecordSpool::spill() {
  CString folder;
  if (services_.getTempPath(folder)) {
    constexpr uint32_t kFlags =
        core::kCreateNew | core::kAccessRead | core::kAccessWrite | core::kDeleteOnClose | core::kShareDelete;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      const CString path = platform::combinePath(folder, CString::Formatted(u"records%u.tmp", nextNumber++));
      bool created = false;
      handle_ = services_.openFile(path, kFlags, &created);
      if (handle_ != os::INVALID_HANDLE_VALUE) {
        // Only the handle reaches the file now, so a run that is killed
        // leaves no name behind.
        services_.deleteFile(path);
        flush();
        return;
      }
      if (services_.getLastError() != os::ERROR_FILE_EXISTS && services_.getLastError() != os::ERROR_ALREADY_EXISTS) {
        break;
      }
    }
  }
  core::logWide(u"A list of %I64d bytes stays in memory: the temporary folder takes no file",
                static_cast<int64_t>(size_));
  memoryOnly_ = true;
}

bool RecordSpool::writeBytes(const uint8_t* bytes, std::size_t count) {
  if (fileFull_) return false;
  std::size_t done = 0;
  while (done < count) {
    const auto piece = static_cast<uint32_t>(std::min<std::size_t>(count - done, UINT32_MAX));
    const uint32_t written = services_.writeFile(handle_, bytes + done, piece);
    if (written == 0) {
      // What part of the bytes reached the file counts for nothing: the
      // file is read up to its last whole write.
      core::logWide(u"The temporary folder takes no more of a list of %I64d bytes: the rest stays in memory",
                    static_cast<int64_t>(size_));
      fileFull_ = true;
      return false;
    }
    done += written;
  }
  fileBytes_ += count;
  return true;
}

bool RecordSpool::keep(const uint8_t* bytes, std::size_t count) {
  if (count > fallbackLimit_ - std::min(fallbackLimit_, tail_.size())) return close();
  tail_.insert(tail_.end(), bytes, bytes + count);
  return true;
}

bool RecordSpool::close() {
  core::logWide(u"A list of %I64d bytes is more than is kept in memory", static_cast<int64_t>(size_));
  closed_ = true;
  return false;
}

void RecordSpool::flush() {
  // Bytes once taken are kept past the bound: the buffer is small.
  if (!writeBytes(buffer_.data(), buffer_.size())) tail_.insert(tail_.end(), buffer_.begin(), buffer_.end());
  buffer_.clear();
}

bool RecordSpool::append(const void* bytes, std::size_t count) {
  if (failed_ || closed_) return false;
  const auto* first = static_cast<const uint8_t*>(bytes);
  if (reading_) {
    // The bytes read ahead are dropped; appending goes on after the file's
    // last byte, or in the tail.
    reading_ = false;
    if (inFile()) {
      buffer_.clear();
      position_ = 0;
      if (!fileFull_ && !services_.seekFile(handle_, 0, static_cast<int64_t>(fileBytes_), nullptr)) fileFull_ = true;
    }
  }
  size_ += count;
  if (fileFull_) return keep(first, count);
  const bool full = buffer_.size() + count > memoryLimit_;
  if (full && !inFile() && !memoryOnly_) spill();
  if (inFile()) {
    // The buffer never grows past the limit: it is written first, and
    // bytes that would not fit in it go straight to the file.
    if (full) flush();
    if (fileFull_) return keep(first, count);
    if (count > memoryLimit_) return writeBytes(first, count) || keep(first, count);
  } else if (count > fallbackLimit_ - std::min(fallbackLimit_, buffer_.size())) {
    return close();
  }
  // Doubling from a power of two meets the limit without passing it.
  if (buffer_.capacity() == 0) buffer_.reserve(std::min<std::size_t>(memoryLimit_, 4096));
  buffer_.insert(buffer_.end(), first, first + count);
  return true;
}

bool RecordSpool::rewind() {
  if (failed_) return false;
  position_ = 0;
  tailPosition_ = 0;
  if (!inFile()) {
    reading_ = true;
    return true;
  }
  if (!reading_) flush();
  reading_ = true;
  buffer_.clear();
  fileRead_ = 0;
  if (!services_.seekFile(handle_, 0, 0, nullptr)) {
    failed_ = true;
    return false;
  }
  return true;
}

bool RecordSpool::fill() {
  // The bytes not yet taken move to the front, and the file fills the rest.
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(position_));
  position_ = 0;
  const std::size_t kept = buffer_.size();
  const auto wanted =
      static_cast<uint32_t>(std::min<uint64_t>(std::max(memoryLimit_, kept) - kept, fileBytes_ - fileRead_));
  buffer_.resize(kept + wanted);
  const uint32_t read = wanted == 0 ? 0 : services_.readFile(handle_, buffer_.data() + kept, wanted);
  buffer_.resize(kept + read);
  fileRead_ += read;
  return read != 0;
}

bool RecordSpool::read(void* bytes, std::size_t count) {
  if (!reading_ || failed_) return false;
  auto* out = static_cast<uint8_t*>(bytes);
  if (!inFile()) {
    if (buffer_.size() - position_ < count) return false;
    std::memcpy(out, buffer_.data() + position_, count);
    position_ += count;
    return true;
  }
  // The file's bytes through the buffer, then those of the tail.
  while (count > 0) {
    std::size_t take = std::min(count, buffer_.size() - position_);
    if (take != 0) {
      std::memcpy(out, buffer_.data() + position_, take);
      position_ += take;
    } else if (fileRead_ < fileBytes_ && count > memoryLimit_) {
      // A record longer than the buffer is read straight into place.
      take = static_cast<std::size_t>(std::min<uint64_t>(count, fileBytes_ - fileRead_));
      if (services_.readFile(handle_, out, static_cast<uint32_t>(take)) != take) return false;
      fileRead_ += take;
    } else if (fileRead_ < fileBytes_) {
      if (!fill()) return false;
      continue;
    } else {
      take = std::min(count, tail_.size() - tailPosition_);
      if (take == 0) return false;
      std::memcpy(out, tail_.data() + tailPosition_, take);
      tailPosition_ += take;
    }
    out += take;
    count -= take;
  }
  return true;
}

bool PathSpool::push_back(std::u16string_view path) {
  const auto units = static_cast<uint32_t>(path.size());
  if (!spool_.append(&units, sizeof units) || !spool_.append(path.data(), path.size() * sizeof(char16_t))) {
    return false;
  }
  ++count_;
  return true;
}

bool PathSpool::append(PathSpool& other) {
  if (&other == this) return false;
  bool taken = true;
  const bool read = other.forEach([&](std::u16string_view path) { taken = taken && push_back(path); });
  return read && taken;
}

bool PathSpool::forEach(const std::function<void(std::u16string_view)>& visit) {
  if (!spool_.rewind()) return false;
  std::u16string path;
  for (std::size_t i = 0; i < count_; ++i) {
    // No device path is longer; a larger count is not one this list wrote.
    constexpr uint32_t kMaxUnits = 32768;
    uint32_t units = 0;
    if (!spool_.read(&units, sizeof units) || units > kMaxUnits) return false;
    path.resize(units);
    if (!spool_.read(path.data(), units * sizeof(char16_t))) return false;
    visit(path);
  }
  return true;
}

void PathSpool::clear() {
  spool_.clear();
  count_ = 0;
}

}  // namespace zet::packages

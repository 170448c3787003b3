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

RecordSpool::RecordSpool(platform::PlatformServices& services, std::size_t memoryLimit)
    : services_(services), memoryLimit_(std::max<std::size_t>(memoryLimit, 1)) {}

RecordSpool::~RecordSpool() { clear(); }

void RecordSpool::clear() {
  // The file was opened to be deleted with its handle.
  if (inFile()) services_.closeFile(handle_);
  handle_ = os::INVALID_HANDLE_VALUE;
  std::vector<uint8_t>().swap(buffer_);
  position_ = 0;
  size_ = 0;
  reading_ = false;
  failed_ = false;
  memoryOnly_ = false;
}

bool RecordSpool::spill() {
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
        return flush();
      }
      if (services_.getLastError() != os::ERROR_FILE_EXISTS && services_.getLastError() != os::ERROR_ALREADY_EXISTS) {
        break;
      }
    }
  }
  core::logWide(u"A list of %I64d bytes stays in memory: the temporary folder takes no file",
                static_cast<int64_t>(size_));
  memoryOnly_ = true;
  return true;
}

bool RecordSpool::writeBytes(const uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const auto piece = static_cast<uint32_t>(std::min<std::size_t>(count - done, UINT32_MAX));
    const uint32_t written = services_.writeFile(handle_, bytes + done, piece);
    if (written == 0) {
      core::logWide(u"A list of %I64d bytes could not be written to the temporary folder",
                    static_cast<int64_t>(size_));
      failed_ = true;
      return false;
    }
    done += written;
  }
  return true;
}

bool RecordSpool::flush() {
  if (!writeBytes(buffer_.data(), buffer_.size())) return false;
  buffer_.clear();
  return true;
}

bool RecordSpool::append(const void* bytes, std::size_t count) {
  if (failed_) return false;
  if (reading_) {
    // The bytes read ahead are dropped; the file's end is where appending goes on.
    reading_ = false;
    if (inFile()) {
      buffer_.clear();
      if (!services_.seekFile(handle_, 2, 0, nullptr)) {
        failed_ = true;
        return false;
      }
    }
  }
  const auto* first = static_cast<const uint8_t*>(bytes);
  size_ += count;
  const bool full = buffer_.size() + count > memoryLimit_;
  if (full && !inFile() && !memoryOnly_ && !spill()) return false;
  if (inFile()) {
    // The buffer never grows past the limit: it is written first, and
    // bytes that would not fit in it go straight to the file.
    if (full && !flush()) return false;
    if (count > memoryLimit_) return writeBytes(first, count);
  }
  // Doubling from a power of two meets the limit without passing it.
  if (buffer_.capacity() == 0) buffer_.reserve(std::min<std::size_t>(memoryLimit_, 4096));
  buffer_.insert(buffer_.end(), first, first + count);
  return true;
}

bool RecordSpool::rewind() {
  if (failed_) return false;
  position_ = 0;
  if (!inFile()) {
    reading_ = true;
    return true;
  }
  if (!reading_ && !flush()) return false;
  reading_ = true;
  buffer_.clear();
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
  buffer_.resize(std::max(memoryLimit_, kept));
  const uint32_t read =
      services_.readFile(handle_, buffer_.data() + kept, static_cast<uint32_t>(buffer_.size() - kept));
  buffer_.resize(kept + read);
  return read != 0;
}

bool RecordSpool::read(void* bytes, std::size_t count) {
  if (!reading_ || failed_) return false;
  auto* out = static_cast<uint8_t*>(bytes);
  while (buffer_.size() - position_ < count) {
    if (!inFile()) return false;
    // A record longer than the buffer is read straight into place.
    if (count > memoryLimit_) {
      const std::size_t have = buffer_.size() - position_;
      std::memcpy(out, buffer_.data() + position_, have);
      position_ = buffer_.size();
      const auto rest = static_cast<uint32_t>(count - have);
      return services_.readFile(handle_, out + have, rest) == rest;
    }
    if (!fill()) return false;
  }
  std::memcpy(out, buffer_.data() + position_, count);
  position_ += count;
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

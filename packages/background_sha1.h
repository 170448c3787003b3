// The SHA-1 of a download computed on a thread of its own while the body
// is still arriving: receiving and writing the body go on while the pieces
// before are hashed, so checking a download costs little more than
// receiving it, and the file is never read again for its digest.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/checksum.h"
#include "os/cstring.h"

namespace zet::packages {

class BackgroundSha1 {
 public:
  BackgroundSha1();
  ~BackgroundSha1();
  BackgroundSha1(const BackgroundSha1&) = delete;
  BackgroundSha1& operator=(const BackgroundSha1&) = delete;

  // Hands over the next bytes (copied); waits only while every buffer is full.
  void update(const uint8_t* bytes, std::size_t count);
  // Waits for the bytes handed over so far and gives their digest as
  // 40 upper-case hexadecimal digits; the hasher then starts over.
  CString finish();

 private:
  // Buffers of a bounded ring, enough to ride out a slow moment of either side.
  static constexpr std::size_t kBuffers = 8;
  static constexpr std::size_t kBufferSize = 64 * 1024;

  void run();

  boost::mutex lock_;
  boost::condition_variable changed_;
  std::vector<std::vector<uint8_t>> buffers_;
  std::vector<std::size_t> sizes_;
  std::size_t head_ = 0;    // the next buffer to hash
  std::size_t filled_ = 0;  // buffers handed over and not hashed yet
  bool ending_ = false;
  core::Sha1Context context_;
  boost::thread worker_;
};

}  // namespace zet::packages

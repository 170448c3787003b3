// The SHA-1 of a download computed on a thread of its own while the body
// is still arriving: receiving and writing the body go on while the pieces
// before are hashed, so checking a download costs little more than
// receiving it, and the file is never read again for its digest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/checksum.h"
#include "os/cstring.h"
#include "packages/buffer_ring.h"

namespace zet::packages {

class BackgroundSha1 {
 public:
  BackgroundSha1();

  // Hands over the next bytes (copied); waits only while every buffer is full.
  void update(const uint8_t* bytes, std::size_t count);
  // Waits for the bytes handed over so far and gives their digest as
  // 40 upper-case hexadecimal digits; the hasher then starts over.
  CString finish();

 private:
  core::Sha1Context context_;
  // Enough buffers to ride out a slow moment of either side.
  BufferRing ring_;
};

}  // namespace zet::packages

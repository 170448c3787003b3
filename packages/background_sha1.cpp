/*
 * Computes a SHA-1 digest through a ring of eight 64 KiB buffers: update writes into the ring, and
 * its callback feeds the context.
 */
#include "packages/background_sha1.h"

namespace zet::packages {

namespace {

constexpr std::size_t kBuffers = 8;
constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

BackgroundSha1::BackgroundSha1()
    : ring_(kBuffers, kBufferSize, [this](const uint8_t* bytes, std::size_t count) {
        core::sha1Update(context_, count, bytes);
        return true;
      }) {
  core::sha1Init(context_);
}

void BackgroundSha1::update(const uint8_t* bytes, std::size_t count) { ring_.write(bytes, count); }

CString BackgroundSha1::finish() {
  // Bytes still waiting in the ring would otherwise be missing from the digest.
  ring_.drain();
  // sha1DigestText starts the context over.
  return core::sha1DigestText(context_, core::kSha1DigestSize);
}

}  // namespace zet::packages

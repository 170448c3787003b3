#include "packages/background_sha1.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/checksum.h"

namespace {

CString directDigest(const std::vector<uint8_t>& bytes) {
  zet::core::Sha1Context context;
  zet::core::sha1Init(context);
  zet::core::sha1Update(context, bytes.size(), bytes.data());
  return zet::core::sha1DigestText(context, zet::core::kSha1DigestSize);
}

// Pieces of every size, larger than a buffer and more than the ring holds
// included, give the digest of the whole; the hasher then starts over.
TEST(BackgroundSha1, DigestOfPiecesIsThatOfTheWhole) {
  std::mt19937 random(11);
  std::vector<uint8_t> body(3 * 1024 * 1024 + 17);
  for (auto& byte : body) byte = static_cast<uint8_t>(random());
  zet::packages::BackgroundSha1 hasher;
  std::size_t at = 0;
  for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{65536}, std::size_t{65537},
                            std::size_t{1024 * 1024}}) {
    hasher.update(body.data() + at, piece);
    at += piece;
  }
  while (at < body.size()) {
    const std::size_t piece = std::min<std::size_t>(body.size() - at, 1 + random() % 9000);
    hasher.update(body.data() + at, piece);
    at += piece;
  }
  EXPECT_EQ(directDigest(body), hasher.finish());
  EXPECT_EQ(directDigest({}), hasher.finish());
  hasher.update(body.data(), 5);
  EXPECT_EQ(directDigest(std::vector<uint8_t>(body.begin(), body.begin() + 5)), hasher.finish());
}

// Destroyed with bytes still to hash: it ends without waiting for a finish.
TEST(BackgroundSha1, EndsWithWorkPending) {
  std::vector<uint8_t> body(1024 * 1024, 7);
  zet::packages::BackgroundSha1 hasher;
  hasher.update(body.data(), body.size());
}

}  // namespace

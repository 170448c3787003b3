#include "core/checksum.h"

#include <cstring>

#include <zlib.h>

namespace zet::core {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "SHA-1 converts its big-endian words by swapping bytes");

inline uint32_t rotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

// Word i of the message schedule; from 16 on it is computed in place in the
// 16-word ring.
inline __attribute__((always_inline)) uint32_t scheduleWord(uint32_t* w, int i) {
  if (i < 16) return w[i];
  w[i & 15] = rotateLeft(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
  return w[i & 15];
}

template <int kRound>
inline __attribute__((always_inline)) void step(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e,
                                                uint32_t word) {
  uint32_t f;
  uint32_t k;
  if constexpr (kRound == 0) {
    f = d ^ (b & (c ^ d));
    k = 0x5A827999;
  } else if constexpr (kRound == 1) {
    f = b ^ c ^ d;
    k = 0x6ED9EBA1;
  } else if constexpr (kRound == 2) {
    f = (b & c) | (d & (b | c));
    k = 0x8F1BBCDC;
  } else {
    f = b ^ c ^ d;
    k = 0xCA62C1D6;
  }
  e += rotateLeft(a, 5) + f + k + word;
  b = rotateLeft(b, 30);
}

// Five steps bring the roles of the five variables back to where they began,
// so the 80 steps are sixteen of these with constant indices, which the
// compiler unrolls completely.
template <int kRound>
inline __attribute__((always_inline)) void fiveSteps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                                                     uint32_t& e, uint32_t* w, int i) {
  step<kRound>(a, b, c, d, e, scheduleWord(w, i));
  step<kRound>(e, a, b, c, d, scheduleWord(w, i + 1));
  step<kRound>(d, e, a, b, c, scheduleWord(w, i + 2));
  step<kRound>(c, d, e, a, b, scheduleWord(w, i + 3));
  step<kRound>(b, c, d, e, a, scheduleWord(w, i + 4));
}

template <int kRound>
inline __attribute__((always_inline)) void twentySteps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                                                       uint32_t& e, uint32_t* w) {
  fiveSteps<kRound>(a, b, c, d, e, w, kRound * 20);
  fiveSteps<kRound>(a, b, c, d, e, w, kRound * 20 + 5);
  fiveSteps<kRound>(a, b, c, d, e, w, kRound * 20 + 10);
  fiveSteps<kRound>(a, b, c, d, e, w, kRound * 20 + 15);
}

void compress(uint32_t hash[5], const uint8_t* block) {
  uint32_t w[16];
  std::memcpy(w, block, sizeof w);
  byteSwapWords(sizeof w, w, w);
  uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
  twentySteps<0>(a, b, c, d, e, w);
  twentySteps<1>(a, b, c, d, e, w);
  twentySteps<2>(a, b, c, d, e, w);
  twentySteps<3>(a, b, c, d, e, w);
  hash[0] += a;
  hash[1] += b;
  hash[2] += c;
  hash[3] += d;
  hash[4] += e;
}

}  // namespace

void adler32Init(Adler32& state) {
  state.a = 1;
  state.b = 0;
}

void adler32Update(Adler32& state, std::size_t length, const void* data) {
  if (!data || length == 0) return;
  // zlib keeps the same two sums, packed the other way round.
  uLong packed = (static_cast<uLong>(state.b) << 16) | state.a;
  packed = adler32_z(packed, static_cast<const Bytef*>(data), length);
  state.a = static_cast<uint16_t>(packed & 0xFFFF);
  state.b = static_cast<uint16_t>(packed >> 16);
}

uint32_t adler32Final(Adler32& state) {
  uint32_t result = (static_cast<uint32_t>(state.a) << 16) | state.b;
  adler32Init(state);
  return result;
}

void sha1Init(Sha1Context& context) {
  context.hash[0] = 0x67452301;
  context.hash[1] = 0xEFCDAB89;
  context.hash[2] = 0x98BADCFE;
  context.hash[3] = 0x10325476;
  context.hash[4] = 0xC3D2E1F0;
  context.countLow = 0;
  context.countHigh = 0;
  std::memset(context.block, 0, sizeof context.block);
}

void sha1Update(Sha1Context& context, std::size_t length, const void* data) {
  if (!data || length == 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  std::size_t used = context.countLow & 63;
  uint32_t oldLow = context.countLow;
  context.countLow += static_cast<uint32_t>(length);
  context.countHigh += static_cast<uint32_t>(static_cast<uint64_t>(length) >> 32);
  if (context.countLow < oldLow) ++context.countHigh;

  if (used != 0) {
    std::size_t room = 64 - used;
    if (length < room) {
      std::memcpy(context.block + used, p, length);
      return;
    }
    std::memcpy(context.block + used, p, room);
    compress(context.hash, context.block);
    p += room;
    length -= room;
  }
  // Whole blocks are hashed straight from the caller's bytes.
  for (; length >= 64; p += 64, length -= 64) compress(context.hash, p);
  std::memcpy(context.block, p, length);
}

bool sha1Final(Sha1Context& context, std::size_t length, uint8_t* output) {
  if (length > kSha1DigestSize) return false;
  std::size_t used = context.countLow & 63;
  context.block[used++] = 0x80;
  if (used > 56) {
    std::memset(context.block + used, 0, 64 - used);
    compress(context.hash, context.block);
    used = 0;
  }
  std::memset(context.block + used, 0, 56 - used);
  uint32_t bits[2] = {(context.countHigh << 3) | (context.countLow >> 29), context.countLow << 3};
  byteSwapWords(sizeof bits, bits, context.block + 56);
  compress(context.hash, context.block);

  uint8_t digest[kSha1DigestSize];
  byteSwapWords(sizeof digest, context.hash, digest);
  if (length != 0) std::memcpy(output, digest, length);
  sha1Init(context);
  return true;
}

CString sha1DigestText(Sha1Context& context, std::size_t length) {
  uint8_t digest[kSha1DigestSize];
  CString text;
  if (!sha1Final(context, length, digest)) return text;
  static const char16_t kHex[] = u"0123456789ABCDEF";
  for (std::size_t i = 0; i < length; ++i) {
    text.AppendChar(kHex[digest[i] >> 4]);
    text.AppendChar(kHex[digest[i] & 15]);
  }
  return text;
}

void byteSwapWords(std::size_t byteCount, const void* source, void* destination) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  for (std::size_t i = 0; i + 4 <= byteCount; i += 4) {
    uint32_t word;
    std::memcpy(&word, in + i, 4);
    word = __builtin_bswap32(word);
    std::memcpy(out + i, &word, 4);
  }
}

}  // namespace zet::core

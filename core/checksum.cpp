/*
 * Computes Adler-32 and SHA-1 over data that arrives in pieces: init, then updates, then a final
 * call that also resets the state for the next message. Adler-32 is left to zlib. SHA-1 gathers
 * partial blocks in the context and passes whole 64-byte blocks to compressBlocks, which picks the
 * portable code or the processor's SHA instructions. Both take and leave the five hash words in
 * the same form, so the choice may change between any two calls.
 */
#include "core/checksum.h"

#include <cstring>
#include <utility>

#include <zlib.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace zet::core {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "SHA-1 converts its big-endian words by swapping bytes");

// bits must be 1 to 31: with 0 the right shift would be by 32, which is undefined.
inline uint32_t rotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

// Word i of the message schedule; from 16 on it is computed in place in the
// 16-word ring.
inline __attribute__((always_inline)) uint32_t scheduleWord(uint32_t* w, int i) {
  if (i < 16) return w[i];
  // The offsets 13, 8, 2 and 0 are i-3, i-8, i-14 and i-16 modulo 16. Word 16 mixes w[13], w[8],
  // w[2] and w[0] and replaces w[0]. Each word must therefore be asked for once, in rising order.
  w[i & 15] = rotateLeft(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
  return w[i & 15];
}

// Changes only e and b; instead of moving five values along, the caller shifts the argument names
// by one for the next step, where this e plays the part of a.
template <int kRound>
inline __attribute__((always_inline)) void step(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e,
                                                uint32_t word) {
  uint32_t f;
  uint32_t k;
  if constexpr (kRound == 0) {
    // Takes the bits of c where b is set and those of d elsewhere.
    f = d ^ (b & (c ^ d));
    k = 0x5A827999;
  } else if constexpr (kRound == 1) {
    f = b ^ c ^ d;
    k = 0x6ED9EBA1;
  } else if constexpr (kRound == 2) {
    // The majority of the three bits.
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

// kRound picks both the mixing function and the words: kRound 2 takes words 40 to 59.
template <int kRound>
inline __attribute__((always_inline)) void twentySteps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                                                       uint32_t& e, uint32_t* w) {
  fiveSteps<kRound>(a, b, c, d, e, w, kRound * 20);
  fiveSteps<kRound>(a, b, c, d, e, w, kRound * 20 + 5);
  fiveSteps<kRound>(a, b, c, d, e, w, kRound * 20 + 10);
  fiveSteps<kRound>(a, b, c, d, e, w, kRound * 20 + 15);
}

// The block is copied first, so it needs no alignment and the caller's bytes survive the schedule,
// which overwrites w.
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

void compressBlocksPortably(uint32_t hash[5], const uint8_t* blocks, std::size_t count) {
  for (; count != 0; --count, blocks += 64) compress(hash, blocks);
}

#if defined(__x86_64__)

// With the processor's SHA instructions: four rounds an instruction, and
// the message schedule computed four words at a time. Group g of four
// rounds takes words 4g..4g+3 from msg[g % 4]; while it runs, the groups
// ahead are prepared in the registers whose words are used up: g + 1
// finished (sha1msg2), g + 2 given group g's words (xor), g + 3 started
// (sha1msg1). The fifth variable rides in the top lane of e[0] and e[1]
// by turns.
template <int g>
__attribute__((target("sha,sse4.1"), always_inline)) inline void roundGroup(__m128i& abcd, __m128i e[2],
                                                                              __m128i msg[4]) {
  __m128i& in = e[g & 1];
  __m128i& out = e[(g + 1) & 1];
  if constexpr (g == 0) {
    in = _mm_add_epi32(in, msg[0]);
  } else {
    in = _mm_sha1nexte_epu32(in, msg[g % 4]);
  }
  // Saved before the rounds change it: the top lane, rotated by the next group's sha1nexte, is
  // that group's fifth variable.
  out = abcd;
  // The bounds on g let each of the three preparations serve just groups 4 to 19: sha1msg2 for g +
  // 1 runs at 3 to 18, the xor for g + 2 at 2 to 17, sha1msg1 for g + 3 at 1 to 16.
  if constexpr (g >= 3 && g <= 18) msg[(g + 1) % 4] = _mm_sha1msg2_epu32(msg[(g + 1) % 4], msg[g % 4]);
  // g / 5 selects the mixing function, which changes every 20 rounds: group 7 runs rounds 28 to 31
  // with function 1.
  abcd = _mm_sha1rnds4_epu32(abcd, in, g / 5);
  if constexpr (g >= 1 && g <= 16) msg[(g + 3) % 4] = _mm_sha1msg1_epu32(msg[(g + 3) % 4], msg[g % 4]);
  if constexpr (g >= 2 && g <= 17) msg[(g + 2) % 4] = _mm_xor_si128(msg[(g + 2) % 4], msg[g % 4]);
}

// The comma fold runs the groups from left to right, which they need, as each one uses the
// registers the previous one left.
template <int... g>
__attribute__((target("sha,sse4.1"), always_inline)) inline void allRoundGroups(
    __m128i& abcd, __m128i e[2], __m128i msg[4], std::integer_sequence<int, g...>) {
  (roundGroup<g>(abcd, e, msg), ...);
}

__attribute__((target("sha,sse4.1"))) void compressBlocksWithShaInstructions(uint32_t hash[5],
                                                                             const uint8_t* blocks,
                                                                             std::size_t count) {
  // Big-endian words, the first in the top lane.
  const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  // 0x1B reverses the four lanes, putting hash[0] on top as the instructions expect; the same
  // shuffle undoes it at the end. With a count of zero the hash comes back unchanged.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash)), 0x1B);
  __m128i e[2] = {_mm_set_epi32(static_cast<int>(hash[4]), 0, 0, 0), _mm_setzero_si128()};
  for (; count != 0; --count, blocks += 64) {
    const __m128i abcdBefore = abcd;
    const __m128i eBefore = e[0];
    __m128i msg[4];
    for (int i = 0; i < 4; ++i) {
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteOrder);
    }
    allRoundGroups(abcd, e, msg, std::make_integer_sequence<int, 20>());
    // Group 19 left its starting abcd in e[0]. This rotates the top lane and adds the fifth
    // variable from before the block, so e[0] is ready for a plain addition in the next block's
    // group 0.
    e[0] = _mm_sha1nexte_epu32(e[0], eBefore);
    abcd = _mm_add_epi32(abcd, abcdBefore);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), _mm_shuffle_epi32(abcd, 0x1B));
  hash[4] = static_cast<uint32_t>(_mm_extract_epi32(e[0], 3));
}

bool processorHasShaInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // Kept now because the second query overwrites c. SSSE3 is needed for the byte shuffle, SSE4.1
  // for the lane extraction.
  const bool ssse3AndSse41 = (c & bit_SSSE3) && (c & bit_SSE4_1);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3AndSse41 && (b & bit_SHA);
}

#endif

bool processorInstructionsWanted = true;

bool withProcessorInstructions() {
#if defined(__x86_64__)
  // The processor is queried once; the wish is read at each call and so can change later.
  static const bool available = processorHasShaInstructions();
  return available && processorInstructionsWanted;
#else
  return false;
#endif
}

// Hashes whole 64-byte blocks in the fastest way the processor offers.
void compressBlocks(uint32_t hash[5], const uint8_t* blocks, std::size_t count) {
#if defined(__x86_64__)
  if (withProcessorInstructions()) return compressBlocksWithShaInstructions(hash, blocks, count);
#endif
  compressBlocksPortably(hash, blocks, count);
}

}  // namespace

void adler32Init(Adler32& state) {
  state.a = 1;
  state.b = 0;
}

void adler32Update(Adler32& state, std::size_t length, const void* data) {
  // Without this check a null pointer would make zlib return its starting value and lose the sums
  // so far.
  if (!data || length == 0) return;
  // zlib keeps the same two sums, packed the other way round.
  uLong packed = (static_cast<uLong>(state.b) << 16) | state.a;
  packed = adler32_z(packed, static_cast<const Bytef*>(data), length);
  state.a = static_cast<uint16_t>(packed & 0xFFFF);
  state.b = static_cast<uint16_t>(packed >> 16);
}

// Puts a in the high half, where zlib has b. The bytes 97, 98 give a = 196 and b = 294, so the
// result is 0x00C40126.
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
  // The count is in bytes, so its low six bits tell how many bytes wait in the block.
  std::size_t used = context.countLow & 63;
  uint32_t oldLow = context.countLow;
  context.countLow += static_cast<uint32_t>(length);
  context.countHigh += static_cast<uint32_t>(static_cast<uint64_t>(length) >> 32);
  // A sum smaller than before means the low word wrapped: 0xFFFFFFF0 plus 0x20 gives 0x10 and
  // carries one.
  if (context.countLow < oldLow) ++context.countHigh;

  if (used != 0) {
    // With 60 bytes waiting and 10 new ones, 4 complete the block and 6 go on to the code below.
    // Exactly filling the block hashes it at once, so a block never waits full.
    std::size_t room = 64 - used;
    if (length < room) {
      std::memcpy(context.block + used, p, length);
      return;
    }
    std::memcpy(context.block + used, p, room);
    compressBlocks(context.hash, context.block, 1);
    p += room;
    length -= room;
  }
  // Whole blocks are hashed straight from the caller's bytes.
  compressBlocks(context.hash, p, length / 64);
  p += length / 64 * 64;
  length %= 64;
  std::memcpy(context.block, p, length);
}

bool sha1Final(Sha1Context& context, std::size_t length, uint8_t* output) {
  // Refused before anything is touched, so the context can still be finished with a valid length.
  if (length > kSha1DigestSize) return false;
  std::size_t used = context.countLow & 63;
  context.block[used++] = 0x80;
  // The last 8 bytes are for the bit count. With 55 bytes waiting the marker makes 56 and all
  // fits; with 56 it makes 57, and a further block is needed.
  if (used > 56) {
    std::memset(context.block + used, 0, 64 - used);
    compressBlocks(context.hash, context.block, 1);
    used = 0;
  }
  std::memset(context.block + used, 0, 56 - used);
  // Bytes times eight as a 64-bit number, high word first; the top three bits of the low word move
  // up, so 0x20000000 bytes give 1 and 0.
  uint32_t bits[2] = {(context.countHigh << 3) | (context.countLow >> 29), context.countLow << 3};
  byteSwapWords(sizeof bits, bits, context.block + 56);
  compressBlocks(context.hash, context.block, 1);

  uint8_t digest[kSha1DigestSize];
  byteSwapWords(sizeof digest, context.hash, digest);
  if (length != 0) std::memcpy(output, digest, length);
  sha1Init(context);
  return true;
}

// Returns whether the instructions will really be used: false also when they are wanted but the
// processor has none.
bool sha1UseProcessorInstructions(bool wanted) {
  processorInstructionsWanted = wanted;
  return withProcessorInstructions();
}

// Two capital hex digits a byte, for the first length bytes of the digest. A length above
// kSha1DigestSize gives an empty text and leaves the context as it was.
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

// Each word is read whole before it is written, so source and destination may be the same buffer,
// as in compress. Bytes after the last full word are not copied.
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

// Incremental checksums: the Adler-32 variant that package entries and
// files carry, and the SHA-1 that downloads are verified with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/cstring.h"

namespace zet::core {

// The sums of RFC 1950; only the packing of the final result differs (see
// adler32Final). Both sums stay below 65521 between calls.
struct Adler32 {
  uint16_t a = 1;
  uint16_t b = 0;
};

void adler32Init(Adler32& state);
void adler32Update(Adler32& state, std::size_t length, const void* data);
// (a << 16) | b: the sum a in the high half, the reverse of the zlib layout;
// every stored checksum of the system uses this order. The state starts
// over, so the same object can checksum the next item at once.
uint32_t adler32Final(Adler32& state);

struct Sha1Context {
  uint32_t hash[5];
  uint32_t countLow;   // bytes hashed so far, low word
  uint32_t countHigh;  // carries out of the low word
  uint8_t block[64];
};

constexpr std::size_t kSha1DigestSize = 20;

void sha1Init(Sha1Context& context);
void sha1Update(Sha1Context& context, std::size_t length, const void* data);
// Copies the first `length` digest bytes (big-endian) and starts the context
// over; false, with the context untouched, when more than 20 are asked for.
bool sha1Final(Sha1Context& context, std::size_t length, uint8_t* output);
// The first `length` digest bytes as upper-case hexadecimal; the empty text
// when more than 20 are asked for.
CString sha1DigestText(Sha1Context& context, std::size_t length);
// SHA-1 uses the processor's SHA instructions where it has them; false
// makes it use the portable code even there (the tests compare the two).
// Returns whether the instructions are used from now on.
bool sha1UseProcessorInstructions(bool wanted);

// Reverses the bytes of each 32-bit word (byteCount / 4 words); source and
// destination may be the same.
void byteSwapWords(std::size_t byteCount, const void* source, void* destination);

}  // namespace zet::core

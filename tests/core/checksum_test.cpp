/*
 * Checks the Adler-32 and SHA-1 code against independent results: zlib for the one, the sha1sum
 * command for the other, and fixed values for both. Small helpers run a whole buffer through init,
 * update and final, so that a test compares two plain values. Further tests feed the same bytes in
 * pieces, from an unaligned address, and through a state that has already been finished once. The
 * data comes from a generator with fixed seeds, so a failure can be repeated.
 */
#include "core/checksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/test_support.h"

namespace {

using namespace zet::core;
using zet::test::runCommand;
using zet::test::shellQuote;
using zet::test::TempDir;

std::string randomBytes(std::size_t size, uint64_t seed) {
  std::mt19937_64 generator(seed);
  std::string bytes(size, '\0');
  std::size_t i = 0;
  // Whole 8-byte words first, which keeps the 100 MB case quick; the loop after it fills the
  // remaining 0 to 7 bytes with one generator call each.
  for (; i + 8 <= size; i += 8) {
    uint64_t word = generator();
    std::memcpy(&bytes[i], &word, 8);
  }
  for (; i < size; ++i) bytes[i] = static_cast<char>(generator());
  return bytes;
}

uint32_t ourAdler(const std::string& bytes) {
  Adler32 state;
  adler32Update(state, bytes.size(), bytes.data());
  return adler32Final(state);
}

// zlib keeps b in the high half; ours keeps a there.
uint32_t zlibAdlerSwapped(const std::string& bytes) {
  uLong value = adler32(1, reinterpret_cast<const Bytef*>(bytes.data()), 0);
  for (std::size_t done = 0; done < bytes.size();) {
    // zlib takes the length as a 32-bit uInt, so a longer buffer has to go in pieces.
    uInt piece = static_cast<uInt>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    value = adler32(value, reinterpret_cast<const Bytef*>(bytes.data() + done), piece);
    done += piece;
  }
  uint32_t v = static_cast<uint32_t>(value);
  // For "abc" zlib gives 0x024D0127, and exchanging the halves gives 0x0127024D.
  return (v << 16) | (v >> 16);
}

CString ourSha1Text(const std::string& bytes) {
  Sha1Context context;
  sha1Init(context);
  sha1Update(context, bytes.size(), bytes.data());
  return sha1DigestText(context, kSha1DigestSize);
}

CString sha1sumOf(const TempDir& dir, const std::string& bytes) {
  std::string path = dir.file("data.bin");
  zet::test::writeHostFile(path, bytes);
  int status = 0;
  std::string out = runCommand("sha1sum " + shellQuote(path), &status);
  EXPECT_EQ(status, 0);
  std::u16string hex;
  // sha1sum prints 40 lowercase hex digits and then the file name. Only the digits are taken, in
  // capitals as sha1DigestText writes them; shorter output simply fails the comparison.
  for (std::size_t i = 0; i < 40 && i < out.size(); ++i)
    hex.push_back(static_cast<char16_t>(std::toupper(static_cast<unsigned char>(out[i]))));
  return CString(hex);
}

TEST(Checksum, AgreesWithSha1sumAndZlibAcrossTheModuloBoundary) {
  TempDir dir;
  // 5552 bytes is the most zlib sums up before it must reduce modulo 65521, so 5552 and 5553 lie
  // on either side of that step.
  const std::size_t sizes[] = {0, 1, 5552, 5553, 100u * 1024 * 1024};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string bytes = randomBytes(size, size + 1);
    const CString expected = sha1sumOf(dir, bytes);
    EXPECT_EQ(ourSha1Text(bytes), expected);
    EXPECT_EQ(ourAdler(bytes), zlibAdlerSwapped(bytes));
    // The portable code, where the processor's SHA instructions are used otherwise.
    if (sha1UseProcessorInstructions(true)) {
      sha1UseProcessorInstructions(false);
      EXPECT_EQ(ourSha1Text(bytes), expected);
      // Switched on again so that the next size starts with the processor's instructions and
      // compares both ways too.
      sha1UseProcessorInstructions(true);
    }
  }
}

TEST(Checksum, KnownValues) {
  EXPECT_EQ(ourAdler(""), 0x00010000u);
  // a = 1 + 97 + 98 + 99 = 295 (0x127), and b = 98 + 196 + 295 = 589 (0x24D).
  EXPECT_EQ(ourAdler("abc"), 0x0127024Du);
  EXPECT_EQ(ourSha1Text("abc"), u"A9993E364706816ABA3E25717850C26C9CD0D89D");
  // Bytes of 0xFF make the sums grow fastest between reductions.
  std::string ones(3 * 32768 + 77, '\xFF');
  EXPECT_EQ(ourAdler(ones), zlibAdlerSwapped(ones));
}

TEST(Checksum, PiecesGiveTheSameResultAsOneCall) {
  std::string bytes = randomBytes(200000, 7);
  bytes.replace(1000, 70000, 70000, '\xFF');
  const uint32_t wholeAdler = ourAdler(bytes);
  const CString wholeSha = ourSha1Text(bytes);
  // The sizes lie around 8, 64 (a SHA-1 block) and 32768 bytes, so pieces end just before, on or
  // after such limits. The last piece may be short: with 7 it holds 3 bytes.
  for (std::size_t piece : {1, 7, 8, 9, 63, 65, 32768, 32769}) {
    SCOPED_TRACE(piece);
    Adler32 adler;
    Sha1Context sha;
    sha1Init(sha);
    for (std::size_t done = 0; done < bytes.size(); done += piece) {
      std::size_t n = std::min(piece, bytes.size() - done);
      adler32Update(adler, n, bytes.data() + done);
      sha1Update(sha, n, bytes.data() + done);
    }
    EXPECT_EQ(adler32Final(adler), wholeAdler);
    EXPECT_EQ(sha1DigestText(sha, kSha1DigestSize), wholeSha);
  }
  // Unaligned whole blocks hash the same as aligned ones.
  std::string shifted = "x" + bytes;
  Sha1Context sha;
  sha1Init(sha);
  sha1Update(sha, bytes.size(), shifted.data() + 1);
  EXPECT_EQ(sha1DigestText(sha, kSha1DigestSize), wholeSha);
}

TEST(Checksum, FinalStartsOverAndRefusesTooLongDigests) {
  Adler32 adler;
  adler32Update(adler, 3, "abc");
  EXPECT_EQ(adler32Final(adler), 0x0127024Du);
  // Without the restart in adler32Final this would give the sum of "abcabc".
  adler32Update(adler, 3, "abc");
  EXPECT_EQ(adler32Final(adler), 0x0127024Du);

  Sha1Context sha;
  sha1Init(sha);
  sha1Update(sha, 3, "abc");
  uint8_t digest[21] = {};
  EXPECT_FALSE(sha1Final(sha, 21, digest));
  EXPECT_EQ(sha1DigestText(sha, 21), u"");
  // The refused calls left the context as it was.
  EXPECT_EQ(sha1DigestText(sha, 4), u"A9993E36");
  // The short digest above finished the context as well, so this is again the hash of a single
  // "abc".
  sha1Update(sha, 3, "abc");
  EXPECT_EQ(sha1DigestText(sha, 20), u"A9993E364706816ABA3E25717850C26C9CD0D89D");
}

}  // namespace

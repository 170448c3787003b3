// The entry decoders and encoders against their independent peers: xz for
// the classic LZMA layout, Python's zlib for zlib streams; and how each
// decoder meets short, damaged and over-long streams and refusing sinks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packages/entry_decoders.h"
#include "packages/entry_encoders.h"
#include "tests/packages/package_test_support.h"
#include "tests/support/test_support.h"

namespace zet::packages {
namespace {

// Returns whatever was decoded even when decoding failed, so a caller has to look at ok as well as
// at the text. The length 0 makes the decoder take the whole buffer; BufferLengthLimitsTheInput
// covers an explicit length.
std::string decodeLzmaText(const std::string& encoded, bool* ok) {
  std::vector<uint8_t> decoded;
  *ok = decodeLzmaBufferToBuffer(bytesOf(encoded), 0, decoded);
  return textOf(decoded);
}

// unpackedSize is what the decoder is told to expect, not what the stream holds; the failure tests
// pass a size one too large or one too small on purpose.
std::string inflateText(const std::string& encoded, uint64_t unpackedSize, bool* ok) {
  std::vector<uint8_t> bytes = bytesOf(encoded);
  std::vector<uint8_t> decoded;
  MemoryInputStream input(bytes);
  BufferSink sink(decoded);
  *ok = inflateZlib(input, unpackedSize, sink);
  return textOf(decoded);
}

// Overwrites bytes 5 to 12 of the LZMA header, the decoded size in little-endian order: 100000 is
// 0x186A0 and becomes A0 86 01 and five zero bytes. The string comes by value, so the caller's
// stream stays as it was. It must hold at least 13 bytes.
std::string withDecodedSize(std::string encoded, uint64_t size) {
  for (int i = 0; i < 8; ++i) encoded[5 + i] = static_cast<char>(size >> (8 * i));
  return encoded;
}

// Covers the edge cases of both codecs: no content at all, a single byte, a long text, and a long
// run of zeros that packs very tightly. Built once and shared by the tests that walk through it.
const std::vector<std::string>& samples() {
  static const std::vector<std::string> contents = {"", "x", sampleText(300000, 4), std::string(70000, '\0')};
  return contents;
}

TEST(LzmaEntries, OurStreamsDecodeWithXz) {
  for (const auto& content : samples()) {
    const std::string encoded = encodedFor(PackageMethod::Lzma, content);
    // Stops the test before the header reads below, which would otherwise run past the end of a
    // short stream.
    ASSERT_GE(encoded.size(), kLzmaHeaderSize);
    // The LZMA properties byte is (pb * 5 + lp) * 9 + lc; the usual lc = 3, lp = 0, pb = 2 give
    // 93, which is 0x5D.
    EXPECT_EQ(0x5D, static_cast<uint8_t>(encoded[0]));
    EXPECT_EQ(content.size(), readLe64(reinterpret_cast<const uint8_t*>(encoded.data()) + 5));
    // Starts at a value that is not success, so the check below passes only if the command's exit
    // status was really stored.
    int status = -1;
    EXPECT_EQ(content, pipeThrough("xz --format=lzma -dc", encoded, &status)) << content.size();
    EXPECT_EQ(0, status);
    bool ok = false;
    EXPECT_EQ(content, decodeLzmaText(encoded, &ok));
    EXPECT_TRUE(ok) << content.size();
  }
}

TEST(LzmaEntries, XzStreamsDecodeWithAndWithoutASize) {
  for (const auto& content : samples()) {
    int status = -1;
    const std::string encoded = pipeThrough("xz --format=lzma -c", content, &status);
    ASSERT_EQ(0, status);
    // xz gives no size and ends with the end marker; the buffer grows.
    ASSERT_EQ(std::string(8, '\xff'), encoded.substr(5, 8));
    bool ok = false;
    EXPECT_EQ(content, decodeLzmaText(encoded, &ok));
    EXPECT_TRUE(ok) << content.size();
    // The same stream with its size in the header.
    EXPECT_EQ(content, decodeLzmaText(withDecodedSize(encoded, content.size()), &ok));
    EXPECT_TRUE(ok) << content.size();
  }
}

// Uses both header forms, since they end differently: the sized stream comes from our encoder and
// states its length, while xz leaves the length open and relies on the end marker. Each row breaks
// one property of a stream that is otherwise good.
TEST(LzmaEntries, ShortDamagedOrMisSizedStreamsFail) {
  const std::string content = sampleText(100000, 5);
  const std::string sized = encodedFor(PackageMethod::Lzma, content);
  int status = -1;
  const std::string unsized = pipeThrough("xz --format=lzma -c", content, &status);
  std::string badProperties = sized;
  // Valid properties bytes end at (4 * 5 + 4) * 9 + 8 = 224, so 225 is the first one that a
  // decoder must reject.
  badProperties[0] = static_cast<char>(225);
  std::string hugeDictionary = unsized;
  // Bytes 1 to 4 of the header are the dictionary size, here 4 GiB less one byte. With no decoded
  // size in the header, nothing else bounds the memory that the decoder would need.
  hugeDictionary.replace(1, 4, "\xff\xff\xff\xff");
  struct {
    const char* what;
    std::string encoded;
  } cases[] = {
      {"no header", sized.substr(0, 12)},
      {"header only", sized.substr(0, kLzmaHeaderSize)},
      {"sized, cut short", sized.substr(0, sized.size() - 1)},
      {"sized, cut in half", sized.substr(0, sized.size() / 2)},
      {"unsized, end marker cut off", unsized.substr(0, unsized.size() - 3)},
      {"size understated", withDecodedSize(unsized, content.size() - 1)},
      {"size overstated", withDecodedSize(unsized, content.size() + 1)},
      {"invalid properties", badProperties},
      {"unsized with a 4 GiB dictionary", hugeDictionary},
  };
  for (const auto& row : cases) {
    // Starts as true, so a row passes only when the decoder itself reports the failure.
    bool ok = true;
    decodeLzmaText(row.encoded, &ok);
    EXPECT_FALSE(ok) << row.what;
  }
  // A 4 GiB dictionary is harmless when the size is given: it is never used.
  std::string sizedHuge = sized;
  sizedHuge.replace(1, 4, "\xff\xff\xff\xff");
  bool ok = false;
  EXPECT_EQ(content, decodeLzmaText(sizedHuge, &ok));
  EXPECT_TRUE(ok);
}

// The length argument hides the trailing bytes from the decoder. With one byte less than the
// stream the same buffer must fail, which shows that the limit is kept exactly and the next byte
// is not read anyway.
TEST(LzmaEntries, BufferLengthLimitsTheInput) {
  const std::string encoded = encodedFor(PackageMethod::Lzma, "limited");
  std::vector<uint8_t> bytes = bytesOf(encoded + "trailing bytes");
  std::vector<uint8_t> decoded;
  EXPECT_TRUE(decodeLzmaBufferToBuffer(bytes, encoded.size(), decoded));
  EXPECT_EQ("limited", textOf(decoded));
  EXPECT_FALSE(decodeLzmaBufferToBuffer(bytes, encoded.size() - 1, decoded));
}

TEST(ZlibEntries, AgreeWithPythonZlib) {
  // One Python run decodes each of our streams and encodes each content.
  test::TempDir dir;
  const std::vector<std::string>& contents = samples();
  for (std::size_t i = 0; i < contents.size(); ++i) {
    test::writeHostFile(dir.file("content" + std::to_string(i)), contents[i]);
    test::writeHostFile(dir.file("ours" + std::to_string(i)), encodedFor(PackageMethod::Zlib, contents[i]));
  }
  int status = -1;
  // The script changes into the folder first, so it can use bare file names. The line break after
  // the import is needed, because Python does not allow a for statement after a semicolon. A
  // stream that zlib rejects raises an exception, which ends Python with a nonzero status and
  // stops the test at the assertion below.
  test::runCommand("cd " + test::shellQuote(dir.path()) + " && python3 -c 'import zlib\n"
                   "for i in range(" + std::to_string(contents.size()) + "):\n"
                   " open(\"decoded%d\" % i, \"wb\").write(zlib.decompress(open(\"ours%d\" % i, \"rb\").read()))\n"
                   " open(\"theirs%d\" % i, \"wb\").write(zlib.compress(open(\"content%d\" % i, \"rb\").read(), 6))'",
                   &status);
  ASSERT_EQ(0, status);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    EXPECT_EQ(contents[i], test::readHostFile(dir.file("decoded" + std::to_string(i)))) << i;
    bool ok = false;
    EXPECT_EQ(contents[i], inflateText(test::readHostFile(dir.file("theirs" + std::to_string(i))), contents[i].size(), &ok));
    EXPECT_TRUE(ok) << i;
  }
}

// Content handed over in pieces of any size, down to single bytes and
// empty ones, encodes to streams the peers decode to the whole content.
TEST(EntryEncoders, PiecesOfAnySizeMakeOneStream) {
  const std::string content = sampleText(2500000, 8) + std::string(300000, '\0');
  // One pass through the table is 1118209 bytes, after which it starts again, so small pieces also
  // arrive in the middle of a stream. The empty piece must neither end the stream nor disturb it.
  const std::size_t pieces[] = {1, 0, 4093, 65536, 1 << 20, 3};
  const struct {
    PackageMethod method;
    const char* decoder;
  } peers[] = {
      {PackageMethod::Lzma, "xz --format=lzma -dc"},
      {PackageMethod::Zlib,
       "python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))'"},
      {PackageMethod::Stored, "cat"},
  };
  for (const auto& peer : peers) {
    const auto encoder = EntryEncoder::create(peer.method, content.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
    std::vector<uint8_t> encoded;
    // i moves on even when the piece is empty and done stays put; without that the loop would hang
    // at the 0 entry. The last piece is cut to what is left of the content.
    for (std::size_t done = 0, i = 0; done < content.size(); ++i) {
      const std::size_t piece = std::min(pieces[i % std::size(pieces)], content.size() - done);
      // The encoder adds its output to the end of encoded, which gathers the whole stream over the
      // calls; false says that more content follows.
      ASSERT_TRUE(encoder->encode(bytes + done, piece, false, encoded));
      done += piece;
    }
    // The end is announced by a call of its own without content, so the encoder has to finish the
    // stream from what it already holds.
    ASSERT_TRUE(encoder->encode(nullptr, 0, true, encoded));
    int status = -1;
    EXPECT_EQ(content, pipeThrough(peer.decoder, textOf(encoded), &status)) << peer.decoder;
    EXPECT_EQ(0, status) << peer.decoder;
  }
}

TEST(ZlibEntries, GzipShortAndUndersizedStreamsFail) {
  const std::string content = sampleText(50000, 6);
  int status = -1;
  const std::string gzip = pipeThrough(
      "python3 -c 'import sys, gzip; sys.stdout.buffer.write(gzip.compress(sys.stdin.buffer.read()))'", content,
      &status);
  ASSERT_EQ(0, status);
  const std::string zlib = encodedFor(PackageMethod::Zlib, content);
  std::string badAdler = zlib;
  // Flipping one bit in the last byte damages the Adler-32 checksum and leaves the compressed data
  // whole, so the failure must come from the checksum comparison.
  badAdler.back() ^= 0x01;
  // A zlib stream is a 2-byte header, deflate data and a 4-byte checksum. The raw row therefore
  // takes size - 6 bytes from offset 2, and the short row drops the checksum and the last deflate
  // byte. The final two rows leave the stream intact and change the announced size by one.
  struct {
    const char* what;
    std::string encoded;
    uint64_t announced;
  } cases[] = {
      {"gzip stream", gzip, content.size()},
      {"raw deflate", zlib.substr(2, zlib.size() - 6), content.size()},
      {"cut short", zlib.substr(0, zlib.size() - 5), content.size()},
      {"stream trailer damaged", badAdler, content.size()},
      {"fewer bytes than announced", zlib, content.size() + 1},
      {"more bytes than the buffer announced", zlib, content.size() - 1},
  };
  for (const auto& row : cases) {
    bool ok = true;
    inflateText(row.encoded, row.announced, &ok);
    EXPECT_FALSE(ok) << row.what;
  }
}

// Every decoder stops on a refused piece and on a sink that is not content.
TEST(EntryDecoders, SinkFailuresFailTheDecoder) {
  const std::string content = sampleText(200000, 7);
  const std::vector<uint8_t> lzma = bytesOf(encodedFor(PackageMethod::Lzma, content));
  const std::vector<uint8_t> zlib = bytesOf(encodedFor(PackageMethod::Zlib, content));
  const std::vector<uint8_t> stored = bytesOf(content);
  // Picks the decoder by number: 0 is LZMA, 1 is zlib, 2 is stored. The input copy and its stream
  // are made anew in each call, so every sink sees the content from its first byte.
  auto decode = [&](int which, CountingSink& sink) {
    if (which == 0) return decodeLzmaBuffer(lzma, 0, sink);
    std::vector<uint8_t> copy = which == 1 ? zlib : stored;
    MemoryInputStream input(copy);
    return which == 1 ? inflateZlib(input, content.size(), sink) : copyStored(input, content.size(), sink);
  };
  for (int which = 0; which < 3; ++which) {
    CountingSink whole;
    EXPECT_TRUE(decode(which, whole)) << which;
    EXPECT_EQ(content.size(), whole.announced) << which;
    EXPECT_EQ(content.size(), whole.received) << which;
    EXPECT_TRUE(whole.ended);

    CountingSink refusing;
    // The limit lies inside the content, so the refusal comes in mid-stream. The decoder must then
    // return false without ending the sink, or a partial entry would pass as complete.
    refusing.refuseAfter = 100000;
    EXPECT_FALSE(decode(which, refusing)) << which;
    EXPECT_FALSE(refusing.ended) << which;

    CountingSink discontent;
    discontent.content = false;
    EXPECT_FALSE(decode(which, discontent)) << which;
  }
}

TEST(BufferSink, HoldsExactlyTheAnnouncedSize) {
  std::vector<uint8_t> bytes = {1, 2, 3};
  BufferSink sink(bytes);
  const uint8_t piece[4] = {9, 8, 7, 6};
  // Starting again drops the three bytes that the vector held before.
  sink.begin(4);
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(sink.write(3, piece));
  // Three of four bytes are in. Neither this early end nor the refused write below, which would
  // make five, changes the sink: one more byte still completes it.
  EXPECT_FALSE(sink.end());
  EXPECT_FALSE(sink.write(2, piece));
  EXPECT_TRUE(sink.write(1, piece));
  EXPECT_TRUE(sink.end());

  // A huge announced size reserves nothing like it, and the content that
  // really comes is short of it.
  sink.begin(UINT64_MAX - 1);
  // The limit is 64 MiB: a size read from a damaged stream must not decide how much memory is
  // taken up front.
  EXPECT_LT(bytes.capacity(), 64u << 20);
  EXPECT_TRUE(sink.write(4, piece));
  EXPECT_FALSE(sink.end());

  // Without an announced size there is nothing to compare with, so any amount ends well. The final
  // check also shows that the four bytes of the previous round were dropped.
  sink.begin(kUnknownSize);
  EXPECT_TRUE(sink.write(4, piece));
  EXPECT_TRUE(sink.end());
  EXPECT_EQ(std::vector<uint8_t>({9, 8, 7, 6}), bytes);
}

}  // namespace
}  // namespace zet::packages

/*
 * Unpacks one package entry, stored, zlib or LZMA, by pulling input in chunks and pushing the
 * decoded bytes into a sink. The three stream functions share one order of calls: sink.begin once
 * with the size, sink.write for each piece, and sink.end only after the content proved complete.
 * Pieces are written as they are decoded, so a sink may have received part of an entry when the
 * result is false. The overloads at the end wrap a file range or a memory buffer in an input
 * stream and pass it on.
 */
#include "packages/entry_decoders.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "core/log.h"
#include "packages/package_format.h"

namespace zet::packages {
namespace {

constexpr uint32_t kStoredChunk = 65536;
constexpr uint32_t kZlibInputChunk = 16384;
constexpr uint32_t kZlibOutputChunk = 65536;
constexpr uint32_t kLzmaInputChunk = 65536;
constexpr uint32_t kLzmaOutputChunk = 65536;

// A dictionary larger than any package writer uses (and than the content,
// when its size is given) is taken as damage rather than allowed to reserve
// that much memory.
constexpr uint32_t kMaxLzmaDictionary = 256u << 20;
constexpr uint32_t kMinLzmaDictionary = 4096;
// The highest lc/lp/pb byte: lc < 9, lp < 5, pb < 5.
constexpr uint8_t kMaxLzmaProperties = 9 * 5 * 5 - 1;

// Reads until `count` bytes arrived or the input ends.
bool readFully(InputStream& input, uint8_t* buffer, uint32_t count, uint32_t& got) {
  // A single read may give fewer bytes than asked for, and a piece of 0 means the end. The end is
  // not an error here: the result is still true with got below count, so callers compare got
  // themselves.
  got = 0;
  while (got < count) {
    uint32_t piece = 0;
    if (!input.read(count - got, buffer + got, piece)) return false;
    if (piece == 0) break;
    got += piece;
  }
  return true;
}

// liblzma's options for the header's properties, or false when they are
// invalid. With a decoded size given, the dictionary never needs to exceed
// it: no match can reach further back than the output's start.
bool lzmaOptionsOf(const uint8_t* header, uint64_t sizeBound, lzma_options_lzma& options) {
  // The header is 13 bytes: the properties in byte 0, the dictionary size in bytes 1 to 4 and the
  // decoded size in bytes 5 to 12, both little-endian.
  uint8_t properties = header[0];
  if (properties > kMaxLzmaProperties) return false;
  uint32_t dictionary = readLe32(header + 1);
  uint64_t decodedSize = readLe64(header + 5);
  // The preset gives every other option a defined value before the header's own are put in; it
  // returns true on failure.
  if (lzma_lzma_preset(&options, 0)) return false;
  // The byte packs (pb * 5 + lp) * 9 + lc. For 93, lc is 93 % 9 = 3, the quotient 10 gives lp = 10
  // % 5 = 0 and pb = 10 / 5 = 2.
  options.lc = properties % 9;
  properties /= 9;
  options.lp = properties % 5;
  options.pb = properties / 5;
  for (const uint64_t bound : {decodedSize, sizeBound}) {
    if (bound != kUnknownSize) {
      dictionary = static_cast<uint32_t>(std::min<uint64_t>(dictionary, std::max<uint64_t>(bound, 1)));
    }
  }
  // Tested after the bounds are applied, so a small entry with an oversized dictionary field still
  // decodes: 1 GiB named for 1000 bytes becomes 1000 here and is then raised to 4096.
  if (dictionary > kMaxLzmaDictionary) {
    core::logNarrow("LZMA entry: a dictionary of %u bytes is refused", dictionary);
    return false;
  }
  options.dict_size = std::max(dictionary, kMinLzmaDictionary);
  // Lets a stream of known size carry an end marker too; without the flag liblzma would take the
  // marker as corrupt data.
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  options.ext_size_low = static_cast<uint32_t>(decodedSize);
  options.ext_size_high = static_cast<uint32_t>(decodedSize >> 32);
  return true;
}

class LzmaDecoder {
 public:
  ~LzmaDecoder() { lzma_end(&stream_); }
  bool start(const lzma_options_lzma& options) {
    // A raw decoder, because decodeLzma has already read the header and what follows is bare LZMA1
    // data. The extended filter takes the decoded size from the options.
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, const_cast<lzma_options_lzma*>(&options)},
                             {LZMA_VLI_UNKNOWN, nullptr}};
    return lzma_raw_decoder(&stream_, filters) == LZMA_OK;
  }
  lzma_stream& stream() { return stream_; }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

class ZlibInflater {
 public:
  ~ZlibInflater() {
    // inflateEnd belongs only to a stream that inflateInit set up, whereas lzma_end also accepts
    // one that was merely initialised.
    if (started_) inflateEnd(&stream_);
  }
  bool start() { return started_ = inflateInit(&stream_) == Z_OK; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool started_ = false;
};

}  // namespace

bool copyStored(InputStream& input, uint64_t size, ExtractSink& sink) {
  sink.begin(size);
  // The chunk is no larger than the entry. 150000 bytes pass as 65536, 65536 and 18928; an empty
  // entry skips the loop but still gets begin and end.
  std::vector<uint8_t> chunk(static_cast<std::size_t>(std::min<uint64_t>(size, kStoredChunk)));
  for (uint64_t remaining = size; remaining > 0;) {
    const auto asked = static_cast<uint32_t>(std::min<uint64_t>(remaining, kStoredChunk));
    uint32_t got = 0;
    if (!readFully(input, chunk.data(), asked, got) || got != asked) return false;
    if (!sink.write(got, chunk.data())) return false;
    remaining -= got;
  }
  return sink.end();
}

bool inflateZlib(InputStream& input, uint64_t unpackedSize, ExtractSink& sink) {
  ZlibInflater inflater;
  if (!inflater.start()) return false;
  z_stream& stream = inflater.stream();
  sink.begin(unpackedSize);
  // Uninitialised: every byte is written before it is read, and zeroing
  // two chunks per entry costs more than decoding a small one.
  auto in = std::unique_ptr<uint8_t[]>(new uint8_t[kZlibInputChunk]);
  auto out = std::unique_ptr<uint8_t[]>(new uint8_t[kZlibOutputChunk]);
  uint64_t produced = 0;
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      uint32_t got = 0;
      if (!input.read(kZlibInputChunk, in.get(), got)) return false;
      if (got == 0) break;
      stream.next_in = in.get();
      stream.avail_in = got;
    }
    do {
      stream.next_out = out.get();
      stream.avail_out = kZlibOutputChunk;
      result = inflate(&stream, Z_NO_FLUSH);
      // Z_BUF_ERROR only means that no progress was possible, as when the call before filled the
      // output exactly and used up the input. A stream that asks for a preset dictionary fails
      // here.
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        core::logNarrow("Zlib entry: inflate failed (%d)", result);
        return false;
      }
      const uint32_t have = kZlibOutputChunk - stream.avail_out;
      if (have != 0 && !sink.write(have, out.get())) return false;
      // A full output chunk may leave more decoded bytes inside zlib, so inflate runs again before
      // new input is read.
      produced += have;
    } while (stream.avail_out == 0 && result != Z_STREAM_END);
  }
  if (result != Z_STREAM_END) {
    core::logNarrow("Zlib entry: the stream ends early");
    return false;
  }
  if (produced < unpackedSize) {
    core::logNarrow("Zlib entry: %llu bytes of %llu", static_cast<unsigned long long>(produced),
                    static_cast<unsigned long long>(unpackedSize));
    return false;
  }
  return sink.end();
}

bool decodeLzma(InputStream& input, ExtractSink& sink, uint64_t sizeBound) {
  uint8_t header[kLzmaHeaderSize];
  uint32_t got = 0;
  if (!readFully(input, header, kLzmaHeaderSize, got) || got != kLzmaHeaderSize) {
    core::logNarrow("LZMA entry: no complete header");
    return false;
  }
  // The sink hears the size before the properties are checked, so even a refused entry has had its
  // begin.
  sink.begin(readLe64(header + 5));
  lzma_options_lzma options;
  LzmaDecoder decoder;
  if (!lzmaOptionsOf(header, sizeBound, options) || !decoder.start(options)) {
    core::logNarrow("LZMA entry: properties refused");
    return false;
  }
  lzma_stream& stream = decoder.stream();
  auto in = std::unique_ptr<uint8_t[]>(new uint8_t[kLzmaInputChunk]);
  auto out = std::unique_ptr<uint8_t[]>(new uint8_t[kLzmaOutputChunk]);
  bool inputEnded = false;
  for (;;) {
    if (stream.avail_in == 0 && !inputEnded) {
      if (!input.read(kLzmaInputChunk, in.get(), got)) return false;
      inputEnded = got == 0;
      stream.next_in = in.get();
      stream.avail_in = got;
    }
    const std::size_t availableBefore = stream.avail_in;
    stream.next_out = out.get();
    stream.avail_out = kLzmaOutputChunk;
    // Once the input has ended the decoder may still hold output, so it is called with LZMA_FINISH
    // until it reports the end or stops producing.
    const lzma_ret result = lzma_code(&stream, inputEnded ? LZMA_FINISH : LZMA_RUN);
    const auto have = static_cast<uint32_t>(kLzmaOutputChunk - stream.avail_out);
    // Written before the result is looked at, since the call that returns LZMA_STREAM_END can also
    // deliver the last bytes.
    if (have != 0 && !sink.write(have, out.get())) return false;
    if (result == LZMA_STREAM_END) return sink.end();
    if (result != LZMA_OK) {
      core::logNarrow("LZMA entry: decoding failed (%d)", static_cast<int>(result));
      return false;
    }
    if (inputEnded && have == 0 && stream.avail_in == availableBefore) {
      core::logNarrow("LZMA entry: the stream ends early");
      return false;
    }
  }
}

bool copyStored(platform::PlatformServices& services, platform::FileHandleValue handle, uint64_t size,
                ExtractSink& sink) {
  FileRangeInputStream input(services, handle, size);
  return copyStored(input, size, sink);
}

bool inflateZlib(platform::PlatformServices& services, platform::FileHandleValue handle, uint64_t packedSize,
                 uint64_t unpackedSize, ExtractSink& sink) {
  // The range ends at packedSize, which keeps the decoder's 16384-byte reads from running into
  // whatever follows the entry in the file.
  FileRangeInputStream input(services, handle, packedSize);
  return inflateZlib(input, unpackedSize, sink);
}

bool decodeLzmaToSink(platform::PlatformServices& services, platform::FileHandleValue handle, uint64_t packedSize,
                      ExtractSink& sink) {
  FileRangeInputStream input(services, handle, packedSize);
  return decodeLzma(input, sink);
}

bool decodeLzmaBuffer(const std::vector<uint8_t>& buffer, std::size_t length, ExtractSink& sink) {
  // A length of 0 stands for the whole buffer: with 100 bytes held, 0 reads 100 and 40 reads 40.
  MemoryInputStream input(buffer, length == 0 ? buffer.size() : length);
  return decodeLzma(input, sink);
}

bool decodeLzmaBufferToBuffer(const std::vector<uint8_t>& buffer, std::size_t length, std::vector<uint8_t>& decoded) {
  BufferSink sink(decoded);
  return decodeLzmaBuffer(buffer, length, sink);
}

}  // namespace zet::packages

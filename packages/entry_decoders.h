// The decoders of package entries and package streams, each pushing its
// output into an ExtractSink in bounded pieces, so that memory does not grow
// with an entry's size.
//
// A decoder succeeds only when its input held the complete stream, every
// piece was taken by the sink and the sink's `end` is content: a short or
// damaged stream is never a success. A decoder that fails does not call `end`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "packages/extract_sink.h"
#include "packages/package_streams.h"
#include "platform/platform_services.h"

namespace zet::packages {

// The classic LZMA header in front of each LZMA stream: the lc/lp/pb byte,
// the u32 dictionary size and the u64 decoded size (all ones: not given,
// the stream ends with an end marker).
constexpr std::size_t kLzmaHeaderSize = 13;

// Method 0: announces `size` and passes exactly that many bytes on.
bool copyStored(InputStream& input, uint64_t size, ExtractSink& sink);
// Method 2: a zlib stream (header, deflate data, trailer; a gzip stream is
// refused). Announces `unpackedSize`, and fails when the stream ends having
// given fewer bytes.
bool inflateZlib(InputStream& input, uint64_t unpackedSize, ExtractSink& sink);
// Method 1: the header, then the LZMA stream. Announces the header's decoded
// size (kUnknownSize when not given); with a given size exactly that many
// bytes come out, otherwise the stream must end with its end marker.
// `sizeBound`, when known (a package entry's unpacked size), also bounds
// the dictionary: no match reaches further back than the output's start.
bool decodeLzma(InputStream& input, ExtractSink& sink, uint64_t sizeBound = kUnknownSize);

// The same over `size` bytes from the current position of an open file.
bool copyStored(platform::PlatformServices& services, platform::FileHandleValue handle, uint64_t size,
                ExtractSink& sink);
bool inflateZlib(platform::PlatformServices& services, platform::FileHandleValue handle, uint64_t packedSize,
                 uint64_t unpackedSize, ExtractSink& sink);
bool decodeLzmaToSink(platform::PlatformServices& services, platform::FileHandleValue handle, uint64_t packedSize,
                      ExtractSink& sink);

// An LZMA stream held in memory: the first `length` bytes of the vector (0:
// all of it).
bool decodeLzmaBuffer(const std::vector<uint8_t>& buffer, std::size_t length, ExtractSink& sink);
// decodeLzmaBuffer into a BufferSink over `decoded`.
bool decodeLzmaBufferToBuffer(const std::vector<uint8_t>& buffer, std::size_t length, std::vector<uint8_t>& decoded);

}  // namespace zet::packages

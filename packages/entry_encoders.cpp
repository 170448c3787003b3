#include "packages/entry_encoders.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>

#include "packages/package_format.h"

namespace zet::packages {
namespace {

constexpr uint8_t kLzmaProperties = 0x5D;  // (pb 2 * 5 + lp 0) * 9 + lc 3
constexpr uint32_t kLzmaDictionary = 16u << 20;
constexpr uint32_t kLzmaPreset = 6;
constexpr uint32_t kMinLzmaDictionary = 4096;
constexpr std::size_t kOutputStep = 1 << 16;

}  // namespace

bool encodeLzma(const uint8_t* data, std::size_t size, std::vector<uint8_t>& encoded) {
  encoded.clear();
  encoded.push_back(kLzmaProperties);
  appendLe32(encoded, kLzmaDictionary);
  appendLe64(encoded, size);

  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, kLzmaPreset)) return false;
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  // The header names the writers' dictionary; a smaller content is encoded
  // with less, which any decoder of the larger one reads alike.
  options.dict_size = static_cast<uint32_t>(
      std::clamp<std::size_t>(size, kMinLzmaDictionary, kLzmaDictionary));
  options.ext_flags = 0;  // the size is in the header: no end marker
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) return false;
  stream.next_in = data;
  stream.avail_in = size;
  lzma_ret result = LZMA_OK;
  while (result == LZMA_OK) {
    const std::size_t used = encoded.size();
    encoded.resize(used + kOutputStep);
    stream.next_out = encoded.data() + used;
    stream.avail_out = kOutputStep;
    result = lzma_code(&stream, LZMA_FINISH);
    encoded.resize(encoded.size() - stream.avail_out);
  }
  lzma_end(&stream);
  return result == LZMA_STREAM_END;
}

bool encodeZlib(const uint8_t* data, std::size_t size, std::vector<uint8_t>& encoded) {
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) return false;
  encoded.clear();
  stream.next_in = const_cast<uint8_t*>(data);
  std::size_t remaining = size;
  int result = Z_OK;
  while (result == Z_OK) {
    // zlib counts its input in 32 bits.
    if (stream.avail_in == 0 && remaining > 0) {
      stream.avail_in = static_cast<uInt>(std::min<std::size_t>(remaining, 1u << 30));
      remaining -= stream.avail_in;
    }
    const std::size_t used = encoded.size();
    encoded.resize(used + kOutputStep);
    stream.next_out = encoded.data() + used;
    stream.avail_out = kOutputStep;
    result = deflate(&stream, remaining == 0 ? Z_FINISH : Z_NO_FLUSH);
    encoded.resize(encoded.size() - stream.avail_out);
  }
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

}  // namespace zet::packages

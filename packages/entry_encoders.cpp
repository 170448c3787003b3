/*
 * Turns content into the stored, LZMA or zlib form, appending the output to the caller's vector.
 * The two compressing encoders share one loop: make room at the vector's end, let the library take
 * one step, cut off the unused tail. A call without `last` returns once its piece is used up,
 * while the final call goes on until the library reports the end of the stream, after which the
 * encoder is spent. The whole-buffer functions clear the output and make that single final call.
 */
#include "packages/entry_encoders.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>

namespace zet::packages {
namespace {

// Must match the lc, lp and pb set in LzmaEncoder, since the raw stream does not carry them: (2 *
// 5 + 0) * 9 + 3 = 93 = 0x5D.
constexpr uint8_t kLzmaProperties = 0x5D;  // (pb 2 * 5 + lp 0) * 9 + lc 3
constexpr uint32_t kLzmaDictionary = 16u << 20;
constexpr uint32_t kLzmaPreset = 6;
constexpr uint32_t kMinLzmaDictionary = 4096;
constexpr std::size_t kOutputStep = 1 << 16;
// zlib counts its input in 32 bits.
constexpr std::size_t kZlibInputStep = 1u << 30;

// Room for the next output at the end of `encoded`; the caller gives back
// what the library left unused.
uint8_t* growOutput(std::vector<uint8_t>& encoded) {
  // With 100 bytes held the vector grows to 65636; if the library leaves 65000 unused, the caller
  // cuts it back to 636. Growing may move the buffer, so the pointer is fetched anew for each
  // step.
  const std::size_t used = encoded.size();
  encoded.resize(used + kOutputStep);
  return encoded.data() + used;
}

class StoredEncoder : public EntryEncoder {
 public:
  bool encode(const uint8_t* data, std::size_t size, bool, std::vector<uint8_t>& encoded) override {
    encoded.insert(encoded.end(), data, data + size);
    return true;
  }
};

class LzmaEncoder : public EntryEncoder {
 public:
  explicit LzmaEncoder(uint64_t contentSize) {
    header_.push_back(kLzmaProperties);
    appendLe32(header_, kLzmaDictionary);
    appendLe64(header_, contentSize);
    lzma_options_lzma options;
    // A true result means failure; ready_ then stays false and encode reports it, as a constructor
    // cannot.
    if (lzma_lzma_preset(&options, kLzmaPreset)) return;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    // The header names the writers' dictionary; a smaller content is encoded
    // with less, which any decoder of the larger one reads alike.
    options.dict_size =
        static_cast<uint32_t>(std::clamp<uint64_t>(contentSize, kMinLzmaDictionary, kLzmaDictionary));
    options.ext_flags = 0;  // the size is in the header: no end marker
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    ready_ = lzma_raw_encoder(&stream_, filters) == LZMA_OK;
  }
  // Also valid when the setup failed, because stream_ starts as LZMA_STREAM_INIT.
  ~LzmaEncoder() override { lzma_end(&stream_); }

  bool encode(const uint8_t* data, std::size_t size, bool last, std::vector<uint8_t>& encoded) override {
    if (!ready_) return false;
    // Only the first call puts the header out; afterwards header_ is empty.
    encoded.insert(encoded.end(), header_.begin(), header_.end());
    header_.clear();
    stream_.next_in = data;
    stream_.avail_in = size;
    for (;;) {
      stream_.next_out = growOutput(encoded);
      stream_.avail_out = kOutputStep;
      const lzma_ret result = lzma_code(&stream_, last ? LZMA_FINISH : LZMA_RUN);
      encoded.resize(encoded.size() - stream_.avail_out);
      if (result == LZMA_STREAM_END) return last;
      if (result != LZMA_OK) return false;
      // Spare room shows that the encoder has nothing more to give for this piece. A completely
      // filled step may hide further output, so the loop turns again.
      if (!last && stream_.avail_in == 0 && stream_.avail_out != 0) return true;
    }
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::vector<uint8_t> header_;
  bool ready_ = false;
};

class ZlibEncoder : public EntryEncoder {
 public:
  ZlibEncoder() { ready_ = deflateInit(&stream_, Z_BEST_COMPRESSION) == Z_OK; }
  ~ZlibEncoder() override {
    if (ready_) deflateEnd(&stream_);
  }

  bool encode(const uint8_t* data, std::size_t size, bool last, std::vector<uint8_t>& encoded) override {
    if (!ready_) return false;
    for (;;) {
      // A piece of 2.5 GiB is handed over as 1, 1 and 0.5 GiB. `size` drops at the handover, so
      // zero means that zlib has been given everything, not that it has consumed it.
      if (stream_.avail_in == 0 && size > 0) {
        stream_.next_in = const_cast<uint8_t*>(data);
        stream_.avail_in = static_cast<uInt>(std::min(size, kZlibInputStep));
        data += stream_.avail_in;
        size -= stream_.avail_in;
      }
      // Z_FINISH must wait for the final step of the input; from then on size stays 0, so each
      // later turn repeats it, as zlib requires.
      const bool finishing = last && size == 0;
      stream_.next_out = growOutput(encoded);
      stream_.avail_out = kOutputStep;
      const int result = deflate(&stream_, finishing ? Z_FINISH : Z_NO_FLUSH);
      encoded.resize(encoded.size() - stream_.avail_out);
      if (result == Z_STREAM_END) return finishing;
      // Z_BUF_ERROR only says that this call could make no progress.
      if (result != Z_OK && result != Z_BUF_ERROR) return false;
      if (!finishing && stream_.avail_in == 0 && size == 0 && stream_.avail_out != 0) return true;
    }
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

bool encodeWhole(PackageMethod method, const uint8_t* data, std::size_t size, std::vector<uint8_t>& encoded) {
  encoded.clear();
  // The size serves both as the recorded length and as the length of the only piece, so the two
  // cannot disagree.
  return EntryEncoder::create(method, size)->encode(data, size, true, encoded);
}

}  // namespace

std::unique_ptr<EntryEncoder> EntryEncoder::create(PackageMethod method, uint64_t contentSize) {
  switch (method) {
    case PackageMethod::Lzma:
      return std::make_unique<LzmaEncoder>(contentSize);
    case PackageMethod::Zlib:
      return std::make_unique<ZlibEncoder>();
    case PackageMethod::Stored:
      break;
  }
  return std::make_unique<StoredEncoder>();
}

bool encodeLzma(const uint8_t* data, std::size_t size, std::vector<uint8_t>& encoded) {
  return encodeWhole(PackageMethod::Lzma, data, size, encoded);
}

bool encodeZlib(const uint8_t* data, std::size_t size, std::vector<uint8_t>& encoded) {
  return encodeWhole(PackageMethod::Zlib, data, size, encoded);
}

}  // namespace zet::packages

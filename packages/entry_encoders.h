// The compressed forms of package entries, made by the tools that build
// packages: the package writer itself takes bytes that are already final.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "packages/package_format.h"

namespace zet::packages {

// Encodes an entry's content handed over in pieces, so that a content of
// any size is encoded in the memory of one piece and the library's state.
class EntryEncoder {
 public:
  // `contentSize` is the whole content's length: the LZMA header records it
  // (and a smaller content is encoded with a smaller dictionary), so exactly
  // that many bytes must follow. Any method but LZMA and zlib stores.
  static std::unique_ptr<EntryEncoder> create(PackageMethod method, uint64_t contentSize);
  virtual ~EntryEncoder() = default;
  // Appends to `encoded` what the piece gives out so far; `last` with the
  // final piece (which may be empty). False when the library fails.
  virtual bool encode(const uint8_t* data, std::size_t size, bool last, std::vector<uint8_t>& encoded) = 0;
};

// The classic 13-byte LZMA header with properties 0x5D (lc 3, lp 0, pb 2), a
// 16 MiB dictionary and the decoded size, then the stream without an end
// marker, as the installer's packages are written. False when liblzma fails.
bool encodeLzma(const uint8_t* data, std::size_t size, std::vector<uint8_t>& encoded);
// A zlib stream (RFC 1950) of the bytes.
bool encodeZlib(const uint8_t* data, std::size_t size, std::vector<uint8_t>& encoded);

}  // namespace zet::packages

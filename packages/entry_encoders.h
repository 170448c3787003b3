// The compressed forms of package entries, made by the tools that build
// packages: the package writer itself takes bytes that are already final.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zet::packages {

// The classic 13-byte LZMA header with properties 0x5D (lc 3, lp 0, pb 2), a
// 16 MiB dictionary and the decoded size, then the stream without an end
// marker, as the installer's packages are written. False when liblzma fails.
bool encodeLzma(const uint8_t* data, std::size_t size, std::vector<uint8_t>& encoded);
// A zlib stream (RFC 1950) of the bytes.
bool encodeZlib(const uint8_t* data, std::size_t size, std::vector<uint8_t>& encoded);

}  // namespace zet::packages

// Resource packages made by the package tool (build/bin/respack), as the
// installer's build makes them.
#pragma once

#include <string>
#include <vector>

namespace zet::test {

struct PackedEntry {
  std::string name;
  std::string bytes;
  bool lzma = false;
};

// The bytes of a package holding the entries in order; empty when the tool failed.
std::string packWithRespack(const std::vector<PackedEntry>& entries);

}  // namespace zet::test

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

// An entry whose bytes are a host file, for contents too large to hold.
struct PackedFile {
  std::string name;
  std::string path;
  bool lzma = false;
};

// Packages for tests are packed as pieces (`--partial`): the tool does not
// refuse one without what an installer's whole package holds.

// The bytes of a package holding the entries in order; empty when the tool failed.
std::string packWithRespack(const std::vector<PackedEntry>& entries);

// Writes the package of the files, in order, to the host path; false when
// the tool failed, with its output in `output` when given.
bool packFilesWithRespack(const std::vector<PackedFile>& entries, const std::string& packagePath,
                          std::string* output = nullptr);

}  // namespace zet::test

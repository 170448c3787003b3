/*
 * Builds packages by running the respack tool through the shell. Entries held in memory are first
 * written to temporary files, so both functions end in the same command line.
 */
#include "tests/support/respack_tool.h"

#include "tests/support/test_support.h"

namespace zet::test {

std::string packWithRespack(const std::vector<PackedEntry>& entries) {
  TempDir dir;
  std::vector<PackedFile> files;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Files are named by index, so entry names that repeat or contain slashes do no harm here.
    const std::string file = dir.file("entry" + std::to_string(i));
    writeHostFile(file, entries[i].bytes);
    files.push_back({entries[i].name, file, entries[i].lzma});
  }
  return packFilesWithRespack(files, dir.file("out.pkg")) ? readHostFile(dir.file("out.pkg")) : std::string();
}

bool packFilesWithRespack(const std::vector<PackedFile>& entries, const std::string& packagePath, std::string* output) {
  // Tests' packages may lack on purpose what an installer's whole package holds.
  std::string command = shellQuote(toolPath("respack")) + " create " + shellQuote(packagePath) + " --partial";
  for (const PackedFile& entry : entries) {
    // Name and path are quoted together, as one argument: 'a.txt=/tmp/x/entry0'.
    command += (entry.lzma ? " --lzma " : " --stored ") + shellQuote(entry.name + "=" + entry.path);
  }
  int status = -1;
  // runCommand captures standard output only, so the tool's error text is joined to it.
  const std::string said = runCommand(command + " 2>&1", &status);
  if (output) *output = said;
  return status == 0;
}

}  // namespace zet::test

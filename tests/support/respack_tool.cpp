#include "tests/support/respack_tool.h"

#include "tests/support/test_support.h"

namespace zet::test {

std::string packWithRespack(const std::vector<PackedEntry>& entries) {
  TempDir dir;
  std::string command = shellQuote(toolPath("respack")) + " create " + shellQuote(dir.file("out.pkg"));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string file = dir.file("entry" + std::to_string(i));
    writeHostFile(file, entries[i].bytes);
    command += (entries[i].lzma ? " --lzma " : " --stored ") + shellQuote(entries[i].name + "=" + file);
  }
  int status = -1;
  runCommand(command + " >/dev/null 2>&1", &status);
  return status == 0 ? readHostFile(dir.file("out.pkg")) : std::string();
}

}  // namespace zet::test

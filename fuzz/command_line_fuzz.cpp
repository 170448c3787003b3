// The installer's command line over arbitrary text: its keywords and
// values read into the options. The same bytes, cut at each NUL into
// program arguments, are joined into a command line the way the device
// hands one over; a line that can carry them splits back into the very
// same arguments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "fuzz/fuzz_device.h"
#include "wizard/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zet;
  fuzz::silenceLog();
  const std::string input(data, data + size);

  const CString line = core::fromUtf8(input);
  int position = 0;
  engine::InstallerOptions options;
  CString fullInstallerPath;
  wizard::parseOptions(line, position, options, fullInstallerPath);

  std::vector<std::string> arguments;
  for (std::size_t begin = 0; begin <= input.size();) {
    const std::size_t end = std::min(input.find('\0', begin), input.size());
    arguments.push_back(input.substr(begin, end - begin));
    begin = end + 1;
  }
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  CString joined;
  if (!wizard::joinArguments(static_cast<int>(pointers.size()), pointers.data(), joined)) return 0;
  position = 0;
  CString token;
  for (const std::string& argument : arguments) {
    if (!wizard::nextToken(joined, position, token) || token != core::fromUtf8(argument)) std::abort();
  }
  if (wizard::nextToken(joined, position, token)) std::abort();
  return 0;
}

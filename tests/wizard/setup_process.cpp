/*
 * Puts an installer on a temporary device and runs it as a separate process with DEVICE_ROOT
 * pointing at that device. runSetup() waits for the end and collects status, output and log, while
 * startSetup() returns at once with the process id. logLines() reduces a collected log to its
 * message texts.
 */
#include "tests/wizard/setup_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace zet::test {

void installSetup(const TempDevice& device, const std::string& name, const std::string& package) {
  const std::string path = device.host(name);
  // The installer is the setup program with the package appended directly to its bytes.
  writeHostFile(path, readHostFile(toolPath("setup")) + package);
  chmod(path.c_str(), 0755);
}

SetupRun runSetup(const TempDevice& device, const std::string& name, const std::vector<std::string>& arguments,
                  std::size_t fileSizeLimit) {
  // The limit is rounded down to whole blocks: 1300 bytes become 2 blocks, or 1024 bytes.
  std::string command = "cd " + shellQuote(device.root()) + " && ";
  // The limit counts blocks of 512 bytes; the signal it raises is ignored,
  // so that the write fails instead.
  if (fileSizeLimit > 0) command += "trap '' XFSZ; ulimit -f " + std::to_string(fileSizeLimit / 512) + "; ";
  command += "DEVICE_ROOT=" + shellQuote(device.root()) + " " + shellQuote(device.host(name));
  for (const std::string& argument : arguments) command += " " + shellQuote(argument);
  SetupRun run;
  run.output = runCommand(command + " 2>/dev/null", &run.status);

  namespace fs = std::filesystem;
  // Searches the whole device and keeps the ".log.txt" file written last, as logs of earlier runs
  // may still lie there. Without such a file the log stays empty.
  fs::path newest;
  fs::file_time_type newestTime;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(device.root())) {
    const std::string file = entry.path().filename().string();
    if (file.size() < 8 || file.compare(file.size() - 8, 8, ".log.txt") != 0) continue;
    if (newest.empty() || entry.last_write_time() > newestTime) {
      newest = entry.path();
      newestTime = entry.last_write_time();
    }
  }
  if (!newest.empty()) run.log = readHostFile(newest.string());
  return run;
}

// Returns the child's process id, or -1 when the fork fails; waiting for the child is left to the
// caller.
int startSetup(const TempDevice& device, const std::string& name, const std::vector<std::string>& arguments) {
  // Everything is made before the fork: the child only switches folder
  // and output and becomes the program.
  const std::string program = device.host(name);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables{"DEVICE_ROOT=" + device.root()};
  // An inherited DEVICE_ROOT is left out, so the program sees only this device's.
  for (char** variable = environ; *variable; ++variable) {
    if (std::string(*variable).rfind("DEVICE_ROOT=", 0) != 0) variables.push_back(*variable);
  }
  // Pointers are taken only once the list is complete, because growing it could move the strings.
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child != 0) return child;
  const int quiet = open("/dev/null", O_WRONLY);
  if (chdir(device.root().c_str()) != 0 || quiet < 0) _exit(127);
  dup2(quiet, STDOUT_FILENO);
  dup2(quiet, STDERR_FILENO);
  execve(program.c_str(), argv.data(), envp.data());
  // Reached only when execve() fails. _exit() ends the child without running the test process's
  // exit handlers or flushing its copied output buffers.
  _exit(127);
}

std::vector<std::string> logLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "T06:34:53.046Z ; 0000492f ; text"
    const auto mark = line.find(" ; ", line.find(" ; ") + 3);
    // Cuts after the second " ; ", so the example yields "text" and later separators stay in the
    // message. A line with fewer than two is kept whole.
    lines.push_back(mark == std::string::npos ? line : line.substr(mark + 3));
  }
  return lines;
}

}  // namespace zet::test

/*
 * Runs a Python HTTP server as a child process for as long as the object lives. The constructor
 * joins two pipes to the child's standard input and output, then takes the port from the first
 * line it prints. The input pipe stays open as a sign of life, and the child's log file is what
 * requests() reads back.
 */
#include "tests/support/http_test_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zet::test {
namespace {

constexpr int kStartTimeout = 30000;  // milliseconds; a cold interpreter can be slow

// The timeout holds for each byte, not for the line. A closed pipe ends the loop too, so a child
// that dies early gives an empty or partial line.
std::string readFirstLine(int fd) {
  std::string line;
  char c = 0;
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, kStartTimeout) == 1 && read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace

HttpTestServer::HttpTestServer(const std::string& root, Mode mode) {
  int output[2];
  int input[2];
  if (pipe(output) != 0) throw std::runtime_error("no pipe for the test server");
  if (pipe(input) != 0) {
    close(output[0]);
    close(output[1]);
    throw std::runtime_error("no pipe for the test server");
  }
  const std::string script = testDataPath("http_test_server.py");
  const std::string log = logDir_.file("requests.log");
  std::vector<std::string> args = {"python3", script, "--root", root, "--log", log};
  if (mode == Mode::proxy) args.push_back("--proxy");
  std::vector<char*> argv;
  // The pointers reach into the strings of args, which must stay unchanged until the spawn.
  for (auto& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  // If the child kept this write end of its own input, it would not see the end of file when the
  // parent closes its copy.
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  // With the parent's copy gone, the child's exit ends the read below at once.
  close(output[1]);
  input_ = input[1];
  if (spawned != 0) {
    pid_ = -1;
    close(output[0]);
    close(input_);
    throw std::runtime_error("cannot start python3 for the test server");
  }
  const std::string line = readFirstLine(output[0]);
  close(output[0]);
  // atoi gives 0 for an empty or non-numeric line, which counts as a failed start.
  port_ = static_cast<uint16_t>(std::atoi(line.c_str()));
  if (port_ == 0) {
    // A constructor that throws gets no destructor call, so the child is stopped and reaped here.
    shutDown();
    throw std::runtime_error("the test server did not start");
  }
}

HttpTestServer::~HttpTestServer() { shutDown(); }

void HttpTestServer::shutDown() {
  if (input_ >= 0) close(input_);
  input_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

std::string HttpTestServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> HttpTestServer::requests() const {
  std::vector<std::string> lines;
  std::istringstream log(readHostFile(logDir_.file("requests.log")));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

}  // namespace zet::test

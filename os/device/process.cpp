/*
 * Starts host programs in the place of device programs and lets callers wait for them, read their
 * exit codes and kill them through handles. createProcess resolves the device path, picks the host
 * file, spawns it and wraps the process id in a Child, which the process and thread handles share
 * and the later calls work on. A process can also give its children a handle to itself: the handle
 * is recorded, written into the child's environment, and looked up there when the child waits on a
 * value its own table does not know. Such a process cannot be reaped by the waiter, so it is
 * polled instead.
 */
#include "os/device/process.h"

#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <thread>

#include "os/device/device_path.h"
#include "os/device/device_root.h"
#include "os/device/device_text.h"
#include "os/device/handle_table.h"
#include "os/last_error.h"

extern char** environ;

namespace zet::os {
namespace {

constexpr char16_t kInstallerName[] = u"setup.exe";
constexpr char16_t kSystemFolder[] = u"\\Windows\\";

// One child; its process and thread handles share it. The last one to go
// reaps a child that still runs, so that no zombie is left behind.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The wait runs in a detached thread so that closing the last handle does not block until the
    // child ends. The process id is copied because this object is gone by then.
    if (!ended_) std::thread([pid = pid_] { waitpid(pid, nullptr, 0); }).detach();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // True once the child has ended; with `block` waits for it.
  bool poll(bool block) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A child can be reaped once; after that its id may belong to another process, so the result
    // is remembered and waitpid is not called again.
    if (ended_) return true;
    int status = 0;
    pid_t done;
    do {
      done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    // With WNOHANG a child still running gives 0, which is not its id.
    if (done != pid_) return false;
    ended_ = true;
    // A child killed by terminate keeps the code given there. Otherwise an exit with 3 gives 3,
    // and a death by signal 11 gives 139.
    if (!terminated_) exitCode_ = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                                                    : 128 + static_cast<uint32_t>(WTERMSIG(status));
    return true;
  }
  uint32_t exitCode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return exitCode_;
  }
  bool terminate(uint32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Until the child is reaped its id cannot be reused, so the test of `ended_` keeps the signal
    // from reaching a stranger.
    if (ended_ || kill(pid_, SIGKILL) != 0) return false;
    // `ended_` stays false here: the child counts as running until a later poll reaps it.
    terminated_ = true;
    exitCode_ = code;
    return true;
  }

 private:
  std::mutex mutex_;
  pid_t pid_;
  bool ended_ = false;
  bool terminated_ = false;
  uint32_t exitCode_ = STILL_ACTIVE;
};

class ProcessHandle : public HandleObject {
 public:
  explicit ProcessHandle(std::shared_ptr<Child> child) : child(std::move(child)) {}
  std::shared_ptr<Child> child;
};

class ThreadHandle : public HandleObject {
 public:
  explicit ThreadHandle(std::shared_ptr<Child> child) : child(std::move(child)) {}
  std::shared_ptr<Child> child;
};

// The calling process, as a handle its children inherit.
class OwnProcessHandle : public HandleObject {};

// The inheritable handles of this process and, through the environment,
// the ones its parent handed down: handle value to process id.
constexpr char kInheritedVariable[] = "DEVICE_INHERITED_PROCESSES";

struct InheritedHandles {
  std::mutex mutex;
  std::map<Handle, pid_t> own;
};

InheritedHandles& inheritedHandles() {
  static InheritedHandles handles;
  return handles;
}

// Gives the list as text, such as "12:3456,16:3456" for two handles of process 3456; empty when
// none is open.
std::string inheritedVariable() {
  InheritedHandles& handles = inheritedHandles();
  std::lock_guard<std::mutex> lock(handles.mutex);
  std::string value;
  for (auto it = handles.own.begin(); it != handles.own.end();) {
    // A handle closed since is not handed down.
    if (!findHandleOf<OwnProcessHandle>(it->first)) {
      // erase returns the next entry, which is why the loop header does not advance the iterator.
      it = handles.own.erase(it);
      continue;
    }
    if (!value.empty()) value += ',';
    value += std::to_string(it->first) + ":" + std::to_string(it->second);
    ++it;
  }
  return value;
}

// The process a handle inherited from the parent stands for; 0 for none.
pid_t inheritedProcess(Handle handle) {
  const char* value = getenv(kInheritedVariable);
  if (!value) return 0;
  const std::string text(value);
  std::size_t at = 0;
  // Looking for 16 in "12:3456,16:3456", the first item does not match, `at` moves past the comma,
  // and the second gives 3456. An item without a colon is passed over.
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const std::size_t colon = item.find(':');
    if (colon != std::string::npos && std::atol(item.substr(0, colon).c_str()) == handle) {
      return static_cast<pid_t>(std::atol(item.substr(colon + 1).c_str()));
    }
    at = end + 1;
  }
  return 0;
}

// A process that is not this one's child has ended once it is gone or only
// waits to be reaped.
bool foreignProcessEnded(pid_t pid) {
  // Signal 0 sends nothing and just tests for the process. A failure other than ESRCH, such as
  // EPERM, means that it exists.
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!file) return true;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  // The line reads "id (name) state ...", and the name may itself hold spaces and brackets, so the
  // last bracket is the one to search for. In "3456 (a) b) Z 1" the letter two places after it is
  // Z, a process waiting to be reaped; X is a dead one.
  const char* close = read ? std::strrchr(line, ')') : nullptr;
  return close && (close[2] == 'Z' || close[2] == 'X');
}

// The host program run for the installer; an empty path stands for this process's own executable.
struct InstallerProgram {
  std::mutex mutex;
  std::string path;
};

InstallerProgram& installerProgram() {
  static InstallerProgram program;
  return program;
}

std::string installerProgramPath() {
  std::lock_guard<std::mutex> lock(installerProgram().mutex);
  if (!installerProgram().path.empty()) return installerProgram().path;
  char buffer[PATH_MAX];
  return realpath("/proc/self/exe", buffer) ? std::string(buffer) : std::string();
}

bool fail(uint32_t error) {
  setLastError(error);
  return false;
}

// Looks at the part after the last slash of either kind, ignoring case, so "\Temp\Setup.EXE"
// matches whatever its folder.
bool isInstaller(const std::u16string& devicePath) {
  std::size_t slash = devicePath.find_last_of(u"\\/");
  std::u16string_view name = std::u16string_view(devicePath).substr(slash == std::u16string::npos ? 0 : slash + 1);
  return sameNameNoCase(name, kInstallerName);
}

// The device runs any program file named ".exe", whoever wrote it; a host
// program (an ELF binary or a "#!" script) that arrived without its run
// bit, as a download does, is given it.
bool becomesRunnable(const std::u16string& devicePath, const std::string& hostPath) {
  // The length is tested first because the subtraction would wrap round for a shorter path.
  if (devicePath.size() < 4 || !sameNameNoCase(std::u16string_view(devicePath).substr(devicePath.size() - 4), u".exe")) {
    return false;
  }
  char magic[4] = {};
  FILE* file = std::fopen(hostPath.c_str(), "rb");
  if (!file) return false;
  const std::size_t read = std::fread(magic, 1, sizeof magic, file);
  std::fclose(file);
  // The literal is split because "\x7fE" would be read as one longer hex escape, E being a hex
  // digit.
  const bool elf = read == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
  const bool script = read >= 2 && magic[0] == '#' && magic[1] == '!';
  const bool program = elf || script;
  struct stat status;
  // Adds the owner's run bit and keeps the other mode bits. createProcess gets here just for files
  // with no run bit at all.
  return program && stat(hostPath.c_str(), &status) == 0 && chmod(hostPath.c_str(), status.st_mode | S_IXUSR) == 0;
}

// Takes either kind of handle, so waiting on the thread handle waits for the whole process. Null
// for any other object, this process's handle to itself included.
std::shared_ptr<Child> childOf(Handle handle) {
  auto object = findHandle(handle);
  if (auto process = std::dynamic_pointer_cast<ProcessHandle>(object)) return process->child;
  if (auto thread = std::dynamic_pointer_cast<ThreadHandle>(object)) return thread->child;
  return nullptr;
}

// The environment of the child: ours, with the device's two variables set.
std::vector<std::string> childEnvironment(const std::u16string& devicePath) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    // These are left out of the copy so that the values added below do not stand beside old ones.
    // The list this process got from its own parent is dropped too: a child is told of this
    // process's handles and not of its grandparent's.
    if (std::strncmp(*entry, "DEVICE_ROOT=", 12) == 0 || std::strncmp(*entry, "DEVICE_MODULE_PATH=", 19) == 0 ||
        std::strncmp(*entry, kInheritedVariable, sizeof kInheritedVariable - 1) == 0) {
      continue;
    }
    variables.emplace_back(*entry);
  }
  variables.push_back("DEVICE_ROOT=" + deviceRootFolder());
  variables.push_back("DEVICE_MODULE_PATH=" + utf8FromWide(devicePath));
  const std::string inherited = inheritedVariable();
  if (!inherited.empty()) variables.push_back(std::string(kInheritedVariable) + "=" + inherited);
  return variables;
}

// The pointers lead into `texts`, which must stay alive and unchanged until the spawn has
// returned. The null at the end is what posix_spawn needs to find the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// Splits at blanks outside quotes: the line a "b c" d\"e gives the three words a, b c and d"e. A
// quote left open runs to the end of the line; a null or blank line gives no words.
std::vector<std::u16string> splitCommandLine(const char16_t* commandLine) {
  std::vector<std::u16string> words;
  if (!commandLine) return words;
  const char16_t* p = commandLine;
  while (true) {
    while (*p == u' ' || *p == u'\t') ++p;
    if (!*p) return words;
    std::u16string word;
    bool quoted = false;
    for (; *p && (quoted || (*p != u' ' && *p != u'\t')); ++p) {
      if (*p == u'\\') {
        // Backslashes are literal unless a quote follows: then each pair
        // gives one, and an odd one out makes the quote literal.
        std::size_t slashes = 0;
        while (p[slashes] == u'\\') ++slashes;
        if (p[slashes] != u'"') {
          word.append(slashes, u'\\');
          // One less than the run, because the loop header steps over the last backslash. So
          // C:\dir keeps its backslash as it is.
          p += slashes - 1;
        } else if (slashes % 2) {
          word.append(slashes / 2, u'\\');
          word.push_back(u'"');
          // Leaves `p` on the literal quote, which the loop header then skips, so that it neither
          // opens nor closes a quoted part.
          p += slashes;
        } else {
          word.append(slashes / 2, u'\\');
          p += slashes - 1;  // the quote is read next
        }
      } else if (*p == u'"') {
        // Inside quotes a doubled quote stands for one and the quoted part goes on: "a""b" gives
        // a"b.
        if (quoted && p[1] == u'"') {
          word.push_back(u'"');
          ++p;
        } else {
          quoted = !quoted;
        }
      } else {
        word.push_back(*p);
      }
    }
    // Added even when empty, so that "" on the command line is passed on as an empty argument.
    words.push_back(word);
  }
}

Handle duplicateCurrentProcessHandle() {
  const Handle handle = addHandle(std::make_shared<OwnProcessHandle>());
  if (handle == INVALID_HANDLE_VALUE) return handle;
  InheritedHandles& handles = inheritedHandles();
  std::lock_guard<std::mutex> lock(handles.mutex);
  // Recorded by handle value, since that number is what a child will be given and will wait on.
  // The entry goes when a later spawn finds the handle closed.
  handles.own[handle] = getpid();
  return handle;
}

void setInstallerProgram(const std::string& hostPath) {
  std::lock_guard<std::mutex> lock(installerProgram().mutex);
  installerProgram().path = hostPath;
}

bool createProcess(const char16_t* application, const char16_t* commandLine, uint32_t,
                   ProcessInformation* information) {
  std::vector<std::u16string> arguments = splitCommandLine(commandLine);
  // When an application is named, all words of the command line are arguments. Otherwise the first
  // word is the program and is taken off the list, so that it is not passed twice.
  std::u16string program = application && *application ? std::u16string(application) : std::u16string();
  if (program.empty()) {
    if (arguments.empty()) return fail(ERROR_INVALID_PARAMETER);
    program = arguments.front();
    arguments.erase(arguments.begin());
  }
  // A bare name is looked for in the system folder alone: "tool.exe" becomes "\Windows\tool.exe".
  if (program.find_first_of(u"\\/") == std::u16string::npos) program = kSystemFolder + program;

  ResolvedPath target;
  if (!resolveDevicePath(program.c_str(), target)) return false;
  std::string hostProgram;
  // Tested before existence, so a path ending in the installer's name starts the installer program
  // even when the device has no such file.
  if (isInstaller(program)) {
    hostProgram = installerProgramPath();
  } else if (!target.exists) {
    return fail(ERROR_FILE_NOT_FOUND);
  } else if (S_ISREG(target.status.st_mode) &&
             ((target.status.st_mode & 0111) || becomesRunnable(program, target.host))) {
    hostProgram = target.host;
  } else {
    return fail(ERROR_BAD_EXE_FORMAT);
  }

  std::vector<std::string> argv{hostProgram};
  for (const auto& argument : arguments) argv.push_back(utf8FromWide(argument));
  // The child sees itself as the file system spells its name.
  CString modulePath = target.exists ? devicePathOfHost(target.host) : CString();
  // A path with no file behind it, as the installer's may be, has no spelling on disk, so the
  // resolved device path is used.
  std::vector<std::string> environment = childEnvironment(modulePath.IsEmpty() ? target.devicePath : modulePath.str());
  std::vector<char*> argvPointers = pointersTo(argv);
  std::vector<char*> environmentPointers = pointersTo(environment);
  pid_t pid = 0;
  int error = posix_spawn(&pid, hostProgram.c_str(), nullptr, nullptr, argvPointers.data(), environmentPointers.data());
  // posix_spawn returns its error instead of setting errno. A file the host cannot or may not
  // execute is reported as a bad program.
  if (error != 0) return fail(error == ENOEXEC || error == EACCES ? ERROR_BAD_EXE_FORMAT : errorFromErrno(error));

  auto child = std::make_shared<Child>(pid);
  Handle process = addHandle(std::make_shared<ProcessHandle>(child));
  Handle thread = addHandle(std::make_shared<ThreadHandle>(child));
  if (information) {
    information->process = process;
    information->thread = thread;
    information->processId = static_cast<uint32_t>(pid);
    information->threadId = static_cast<uint32_t>(pid);
  } else {
    // With nobody to take the handles they are closed at once; the child runs on, and the
    // destructor of Child sees to its reaping.
    closeHandle(process);
    closeHandle(thread);
  }
  setLastError(ERROR_SUCCESS);
  return true;
}

// The parent's handle of itself, inherited: this process cannot reap it,
// so its end is watched for.
static uint32_t waitForInheritedProcess(pid_t pid, uint32_t milliseconds) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (!foreignProcessEnded(pid)) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still add up: from 1.9 s to 2.1 s it is 1000 - 800 =
    // 200 ms.
    int64_t elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (milliseconds != INFINITE && elapsed >= milliseconds) {
      setLastError(ERROR_SUCCESS);
      return WAIT_TIMEOUT;
    }
    timespec step{0, 20 * 1000000};
    nanosleep(&step, nullptr);
  }
  setLastError(ERROR_SUCCESS);
  return WAIT_OBJECT_0;
}

uint32_t waitForSingleObject(Handle handle, uint32_t milliseconds) {
  auto child = childOf(handle);
  if (!child) {
    // The inherited list is asked only when this process's own table does not know the value,
    // because the two number their handles independently and may share a value. A known handle of
    // another kind is an error.
    if (!findHandle(handle)) {
      if (const pid_t parent = inheritedProcess(handle)) return waitForInheritedProcess(parent, milliseconds);
    }
    setLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (milliseconds == INFINITE) {
    child->poll(true);
    setLastError(ERROR_SUCCESS);
    return WAIT_OBJECT_0;
  }
  // The child runs in real time, so its wait does too.
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  // The pauses go 1, 2, 4, 8, 16 and then 20 ms: a short-lived child is noticed quickly, and a
  // long one costs few wake-ups.
  long pause = 1;
  while (!child->poll(false)) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= milliseconds) {
      setLastError(ERROR_SUCCESS);
      return WAIT_TIMEOUT;
    }
    // Cut to the time left, which is at least 1 ms here. A wait of 0 ms polls once and returns
    // WAIT_TIMEOUT without sleeping.
    long wait = std::min<long>(pause, static_cast<long>(milliseconds - elapsed));
    timespec step{wait / 1000, (wait % 1000) * 1000000};
    nanosleep(&step, nullptr);
    pause = std::min<long>(pause * 2, 20);
  }
  setLastError(ERROR_SUCCESS);
  return WAIT_OBJECT_0;
}

bool getExitCodeProcess(Handle process, uint32_t* exitCode) {
  auto object = findHandleOf<ProcessHandle>(process);
  // A bad handle is reported before a null `exitCode`. The poll that follows also reaps a child
  // that has ended; until then the answer is STILL_ACTIVE, even after terminateProcess.
  if (!object || !exitCode) return fail(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  *exitCode = object->child->poll(false) ? object->child->exitCode() : STILL_ACTIVE;
  setLastError(ERROR_SUCCESS);
  return true;
}

bool terminateProcess(Handle process, uint32_t exitCode) {
  auto object = findHandleOf<ProcessHandle>(process);
  if (!object) return fail(ERROR_INVALID_HANDLE);
  // Refused when the child was already found to have ended or the signal could not be sent.
  // Success does not mean the child is gone: a caller that needs that waits on the handle.
  if (!object->child->terminate(exitCode)) return fail(ERROR_ACCESS_DENIED);
  setLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace zet::os

/*
 * Tests the crash handler from outside, because a handled fault ends the process it happens in. A
 * test starts this same program again with a scenario name in its environment; the disabled child
 * test then installs the handler and causes that fault. CrashChild owns the fresh device folder
 * such a run works on. A dump has to be provided before the run, and the log and report folders
 * are read once it has ended. The parent judges the handler by the exit status, the order of the
 * log lines and the files left behind.
 */
#include "core/crash_handler.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ini_file.h"
#include "core/logger.h"
#include "core/thread_setup.h"
#include "os/device/clock.h"
#include "os/device/device_root.h"
#include "tests/core/runtime_test_support.h"

namespace {

using namespace zet::core;
using zet::test::readHostFile;
using zet::test::shellQuote;
using zet::test::hostExists;
using zet::test::TempDevice;

volatile int recursionLimit = -1;  // never reached: the stack runs out first

// Each level takes at least the 1 KB frame. The volatile array and the addition after the call
// keep the compiler from turning the recursion into a loop, which would never use up the stack.
int recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == recursionLimit) return 0;
  return recurse(depth + 1) + frame[0];
}

// Writing through a pointer to volatile keeps the compiler from dropping the store, and the fault
// with it.
void dereferenceNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

// The faults, each in a process of its own: this test program started by
// the tests below as "\Program Files\App\setup.exe", with its log and its
// reports in that folder.
TEST(CrashHandler, DISABLED_Child) {
  // Without the variable no scenario matches, and the test runs on to the failure at its end.
  const char* scenarioVariable = std::getenv("ZET_CRASH_CHILD");
  std::string scenario = scenarioVariable ? scenarioVariable : "";
  holdLogLinesAtStart();
  ASSERT_TRUE(startLog(nullptr));
  installCrashHandler();
  // The report's wait for the device dump takes no real time, except where
  // a second fault has to meet a report in progress.
  zet::os::FileTime now;
  zet::os::getSystemTimeAsFileTime(&now);
  // Static, because the device clock is set by address and threads of the child may still use it
  // after this function is left.
  static zet::os::ManualClock clock(now.value());
  if (scenario != "second") zet::os::setDeviceClock(&clock);

  // The fault ends the whole process, so the join is not expected to return. If it does, control
  // reaches the failure at the end of the test.
  if (scenario == "null") startGuardedThread(dereferenceNull).join();
  if (scenario == "stack") startGuardedThread([] { recurse(0); }).join();
  if (scenario == "divide") {
    startGuardedThread([] {
      volatile int dividend = 7, zero = 0;
      volatile int quotient = dividend / zero;
      (void)quotient;
    }).join();
  }
  if (scenario == "throw") startGuardedThread([] { throw std::runtime_error("broken"); }).join();
  if (scenario == "abort") {
    // The guard's file and line are made up; the parent looks for "main.cpp@12" to see that the
    // report names the guard around the fault.
    CrashGuard guard("main.cpp", 12);
    std::abort();
  }
  if (scenario == "second") {
    boost::thread first = startGuardedThread(dereferenceNull);
    std::string index = zet::os::deviceRootFolder() + "/Program Files/App/SupportInfo/Dumps/dumps.ini";
    // The index file is written early in a report, so its appearance tells the second thread that
    // the first one's report has begun. The real clock, kept for this scenario, holds that report
    // in its dump wait long enough for the second fault to fall into it.
    boost::thread second = startGuardedThread([index] {
      while (!hostExists(index)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      dereferenceNull();
    });
    first.join();
  }
  if (scenario == "filter") {
    // An exception guard that handles the fault itself goes on running.
    ExceptionInfo fault{kExceptionAccessViolation};
    // The same fault is passed twice with only the line and the last argument changed: the result
    // is 1 with 0 and 0 with 1. The differing lines let the parent find both reports in the log.
    EXPECT_EQ(crashExceptionFilter(&fault, "/src/dlg_base.cpp", 77, 0), 1);
    EXPECT_EQ(crashExceptionFilter(&fault, "/src/dlg_base.cpp", 78, 1), 0);
    ExceptionInfo floatStack{kExceptionFloatStackCheck};
    EXPECT_EQ(crashExceptionFilter(&floatStack, "/src/dlg_base.cpp", 79, 0), 0);
    EXPECT_EQ(crashExceptionFilter(nullptr, "/src/dlg_base.cpp", 80, 0), 0);
    // Leaving normally lets the child exit with 0 when the checks above held, which is what the
    // parent expects.
    return;
  }
  if (scenario == "join") {
    // The sleep is far longer than any bound on the join, so only the forced exit can end this
    // scenario quickly.
    boost::thread sleeper = startGuardedThread([] { boost::this_thread::sleep_for(boost::chrono::hours(1)); });
    joinThreadOrExit(sleeper, 2000, "Terminating test");
  }
  ADD_FAILURE() << "the scenario '" << scenario << "' did not end the process";
}

std::string self() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  EXPECT_GT(length, 0);
  // readlink writes no terminating zero, so one byte was held back for it. On failure the result
  // is an empty path.
  path[length > 0 ? length : 0] = 0;
  return path;
}

// One run of the child on a fresh device.
class CrashChild {
 public:
  // The folder has to exist before the child starts, since its log goes there.
  CrashChild() { EXPECT_EQ(system(("mkdir -p " + shellQuote(device.host("Program Files/App"))).c_str()), 0); }

  // Gives the device's dump call a dump to move into the report.
  void provideDump() {
    zet::test::provideDeviceDumps(device, u"\\Dumps");
    EXPECT_EQ(system(("mkdir -p " + shellQuote(device.host("Dumps"))).c_str()), 0);
    zet::test::writeHostFile(device.host("Dumps/setup.kdmp"), "dump");
  }

  // Runs the scenario to its end (killed after a minute if it hangs) and
  // gives its exit status.
  int run(const std::string& scenario) {
    // The variables are set for this one command only. The module path stands in single quotes so
    // that the shell leaves its backslashes alone; the scenario is not quoted and must be a plain
    // word. Standard error joins the output, which the tests print when a check fails.
    std::string command = "DEVICE_ROOT=" + shellQuote(device.root()) +
                          " DEVICE_MODULE_PATH='\\Program Files\\App\\setup.exe' ZET_CRASH_CHILD=" + scenario +
                          " timeout -s KILL 60 " + shellQuote(self()) +
                          " --gtest_also_run_disabled_tests --gtest_filter=CrashHandler.DISABLED_Child 2>&1";
    int status = -1;
    output = zet::test::runCommand(command, &status);
    return status;
  }

  // Runs the scenario under a tracer that passes every signal on, as a
  // system-call tracer does; gives its exit status (-1 when it did not
  // exit) and counts the breakpoint traps it stopped at.
  int runTraced(const std::string& scenario, int& breakpoints) {
    breakpoints = 0;
    // Everything the child needs is made before the fork.
    const std::string program = self();
    // This is the child's whole environment, not an addition to the parent's. No shell reads it,
    // so the module path needs no quotes.
    std::vector<std::string> environment = {"DEVICE_ROOT=" + device.root(),
                                            "DEVICE_MODULE_PATH=\\Program Files\\App\\setup.exe",
                                            "ZET_CRASH_CHILD=" + scenario};
    std::vector<char*> variables;
    // The pointers lead into the strings of `environment`, which must not change from here until
    // the exec.
    for (std::string& variable : environment) variables.push_back(variable.data());
    variables.push_back(nullptr);
    std::string showDisabled = "--gtest_also_run_disabled_tests";
    std::string filter = "--gtest_filter=CrashHandler.DISABLED_Child";
    char* arguments[] = {const_cast<char*>(program.c_str()), showDisabled.data(), filter.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
      // Makes the parent the tracer; the exec that follows then stops the child with a SIGTRAP
      // before the program runs.
      ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
      // A pending alarm survives the exec. It ends a hanging child by SIGALRM, which the loop
      // below returns as -1.
      alarm(60);
      execve(program.c_str(), arguments, variables.data());
      // Reached only when the exec failed. _exit skips the exit handlers and buffered output that
      // the fork copied from the parent.
      _exit(127);
    }
    for (;;) {
      int status = 0;
      if (waitpid(child, &status, 0) != child) return -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return -1;
      int signal = WSTOPSIG(status);
      // SI_TKILL marks a signal that a thread sent with tgkill, as raise does. A SIGTRAP with
      // another code is taken for the exec stop and not passed on, since its default action would
      // kill the child.
      siginfo_t info{};
      // The trap after exec is the kernel's own; a breakpoint is raised by the process.
      if (signal == SIGTRAP && ptrace(PTRACE_GETSIGINFO, child, nullptr, &info) == 0 && info.si_code != SI_TKILL) {
        signal = 0;
      } else if (signal == SIGTRAP) {
        ++breakpoints;
      }
      // The child stays stopped until this call. A signal of 0 resumes it without one; otherwise
      // the signal is delivered as if no tracer were there.
      ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
    }
  }

  // The lines of the run's log without their time and thread prefixes.
  std::vector<std::string> logLines(const std::string& relative = "Program Files/App/setup1.log.txt") const {
    std::string bytes = readHostFile(device.host(relative));
    // Matches a prefix such as "T12:34:56.789Z ; 0000ABCD ; ".
    static const std::regex prefix(R"(^T\d\d:\d\d:\d\d\.\d\d\dZ ; [0-9a-fA-F]{8} ; )");
    std::vector<std::string> lines;
    // Starts behind a UTF-8 byte order mark if there is one. Only lines closed by CR LF are taken,
    // so a last line cut off by the end of the process is left out.
    for (std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0, end;
         (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::string line = bytes.substr(start, end - start);
      std::smatch match;
      EXPECT_TRUE(std::regex_search(line, match, prefix)) << line;
      lines.push_back(match.suffix());
    }
    return lines;
  }

  std::string dumps(const std::string& relative) const {
    return device.host("Program Files/App/SupportInfo/Dumps/" + relative);
  }

  TempDevice device;
  std::string output;
};

// The index of the first line at or after `from` that matches, or -1.
int find(const std::vector<std::string>& lines, const std::string& pattern, int from = 0) {
  std::regex expression(pattern);
  // A `from` of -1, the result of a failed search, starts again at the first line. The pattern has
  // to match the whole line, not just a part of it.
  for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
    if (std::regex_match(lines[i], expression)) return i;
  return -1;
}

const char kCrashLine[] = R"(APPCRASH \(C0000005 in THR#[0-9A-F]+\) at thread_setup\.cpp@\d+)";
const char kEndLine[] = "APPCRASH: the process ends with code 0xBADEE000";

TEST(CrashHandler, FaultInAGuardedThreadIsReportedAndEndsTheProcess) {
  CrashChild child;
  child.provideDump();
  ASSERT_EQ(child.run("null"), kCrashExitStatus) << child.output;
  std::vector<std::string> lines = child.logLines();
  // The lines are searched in order, each search starting where the previous one matched, so the
  // three checks below also prove the sequence.
  int exception = find(lines, R"(EXCEPTION C0000005 - free Mem: 67108864 bytes, free VM: 25165824 bytes)");
  int crash = find(lines, kCrashLine, exception);
  int end = find(lines, kEndLine, crash);
  EXPECT_GE(exception, 0) << child.output;
  EXPECT_GT(crash, exception) << child.output;
  EXPECT_GT(end, crash) << child.output;
  // The log is closed properly although the process ends by force.
  EXPECT_EQ(lines.back(), "Logging finished");

  IniFile index;
  uint32_t encoding = 0;
  EXPECT_TRUE(index.load(u"\\Program Files\\App\\SupportInfo\\Dumps\\dumps.ini", encoding));
  // The first report on a fresh device takes folder 0. The default of -1 makes a missing entry
  // fail.
  EXPECT_EQ(index.getInt(u"Settings", u"LastDumpIndex", -1), 0);
  std::vector<std::string> copied = child.logLines("Program Files/App/SupportInfo/Dumps/0/setup1.log.txt");
  EXPECT_GE(find(copied, kCrashLine), 0) << "the copy holds the crash";
  EXPECT_EQ(readHostFile(child.dumps("0/setup.kdmp")), "dump");
  // The dump is moved, not copied.
  EXPECT_FALSE(hostExists(child.device.host("Dumps/setup.kdmp")));
}

TEST(CrashHandler, EachKindOfFaultIsReportedWithItsCode) {
  struct Case {
    const char* scenario;
    std::vector<std::string> lines;  // in this order
  };
  // The codes are the Windows ones: C00000FD for a stack overflow, C0000094 for an integer
  // division by zero, E06D7363 for a C++ exception and 40000015 for an abort. The location is that
  // of the guard which caught the fault, hence main.cpp for the abort alone.
  const Case cases[] = {
      {"stack",
       {"EXCEPTION C00000FD - .*", R"(STACKOVERFLOW at thread_setup\.cpp@\d+)",
        R"(APPCRASH \(C00000FD in THR#[0-9A-F]+\) at thread_setup\.cpp@\d+)"}},
      {"divide", {"EXCEPTION C0000094 - .*", R"(APPCRASH \(C0000094 in THR#[0-9A-F]+\) at thread_setup\.cpp@\d+)"}},
      {"throw",
       {"Unhandled exception in thread: broken", "EXCEPTION E06D7363 - .*",
        R"(APPCRASH \(E06D7363 in THR#[0-9A-F]+\) at thread_setup\.cpp@\d+)"}},
      {"abort", {"EXCEPTION 40000015 - .*", R"(APPCRASH \(40000015 in THR#[0-9A-F]+\) at main\.cpp@12)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    // A new device for each case, so the report is the first one there and lands in folder 0.
    CrashChild child;
    ASSERT_EQ(child.run(c.scenario), kCrashExitStatus) << child.output;
    std::vector<std::string> lines = child.logLines();
    int at = 0;
    for (const std::string& pattern : c.lines) {
      at = find(lines, pattern, at);
      EXPECT_GE(at, 0) << pattern << "\n" << child.output;
    }
    EXPECT_GE(find(lines, kEndLine, at), 0) << child.output;
    EXPECT_TRUE(hostExists(child.dumps("0")));
  }
}

TEST(CrashHandler, FilterReportsAndLetsTheGuardGoOn) {
  CrashChild child;
  ASSERT_EQ(child.run("filter"), 0) << child.output;
  std::vector<std::string> lines = child.logLines();
  int at = 0;
  for (const char* pattern : {"EXCEPTION C0000005 - .*", R"(APPCRASH \(C0000005 in THR#[0-9A-F]+\) at dlg_base\.cpp@77)",
                              R"(APPCRASH \(C0000005 in THR#[0-9A-F]+\) at dlg_base\.cpp@78)",
                              "EXCEPTION C0000092 - .*", R"(STACKOVERFLOW at dlg_base\.cpp@79)",
                              R"(APPCRASH \(C0000092 in THR#[0-9A-F]+\) at dlg_base\.cpp@79)",
                              "EXCEPTION 0 - .*", "Logging finished"}) {
    at = find(lines, pattern, at);
    EXPECT_GE(at, 0) << pattern << "\n" << child.output;
  }
  EXPECT_EQ(find(lines, R"(APPCRASH \(0 in.*)"), -1) << "no report without an exception";
  EXPECT_EQ(find(lines, kEndLine), -1) << "the process went on";
  // Three reports for four calls: the call without an exception logs its code as 0 but writes no
  // report.
  for (const char* folder : {"0", "1", "2"}) EXPECT_TRUE(hostExists(child.dumps(folder))) << folder;
}

// A debugger attached when a guard catches a fault stops there once for
// each call; the trap passed on to the process does no harm.
TEST(CrashHandler, FilterStopsInAnAttachedDebugger) {
  CrashChild child;
  int breakpoints = 0;
  ASSERT_EQ(child.runTraced("filter", breakpoints), 0);
  // One stop for each of the scenario's four filter calls, the one without an exception included.
  EXPECT_EQ(breakpoints, 4);
  EXPECT_GE(find(child.logLines(), R"(APPCRASH \(C0000005 in THR#[0-9A-F]+\) at dlg_base\.cpp@77)"), 0);
}

TEST(CrashHandler, SecondFaultDuringTheReportEndsTheProcessAtOnce) {
  CrashChild child;
  child.provideDump();
  ASSERT_EQ(child.run("second"), kCrashExitStatus) << child.output;
  std::vector<std::string> lines = child.logLines();
  int crash = find(lines, kCrashLine);
  EXPECT_GE(crash, 0) << child.output;
  EXPECT_GT(find(lines, R"(APPCRASH: fault during a crash report \(C0000005\); the process ends with code 0xBADEE000)",
                 crash),
            crash)
      << child.output;
  EXPECT_EQ(find(lines, kEndLine), -1) << "the report did not finish";
  // The first report was cut off in its wait for the device dump, before it could move the file.
  EXPECT_TRUE(hostExists(child.device.host("Dumps/setup.kdmp")));
}

TEST(CrashHandler, BoundedJoinWaitsAtLeastFiveSecondsThenEndsTheProcess) {
  CrashChild child;
  auto start = std::chrono::steady_clock::now();
  // The exit status alone proves little, as a failed test run also returns 1; the time and the log
  // line below show that the join ended the process.
  EXPECT_EQ(child.run("join"), 1) << child.output;
  // The child asked for 2000 ms, which is raised to 5000. The time is real, although the child's
  // device clock is a manual one.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
  EXPECT_GE(find(child.logLines(), "Terminating test: the thread did not end within 5000 ms; the process ends"), 0)
      << child.output;
}

}  // namespace

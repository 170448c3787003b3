// Custom actions of an installer as the device runs them: "setup
// silent_mode" on a temporary device with a program action and a script
// action that bring files of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scripting/lua_script_host.h"
#include "tests/support/device_programs.h"
#include "tests/support/test_support.h"
#include "tests/wizard/product_installer.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldlog.exe";

// Writes its arguments, the files beside it and whether the feature's file
// is installed yet; aside first, so that the test never reads it half-written.
constexpr char kRecorder[] =
    "#!/bin/sh\n"
    "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
    "{ for a in \"$@\"; do echo \"arg:$a\"; done\n"
    "  ls \"$here\"\n"
    "  test -f \"$DEVICE_ROOT/Program Files/Field Log/log.txt\" && echo installed\n"
    "} > \"$DEVICE_ROOT/record.tmp\"\n"
    "mv \"$DEVICE_ROOT/record.tmp\" \"$DEVICE_ROOT/record.txt\"\n"
    "exit 3\n";

// Copies the file it brought, found in the folder the installer names, to
// the device root after that folder. The definition keeps it on one line.
constexpr char kReader[] =
    "function exec()\n"
    "  local folder = TI_GetCustomActionExecFolder()\n"
    "  local from = assert(io.open(folder .. '\\\\data\\\\hello.txt'))\n"
    "  local text = from:read('a')\n"
    "  from:close()\n"
    "  local to = assert(io.open('\\\\reader.txt', 'w'))\n"
    "  to:write(folder, ':', text)\n"
    "  to:close()\n"
    "end\n";

std::string escapedXml(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '<') escaped += "&lt;";
    else if (c == '>') escaped += "&gt;";
    else if (c == '&') escaped += "&amp;";
    else if (c == '"') escaped += "&quot;";
    else if (c == '\n') escaped += ' ';
    else escaped += c;
  }
  return escaped;
}

std::string action(const std::string& name, const std::string& type, const std::string& command,
                   const std::string& param, const std::string& more = "ReqSpace=\"100\" PostInstallMode=\"DontShow\" "
                                                                    "PostInstallText=\"\"") {
  return "<CustomAction Name=\"" + name + "\" Prompt=\"\" FullInst=\"Yes\" Digest=\"\" Timestamp=\"0\" Version=\"\" "
         "ActionType=\"" + type + "\" InstallerType=\"Both\" StoreLocation=\"InsideInstaller\" ExecutionMask=\"15\" "
         "Command=\"" + escapedXml(command) + "\" Param=\"" + escapedXml(param) + "\" " + more + "/>\n";
}

// A script action without files that leaves "\<name>.txt" on the device.
std::string marker(const std::string& name, const std::string& postInstall = "PostInstallMode=\"DontShow\" "
                                                                             "PostInstallText=\"\"") {
  return action(name, "RunScript",
                "function exec() local f = assert(io.open('\\\\" + name + ".txt', 'w')) f:write('ran') f:close() end",
                "", "ReqSpace=\"0\" " + postInstall);
}

TEST(CustomActionProcess, ActionsRunAtTheirStepsWithTheirFiles) {
  TempDevice device;
  makeStandardFolders(device);
  TempDir work;
  writeFiles(work.file("program"), {{"log.txt", "log"}});
  writeFiles(work.file("extra"), {{"extra.txt", "extra"}});
  writeFiles(work.file("record"), {{"record.exe", kRecorder}, {"notes/readme.txt", "x"}});
  writeFiles(work.file("reader"), {{"data/hello.txt", "hello from the package"}});
  Product product;
  product.features = productFeature("Program") + productFeature("Extra", "Default");
  product.extra = "<CustomActions>\n" + action("Record", "LaunchExecutable", "<TARGETDIR>\\record.exe",
                                               "first \"two words\" <TARGETDIR>") +
                  action("Reader", "RunScript", kReader, "") +
                  "</CustomActions>\n<CustomActionsSequence>[INSTALL-BEGIN]Reader;[INSTALL-COPYFILES]Record;"
                  "</CustomActionsSequence>\n";
  product.entries = {{"Feature/Program", work.file("program")},
                     {"Feature/Extra", work.file("extra")},
                     {"CustomAction/Record", work.file("record")},
                     {"CustomAction/Reader", work.file("reader")}};
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product, device.host(kInstaller), message)) << message;

  SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  // The arguments as the definition gives them; the program sees the files
  // of its package, and runs after the feature's files were copied.
  EXPECT_EQ("arg:first\narg:two words\narg:<TARGETDIR>\nnotes\nrecord.exe\ninstalled\n",
            readHostFile(device.host("record.txt")));
  EXPECT_EQ("\\Temp\\Reader:hello from the package", readHostFile(device.host("reader.txt")));
  EXPECT_FALSE(fs::exists(device.host("Temp/Record")));
  EXPECT_FALSE(fs::exists(device.host("Temp/Reader")));
  const std::string log = run.log;
  EXPECT_NE(std::string::npos, log.find("Custom action Record executed")) << log;
  EXPECT_NE(std::string::npos, log.find("ended with exit code 3")) << log;
  EXPECT_NE(std::string::npos, log.find("Custom action Reader executed")) << log;
}

// The time limit of the scripts of setup runs started while it lives.
class ScriptTimeLimit {
 public:
  explicit ScriptTimeLimit(const char* ms) { setenv(scripting::kScriptTimeLimitVariable, ms, 1); }
  ~ScriptTimeLimit() { unsetenv(scripting::kScriptTimeLimitVariable); }
};

// An installer on the device whose one script action runs after the copy.
// It is made on the device unless a host path is given.
void makeScriptInstaller(const TempDevice& device, const std::string& name, const std::string& script,
                         const std::string& hostPath = std::string()) {
  TempDir work;
  writeFiles(work.file("program"), {{"log.txt", "log"}});
  writeFiles(work.file("action"), {{"note.txt", "note"}});
  Product product;
  product.features = productFeature("Program");
  product.extra = "<CustomActions>\n" + action(name, "RunScript", script, "") +
                  "</CustomActions>\n<CustomActionsSequence>[INSTALL-COPYFILES]" + name + ";</CustomActionsSequence>\n";
  product.entries = {{"Feature/Program", work.file("program")}, {"CustomAction/" + name, work.file("action")}};
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product, hostPath.empty() ? device.host(kInstaller) : hostPath, message))
      << message;
}

// The largest resident memory (KB) of the programs this test ran so far.
long peakOfPrograms() {
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

// The framed line of the log that holds the text, or nothing.
std::string framedLineWith(const std::string& log, const std::string& text) {
  for (const std::string& line : logLines(log)) {
    if (line.find(text) != std::string::npos && line.rfind("********** ", 0) == 0) return line;
  }
  return std::string();
}

// Scripts a careless or hostile author could ship: one that would hang the
// run, take all memory, load a crafted precompiled chunk (which Lua runs
// unchecked), reach the host's files, programs or the library's own
// functions, end the installer with os.exit, or wait for a device program
// that never ends. Each ends within the limit, its action failed with the
// reason in the log; nothing outside the device is touched, and the run
// goes on to install.
TEST(CustomActionProcess, ScriptsAreKeptWithinTimeMemoryAndTheDevice) {
  ScriptTimeLimit limit("1500");
  TempDir host;
  const std::string marker = host.file("touched");
  writeHostFile(host.file("mod.lua"), "local out = io.open('\\\\hostmod.txt', 'w') out:write('ran') out:close()");
  // A function whose one instruction, once dumped, reads a constant far
  // past the end of its table.
  const std::string crafted =
      "local edited = string.dump(function() local k = 'k' end, true)"
      ":gsub('\\2\\0\\0\\0\\1\\0\\0\\0', '\\2\\0\\0\\0\\1\\192\\255\\255', 1); ";
  // The library's own function inside a wrapper, where a debug library
  // would hand it out.
  const auto own = [](const std::string& name) {
    return "(debug.getupvalue and select(2, debug.getupvalue(" + name + ", 1)) or " + name + ")";
  };
  // Fills the script's memory to the last few bytes it can take: distinct
  // texts, each a block of its own, in slots made beforehand.
  const std::string fill =
      "hold = {} local size, n = 1 << 24, 0 for i = 1, 200000 do hold[i] = false end "
      "local function add() hold[n + 1] = size > 40 and ('x'):rep(size) or tostring(n) n = n + 1 end "
      "while size > 0 do if not pcall(add) then size = size // 2 end end ";
  struct Case {
    const char* name;
    std::string body;  // of exec()
    const char* reason;  // in the log; none for an outcome left open
    bool stopped;  // by the host rather than by an error of the script
    bool fails = true;  // the action fails
  };
  const Case cases[] = {
      {"Loop", "while true do end", "the script ran longer than 1500 ms", true},
      {"Grow", "local s = 'x' while true do s = s .. s end", "not enough memory: a script may use at most 256 MB",
       true},
      {"Host",
       "local ok, why = pcall(io.popen, 'touch " + marker + "') "
       "local out = assert(io.open('\\\\host.txt', 'w')) "
       "out:write(tostring(ok), '|', why, '|', tostring(os.execute('touch " + marker + "'))) out:close() "
       "io.popen('touch " + marker + "')",
       "'popen' not supported", false},
      {"Load", crafted + "assert(" + own("load") + "(edited, 'x', 'b'))()", "attempt to load a binary chunk", false},
      {"Require",
       crafted + "local out = assert(io.open('\\\\evil.lua', 'wb')) out:write(edited) out:close() "
                 "package.path = (os.getenv('DEVICE_ROOT') or '') .. '/?.lua' local fromHost = pcall(require, 'evil') "
                 "package.path = '\\\\?.lua' require('evil')",
       "error loading module 'evil' from file '\\evil.lua'", false},
      {"HostFile", "assert(" + own("io.open") + "('" + marker + "', 'w'))", "touched", false},
      {"HostModule", "package.path = '" + host.path() + "/?.lua' require('mod')", "module 'mod' not found", false},
      {"ExitTrue", "os.exit(true, true)", "the script called os.exit(true), which ends the script only", true},
      {"ExitCode", "os.exit(3)", "the script called os.exit(3), which ends the script only", true},
      {"FileFinalizer",
       "local files = getmetatable(io.stdout) if type(files) ~= 'table' then files = io.stdout.__index end "
       "files.__gc = function() while true do end end "
       "for i = 1, 100 do io.open('\\\\x.txt', 'w') end collectgarbage()",
       "attempt to index a nil value", false},
      {"TableFinalizer", own("setmetatable") + "({}, {__gc = function() while true do end end}) collectgarbage()",
       "'__gc' metamethods not supported", false},
      {"Handler", own("xpcall") + "(function() while true do end end, function() while true do end end)",
       "the script ran longer than 1500 ms", true},
      {"Backtrack", "string.find(('a'):rep(4000), ('.-'):rep(12) .. 'b')", "the script ran longer than 1500 ms",
       true},
      {"Program", "os.execute('\\\\Windows\\\\forever.exe')", "the script ran longer than 1500 ms", true},
      {"HalProgram", "HalOut.executeProcess('\\\\Windows\\\\forever.exe', '')", "the script ran longer than 1500 ms",
       true},
      // Whatever the host still needs of a full memory (the results, the
      // error, the entry's name) fails, if at all, as the script's own
      // memory error, never the installer.
      {"FullResults", "end exec = nil function execEx() " + fill + "return 1.5, 2.5", nullptr, false},
      {"FullError", fill + "error(1.23e-300)", "1.23e-300", false},
      {"FullChunk", "end " + fill + "function unused()", nullptr, false},
      // Loops inside the library's functions, where no instruction runs.
      {"Concat",
       "local text = getmetatable('') text.__index = string.lower text.__len = string.len "
       "table.concat('', '', 1, math.maxinteger)",
       "the script ran longer than 1500 ms", true},
      {"Sort",
       "local text = getmetatable('') text.__index = string.byte text.__newindex = rawequal text.__len = string.len "
       "table.sort(string.rep('x', 50000000))",
       "the script ran longer than 1500 ms", true},
      {"Gsub", "string.gsub(('a'):rep(100000), '', ('%0'):rep(1000000))", "the script ran longer than 1500 ms", true},
      {"Reader", "load(collectgarbage)", "the script ran longer than 1500 ms", true},
      // Texts the installer would keep, log or write whole.
      {"Variables", "local big = ('x'):rep(100000000) for i = 1, 11 do TI_SetVariableValue('V' .. i, big) end",
       "not enough memory: a script may use at most 256 MB", true},
      {"LogLine", "TI_LogMessage(('x'):rep(100000000))",
       "Script text cut: TI_LogMessage keeps 65536 of its 100000000 bytes", false, false},
      {"Box", "TI_MessageBox(('x'):rep(50000000))", "Script text cut: TI_MessageBox keeps 65536 of its 50000000 bytes",
       false, false},
      {"Registry",
       "assert(not HalOut.writeRegistryStringValue('HKEY_LOCAL_MACHINE', 'Software\\\\Big', 'DEFAULT', 'Text', "
       "('x'):rep(50000000)))",
       "Script text refused: writeRegistryStringValue takes at most 65536 bytes, not 50000000", false, false},
      // A pipe blocks the library's file functions until a writer comes.
      {"Pipe",
       "assert(not io.open('\\\\pipe')) assert(not pcall(io.lines, '\\\\pipe')) "
       "package.path = '\\\\?' require('pipe')",
       "module 'pipe' not found", false},
  };
  const long peakBefore = peakOfPrograms();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDevice device;
    makeStandardFolders(device);
    writeDeviceScript(device, "Windows/forever.exe",
                      "echo $$ > \"$DEVICE_ROOT/pid.tmp\"; mv \"$DEVICE_ROOT/pid.tmp\" \"$DEVICE_ROOT/pid\"; "
                      "exec sleep 600");
    ASSERT_EQ(0, mkfifo(device.host("pipe").c_str(), 0600));
    makeScriptInstaller(device, c.name, "function exec() " + c.body + " end");
    const SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
    EXPECT_EQ(0, run.status) << run.output << run.log;
    const std::string name(c.name);
    // A full memory may or may not leave the room the results need.
    if (c.reason && c.stopped) {
      EXPECT_NE(std::string::npos, framedLineWith(run.log, "Custom action " + name + " stopped: ").find(c.reason))
          << run.log;
    } else if (c.reason) {
      EXPECT_NE(std::string::npos, run.log.find(c.reason)) << run.log;
    }
    if (c.reason) EXPECT_EQ(c.fails, !framedLineWith(run.log, "Custom action " + name + " failed").empty()) << run.log;
    EXPECT_EQ(std::string::npos, run.log.find("Lua panic")) << run.log;
    // What the installer keeps of a script's texts is a line, not the text.
    EXPECT_LT(run.log.size(), 1u << 20);
    std::uintmax_t registry = 0;
    for (const auto& entry : fs::recursive_directory_iterator(device.host(".device"))) {
      if (entry.is_regular_file()) registry += entry.file_size();
    }
    EXPECT_LT(registry, 1u << 20);
    EXPECT_TRUE(fs::exists(device.host("Program Files/Field Log/log.txt")));
    EXPECT_FALSE(fs::exists(device.host("hostmod.txt")));
    if (fs::exists(device.host("pid"))) {
      EXPECT_NE(0, kill(std::stoi(readHostFile(device.host("pid"))), 0)) << "the program still runs";
    }
    if (name == "Host") {
      EXPECT_EQ("false|'popen' not supported|nil", readHostFile(device.host("host.txt")));
    }
  }
  EXPECT_FALSE(fs::exists(marker));
  // No run took much more than a script's cap: the installer keeps no
  // copies of what its scripts hand it. (The peak is of all the test's
  // programs: one of an earlier test in the same process may hide ours.)
  const long peak = peakOfPrograms();
  if (peak > peakBefore) EXPECT_LT(peak, (256 + 128) << 10);
}

// An installer run from a folder of the host, as its author runs it: its
// script reaches the device only. The host folder (its files, its modules)
// is neither read nor changed, and messages and the environment name no
// host path.
TEST(CustomActionProcess, ScriptsOfAnInstallerOnTheHostSeeOnlyTheDevice) {
  TempDevice device;
  makeStandardFolders(device);
  TempDir host;
  const std::string module = "local f = io.open('\\\\frommodule.txt', 'w') f:write('ran') f:close()";
  writeFiles(host.path(), {{"sub/keep.txt", "kept"}, {"mod.lua", module}, {"lua/mod.lua", module}});
  writeHostFile(device.host("mine.txt"), "mine");
  const std::string script =
      "function exec() "
      "local out = assert(io.open('\\\\result.txt', 'w')) "
      "local bad = assert(io.open('\\\\Temp\\\\bad.lua', 'w')) bad:write('x = = 1') bad:close() "
      "HalOut.deleteTree('\\\\.module\\\\sub') "
      "local refused = {io.open('\\\\.module\\\\sub\\\\keep.txt') == nil, "
      "io.open('\\\\.module\\\\new.txt', 'w') == nil, "
      "HalOut.copyFile('\\\\.module\\\\sub\\\\keep.txt', '\\\\copy.txt', false) == false, "
      "HalOut.moveFile('\\\\mine.txt', '\\\\.module\\\\mine.txt') == false, "
      "os.rename('\\\\mine.txt', '\\\\.module\\\\mine.txt') == nil, "
      "os.remove('\\\\.module\\\\sub\\\\keep.txt') == nil, "
      "HalOut.exists('\\\\.module\\\\sub') == false, "
      "not pcall(require, 'mod'), package.path == '', os.getenv('HOME') == nil} "
      "for _, ok in ipairs(refused) do out:write(ok and '+' or '-') end "
      "out:write('\\n', select(2, io.open('\\\\Temp\\\\missing.txt')), "
      "'\\n', select(2, pcall(io.lines, '\\\\Temp\\\\missing.txt')), "
      "'\\n', select(2, loadfile('\\\\Temp\\\\bad.lua'))) "
      "out:close() end";
  makeScriptInstaller(device, "Look", script, host.file(kInstaller));
  int status = -1;
  const std::string output = runCommand("cd " + shellQuote(device.root()) + " && DEVICE_ROOT=" +
                                            shellQuote(device.root()) + " " + shellQuote(host.file(kInstaller)) +
                                            " silent_mode 2>&1",
                                        &status);
  EXPECT_EQ(0, status) << output;
  EXPECT_NE(std::string::npos, output.find("Custom action Look executed")) << output;
  const std::string result = readHostFile(device.host("result.txt"));
  EXPECT_EQ(0u, result.find("++++++++++\n\\Temp\\missing.txt: No such file or directory\n")) << result;
  EXPECT_NE(std::string::npos, result.find("cannot open file '\\Temp\\missing.txt' (No such file or directory)\n"
                                           "\\Temp\\bad.lua:1: unexpected symbol near '='"))
      << result;
  EXPECT_EQ(std::string::npos, result.find(device.root())) << result;
  EXPECT_EQ("kept", readHostFile(host.file("sub/keep.txt")));
  EXPECT_EQ("mine", readHostFile(device.host("mine.txt")));
  for (const char* made : {"new.txt", "mine.txt"}) EXPECT_FALSE(fs::exists(host.file(made))) << made;
  EXPECT_FALSE(fs::exists(device.host("copy.txt")));
  EXPECT_FALSE(fs::exists(device.host("frommodule.txt")));
}

// The wizard's Cancel stops a script that would never end, in Lua, in a
// function of the library or waiting for a device program that never ends
// (which is ended too): the run ends cancelled, and the log says the script
// was stopped.
TEST(CustomActionProcess, TheWizardsCancelStopsAnEndlessScript) {
  // Short of the default, so that a cancel that stops nothing shows as the
  // wrong reason rather than a long wait.
  ScriptTimeLimit limit("60000");
  const char* const kEndless[] = {
      "local n = 0 while true do n = n + 1 end",
      "os.execute('\\\\Windows\\\\forever.exe')",
      // A loop inside one call of the library, where no instruction runs.
      "local text = getmetatable('') text.__index = string.lower text.__len = string.len "
      "table.concat('', '', 1, math.maxinteger)",
  };
  for (const char* endless : kEndless) {
    SCOPED_TRACE(endless);
    TempDevice device;
    makeStandardFolders(device);
    writeDeviceScript(device, "Windows/forever.exe",
                      "echo $$ > \"$DEVICE_ROOT/pid.tmp\"; mv \"$DEVICE_ROOT/pid.tmp\" \"$DEVICE_ROOT/pid\"; "
                      "exec sleep 600");
    makeScriptInstaller(device, "Endless",
                        std::string("function exec() TI_MessageBox('Counting forever') ") + endless + " end");
    useScreen(device, 240, 320);
    ScriptedWizard wizard;
    // The box of the script shows once the files are copied; Enter closes
    // it, and then the script runs on until Escape and Yes cancel the run
    // (a first installation goes without asking about a rollback).
    const SetupRun run = wizard.run(device, kInstaller, "endless-script",
                                    "key RETURN; key RETURN; key RETURN; key RETURN; wait 500;"
                                    " key ESCAPE; shot SHOTS/asked.png; key SPACE; ended; shot SHOTS/end.png;"
                                    " key RETURN");
    EXPECT_NE(std::string::npos, wizard.tree("asked.png").find("Are you sure you want to abort installation?"));
    EXPECT_NE(std::string::npos, wizard.control("end.png", 1006).find("Installation canceled"))
        << wizard.tree("end.png");
    EXPECT_NE(std::string::npos,
              framedLineWith(run.log, "Custom action Endless stopped: ")
                  .find("the script was stopped because its run was cancelled"))
        << run.log;
    EXPECT_NE(0, run.status);
    if (fs::exists(device.host("pid"))) {
      EXPECT_NE(0, kill(std::stoi(readHostFile(device.host("pid"))), 0)) << "the program still runs";
    }
  }
}

// A script the wizard runs for a page (a hook of the requirements or
// feature page, the device's requirement check on the requirements page, a
// feature's before the installation) that would not end: the wizard is still drawn, and Escape and Yes to its exit
// question stop the script and end the wizard, with nothing run after it
// (the end page's hook would leave "\post.txt"). Stopped by its time limit
// instead, the check fails the run, which goes on to the end page, and the
// log names the limit.
TEST(CustomActionProcess, TheWizardsExitStopsAScriptOfAPageMove) {
  const std::string loop = "function exec() while true do end end";
  const std::string post = "function exec() local f = io.open('\\\\post.txt', 'w') f:close() TI_MessageBox('Checked') end";
  struct Case {
    const char* name;
    const char* limitMs;
    const char* hook;   // where the endless action is bound, if anywhere
    const char* check;  // the requirement's check script
    bool onDevice;      // the device requires it too, not only a feature
    const char* steps;
    const char* stopped;  // the framed line of the log, and its reason
    const char* reason;
  };
  const char* const kLeave = "script; shot SHOTS/running.png; key ESCAPE; shot SHOTS/asked.png; key SPACE; closed";
  const char* const kCancelled = "the script was stopped because its run was cancelled";
  const Case cases[] = {
      {"requirements-exit", "600000", "PREREQ-EXIT", "", false, "key RETURN;", "Custom action Endless stopped: ",
       kCancelled},
      {"features-enter", "600000", "FEATSEL-ENTER", "", false, "key RETURN; key RETURN; key RETURN;",
       "Custom action Endless stopped: ", kCancelled},
      {"device-check", "600000", "", "function check(p) while true do end end", true, "",
       "Requirement check Scripted stopped: ", kCancelled},
      {"requirement-check", "600000", "", "function check(p) while true do end end", false,
       "key RETURN; key RETURN; key RETURN; key RETURN;", "Requirement check Scripted stopped: ", kCancelled},
      {"check-time-limit", "1500", "", "function check(p) while true do end end", false,
       "key RETURN; key RETURN; key RETURN; key RETURN; box; key RETURN; ready; shot SHOTS/end.png; key RETURN",
       "Requirement check Scripted stopped: ", "the script ran longer than 1500 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptTimeLimit limit(c.limitMs);
    TempDevice device;
    makeStandardFolders(device);
    useScreen(device, 240, 320);
    std::vector<HookAction> actions = {{"Told", "POST-ENTER", post}};
    if (*c.hook) actions.push_back({"Endless", c.hook, loop});
    std::vector<std::pair<std::string, std::string>> edits = {customActionsEdit(actions)};
    if (c.onDevice) {
      edits.push_back({"<Platform Type=\"Wm6\"/>",
                       "<Platform Type=\"Wm6\"><Requirements><Requirement name=\"Scripted\" param=\"Program\"/>"
                       "</Requirements></Platform>"});
    }
    ASSERT_TRUE(makeEditedSample(device.host(kInstaller), edits, c.check));
    const bool timed = std::string(c.limitMs) != "600000";
    ScriptedWizard wizard;
    const SetupRun run = wizard.run(device, kInstaller, std::string("page-move-script-") + c.name,
                                    std::string(c.steps) + (timed ? "" : kLeave));
    EXPECT_EQ(1, run.status) << run.output << run.log;
    EXPECT_EQ(std::string::npos, run.output.find("Error")) << run.output;
    EXPECT_NE(std::string::npos, framedLineWith(run.log, c.stopped).find(c.reason)) << run.log;
    EXPECT_FALSE(fs::exists(device.host(kSampleFolder)));
    if (timed) {
      EXPECT_TRUE(fs::exists(device.host("post.txt")));
      EXPECT_NE(std::string::npos, wizard.control("end.png", 1006).find("Installation failed")) << wizard.tree("end.png");
    } else {
      EXPECT_FALSE(fs::exists(device.host("post.txt"))) << run.log;
      EXPECT_NE(std::string::npos, wizard.control("running.png", 1006).find("visible=1")) << wizard.tree("running.png");
      EXPECT_NE(std::string::npos, wizard.tree("asked.png").find("Are you sure you want to exit"));
    }
  }
}

// The hooks of the runs without windows: the prerequisites page runs its
// hook on leaving even when the run only makes a configuration file, and
// the ticked post-installation action is the user's choice on the end
// page, which a silent run never takes.
TEST(CustomActionProcess, RunsWithoutWindowsRunThePrerequisiteHookButNoPostInstallationAction) {
  TempDevice device;
  makeStandardFolders(device);
  TempDir work;
  writeFiles(work.file("program"), {{"log.txt", "log"}});
  Product product;
  product.features = productFeature("Program");
  product.extra = "<CustomActions>\n" + marker("leave") +
                  marker("after", "PostInstallMode=\"ShowChecked\" PostInstallText=\"Start the log\"") +
                  "</CustomActions>\n<CustomActionsSequence>[PREREQ-EXIT]leave;"
                  "[POST-EXIT]after;</CustomActionsSequence>\n";
  product.entries = {{"Feature/Program", work.file("program")}};
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product, device.host(kInstaller), message)) << message;

  SetupRun run = runSetup(device, kInstaller, {"make_config", "\\site.xml", "silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_TRUE(fs::exists(device.host("site.xml")));
  EXPECT_EQ("ran", readHostFile(device.host("leave.txt"))) << run.log;
  EXPECT_FALSE(fs::exists(device.host("Program Files/Field Log/log.txt")));

  run = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_EQ("log", readHostFile(device.host("Program Files/Field Log/log.txt")));
  EXPECT_FALSE(fs::exists(device.host("after.txt"))) << run.log;
}

// A script that asks to delete the tree of a folder of the device, however
// it spells it, is told no and the folder keeps everything; an action whose
// name would make its own folder the temporary folder is refused before it
// unpacks anything there.
TEST(CustomActionProcess, NoActionEmptiesAFolderOfTheDevice) {
  TempDevice device;
  makeStandardFolders(device);
  const std::vector<std::string> owned = {"Program Files/Other App/other.exe", "Windows/Fonts/tahoma.ttf",
                                          "My Documents/thesis.txt", "Storage Card/Maps/a.map", "Temp/other-run.tmp"};
  for (const std::string& file : owned) {
    fs::create_directories(fs::path(device.host(file)).parent_path());
    writeHostFile(device.host(file), "the user's");
  }
  makeScriptInstaller(device, "Sweep",
                      "function exec() local out = assert(io.open('\\\\sweep.txt', 'w')) "
                      "for _, folder in ipairs({'\\\\Program Files\\\\Field Log\\\\..', '\\\\My Documents\\\\.', "
                      "'\\\\Windows\\\\Fonts\\\\..', '\\\\Storage Card\\\\..\\\\Storage Card', '/', "
                      "'\\\\Temp\\\\x\\\\..'}) do out:write(tostring(HalOut.deleteTree(folder)), ' ') end "
                      "out:close() end");
  SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_EQ("false false false false false false ", readHostFile(device.host("sweep.txt"))) << run.log;
  for (const std::string& file : owned) EXPECT_EQ("the user's", readHostFile(device.host(file))) << file;

  makeScriptInstaller(device, ".", "function exec() end");
  run = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_FALSE(framedLineWith(run.log, "Error while extracting custom action packages").empty()) << run.log;
  EXPECT_FALSE(fs::exists(device.host("Temp/note.txt")));
  for (const std::string& file : owned) EXPECT_EQ("the user's", readHostFile(device.host(file))) << file;
}

}  // namespace
}  // namespace zet::test

/*
 * Runs an installer on a private X server and operates it with shell tools such as xdotool and
 * xwd. The constructor brings the server up and learns its display, and start() launches the
 * installer in a background task and finds its window and zoom. The calls that click, type and
 * take pictures need that display and window, so they come after start(). Points are given in
 * device pixels and scaled to the window just before use. The future in run_ tells the waits when
 * the installer has ended, and finish() takes the result out of it.
 */
#include "tests/wizard/xvfb_wizard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/wizard/scripted_wizard.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

// Long enough for an installation on a loaded machine; a wait that is met
// returns at once.
constexpr auto kPatience = std::chrono::seconds(90);
constexpr auto kPoll = std::chrono::milliseconds(40);
// The soft-key bar with the caption above every page, in screen pixels (the
// wizard's window tree shows its pages from there down).
constexpr int kHeaderBand = 52;

// Strips line ends and spaces from the end only. Command output usually ends in a newline, which
// would defeat the equality tests on titles and window ids.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

bool hostHas(const std::string& program) {
  // Starting from -1 makes the program count as missing unless runCommand stores a zero.
  int status = -1;
  runCommand("command -v " + program + " >/dev/null 2>&1", &status);
  return status == 0;
}

// Polls the condition until it holds or the time is up; `gone` ends the
// wait early (the installer has ended, nothing will change any more).
bool waitUntil(const std::function<bool()>& condition, const std::function<bool()>& gone = {}) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    if (condition()) return true;
    // The condition is tested once more here because it may have come true between the first test
    // and the end of the installer or of the time.
    if ((gone && gone()) || std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace

bool XvfbWizard::toolsPresent() {
  return hostHas("Xvfb") && hostHas("xdotool") && hostHas("xwd") && hostHas("import");
}

XvfbWizard::XvfbWizard(const std::string& name) {
  shots_ = wizardShotFolder("xvfb/" + name);
  // Empties the folder so that shots of an earlier run don't mix with new ones. The iterator
  // throws on a missing folder, so wizardShotFolder has to return one that exists.
  for (const fs::directory_entry& entry : fs::directory_iterator(shots_)) fs::remove_all(entry.path());
  // The server writes its display number on descriptor 3 once it listens.
  const std::string displayFile = work_.file("display");
  // The shell puts the server in the background and echoes its process id, the only output left to
  // capture since the server's own goes to /dev/null.
  serverPid_ = trimmed(runCommand("Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>" +
                                  shellQuote(displayFile) + " >/dev/null 2>&1 & echo $!"));
  std::string display;
  // The result is not needed: if the time runs out, display_ stays empty and serverUp() reports
  // it. A display number of 99 becomes ":99".
  waitUntil([&] {
    display = trimmed(readHostFile(displayFile));
    return !display.empty();
  });
  if (!display.empty()) display_ = ":" + display;
}

XvfbWizard::~XvfbWizard() {
  // Without its X server the installer ends at once.
  if (!serverPid_.empty()) runCommand("kill " + serverPid_ + " 2>/dev/null");
  // The wait must follow the kill, or it would last until the installer ended by itself. After
  // finish() has taken the result the future is no longer valid and there is nothing to wait for.
  if (run_.valid()) run_.wait();
  unsetenv("DISPLAY");
}

std::string XvfbWizard::x(const std::string& command) const {
  return runCommand("DISPLAY=" + display_ + " " + command + " 2>/dev/null");
}

bool XvfbWizard::start(const TempDevice& device, const std::string& screen, const std::string& installer,
                       const std::vector<std::string>& arguments) {
  useScreen(device, screen);
  // "240x320" gives a width of 240 and a height of 320; std::stoi throws when a part doesn't start
  // with a number.
  const std::size_t by = screen.find('x');
  width_ = std::stoi(screen.substr(0, by));
  height_ = std::stoi(screen.substr(by + 1));
  // Set for the whole process, and before the task starts, so that runSetup already finds it in
  // the environment.
  setenv("DISPLAY", display_.c_str(), 1);
  // The device is captured by reference and must outlive the run, so tests declare it before the
  // wizard. The other arguments are copied.
  run_ = std::async(std::launch::async, [&device, installer, arguments] {
    return runSetup(device, installer, arguments);
  });
  const auto ended = [this] { return run_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  // The only named window on this server is the installer's.
  if (!waitUntil([&] { return !(window_ = trimmed(x("xdotool search --onlyvisible --name ."))).empty(); }, ended)) {
    return false;
  }
  // The search prints one id per line. The first is kept, as the focus test below compares against
  // a single id.
  window_ = window_.substr(0, window_.find('\n'));
  const std::string geometry = x("xdotool getwindowgeometry --shell " + window_);
  const std::size_t at = geometry.find("WIDTH=");
  const int shownWidth = at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + 6);
  // Whole device pixels only: a window 480 wide for a 240 screen gives 2. An unreadable geometry
  // falls back to 1.
  zoom_ = shownWidth > 0 && width_ > 0 ? std::max(1, shownWidth / width_) : 1;
  // The server has no window manager: the installer takes the keys itself.
  if (!waitUntil([&] { return trimmed(x("xdotool getwindowfocus")) == window_; }, ended)) {
    ADD_FAILURE() << "the installer's window did not take the keyboard focus";
    return false;
  }
  return true;
}

void XvfbWizard::movePointerOff() { x("xdotool mousemove 1000 700"); }

std::string XvfbWizard::title() const { return trimmed(x("xdotool getwindowname " + window_)); }

bool XvfbWizard::waitForTitle(const std::string& wanted) {
  const auto ended = [this] { return run_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  if (waitUntil([&] { return title() == wanted; }, ended)) return true;
  // The shot comes first so that the picture is as close as possible to the moment the wait
  // failed.
  shot("not-" + wanted);
  ADD_FAILURE() << "the window is titled \"" << title() << "\", not \"" << wanted << "\"";
  return false;
}

std::string XvfbWizard::pointerTo(int pointX, int pointY) const {
  // Aims at the middle of the block that one device pixel covers: at zoom 3, point 10 becomes 10 *
  // 3 + 1 = 31, and at zoom 1 it stays 10.
  return "xdotool mousemove --window " + window_ + " " + std::to_string(pointX * zoom_ + zoom_ / 2) + " " +
         std::to_string(pointY * zoom_ + zoom_ / 2);
}

void XvfbWizard::tap(int pointX, int pointY) { x(pointerTo(pointX, pointY) + " click 1"); }

void XvfbWizard::hold(int pointX, int pointY, int milliseconds) {
  // Press, pause and release are chained in one xdotool command, whose sleep takes seconds: 1200
  // becomes "1.200000".
  x(pointerTo(pointX, pointY) + " mousedown 1 sleep " + std::to_string(milliseconds / 1000.0) + " mouseup 1");
}

XvfbWizard::Rect XvfbWizard::controlRect(WizardPage page, int id) {
  std::string& tree = trees_[page];
  // Each page is dumped once and kept. A dump that came back empty is tried again on the next
  // call.
  if (tree.empty()) {
    const std::string file = work_.file("page-" + std::to_string(page) + ".txt");
    runCommand(shellQuote(toolPath("uishot")) + " --screen " + std::to_string(width_) + "x" +
               std::to_string(height_) + " --module wizard --dialog " + std::to_string(page) + " --tree " +
               shellQuote(file) + " >/dev/null 2>&1");
    tree = readHostFile(file);
  }
  const auto rectOf = [&](const std::string& marker) {
    Rect r;
    const std::size_t line = tree.find(marker);
    const std::size_t at = line == std::string::npos ? line : tree.find(" rect=", line);
    if (at == std::string::npos || std::sscanf(tree.c_str() + at, " rect=%d,%d,%d,%d", &r.left, &r.top, &r.right,
                                               &r.bottom) != 4) {
      ADD_FAILURE() << "no " << marker << " in the tree of dialog " << page << ":\n" << tree;
    }
    return r;
  };
  // The wizard fits the page to the screen below its header band: the
  // template's layout stretched to that area.
  const Rect dialog = rectOf("Dialog id=0 ");
  // The spaces around the id keep 100 from matching 1008.
  const Rect control = rectOf(" id=" + std::to_string(id) + " ");
  // With a 240x320 screen and a dialog of 200x134 at the origin, across is 1.2 and down is (320 -
  // 52) / 134 = 2, so a control at 50,67 lands at 60,186. The lower limit of 1 avoids a division
  // by zero when no rectangle was found.
  const double across = static_cast<double>(width_) / std::max(1, dialog.right - dialog.left);
  const double down = static_cast<double>(height_ - kHeaderBand) / std::max(1, dialog.bottom - dialog.top);
  // From here on x is this lambda, hiding the member that runs commands.
  const auto x = [&](int at) { return static_cast<int>((at - dialog.left) * across + 0.5); };
  const auto y = [&](int at) { return kHeaderBand + static_cast<int>((at - dialog.top) * down + 0.5); };
  return Rect{x(control.left), y(control.top), x(control.right), y(control.bottom)};
}

void XvfbWizard::tapControl(WizardPage page, int id) {
  const Rect r = controlRect(page, id);
  // The place is calculated, not looked up in the window, so the caller must first make sure that
  // this page is showing.
  tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The keys stay unquoted so that the shell splits "Down Return" into two keys, pressed in that
// order.
void XvfbWizard::key(const std::string& keys) { x("xdotool key --clearmodifiers " + keys); }

// Quoting keeps the text in one piece, and the "--" lets it begin with a dash.
void XvfbWizard::type(const std::string& text) { x("xdotool type --clearmodifiers -- " + shellQuote(text)); }

std::string XvfbWizard::grab() const {
  const std::string file = work_.file("grab.xwd");
  x("xwd -silent -id " + window_ + " -out " + shellQuote(file));
  return readHostFile(file);
}

std::string XvfbWizard::shot(const std::string& label, bool settled) {
  // The picture has settled when two grabs in a row agree; a page that keeps
  // moving (a progress bar) is taken as it is after a while.
  std::string before = settled ? grab() : std::string();
  // At most 25 rounds with a 40 ms pause, so about a second plus the time of the grabs.
  for (int i = 0; settled && i < 25; ++i) {
    std::this_thread::sleep_for(kPoll);
    std::string now = grab();
    if (now == before) break;
    before = std::move(now);
  }
  char name[16];
  std::snprintf(name, sizeof name, "%02d-", ++shotCount_);
  std::string file = name;
  // Replacing everything but letters and digits also keeps a slash from naming a subfolder: "Notes
  // Installer (2/6)" becomes "Notes-Installer--2-6-".
  for (char c : label) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  const std::string path = shots_ + "/" + file + ".png";
  x("import -window " + window_ + " " + shellQuote(path));
  return path;
}

std::string XvfbWizard::pixel(const std::string& shotPath, int pointX, int pointY) const {
  // Reads the same middle point that pointerTo() aims at, so a tap and a colour check with equal
  // coordinates meet the same pixel.
  return trimmed(runCommand("convert " + shellQuote(shotPath) + " -format '%[hex:u.p{" +
                            std::to_string(pointX * zoom_ + zoom_ / 2) + "," + std::to_string(pointY * zoom_ + zoom_ / 2) +
                            "}]' info:"));
}

std::string XvfbWizard::property(const std::string& name) const { return x("xprop -id " + window_ + " " + name); }

SetupRun XvfbWizard::finishWith(WizardPage page, int id) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (run_.valid() && std::chrono::steady_clock::now() < deadline &&
         run_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    shot("before-tap");
    tapControl(page, id);
    // Gives the tap half a second to end the installer before the next round, and returns sooner
    // if it does.
    run_.wait_for(std::chrono::milliseconds(500));
  }
  return finish();
}

SetupRun XvfbWizard::finish() {
  // Taking the result invalidates the future, so a second call returns a default SetupRun instead
  // of throwing.
  if (!run_.valid()) return SetupRun{};
  if (run_.wait_for(kPatience) != std::future_status::ready) {
    shot("still-open");
    ADD_FAILURE() << "the installer did not end; its window is titled \"" << title() << "\"";
    runCommand("kill " + serverPid_ + " 2>/dev/null");
    // Cleared so that the destructor doesn't send a second kill to an id the system may have
    // reused.
    serverPid_.clear();
    run_.wait();
    SetupRun lost = run_.get();
    // Overrides whatever status the forced end produced, so the caller can tell it from a normal
    // exit.
    lost.status = -1;
    return lost;
  }
  return run_.get();
}

}  // namespace zet::test

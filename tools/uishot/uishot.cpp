// uishot --screen WxH (--demo NAME | --module NAME --dialog ID) [--script TEXT]
//        [--png FILE] [--tree FILE] [--x11 [--zoom N]]
// Shows a demo or a dialog on a simulated screen of that size, plays the
// script (virtual time), then writes the screen as PNG and the window tree as
// text. With --x11 the screen is shown in an X window instead, for a person.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "demo_window.h"
#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog.h"
#include "os/ui/present/headless.h"
#include "os/ui/present/x11_presenter.h"

namespace {

using namespace zet::os;

constexpr int kBadArgument = 2;
constexpr int kFailed = 1;

struct Options {
  int width = 0;
  int height = 0;
  std::string demo;
  std::string module;
  std::string dialog;
  std::string script;
  std::string png;
  std::string tree;
  bool x11 = false;
  int zoom = 0;
};

int usage(const std::string& problem) {
  std::fprintf(stderr,
               "uishot: %s\n"
               "usage: uishot --screen WxH (--demo NAME | --module NAME --dialog ID) [--script TEXT] [--png FILE] "
               "[--tree FILE] [--x11 [--zoom N]]\n",
               problem.c_str());
  return kBadArgument;
}

bool parseSize(const std::string& text, int* width, int* height) {
  char extra = 0;
  return std::sscanf(text.c_str(), "%dx%d%c", width, height, &extra) == 2 && *width > 0 && *height > 0 &&
         *width <= 4096 && *height <= 4096;
}

// Empty when the options are good, else what is wrong.
std::string parseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--x11") {
      o->x11 = true;
      continue;
    }
    if (i + 1 >= argc) return "missing value of " + arg;
    const std::string value = argv[++i];
    if (arg == "--screen") {
      if (!parseSize(value, &o->width, &o->height)) return "bad screen size: " + value;
    } else if (arg == "--demo") {
      o->demo = value;
    } else if (arg == "--module") {
      o->module = value;
    } else if (arg == "--dialog") {
      o->dialog = value;
    } else if (arg == "--script") {
      o->script = value;
    } else if (arg == "--png") {
      o->png = value;
    } else if (arg == "--tree") {
      o->tree = value;
    } else if (arg == "--zoom") {
      o->zoom = std::atoi(value.c_str());
      if (o->zoom < 1 || o->zoom > 8) return "bad zoom: " + value;
    } else {
      return "unknown option: " + arg;
    }
  }
  if (!o->width) return "--screen is required";
  if (o->demo.empty() == (o->module.empty() && o->dialog.empty())) return "give either --demo or --module and --dialog";
  if (o->demo.empty() && (o->module.empty() || o->dialog.empty())) return "--module and --dialog go together";
  if (o->x11 && !o->script.empty()) return "--script plays on the headless screen only";
  return {};
}

bool writeOutputs(const Options& o) {
  bool ok = true;
  if (!o.png.empty() && !writeScreenPng(o.png)) {
    std::fprintf(stderr, "uishot: cannot write %s\n", o.png.c_str());
    ok = false;
  }
  if (!o.tree.empty()) {
    std::ofstream out(o.tree, std::ios::binary);
    out << dumpWindowTree();
    if (!out.flush()) {
      std::fprintf(stderr, "uishot: cannot write %s\n", o.tree.c_str());
      ok = false;
    }
  }
  return ok;
}

// OK and Cancel end the dialog with their id, as a dialog without code of
// its own does.
intptr_t shownDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return 1;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    endDialog(dialog, LOWORD(wParam));
    return 1;
  }
  return 0;
}

// VGA screens are shown at twice the dpi, as such devices have it.
void showScreen(const Options& o) {
  setScreenResolution(std::min(o.width, o.height) >= 480 ? 192 : 96);
  setScreenSize(o.width, o.height);
}

// Runs the dialog modally, playing the script between its idle spells; the
// outputs show the dialog after the last step that left it open. Prints the
// value the dialog ended with.
int showDialog(const Options& o) {
  HINSTANCE module = findResourceModule(o.module.c_str());
  if (!module) return usage("unknown resource module: " + o.module);
  char* end = nullptr;
  const long id = std::strtol(o.dialog.c_str(), &end, 0);
  if (o.dialog.empty() || *end || !findDialogResource(module, static_cast<int>(id))) {
    return usage("no dialog " + o.dialog + " in module " + o.module);
  }
  std::vector<InputAction> actions;
  std::string error;
  if (!parseInputScript(o.script, &actions, &error)) return usage(error);

  if (o.x11) {
    X11Presenter presenter;
    showScreen(o);
    if (!presenter.open(o.zoom, &error)) {
      std::fprintf(stderr, "uishot: %s\n", error.c_str());
      return kFailed;
    }
    presenter.start();
    const intptr_t result = dialogBox(module, static_cast<int>(id), 0, shownDialogProc);
    presenter.stop();
    std::printf("EndDialog: %ld\n", static_cast<long>(result));
    return writeOutputs(o) ? 0 : kFailed;
  }

  HeadlessPresenter presenter;
  showScreen(o);
  // A page's template (a child dialog) is shown in a window that covers the
  // screen, at its top left.
  HWND host = 0;
  if (findDialogResource(module, static_cast<int>(id))->style & WS_CHILD) {
    host = createWindowEx(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, o.width, o.height, 0, 0, nullptr);
  }
  size_t next = 0;
  bool written = true;
  bool endedHere = false;
  setIdleHook([&](long) {
    HWND dialog = host ? getWindow(host, GW_CHILD) : getActiveWindow();
    written = writeOutputs(o);
    if (next < actions.size()) {
      presenter.play(actions[next++]);
      return true;
    }
    endedHere = true;
    endDialog(dialog, -1);
    return false;
  });
  const intptr_t result = dialogBox(module, static_cast<int>(id), host, shownDialogProc);
  setIdleHook({});
  if (host) destroyWindow(host);
  if (endedHere) {
    std::printf("EndDialog: none (the script left the dialog open)\n");
  } else {
    std::printf("EndDialog: %ld\n", static_cast<long>(result));
  }
  return written ? 0 : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const std::string problem = parseOptions(argc, argv, &o);
  if (!problem.empty()) return usage(problem);
  // Dialogs are made of the standard controls.
  registerStandardControls();
  if (!o.module.empty()) return showDialog(o);

  if (o.x11) {
    showScreen(o);
    X11Presenter presenter;
    std::string error;
    if (!presenter.open(o.zoom, &error)) {
      std::fprintf(stderr, "uishot: %s\n", error.c_str());
      return kFailed;
    }
    HWND window = createDemoWindow(o.demo);
    if (!window) return usage("unknown demo: " + o.demo + " (demos: " + demoNames() + ")");
    presenter.start();
    runModalLoop(window);
    presenter.stop();
    return writeOutputs(o) ? 0 : kFailed;
  }

  HeadlessPresenter presenter;
  showScreen(o);
  HWND window = createDemoWindow(o.demo);
  if (!window) return usage("unknown demo: " + o.demo + " (demos: " + demoNames() + ")");
  std::vector<InputAction> actions;
  std::string error;
  if (!parseInputScript(o.script, &actions, &error)) return usage(error);
  // A step may open a menu or a box whose own loop then waits for input:
  // that loop's idle spells play the rest of the script, and when the
  // script ends there, the screen as it stands is written and uishot ends.
  size_t next = 0;
  setIdleHook([&](long) {
    if (next < actions.size()) {
      presenter.play(actions[next++]);
      return true;
    }
    std::exit(writeOutputs(o) ? 0 : kFailed);
    return false;
  });
  presenter.settle();
  while (next < actions.size()) {
    presenter.play(actions[next++]);
    presenter.settle();
  }
  setIdleHook({});
  return writeOutputs(o) ? 0 : kFailed;
}

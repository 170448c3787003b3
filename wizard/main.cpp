// The installer executable. The device hands a program its command line as
// one text; here it is rebuilt from the arguments.
#include "core/crash_handler.h"
#include "os/cstring.h"
#include "wizard/command_line.h"
#include "wizard/installer_app.h"

int main(int argc, char** argv) {
  zet::core::installCrashHandler();
  CString commandLine;
  const bool usable = zet::wizard::joinArguments(argc - 1, argv + 1, commandLine);
  zet::wizard::InstallerApp app(commandLine, usable);
  return app.run();
}

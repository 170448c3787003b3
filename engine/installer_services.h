// Services of the installer object that the wizard and the engine call
// around a run: telling the field application's launcher that the
// installation changed it, checking the internet before the update
// bulletin is fetched, and the package cache a run sets up.
#pragma once

#include "os/cstring.h"

namespace zet::engine {

class Installer;

// The top-level window of the field application's launcher.
constexpr char16_t kLauncherWindowTitle[] = u"Application-Launcher";
// A public address probed when the project's update server cannot be.
constexpr char16_t kInternetProbeAddress[] = u"http://www.example.com";

// Sends the launcher the "#LTc" CR LF message, or logs that it is not running.
void notifyLauncher();

// Whether the update server (or the public address) can be reached; the
// first answer that comes through a proxy offers the proxy to the user.
bool checkInternetConnection(Installer& installer);

// What the internet check probes: the scheme and host of a live-update URL
// with a four-letter scheme ("http://host"), else the public address.
CString internetProbeAddress(const CString& liveUpdateUrl);

}  // namespace zet::engine

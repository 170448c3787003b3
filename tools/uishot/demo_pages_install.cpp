// The installation page's dialog on its own, told what an engine half-way
// through a run with a download would tell it: demo "installation".
//   uishot --screen 240x320 --demo installation --png installation.png
#include <memory>

#include "engine/installer.h"
#include "os/ui/core/screen.h"
#include "os/ui/dialog/resource_module.h"
#include "platform/ce_platform_services.h"
#include "tools/uishot/demo_window.h"
#include "wizard/installation_page_dlg.h"

namespace {

using namespace zet;

// What the dialog needs stays for the life of the tool, and is never torn
// down after the window system it lives in.
struct InstallationDemo {
  std::shared_ptr<platform::CePlatformServices> services = std::make_shared<platform::CePlatformServices>();
  engine::Installer installer{engine::InstallerOptions(), services, services};
  os::CWnd frame;
  std::unique_ptr<wizard::CInstallProgressDlg> page;
};

os::HWND makeInstallationDemo() {
  if (os::HINSTANCE module = os::findResourceModule("wizard")) os::setDefaultResourceModule(module);
  static InstallationDemo& demo = *new InstallationDemo;
  const os::SIZE screen = os::screenSize();
  if (!demo.frame.CreateEx(0, u"Static", u"Field Notes Installer", os::WS_POPUP | os::WS_VISIBLE,
                           os::RECT{0, 0, screen.cx, screen.cy}, nullptr, 0)) {
    return 0;
  }
  demo.page = std::make_unique<wizard::CInstallProgressDlg>(demo.installer, nullptr, &demo.frame);
  if (!demo.page->createPage()) return 0;
  demo.page->MoveWindow(0, 0, screen.cx, screen.cy);
  demo.page->fitToWindow();
  demo.page->ShowWindow(os::SW_SHOW);
  demo.page->initPage();
  // The reports come as from the engine: posted, shown when handled.
  demo.page->setStatus(wizard::kStatusDownloading);
  demo.page->downloadStarted(6u << 20);
  demo.page->downloadProgress(u"Maps.cab", 4u << 20);
  demo.page->setTotal(400);
  demo.page->progress(u"Field Notes", 248);
  demo.page->remainingTime(42);
  return demo.frame.m_hWnd;
}

const os::DemoRegistrar registrar("installation", &makeInstallationDemo);

}  // namespace

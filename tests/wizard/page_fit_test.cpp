// A page dialog fitted to the wizard window more than once without a turn
// of the screen: its controls take the place a single fit from the template
// gives them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/installer.h"
#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/resource_module.h"
#include "os/ui/classlib/wnd.h"
#include "platform/ce_platform_services.h"
#include "tests/support/temp_device.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/ui_thread.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {
namespace {

class PageFit : public ::testing::Test {
 protected:
  void SetUp() override {
    os::registerStandardControls();
    os::setScreenResolution(96);
    os::setScreenSize(240, 320);
    if (os::HINSTANCE wizard = os::findResourceModule("wizard")) os::setDefaultResourceModule(wizard);
    ui::rememberUiThread();
    ui::clearDialogStack();
  }
  void TearDown() override {
    for (os::HWND h : os::topLevelWindows()) os::destroyWindow(h);
    os::MSG msg;
    while (os::peekMessage(&msg, 0, 0, 0, os::PM_REMOVE)) {
    }
    os::CWnd::DeleteTempMap();
    ui::clearDialogStack();
  }
};

os::RECT rectInPage(os::HWND page, int id) {
  os::RECT rect{};
  os::getWindowRect(os::getDlgItem(page, id), &rect);
  os::POINT corner{rect.left, rect.top};
  os::screenToClient(page, &corner);
  return os::RECT{corner.x, corner.y, corner.x + rect.right - rect.left, corner.y + rect.bottom - rect.top};
}

os::SIZE clientSize(os::HWND window) {
  os::RECT client{};
  os::getClientRect(window, &client);
  return os::SIZE{client.right - client.left, client.bottom - client.top};
}

// Sizes the page's client area and fits it.
void resizeAndFit(CWizardPageDlg& page, os::SIZE client) {
  os::RECT window{};
  os::getWindowRect(page.m_hWnd, &window);
  const os::SIZE now = clientSize(page.m_hWnd);
  const int frameX = (window.right - window.left) - now.cx;
  const int frameY = (window.bottom - window.top) - now.cy;
  os::moveWindow(page.m_hWnd, 0, 0, client.cx + frameX, client.cy + frameY, false);
  page.fitToWindow();
}

TEST_F(PageFit, ASecondResizeScalesFromTheLastLayoutAndBackToTheTemplateRestoresIt) {
  test::TempDevice device;
  auto services = std::make_shared<platform::CePlatformServices>();
  engine::Installer installer(engine::InstallerOptions(), services, services);
  os::CWnd wizard;
  ASSERT_TRUE(
      wizard.CreateEx(0, u"Static", u"wizard", os::WS_POPUP | os::WS_VISIBLE, os::RECT{0, 0, 240, 320}, nullptr, 0));
  CWizardPageDlg page(ui::makeDialogIdRecord(30001, 30002, 30003, 30004), installer, nullptr, &wizard);
  ASSERT_TRUE(page.createPage());

  const os::SIZE templateSize =
      ui::getTemplatePixelSize(page.resourceInstance(), page.currentDialogId(), page.m_hWnd);
  ASSERT_GT(templateSize.cx, 0);
  ASSERT_GT(templateSize.cy, 0);
  // The page as the template lays it out.
  resizeAndFit(page, templateSize);
  const os::RECT original = rectInPage(page.m_hWnd, kPageNextId);
  ASSERT_GT(original.right, original.left);

  // Twice the template's size, then one and a half times: the button stands
  // where one fit from the template to the last size puts it.
  resizeAndFit(page, os::SIZE{templateSize.cx * 2, templateSize.cy * 2});
  const os::SIZE last{templateSize.cx * 3 / 2, templateSize.cy * 3 / 2};
  resizeAndFit(page, last);
  const os::RECT twice = rectInPage(page.m_hWnd, kPageNextId);
  const auto near = [](long got, long want) { return std::abs(got - want) <= 1; };
  EXPECT_TRUE(near(twice.left, original.left * last.cx / templateSize.cx)) << twice.left;
  EXPECT_TRUE(near(twice.top, original.top * last.cy / templateSize.cy)) << twice.top;
  EXPECT_TRUE(near(twice.right, original.right * last.cx / templateSize.cx)) << twice.right;
  EXPECT_TRUE(near(twice.bottom, original.bottom * last.cy / templateSize.cy)) << twice.bottom;

  // Back at the template's size the button is where the template puts it.
  resizeAndFit(page, templateSize);
  const os::RECT back = rectInPage(page.m_hWnd, kPageNextId);
  EXPECT_TRUE(near(back.left, original.left) && near(back.top, original.top) && near(back.right, original.right) &&
              near(back.bottom, original.bottom))
      << back.left << "," << back.top << "," << back.right << "," << back.bottom;

  page.DestroyWindow();
  wizard.DestroyWindow();
}

}  // namespace
}  // namespace zet::wizard

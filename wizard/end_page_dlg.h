// CEndInstallDlg: the dialog of the End of installation page. It shows the
// outcome the page handler chose, offers the post-installation action and
// the launch of the installed program, and ends the wizard with the code
// the application acts on.
#pragma once

#include <boost/thread/thread.hpp>
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/page_sequence.h"
#include "tfUiUtils/check_button.h"
#include "wizard/end_page.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

constexpr uint32_t kEndTemplates[4] = {31151, 31152, 31153, 31154};

constexpr int kEndResultTextId = 1016;
constexpr int kPostInstallBoxId = 1070;
constexpr int kLaunchBoxId = 1096;

// The post-installation action has ended; wParam: its result (0 failed).
constexpr os::UINT kMsgPostInstallDone = 1995;

class CEndInstallDlg : public CWizardPageDlg {
 public:
  CEndInstallDlg(engine::Installer& installer, EndInstallPage* page, os::CWnd* wizard);
  ~CEndInstallDlg() override;

  int GetPageKind() override { return engine::kPageEndInstall; }
  void initPage() override;
  CString title() override;
  CString nextCaption() override;
  bool isBackVisible() override { return false; }
  bool isBackEnabled() override { return false; }
  bool isNextEnabled() override { return !actionRunning_; }
  bool onNext() override;
  // While the action runs the exit is swallowed; otherwise it acts as Next.
  bool onExitRequest() override;

  bool isActionRunning() const { return actionRunning_; }
  // The wizard's end code chosen by the page (0 while it has not ended).
  intptr_t endCode() const { return endCode_; }

 protected:
  bool OnInitDialog() override;
  void OnScreenChanged() override;
  void OnLButtonDown(os::UINT flags, os::POINT point);
  os::LRESULT OnPostInstallDone(os::WPARAM result, os::LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void startPostInstallAction();
  void moveLaunchToActionRow();
  void endWizard(intptr_t code);
  bool isMakingConfig() const;
  // Its own shown state, whatever the wizard's (it may be minimized).
  bool isItemVisible(int id);

  EndInstallPage* endPage_;
  ui::CZetCheckRadioButton postInstallBox_;
  ui::CZetCheckRadioButton launchBox_;
  CString actionName_;
  std::unique_ptr<boost::thread> worker_;
  std::atomic<bool> actionRunning_{false};
  intptr_t endCode_ = 0;
  bool launchMoved_ = false;
};

}  // namespace zet::wizard

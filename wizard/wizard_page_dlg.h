// CWizardPageDlg: the dialog half of a wizard page. The page handler holds
// the logic; this dialog shows the page inside the main wizard window, with
// its title and its Next and Back buttons, and asks the window to move by
// posting 1975 (next) or 1976 (back) to it.
#pragma once

#include <cstdint>

#include "engine/installer.h"
#include "engine/wizard_page.h"
#include "os/cstring.h"
#include "tfUiUtils/dlg_base.h"

namespace zet::wizard {

// Messages a page posts to the wizard window.
constexpr os::UINT kMsgWizardNext = 1975;
constexpr os::UINT kMsgWizardBack = 1976;

// Controls every page template holds.
constexpr int kPageTitleId = 1006;
constexpr int kPageBackId = 1008;
constexpr int kPageNextId = 1009;

class CWizardPageDlg : public ui::CTimerDlg {
  DECLARE_DYNAMIC(CWizardPageDlg)

 public:
  // `page` may be null (a custom page without a handler); `wizard` is the
  // window that shows the page and receives its moves.
  CWizardPageDlg(const ui::DialogIdRecord& record, engine::Installer& installer, engine::WizardPage* page,
                 os::CWnd* wizard);

  // Makes the window from the template of the current screen type, as a
  // child of the wizard window.
  bool createPage();

  virtual void initPage();
  virtual void reserved() {}
  virtual bool isNextEnabled() { return true; }
  virtual bool isBackEnabled() { return true; }
  virtual CString nextCaption();
  // The usual caption of Next before the page of that kind.
  CString nextCaptionBefore(int32_t nextKind) const;
  virtual CString backCaption();
  virtual CString title() { return CString(); }
  virtual bool isNextVisible() { return true; }
  virtual bool isBackVisible() { return true; }
  // True when the page takes over the exit itself.
  virtual bool onExitRequest() { return false; }
  // The page ended the wizard at the user's word in onExitRequest.
  virtual bool leftByUser() const { return false; }
  virtual bool onBack() { return true; }
  virtual bool onNext() { return true; }
  virtual bool allowExit() { return true; }
  virtual bool onBackKey();

  // Shows, enables and labels Next and Back from the operations above.
  void refreshButtons();
  // The control a page starts with the keyboard focus on: Next when it can
  // be pressed, else the page's first control that takes the focus, else
  // the page itself (so that Space opens no menu of the wizard's).
  os::HWND initialFocus() const;
  // Gives the focus to initialFocus when it is adrift: on nothing, on the
  // page itself or on the wizard's soft keys (where a tap on the menu key
  // leaves it). A box over the wizard keeps its focus.
  void takeFocusIfAdrift();
  // Scales the controls from the size they were last laid out for (at
  // first the template's) to the page's, which the wizard window gives the
  // room below its soft-key bar.
  void fitToWindow();

  engine::WizardPage* pageHandler() const { return page_; }
  engine::Installer& installer() const { return installer_; }

  bool PreTranslateMessage(os::MSG* msg) override;
  int OnEnterKey() override;
  void OnScreenChanged() override;

 protected:
  void PostNcDestroy() override {}
  // Unlike a timer dialog, a page paints its background under its controls.
  void OnPaint();
  void onBackClicked();
  void onNextClicked();
  // Asks a yes/no question with the wizard window's caption: true on Yes.
  bool askUnderWizardCaption(os::HWND owner, const CString& question);
  // Lets go of the page's handler once the page has agreed to move: the
  // wizard deletes the handler when it moves on, before this dialog goes.
  virtual void releaseHandler() {}
  // Posts a move to the wizard window.
  void postToWizard(os::UINT message);

  engine::Installer& installer_;
  engine::WizardPage* page_;
  os::CWnd* wizard_;

 private:
  // The client size the controls were last scaled to; empty while they
  // stand as the template lays them out.
  os::SIZE laidOutSize_{};

 protected:
  DECLARE_MESSAGE_MAP()
};

// The space the run needs on the destination's storage and what it offers
// (its free bytes and what the installed program already takes).
struct InstallSpace {
  uint64_t required = 0;
  uint64_t available = 0;
  // The storage root's display name.
  CString rootName;
};
InstallSpace installSpace(engine::Installer& installer);
// The check the feature selection page runs before it lets the run go on:
// true when there is room; otherwise the user is told how much to free.
bool checkInstallSpace(engine::Installer& installer);
// The destination page's variant: with visible features the feature page
// checks later, so this one passes.
bool checkDestinationSpace(engine::Installer& installer);

}  // namespace zet::wizard

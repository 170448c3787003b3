// MainWizardDialog: the modal frame of the wizard. It shows the dialog of
// the current page below its soft-key bar, turns the pages' Next and Back
// into moves of the page sequence, asks before the user leaves, and ends
// with 1 when the run succeeded and 2 otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/installer.h"
#include "engine/installer_options.h"
#include "tfUiUtils/dlg_base.h"
#include "tfUiUtils/screen_type.h"
#include "wizard/page_scripts.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

// The frame's templates, by screen type.
constexpr uint32_t kWizardTemplates[4] = {106, 105, 108, 107};

// The frame's icon, and its soft-key bar's background by screen type.
constexpr int kWizardIconId = 190;
constexpr ui::ResourceTriple kWizardBarBackgrounds{247, 246, 245};

// Menu commands of the left soft key.
constexpr os::UINT kCmdMinimize = 40100;
constexpr os::UINT kCmdUseProxy = 40101;
constexpr os::UINT kCmdAbout = 57664;

// Results the wizard ends with.
constexpr intptr_t kWizardSucceeded = 1;
constexpr intptr_t kWizardCancelled = 2;

class MainWizardDialog : public ui::CDlgBase {
  DECLARE_DYNAMIC(MainWizardDialog)

 public:
  // `installerHolder` is start-up's variable that holds the installer
  // object; neither is owned.
  MainWizardDialog(const engine::InstallerOptions& options, std::unique_ptr<engine::Installer>* installerHolder,
                   os::CWnd* parent = nullptr);
  ~MainWizardDialog() override;

  bool OnInitDialog() override;
  void OnCancel() override;
  void OnScreenChanged() override;
  void OnBuildMenu() override;
  void OnDeferredInit() override;
  bool OnCommand(os::WPARAM wParam, os::LPARAM lParam) override;

  // Called with the window once it exists, before the first page: the
  // run's prompts are owned by it from then on.
  void setOnCreated(std::function<void(os::HWND)> onCreated) { onCreated_ = std::move(onCreated); }
  // The user chose to leave the wizard (and said Yes to its question).
  bool leftByUser() const { return leftByUser_; }
  int OnEnterKey() override;
  bool PreTranslateMessage(os::MSG* msg) override;

  // The page dialog shown; null between pages and on kinds without one.
  CWizardPageDlg* pageWindow() const { return pageWindow_.get(); }
  void createPageWindow();
  void destroyPageWindow();
  void updateCaption();

 protected:
  void OnSize(os::UINT type, int cx, int cy);
  void OnActivate(os::UINT state, os::CWnd* other, bool minimized);
  os::LRESULT OnNextPage(os::WPARAM, os::LPARAM);
  os::LRESULT OnPreviousPage(os::WPARAM, os::LPARAM);
  os::LRESULT OnTypedMessage(os::WPARAM wParam, os::LPARAM lParam);
  void PostNcDestroy() override {}

  DECLARE_MESSAGE_MAP()

 private:
  engine::Installer& installer() const { return **installerHolder_; }
  // Runs the handlers of pages without a dialog until a page with one is
  // current; false when one of them refused to move on.
  bool skipPagesWithoutDialog();
  // Where the page goes: the client area below the soft-key bar.
  os::RECT pageRect() const;
  void finish();
  // Asks the exit question over the restored wizard: true on Yes.
  bool confirmExit();
  // Whether the user chose to leave while a script of a page ran.
  bool leftDuringScript() const;
  // The frame's art of its soft-key bar for the current screen type.
  void giveBarBackground();

  bool leftByUser_ = false;
  std::unique_ptr<CWizardPageDlg> pageWindow_;
  // The scripts of the pages, run beside the wizard while it shows.
  std::unique_ptr<PageScripts> pageScripts_;
  // Owned; the window shows it as its big and small icon.
  os::HBITMAP icon_ = nullptr;
  std::unique_ptr<engine::Installer>* installerHolder_;
  engine::InstallerOptions options_;
  uint32_t screenType_;
  std::function<void(os::HWND)> onCreated_;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
  // The header's step count across a change of course (a removal chosen on
  // the maintenance page rebuilds the sequence without the pages passed):
  // the steps made before the sequence of `countedMode_`, and the page and
  // step the header showed last.
  int32_t countedMode_ = 0;
  int stepsBefore_ = 0;
  int32_t lastCountedKind_ = 0;
  int lastStep_ = 0;
};

}  // namespace zet::wizard

// The destination page's dialog: the storage the program is installed on,
// with the space it offers computed on the page's worker thread, a note
// about the choice, and the wipe of the existing installation's settings.
#pragma once

#include <mutex>

#include "tfUiUtils/check_button.h"
#include "tfUiUtils/combo_box.h"
#include "wizard/destination_page.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

constexpr uint32_t kDestinationTemplates[4] = {31411, 31412, 31413, 31414};

// Controls of the page.
constexpr int kDestinationHeadingId = 1057;
constexpr int kDestinationListId = 1058;
constexpr int kDestinationRefreshId = 1059;
constexpr int kDestinationLocationLabelId = 1060;
constexpr int kDestinationNoteId = 1061;
constexpr int kDestinationNoteIconId = 1062;
constexpr int kDestinationWipeId = 1063;
constexpr int kDestinationSpaceLabelId = 1064;
constexpr int kDestinationSpaceId = 1065;
constexpr int kDestinationFolderId = 1130;

// Posted by the space computation: wParam 1 when it is done.
constexpr os::UINT kMsgDestinationSpace = 1935;

class DestinationPageDlg : public CWizardPageDlg, public DestinationSpaceListener {
 public:
  DestinationPageDlg(engine::Installer& installer, engine::WizardPage* page, os::CWnd* wizard);
  // Stops the computation before the dialog it reports to goes.
  ~DestinationPageDlg() override;

  int GetPageKind() override { return engine::kPageDestination; }
  bool OnInitDialog() override;
  void initPage() override;
  CString title() override;
  bool onNext() override;
  void OnScreenChanged() override;

  // Called on the worker thread.
  void spaceUpdate(bool done, uint64_t bytes) override;

 protected:
  void releaseHandler() override { detach(); }
  os::LRESULT onSpaceMessage(os::WPARAM done, os::LPARAM);
  void onLocationChanged();
  void onRefresh();
  void onWipeClicked();
  DECLARE_MESSAGE_MAP()

 private:
  DestinationPage* destinationPage() const;
  void detach();
  void fillList();
  void showNote(const CString& note);
  void showFolder();

  ui::CZetComboBox list_;
  ui::CZetCheckRadioButton wipe_;
  bool mayChoose_ = false;
  std::mutex spaceLock_;
  uint64_t spaceBytes_ = 0;  // spaceLock_
};

}  // namespace zet::wizard

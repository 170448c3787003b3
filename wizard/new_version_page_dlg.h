// The new-version page's dialog: the update server offers a newer version
// of the program. It says so, shows the release notes on request and, when
// the newer version needs a subscription, lets the user choose between
// downloading it and keeping the current version.
#pragma once

#include <cstdint>
#include <memory>

#include "tfUiUtils/check_button.h"
#include "tfUiUtils/zet_button.h"
#include "wizard/new_version_page.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

constexpr uint32_t kNewVersionTemplates[4] = {31211, 31212, 31213, 31214};

constexpr int kNewVersionTextId = 1085;
constexpr int kReleaseNotesButtonId = 1086;
constexpr int kDownloadRadioId = 1084;
constexpr int kKeepRadioId = 1083;

// The page's message: {1} the program, {2} the newer version.
CString newVersionText(const CString& program, const CString& version, bool subscription);

class CNewVersionDlg : public CWizardPageDlg {
 public:
  CNewVersionDlg(engine::Installer& installer, NewVersionPage* page, os::CWnd* wizard);

  int GetPageKind() override { return engine::kPageNewVersion; }
  bool OnInitDialog() override;
  void initPage() override;
  CString title() override;
  bool onNext() override;

 protected:
  void OnReleaseNotes();
  void OnDownloadChosen();
  void OnKeepChosen();

  DECLARE_MESSAGE_MAP()

 private:
  NewVersionPage& page() const { return *static_cast<NewVersionPage*>(page_); }

  std::unique_ptr<ui::CZetButton> notesButton_;
  std::unique_ptr<ui::CZetCheckRadioButton> downloadRadio_;
  std::unique_ptr<ui::CZetCheckRadioButton> keepRadio_;
};

}  // namespace zet::wizard

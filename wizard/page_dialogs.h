// The page dialogs the wizard window shows, one per page kind: each shows
// its page's title and text and moves on as its handler does when the run
// goes on without a user.
#pragma once

#include <cstdint>
#include <memory>

#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

// The templates of the plain page, by screen type.
constexpr uint32_t kPlainPageTemplates[4] = {30001, 30002, 30003, 30004};

// Kinds 1, 6, 8 and 10 (tethered, user selection, desktop destination,
// redistributables) have no dialog: the wizard window moves past them.
bool pageKindHasDialog(int32_t kind);

// The dialog of the page kind (not yet created), or null for a kind
// without one.
std::unique_ptr<CWizardPageDlg> makePageDialog(int32_t kind, engine::Installer& installer, engine::WizardPage* page,
                                               os::CWnd* wizard);

}  // namespace zet::wizard

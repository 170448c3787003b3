#include "wizard/tethered_page.h"

#include "core/locale_table.h"

namespace zet::wizard {
namespace {

// The installer's own language files are not read yet, so the start-up
// language is the one every installer carries.
constexpr uint16_t kStartupLanguage = 1033;

}  // namespace

TetheredPage::TetheredPage(engine::Installer& installer) : installer_(installer) {
  if (installer_.getLanguageId() != 0) return;
  CString name;
  if (core::languageIdToDisplayName(kStartupLanguage, name)) installer_.applyLanguage(kStartupLanguage, name);
}

}  // namespace zet::wizard

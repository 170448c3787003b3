#include "wizard/tethered_page.h"

#include "core/locale_table.h"
#include "engine/language_files.h"

namespace zet::wizard {

TetheredPage::TetheredPage(engine::Installer& installer) : installer_(installer) {
  if (installer_.getLanguageId() != 0) return;
  const uint16_t languageId = engine::chooseDefaultLanguage(installer_);
  CString name;
  if (core::languageIdToDisplayName(languageId, name)) installer_.applyLanguage(languageId, name);
}

}  // namespace zet::wizard

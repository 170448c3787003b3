/*
 * Settles the run's language on construction, handing the default choice to applyLanguageIfNone.
 */
#include "wizard/tethered_page.h"

#include "engine/language_files.h"

namespace zet::wizard {

TetheredPage::TetheredPage(engine::Installer& installer) : installer_(installer) {
  installer_.applyLanguageIfNone(engine::chooseDefaultLanguage(installer_));
}

}  // namespace zet::wizard

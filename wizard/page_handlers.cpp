#include "wizard/page_handlers.h"

#include "wizard/destination_page.h"
#include "wizard/feature_selection_page.h"
#include "wizard/license_page.h"
#include "wizard/user_selection_page.h"
#include "wizard/welcome_page.h"

namespace zet::wizard {

std::unique_ptr<engine::WizardPage> createPageHandler(engine::Installer& installer, int32_t kind) {
  switch (kind) {
    case engine::kPageWelcome:
      return std::make_unique<WelcomePage>(installer);
    case engine::kPageLicense:
      return std::make_unique<LicensePage>(installer);
    case engine::kPageUsers:
      return std::make_unique<UserSelectionPage>(installer);
    case engine::kPageDestination:
      return std::make_unique<DestinationPage>(installer, installer.getPlatformServices());
    case engine::kPageDestinationWin32:
      return std::make_unique<DestinationWin32Page>(installer, installer.getPlatformServices());
    case engine::kPageFeatureSelection:
      return std::make_unique<FeatureSelectionPage>(installer);
    // The tethered, prerequisites, redistributables, installation, end and
    // custom pages have no handler here yet.
    default:
      return nullptr;
  }
}

}  // namespace zet::wizard

/*
 * Makes a fresh handler on each call and gives it to the caller to own. State inside a handler
 * therefore ends with it, unless it is kept elsewhere, as the new-version page does with its last
 * choice.
 */
#include "wizard/page_handlers.h"

#include "wizard/custom_page.h"
#include "wizard/destination_page.h"
#include "wizard/end_page.h"
#include "wizard/feature_selection_page.h"
#include "wizard/installation_page.h"
#include "wizard/license_page.h"
#include "wizard/new_version_page.h"
#include "wizard/prerequisites_page.h"
#include "wizard/redistributables_page.h"
#include "wizard/tethered_page.h"
#include "wizard/user_selection_page.h"
#include "wizard/welcome_page.h"

namespace zet::wizard {

std::unique_ptr<engine::WizardPage> createPageHandler(engine::Installer& installer, int32_t kind) {
  switch (kind) {
    case engine::kPageTethered:
      return std::make_unique<TetheredPage>(installer);
    case engine::kPagePrerequisites:
      return std::make_unique<PrerequisitePage>(installer);
    case engine::kPageNewVersion:
      // The constructor already searches the bulletin, so the offer is the one known at the moment
      // the handler is made.
      return std::make_unique<NewVersionPage>(installer);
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
    case engine::kPageRedistributables:
      return std::make_unique<RedistributablesPage>(installer);
    case engine::kPageInstallation:
      return std::make_unique<InstallationPage>(installer);
    case engine::kPageEndInstall:
      return std::make_unique<EndInstallPage>(installer);
    default:
      // Custom pages share one class and differ by the record passed in, which getPageHandler()
      // looks up in the page sequence by kind. The sequence should therefore be in place before
      // this call.
      if (kind >= engine::kFirstCustomPage && kind <= engine::kLastCustomPage) {
        return std::make_unique<CustomPage>(installer, installer.pageSequence().getPageHandler(kind));
      }
      // Reached by kinds that are neither named above nor in the custom range.
      return nullptr;
  }
}

}  // namespace zet::wizard

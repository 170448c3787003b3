/*
 * Picks out at construction the required redistributables still to install, then holds Next back
 * until each has a package. The list of names stays fixed afterwards, while availability is asked
 * of the installer's catalogue anew. When packages are lacking, the bulletin's download data is
 * written into that same catalogue, so a second look can succeed.
 */
#include "wizard/redistributables_page.h"

#include "core/format_text.h"
#include "engine/admin_log.h"
#include "engine/available_packages.h"
#include "model/update_bulletin.h"
#include "wizard/prerequisites_page.h"

namespace zet::wizard {
namespace {

constexpr char16_t kDefinitionFolder[] = u"ExtraData/Redist/";

// Bulletins name a redistributable's package by its name or by its
// definition path.
bool namesRedistributable(const CString& packageName, const CString& name) {
  return core::compareNoCase(packageName, name) == 0 ||
         core::compareNoCase(packageName, kDefinitionFolder + name) == 0;
}

}  // namespace

RedistributablesPage::RedistributablesPage(engine::Installer& installer) : installer_(installer) {
  // The gathering comes first because the loop reads its names and statuses from the catalogue.
  installer_.collectRequiredRedistributables();
  const engine::RedistCatalog& catalog = installer_.redistCatalog();
  for (const CString& name : catalog.requiredNames()) {
    if (catalog.status(name) != engine::kRedistPresent) toInstall_.push_back(name);
  }
}

std::vector<CString> RedistributablesPage::unavailableNames() const {
  std::vector<CString> missing;
  for (const CString& name : toInstall_) {
    if (!installer_.redistCatalog().isAvailable(name)) missing.push_back(name);
  }
  return missing;
}

bool RedistributablesPage::onNext() {
  std::vector<CString> missing = unavailableNames();
  if (!missing.empty() && getFromBulletin(missing)) missing = unavailableNames();
  if (missing.empty()) return true;
  CString message;
  installer_.redistCatalog().worstStatus(message);
  // The list is not empty here, so front() is valid; the built text serves only when the catalogue
  // gave none.
  installer_.getMessages()->msgError(message.IsEmpty() ? u"The " + missing.front() + u" redistributable is not available"
                                                       : message);
  engine::adminLogSection(u"Some required redistributable is not available");
  return false;
}

// The bulletin is read again only when the run does not hold one yet.
bool RedistributablesPage::getFromBulletin(const std::vector<CString>& missing) {
  if (!installer_.shouldCheckForUpdates()) return false;
  engine::adminLog(u"Trying to get redistributables from bulletin");
  if (!installer_.bulletinHasVersion()) {
    PrerequisitePage bulletinPage(installer_, true);
    // The wait runs only if the download started; anything but an accepted bulletin ends the
    // attempt.
    if (!bulletinPage.startBulletinDownload() || bulletinPage.waitForBulletin() != kBulletinAccepted) return false;
  }
  const auto bulletin = installer_.getBulletin();
  if (!bulletin || bulletin->status != model::kBulletinNormal) return false;
  const auto latest = bulletin->latestVersion();
  if (!latest) return false;
  engine::RedistCatalog& catalog = installer_.redistCatalog();
  std::size_t found = 0;
  for (const CString& name : missing) {
    const auto record = catalog.get(name);
    if (!record) continue;
    for (const auto& offered : latest->features) {
      // An offer without an address cannot be downloaded, so the search moves on to the next
      // feature.
      if (!namesRedistributable(offered->name(), name) || offered->url().IsEmpty()) continue;
      record->setUrl(offered->url());
      record->setDigest(offered->digest());
      record->setCompressedSize(offered->compressedSize());
      if (const auto node = installer_.definition().findNodeByPath(kDefinitionFolder + name)) {
        // A negative size becomes 0; cast directly, -1 would turn into 18446744073709551615.
        installer_.availablePackages().add(*node, engine::kSourceDownload, offered->url(),
                                           static_cast<uint64_t>(std::max<int64_t>(0, offered->compressedSize())));
      }
      ++found;
      break;
    }
  }
  // A pass of the outer loop adds one at most, because of the break. With three missing and two
  // offered, 2 == 3 gives false, though the two filled records keep their data.
  return found == missing.size();
}

}  // namespace zet::wizard

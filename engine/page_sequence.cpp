/*
 * Turns a run mode and its conditions into an ordered list of wizard pages and moves a cursor
 * through it. build asks the installer for the conditions, takes the standard pages from
 * pagesForMode and works the definition's custom pages in; it shows nothing itself. goNext,
 * goBack, goToPage and reset move the cursor, then hand the new kind to the installer's
 * changePage. List, cursor and custom page map belong together: custom kinds are numbered afresh
 * for a list, so a number from 13 up has meaning just within its own list.
 */
#include "engine/page_sequence.h"

#include <algorithm>

#include "engine/installer.h"
#include "model/feature_items.h"

namespace zet::engine {
namespace {

bool isCustomPage(int32_t kind) { return kind >= kFirstCustomPage && kind <= kLastCustomPage; }

// The pages of modes 6 and 7 after the prerequisites.
void appendInstalledPages(int32_t mode, const PageConditions& conditions, std::vector<int32_t>& pages) {
  pages.push_back(kPageWelcome);
  if (conditions.newer) pages.push_back(kPageNewVersion);
  if (conditions.license) pages.push_back(kPageLicense);
  if (mode == kModeOlderInstallation) {
    pages.push_back(conditions.desktopTarget ? kPageDestinationWin32 : kPageDestination);
  }
  if (conditions.features) {
    pages.push_back(kPageFeatureSelection);
  } else if (conditions.missingRedistributables) {
    pages.push_back(kPageRedistributables);
  }
}

void appendNewInstallationPages(const PageConditions& conditions, std::vector<int32_t>& pages) {
  if (conditions.newer) pages.push_back(kPageNewVersion);
  pages.push_back(kPageWelcome);
  if (conditions.license) pages.push_back(kPageLicense);
  if (conditions.desktopTarget) {
    if (conditions.whichUsers == model::kPromptForUsers) pages.push_back(kPageUsers);
    pages.push_back(kPageDestinationWin32);
  } else {
    pages.push_back(kPageDestination);
  }
  if (conditions.features) pages.push_back(kPageFeatureSelection);
}

}  // namespace

CString pageKindName(int32_t kind) {
  // Indexed by kind, so the order must follow the page constants. Kinds 7 and 8 share a name: one
  // anchor name covers both destination pages.
  static const char16_t* const names[] = {
      u"",
      u"Tethering page",
      u"Prerequisites page",
      u"New version page",
      u"Welcome page",
      u"License page",
      u"Users page",
      u"Destination page",
      u"Destination page",
      u"Feature selection page",
      u"Redistributables page",
      u"Installation page",
      u"End install page",
  };
  if (isCustomPage(kind)) return u"Custom page";
  if (kind < 0 || kind > kPageEndInstall) return CString();
  return names[kind];
}

// Modes that break out of the switch get the installation and end pages added below; the start
// mode and unknown modes return before that. Removal thus gives 4, 11, 12, backup 11, 12, and an
// unknown mode an empty list.
std::vector<int32_t> pagesForMode(int32_t mode, const PageConditions& conditions) {
  std::vector<int32_t> pages;
  switch (mode) {
    case kModeStart:
      if (conditions.interactive) pages.push_back(kPageTethered);
      pages.push_back(kPagePrerequisites);
      return pages;
    case kModeNewInstallation:
      if (conditions.interactive) pages.push_back(kPageTethered);
      pages.push_back(kPagePrerequisites);
      if (conditions.interactive) appendNewInstallationPages(conditions, pages);
      break;
    case kModeUpdate:
      pages.push_back(kPagePrerequisites);
      pages.push_back(kPageWelcome);
      if (conditions.license && !conditions.licenseAccepted) pages.push_back(kPageLicense);
      break;
    case kModeMaintenance:
      pages.push_back(kPageWelcome);
      if (conditions.license) pages.push_back(kPageLicense);
      pages.push_back(kPageFeatureSelection);
      break;
    case kModeRemoval:
      pages.push_back(kPageWelcome);
      break;
    case kModeInstalled:
    case kModeOlderInstallation:
      if (conditions.interactive) pages.push_back(kPageTethered);
      pages.push_back(kPagePrerequisites);
      if (conditions.interactive) appendInstalledPages(mode, conditions, pages);
      break;
    case kModeNewInstaller:
      pages.push_back(conditions.newVersionUpdate ? kPagePrerequisites : kPageNewVersion);
      break;
    case kModeRepairMissing:
    case kModeRepair:
      pages.push_back(kPagePrerequisites);
      pages.push_back(kPageWelcome);
      if (conditions.missingRedistributables) pages.push_back(kPageRedistributables);
      break;
    case kModeBackup:
      break;
    default:
      return pages;
  }
  pages.push_back(kPageInstallation);
  pages.push_back(kPageEndInstall);
  return pages;
}

PageConditions PageSequence::gatherConditions(int32_t mode) const {
  PageConditions conditions;
  conditions.interactive = installer_.options().configMode != kConfigUse;
  conditions.license = installer_.hasEula();
  conditions.licenseAccepted = installer_.isEulaAlreadyAccepted();
  // The feature named for removal is taken out of the selection by the
  // feature selection page, which such a run passes even when the user
  // would see no feature to choose.
  conditions.features = installer_.hasVisibleFeatures() || !installer_.options().uninstallFeature.IsEmpty();
  conditions.newer = installer_.hasUpdatePackage() && installer_.getInstalledState() == 0;
  conditions.desktopTarget = installer_.isWindowsTarget();
  conditions.whichUsers = installer_.projectSettings().askForWhichUsers();
  conditions.newVersionUpdate = installer_.getUpdateMode() == kUpdateModeNewVersion;
  // Collecting the redistributables runs their checks: only the modes that
  // may list their page do it.
  const bool asksRedistributables =
      mode == kModeRepairMissing || mode == kModeRepair ||
      ((mode == kModeInstalled || mode == kModeOlderInstallation) && conditions.interactive && !conditions.features);
  // The test mirrors the branches of pagesForMode that look at missingRedistributables. A mode
  // added there must be added here too, or the flag stays false and the page is not listed. It
  // reads interactive and features, so both are set before it.
  if (asksRedistributables) {
    installer_.collectRequiredRedistributables();
    conditions.missingRedistributables = installer_.hasMissingRedistributables();
  }
  return conditions;
}

void PageSequence::build(int32_t mode) {
  // runMode_ starts at 0, which is none of the modes, so the first build goes through. A repeated
  // mode keeps its list even if the conditions have changed since.
  if (mode == runMode_) return;
  const bool hadCurrent = current_ < pages_.size();
  const int32_t currentKind = hadCurrent ? pages_[current_] : 0;

  const PageConditions conditions = gatherConditions(mode);
  runMode_ = mode;
  pages_ = pagesForMode(mode, conditions);
  // Without the users page the project's setting is the answer.
  if (mode == kModeNewInstallation && conditions.interactive && conditions.desktopTarget &&
      conditions.whichUsers != model::kPromptForUsers) {
    installer_.setForAnyone(conditions.whichUsers == model::kForEveryone);
  }
  // Needs the new runMode_ and pages_, and comes before the search below so that the index found
  // counts the custom pages too.
  insertCustomPages();

  if (hadCurrent) {
    auto found = std::find(pages_.begin(), pages_.end(), currentKind);
    // The page is found again by kind because its index differs between modes: page 4 is at index
    // 2 in 1, 2, 4 but at index 0 in a maintenance list without custom pages.
    current_ = found == pages_.end() ? 0 : static_cast<std::size_t>(found - pages_.begin());
  }
}

// Pages anchored at the same page keep the definition's order and follow
// the anchor: a position, since the kinds are not ascending in every mode
// (the new version page follows the welcome page of an installed program).
void PageSequence::insertCustomPages() {
  customPages_.clear();
  insertCustomPages(runMode_, pages_, &customPages_);
}

// Numbers the pages from 13 upward, by anchor and then in the order the definition returns the
// names. A page that does not fit the mode or platform takes no number. With null `records`
// customPages_ stays untouched, which nextPageKindIn relies on.
void PageSequence::insertCustomPages(int32_t mode, std::vector<int32_t>& pages,
                                     std::map<int32_t, std::shared_ptr<model::CustomPageRecord>>* records) const {
  uint32_t modeBit = 0;
  if (!model::runModeBit(mode, modeBit)) return;
  const model::InstallDataDocument& definition = installer_.definition();
  const int32_t platform = installer_.getTargetPlatform();
  int32_t nextKind = kFirstCustomPage;
  for (int32_t anchor = 0; anchor <= kPageEndInstall; ++anchor) {
    // Kind 8 has the same name and its position search accepts 7 as well, so visiting both would
    // insert the same pages twice.
    if (anchor == kPageDestination) continue;
    std::vector<CString> names;
    definition.getCustomPagesForStep(pageKindName(anchor), names);
    for (const CString& name : names) {
      auto page = definition.findCustomPageByName(name);
      if (!page || !page->supportsMode(static_cast<int32_t>(modeBit)) || !page->supportsPlatform(platform)) continue;
      // There are ten custom kinds; one more fitting page ends the whole walk, later anchors
      // included.
      if (nextKind > kLastCustomPage) return;
      const std::size_t position = customPagePosition(pages, anchor);
      pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(position), nextKind);
      if (records) (*records)[nextKind] = page;
      ++nextKind;
    }
  }
}

// With 2, 4, 5, 11, 12 and anchor 4 the first page goes to index 2. The second then finds 2, 4,
// 13, 5, 11, 12, starts at index 2 again and steps over 13 to index 3, which keeps the order of
// insertion.
std::size_t PageSequence::customPagePosition(const std::vector<int32_t>& pages, int32_t anchor) {
  std::size_t position = 0;
  if (anchor != 0) {
    auto found = std::find_if(pages.begin(), pages.end(), [anchor](int32_t kind) {
      return kind == anchor || (anchor == kPageDestinationWin32 && kind == kPageDestination);
    });
    if (found == pages.end()) {
      // An anchor the list does not show: before the first standard page
      // that comes after it.
      auto after = std::find_if(pages.begin(), pages.end(),
                                [anchor](int32_t kind) { return kind > anchor && kind < kFirstCustomPage; });
      // Custom kinds are numerically above the standard ones and must not match here. Anchor 6 in
      // 2, 4, 5, 11, 12 gives index 3, before 11; with no later page the result is the end of the
      // list.
      return static_cast<std::size_t>(after - pages.begin());
    }
    position = static_cast<std::size_t>(found - pages.begin()) + 1;
  }
  while (position < pages.size() && isCustomPage(pages[position])) ++position;
  return position;
}

// Works on a scratch list, so the members stay as they are, though gathering the conditions can
// still collect redistributables for the modes that ask. A current page that the other mode lacks,
// or has last, yields that mode's last page.
int32_t PageSequence::nextPageKindIn(int32_t mode) const {
  if (mode == runMode_) return nextPageKind();
  std::vector<int32_t> pages = pagesForMode(mode, gatherConditions(mode));
  insertCustomPages(mode, pages, nullptr);
  const auto current = std::find(pages.begin(), pages.end(), currentPageKind());
  if (current == pages.end() || current + 1 == pages.end()) return pages.empty() ? 0 : pages.back();
  return *(current + 1);
}

int32_t PageSequence::currentPageKind() const { return current_ < pages_.size() ? pages_[current_] : 0; }

int32_t PageSequence::nextPageKind() const {
  if (pages_.empty()) return 0;
  return current_ + 1 < pages_.size() ? pages_[current_ + 1] : pages_.back();
}

bool PageSequence::goNext() {
  // Adding on the left keeps an empty list from wrapping the unsigned size below zero.
  if (current_ + 1 >= pages_.size()) return false;
  ++current_;
  showCurrent();
  return true;
}

bool PageSequence::goBack() {
  if (current_ == 0 || current_ >= pages_.size()) return false;
  --current_;
  showCurrent();
  return true;
}

bool PageSequence::goToPage(int32_t kind) {
  auto found = std::find(pages_.begin(), pages_.end(), kind);
  if (found == pages_.end()) return false;
  current_ = static_cast<std::size_t>(found - pages_.begin());
  showCurrent();
  return true;
}

// The run mode is kept, so a later build with that same mode returns at once and leaves this
// single page.
void PageSequence::reset(int32_t kind) {
  pages_.assign(1, kind);
  current_ = 0;
  showCurrent();
}

void PageSequence::insertAfterCurrent(int32_t kind) {
  if (std::find(pages_.begin(), pages_.end(), kind) != pages_.end()) return;
  if (current_ < pages_.size()) {
    pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, kind);
  } else {
    pages_.push_back(kind);
  }
}

void PageSequence::removePage(int32_t kind) {
  auto found = std::find(pages_.begin(), pages_.end(), kind);
  if (found == pages_.end()) return;
  // Taken before the erase, which invalidates the iterator. Removing index 1 while index 3 is
  // current makes the cursor 2, still the same page.
  const std::size_t index = static_cast<std::size_t>(found - pages_.begin());
  pages_.erase(found);
  // The page shown stays the current one.
  if (index < current_) --current_;
}

std::shared_ptr<model::CustomPageRecord> PageSequence::getPageHandler(int32_t kind) const {
  auto found = customPages_.find(kind);
  return found == customPages_.end() ? nullptr : found->second;
}

CString PageSequence::positionText() const {
  const int32_t kind = currentPageKind();
  if (kind == kPageTethered || kind == kPagePrerequisites || runMode_ == kModeNewInstaller) return CString();
  if (runMode_ == kModeNewInstallation) {
    // Both numbers are indexes from 0: in 1, 2, 4, 5, 6, 8, 9, 11, 12 the welcome page shows 2/8
    // and the end page 8/8.
    return CString::Formatted(u"%d/%d", static_cast<int>(current_), static_cast<int>(pages_.size()) - 1);
  }
  return CString::Formatted(u"%d", static_cast<int>(current_));
}

void PageSequence::showCurrent() { installer_.changePage(currentPageKind()); }

}  // namespace zet::engine

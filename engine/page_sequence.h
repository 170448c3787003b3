// The pages of the run in the order the wizard shows them, and which one is
// shown. A run mode chooses the list; the definition's custom pages are
// inserted into it. Every change of the page shown goes through the
// installer object, which replaces the page's handler.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "model/custom_page.h"
#include "os/cstring.h"

namespace zet::engine {

class Installer;

// Page kinds; 13 to 22 are the custom pages of a list.
constexpr int32_t kPageTethered = 1;
constexpr int32_t kPagePrerequisites = 2;
constexpr int32_t kPageNewVersion = 3;
constexpr int32_t kPageWelcome = 4;
constexpr int32_t kPageLicense = 5;
constexpr int32_t kPageUsers = 6;
constexpr int32_t kPageDestination = 7;
constexpr int32_t kPageDestinationWin32 = 8;
constexpr int32_t kPageFeatureSelection = 9;
constexpr int32_t kPageRedistributables = 10;
constexpr int32_t kPageInstallation = 11;
constexpr int32_t kPageEndInstall = 12;
constexpr int32_t kFirstCustomPage = 13;
constexpr int32_t kLastCustomPage = 22;

// Run modes.
constexpr int32_t kModeStart = 1;
constexpr int32_t kModeNewInstallation = 2;
constexpr int32_t kModeUpdate = 3;
constexpr int32_t kModeMaintenance = 4;
constexpr int32_t kModeRemoval = 5;
constexpr int32_t kModeInstalled = 6;
constexpr int32_t kModeOlderInstallation = 7;
constexpr int32_t kModeNewInstaller = 8;
constexpr int32_t kModeRepairMissing = 9;
constexpr int32_t kModeRepair = 10;
constexpr int32_t kModeBackup = 11;

// The name a page kind anchors custom pages with; empty for other kinds.
CString pageKindName(int32_t kind);

// What decides which pages a run mode lists.
struct PageConditions {
  // No configuration file drives the run.
  bool interactive = true;
  // The definition has a license agreement for the language.
  bool license = false;
  // The installed program's agreement is the same one.
  bool licenseAccepted = false;
  // Some top-level feature is neither required nor hidden.
  bool features = false;
  // The update bulletin offers a newer full installer, and no older
  // installation is to be removed.
  bool newer = false;
  // The target is a desktop Windows platform.
  bool desktopTarget = false;
  // The project's "AskForWhichUsers" as a number.
  int32_t whichUsers = 0;
  // A redistributable the selection requires is missing; only gathered in
  // the modes that ask.
  bool missingRedistributables = false;
  // The run was started for a new version ("update_mode newversion").
  bool newVersionUpdate = false;
};

// The standard pages of a mode under the conditions, without custom pages.
std::vector<int32_t> pagesForMode(int32_t mode, const PageConditions& conditions);

class PageSequence {
 public:
  // The installer is not owned.
  explicit PageSequence(Installer& installer) : installer_(installer) {}
  virtual ~PageSequence() = default;
  PageSequence(const PageSequence&) = delete;
  PageSequence& operator=(const PageSequence&) = delete;

  // Lists the pages of the mode with its custom pages; the page shown stays
  // current when it is still listed. Nothing is shown. A mode equal to the
  // current one changes nothing.
  void build(int32_t mode);
  int32_t runMode() const { return runMode_; }
  const std::vector<int32_t>& pages() const { return pages_; }
  // 0 while the list is empty.
  int32_t currentPageKind() const;
  // The kind after the current one; the last kind at the last page.
  int32_t nextPageKind() const;
  // The kind that would follow the current page were the run in that mode.
  int32_t nextPageKindIn(int32_t mode) const;
  std::size_t currentIndex() const { return current_; }

  // Each shows the page it moves to; false, changing nothing, when there is
  // nowhere to move.
  bool goNext();
  bool goBack();
  bool goToPage(int32_t kind);
  // The kind becomes the only page and is shown.
  void reset(int32_t kind);
  // Right after the current page (appended when there is none); a kind
  // already listed stays where it is.
  void insertAfterCurrent(int32_t kind);
  void removePage(int32_t kind);

  // The definition of a custom page kind of the current list; empty for
  // any other kind.
  std::shared_ptr<model::CustomPageRecord> getPageHandler(int32_t kind) const;
  // The position shown in the wizard's header: "current/last" in a new
  // installation, the index alone in most other modes, nothing on the first
  // pages and for a new installer.
  CString positionText() const;

 private:
  PageConditions gatherConditions(int32_t mode) const;
  void insertCustomPages();
  // The mode's custom pages into the list; with `records`, each one's definition by its kind.
  void insertCustomPages(int32_t mode, std::vector<int32_t>& pages,
                         std::map<int32_t, std::shared_ptr<model::CustomPageRecord>>* records) const;
  // Where a page anchored at the kind goes: after the anchor (kind 8 also
  // stands for 7) and the custom pages that follow it.
  static std::size_t customPagePosition(const std::vector<int32_t>& pages, int32_t anchor);
  void showCurrent();

  Installer& installer_;
  std::vector<int32_t> pages_;
  std::map<int32_t, std::shared_ptr<model::CustomPageRecord>> customPages_;
  std::size_t current_ = 0;
  int32_t runMode_ = 0;
};

}  // namespace zet::engine

// The pages of the run in the order the wizard shows them, and which one is
// shown. A run mode chooses the list; every change of the page shown goes
// through the installer object, which replaces the page's handler.
#pragma once

#include <cstdint>
#include <vector>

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

// The name a page kind anchors custom pages with; empty for other kinds.
CString pageKindName(int32_t kind);

class PageSequence {
 public:
  // The installer is not owned.
  explicit PageSequence(Installer& installer) : installer_(installer) {}
  virtual ~PageSequence() = default;
  PageSequence(const PageSequence&) = delete;
  PageSequence& operator=(const PageSequence&) = delete;

  int32_t runMode() const { return runMode_; }
  const std::vector<int32_t>& pages() const { return pages_; }
  // 0 while the list is empty.
  int32_t currentPageKind() const;
  // The kind after the current one; the last kind at the last page.
  int32_t nextPageKind() const;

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

 private:
  void showCurrent();

  Installer& installer_;
  std::vector<int32_t> pages_;
  std::size_t current_ = 0;
  int32_t runMode_ = 0;
};

}  // namespace zet::engine

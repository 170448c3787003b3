#include "engine/page_sequence.h"

#include <algorithm>

#include "engine/installer.h"

namespace zet::engine {

CString pageKindName(int32_t kind) {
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
  if (kind >= kFirstCustomPage && kind <= kLastCustomPage) return u"Custom page";
  if (kind < 0 || kind > kPageEndInstall) return CString();
  return names[kind];
}

int32_t PageSequence::currentPageKind() const { return current_ < pages_.size() ? pages_[current_] : 0; }

int32_t PageSequence::nextPageKind() const {
  if (pages_.empty()) return 0;
  return current_ + 1 < pages_.size() ? pages_[current_ + 1] : pages_.back();
}

bool PageSequence::goNext() {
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
  if (found != pages_.end()) pages_.erase(found);
}

void PageSequence::showCurrent() { installer_.changePage(currentPageKind()); }

}  // namespace zet::engine

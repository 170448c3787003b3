/*
 * Converts narrow text through the default code page and folds UTF-16 units to lower case by table
 * lookup, so a fold after the first costs two array reads.
 */
#include "core/fs/platform_text.h"

#include <cstring>
#include <vector>

#include "core/text_traits.h"
#include "os/wide_text.h"

namespace zet::core {
namespace {

// Marks a unit that maps to itself; storing the unit instead would make every page differ and
// leave none to share.
constexpr char16_t kUnchanged = 0xFFFF;
constexpr int kPageBits = 5;
constexpr int kPageSize = 1 << kPageBits;
constexpr int kPageCount = 0x10000 >> kPageBits;

// Pages that map nothing share page 0, so the table stays small.
struct CaseTable {
  uint16_t pageIndex[kPageCount];
  std::vector<char16_t> pages;

  CaseTable() : pages(kPageSize, kUnchanged) {
    for (int page = 0; page < kPageCount; ++page) {
      char16_t entries[kPageSize];
      bool any = false;
      for (int i = 0; i < kPageSize; ++i) {
        char16_t unit = static_cast<char16_t>((page << kPageBits) | i);
        char16_t lower = os::lowerUnit(unit);
        entries[i] = lower == unit ? kUnchanged : lower;
        any = any || lower != unit;
      }
      if (!any) {
        pageIndex[page] = 0;
        continue;
      }
      // Taken before the insert, so it is the number of the page about to be appended; the first
      // is 1, after the shared page.
      pageIndex[page] = static_cast<uint16_t>(pages.size() / kPageSize);
      pages.insert(pages.end(), entries, entries + kPageSize);
    }
  }
};

}  // namespace

CString toWideString(const char* narrow) {
  if (!narrow) return CString();
  return wideFromNarrow(narrow, static_cast<int>(std::strlen(narrow)), CP_ACP);
}

char16_t mapCharCase(char16_t unit) {
  // Built once, on the first call. Unit 0x41 then reads entry 1 of the page listed at
  // pageIndex[2].
  static const CaseTable table;
  char16_t mapped = table.pages[table.pageIndex[unit >> kPageBits] * kPageSize + (unit & (kPageSize - 1))];
  return mapped == kUnchanged ? unit : mapped;
}

}  // namespace zet::core

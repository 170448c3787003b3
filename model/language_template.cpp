/*
 * Recognises language files by a path pattern and turns that pattern into folders of a package.
 * Matching looks at file names alone and hands out the language id that a placeholder yields,
 * while splitPattern and buildContent work on the folders in front of the name. Both of these read
 * the stored pattern without changing it; buildContent changes the package it is given.
 */
#include "model/language_template.h"

#include <vector>

#include "core/format_text.h"
#include "core/locale_table.h"
#include "core/path_text.h"
#include "core/text_utils.h"
#include "model/enum_text.h"
#include "os/wide_text.h"

namespace zet::model {
namespace {

// The position in this array is the LanguageSelectionMode value, so the order and the count below
// must follow the enumeration.
constexpr const char16_t* kSelectionModeNames[] = {u"SelLanguageOnly", u"UserSelectOthers", u"InstallAll"};
constexpr int32_t kSelectionModeCount = 3;

int findFirstPathSeparator(const CString& path) { return path.FindOneOf(u"\\/"); }

// The culture name of the locale table that starts the name at the
// position, ignoring case; the first in table order wins.
const core::LocaleEntry* matchCultureName(const CString& name, int position) {
  const int rest = name.GetLength() - position;
  for (int index = 0; const core::LocaleEntry* entry = core::getLocaleEntry(index); ++index) {
    const CString code(entry->cultureName);
    if (code.GetLength() <= rest && core::compareNoCase(name.Mid(position, code.GetLength()), code) == 0) {
      return entry;
    }
  }
  return nullptr;
}

}  // namespace

int32_t parseLanguageSelectionMode(const CString& text) {
  return parseEnumTextNoCase(text, kSelectionModeNames, kSelectionModeCount, kSelLanguageOnly);
}

CString languageSelectionModeName(int32_t mode) {
  return mode >= 0 && mode < kSelectionModeCount ? CString(kSelectionModeNames[mode]) : CString();
}

// One index runs through each text and neither goes back. The name "app_1031.lng" against
// "app_%d.lng" gives true with id 1031. The id may already be set when a later character fails, so
// it has a meaning only after true.
bool matchLanguagePattern(const CString& name, const CString& pattern, uint16_t& id) {
  id = 0;
  const int nameLength = name.GetLength();
  const int patternLength = pattern.GetLength();
  int n = 0;
  int p = 0;
  while (n < nameLength && p < patternLength) {
    const char16_t unit = pattern[p];
    if (unit == u'%') {
      if (p + 1 >= patternLength) return false;
      const char16_t placeholder = pattern[p + 1];
      if (placeholder == u'5') {
        const core::LocaleEntry* entry = matchCultureName(name, n);
        if (entry == nullptr) return false;
        n += static_cast<int>(os::textLength(entry->cultureName));
        id = entry->languageId;
      } else if (placeholder == u'd' || placeholder == u'D') {
        // Starting again from 0 makes a later placeholder replace the id of an earlier one. No
        // digit at all is accepted as id 0, and a number beyond 16 bits wraps, so 65537 ends as 1.
        id = 0;
        for (; n < nameLength && name[n] >= u'0' && name[n] <= u'9'; ++n) {
          id = static_cast<uint16_t>(id * 10 + (name[n] - u'0'));
        }
      } else {
        return false;
      }
      p += 2;
    } else if (unit == u'*') {
      ++p;
      // A "*" at the end looks for a zero unit and so skips the rest of an ordinary name. The skip
      // stops at the first hit and compares with case: "a.b.c" against "*.c" stops at the first
      // dot and then fails on "b".
      const char16_t next = p < patternLength ? pattern[p] : u'\0';
      while (n < nameLength && name[n] != next) ++n;
    } else {
      if (os::lowerUnit(unit) != os::lowerUnit(name[n])) return false;
      ++n;
      ++p;
    }
  }
  return n == nameLength && p == patternLength;
}

bool LanguageTemplate::matchFileName(const CString& fileName, uint16_t& id) const {
  return matchLanguagePattern(core::getFileName(fileName), core::getFileName(pattern_), id);
}

void LanguageTemplate::splitPattern(CString& root, CString& folder, CString& filePattern) const {
  folder.Empty();
  filePattern.Empty();
  if (pattern_.IsEmpty()) {
    root = u"<TARGETDIR>";
    return;
  }
  const int first = findFirstPathSeparator(pattern_);
  if (first < 0) {
    root = pattern_;
    return;
  }
  // The pattern "<TARGETDIR>\Lang\Sub\app.%d" gives the root "<TARGETDIR>", the folder "Lang\Sub"
  // and the file pattern "app.%d"; the separators between the parts are dropped.
  root = pattern_.Left(first);
  const CString rest = pattern_.Mid(first + 1);
  const int last = core::findLastPathSeparator(rest);
  if (last < 0) {
    filePattern = rest;
    return;
  }
  folder = rest.Left(last);
  filePattern = rest.Mid(last + 1);
}

bool LanguageTemplate::buildContent(ContentPackage& package, const CString& fileName,
                                    std::shared_ptr<FileNode>& file) const {
  file.reset();
  package.clearFolders();
  CString path = pattern_;
  path.Replace(u'\\', u'/');
  const int last = path.ReverseFind(u'/');
  // The package's folders were cleared above, so a false result does not mean that the package is
  // unchanged.
  if (last < 0) return false;
  const CString folderPart = path.Left(last);

  // The chain is built apart and attached whole, so that a refused name
  // leaves no half-built tree behind.
  std::shared_ptr<FolderNode> top;
  std::shared_ptr<FolderNode> lastFolder;
  int position = 0;
  CString component;
  while (core::tokenize(folderPart, component, u"/", position, false)) {
    auto folder = std::make_shared<FolderNode>(component);
    if (lastFolder && !lastFolder->addChild(folder)) return false;
    if (!top) top = folder;
    lastFolder = folder;
  }
  // top stays null when the folder part yields no component, and the package gets nothing in that
  // case.
  if (!top || !package.addRootFolder(top)) return false;
  if (!fileName.IsEmpty()) {
    auto node = std::make_shared<FileNode>(core::getFileName(fileName));
    // A refused file does not fail the build: the result is still true and file stays null, so
    // callers must test both.
    if (lastFolder->addChild(node)) file = node;
  }
  return true;
}

}  // namespace zet::model

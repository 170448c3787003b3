/*
 * Keeps one constant table of themes and answers lookups by id or by name from it, with a default
 * or false when nothing matches. A new theme needs only a row in kThemes to be found by these
 * lookups.
 */
#include "platform/themes.h"

namespace zet::platform {
namespace {

struct Theme {
  int32_t id;
  const char16_t* name;
  const char16_t* suffix;
};

// Suffixes are not unique: ids 1 and 6 both give "_cs1", so a suffix cannot be turned back into a
// theme.
constexpr Theme kThemes[] = {
    {kThemeNone, u"NoTheme", u""},
    {kThemeDark, u"Dark", u""},
    {1, u"Yellow", u"_cs1"},
    {2, u"Blue", u"_cs2"},
    {3, u"Gray", u"_cs3"},
    {4, u"Green", u"_cs4"},
    {5, u"Meridan Gx", u""},
    {6, u"Meridan Gx 2nd Skin", u"_cs1"},
    {kThemeHarlen, u"Harlen", u""},
};

const Theme* findTheme(int32_t id) {
  for (const Theme& theme : kThemes) {
    if (theme.id == id) return &theme;
  }
  return nullptr;
}

}  // namespace

bool findThemeByName(const CString& name, int32_t& theme) {
  for (const Theme& known : kThemes) {
    if (name.CompareNoCase(known.name) != 0) continue;
    // Written only on a match; a miss leaves the caller's value alone.
    theme = known.id;
    return true;
  }
  return false;
}

bool isKnownTheme(int32_t theme) { return findTheme(theme) != nullptr; }

int32_t parseTheme(const CString& name) {
  int32_t theme = kThemeDark;
  return findThemeByName(name, theme) ? theme : kThemeDark;
}

CString themeName(int32_t theme) {
  const Theme* found = findTheme(theme);
  return found ? found->name : u"Dark";
}

CString colourSchemeSuffix(int32_t theme) {
  const Theme* found = findTheme(theme);
  return found ? found->suffix : u"";
}

void screenClassSuffixes(std::vector<CString>& suffixes) {
  suffixes.assign({u"", u"_ic", u"_ppc", u"_ppc_wide"});
}

}  // namespace zet::platform

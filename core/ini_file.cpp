#include "core/ini_file.h"

#include <algorithm>
#include <limits>

#include "core/text_file.h"
#include "os/wide_text.h"

namespace zet::core {
namespace {

bool isKeyStart(char16_t unit) {
  if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z')) return true;
  if ((unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'{') return true;
  // Letters beyond ASCII, as the platform's iswalpha knows them for the
  // languages of the settings files; the Latin-1 signs before them are not.
  return unit >= 0xC0 && unit != 0xD7 && unit != 0xF7;
}

bool isBlankThroughout(const CString& line) {
  return std::all_of(line.str().begin(), line.str().end(), [](char16_t unit) { return os::isBlankUnit(unit); });
}

// "[name]" with blanks around; false for anything else or an empty name.
bool parseIniSection(const CString& line, CString& name) {
  CString trimmed(line);
  trimmed.Trim();
  int length = trimmed.GetLength();
  if (length < 3 || trimmed[0] != u'[' || trimmed[length - 1] != u']') return false;
  name = trimmed.Mid(1, length - 2);
  return true;
}

}  // namespace

bool IniFile::getValue(const CString& section, const CString& key, CString& value) const {
  auto found = sections_.find(section);
  if (found == sections_.end()) return false;
  auto entry = found->second.values.find(key);
  if (entry == found->second.values.end()) return false;
  value = entry->second;
  return true;
}

int IniFile::getInt(const CString& section, const CString& key, int defaultValue) const {
  CString value;
  if (!getValue(section, key, value)) return defaultValue;
  const char16_t* end = nullptr;
  int64_t number = os::parseInteger(value.c_str(), &end, 10);
  if (end == value.c_str()) return defaultValue;
  return static_cast<int>(std::clamp<int64_t>(number, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

void IniFile::setValue(const CString& section, const CString& key, const CString& value) {
  Section& record = sections_[section];
  record.name = section;
  record.values[key] = value;
}

void IniFile::setInt(const CString& section, const CString& key, int value) {
  setValue(section, key, CString::Formatted(u"%d", value));
}

bool IniFile::parse(TextFileReader& reader) {
  clear();
  CString section;
  CString lastKey;
  while (!reader.atEnd()) {
    CString line = reader.readLine();
    if (reader.hadDecodeError()) return false;
    if (line.IsEmpty()) {
      section.Empty();
      continue;
    }
    char16_t first = line[0];
    if (first == u'\t' || first == u' ') {
      if (!isBlankThroughout(line)) return false;
      section.Empty();
    } else if (first == u'#' || first == u'/' || first == u';') {
      continue;
    } else if (first == u'[') {
      if (!parseIniSection(line, section)) return false;
    } else if (!isKeyStart(first)) {
      return false;
    } else if (int equals = line.Find(u'='); equals >= 0) {
      lastKey = line.Left(equals);
      setValue(section, lastKey, line.Mid(equals + 1));
    } else {
      // A line without "=" continues the value of the key before it.
      if (lastKey.IsEmpty()) return false;
      auto found = sections_.find(section);
      if (found == sections_.end()) continue;
      auto entry = found->second.values.find(lastKey);
      if (entry != found->second.values.end()) entry->second += line;
    }
  }
  return true;
}

}  // namespace zet::core

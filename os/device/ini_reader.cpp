/*
 * Builds an ordered list of sections from INI text and answers look-ups by scanning that list.
 * parse does all the building, and loadFile only hands it a file's bytes; both first drop what was
 * held, so a pointer returned by find lasts only until the next load or parse. A section name that
 * occurs twice is kept as two sections, and look-ups see the first.
 */
#include "os/device/ini_reader.h"

#include <fstream>
#include <sstream>

#include "os/device/device_text.h"
#include "os/wide_text.h"

namespace zet::os {
namespace {

std::u16string trimmed(std::u16string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && isBlankUnit(text[first])) ++first;
  while (last > first && isBlankUnit(text[last - 1])) --last;
  return std::u16string(text.substr(first, last - first));
}

}  // namespace

bool IniReader::loadFile(const std::string& hostPath) {
  sections_.clear();
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  parse(content.str());
  return true;
}

void IniReader::parse(const std::string& text) {
  sections_.clear();
  std::string_view rest(text);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  Section* current = nullptr;
  while (!rest.empty()) {
    // A last line without a newline gives npos: substr then takes all that is left, and the whole
    // rest is removed, which ends the loop.
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    std::u16string wide = trimmed(wideFromUtf8(line));
    if (wide.empty() || wide[0] == u';' || wide[0] == u'#') continue;
    if (wide[0] == u'[') {
      std::size_t close = wide.find(u']');
      // The name starts after '[', so its length is close - 1: in "[Net]" close is 4 and the
      // length 3. Text after ']' is dropped; without a ']' the name runs to the end of the line.
      sections_.push_back(Section{trimmed(std::u16string_view(wide).substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1)), {}});
      // Taken anew after each push_back, which may move the sections.
      current = &sections_.back();
      continue;
    }
    // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
    std::size_t equals = wide.find(u'=');
    if (!current || equals == std::u16string::npos) continue;
    current->entries.emplace_back(trimmed(std::u16string_view(wide).substr(0, equals)),
                                  trimmed(std::u16string_view(wide).substr(equals + 1)));
  }
}

const IniReader::Section* IniReader::findSection(std::u16string_view name) const {
  for (const auto& section : sections_) {
    if (sameNameNoCase(section.name, name)) return &section;
  }
  return nullptr;
}

const std::u16string* IniReader::find(std::u16string_view section, std::u16string_view key) const {
  const Section* found = findSection(section);
  if (!found) return nullptr;
  for (const auto& entry : found->entries) {
    if (sameNameNoCase(entry.first, key)) return &entry.second;
  }
  return nullptr;
}

std::vector<std::pair<std::u16string, std::u16string>> IniReader::entries(std::u16string_view section) const {
  const Section* found = findSection(section);
  return found ? found->entries : std::vector<std::pair<std::u16string, std::u16string>>();
}

std::vector<std::u16string> IniReader::sections() const {
  std::vector<std::u16string> names;
  for (const auto& section : sections_) names.push_back(section.name);
  return names;
}

}  // namespace zet::os

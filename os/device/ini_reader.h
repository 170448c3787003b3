// A small reader of INI text for the simulator's own files (the device
// profile): "[section]" lines, "key=value" lines, blank lines and lines
// starting with ';' or '#'. Names are matched ignoring case; text is UTF-8
// (a leading byte-order mark is skipped).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zet::os {

class IniReader {
 public:
  // False when the file cannot be read (the reader is then empty).
  bool loadFile(const std::string& hostPath);
  void parse(const std::string& text);

  // The value of a key (trimmed), or null when absent.
  const std::u16string* find(std::u16string_view section, std::u16string_view key) const;
  // The keys and values of a section in file order (empty when absent).
  std::vector<std::pair<std::u16string, std::u16string>> entries(std::u16string_view section) const;
  // The names of the sections, in file order.
  std::vector<std::u16string> sections() const;

 private:
  struct Section {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
  };
  const Section* findSection(std::u16string_view name) const;

  std::vector<Section> sections_;
};

}  // namespace zet::os

// INI settings files: sections of keys and values, read from and written to
// UTF-16, UTF-8 or narrow text. Names and keys are case-sensitive and kept in
// code-unit order, which is also the order they are written in.
#pragma once

#include <cstdint>
#include <map>

#include "os/cstring.h"

namespace zet::core {

class TextFileReader;

class IniFile {
 public:
  struct Section {
    CString name;
    std::map<CString, CString> values;
  };

  bool getValue(const CString& section, const CString& key, CString& value) const;
  // The value's leading decimal integer, else the default.
  int getInt(const CString& section, const CString& key, int defaultValue) const;
  void setValue(const CString& section, const CString& key, const CString& value);
  void setInt(const CString& section, const CString& key, int value);

  // Replaces the model with the lines of the reader; false at the first
  // syntax error (what was read before it stays) or an undecodable line.
  bool parse(TextFileReader& reader);

  const std::map<CString, Section>& sections() const { return sections_; }
  void clear() { sections_.clear(); }

 private:
  std::map<CString, Section> sections_;
};

}  // namespace zet::core

// INI settings files: sections of keys and values, read from and written to
// UTF-16, UTF-8 or narrow text. Names and keys are case-sensitive and kept in
// code-unit order, which is also the order they are written in. Keys before
// the first section header belong to the section with the empty name, which
// is written first and without a header, so that they read back the same.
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
  // Removes the key, and its section when no key is left in it; false when
  // the key was not there.
  bool removeValue(const CString& section, const CString& key);

  // Replaces the model with the lines of the reader; false at the first
  // syntax error (what was read before it stays) or an undecodable line.
  bool parse(TextFileReader& reader);

  // Reads the file; `encoding` receives its encoding, so that a save can
  // keep it. A file that cannot be read leaves the model untouched.
  bool load(const CString& path, uint32_t& encoding);
  // Writes the model in the encoding (see createTextWriter), creating the
  // folder when missing. The text goes to a temporary file that then
  // replaces the old one, so a failed save leaves the old file whole.
  bool save(const CString& path, uint32_t encoding) const;

  const std::map<CString, Section>& sections() const { return sections_; }
  void clear() { sections_.clear(); }

 private:
  std::map<CString, Section> sections_;
};

}  // namespace zet::core

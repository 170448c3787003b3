/*
 * Keeps settings as a map of sections, each a map of keys to values, and turns it into lines of
 * text and back. A load opens the file, notes its encoding and hands the reader to parse, which
 * fills the model through setValue. A save writes the whole model to a temporary file beside the
 * target, closes it and renames it over the target. The getters and setters touch the model alone,
 * so a change reaches the disk with the next save.
 */
#include "core/ini_file.h"

#include <algorithm>
#include <limits>

#include <boost/filesystem/operations.hpp>
#include <memory>

#include "core/fs/file_operations.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/text_file.h"
#include "os/device/device_root.h"
#include "os/device/files.h"
#include "os/last_error.h"
#include "os/wide_text.h"

namespace zet::core {
namespace {

// Decides in parse whether a line can be a key or a continuation; a line that starts with none of
// these units, nor with a blank, a bracket or a comment sign, fails the parse.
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
  // The shortest header is three units, so "[]" is refused. Trimming works on the outside alone:
  // "[ab] " gives "ab", while blanks inside the brackets stay part of the name.
  if (length < 3 || trimmed[0] != u'[' || trimmed[length - 1] != u']') return false;
  name = trimmed.Mid(1, length - 2);
  return true;
}

bool writeSections(TextFileWriter& writer, const std::map<CString, IniFile::Section>& sections) {
  // Read back, this is a comment: an empty model.
  if (sections.empty()) return writer.writeLine(u"/ empty");
  // The map's order puts the empty name first, so its keys come out before any header. The blank
  // line after each section matters on reading too, since parse takes it as the end of the
  // section.
  for (const auto& [name, section] : sections) {
    if (!name.IsEmpty() && !writer.writeLine(u"[" + name + u"]")) return false;
    for (const auto& [key, value] : section.values)
      if (!writer.writeLine(key + u"=" + value)) return false;
    if (!writer.writeLine(CString())) return false;
  }
  return true;
}

// Puts the written temporary file in the place of the old one in one step.
// The device refuses to write over a read-only file, and so does this.
bool replaceFile(const CString& temporary, const CString& path) {
  uint32_t attributes = os::getFileAttributes(path);
  // A target that does not exist yet has no attributes to test, so the invalid value is ruled out
  // before the read-only bit is looked at; a first save then goes straight to the rename.
  if (attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_READONLY)) {
    os::setLastError(os::ERROR_ACCESS_DENIED);
    return false;
  }
  std::string from = os::hostPathOf(toBackslashes(temporary).c_str());
  std::string to = os::hostPathOf(toBackslashes(path).c_str());
  if (from.empty() || to.empty()) return false;
  // With an error code passed in, a failed rename comes back as false and does not throw, which
  // lets save delete the temporary file.
  boost::system::error_code error;
  boost::filesystem::rename(from, to, error);
  return !error;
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
  // An end still at the start means no digits were read, so the default applies. A number too
  // large for an int is clamped below: "3000000000" gives 2147483647.
  if (end == value.c_str()) return defaultValue;
  return static_cast<int>(std::clamp<int64_t>(number, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

// Sections come into being here alone, together with a value, and removeValue drops a section it
// empties. The model therefore holds no section without keys, and a header that parse finds with
// no keys under it is not kept.
void IniFile::setValue(const CString& section, const CString& key, const CString& value) {
  Section& record = sections_[section];
  record.name = section;
  record.values[key] = value;
}

void IniFile::setInt(const CString& section, const CString& key, int value) {
  setValue(section, key, CString::Formatted(u"%d", value));
}

bool IniFile::removeValue(const CString& section, const CString& key) {
  auto found = sections_.find(section);
  if (found == sections_.end() || found->second.values.erase(key) == 0) return false;
  if (found->second.values.empty()) sections_.erase(found);
  return true;
}

bool IniFile::load(const CString& path, uint32_t& encoding) {
  TextFileSource source;
  if (!source.open(path)) return false;
  encoding = source.encoding();
  return parse(source.reader());
}

bool IniFile::save(const CString& path, uint32_t encoding) const {
  CString folder = getParentFolder(path);
  if (!folder.IsEmpty() && !folderExists(folder) && !ensureFolder(folder)) return false;
  std::unique_ptr<TextFileWriter> writer = createTextWriter(encoding);
  CString temporary = path + u".tmp";
  bool written = writer->open(temporary) && writeSections(*writer, sections_) && writer->close();
  if (written && replaceFile(temporary, path)) return true;
  // The writer is destroyed before its file is deleted. The deletion also covers a text that was
  // written whole but could not be moved into place.
  writer.reset();
  os::deleteFile(toBackslashes(temporary));
  logWide(u"Cannot save %s", path);
  return false;
}

bool IniFile::parse(TextFileReader& reader) {
  clear();
  CString section;
  CString lastKey;
  while (!reader.atEnd()) {
    CString line = reader.readLine();
    if (reader.hadDecodeError()) return false;
    if (line.IsEmpty()) {
      // A blank line closes the section: keys after it, up to the next header, go to the section
      // with the empty name. Comment lines leave the section as it is.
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
      // The first "=" splits the line and nothing is trimmed: "a=b=c" is key "a" with value "b=c",
      // and "a = b" is key "a " with value " b".
      lastKey = line.Left(equals);
      setValue(section, lastKey, line.Mid(equals + 1));
    } else {
      // A line without "=" continues the value of the key before it.
      if (lastKey.IsEmpty()) return false;
      // lastKey outlives a header or blank line, so the current section may lack it; the line is
      // then dropped without an error. Otherwise it is appended with nothing between: "text=one"
      // followed by "two" gives "onetwo".
      auto found = sections_.find(section);
      if (found == sections_.end()) continue;
      auto entry = found->second.values.find(lastKey);
      if (entry != found->second.values.end()) entry->second += line;
    }
  }
  return true;
}

}  // namespace zet::core

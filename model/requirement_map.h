// The "Requirement" entries of a feature or of a supported platform: names
// with their parameters, kept in the ordinal order of the names.
#pragma once

#include <map>
#include <vector>

#include "model/xml_reader.h"
#include "model/xml_writer.h"
#include "os/cstring.h"

namespace zet::model {

class RequirementMap {
 public:
  // False for an empty name; else stores or replaces the parameter.
  bool set(const CString& name, const CString& parameter);
  // Both fill the vector (emptied first) in the map's order, so that the
  // names and the parameters pair up by index.
  void getNames(std::vector<CString>& names) const;
  void getParams(std::vector<CString>& params) const;

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const std::map<CString, CString>& entries() const { return entries_; }

  bool operator==(const RequirementMap& other) const { return entries_ == other.entries_; }

 private:
  // CString's operator< compares code units, so "B" sorts before "a" and
  // names differing in case are different entries.
  std::map<CString, CString> entries_;
};

// "Requirements" with one empty "Requirement" per entry; nothing at all for
// an empty map.
void writeRequirements(XmlWriter& writer, const RequirementMap& map);
// The attributes of one "Requirement" element; false for an empty name.
bool readRequirement(const XmlAttributes& attributes, RequirementMap& map);

}  // namespace zet::model

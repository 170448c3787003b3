/*
 * Keeps requirement names and parameters in one sorted map, filled from XML attributes through set
 * and written back in the order of the names.
 */
#include "model/requirement_map.h"

namespace zet::model {

bool RequirementMap::set(const CString& name, const CString& parameter) {
  if (name.IsEmpty()) return false;
  // A name set twice keeps its last parameter, and the number of entries does not grow.
  entries_[name] = parameter;
  return true;
}

void RequirementMap::getNames(std::vector<CString>& names) const {
  names.clear();
  for (const auto& entry : entries_) names.push_back(entry.first);
}

void RequirementMap::getParams(std::vector<CString>& params) const {
  params.clear();
  for (const auto& entry : entries_) params.push_back(entry.second);
}

void writeRequirements(XmlWriter& writer, const RequirementMap& map) {
  if (map.empty()) return;
  writer.openElement("Requirements");
  for (const auto& entry : map.entries()) {
    writer.openElement("Requirement");
    writer.attribute("name", entry.first);
    writer.attribute("param", entry.second);
    writer.closeElement("Requirement");
  }
  writer.closeElement("Requirements");
}

bool readRequirement(const XmlAttributes& attributes, RequirementMap& map) {
  // Either attribute may be absent: without "param" an empty parameter is stored, without "name"
  // the name stays empty and set refuses it.
  CString name;
  CString parameter;
  for (const XmlAttribute& attribute : attributes) {
    if (nameEquals(attribute.name, "name")) {
      name = attribute.value;
    } else if (nameEquals(attribute.name, "param")) {
      parameter = attribute.value;
    }
  }
  return map.set(name, parameter);
}

}  // namespace zet::model

// The XML form of a list of installer variables: "InstallerVariables" with
// one "InstallerVariable" (name, persistent flag) per variable, holding one
// "Definition" per value, keyed by its platform and user.
#pragma once

#include <memory>

#include "model/installer_variables.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"

namespace zet::model {

// Written even when the list is empty. Only non-empty values are written,
// those of the concrete platforms first, then the groups "Controllers",
// "Windows" (all users, then the current user) and "All".
void writeInstallerVariables(XmlWriter& writer, const InstallerVariableList& variables);

// Reads "InstallerVariable" and its "Definition" elements; a variable joins
// the list when its element ends.
class InstallerVariableReader {
 public:
  explicit InstallerVariableReader(InstallerVariableList& target) : target_(target) {}

  static bool isOwnElement(const XmlNameRange& name);

  // Refuses a variable inside an open one or without a name, and a value
  // outside a variable or without a known "platform". A value keeps the
  // text it is given, without a copy.
  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, CString text);
  bool endElement(const XmlNameRange& name);

 private:
  InstallerVariableList& target_;
  std::shared_ptr<InstallerVariable> open_;
};

}  // namespace zet::model

// The XML form of a list of installer variables: "InstallerVariables" with
// one "InstallerVariable" (name, persistent flag) per variable, holding one
// "Definition" per value, keyed by its platform and user.
#pragma once

#include <memory>
#include <vector>

#include "model/installer_variables.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"

namespace zet::model {

// Written even when the list is empty. Only non-empty values are written,
// those of the concrete platforms first, then the groups "Controllers",
// "Windows" (all users, then the current user) and "All". With digests a
// long value also carries the SHA-1 of its text ("sha1"), so that a reader
// already holding that value need not decode it again.
void writeInstallerVariables(XmlWriter& writer, const InstallerVariableList& variables, bool digests = false);

// The SHA-1 of the value's UTF-16LE text, in upper-case hexadecimal.
CString installerValueDigest(const CString& value);

// Reads "InstallerVariable" and its "Definition" elements; a variable joins
// the list when its element ends.
class InstallerVariableReader {
 public:
  // With known variables, a value whose digest matches that of the known
  // variable of its name is not decoded (see skipsText), and a variable
  // whose every value so matches is the known object itself: a long value
  // read again is then held once.
  // With textsLeftOut the document lacks the text of every value that
  // carries a digest: one the known variables do not hold refuses it.
  explicit InstallerVariableReader(InstallerVariableList& target, const InstallerVariableList* known = nullptr,
                                   bool textsLeftOut = false)
      : target_(target), known_(known), textsLeftOut_(textsLeftOut) {}

  static bool isOwnElement(const XmlNameRange& name);

  // Refuses a variable inside an open one or without a name, and a value
  // outside a variable or without a known "platform". A value keeps the
  // text it is given, without a copy.
  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, CString text);
  bool endElement(const XmlNameRange& name);
  // Whether the text of the element is a known value the reader need not
  // be given; the start of the element then comes with an empty text.
  bool skipsText(const XmlNameRange& name, const XmlAttributes& attributes);

 private:
  InstallerVariableList& target_;
  const InstallerVariableList* known_;
  bool textsLeftOut_;
  std::shared_ptr<InstallerVariable> open_;
  // The known variable of the open one's name, the keys whose text was
  // skipped as equal to its values, and whether a value differed.
  std::shared_ptr<InstallerVariable> openKnown_;
  std::vector<InstallerVariable::Key> matched_;
  bool skipping_ = false;
  bool differs_ = false;
};

}  // namespace zet::model

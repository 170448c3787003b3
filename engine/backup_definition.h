// The backup definition ("settings.xml"): options, each a named list of
// rules that say which folder of the device is saved, which of its files,
// and what a restore does with a file that is already there. Also the name
// filters of the rules.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/file_tree.h"
#include "model/xml_reader.h"
#include "os/cstring.h"

namespace zet::engine {

struct BackupRule {
  CString origin;
  CString mobileFolder;
  CString desktopFolder;
  bool includeSubfolders = true;
  CString includeFilter;
  CString excludeFilter;
  // The folders and files chosen by the rule, filled while collecting.
  std::shared_ptr<model::FolderNode> collected = std::make_shared<model::FolderNode>(CString());
  bool includeFolderOfSameName = false;
  CString actionIfPresent;
  // The device folder the tree was collected from.
  CString sourceFolder;
};

struct BackupOption {
  CString name;
  std::vector<BackupRule> rules;
};

using BackupDefinition = std::vector<BackupOption>;

// The XML of a file a person may have written, in the layout our reader
// takes: comments and declarations dropped, tags on one line with double-quoted
// attribute values.
std::vector<uint8_t> normalizeMarkup(const std::vector<uint8_t>& bytes);
bool parseMarkup(const std::vector<uint8_t>& bytes, model::XmlHandler& handler);

// False for a document that is not XML, an "ItemDesc" before any "Option",
// or an "Option" without a name.
bool parseBackupDefinition(const std::vector<uint8_t>& bytes, BackupDefinition& definition);

// The folder of a rule inside the archive: the option's name for its first
// rule, the name followed by "-1", "-2"... for the others.
CString archiveFolderName(const BackupOption& option, std::size_t ruleIndex);

// A filter text split at ',' and ';', each item trimmed, empty items
// dropped and "*.*" taken as "*".
std::vector<CString> splitFilter(const CString& filter);

// '*' matches any run of characters; the text before the first '*' must
// match exactly, the later literal runs are found ignoring case, and a
// pattern that does not end with '*' must reach the end of the name.
bool matchesPattern(const CString& pattern, const CString& name);

// The file is taken when an include pattern matches and the best matching
// include pattern is at least as specific (length without '*') as the best
// matching exclude pattern.
bool passesFilters(const std::vector<CString>& includes, const std::vector<CString>& excludes, const CString& name);

}  // namespace zet::engine

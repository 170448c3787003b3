// How the files of a language are found and installed: the feature that
// holds them, the path pattern of a language file with its placeholder for
// the language, and how the wizard offers the languages.
#pragma once

#include <cstdint>
#include <memory>

#include "model/content_package.h"
#include "os/cstring.h"

namespace zet::model {

enum LanguageSelectionMode : int32_t {
  kSelLanguageOnly = 0,
  kUserSelectOthers = 1,
  kInstallAll = 2,
};

// Ignoring case; 0 for any other text.
int32_t parseLanguageSelectionMode(const CString& text);
// Empty for a value outside the enumeration.
CString languageSelectionModeName(int32_t mode);

// Matches a file name against a pattern in which "*" skips up to the next
// pattern character, "%5" stands for a culture name of the locale table
// (such as "de-DE") and "%d" for a decimal language id; other characters
// match ignoring case. The language the placeholder matched goes to id (0
// when there was none). A placeholder letter other than these fails.
bool matchLanguagePattern(const CString& name, const CString& pattern, uint16_t& id);

class LanguageTemplate : public std::enable_shared_from_this<LanguageTemplate> {
 public:
  virtual ~LanguageTemplate() = default;

  // The file-name part of the name against the file-name part of the pattern.
  bool matchFileName(const CString& fileName, uint16_t& id) const;
  // The root (a path macro), the folders below it and the file pattern. An
  // empty pattern is the root "<TARGETDIR>"; one without separator is all
  // root; without a folder the rest is all file pattern.
  void splitPattern(CString& root, CString& folder, CString& filePattern) const;
  // Replaces the package's folders by the chain of the pattern's folders
  // and puts a file of the given name into the last one. False when the
  // pattern has no folder or a folder name could leave its parent; the
  // file is handed out when it was added.
  bool buildContent(ContentPackage& package, const CString& fileName, std::shared_ptr<FileNode>& file) const;

  // The name of the feature that holds the language files.
  const CString& feature() const { return feature_; }
  void setFeature(const CString& feature) { feature_ = feature; }
  const CString& pattern() const { return pattern_; }
  void setPattern(const CString& pattern) { pattern_ = pattern; }
  bool generatesSettingsFile() const { return generateSettingsFile_; }
  void setGenerateSettingsFile(bool generate) { generateSettingsFile_ = generate; }
  bool isMain() const { return main_; }
  void setMain(bool main) { main_ = main; }
  int32_t selectionMode() const { return selectionMode_; }
  void setSelectionMode(int32_t mode) { selectionMode_ = mode; }
  const CString& installScript() const { return installScript_; }
  void setInstallScript(const CString& script) { installScript_ = script; }
  const CString& removalScript() const { return removalScript_; }
  void setRemovalScript(const CString& script) { removalScript_ = script; }

 private:
  CString feature_;
  CString pattern_ = u"<TARGETDIR>";
  bool generateSettingsFile_ = false;
  bool main_ = false;
  int32_t selectionMode_ = kSelLanguageOnly;
  CString installScript_;
  CString removalScript_;
};

}  // namespace zet::model

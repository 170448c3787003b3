// The installer definition in memory: everything "data.xml" says about one
// product. The tree of features with their content, the project settings
// and installer variables, language templates, custom actions and custom
// pages with the sequences that say when they run, the supported platforms,
// the build configurations and the rotating banners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/banner_screen_element.h"
#include "model/custom_action.h"
#include "model/custom_page.h"
#include "model/data_stream.h"
#include "model/feature_node.h"
#include "model/install_data_base.h"
#include "model/installer_info.h"
#include "model/language_template.h"
#include "model/requirement_map.h"
#include "os/cstring.h"

namespace zet::model {

class XmlReader;

// One platform the definition supports, with its own requirements and the
// settings that override the definition's for that platform.
class SupportedPlatform {
 public:
  // The settings fall back on the given ones (the owning definition's).
  SupportedPlatform(int32_t platformId, const ProjectSettings* fallback)
      : platformId_(platformId), settings_(fallback) {}

  RequirementMap& requirements() { return requirements_; }
  const RequirementMap& requirements() const { return requirements_; }
  int32_t platformId() const { return platformId_; }
  ProjectSettings& settings() { return settings_; }
  const ProjectSettings& settings() const { return settings_; }

  // Takes over the other entry's own settings and requirements. The
  // settings keep falling back on this entry's definition: the other's
  // fallback belongs to a definition that may go away first.
  void copyFrom(const SupportedPlatform& other);

 private:
  RequirementMap requirements_;
  int32_t platformId_;
  ProjectSettings settings_;
};

class InstallData : public InstallDataBase {
 public:
  // Milliseconds between two banners of the slide show.
  static constexpr int32_t kDefaultBannerInterval = 15000;

  // Empty lists and texts, and the tree: an unnamed root holding "Feature"
  // (the root of all features) and "ExtraData" with "EULA" and "Redist".
  InstallData();
  ~InstallData() override;
  // The platforms' settings point at this object's.
  InstallData(const InstallData&) = delete;
  InstallData& operator=(const InstallData&) = delete;

  // Reads "data.xml" into this definition, whose "Feature" node is emptied
  // first. False for empty bytes and for a malformed or refused document;
  // what was read before a refusal stays. On success the "IncludeFile"
  // texts go to the list when one is given.
  bool parseXml(const void* data, std::size_t length, std::vector<CString>* includeFiles = nullptr);
  bool parseXml(const std::vector<uint8_t>& bytes, std::vector<CString>* includeFiles = nullptr);
  // The same for a document the caller gives away (left empty): its bytes
  // are given back as its long texts are decoded, so that a definition
  // with a huge description is not held twice over while it is read.
  bool parseXml(std::vector<uint8_t>&& bytes, std::vector<CString>* includeFiles = nullptr);
  // Writes "data.xml" (sorting the content trees first); without content,
  // the features' and custom actions' content and item sections and the
  // banners' source paths are left out. False when the stream failed.
  bool writeXml(DataStream& stream, bool withoutContent);
  // The document-only sections (platforms, banners, build configurations)
  // are written for documents.
  virtual bool isDocument() const { return false; }

  // Takes over the other definition's path, banner interval, platforms,
  // project settings (its fallback's values, then its own) and installer
  // variables (as clones); the rest stays.
  virtual void mergeFrom(const InstallData& other);

  // --- the tree ---------------------------------------------------------------
  std::shared_ptr<FeatureNode> getFeaturesNode() const;
  std::shared_ptr<FeatureNode> getExtraDataNode() const;
  std::shared_ptr<FeatureNode> getEulaNode() const;
  // A '/'-separated path whose first component names a child of the root
  // ("ExtraData/EULA", "feature/Main"); names are matched ignoring case.
  std::shared_ptr<FeatureNode> findNodeByPath(const CString& path) const;
  // "feature/" + the feature of the main language template.
  std::shared_ptr<FeatureNode> getMainFeatureNode() const;
  bool findMainFeature(std::shared_ptr<FeatureNode>& node) const;

  // --- lists (an index must be below its count) ---------------------------------
  int getLanguageTemplateCount() const { return static_cast<int>(languageTemplates_.size()); }
  std::shared_ptr<LanguageTemplate> getLanguageTemplate(int index) const { return languageTemplates_.at(slot(index)); }
  void addLanguageTemplate(const std::shared_ptr<LanguageTemplate>& entry) { languageTemplates_.push_back(entry); }

  int getCustomActionCount() const { return static_cast<int>(customActions_.size()); }
  std::shared_ptr<CustomAction> getCustomAction(int index) const { return customActions_.at(slot(index)); }
  void addCustomAction(const std::shared_ptr<CustomAction>& action) { customActions_.push_back(action); }
  // Ignoring case; empty when none.
  std::shared_ptr<CustomAction> findCustomActionByName(const CString& name) const;

  int getCustomPageCount() const { return static_cast<int>(customPages_.size()); }
  std::shared_ptr<CustomPageRecord> getCustomPage(int index) const { return customPages_.at(slot(index)); }
  void addCustomPage(const std::shared_ptr<CustomPageRecord>& page) { customPages_.push_back(page); }
  std::shared_ptr<CustomPageRecord> findCustomPageByName(const CString& name) const;

  int getPlatformCount() const { return static_cast<int>(platforms_.size()); }
  std::shared_ptr<SupportedPlatform> getPlatform(int index) const { return platforms_.at(slot(index)); }
  // -1 when the platform is not supported.
  int findPlatformIndex(int32_t platformId) const;
  std::shared_ptr<SupportedPlatform> getOrCreatePlatform(int32_t platformId);

  int getBuildConfigurationCount() const { return static_cast<int>(buildConfigurations_.size()); }
  std::shared_ptr<InstallerInfoEx> getBuildConfiguration(int index) const {
    return buildConfigurations_.at(slot(index));
  }
  void addBuildConfiguration(const std::shared_ptr<InstallerInfoEx>& configuration) {
    buildConfigurations_.push_back(configuration);
  }

  int getBannerElementCount() const { return static_cast<int>(banners_.size()); }
  std::shared_ptr<BannerScreenElement> getBannerElement(int index) const { return banners_.at(slot(index)); }
  void addBannerElement(const std::shared_ptr<BannerScreenElement>& banner) { banners_.push_back(banner); }
  int32_t getBannerInterval() const { return bannerInterval_; }
  void setBannerInterval(int32_t milliseconds) { bannerInterval_ = milliseconds; }

  // Definitions named by "IncludeFile", which the caller loads; they are
  // searched after this one for language templates.
  void addIncludedDefinition(const std::shared_ptr<InstallData>& definition) { included_.push_back(definition); }
  int getIncludedDefinitionCount() const { return static_cast<int>(included_.size()); }
  std::shared_ptr<InstallData> getIncludedDefinition(int index) const { return included_.at(slot(index)); }

  // --- texts ------------------------------------------------------------------
  const CString& getDefinitionPath() const { return definitionPath_; }
  void setDefinitionPath(const CString& path) { definitionPath_ = path; }
  // The path up to its last separator.
  CString getDefinitionFolder() const;
  const CString& getCustomActionsSequence() const { return customActionsSequence_; }
  void setCustomActionsSequence(CString sequence) { customActionsSequence_ = std::move(sequence); }
  const CString& getCustomPagesSequence() const { return customPagesSequence_; }
  void setCustomPagesSequence(CString sequence) { customPagesSequence_ = std::move(sequence); }

  // --- language templates across the included definitions --------------------
  // Appends this definition's templates and then the included ones', each
  // feature (ignoring case) only once: the first definition naming it wins.
  void collectLanguageTemplates(std::vector<std::shared_ptr<LanguageTemplate>>& templates) const;
  // The only collected template, else the first marked main, else the first.
  std::shared_ptr<LanguageTemplate> findMainLanguageTemplate() const;

  // --- sequences ----------------------------------------------------------------
  // The names the custom-action sequence lists for the step; true for any.
  bool getCustomActionsForStep(const CString& stepKey, std::vector<CString>& names) const;
  // The same over the custom-page sequence; the number of names.
  int getCustomPagesForStep(const CString& stepKey, std::vector<CString>& names) const;
  // Every name of every step of the custom-action sequence, appended.
  bool getAllSequencedCustomActions(std::vector<CString>& names) const;

 private:
  static std::size_t slot(int index) { return static_cast<std::size_t>(index); }
  // Runs the reader, given its input, over this definition.
  bool parse(XmlReader& reader, std::vector<CString>* includeFiles);

  CString definitionPath_;
  std::vector<std::shared_ptr<InstallData>> included_;
  std::shared_ptr<FeatureNode> root_;
  std::vector<std::shared_ptr<LanguageTemplate>> languageTemplates_;
  std::vector<std::shared_ptr<CustomAction>> customActions_;
  std::vector<std::shared_ptr<CustomPageRecord>> customPages_;
  CString customActionsSequence_;
  CString customPagesSequence_;
  std::vector<std::shared_ptr<SupportedPlatform>> platforms_;
  std::vector<std::shared_ptr<InstallerInfoEx>> buildConfigurations_;
  std::vector<std::shared_ptr<BannerScreenElement>> banners_;
  int32_t bannerInterval_ = kDefaultBannerInterval;
};

// The definition the installer holds for a product; writeXml writes its
// document-only sections.
class InstallDataDocument : public InstallData {
 public:
  bool isDocument() const override { return true; }
};

// A sequence text is a row of sections "[step]name,name,...;". These give
// the names of the section whose bracketed key is the step ("[]" included);
// an empty name between two commas counts, a section with nothing before
// its ';' gives none. The number of names.
int sequenceSectionNames(const CString& sequence, const CString& stepKey, std::vector<CString>& names);
// The names of every section in order, appended; a section without its ';'
// ends the scan. True when the list holds any name afterwards.
bool sequenceAllNames(const CString& sequence, std::vector<CString>& names);

// A 32-bit little-endian count of UTF-16 units, then the units; the text
// ends at its first NUL. False when a read falls short, and, before
// anything is allocated, when the count exceeds what the stream holds.
bool readLengthPrefixedString(DataStream& input, CString& text);

}  // namespace zet::model

// The handler that turns a "data.xml" image into an InstallData: it builds
// the feature tree, attaches folders and files to the open feature or
// custom action, fills settings, variables, templates, actions, pages,
// platforms and banners, and refuses what does not fit where it stands.
#pragma once

#include <memory>
#include <vector>

#include "model/feature_sections.h"
#include "model/install_data.h"
#include "model/installer_variable_xml.h"
#include "model/registry_model.h"
#include "model/xml_reader.h"

namespace zet::model {

class DefinitionReader : public XmlHandler {
 public:
  explicit DefinitionReader(InstallData& target);
  ~DefinitionReader() override;

  // False refuses the element, which ends the parse with failure. The
  // reader's own call takes the texts the definition keeps (a script, a
  // description), so that each is held once; the other reads copies.
  bool takeElement(const XmlNameRange& name, XmlAttributes& attributes, CString& text) override;
  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString& text) override;
  bool endElement(const XmlNameRange& name) override;
  bool keepsInUtf8(const XmlNameRange& element, const XmlNameRange& attribute) const override;

  // The "IncludeFile" texts in document order.
  const std::vector<CString>& includeFiles() const { return includeFiles_; }

 private:
  bool startPlatform(const XmlAttributes& attributes);
  bool startVariable(XmlAttributes& attributes);
  bool startFeature(XmlAttributes& attributes);
  bool startCustomAction(XmlAttributes& attributes);
  bool startFolder(const XmlAttributes& attributes);
  bool startFile(const XmlAttributes& attributes);
  bool startLanguageTemplate(const XmlAttributes& attributes);
  bool startUserFolder(const XmlAttributes& attributes);
  bool startBanner(const XmlAttributes& attributes);
  bool startBannerScreen(const XmlAttributes& attributes);
  bool startBuildConfiguration(const XmlAttributes& attributes);
  void readAvailablePlatforms(const CString& text);
  // False for a value longer than a setting may hold.
  bool storeProjectSetting(const XmlNameRange& name, CString text);
  bool startCustomPage(const XmlAttributes& attributes);
  bool endFeature();
  // The innermost open feature becomes the package, the requirements
  // target and the registry target; with none, all three are cleared.
  void followInnermostFeature();
  FeatureNode* innermostFeature() const { return openFeatures_.empty() ? nullptr : openFeatures_.back().get(); }

  RegistryXmlHandler registryReader_;
  InstallData& target_;
  std::vector<std::shared_ptr<FeatureNode>> openFeatures_;
  std::vector<std::shared_ptr<FolderNode>> openFolders_;
  std::shared_ptr<SupportedPlatform> openPlatform_;
  std::shared_ptr<CustomAction> openCustomAction_;
  std::shared_ptr<ContentPackage> currentPackage_;
  RequirementMap* requirementsTarget_ = nullptr;
  std::shared_ptr<BannerScreenElement> openBanner_;
  FileAssociationReader fileAssociationReader_;
  IisSectionReader iisReader_;
  bool insideRedistributables_ = false;
  InstallerVariableReader variableReader_;
  ProjectSettings* currentSettings_;
  std::vector<CString> includeFiles_;
  std::shared_ptr<CustomPageRecord> openPage_;
  std::unique_ptr<CustomPageReader> customPageReader_;
};

}  // namespace zet::model

/*
 * Feeds one XML section of a feature package through a handler that fills a FeatureNode. Sections
 * of flat items share ItemSectionHandler, which picks out one element name, while file
 * associations and web-server settings go through handlers that wrap a stateful reader. A null
 * feature is rejected before a handler is built, as the handlers keep a plain reference to the
 * node. Each handler lives for one parse, so no pending association or site carries over to the
 * next section.
 */
#include "model/feature_section_readers.h"

#include "model/feature_sections.h"

namespace zet::model {
namespace {

// Takes the items of one element name.
class ItemSectionHandler : public XmlHandler {
 public:
  ItemSectionHandler(FeatureNode& feature, const char* itemName) : feature_(feature), itemName_(itemName) {}

  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString&) override {
    // The short circuit lets elements with other names pass with true; only an item that
    // readFeatureItem refuses yields false.
    return !nameEquals(name, itemName_) || readFeatureItem(name, attributes, feature_);
  }
  bool endElement(const XmlNameRange&) override { return true; }

 private:
  FeatureNode& feature_;
  // Kept as a bare pointer; the callers pass string literals, which outlive the handler.
  const char* itemName_;
};

class FileActionsHandler : public XmlHandler {
 public:
  explicit FileActionsHandler(FeatureNode& feature) : feature_(feature) {}

  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString&) override {
    return reader_.startElement(name, attributes);
  }
  // The reader gets the feature only at end elements, because an association is handed over once
  // it is complete.
  bool endElement(const XmlNameRange& name) override { return reader_.endElement(name, &feature_); }

 private:
  FeatureNode& feature_;
  FileAssociationReader reader_;
};

class IisHandler : public XmlHandler {
 public:
  explicit IisHandler(FeatureNode& feature) : feature_(feature) {}

  bool startElement(const XmlNameRange& name, const XmlAttributes& attributes, const CString&) override {
    // Unlike for file associations, the feature is needed at the start too, since an application
    // pool is added as soon as its element opens.
    return reader_.startElement(name, attributes, &feature_);
  }
  bool endElement(const XmlNameRange& name) override { return reader_.endElement(name, &feature_); }

 private:
  FeatureNode& feature_;
  IisSectionReader reader_;
};

bool parseSection(const std::vector<uint8_t>& section, XmlHandler& handler) {
  return parseXmlBuffer(section.data(), section.size(), handler);
}

bool parseItemSection(const std::shared_ptr<FeatureNode>& feature, const std::vector<uint8_t>& section,
                      const char* itemName) {
  if (!feature) return false;
  ItemSectionHandler handler(*feature, itemName);
  return parseSection(section, handler);
}

}  // namespace

bool parseEnvironmentVarsXml(const std::shared_ptr<FeatureNode>& feature, const std::vector<uint8_t>& section) {
  return parseItemSection(feature, section, "EnvironmentVar");
}

bool parseFileActionsXml(const std::shared_ptr<FeatureNode>& feature, const std::vector<uint8_t>& section) {
  if (!feature) return false;
  FileActionsHandler handler(*feature);
  return parseSection(section, handler);
}

bool parseFeatureScriptsXml(const std::shared_ptr<FeatureNode>& feature, const std::vector<uint8_t>& section) {
  return parseItemSection(feature, section, "FeatureScript");
}

bool parseShortcutsXml(const std::shared_ptr<FeatureNode>& feature, const std::vector<uint8_t>& section) {
  return parseItemSection(feature, section, "Shortcut");
}

bool parseInternetInformationServicesXml(const std::shared_ptr<FeatureNode>& feature,
                                         const std::vector<uint8_t>& section) {
  if (!feature) return false;
  IisHandler handler(*feature);
  return parseSection(section, handler);
}

bool parseFirewallRulesXml(const std::shared_ptr<FeatureNode>& feature, const std::vector<uint8_t>& section) {
  return parseItemSection(feature, section, "FirewallRule");
}

}  // namespace zet::model

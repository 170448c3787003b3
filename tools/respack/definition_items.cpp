/*
 * Fills a feature node with the items for a stream, taken either from a bare file of sections or
 * from one feature of an installer definition. Without a feature path, an outline of the XML
 * decides between the two: a document with no "Feature" element is read as sections. With a path,
 * the file must parse as a definition and the named feature is copied out. The same outline serves
 * a second time to explain why a definition was refused. Failures return false with a message in
 * error.
 */
#include "definition_items.h"

#include <cerrno>
#include <memory>

#include "core/format_text.h"
#include "core/text_traits.h"
#include "host_files.h"
#include "model/feature_section_readers.h"
#include "model/xml_reader.h"
#include "package_stream_writer.h"

namespace zet::tools {
namespace {

std::string narrow(const CString& text) { return core::toUtf8(text.c_str()); }

// The features of a document as its elements nest, for the reasons of a
// refusal: the definition's reader refuses a feature of fewer than six
// attributes and one below another without a name, merges the top-level
// features and those below "ExtraData", and refuses two of one name
// anywhere else.
class FeatureOutline : public model::XmlHandler {
 public:
  bool startElement(const model::XmlNameRange& name, const model::XmlAttributes& attributes,
                    const CString&) override {
    // Other elements are not put on open_, so a feature wrapped in one still counts as a child of
    // the nearest open feature.
    if (!model::nameEquals(name, "Feature")) return true;
    ++featureCount_;
    CString featureName;
    for (const auto& attribute : attributes) {
      if (model::nameEquals(attribute.name, "Name")) featureName = attribute.value;
    }
    const CString parentPath = open_.empty() ? CString() : open_.back().path;
    // With "A" open, a feature "B" gets the path "A/B" and is reported as below "A"; with nothing
    // open the path is just its name.
    const CString path = open_.empty() ? featureName : parentPath + u"/" + featureName;
    const std::string where = open_.empty() ? "at the top" : "below \"" + narrow(parentPath) + "\"";
    if (attributes.size() < kFeatureAttributes) {
      noteFault("not an installer definition (the feature \"" + narrow(path) + "\" " + where + " has " +
                std::to_string(attributes.size()) + " attributes, fewer than the " +
                std::to_string(kFeatureAttributes) + " a feature needs)");
    } else if (featureName.IsEmpty() && !open_.empty()) {
      noteFault("not an installer definition (a feature without a name, " + where + ")");
    }
    if (!open_.empty()) {
      OpenFeature& parent = open_.back();
      // The depth check limits merging to direct children of a top-level "ExtraData": two "X"
      // there pass, but two "Y" below "ExtraData/X" are a fault. Names compare without regard to
      // case.
      const bool merged = open_.size() == 1 && parent.path.CompareNoCase(u"ExtraData") == 0;
      for (const CString& sibling : parent.children) {
        if (!merged && sibling.CompareNoCase(featureName.c_str()) == 0) {
          noteFault("two features named \"" + narrow(path) + "\"");
        }
      }
      parent.children.push_back(featureName);
    }
    // Pushed even after a fault, because endElement pops once for each closing "Feature" and the
    // nesting must stay in step.
    open_.push_back({path, {}});
    return true;
  }
  bool endElement(const model::XmlNameRange& name) override {
    if (model::nameEquals(name, "Feature") && !open_.empty()) open_.pop_back();
    return true;
  }

  int featureCount() const { return featureCount_; }
  // Why the reader refuses the first feature it refuses, or empty.
  const std::string& fault() const { return fault_; }

 private:
  static constexpr std::size_t kFeatureAttributes = 6;
  struct OpenFeature {
    CString path;
    std::vector<CString> children;
  };
  void noteFault(const std::string& fault) {
    // Keeps the first fault in document order; later ones do not overwrite it.
    if (fault_.empty()) fault_ = fault;
  }
  std::vector<OpenFeature> open_;
  int featureCount_ = 0;
  std::string fault_;
};

// False when the document is not well-formed XML.
bool outline(const std::vector<uint8_t>& bytes, FeatureOutline& features) {
  model::XmlReader reader;
  return reader.setInput(bytes.data(), bytes.size()) && reader.parse(features);
}

bool readFile(const std::string& file, std::vector<uint8_t>& bytes, std::string& error) {
  HostInputFile input;
  if (!input.open(file, error)) return false;
  // Cleared so that an errno left by an earlier call is not reported as the reason; if it is still
  // 0 after a failed read, the message blames a changed size.
  errno = 0;
  if (input.readAll(bytes)) return true;
  error = "cannot read " + file + ": " + (errno != 0 ? systemReason() : "its size changed");
  return false;
}

// The features of the tree that have items of their own.
void collectFeaturesWithItems(const std::shared_ptr<model::FeatureNode>& node,
                              std::vector<std::shared_ptr<model::FeatureNode>>& found) {
  // Lets callers pass a tree that is absent. A feature is listed before its children.
  if (!node) return;
  if (!itemSectionNames(*node).empty()) found.push_back(node);
  for (int i = 0; i < node->getChildCount(); ++i) collectFeaturesWithItems(node->getChild(i), found);
}

bool readSectionsFile(const std::string& file, const std::vector<uint8_t>& bytes, model::FeatureNode& feature,
                      std::string& error) {
  // The readers fill a scratch node, and feature is assigned only once all have succeeded, so a
  // failure part way leaves it as it was.
  auto items = std::make_shared<model::FeatureNode>();
  // Each reader takes its own elements and passes over the others.
  const bool read = items->registry()->readXml(bytes.data(), bytes.size()) &&
                    model::parseEnvironmentVarsXml(items, bytes) && model::parseFileActionsXml(items, bytes) &&
                    model::parseFeatureScriptsXml(items, bytes) && model::parseShortcutsXml(items, bytes) &&
                    model::parseInternetInformationServicesXml(items, bytes) &&
                    model::parseFirewallRulesXml(items, bytes);
  if (!read) {
    error = file + ": the sections do not parse";
    return false;
  }
  feature.assignFrom(*items);
  return true;
}

}  // namespace

bool readDefinition(const std::string& file, const std::vector<uint8_t>& bytes, model::InstallData& definition,
                    std::string& error) {
  // The definition's own parser decides; the outline runs only after a refusal and affects nothing
  // but the wording of the error.
  if (definition.parseXml(bytes)) return true;
  FeatureOutline features;
  if (!outline(bytes, features)) {
    error = file + ": not an installer definition (the XML is not well-formed)";
  } else if (!features.fault().empty()) {
    error = file + ": " + features.fault();
  } else {
    error = file + ": not an installer definition";
  }
  return false;
}

bool readStreamItems(const std::string& file, const std::string& featurePath, model::FeatureNode& feature,
                     std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readFile(file, bytes, error)) return false;
  if (featurePath.empty()) {
    FeatureOutline features;
    // Text that is not well-formed also goes to the sections reader, so its error then speaks of
    // sections, not of a definition.
    if (!outline(bytes, features) || features.featureCount() == 0) return readSectionsFile(file, bytes, feature, error);
  }
  model::InstallData definition;
  if (!readDefinition(file, bytes, definition, error)) return false;
  if (!featurePath.empty()) {
    const CString path = core::fromUtf8(featurePath);
    auto found = definition.findNodeByPath(path);
    // The path is tried as given first, then below "Feature": "A/B" becomes "Feature/A/B".
    if (!found) found = definition.findNodeByPath(u"Feature/" + path);
    if (!found) {
      error = "no feature \"" + featurePath + "\" in " + file;
      return false;
    }
    feature.assignFrom(*found);
    return true;
  }
  // Which feature the stream is for, only --feature can say.
  std::vector<std::shared_ptr<model::FeatureNode>> withItems;
  collectFeaturesWithItems(definition.getFeaturesNode(), withItems);
  collectFeaturesWithItems(definition.getExtraDataNode(), withItems);
  // Even a single feature with items is refused, as the choice is left to the caller. For one the
  // message names it alone; for two it reads "2 features (A, B)".
  if (!withItems.empty()) {
    std::string names;
    for (const auto& node : withItems) names += (names.empty() ? "" : ", ") + narrow(node->fullName());
    if (withItems.size() > 1) names = std::to_string(withItems.size()) + " features (" + names + ")";
    error = file + " is an installer definition with the items of " + names +
            ": name the stream's feature with --feature";
    return false;
  }
  // A definition in which no feature has items succeeds and leaves feature untouched.
  return true;
}

}  // namespace zet::tools

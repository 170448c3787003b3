/*
 * Converts between a FeatureNode and the attributes of its XML element. Writing leaves out most
 * values that equal their default, and reading starts from those same defaults, so the two sides
 * must agree on them. Reading first hands the attributes to the package part, then gathers the
 * feature's own values in locals and sets them on the node together at the end.
 */
#include "model/feature_attributes.h"

#include <string>

#include "core/format_text.h"
#include "model/utf8_text.h"
#include "os/wide_text.h"

namespace zet::model {
namespace {

// Takes 64 bits so that the required space keeps its full range; the smaller numbers are widened
// without loss.
void attributeNumber(XmlWriter& writer, const char* name, int64_t value) {
  writer.attributeNarrow(name, std::to_string(value).c_str());
}

bool equalsNoCase(const CString& text, const char16_t* word) { return core::compareNoCase(text, word) == 0; }

}  // namespace

void writeFeatureAttributes(XmlWriter& writer, const FeatureNode& feature, bool withDownloadLocation) {
  writePackageAttributes(writer, feature, withDownloadLocation ? feature.url() : CString(), false);
  writer.attributeUtf8("Desc", feature.descriptionUtf8());
  writer.attribute("Presel", selectionText(feature.selection()));
  writer.attribute("Mode", visibilityText(feature.visibility()));
  if (feature.installsAsAdmin()) writer.attributeNarrow("InstallAs", "admin");
  attributeNumber(writer, "LocaleId", feature.localeId());
  // Zero can be left out here and for the space below, because the reader starts both at 0.
  if (feature.totalFiles() != 0) attributeNumber(writer, "TotalFiles", feature.totalFiles());
  if (feature.equivalentRequiredSpace() != 0) attributeNumber(writer, "EqReqSpace", feature.equivalentRequiredSpace());
  if (feature.isSkippable()) writer.attributeNarrow("Skippable", "yes");
  if (!feature.storesFileTimes()) writer.attributeNarrow("StoreFileTimes", "no");
  if (feature.hasFailed()) writer.attributeNarrow("Failed", "yes");
}

bool readFeatureAttributes(const XmlAttributes& attributes, FeatureNode& feature) {
  // The other form moves values out of the attributes, so it works on a copy here. The copy is not
  // const, which selects that form and keeps this one from calling itself.
  XmlAttributes own = attributes;
  return readFeatureAttributes(own, feature);
}

bool readFeatureAttributes(XmlAttributes& attributes, FeatureNode& feature) {
  // Must come first: on a refusal none of the setters below run and the feature keeps its folders.
  if (!readPackageAttributes(attributes, feature)) return false;
  // An attribute that is missing sets the feature back to the default given here; it does not keep
  // the node's earlier value. If a name occurs twice, the later one counts.
  std::string description;
  int32_t selection = kNotPreselected;
  int32_t visibility = kVisibilityExpanded;
  bool installsAsAdmin = false;
  int32_t localeId = 0;
  int32_t totalFiles = 0;
  int64_t equivalentSpace = 0;
  bool skippable = false;
  bool storeFileTimes = true;
  bool failed = false;
  for (XmlAttribute& attribute : attributes) {
    CString& value = attribute.value;
    if (nameEquals(attribute.name, "Desc")) {
      // A description already kept in UTF-8 is moved out, so the caller must not read it from the
      // attributes afterwards; otherwise the wide text is converted.
      description = attribute.inUtf8 ? std::move(attribute.utf8) : utf8FromWide(value.view());
    } else if (nameEquals(attribute.name, "Presel")) {
      selection = parseSelection(value);
    } else if (nameEquals(attribute.name, "Mode")) {
      visibility = parseVisibility(value);
    } else if (nameEquals(attribute.name, "InstallAs")) {
      installsAsAdmin = equalsNoCase(value, u"admin");
    } else if (nameEquals(attribute.name, "LocaleId")) {
      localeId = os::parseLong(value);
    } else if (nameEquals(attribute.name, "TotalFiles")) {
      totalFiles = os::parseLong(value);
    } else if (nameEquals(attribute.name, "EqReqSpace")) {
      equivalentSpace = os::parseInteger(value, nullptr, 10);
    } else if (nameEquals(attribute.name, "Skippable")) {
      skippable = equalsNoCase(value, u"yes");
    } else if (nameEquals(attribute.name, "StoreFileTimes")) {
      // On by default, so only "no" in any case turns it off, and "0" leaves it on. "Skippable"
      // and "Failed" work the other way round and need "yes".
      storeFileTimes = !equalsNoCase(value, u"no");
    } else if (nameEquals(attribute.name, "Failed")) {
      failed = equalsNoCase(value, u"yes");
    }
  }
  feature.clearFolders();
  feature.setDescriptionUtf8(std::move(description));
  feature.setSelection(selection);
  feature.setVisibility(visibility);
  feature.setSkippable(skippable);
  feature.setStoreFileTimes(storeFileTimes);
  feature.setFailed(failed);
  feature.setInstallsAsAdmin(installsAsAdmin);
  // Only the low 16 bits are kept: 65537 becomes 1.
  feature.setLocaleId(static_cast<uint16_t>(localeId));
  feature.setTotalFiles(totalFiles);
  feature.setEquivalentRequiredSpace(equivalentSpace);
  return true;
}

// Both names must match, so a "Desc" on another element is not covered.
bool isFeatureDescription(const XmlNameRange& element, const XmlNameRange& attribute) {
  return nameEquals(element, "Feature") && nameEquals(attribute, "Desc");
}

void writeComponentFeatures(XmlWriter& writer, const FeatureNode& feature) {
  if (feature.componentFeatureCount() == 0) return;
  writer.openElement("ComponentFeatures");
  for (int i = 0; i < feature.componentFeatureCount(); ++i) {
    writer.openElement("ComponentFeature");
    writer.text(feature.componentFeatureAt(i));
    writer.closeElement("ComponentFeature");
  }
  writer.closeElement("ComponentFeatures");
}

}  // namespace zet::model

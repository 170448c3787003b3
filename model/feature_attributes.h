// The XML pieces that every document describing features shares: the
// attributes of a feature element and its "ComponentFeatures" list.
#pragma once

#include "model/feature_node.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"

namespace zet::model {

// The package attributes, then "Desc", "Presel", "Mode", "InstallAs",
// "LocaleId", "TotalFiles", "EqReqSpace", "Skippable", "StoreFileTimes" and
// "Failed", each flag only when it differs from its default, into the start
// tag the caller opened. Without the download location, no "url" is written
// (the installed log records what was installed, not where it came from).
void writeFeatureAttributes(XmlWriter& writer, const FeatureNode& feature, bool withDownloadLocation = true);
// False when the package attributes are refused (a name a sibling has).
// Otherwise the feature's top folders are removed, so that the document's
// folders replace the "<TARGETDIR>" folder of a new node.
// The first form takes the values out of the attributes.
bool readFeatureAttributes(XmlAttributes& attributes, FeatureNode& feature);
bool readFeatureAttributes(const XmlAttributes& attributes, FeatureNode& feature);
// The "Desc" of a "Feature": the readers keep it in UTF-8 (a description may
// be very long, and an installation mostly writes it out again).
bool isFeatureDescription(const XmlNameRange& element, const XmlNameRange& attribute);
// "ComponentFeatures" with one "ComponentFeature" per name; nothing when
// the feature has none.
void writeComponentFeatures(XmlWriter& writer, const FeatureNode& feature);

}  // namespace zet::model

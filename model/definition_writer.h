// Writes the installer definition as "data.xml": version, platforms,
// includes, project settings, installer variables, the feature trees,
// language templates, custom actions and pages with their sequences,
// banners and build configurations, in that order.
#pragma once

#include "model/content_package.h"
#include "model/install_data.h"
#include "model/xml_writer.h"

namespace zet::model {

// The "data" element and everything inside it. The content trees are
// sorted on the way. Platforms, banners and build configurations are
// written for documents only.
void writeDefinition(XmlWriter& writer, InstallData& definition, bool withoutContent);

// "Content" with the package's top folders, after sorting its tree.
void writeContent(XmlWriter& writer, const ContentPackage& package);

}  // namespace zet::model

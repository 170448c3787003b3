// The installer definition and the feature items as the package tool reads
// them from an author's files, with a reason when it refuses them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/feature_node.h"
#include "model/install_data.h"

namespace zet::tools {

// Reads the definition's bytes; false, with "FILE: the reason" in `error`
// (two features of one name, XML that is not well-formed...), when the
// installer would refuse it.
bool readDefinition(const std::string& file, const std::vector<uint8_t>& bytes, model::InstallData& definition,
                    std::string& error);

// The items of the feature a package stream is made for, from FILE: with a
// feature path, FILE is a definition and the path names the feature
// ("Feature/Program", or "Program" below "Feature"). Without, FILE holds
// the item sections of one feature under any root element; a definition
// whose features have items is refused, as the stream would carry items of
// features it is not for.
bool readStreamItems(const std::string& file, const std::string& featurePath, model::FeatureNode& feature,
                     std::string& error);

}  // namespace zet::tools

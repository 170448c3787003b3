// The readers of the XML sections that a feature package carries besides
// its files (the registry section has its own reader). Each fills the
// items of its section into the feature being built; the root element and
// elements of other kinds are ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/feature_node.h"

namespace zet::model {

// Each returns false for an empty section, malformed XML or a refused
// element; the items read before a failure stay with the feature.
bool parseEnvironmentVarsXml(const std::shared_ptr<FeatureNode>& feature, const std::vector<uint8_t>& section);
bool parseFileActionsXml(const std::shared_ptr<FeatureNode>& feature, const std::vector<uint8_t>& section);
bool parseFeatureScriptsXml(const std::shared_ptr<FeatureNode>& feature, const std::vector<uint8_t>& section);
bool parseShortcutsXml(const std::shared_ptr<FeatureNode>& feature, const std::vector<uint8_t>& section);
bool parseInternetInformationServicesXml(const std::shared_ptr<FeatureNode>& feature,
                                         const std::vector<uint8_t>& section);
bool parseFirewallRulesXml(const std::shared_ptr<FeatureNode>& feature, const std::vector<uint8_t>& section);

}  // namespace zet::model

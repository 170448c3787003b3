// The license agreement of a run: the definition carries one per language
// below "extradata/eula"; the user accepts the one of the run's language on
// the license page, and the installed log keeps what was accepted so that a
// later run does not ask again for the same text.
#pragma once

#include <memory>

#include "model/feature_node.h"

namespace zet::engine {

// Both present, the same name (ignoring case), locale id and digest
// (exactly); an absent agreement on either side is never the same.
bool isSameLicenseAgreement(const std::shared_ptr<model::FeatureNode>& first,
                            const std::shared_ptr<model::FeatureNode>& second);

}  // namespace zet::engine

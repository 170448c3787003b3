// Records the engine and the wizard attach to features, kept in multimaps
// keyed by the feature's payload name (built with its full name), so that a
// redistributable's key keeps its "ExtraData/Redist/" origin.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "model/package.h"
#include "os/cstring.h"

namespace zet::model {

struct FeatureRecord {
  int32_t first = 0;
  CString text;
  int32_t second = 0;
  int32_t third = 0;
};

inline bool operator==(const FeatureRecord& a, const FeatureRecord& b) {
  return a.first == b.first && a.text == b.text && a.second == b.second && a.third == b.third;
}

using FeatureRecordMap = std::multimap<CString, FeatureRecord>;

// payloadName with the full name.
CString featureRecordKey(const Package& feature);
bool multimapContains(const FeatureRecordMap& map, const Package& feature);
// Nothing when the same four members are already stored under the key.
void addUniqueRecord(FeatureRecordMap& map, const Package& feature, int32_t first, const CString& text,
                     int32_t second, int32_t third);
// The records under the feature's key, the greatest first integer first
// (the order among equal ones is not kept); true when any.
bool collectSortedValuesForKey(const FeatureRecordMap& map, const Package& feature, std::vector<FeatureRecord>& out);

}  // namespace zet::model

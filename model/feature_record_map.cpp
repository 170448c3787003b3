/*
 * Stores small records per feature in a multimap and reads them back sorted. Adding, testing and
 * collecting go through featureRecordKey, so features with equal full payload names share one set
 * of records.
 */
#include "model/feature_record_map.h"

#include <algorithm>

namespace zet::model {

CString featureRecordKey(const Package& feature) { return payloadName(feature, true); }

bool multimapContains(const FeatureRecordMap& map, const Package& feature) {
  return map.count(featureRecordKey(feature)) != 0;
}

void addUniqueRecord(FeatureRecordMap& map, const Package& feature, int32_t first, const CString& text,
                     int32_t second, int32_t third) {
  const CString key = featureRecordKey(feature);
  const FeatureRecord record{first, text, second, third};
  const auto [begin, end] = map.equal_range(key);
  for (auto it = begin; it != end; ++it) {
    if (it->second == record) return;
  }
  map.emplace(key, record);
}

bool collectSortedValuesForKey(const FeatureRecordMap& map, const Package& feature, std::vector<FeatureRecord>& out) {
  // Cleared before the lookup, so an unknown key leaves out empty instead of holding the caller's
  // earlier records.
  out.clear();
  const auto [begin, end] = map.equal_range(featureRecordKey(feature));
  for (auto it = begin; it != end; ++it) out.push_back(it->second);
  std::sort(out.begin(), out.end(), [](const FeatureRecord& a, const FeatureRecord& b) { return a.first > b.first; });
  return !out.empty();
}

}  // namespace zet::model

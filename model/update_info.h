// The update-info report, "update_info.xml": for the field application, the
// newer program version the bulletin offers (if any) and one entry per
// changed feature group with its change type.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "model/feature_node.h"
#include "model/update_check.h"
#include "model/xml_writer.h"
#include "os/cstring.h"

namespace zet::model {

// The "change-type" of a report entry.
enum UpdateChangeType : int32_t {
  kChangeNewKnown = 0,      // "newknown"
  kChangeNew = 1,           // "new"
  kChangeNewInstalled = 2,  // "newinstalled"
};

struct UpdateInfoEntry {
  // Takes the newer time stamp's digest and description and the greater
  // change type; an entry merged from two or more features has no description.
  void merge(const CString& newDigest, int64_t newTimestamp, const CString& newDescription, int32_t newChangeType);

  CString digest;
  int64_t timestamp = 0;  // seconds since 1970-01-01 UTC
  CString description;
  int32_t changeType = kChangeNew;
  int32_t mergeCount = 0;
};

// The entries by key, ordered by exact character comparison, and one for
// the features of no group.
struct UpdateInfoReport {
  std::map<CString, UpdateInfoEntry> entries;
  UpdateInfoEntry catchAll;
};

// The features of the definition that stand for a group of the report.
class FeatureGroupSet {
 public:
  // Walks the features below the root for the target platforms. A feature
  // for some platforms only that sits below another feature and has no
  // description of its own stands for its parent's group in its place,
  // taking over the parent's description (and label when it has none).
  FeatureGroupSet(const std::shared_ptr<FeatureNode>& root, const CString& programName, int32_t targetPlatformMask);

  bool contains(const FeatureNode& feature) const { return groups_.count(&feature) != 0; }
  const CString& programName() const { return programName_; }

 private:
  void visit(const std::shared_ptr<FeatureNode>& feature);

  std::shared_ptr<FeatureNode> root_;
  std::set<const FeatureNode*> groups_;
  CString programName_;
  int32_t targetPlatformMask_;
};

class UpdateInfo {
 public:
  static constexpr char16_t kFileName[] = u"update_info.xml";

  explicit UpdateInfo(UpdateCheckContext& installer) : installer_(installer) {}

  // Writes the report to "update_info.xml" in the folder through the
  // installer's platform services; false when it was not written whole.
  // With addUpdateManagerEntry, an entry for the update manager follows.
  bool save(bool addUpdateManagerEntry, const CString& folder);
  // The document: byte-order mark, declaration, "data" with "newversion"
  // when the bulletin offers one, then a "feature" per entry.
  bool writeXml(bool addUpdateManagerEntry, std::vector<uint8_t>& bytes);

 private:
  void build(UpdateInfoReport& report);
  void collect(const std::shared_ptr<FeatureNode>& feature, const FeatureGroupSet& groups, UpdateInfoReport& report,
               bool isExtraDataRoot);
  static void writeFeatureChange(XmlWriter& writer, const CString& key, const UpdateInfoEntry& entry);

  UpdateCheckContext& installer_;
};

}  // namespace zet::model

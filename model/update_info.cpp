/*
 * Builds the update report in memory and saves it as XML. The feature tree is first reduced to the
 * nodes that stand for a group, a step that also fills in labels and descriptions on the
 * definition's own nodes. A second walk merges features with a non-zero status into their group's
 * entry or into a catch-all. The entries are then written in key order, after the newer program
 * version if one is found.
 */
#include "model/update_info.h"

#include <algorithm>
#include <string>

#include "core/fs/platform_file.h"
#include "model/data_stream.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::model {
namespace {

const char* changeTypeText(int32_t changeType) {
  switch (changeType) {
    case kChangeNewKnown:
      return "newknown";
    case kChangeNewInstalled:
      return "newinstalled";
    default:
      return "new";
  }
}

// A feature for all platforms counts as unlimited, so visit never tests it against the target
// mask.
bool hasPlatformMask(const FeatureNode& feature) { return feature.platforms() != kAllPlatformsMask; }

// The direct children of "ExtraData" that end the report's walk there.
bool endsExtraDataWalk(const FeatureNode& child) { return child.name() == u"Redist" || child.name() == u"ReqInfo"; }

}  // namespace

void UpdateInfoEntry::merge(const CString& newDigest, int64_t newTimestamp, const CString& newDescription,
                            int32_t newChangeType) {
  // Strictly newer, so on equal time stamps the feature merged first keeps its digest. A fresh
  // entry starts at 0, so a feature with time stamp 0 leaves its digest empty.
  if (newTimestamp > timestamp) {
    timestamp = newTimestamp;
    digest = newDigest;
    description = newDescription;
  }
  changeType = std::max(changeType, newChangeType);
  // Emptied at every merge from the second on, because a newer feature may just have set it again
  // above.
  if (++mergeCount >= 2) description.Empty();
}

FeatureGroupSet::FeatureGroupSet(const std::shared_ptr<FeatureNode>& root, const CString& programName,
                                 int32_t targetPlatformMask)
    : root_(root), programName_(programName), targetPlatformMask_(targetPlatformMask) {
  visit(root);
}

void FeatureGroupSet::visit(const std::shared_ptr<FeatureNode>& feature) {
  if (hasPlatformMask(*feature) && (feature->platforms() & targetPlatformMask_) == 0) return;
  const std::shared_ptr<FeatureNode> parent = feature->parent();
  // Tested before visibility, so a hidden feature can still stand in for its parent. Direct
  // children of the root are left out, as the root is no group to replace.
  if (hasPlatformMask(*feature) && parent && parent != root_ && !feature->hasDescription()) {
    feature->shareDescription(*parent);
    if (feature->prompt().IsEmpty()) feature->setPrompt(parent->displayName());
    groups_.insert(feature.get());
    // The parent was inserted before its children were visited, so it is there to erase; for a
    // second such sibling this does nothing. The return keeps everything below the feature out of
    // the set.
    groups_.erase(parent.get());
    return;
  }
  // A hidden feature takes its whole subtree out of the groups. The root is exempt, as otherwise a
  // hidden root would end the walk at once.
  if (feature != root_ && feature->visibility() == kVisibilityHidden) return;
  if (feature != root_) groups_.insert(feature.get());
  for (int i = 0; i < feature->getChildCount(); ++i) visit(feature->getChild(i));
}

bool UpdateInfo::save(bool addUpdateManagerEntry, const CString& folder) {
  std::vector<uint8_t> bytes;
  if (!writeXml(addUpdateManagerEntry, bytes)) return false;
  return platform::writeBufferToFile(*installer_.getPlatformServices(), bytes, platform::combinePath(folder, kFileName));
}

bool UpdateInfo::writeXml(bool addUpdateManagerEntry, std::vector<uint8_t>& bytes) {
  MemoryStream stream(bytes);
  XmlWriter writer(&stream, true);
  writer.openElement("data");

  const std::shared_ptr<UpdateBulletin> bulletin = installer_.getBulletin();
  bool platformMatch = false;
  if (const auto version = bulletin ? findNewVersion(*bulletin, installer_, platformMatch) : nullptr) {
    writer.openElement("newversion");
    writer.attribute("ver", version->ver.toString());
    if (!platformMatch) writer.attributeNarrow("installerPresent", "No");
    writer.text(version->releaseNotes);
    writer.closeElement("newversion");
  }

  UpdateInfoReport report;
  build(report);
  for (const auto& [key, entry] : report.entries) writeFeatureChange(writer, key, entry);
  if (addUpdateManagerEntry) {
    // Filled in directly rather than merged, so it has no description and its time stamp is the
    // moment of writing.
    UpdateInfoEntry manager;
    manager.digest = u"1";
    manager.timestamp = core::currentUnixTime();
    manager.changeType = kChangeNewInstalled;
    writeFeatureChange(writer, u"Update manager", manager);
  }

  writer.closeElement("data");
  writer.flush();
  return !writer.hasFailed();
}

void UpdateInfo::build(UpdateInfoReport& report) {
  const InstallDataDocument& definition = installer_.definition();
  // Must come before both walks: the constructor sets prompts and descriptions that collect reads.
  const FeatureGroupSet groups(definition.getFeaturesNode(), definition.projectSettings().programName(),
                               installer_.getTargetPlatformMask());
  collect(definition.getFeaturesNode(), groups, report, false);
  collect(definition.getExtraDataNode(), groups, report, true);
  // A group already keyed by the program name takes precedence, and the catch-all is then left
  // out.
  if (report.entries.count(groups.programName()) == 0 && !report.catchAll.digest.IsEmpty()) {
    report.entries[groups.programName()] = report.catchAll;
  }
}

void UpdateInfo::collect(const std::shared_ptr<FeatureNode>& feature, const FeatureGroupSet& groups,
                         UpdateInfoReport& report, bool isExtraDataRoot) {
  if (feature->status() != 0) {
    int32_t changeType = kChangeNewKnown;
    if (feature->status() == 2) {
      changeType = kChangeNew;
    } else if (installer_.isFeatureSelected(*feature)) {
      changeType = kChangeNewInstalled;
    }
    UpdateInfoEntry* entry = &report.catchAll;
    if (groups.contains(*feature)) {
      CString key = feature->prompt();
      const std::shared_ptr<FeatureNode> parent = feature->parent();
      // Platform variants without a label of their own share the parent's label as key, so two of
      // them under one parent merge into one entry.
      if (key.IsEmpty() && hasPlatformMask(*feature) && parent) key = parent->displayName();
      if (key.IsEmpty()) key = feature->fullName();
      entry = &report.entries[key];
    }
    entry->merge(feature->digest(), feature->timestamp(), feature->description(), changeType);
  }
  // Children are walked even when this feature has status 0, as changed ones may lie below it.
  for (int i = 0; i < feature->getChildCount(); ++i) {
    const std::shared_ptr<FeatureNode> child = feature->getChild(i);
    // Ends the loop rather than skipping one child, so the siblings after it are left out too.
    if (isExtraDataRoot && endsExtraDataWalk(*child)) break;
    collect(child, groups, report, false);
  }
}

void UpdateInfo::writeFeatureChange(XmlWriter& writer, const CString& key, const UpdateInfoEntry& entry) {
  static constexpr char16_t kFeaturePrefix[] = u"Feature/";
  constexpr int kFeaturePrefixLength = 8;
  writer.openElement("feature");
  // The key "Feature/Maps" is written as "Maps"; a key without the prefix is written whole.
  writer.attribute("name", key.Left(kFeaturePrefixLength) == kFeaturePrefix ? key.Mid(kFeaturePrefixLength) : key);
  writer.attribute("desc", entry.description);
  writer.attribute("digest", entry.digest);
  writer.attributeNarrow("timestamp", std::to_string(entry.timestamp).c_str());
  writer.attributeNarrow("change-type", changeTypeText(entry.changeType));
  writer.closeElement("feature");
}

}  // namespace zet::model

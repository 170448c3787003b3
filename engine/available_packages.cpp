/*
 * Keeps, for each feature path, a sorted set of places its package can come from. The fill walks
 * the feature tree and records at most one source per feature, trying the archive entry first,
 * then the empty package, then the download address. Later calls can add further sources or
 * replace them all, and the lookups read the same map without changing it.
 */
#include "engine/available_packages.h"

#include "model/install_data.h"

namespace zet::engine {
namespace {

// A whole address: a relative one has no server to be fetched from.
bool hasDownloadAddress(const model::FeatureNode& feature) {
  // Find must give more than 0, so at least one character has to stand before "://"; a missing
  // mark gives -1 and fails too.
  return feature.url().Find(u"://") > 0 && !feature.digest().IsEmpty() && feature.compressedSize() > 0;
}

void addFeatureTree(AvailablePackages& available, const model::FeatureNode& feature,
                    const packages::PackageArchive& archive) {
  const CString key = feature.fullName();
  const int64_t entry = archive.findEntry(key);
  if (entry >= 0) {
    available.add(feature, kSourceResourceEntry, key, archive.entryAt(static_cast<std::size_t>(entry)).unpackedSize);
  } else if (feature.requiredSpace() == 0 && feature.compressedSize() == 0 && !feature.hasContent()) {
    // A feature with nothing to install still gets a source, so that has() is true for it.
    available.add(feature, kSourceResourceEntry, key, 0);
  } else if (hasDownloadAddress(feature)) {
    // A package the update server gave: the kept copy of the installer
    // holds none, but its definition names where the package is, with the
    // size and digest to check it by.
    available.add(feature, kSourceDownload, feature.url(), static_cast<uint64_t>(feature.compressedSize()));
  }
  // Children are walked even when their parent got no source.
  for (int i = 0; i < feature.getChildCount(); ++i) addFeatureTree(available, *feature.getChild(i), archive);
}

}  // namespace

void AvailablePackages::add(const model::FeatureNode& feature, int32_t kind, const CString& location, uint64_t size) {
  // The size is part of a source's identity: the same kind and location with another size is kept
  // as a second source.
  sources_[feature.fullName()].insert({kind, location, size});
}

void AvailablePackages::replace(const model::FeatureNode& feature, int32_t kind, const CString& location,
                                uint64_t size) {
  sources_[feature.fullName()] = {{kind, location, size}};
}

bool AvailablePackages::has(const model::FeatureNode& feature) const {
  auto found = sources_.find(feature.fullName());
  return found != sources_.end() && !found->second.empty();
}

bool AvailablePackages::first(const model::FeatureNode& feature, PackageSource& source, int32_t excludedKind) const {
  auto found = sources_.find(feature.fullName());
  if (found == sources_.end()) return false;
  // The set is ordered by kind first, so a download (2) comes before a resource entry (4); with
  // excludedKind 2 the entry is returned instead. The output stays untouched when nothing fits.
  for (const PackageSource& candidate : found->second) {
    if (candidate.kind == excludedKind) continue;
    source = candidate;
    return true;
  }
  return false;
}

bool AvailablePackages::hasSourceOfKind(const model::FeatureNode& feature, int32_t kind) const {
  auto found = sources_.find(feature.fullName());
  if (found == sources_.end()) return false;
  for (const PackageSource& candidate : found->second) {
    if (candidate.kind == kind) return true;
  }
  return false;
}

void AvailablePackages::fillFromResourcePackage(const model::InstallData& definition,
                                                const packages::PackageArchive& archive) {
  if (auto features = definition.getFeaturesNode()) addFeatureTree(*this, *features, archive);
}

}  // namespace zet::engine

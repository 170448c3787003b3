// Where the package of each feature can be had: an entry of the resource
// package, a separate file, a download address of the update bulletin, or
// the definition's own content folders. The installer fills it when the run
// is set up; the engine's plan requires a source for every feature it
// installs, and a finished download adds the downloaded file.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <tuple>

#include "model/feature_node.h"
#include "os/cstring.h"
#include "packages/package_archive.h"

namespace zet::model {
class InstallData;
}

namespace zet::engine {

// Kinds of a package source.
constexpr int32_t kSourceDownload = 2;        // an address of the update bulletin
constexpr int32_t kSourceLzmaFile = 3;        // a separate file holding LZMA data
constexpr int32_t kSourceResourceEntry = 4;   // an entry of the resource package
constexpr int32_t kSourceContentFolders = 5;  // the content folders of the definition

struct PackageSource {
  int32_t kind = 0;
  CString location;
  uint64_t size = 0;

  bool operator<(const PackageSource& other) const {
    return std::tie(kind, location, size) < std::tie(other.kind, other.location, other.size);
  }
};

class AvailablePackages {
 public:
  // Records the source under the feature's package key (its path), unless
  // the same source is recorded already.
  void add(const model::FeatureNode& feature, int32_t kind, const CString& location, uint64_t size);
  // Makes the source the feature's only one: a package the update bulletin
  // changed is no longer the one the resource package holds.
  void replace(const model::FeatureNode& feature, int32_t kind, const CString& location, uint64_t size);
  bool has(const model::FeatureNode& feature) const;
  // The first source in sorted order whose kind is not in `excludedKind`
  // (0 excludes none); false when there is none.
  bool first(const model::FeatureNode& feature, PackageSource& source, int32_t excludedKind = 0) const;
  bool hasSourceOfKind(const model::FeatureNode& feature, int32_t kind) const;
  void clear() { sources_.clear(); }

  // Every feature of the definition whose package is an entry of the
  // resource package (named by the feature's path), every feature that has
  // nothing to install (size 0), and every other feature whose definition
  // names a download address with the package's size and digest.
  void fillFromResourcePackage(const model::InstallData& definition, const packages::PackageArchive& archive);

 private:
  std::map<CString, std::set<PackageSource>> sources_;
};

}  // namespace zet::engine

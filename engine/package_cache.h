// The cache of feature packages that a run may keep on the device, so that
// a later repair or modification finds them without the original
// installer. The installer chooses the cache when the run is set up; until
// one is chosen the null cache keeps nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/feature_node.h"
#include "os/cstring.h"

namespace zet::engine {

class PackageCache {
 public:
  virtual ~PackageCache() = default;
  // Told what the run installs and removes, with the bytes saved for a
  // rollback and the bytes removed; true when the cache will change, so
  // that each installed feature's package is copied into it.
  virtual bool planRun(const std::vector<std::shared_ptr<model::FeatureNode>>& /*install*/,
                       const std::vector<std::shared_ptr<model::FeatureNode>>& /*uninstall*/, uint64_t /*savedBytes*/,
                       uint64_t /*removedBytes*/) {
    return false;
  }
  // The folder the packages are kept in; empty when none.
  virtual CString folder() const { return CString(); }
  // A package downloaded for the feature.
  virtual void addDownloadedFile(const model::FeatureNode& /*feature*/, const CString& /*path*/) {}
  // Brings the cache in line with what the run installed.
  virtual void update() {}
  // What the administrative log calls this kind of cache.
  virtual CString typeName() const = 0;
  // Where the run's package downloads go.
  virtual CString downloadFolder() const = 0;
};

// Keeps no package: a later run finds its packages in the installer or on
// the update server.
class NullPackageCache : public PackageCache {
 public:
  explicit NullPackageCache(const CString& downloadFolder = CString()) : downloadFolder_(downloadFolder) {}
  CString typeName() const override { return u"No cache"; }
  CString downloadFolder() const override { return downloadFolder_; }

 private:
  CString downloadFolder_;
};

}  // namespace zet::engine

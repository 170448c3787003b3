// What the package tool checks of a package as its entries are packed: the
// entries that should be package streams must be streams the installer
// unpacks; the items the definition ("Data") gives a feature must have
// reached the feature's stream; a shortcut to "<TARGETDIR>" must lead to a
// file some stream of the package holds; each feature of the definition
// that has something to install must have its stream, under the very name
// the installer looks up. What the installer would refuse for sure is
// told apart from what it reads but not as meant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/feature_node.h"
#include "model/install_data.h"
#include "packages/extract_target.h"
#include "packages/package_stream_parser.h"
#include "platform/platform_services.h"

namespace zet::tools {

class PackageReview {
 public:
  // The services are not owned; the stream parser keeps long lists of
  // records in their temporary folder.
  explicit PackageReview(platform::PlatformServices& services);
  ~PackageReview();
  PackageReview(const PackageReview&) = delete;
  PackageReview& operator=(const PackageReview&) = delete;

  // An entry of `size` bytes from `file` starts; its bytes follow in pieces.
  void beginEntry(const std::string& name, const std::string& file, uint64_t size);
  void take(const uint8_t* bytes, std::size_t count);
  void endEntry();
  // Once every entry is in: why the installer would refuse the package,
  // or empty. A definition it refuses, a feature without its stream.
  std::string refusal() const;
  // One line for each finding, once every entry is in (the definition's
  // refusal among them, for a package that need not be whole).
  std::vector<std::string> findings() const;

 private:
  // Takes every folder and file and keeps nothing: the parser's tree is all
  // the review needs.
  class NoTarget : public packages::ExtractTarget {
   public:
    bool createFolder(const model::FolderNode*, const CString&) override { return true; }
    bool createFile(const model::FileNode*, const CString&) override { return true; }
    bool writeFile(uint32_t, const uint8_t*) override { return true; }
    bool closeFile() override { return true; }
    bool readsIntoMemory() const override { return true; }
  };
  struct Entry {
    std::string name;
    std::string file;
  };
  struct Stream {
    std::string entry;
    std::string file;
    std::shared_ptr<model::FeatureNode> feature;  // empty when it is no stream
  };

  // Streams without the items the definition gives their feature.
  void reviewItems(std::vector<std::string>& lines) const;
  // Streams named as a feature of the definition in another letter case or
  // with another separator: the installer never reads them.
  void reviewStreamNames(std::vector<std::string>& lines) const;
  // Whether the package has an entry of the name; `nearly`, when it has
  // none, one of that name but for letter case and separators, or null.
  bool hasEntry(const std::string& name, const Entry** nearly) const;
  // Shortcuts of the stream to "<TARGETDIR>" paths that none of `installed` is.
  void reviewShortcuts(const Stream& stream, const std::set<std::u16string>& installed,
                       std::vector<std::string>& lines) const;

  platform::PlatformServices& services_;
  NoTarget target_;
  std::vector<Entry> entries_;
  std::vector<Stream> streams_;
  std::unique_ptr<packages::PackageStreamParser> parser_;  // of the stream entry being packed
  bool parsing_ = false;
  std::string definitionFile_;
  std::vector<uint8_t> definitionBytes_;
  std::unique_ptr<model::InstallData> definition_;  // once read
  std::string definitionError_;  // why it was not
  bool sawDefinition_ = false;
  bool takesDefinition_ = false;
};

}  // namespace zet::tools

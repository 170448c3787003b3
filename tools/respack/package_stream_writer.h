// Writes the package stream of a folder tree: the tree becomes the content
// of the feature's "<TARGETDIR>" folder, each file with its last-write time,
// followed by the feature's XML sections. The stream is not compressed;
// packing it as an LZMA entry named "Feature/" + the feature's path makes
// the feature package the installer unpacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/feature_node.h"
#include "os/cstring.h"
#include "packages/package_streams.h"
#include "platform/platform_services.h"

namespace zet::tools {

class PackageStreamWriter {
 public:
  // The services are not owned.
  explicit PackageStreamWriter(platform::PlatformServices& services) : services_(services) {}

  // Reads the folder's tree, children in name order. Names that differ only
  // in letter case are refused: on the device they would be one file.
  bool addFolderTree(const CString& folder, std::string& error);
  // The feature's items as XML sections (registry, environment variables,
  // file actions, feature scripts, shortcuts, web server, firewall rules),
  // each only when the feature has such items.
  void addSections(const model::FeatureNode& feature);
  // The header, then every file's bytes as read now (a file whose size
  // changed meanwhile fails), then the sections.
  bool write(packages::OutputStream& output, std::string& error);

 private:
  struct Entry {
    bool isFolder = false;
    CString name;
    CString path;
    uint64_t size = 0;
    uint64_t lastWrite = 0;
    std::vector<Entry> children;
  };
  struct Section {
    uint32_t kind;
    std::vector<uint8_t> bytes;
  };

  bool readFolder(const CString& folder, std::vector<Entry>& entries, std::string& error);
  void writeRecords(const std::vector<Entry>& entries, std::vector<uint8_t>& header) const;
  bool writeFiles(const std::vector<Entry>& entries, packages::OutputStream& output, std::string& error);

  platform::PlatformServices& services_;
  std::vector<Entry> tree_;
  std::vector<Section> sections_;
};

}  // namespace zet::tools

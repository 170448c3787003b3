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

namespace zet::tools {

// What of the feature's items the stream's sections would carry, in words
// ("registry keys", "shortcuts", ...); empty when the feature has none.
std::vector<std::string> itemSectionNames(const model::FeatureNode& feature);

class PackageStreamWriter {
 public:
  // Reads the host folder's tree, children in name order. What the device
  // could not install as it is, is refused with its path and the reason:
  // names that differ only in letter case (one file on the device), names
  // the device does not take or would change, paths longer than the device
  // takes, anything but files and folders, and symbolic links to a folder
  // or to anything outside the folder. A symbolic link to a file inside it
  // is packed as a copy of that file, with a warning.
  bool addFolderTree(const std::string& folder, std::string& error);
  // The feature's items as XML sections (registry, environment variables,
  // file actions, feature scripts, shortcuts, web server, firewall rules),
  // each only when the feature has such items.
  void addSections(const model::FeatureNode& feature);
  // The header, then every file's bytes as read now (a file whose size
  // changed meanwhile fails), then the sections.
  bool write(packages::OutputStream& output, std::string& error);
  // What was packed other than as it was given, one line each.
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  struct Entry {
    bool isFolder = false;
    CString name;
    std::string hostPath;
    uint64_t size = 0;
    uint64_t lastWrite = 0;
    std::vector<Entry> children;
  };
  struct Section {
    uint32_t kind;
    std::vector<uint8_t> bytes;
  };

  // `prefix` is the folder's path in the package ("" for the top).
  bool readFolder(const std::string& folder, const CString& prefix, std::vector<Entry>& entries, std::string& error);
  bool readEntry(Entry& entry, std::string& error);
  void writeRecords(const std::vector<Entry>& entries, std::vector<uint8_t>& header) const;
  bool writeFiles(const std::vector<Entry>& entries, packages::OutputStream& output, std::string& error);

  std::string root_;  // the folder's real path, for its links
  std::vector<Entry> tree_;
  std::vector<Section> sections_;
  std::vector<std::string> warnings_;
};

}  // namespace zet::tools

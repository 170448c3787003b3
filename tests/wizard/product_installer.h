// Small products of the tests' own, built into installers the way the
// sample is: a definition, an installer configuration for Windows Mobile 6
// controllers, one streamed package per folder, appended to the installer.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zet::test {

struct ProductEntry {
  // The entry's name in the resource package ("Feature/Program", "CustomAction/Record").
  std::string name;
  // Host folder whose tree the entry's package stream holds.
  std::string folder;
};

struct Product {
  std::string name = "Field Log";
  std::string uuid = "5b7d1f00-3c2e-4a10-9f8e-0a1b2c3d4e5f";
  std::string version = "1.0.0";
  // "<Feature>" elements below the root of all features.
  std::string features;
  // Elements after "Features" ("<CustomActions>...", "<CustomActionsSequence>...").
  std::string extra;
  // Elements of the "ExtraData" branch ("<Feature Name=\"Redist\">...").
  std::string extraData;
  // Feature entries are streamed with the definition's sections.
  std::vector<ProductEntry> entries;
  // Entries stored as they are: entry name ("Translation_1031"), host file.
  std::vector<std::pair<std::string, std::string>> storedFiles;
};

// One feature that installs its folder below "<TARGETDIR>".
std::string productFeature(const std::string& name, const std::string& presel = "Required");

// Writes the installer (the built "setup" with the package appended) to the
// host path; false with the tool's output in `message`.
bool makeProductInstaller(const Product& product, const std::string& path, std::string& message);

// Writes the files (relative path, content) below the host folder.
void writeFiles(const std::string& folder, const std::map<std::string, std::string>& files);

}  // namespace zet::test

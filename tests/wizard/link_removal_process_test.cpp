// The sample installer's removals on a device where a link stands in one of
// the program's folders, pointing at the user's documents: each run removes
// the link and never a file of what it points to.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes.exe";
constexpr char kDataFolder[] = "Windows/_KestraSuperInstaller/3d9a6c1e-52b4-4f0e-8a7d-1c2b3e4f5a60";

// Every file below the folder with its content.
std::map<std::string, std::string> filesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = readHostFile(entry.path());
  }
  return files;
}

// The sample installed, and the user's documents, one of them named like a
// file of the program.
void installWithDocuments(const TempDevice& device) {
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  fs::create_directories(device.host("My Documents/Notes"));
  writeHostFile(device.host("My Documents/survey.txt"), "the user's survey");
  writeHostFile(device.host("My Documents/bridge.csv"), "the user's own bridge");
  writeHostFile(device.host("My Documents/Notes/n.txt"), "notes");
}

bool isLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

// A wipe of the installation folder ("WipeOldInst"), as the wizard's
// "Remove all data" asks it too, empties the folder: a link in it goes.
// The installation's record was lost, so that the run installs again.
TEST(LinkRemovalProcess, AWipeRemovesALinkInTheInstallationFolder) {
  TempDevice device;
  installWithDocuments(device);
  ASSERT_EQ(0, runSetup(device, kInstaller, {"make_config", "\\made.xml", "silent_mode"}).status);
  writeHostFile(device.host("cfg.xml"), std::regex_replace(readHostFile(device.host("made.xml")),
                                                           std::regex("WipeOldInst=\"No\""), "WipeOldInst=\"Yes\""));
  fs::remove_all(device.host(kDataFolder));
  const std::string link = device.host(std::string(kSampleFolder) + "/docs");
  fs::create_directory_symlink("../../My Documents", link);
  const auto documents = filesBelow(device.host("My Documents"));

  const SetupRun run = runSetup(device, kInstaller, {"use_config", "\\cfg.xml", "silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_EQ(documents, filesBelow(device.host("My Documents")));
  EXPECT_FALSE(isLink(link));
  EXPECT_TRUE(fs::exists(device.host(std::string(kSampleFolder) + "/fieldnotes.exe")));
}

// The removal of the program, where the program's data folder, or a folder
// of the program, is a link to the user's documents.
TEST(LinkRemovalProcess, ARemovalRemovesALinkInPlaceOfAFolder) {
  struct Case {
    const char* what;
    std::string folder;
    // What the folder held moves to the documents, which it then shows;
    // else it goes, and the user's "bridge.csv" shows in its place.
    bool moved;
  };
  const Case cases[] = {
      {"the data folder a link", kDataFolder, true},
      {"the program's jobs folder a link", std::string(kSampleFolder) + "/jobs", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice device;
    installWithDocuments(device);
    const std::string folder = device.host(c.folder);
    if (c.moved) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        fs::rename(entry.path(), fs::path(device.host("My Documents")) / entry.path().filename());
      }
    }
    fs::remove_all(folder);
    fs::create_directory_symlink(fs::relative(device.host("My Documents"), fs::path(folder).parent_path()), folder);
    const auto documents = filesBelow(device.host("My Documents"));

    const SetupRun run = runSetup(device, kInstaller, {"silent_mode", "uninstall_mode"});
    EXPECT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ(documents, filesBelow(device.host("My Documents")));
    EXPECT_FALSE(isLink(folder));
    EXPECT_FALSE(fs::exists(device.host(std::string(kSampleFolder) + "/fieldnotes.exe")));
    std::set<std::string> outside;
    for (const std::string& file : deviceFiles(device)) {
      if (file.rfind("My Documents/", 0) != 0) outside.insert(file);
    }
    EXPECT_EQ(std::set<std::string>{kInstaller}, outside);
  }
}

}  // namespace
}  // namespace zet::test

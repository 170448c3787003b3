/*
 * Loads requirement scripts from a package entry into the installer's map, and later runs one of
 * them by name. Loading streams the entry through a parser into a collector, which buffers one
 * file at a time and files it under its parent folder's name when the file closes. Running looks
 * that name up in the same map, so loading has to come first; a name that was not loaded fails the
 * check.
 */
#include "engine/requirement_checks.h"

#include <vector>

#include "core/format_text.h"
#include "engine/admin_log.h"
#include "engine/installer.h"
#include "packages/extract_target.h"
#include "packages/extract_targets.h"
#include "packages/package_stream_parser.h"
#include "os/wide_text.h"
#include "scripting/installer_script.h"

namespace zet::engine {
namespace {

constexpr char16_t kRequirementsEntry[] = u"ExtraData/ReqInfo";
constexpr char16_t kCheckScriptName[] = u"Check.lua";

// UTF-16 after an optional byte-order mark of either order, little-endian
// without one, as the check scripts are written.
CString utf16Text(const std::vector<uint8_t>& bytes) {
  std::size_t at = 0;
  bool bigEndian = false;
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    bigEndian = true;
    at = 2;
  }
  std::u16string text;
  // Stops at the last whole pair, so an odd trailing byte is dropped. Big-endian bytes 00 41 give
  // low 0x41 and high 0x00, hence the character 0x0041.
  for (; at + 1 < bytes.size(); at += 2) {
    const uint8_t low = bigEndian ? bytes[at + 1] : bytes[at];
    const uint8_t high = bigEndian ? bytes[at] : bytes[at + 1];
    text.push_back(static_cast<char16_t>(low | (high << 8)));
  }
  return CString(text);
}

// Each folder of the requirements package is a requirement; its
// "Check.lua" is the check script, any other file its description.
class RequirementScriptCollector : public packages::ExtractTarget {
 public:
  explicit RequirementScriptCollector(std::map<CString, std::shared_ptr<model::RequirementCheck>>& scripts)
      : scripts_(scripts) {}

  bool createFolder(const model::FolderNode*, const CString&) override { return true; }
  bool createFile(const model::FileNode* node, const CString&) override {
    // The buffer and both names serve one file after another, so they are reset here; a file
    // without a parent folder gets an empty requirement, which closeFile() ignores.
    bytes_.clear();
    fileName_ = node ? node->name() : CString();
    requirement_ = node && node->parent() ? node->parent()->name() : CString();
    return true;
  }
  bool writeFile(uint32_t count, const uint8_t* bytes) override {
    // The limit applies per file, and is tested before the append so the buffer never grows past
    // it.
    if (bytes_.size() + count > packages::kMaxCollectedFileSize) return false;
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    return true;
  }
  bool closeFile() override {
    if (requirement_.IsEmpty()) return true;
    // The lookup inserts a null pointer for a new name, filled in just below. Script and
    // description thus share one record, whichever arrives first.
    auto& record = scripts_[requirement_];
    if (!record) {
      record = std::make_shared<model::RequirementCheck>();
      record->rename(requirement_);
    }
    if (bytes_.empty()) return true;
    if (core::compareNoCase(fileName_, kCheckScriptName) == 0) {
      record->setCheckScript(utf16Text(bytes_));
    } else {
      model::RequirementsReader::parse(*record, bytes_);
    }
    return true;
  }
  bool readsIntoMemory() const override { return true; }

 private:
  std::map<CString, std::shared_ptr<model::RequirementCheck>>& scripts_;
  std::vector<uint8_t> bytes_;
  CString fileName_;
  CString requirement_;
};

}  // namespace

bool runCheckScript(Installer& installer, const CString& name, const CString& parameter, CString& message) {
  // Cleared up front, so that the early returns cannot leave the caller with text from a previous
  // check.
  message.Empty();
  const auto& scripts = installer.requirementScripts();
  auto found = scripts.find(name);
  if (found == scripts.end()) return false;
  scripting::InstallerScript script(installer);
  CString results[2];
  if (!script.loadScript(found->second->checkScript()) || !script.callFunction(u"check", 1, &parameter, 2, results)) {
    // The reason a check hung or was cut short is read in the log.
    if (script.wasStopped()) adminLogSection(u"Requirement check " + name + u" stopped: " + script.message());
    return false;
  }
  if (os::parseLong(results[0].c_str()) == 1) return true;
  message = results[1];
  return false;
}

// A package without requirements has nothing to load.
void Installer::loadRequirementScripts() {
  if (resources_->findEntry(kRequirementsEntry) < 0) return;
  RequirementScriptCollector collector(requirementScripts_);
  packages::PackageStreamParser parser(nullptr, collector, *inputServices_);
  parser.disablePathExpansion();
  resources_->extractEntry(kRequirementsEntry, parser);
}

}  // namespace zet::engine

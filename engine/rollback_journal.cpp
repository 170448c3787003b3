#include "engine/rollback_journal.h"

#include <algorithm>
#include <set>
#include <string>

#include "core/checksum.h"
#include "core/fs/platform_file.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/text_traits.h"
#include "engine/run_leftovers.h"
#include "engine/state_file.h"
#include "os/net/url.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "platform/shortcut_placement.h"

namespace zet::engine {
namespace {

constexpr char16_t kJournalName[] = u"journal.txt";
constexpr char16_t kNoInstalledLog[] = u"none";
// The entries of new files wait until they fill this much.
constexpr std::size_t kPendingBytes = 16 * 1024;

// Each line is one entry, its fields apart by tabs; the few characters
// that would break a line are written as "%" and two hex digits.
std::string escaped(const CString& field) {
  std::string text;
  for (char c : core::toUtf8(field.c_str())) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      static const char kHex[] = "0123456789ABCDEF";
      text += '%';
      text += kHex[(c >> 4) & 0xF];
      text += kHex[c & 0xF];
    } else {
      text += c;
    }
  }
  return text;
}

CString unescaped(const std::string& text) { return core::fromUtf8(os::decodePercentEscapes(text)); }

std::vector<std::vector<CString>> parseJournal(const std::vector<uint8_t>& bytes) {
  std::vector<std::vector<CString>> entries;
  std::vector<CString> fields;
  std::string field;
  for (uint8_t byte : bytes) {
    const char c = static_cast<char>(byte);
    if (c == '\t' || c == '\n') {
      fields.push_back(unescaped(field));
      field.clear();
      if (c == '\n') entries.push_back(std::move(fields)), fields.clear();
    } else {
      field += c;
    }
  }
  // A last line without its end was cut by the death of its writer: the
  // change it announced was not made.
  return entries;
}

CString hexOf(const std::vector<uint8_t>& data) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  CString text;
  for (uint8_t byte : data) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

std::vector<uint8_t> bytesOf(const CString& hex) {
  std::vector<uint8_t> data;
  const std::string text = core::toUtf8(hex.c_str());
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = os::hexDigitValue(text[i]);
    const int low = os::hexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) break;
    data.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return data;
}

uint32_t numberOf(const CString& text) {
  return static_cast<uint32_t>(std::strtoul(core::toUtf8(text.c_str()).c_str(), nullptr, 10));
}

// What tells the installed log the run started from: its digest.
CString installedLogDigest(platform::PlatformServices& services, const CString& path) {
  std::vector<uint8_t> bytes;
  if (!services.pathExists(path, nullptr) || !platform::readFileToBuffer(services, bytes, path)) return kNoInstalledLog;
  core::Sha1Context context;
  core::sha1Init(context);
  core::sha1Update(context, bytes.size(), bytes.data());
  return core::sha1DigestText(context, core::kSha1DigestSize);
}

struct RemovedValue {
  CString name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// The values of an open key in its order.
std::vector<RemovedValue> valuesOf(platform::PlatformServices& services, platform::RegistryKey key) {
  const auto hold = services.holdRegistry();
  std::vector<RemovedValue> values;
  CString name;
  uint32_t type = 0;
  for (uint32_t index = 0; services.regEnumValue(key, index, name, type); ++index) {
    RemovedValue value{name, type, {}};
    uint32_t size = 0;
    if (!services.regQueryValue(key, name, value.type, nullptr, size)) continue;
    value.data.resize(size);
    if (size > 0 && !services.regQueryValue(key, name, value.type, value.data.data(), size)) continue;
    value.data.resize(size);
    values.push_back(std::move(value));
  }
  return values;
}

bool isFile(platform::PlatformServices& services, const CString& path) {
  bool isFolder = false;
  return services.pathExists(path, &isFolder) && !isFolder;
}

// The saved file goes back in its place, whatever stands there now.
bool putBack(platform::PlatformServices& services, const CString& copy, const CString& original) {
  if (isFile(services, original)) services.deleteFile(original);
  platform::createFolderPath(services, core::getParentFolder(original));
  if (services.moveFile(copy, original)) return true;
  core::logWide(u"Cannot put %s back from %s (error %u)", original, copy, services.getLastError());
  return false;
}

// Puts back, from the entries of a dead run's journal, what that run had
// changed; true when all of it came back.
bool putBackChanges(platform::PlatformServices& services, const std::vector<std::vector<CString>>& entries) {
  bool restored = true;
  // The places whose original is back already (the dead run's rollback
  // had begun): what stands there now is the original, not the run's.
  std::set<CString> originalsBack;
  for (const auto& entry : entries) {
    if (entry.size() == 3 && entry[0] == u"moved" && !isFile(services, entry[2])) originalsBack.insert(entry[1]);
  }
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    const std::vector<CString>& e = *entry;
    if (e.size() == 2 && e[0] == u"made" && originalsBack.count(e[1]) == 0 && isFile(services, e[1])) {
      if (!services.deleteFile(e[1])) restored = false;
    } else if (e.size() == 3 && e[0] == u"moved" && isFile(services, e[2])) {
      restored = putBack(services, e[2], e[1]) && restored;
    } else if (e.size() == 3 && e[0] == u"installer") {
      if (e[2].IsEmpty()) {
        if (isFile(services, e[1]) && !services.deleteFile(e[1])) restored = false;
      } else if (isFile(services, e[2])) {
        restored = putBack(services, e[2], e[1]) && restored;
      }
    } else if (e.size() == 2 && e[0] == u"folder") {
      restored = platform::createFolderPath(services, e[1]) && restored;
    } else if (e.size() == 2 && e[0] == u"madefolder") {
      // Only an empty one: what the user put there since keeps it.
      services.removeDirectory(e[1]);
    }
  }
  // Keys as the removal met them in reverse (parents first), then the
  // values in their order, so that each key lists them as it did.
  auto openKey = [&services](const CString& root, const CString& keyPath, platform::RegistryKey& key) {
    return services.regCreateKey(numberOf(root), keyPath, 0, key);
  };
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    platform::RegistryKey key = 0;
    if (entry->size() != 3 || (*entry)[0] != u"key") continue;
    if (!openKey((*entry)[1], (*entry)[2], key)) {
      restored = false;
      continue;
    }
    services.regCloseKey(key);
  }
  std::vector<std::pair<CString, CString>> keys;
  for (const auto& e : entries) {
    if (e.size() == 6 && e[0] == u"value" &&
        std::find(keys.begin(), keys.end(), std::make_pair(e[1], e[2])) == keys.end()) {
      keys.emplace_back(e[1], e[2]);
    }
  }
  for (const auto& [root, keyPath] : keys) {
    platform::RegistryKey key = 0;
    if (!openKey(root, keyPath, key)) {
      restored = false;
      continue;
    }
    // The removal took the key's values in their order and died: what is
    // left came after them, and goes after them again.
    std::vector<RemovedValue> values;
    for (const auto& e : entries) {
      if (e.size() == 6 && e[0] == u"value" && e[1] == root && e[2] == keyPath) {
        values.push_back({e[3], numberOf(e[4]), bytesOf(e[5])});
      }
    }
    std::vector<RemovedValue> left = valuesOf(services, key);
    for (const RemovedValue& value : left) services.regDeleteValue(key, value.name);
    for (const auto* list : {&values, &left}) {
      for (const RemovedValue& value : *list) {
        if (!services.regSetValue(key, value.name, value.type, value.data.data(),
                                  static_cast<uint32_t>(value.data.size()))) {
          restored = false;
        }
      }
    }
    services.regCloseKey(key);
  }
  for (const auto& e : entries) {
    if (e.size() != 6 || e[0] != u"shortcut") continue;
    const platform::ShortcutPlacement shortcut(static_cast<int32_t>(numberOf(e[1])), e[2], e[3]);
    if (!services.createShortcuts(shortcut, e[4] == u"1", e[5])) restored = false;
  }
  return restored;
}

// What a dead removal had left to drop after its installed log went.
void dropLeftovers(platform::PlatformServices& services, const std::vector<std::vector<CString>>& entries) {
  for (const auto& e : entries) {
    if (e.size() == 2 && (e[0] == u"drop" || e[0] == u"droptree")) dropPath(services, e[1], e[0] == u"droptree");
  }
}

}  // namespace

RollbackJournal::RollbackJournal(platform::PlatformServices& services, const CString& folder, const CString& owner,
                                 const CString& installedLog)
    : services_(services),
      path_(installedLog.IsEmpty() ? CString() : platform::combinePath(folder, kJournalName)),
      owner_(owner),
      installedLog_(installedLog),
      file_(os::INVALID_HANDLE_VALUE) {}

RollbackJournal::~RollbackJournal() {
  if (file_ != os::INVALID_HANDLE_VALUE) services_.closeFile(file_);
}

void RollbackJournal::write(const std::vector<CString>& fields, bool mayWait) {
  if (path_.IsEmpty() || failed_) return;
  if (file_ == os::INVALID_HANDLE_VALUE) {
    // The first entry makes the journal, after the owner and the installed
    // log that tell the next run whether it is to be followed.
    if (platform::createFolderPath(services_, core::getParentFolder(path_))) file_ = services_.createFileForWrite(path_);
    if (file_ == os::INVALID_HANDLE_VALUE) {
      failed_ = true;
      core::logWide(u"Cannot write the rollback journal %s (error %u)", path_, services_.getLastError());
      return;
    }
    pending_ = "owner\t" + escaped(owner_) + "\nlog\t" + escaped(installedLogDigest(services_, installedLog_)) + "\n";
  }
  for (std::size_t i = 0; i < fields.size(); ++i) pending_ += (i == 0 ? "" : "\t") + escaped(fields[i]);
  pending_ += '\n';
  // What a folder under its temporary name holds needs no entry until the
  // folder takes its place (a dead run's sweep removes the folder whole),
  // and such entries wait in batches; every other entry goes out before
  // the change it names, or the next run would know nothing of it.
  if (mayWait && pending_.size() < kPendingBytes) return;
  flush();
}

void RollbackJournal::flush() {
  if (pending_.empty() || file_ == os::INVALID_HANDLE_VALUE || failed_) return;
  const bool written =
      services_.writeFile(file_, pending_.data(), static_cast<uint32_t>(pending_.size())) == pending_.size();
  pending_.clear();
  if (!written) {
    // Only a run that dies needs the journal: this one can still roll back.
    failed_ = true;
    core::logWide(u"Cannot write the rollback journal %s (error %u)", path_, services_.getLastError());
  }
}

void RollbackJournal::noteMoved(const CString& original, const CString& copy) { write({u"moved", original, copy}); }

void RollbackJournal::noteMade(const CString& path, bool batched) { write({u"made", path}, batched); }

void RollbackJournal::noteMadeFolder(const CString& path, bool batched) { write({u"madefolder", path}, batched); }

void RollbackJournal::noteInstallerFile(const CString& path, const CString& copy) {
  write({u"installer", path, copy});
}

void RollbackJournal::noteRemovedValue(platform::RegistryKey root, const CString& keyPath, const CString& name,
                                       uint32_t type, const std::vector<uint8_t>& data) {
  write({u"value", CString::Formatted(u"%u", root), keyPath, name, CString::Formatted(u"%u", type), hexOf(data)});
}

void RollbackJournal::noteRemovedKey(platform::RegistryKey root, const CString& keyPath) {
  write({u"key", CString::Formatted(u"%u", root), keyPath});
}

void RollbackJournal::noteRemovedTree(platform::RegistryKey root, const CString& keyPath) {
  platform::RegistryKey key = 0;
  if (path_.IsEmpty() || !services_.regOpenKey(root, keyPath, 0, 0, key)) return;
  noteRemovedKey(root, keyPath);
  for (const RemovedValue& value : valuesOf(services_, key)) {
    noteRemovedValue(root, keyPath, value.name, value.type, value.data);
  }
  std::vector<CString> subKeys;
  CString name;
  CString className;
  for (uint32_t index = 0; services_.regEnumKey(key, index, name, className); ++index) subKeys.push_back(name);
  services_.regCloseKey(key);
  for (const CString& subKey : subKeys) noteRemovedTree(root, keyPath + u"\\" + subKey);
}

void RollbackJournal::noteRemovedFolder(const CString& path) { write({u"folder", path}); }

void RollbackJournal::noteRemovedShortcut(const platform::ShortcutPlacement& shortcut, bool allUsers,
                                          const CString& target) {
  write({u"shortcut", CString::Formatted(u"%d", shortcut.linkPosition()), shortcut.name(), shortcut.folderName(),
         allUsers ? u"1" : u"0", target});
}

void RollbackJournal::noteDropped(const CString& path, bool tree) { write({tree ? u"droptree" : u"drop", path}); }

void RollbackJournal::noteDone() {
  if (file_ != os::INVALID_HANDLE_VALUE) write({u"done"});
}

void RollbackJournal::discard() {
  pending_.clear();
  if (file_ != os::INVALID_HANDLE_VALUE) {
    services_.closeFile(file_);
    file_ = os::INVALID_HANDLE_VALUE;
  }
  if (!path_.IsEmpty()) services_.deleteFile(path_);
  failed_ = false;
}

void dropPath(platform::PlatformServices& services, const CString& path, bool tree) {
  bool isFolder = false;
  if (!services.pathExists(path, &isFolder)) return;
  if (isFolder) {
    if (tree) platform::deleteFolderTree(services, path, nullptr);
    services.removeDirectory(path);
  } else if (!platform::deleteFileClearingReadOnly(services, path)) {
    core::logWide(u"Cannot delete %s (error %u)", path, services.getLastError());
  }
}

void removeEmptyRollbackFolder(platform::PlatformServices& services, const CString& folder) {
  // A run may have died with the lower ones gone already.
  CString level = folder;
  for (int count = 0; count < 3 && !level.IsEmpty(); ++count, level = core::getParentFolder(level)) {
    if (services.pathExists(level, nullptr) && !services.removeDirectory(level)) return;
  }
}

bool recoverAbandonedRun(platform::PlatformServices& services, const CString& folder, const CString& installedLog) {
  const CString path = platform::combinePath(folder, kJournalName);
  std::vector<uint8_t> bytes;
  if (!isFile(services, path)) {
    // A run killed as it made the folder, or as it removed it after its
    // journal, leaves it empty: nothing in it to follow.
    removeEmptyRollbackFolder(services, folder);
    return true;
  }
  if (!platform::readFileToBuffer(services, bytes, path)) return true;
  const auto entries = parseJournal(bytes);
  CString owner;
  CString digest;
  bool done = false;
  for (const auto& entry : entries) {
    if (entry.size() == 2 && entry[0] == u"owner") owner = entry[1];
    if (entry.size() == 2 && entry[0] == u"log") digest = entry[1];
    if (entry.size() == 1 && entry[0] == u"done") done = true;
  }
  if (!owner.IsEmpty() && isRunAlive(owner)) return true;

  // A log written (or removed) since means the run completed (or kept)
  // what it did; so does a run that was deleting its copies.
  recoverStateFile(services, installedLog);
  const bool logKept = !digest.IsEmpty() && digest == installedLogDigest(services, installedLog);
  bool restored = true;
  if (logKept && !done) {
    core::logWide(u"Putting back what a run that ended abruptly had changed, from %s", path);
    restored = putBackChanges(services, entries);
    if (!restored) core::logWide(u"Some of what the run that ended abruptly had changed could not be put back");
  } else {
    // The copies are the earlier version's files, no longer wanted.
    core::logWide(u"A run that ended abruptly had recorded its work: its rollback folder %s goes", folder);
    platform::deleteFolderTree(services, folder, nullptr);
    // A removal whose log went had the rest of its work still to do.
    if (!logKept) dropLeftovers(services, entries);
  }
  // A copy that could not be put back stays; the journal never serves twice.
  services.deleteFile(path);
  removeEmptyRollbackFolder(services, folder);
  return restored;
}

}  // namespace zet::engine

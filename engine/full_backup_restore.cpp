/*
 * Checks a full backup archive and puts its files back into their folders on the device. load
 * reads and tests the archive; restore then sorts the files into groups of one base name, maps the
 * archive's folders to device folders and lets the archive push its members through beginMember,
 * writeMember and endMember. Each file is written under a temporary name and takes its real one in
 * closeOutput. A note in the program's data folder marks a restore under way, so that a later run
 * can clean up after an interrupted one and choose the same backup again.
 */
#include <algorithm>

#include "core/path_text.h"
#include "core/text_traits.h"
#include "engine/admin_log.h"
#include "engine/backup.h"
#include "engine/install_listener.h"
#include "engine/installer.h"
#include "engine/state_file.h"
#include "model/xml_reader.h"
#include "os/last_error.h"
#include "os/wide_text.h"
#include "packages/archive_7z_format.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

constexpr char16_t kInfoName[] = u"info.xml";
constexpr char16_t kSettingsName[] = u"settings.xml";
// A restored file's bytes wait under this suffix until their CRC is known.
constexpr char16_t kRestoringSuffix[] = u".restore~";
// Beyond this many numbered names a group is left as it is.
constexpr int32_t kMaxRenameNumber = 100000;
// The program's data folder holds this while a restore is under way.
constexpr char16_t kPendingRestoreNote[] = u"PendingRestore.txt";
// What putFileInPlace names a file's old content while the new one moves in.
constexpr char16_t kPreviousSuffix[] = u".old~";

CString lowered(const CString& text) {
  CString lower = text;
  lower.MakeLower();
  return lower;
}

// Needs the slash right after the folder's name: "Jobs/a.dat" is below "Jobs", while "Jobs2/a.dat"
// and "Jobs" itself are not.
bool isBelow(const CString& path, const CString& folder) {
  return path.GetLength() > folder.GetLength() && path[folder.GetLength()] == u'/' &&
         path.Left(folder.GetLength()).CompareNoCase(folder) == 0;
}

class InfoHandler : public model::XmlHandler {
 public:
  int32_t backupVersion = 0;
  core::Version programVersion;
  std::vector<CString> features;

  bool startElement(const model::XmlNameRange& name, const model::XmlAttributes&, const CString& text) override {
    CString value = text;
    value.Trim();
    if (model::nameEquals(name, "BackupVersion")) {
      const char16_t* end = nullptr;
      const int64_t number = os::parseInteger(value, &end, 10);
      // The number must take up the whole text: "3" gives 3, while "3x", an empty text or a value
      // out of range gives 0, which load refuses as an unreadable backup.
      const bool whole = !value.IsEmpty() && end != nullptr && *end == 0;
      backupVersion = whole && number > 0 && number < INT32_MAX ? static_cast<int32_t>(number) : 0;
    } else if (model::nameEquals(name, "ProgramVersion")) {
      programVersion = core::Version::fromText(value);
    } else if (model::nameEquals(name, "Feature")) {
      features.push_back(value);
    }
    return true;
  }
  bool endElement(const model::XmlNameRange&) override { return true; }
};

// Decodes every member without keeping anything: the CRCs tell whether the
// archive is whole.
class CheckingOutput : public packages::Archive7zOutput {
 public:
  int beginMember(const CString&, uint64_t) override { return packages::kMemberSkip; }
  int writeMember(uint32_t, const uint8_t*) override { return 0; }
  int endMember(const packages::Archive7zFile&, bool) override { return 0; }
};

CString pendingNotePath(const Installer& installer) {
  return platform::combinePath(installer.getProgramDataFolder(), kPendingRestoreNote);
}

bool endsWithNoCase(const CString& text, const CString& end) {
  return text.GetLength() > end.GetLength() && text.Right(end.GetLength()).CompareNoCase(end) == 0;
}

// The files a restore writes before they take their names, below a folder.
class RestoringFileFinder : public platform::FolderVisitor {
 public:
  void onFile(platform::PlatformServices&, const platform::FileFinderEntry&, const CString& path) override {
    if (endsWithNoCase(path, kRestoringSuffix) || endsWithNoCase(path, kPreviousSuffix)) files.push_back(path);
  }
  void onFolder(platform::PlatformServices&, const platform::FileFinderEntry&, const CString&) override {}
  std::vector<CString> files;
};

// A ".restore~" file never got its CRC checked: it goes. An ".old~" file is
// the content a restored file replaced; it goes back when the new content
// did not take its place.
void removeRestoringFiles(platform::PlatformServices& services, const CString& folder) {
  bool isFolder = false;
  if (!services.pathExists(folder, &isFolder) || !isFolder) return;
  RestoringFileFinder finder;
  uint64_t count = 0;
  // The visitor only collects names; files are moved and deleted after the search, so the folders
  // do not change while they are being walked.
  platform::findFilesRecursive(services, {}, nullptr, false, &finder, count, folder, nullptr);
  for (const CString& file : finder.files) {
    if (endsWithNoCase(file, kPreviousSuffix)) {
      // Cutting off the suffix gives the name of the replaced file: "job.dat.old~" belongs to
      // "job.dat".
      const CString target = file.Left(file.GetLength() - CString(kPreviousSuffix).GetLength());
      if (!services.pathExists(target, nullptr) && services.moveFile(file, target)) continue;
    }
    services.deleteFile(file);
  }
  if (!finder.files.empty()) adminLog(u"Removed what an interrupted restore left in " + folder);
}

}  // namespace

FullBackupRestore::FullBackupRestore(Installer& installer)
    : installer_(installer), services_(installer.getPlatformServices()) {}

// The tests run from cheap to costly, and path_ is set only after the last one. A failed load
// therefore leaves it empty, which makes restore refuse to start. The argument must not be path_
// itself, since that is emptied first.
int32_t FullBackupRestore::load(const CString& path) {
  path_.Empty();
  definition_.clear();
  features_.clear();
  backupVersion_ = 0;
  programVersion_ = core::Version();
  archive_ = std::make_unique<packages::Archive7z>();
  if (path.IsEmpty() || !archive_->open(services_, path)) {
    adminLogSection(u"Cannot open the full backup " + path);
    return kBackupNotOpened;
  }
  std::vector<uint8_t> settings, info;
  if (!archive_->extractToMemory(kSettingsName, settings) || !archive_->extractToMemory(kInfoName, info)) {
    adminLogSection(u"The full backup lacks its settings.xml or info.xml: " + path);
    return kBackupConfigMissing;
  }
  InfoHandler handler;
  if (!parseBackupDefinition(settings, definition_) || !parseMarkup(info, handler) ||
      handler.backupVersion == 0) {
    adminLogSection(u"The full backup's settings.xml or info.xml cannot be read: " + path);
    return kBackupConfigInvalid;
  }
  backupVersion_ = handler.backupVersion;
  programVersion_ = handler.programVersion;
  features_ = std::move(handler.features);
  // The format must match exactly, so older formats are refused as well as newer ones. The program
  // version below is milder: only a backup from a newer program is refused.
  if (backupVersion_ != kBackupFormatVersion) {
    adminLogSection(CString::Formatted(u"The full backup has version %d", static_cast<int>(backupVersion_)));
    return kBackupIncompatible;
  }
  const core::Version ours = installer_.projectSettings().programVersion();
  if (programVersion_.compare(ours) > 0) {
    adminLogSection(u"The full backup was made for program version " + programVersion_.toString());
    return kBackupFromFuture;
  }
  // A damaged member must be found before anything is restored, not halfway.
  CheckingOutput checking;
  // This decodes the complete archive once without writing a file, so a usable backup is decoded
  // twice in all, here and in restore.
  if (!archive_->extract(checking)) {
    adminLogSection(u"The full backup is damaged: " + path);
    return kBackupNotOpened;
  }
  path_ = path;
  return kBackupUsable;
}

// Needs a successful load on the same object, for the archive and the definition it leaves behind.
// Failures of single files are reported to the installer as they happen and do not end the run;
// only a cancel or a failed extraction does.
void FullBackupRestore::restore(InstallListener* listener) {
  adminLogRestoreStart(path_);
  cancelled_ = false;
  listener_ = listener;
  rememberedAnswer_ = -1;
  createdFolders_.clear();
  if (path_.IsEmpty() || !archive_) {
    installer_.setFullBackupRestoreFailed();
    return;
  }
  std::vector<packages::Archive7zFile> files;
  archive_->listFiles(files);
  entries_.clear();
  // Filled before the next two steps, because buildGroups walks these entries and mapTargetFolders
  // looks through them for files that would have nowhere to go.
  for (const packages::Archive7zFile& file : files) entries_[file.name] = file;
  buildGroups();
  if (!mapTargetFolders()) {
    installer_.setFullBackupRestoreFailed();
    return;
  }
  // Comes after the mapping, because the note lists the target folders, and before the first file
  // is written, so that an interruption from here on can be cleaned up.
  writePendingNote();
  if (listener_) listener_->onBackupProgress(false, 100);
  const bool extracted = archive_->extract(*this);
  // An extraction that stopped early leaves its last file unfinished.
  closeOutput(false, os::FileTime());
  if (extracted && !cancelled_) restoreEmptyMembers();
  if (!extracted || cancelled_) {
    adminLogSection(u"The full backup was not restored completely: " + path_);
    installer_.setFullBackupRestoreFailed();
  }
  // Reported after a failed extraction too: finished means only that the attempt is over, and the
  // failure is reported separately.
  installer_.setFullBackupRestoreFinished();
}

void FullBackupRestore::restoreAfterInstallation(const CString& path, InstallListener* listener) {
  path_ = path;
  // This first note protects the time spent in load and names the backup; restore writes it again
  // once the target folders are known.
  writePendingNote();
  if (load(path) == kBackupUsable) {
    restore(listener);
  } else {
    installer_.setFullBackupRestoreFailed();
  }
  // Whatever its outcome, the restore ended here and told the user so.
  services_->deleteFile(pendingNotePath(installer_));
}

// The first line is the backup's path and each further line a target folder.
// recoverInterruptedRestore reads the lines by position, so both must change together.
void FullBackupRestore::writePendingNote() const {
  CString text = path_ + u"\n";
  for (const auto& [name, folder] : targetFolders_) text += folder + u"\n";
  const std::string bytes = core::toUtf8(text.c_str());
  writeStateFile(*services_, pendingNotePath(installer_), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool FullBackupRestore::isRestorePending(Installer& installer) {
  return installer.getPlatformServices()->pathExists(pendingNotePath(installer), nullptr);
}

// True only when the interrupted backup is readable and has been chosen again in the installer.
// The note is not deleted in that case, so a further interruption is still noticed.
bool FullBackupRestore::recoverInterruptedRestore(Installer& installer) {
  platform::PlatformServices& services = *installer.getPlatformServices();
  const CString note = pendingNotePath(installer);
  recoverStateFile(services, note);
  std::vector<uint8_t> bytes;
  if (!services.pathExists(note, nullptr) || !platform::readFileToBuffer(services, bytes, note)) return false;
  // The backup's path, then the folders the restore wrote to, a line each.
  const CString text = core::fromUtf8(std::string(bytes.begin(), bytes.end()));
  std::vector<CString> lines;
  // Empty lines are dropped and a last line without a line break still counts: "a", an empty line
  // and "b" give two lines.
  for (int start = 0; start < text.GetLength();) {
    int end = text.Find(u'\n', start);
    if (end < 0) end = text.GetLength();
    if (end > start) lines.push_back(text.Mid(start, end - start));
    start = end + 1;
  }
  if (lines.empty()) {
    services.deleteFile(note);
    return false;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) removeRestoringFiles(services, lines[i]);
  // A backup that has gone (its card taken out) or cannot be read stops
  // nothing else: the note stays, for a run that finds the backup again.
  if (FullBackupRestore(installer).load(lines.front()) != kBackupUsable) {
    adminLogSection(u"The restore of the full backup " + lines.front() +
                    u" did not finish, and the backup cannot be read now: this run goes on without it. Put the "
                    u"backup back and run the installer again to finish the restore");
    return false;
  }
  adminLogSection(u"The restore of the full backup " + lines.front() + u" did not finish: it is chosen again");
  installer.setRestoreFullBackup(true);
  installer.setFullBackupPath(lines.front());
  return true;
}

// --- groups ---------------------------------------------------------------

void FullBackupRestore::buildGroups() {
  groups_.clear();
  groupByBase_.clear();
  groupByEntry_.clear();
  for (const BackupOption& option : definition_) {
    for (std::size_t i = 0; i < option.rules.size(); ++i) {
      const BackupRule& rule = option.rules[i];
      if (!rule.includeFolderOfSameName) continue;
      // Any other action leaves the group undecided until beginMember meets its first member.
      const bool overwrite = rule.actionIfPresent.CompareNoCase(u"Overwrite") == 0;
      groupFolder(archiveFolderName(option, i), overwrite ? kWrite : kUndecided);
    }
  }
}

// A group is what must be restored, skipped or renamed as one: "Jobs/job.dat", "Jobs/job.idx" and
// everything below "Jobs/job/" share the base "Jobs/job". A sub-folder that matches no file's base
// name is searched by a further call for groups of its own.
void FullBackupRestore::groupFolder(const CString& folder, int32_t initialDecision) {
  // The folder's own files first: a sub-folder may be the folder of one of their names.
  std::set<CString> subfolders;
  for (const auto& [name, file] : entries_) {
    if (!isBelow(name, folder)) continue;
    const CString rest = name.Mid(folder.GetLength() + 1);
    const int slash = rest.Find(u'/');
    if (slash >= 0) {
      // Only the first level is noted: in "Jobs", the file "Jobs/a/b/c.dat" adds "Jobs/a", and the
      // recursion finds the rest.
      subfolders.insert(folder + u"/" + rest.Left(slash));
      continue;
    }
    if (file.isFolder) {
      subfolders.insert(name);
      continue;
    }
    const CString base = folder + u"/" + core::getNameWithoutExtension(rest);
    // The value is the index the new group gets when it is appended just below. Indexes stay valid
    // while groups_ grows, where pointers would not.
    auto [found, added] = groupByBase_.emplace(lowered(base), groups_.size());
    if (added) {
      RestoreGroup group;
      group.basePath = base;
      group.decision = initialDecision;
      groups_.push_back(group);
    }
    groups_[found->second].files.push_back(name);
    groupByEntry_[name] = found->second;
  }
  for (const CString& subfolder : subfolders) {
    const auto group = groupByBase_.find(lowered(subfolder));
    if (group == groupByBase_.end()) {
      groupFolder(subfolder, initialDecision);
      continue;
    }
    for (const auto& [name, file] : entries_) {
      if (!isBelow(name, subfolder)) continue;
      groupByEntry_[name] = group->second;
      // Folders follow the group's decision but are not listed among its files, since compareGroup
      // compares sizes and CRCs.
      if (!file.isFolder) groups_[group->second].files.push_back(name);
    }
  }
}

// Fills targetFolders_, keyed by the archive's top folder names. A rule without a usable folder is
// passed over, but a false answer from chooseBackupFolder ends the whole restore as failed.
bool FullBackupRestore::mapTargetFolders() {
  targetFolders_.clear();
  for (const BackupOption& option : definition_) {
    for (std::size_t i = 0; i < option.rules.size(); ++i) {
      CString text, folder, problem;
      if (!chooseBackupFolder(*services_, option.rules[i], false, text)) return false;
      const CString name = archiveFolderName(option, i);
      if (text.IsEmpty()) {
        problem = u"its rule names no folder for this device";
      } else if (expandBackupFolder(installer_, *services_, text, folder, problem)) {
        if (!folder.IsEmpty()) {
          targetFolders_[name] = folder;
          continue;
        }
        problem = u"its folder is empty on this device";
      }
      // The rest of the backup still comes back, but what has nowhere to
      // go is named, and the restore is not reported complete.
      if (!holdsFiles(name)) continue;
      adminLogSection(u"The files of the backup folder " + name + u" are not restored: " + problem);
      installer_.setFullBackupRestoreFailed();
    }
  }
  return true;
}

// Folder entries do not count, so a rule whose backup folder is empty causes no failure report.
bool FullBackupRestore::holdsFiles(const CString& folder) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const auto& entry) { return !entry.second.isFolder && isBelow(entry.first, folder); });
}

// Swaps the top folder for its device folder and keeps the slash: with "Jobs" mapped to "D",
// "Jobs/a/x.dat" becomes "D/a/x.dat". Names without a folder, such as "info.xml", give an empty
// text, which makes beginMember skip them.
CString FullBackupRestore::targetOf(const CString& archivePath) const {
  const int slash = archivePath.Find(u'/');
  if (slash <= 0) return CString();
  const auto folder = targetFolders_.find(archivePath.Left(slash));
  if (folder == targetFolders_.end()) return CString();
  return folder->second + archivePath.Mid(slash);
}

// The path must be a member's name, as at() throws for any other. Sizes are compared first, so the
// file on the device is read for its CRC only when they agree; where the archive has no CRC, equal
// size is enough.
bool FullBackupRestore::sameAsArchived(const CString& archivePath, const CString& targetPath) {
  const packages::Archive7zFile& file = entries_.at(archivePath);
  uint64_t size = 0;
  bool isFolder = false;
  if (!services_->pathExists(targetPath, &isFolder) || isFolder || !services_->getFileSize(targetPath, size) ||
      size != file.size) {
    return false;
  }
  return size == 0 || !file.crcDefined || packages::fileCrc32(services_, targetPath) == file.crc;
}

// Gives 0 when the device has nothing of that base name, 2 when it already holds the same files,
// and 1 when something differs. The base may be a numbered candidate instead of the group's own,
// which is how decideGroup tries new names.
int32_t FullBackupRestore::compareGroup(const RestoreGroup& group, const CString& basePath) {
  const CString targetBase = targetOf(basePath);
  const CString targetFolder = core::getParentFolder(targetBase);
  const CString baseName = core::getFileName(targetBase);
  // What the device holds of that name: files of any extension, and the folder.
  std::set<CString> present;
  bool folderPresent = false;
  std::unique_ptr<platform::FileFinderEntry> entry;
  if (services_->createFileFinder(targetFolder, entry)) {
    do {
      const CString name = entry->name();
      if (entry->isFolder()) {
        folderPresent = folderPresent || name.CompareNoCase(baseName) == 0;
      } else if (core::getNameWithoutExtension(name).CompareNoCase(baseName) == 0) {
        present.insert(lowered(name));
      }
    } while (entry->next());
  }
  if (present.empty() && !folderPresent) return 0;

  std::set<CString> archived;
  bool folderArchived = false;
  for (const CString& file : group.files) {
    // Exchanges the base and keeps the tail: with the candidate "Jobs/job2", "Jobs/job.dat" is
    // looked up as "Jobs/job2.dat".
    const CString renamed = basePath + file.Mid(group.basePath.GetLength());
    if (isBelow(file, group.basePath)) {
      folderArchived = true;
    } else {
      archived.insert(lowered(core::getFileName(renamed)));
    }
    if (!sameAsArchived(file, targetOf(renamed))) return 1;
  }
  // The sets are compared too, so an extra "job.bak" on the device makes the group different even
  // when the archived files all match.
  return archived == present && folderArchived == folderPresent ? 2 : 1;
}

void FullBackupRestore::decideGroup(RestoreGroup& group) {
  const int32_t comparison = compareGroup(group, group.basePath);
  // Nothing in the way means write, and an identical group needs no work, so the user is asked
  // only about real differences.
  if (comparison != 1) {
    group.decision = comparison == 0 ? kWrite : kSkip;
    return;
  }
  int32_t answer = rememberedAnswer_;
  if (answer < 0) {
    bool forAll = false;
    // front() is there because groupFolder makes a group only when it has a file to put in it.
    answer = installer_.getMessages()->askFileExists(core::getFileName(group.files.front()), forAll);
    if (forAll) rememberedAnswer_ = answer;
  }
  if (answer == kFileExistsOverwrite) {
    group.decision = kWrite;
    return;
  }
  if (answer == kFileExistsSkip) {
    group.decision = kSkip;
    return;
  }
  // A free numbered name: "job.dat" becomes "job2.dat", "job7.dat" "job8.dat".
  const CString folder = core::getParentFolder(group.basePath);
  CString stem = core::getFileName(group.basePath);
  int digits = 0;
  // At most nine digits are taken, so the number, up to 999999999, fits into 32 bits.
  while (digits < stem.GetLength() && digits < 9 && stem[stem.GetLength() - 1 - digits] >= u'0' &&
         stem[stem.GetLength() - 1 - digits] <= u'9') {
    ++digits;
  }
  // Without digits counting starts at 1, so the first name tried ends in 2. Leading zeros are
  // lost: "job007" leads to "job8".
  int32_t number = digits > 0 ? static_cast<int32_t>(os::parseInteger(stem.Right(digits), nullptr, 10)) : 1;
  stem = stem.Left(stem.GetLength() - digits);
  CString candidate;
  int32_t result = 1;
  while (result == 1 && number < kMaxRenameNumber) {
    ++number;
    candidate = CString::Formatted(u"%s/%s%d", folder, stem, static_cast<int>(number));
    // 1 means the name is taken by something else, so the next number is tried; 0 and 2 both end
    // the search.
    result = compareGroup(group, candidate);
  }
  // With 2 an identical copy already exists under the numbered name, so restoring it again would
  // only add a duplicate; with 1 the numbers have run out.
  if (result != 0) {
    group.decision = kSkip;
    return;
  }
  group.decision = kRename;
  group.newBasePath = candidate;
}

// --- writing --------------------------------------------------------------

int FullBackupRestore::beginMember(const CString& name, uint64_t) {
  if (cancelled_) return packages::kMemberStop;
  // Normally nothing is open here. A file whose endMember never came is closed as failed before
  // the next one takes over output_.
  closeOutput(false, os::FileTime());
  // The name is checked before it becomes part of a device path. A refused member marks the
  // restore as failed, but the others still come back.
  if (!packages::sevenz::isSafeMemberName(name)) {
    adminLogSection(u"Refused the backup member " + name);
    installer_.setFullBackupRestoreFailed();
    return packages::kMemberSkip;
  }
  CString archivePath = name;
  const auto grouped = groupByEntry_.find(name);
  if (grouped != groupByEntry_.end()) {
    RestoreGroup& group = groups_[grouped->second];
    // The decision falls at the group's first member, before any of its files is written, since
    // compareGroup would otherwise find restored files on the device. Later members follow the
    // same decision.
    if (group.decision == kUndecided) decideGroup(group);
    if (group.decision == kSkip) return packages::kMemberSkip;
    if (group.decision == kRename && name.Left(group.basePath.GetLength()) == group.basePath) {
      // The same exchange applies to the folder of that name: "Jobs/job/a.txt" becomes
      // "Jobs/job2/a.txt".
      archivePath = group.newBasePath + name.Mid(group.basePath.GetLength());
    }
  }
  const CString target = targetOf(archivePath);
  if (target.IsEmpty()) return packages::kMemberSkip;
  adminLogRestoreFileStart(target);
  const CString parent = core::getParentFolder(target);
  // The set spares a creation call for each further file in the same folder. After a failure the
  // entry is taken out again, so the next file retries.
  if (createdFolders_.insert(lowered(parent)).second && !platform::createFolderPath(*services_, parent)) {
    createdFolders_.erase(lowered(parent));
    failFile(target);
    return packages::kMemberSkip;
  }
  temporaryPath_ = target + kRestoringSuffix;
  if (!output_.openForWrite(services_, temporaryPath_)) {
    failFile(target);
    return packages::kMemberSkip;
  }
  outputPath_ = target;
  return packages::kMemberExtract;
}

int FullBackupRestore::writeMember(uint32_t count, const uint8_t* bytes) {
  if (cancelled_) return packages::kMemberStop;
  // A file that failed is left as it was; the others still come back.
  if (!output_.isOpen() || output_.write(bytes, count) == count) return 0;
  // Why the write failed is known only now: the close answers for itself.
  installer_.setFullBackupRestoreFailed(services_->getLastError() == os::ERROR_DISK_FULL);
  closeOutput(false, os::FileTime());
  return 0;
}

int FullBackupRestore::endMember(const packages::Archive7zFile& member, bool crcOk) {
  // The close runs even after a cancel, so a member that arrived whole still takes its place
  // before the extraction stops.
  closeOutput(crcOk, member.modificationTime);
  return cancelled_ ? packages::kMemberStop : 0;
}

// Does nothing when no file is open, so it can be called at any point. An existing target stays
// untouched until putFileInPlace.
void FullBackupRestore::closeOutput(bool ok, const os::FileTime& time) {
  if (!output_.isOpen()) return;
  // close() stands first so that it runs even when ok is false; the file has to be closed before
  // it is moved or deleted.
  bool done = output_.close() && ok;
  // The time goes on before the move, which keeps it.
  if (done && time.value() != 0) services_->setFileTimes(temporaryPath_, nullptr, nullptr, &time);
  done = done && packages::putFileInPlace(*services_, temporaryPath_, outputPath_);
  if (done) {
    adminLogRestoreResult(outputPath_, true);
  } else {
    // failFile reads the last error, so it comes before the deletion, which could change it.
    failFile(outputPath_);
    services_->deleteFile(temporaryPath_);
  }
  outputPath_.Empty();
}

// Called right after the call that failed, whose error tells whether the storage is full.
void FullBackupRestore::failFile(const CString& path) {
  const bool storageFull = services_->getLastError() == os::ERROR_DISK_FULL;
  adminLogRestoreResult(path, false);
  installer_.setFullBackupRestoreFailed(storageFull);
}

// Members without data never reach the extraction's callback: empty files
// and folders are made from the list.
void FullBackupRestore::restoreEmptyMembers() {
  for (const auto& [name, file] : entries_) {
    if (cancelled_) return;
    if (file.size != 0) continue;
    if (!file.isFolder) {
      // Opening the output creates the file, and closing it at once gives it its time and name.
      // Going through beginMember applies the same group decision as for files with data.
      if (beginMember(name, 0) == packages::kMemberExtract) closeOutput(true, file.modificationTime);
      continue;
    }
    const auto grouped = groupByEntry_.find(name);
    // Folders of skipped, renamed or still undecided groups are not made under their old name.
    if (grouped != groupByEntry_.end() && groups_[grouped->second].decision != kWrite) continue;
    const CString target = targetOf(name);
    if (!target.IsEmpty() && createdFolders_.insert(lowered(target)).second) {
      platform::createFolderPath(*services_, target);
    }
  }
}

void FullBackupRestore::progress(int percent) {
  // The percentage is passed as the amount done, matching the total of 100 that restore announces.
  if (listener_) listener_->onBackupItem(CString(), static_cast<uint64_t>(percent));
}

}  // namespace zet::engine

/*
 * Creates the backup archive in two passes. The first walks the folders of the rules and builds
 * trees of the files to save inside the definition object; the second writes the definition, the
 * description and then those trees through the 7z writer. The set of excluded paths is shared by
 * all rules of the first pass, so a file belongs to the first rule that reaches it. The cancel
 * flag is polled between the steps, and run looks at it to tell a cancelled backup from a failed
 * one.
 */
#include <algorithm>

#include "core/path_text.h"
#include "engine/admin_log.h"
#include "engine/backup.h"
#include "engine/install_listener.h"
#include "engine/installation_target.h"
#include "engine/installer.h"
#include "model/data_stream.h"
#include "model/path_macros.h"
#include "model/platform_id.h"
#include "model/xml_writer.h"
#include "os/device/clock.h"
#include "os/last_error.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

constexpr char16_t kInfoName[] = u"info.xml";
constexpr char16_t kSettingsName[] = u"settings.xml";
constexpr char16_t kInstallFileName[] = u"_install.xml";
// A file still empty may be being written by the application: it is
// waited for, but never longer than kMaxEmptyFileWaits waits in a run.
constexpr int32_t kMaxEmptyFileWaits = 20;
// With 20 waits of 500 ms, all empty files together delay a backup by about 10 seconds at most.
constexpr uint32_t kEmptyFileWaitMs = 500;
// No folder name holds this character.
constexpr char16_t kUnknownTargetMark[] = u"\x01";

// How paths are compared: the device ignores case, and both separators mean the same.
CString pathKey(const CString& path) {
  CString key = path;
  key.Replace(u'\\', u'/');
  key.MakeLower();
  return key;
}

// Adds the target paths of the feature and of all its descendants. They are keyed by pathKey, the
// same form takeFile looks up, or no program file would be recognised.
void collectProgramFiles(const model::FeatureNode& feature, InstallationTarget& target, std::set<CString>& paths) {
  collectTargetPaths(*feature.content(), target, &pathKey, paths);
  for (int i = 0; i < feature.getChildCount(); ++i) collectProgramFiles(*feature.getChild(i), target, paths);
}

struct FolderEntry {
  CString name;
  bool isFolder = false;
};

// The folder's entries sorted by name, so that a backup lists them in the
// same order on every device; empty for a missing or empty folder. Links
// are left out: what they show is saved where it lies, when a rule names
// it, and a link to a folder above would save the tree within itself.
std::vector<FolderEntry> listFolder(platform::PlatformServices& services, const CString& folder) {
  std::vector<FolderEntry> entries;
  std::unique_ptr<platform::FileFinderEntry> entry;
  if (!services.createFileFinder(folder, entry)) return entries;
  // The finder already stands on the first entry once it is created, so an entry is read before
  // next() is called.
  do {
    if (entry->isLink()) {
      adminLog(u"Not saved, a link: " + platform::combinePath(folder, entry->name()));
      // In a do-while loop this jumps to the condition, so next() still runs and the walk moves
      // past the link.
      continue;
    }
    entries.push_back({entry->name(), entry->isFolder()});
  } while (entry->next());
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name.Compare(b.name) < 0; });
  return entries;
}

}  // namespace

bool expandBackupFolder(Installer& installer, platform::PlatformServices& services, const CString& text,
                        CString& folder, CString& problem) {
  CString macros = text;
  macros.Replace(u'[', u'<');
  macros.Replace(u']', u'>');
  macros.Replace(u'\\', u'/');
  // Without the program's record the installation folder is not known, and
  // a folder in it would be taken for one at the top of the device: the
  // mark standing for it finds such a folder, directly or through a variable.
  const bool targetKnown = !installer.getTargetFolder().IsEmpty();
  const CString target = targetKnown ? installer.getTargetFolder() : CString(kUnknownTargetMark);
  if (!model::expandMacrosForDevice(macros, &installer.definition(), installer.isForAnyone(), services, target,
                                    folder)) {
    problem = u"its path macros cannot be expanded";
    return false;
  }
  // The test comes after the expansion because a macro may lead to the installation folder
  // indirectly. A folder that does not depend on it passes even when the target is unknown.
  if (!targetKnown && folder.Find(kUnknownTargetMark) >= 0) {
    problem = u"the installation folder it names is not known. " + installer.getMissingRecordReason();
    return false;
  }
  // Expanded macros can bring backslashes in again, so the separators are unified a second time.
  folder.Replace(u'\\', u'/');
  folder = core::removeTrailingSeparator(folder);
  return true;
}

bool chooseBackupFolder(platform::PlatformServices& services, const BackupRule& rule, bool withOrigin,
                        CString& text) {
  int32_t deviceType = 0;
  if (services.getDeviceType(deviceType, false) != platform::kDetectionOk) {
    adminLogSection(u"Cannot tell the device model for the backup");
    return false;
  }
  // An empty origin falls back to the folder for the device model, and that one may be empty too;
  // the caller has to deal with an empty text.
  if (withOrigin && !rule.origin.IsEmpty()) {
    text = rule.origin;
  } else {
    text = model::isDesktopWindowsModel(deviceType) ? rule.desktopFolder : rule.mobileFolder;
  }
  return true;
}

BackupCreator::BackupCreator(Installer& installer)
    : installer_(installer), services_(installer.getPlatformServices()) {}

CString BackupCreator::definitionPath() const { return installer_.options().backupArgument1; }

CString BackupCreator::archivePath() const { return installer_.options().backupArgument2; }

// Reads the definition, collects, writes the description and then the archive. The order matters:
// collect fills the trees writeArchive walks, and writeInfo sets the path of the description it
// adds.
int32_t BackupCreator::run(InstallListener* listener) {
  // The flag is reset on entry, so a cancel from before this call does not count.
  cancelled_ = false;
  listener_ = listener;
  BackupDefinition definition;
  std::vector<uint8_t> bytes;
  // The order of the tests matters: an empty path is never read, and only bytes that were read are
  // parsed.
  if (definitionPath().IsEmpty() || !platform::readFileToBuffer(*services_, bytes, definitionPath()) ||
      !parseBackupDefinition(bytes, definition)) {
    adminLogSection(u"Cannot read the backup definition " + definitionPath());
    installer_.noteFailureReason(u"Cannot read the backup definition " + definitionPath());
    return kBackupDefinitionNotRead;
  }
  if (cancelled_) return kBackupCancelled;
  // What the archive is to hold is found first: a backup that cannot find
  // it leaves nothing behind, not even its description.
  if (!collect(definition)) return cancelled_ ? kBackupCancelled : kBackupCollectFailed;
  if (cancelled_) return kBackupCancelled;
  if (!writeInfo()) return kBackupInfoNotWritten;
  if (listener_) listener_->onBackupProgress(true, 100);
  // Forgets the last percentage, so that the first one reported for this archive gets through even
  // if it equals the last of an earlier run.
  lastPercent_ = -1;
  if (!writeArchive(definition)) return cancelled_ ? kBackupCancelled : kBackupArchiveNotWritten;
  return kBackupOk;
}

bool BackupCreator::writeInfo() {
  const CString folder = installer_.getProgramDataFolder();
  infoPath_ = platform::combinePath(folder, kInfoName);
  std::vector<uint8_t> bytes;
  bool written = false;
  {
    // The stream writes into the byte buffer. The inner block ends the writer and the stream
    // before the buffer is saved.
    model::MemoryStream stream(bytes);
    model::XmlWriter writer(&stream, false);
    writer.openElement("info");
    writer.openElement("BackupVersion");
    writer.textNarrow(std::to_string(kBackupFormatVersion).c_str());
    writer.closeElement("BackupVersion");
    writer.openElement("ProgramVersion");
    writer.text(installer_.projectSettings().programVersion().toString());
    writer.closeElement("ProgramVersion");
    writer.openElement("Features");
    for (const auto& feature : installer_.selectedFeatures()) {
      writer.openElement("Feature");
      writer.text(feature->name());
      writer.closeElement("Feature");
    }
    writer.closeElement("Features");
    writer.closeElement("info");
    writer.flush();
    // Asked after the flush, so that a failure of the flush counts too.
    written = !writer.hasFailed();
  }
  // Each step runs only when the one before succeeded: bad XML creates no folder, and without the
  // folder no file is written.
  written = written && platform::createFolderPath(*services_, folder) &&
            platform::writeBufferToFile(*services_, bytes, infoPath_);
  if (!written) adminLogSection(u"Cannot write " + infoPath_);
  return written;
}

// Fills the collected tree and the source folder of each rule in the given definition. The
// exclusions must be complete before the first rule is walked, since takeFile decides by them at
// once.
bool BackupCreator::collect(BackupDefinition& definition) {
  excluded_.clear();
  // Program files come back with the installation, never from a backup.
  {
    InstallationTarget target(installer_, installer_.getTargetFolder());
    if (const auto root = installer_.getFeaturesRoot()) collectProgramFiles(*root, target, excluded_);
    // The installed product is asked as well as the current feature tree, as its files need not be
    // named there.
    const auto installed = installer_.getInstalledProduct();
    for (int i = 0; i < installed->getFeatureCount(); ++i) collectProgramFiles(*installed->getFeature(i), target, excluded_);
  }
  excluded_.insert(pathKey(platform::combinePath(installer_.getTargetFolder(), kInstallFileName)));
  // An archive kept in a saved folder must not go into itself.
  for (const char16_t* suffix : {u"", u".tmp", u".old~"}) excluded_.insert(pathKey(archivePath() + suffix));

  // The rules run in the order of the definition. A file that two rules match is saved only under
  // the earlier one.
  for (BackupOption& option : definition) {
    for (BackupRule& rule : option.rules) {
      CString folder;
      if (!ruleFolder(rule, folder)) return false;
      rule.sourceFolder = folder;
      // An empty folder means that the rule has nothing to save on this device model, which is no
      // failure.
      if (folder.IsEmpty()) continue;
      if (!collectFolder(rule, folder, *rule.collected, splitFilter(rule.includeFilter),
                         splitFilter(rule.excludeFilter), rule.includeSubfolders)) {
        return false;
      }
    }
  }
  // A cancel may arrive after the last entry was checked; returning false here lets run report it.
  return !cancelled_;
}

// True with an empty folder means there is nothing to save; false stops the whole backup.
bool BackupCreator::ruleFolder(const BackupRule& rule, CString& folder) {
  folder.Empty();
  CString text;
  CString problem;
  if (!chooseBackupFolder(*services_, rule, true, text)) return false;
  // An empty text ends here before any expansion, with the folder still empty from above.
  if (text.IsEmpty() || expandBackupFolder(installer_, *services_, text, folder, problem)) return true;
  // A folder the backup cannot find is not left out without a word.
  adminLogSection(u"Cannot back up " + text + u": " + problem);
  installer_.noteFailureReason(u"Cannot back up " + text + u": " + problem);
  return false;
}

// Goes over one listing twice: first the files, each of which may bring along the folder named
// like it, then the remaining subfolders. False is returned only for a cancelled run; a file or
// folder that is not taken is just passed over.
bool BackupCreator::collectFolder(const BackupRule& rule, const CString& folder, model::FolderNode& node,
                                  const std::vector<CString>& includes, const std::vector<CString>& excludes,
                                  bool subfolders) {
  const std::vector<FolderEntry> entries = listFolder(*services_, folder);
  std::set<CString> collectedFolders;
  for (const FolderEntry& entry : entries) {
    if (cancelled_) return false;
    // The filters are applied to file names only; a subfolder is entered whatever it is called.
    if (entry.isFolder || !passesFilters(includes, excludes, entry.name)) continue;
    // A file that is not taken does not bring its folder along either.
    if (!takeFile(folder, entry.name, node)) continue;
    if (!rule.includeFolderOfSameName) continue;
    const CString stem = core::getNameWithoutExtension(entry.name);
    const auto sameName = std::find_if(entries.begin(), entries.end(), [&](const FolderEntry& other) {
      return other.isFolder && other.name.CompareNoCase(stem) == 0;
    });
    // The insertion must come last, since it marks the folder as collected. A file without an
    // extension brings no folder, and the found entry may be used only after the end test. With
    // "Site.job" and "Site.dat" beside a folder "Site", the first file taken collects the folder
    // and the second finds it marked.
    if (stem == entry.name || sameName == entries.end() || !collectedFolders.insert(pathKey(sameName->name)).second) {
      continue;
    }
    auto child = std::make_shared<model::FolderNode>(sameName->name);
    if (!node.addChild(child)) continue;
    // The folder is taken whole: "*" and no exclusions replace the rule's filters, and its
    // subfolders are included even when the rule itself does not ask for subfolders.
    if (!collectFolder(rule, platform::combinePath(folder, sameName->name), *child, {u"*"}, {}, true)) return false;
  }
  if (!subfolders) return true;
  for (const FolderEntry& entry : entries) {
    if (cancelled_) return false;
    // Folders collected beside a file are complete already, and walking them again would add a
    // second node of the same name.
    if (!entry.isFolder || collectedFolders.count(pathKey(entry.name)) != 0) continue;
    auto child = std::make_shared<model::FolderNode>(entry.name);
    // The node joins the tree before it is filled, so a folder in which no file matches is still
    // part of the backup.
    if (!node.addChild(child)) continue;
    if (!collectFolder(rule, platform::combinePath(folder, entry.name), *child, includes, excludes, true)) return false;
  }
  return true;
}

bool BackupCreator::takeFile(const CString& folder, const CString& name, model::FolderNode& node) {
  const CString path = platform::combinePath(folder, name);
  // One insertion both tests and marks the path: it fails for program files, for the archive
  // itself and for files an earlier rule took.
  if (!excluded_.insert(pathKey(path)).second) return false;
  waitWhileEmpty(path);
  return node.addChild(std::make_shared<model::FileNode>(name, path));
}

// A file that stays empty is saved all the same; the wait only gives it a chance to be filled. The
// counter belongs to the object and not to the file, so once 20 waits are used up, later empty
// files are taken without delay.
void BackupCreator::waitWhileEmpty(const CString& path) {
  uint64_t size = 0;
  services_->getFileSize(path, size);
  bool waited = false;
  while (size == 0 && emptyFileWaits_ < kMaxEmptyFileWaits && !cancelled_) {
    os::sleep(kEmptyFileWaitMs);
    services_->getFileSize(path, size);
    ++emptyFileWaits_;
    waited = true;
  }
  // Nothing is logged for a file that had content at once. A wait ended by a cancel counts as
  // unsuccessful if the file is still empty.
  if (waited) adminLog((size != 0 ? u"Waited successfully for " : u"Waited unsuccessfully for ") + core::getFileName(path));
}

bool BackupCreator::writeArchive(const BackupDefinition& definition) {
  adminLog(u"doCreateBackup");
  const CString archive = archivePath();
  const CString parent = core::getParentFolder(archive);
  // The result is not looked at here; whether the archive can be written is decided by create
  // below.
  if (!parent.IsEmpty()) platform::createFolderPath(*services_, parent);
  // The writer gets this object as its owner, which is how archiveFailed is reached.
  packages::Archive7zWriter writer(this);
  if (!writer.create(services_, archive)) return false;
  // Whatever fails below, an earlier archive of the path stays as it was.
  if (!writer.addFile(definitionPath(), kSettingsName) || !writer.addFile(infoPath_, kInfoName) || cancelled_) {
    // Every exit between create and close has to abandon the writer.
    writer.abandon();
    return false;
  }
  for (const BackupOption& option : definition) {
    for (std::size_t i = 0; i < option.rules.size(); ++i) {
      const CString name = archiveFolderName(option, i);
      adminLog(name);
      // The tree holds only names below the rule's folder, so the source folder noted by collect
      // is handed in with it.
      if (!addTree(writer, *option.rules[i].collected, option.rules[i].sourceFolder, name)) {
        writer.abandon();
        return false;
      }
    }
  }
  adminLog(u"pre-finalize");
  // Here this object serves as the progress receiver, so percentages arrive in progress and a
  // cancel is visible through isCancelled during this step too.
  if (!writer.close(this)) return false;
  adminLog(u"post-finalize");
  return true;
}

// Writes the tree depth first, a folder before its contents. The source path and the archive path
// grow together: below "C:/Data" and "Rule", the folder "Site" becomes "C:/Data/Site" and
// "Rule/Site".
bool BackupCreator::addTree(packages::Archive7zWriter& writer, const model::FolderNode& node,
                            const CString& sourceFolder, const CString& archiveFolder) {
  for (int i = 0; i < node.childCount(); ++i) {
    if (cancelled_) return false;
    const auto child = node.childAt(i);
    const CString name = archiveFolder + u"/" + child->name();
    if (child->isFile()) {
      // A file carries the full path it was collected from, while the path of a folder is put
      // together from its parent's.
      const CString& source = static_cast<const model::FileNode&>(*child).sourcePath();
      if (!writer.addFile(source, name)) {
        adminLog(u"Cannot ad " + source);
        return false;
      }
      continue;
    }
    const CString source = platform::combinePath(sourceFolder, child->name());
    // The folder gets an entry of its own, so that one without collected files is not lost.
    if (!writer.addFile(source, name)) {
      adminLog(u"Cannot ad " + source);
      return false;
    }
    if (!addTree(writer, static_cast<const model::FolderNode&>(*child), source, name)) return false;
  }
  return true;
}

// Only a full disk is named in the failure reason; other errors leave the general sentence.
void BackupCreator::archiveFailed(const CString& archivePath, uint32_t error) {
  adminLogSection(u"The backup archive " + archivePath + u" was not written; an earlier one stays");
  installer_.noteFailureReason(u"The backup archive " + archivePath + u" was not written" +
                               (error == os::ERROR_DISK_FULL ? u": the storage is full" : u""));
}

void BackupCreator::progress(int percent) {
  // Repeated percentages are dropped, so the listener hears only of changes.
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  // The item has an empty name, and its number is the percentage.
  if (listener_) listener_->onBackupItem(CString(), static_cast<uint64_t>(percent));
}

}  // namespace zet::engine

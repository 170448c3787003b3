// The full backup of the field application's data: `BackupCreator` saves
// the folders a backup definition names into one 7z archive before an
// update or on request; `FullBackupRestore` checks such an archive and puts
// its files back after an installation.
//
// The archive holds the definition as "settings.xml", a description
// "info.xml" (backup version, program version, features) and one folder per
// rule of the definition.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/version.h"
#include "engine/backup_definition.h"
#include "os/cstring.h"
#include "packages/archive_7z.h"
#include "packages/archive_7z_writer.h"
#include "platform/file_handle.h"
#include "platform/platform_services.h"

namespace zet::engine {

class Installer;
class InstallListener;

// Results of BackupCreator::run.
constexpr int32_t kBackupOk = 0;
constexpr int32_t kBackupDefinitionNotRead = 1;
constexpr int32_t kBackupInfoNotWritten = 2;
constexpr int32_t kBackupCollectFailed = 3;
constexpr int32_t kBackupArchiveNotWritten = 4;
constexpr int32_t kBackupCancelled = 5;

// Results of FullBackupRestore::load.
constexpr int32_t kBackupUsable = 0;
constexpr int32_t kBackupNotOpened = 1;
constexpr int32_t kBackupConfigMissing = 2;
constexpr int32_t kBackupConfigInvalid = 3;
constexpr int32_t kBackupIncompatible = 4;
constexpr int32_t kBackupFromFuture = 5;

// The only backup format this installer writes and reads.
constexpr int32_t kBackupFormatVersion = 1;

// The device folder of a rule's folder text: "[MACRO]" is "<MACRO>", the
// path macros are expanded for the target and '/' separates. False, with
// the reason, when a macro cannot be expanded or the text names the
// installation folder while the run does not know it.
bool expandBackupFolder(Installer& installer, platform::PlatformServices& services, const CString& text,
                        CString& folder, CString& problem);
// The folder text of a rule for the device model: the origin when asked for
// and given, else the desktop or mobile folder. False when the model is unknown.
bool chooseBackupFolder(platform::PlatformServices& services, const BackupRule& rule, bool withOrigin,
                        CString& text);

class BackupCreator : public packages::Archive7zWriterOwner, private packages::Archive7zProgress {
 public:
  explicit BackupCreator(Installer& installer);

  // Writes the backup the run's "create_backup" option asks for: the
  // definition file it names, into the archive it names.
  int32_t run(InstallListener* listener);
  // Makes the running backup stop at its next step with kBackupCancelled.
  void cancel() { cancelled_ = true; }

  // The definition and the archive of the run.
  CString definitionPath() const;
  CString archivePath() const;

 private:
  bool writeInfo();
  bool collect(BackupDefinition& definition);
  bool collectFolder(const BackupRule& rule, const CString& folder, model::FolderNode& node,
                     const std::vector<CString>& includes, const std::vector<CString>& excludes, bool subfolders);
  bool takeFile(const CString& folder, const CString& name, model::FolderNode& node);
  void waitWhileEmpty(const CString& path);
  bool writeArchive(const BackupDefinition& definition);
  bool addTree(packages::Archive7zWriter& writer, const model::FolderNode& node, const CString& sourceFolder,
               const CString& archiveFolder);
  // The folder a rule saves, expanded; empty when the rule saves nothing.
  bool ruleFolder(const BackupRule& rule, CString& folder);

  void archiveFailed(const CString& archivePath, uint32_t error) override;
  void progress(int percent) override;
  bool isCancelled() override { return cancelled_; }

  Installer& installer_;
  std::shared_ptr<platform::PlatformServices> services_;
  InstallListener* listener_ = nullptr;
  CString infoPath_;
  std::atomic<bool> cancelled_{false};
  // Waits for files still empty, counted over the whole run.
  int32_t emptyFileWaits_ = 0;
  // Files already taken or never to be taken, as lower-case '/' paths.
  std::set<CString> excluded_;
  int32_t lastPercent_ = -1;
};

class FullBackupRestore : public packages::Archive7zOutput {
 public:
  explicit FullBackupRestore(Installer& installer);

  // Opens and checks the archive (kBackupUsable ... kBackupFromFuture); a
  // usable archive stays open for restore.
  int32_t load(const CString& path);
  // Puts the files of the loaded backup back into the folders of its rules.
  void restore(InstallListener* listener);
  // Loads and restores the backup at the path, as the step after an
  // installation does. Until the restore ends, a note in the program's data
  // folder tells a later run that it did not finish.
  void restoreAfterInstallation(const CString& path, InstallListener* listener);
  void cancel() { cancelled_ = true; }

  // What a run that died while it restored left: its half-written files go
  // (a file it was putting in place gets its old content back), and the run
  // is asked to restore the backup again when the backup can be read. False
  // when no restore was interrupted or the backup cannot be read now. The
  // caller holds the product's lock.
  static bool recoverInterruptedRestore(Installer& installer);
  // Whether a restore began and has not ended (in this run or a killed one).
  static bool isRestorePending(Installer& installer);

  int32_t backupVersion() const { return backupVersion_; }
  const core::Version& programVersion() const { return programVersion_; }
  const std::vector<CString>& features() const { return features_; }

  // The archive's output callback.
  int beginMember(const CString& name, uint64_t size) override;
  int writeMember(uint32_t count, const uint8_t* bytes) override;
  int endMember(const packages::Archive7zFile& member, bool crcOk) override;
  void progress(int percent) override;

 private:
  // Archive files of one rule folder that share a path without extension,
  // with the folder of that name beside them.
  struct RestoreGroup {
    CString basePath;  // in the archive, '/'-separated
    std::vector<CString> files;
    int32_t decision = 0;  // 0 undecided, 1 write, 2 skip, 3 write under newBasePath
    CString newBasePath;
  };
  static constexpr int32_t kUndecided = 0;
  static constexpr int32_t kWrite = 1;
  static constexpr int32_t kSkip = 2;
  static constexpr int32_t kRename = 3;

  bool parseInfo(const std::vector<uint8_t>& bytes);
  void buildGroups();
  void groupFolder(const CString& folder, int32_t initialDecision);
  bool mapTargetFolders();
  // Whether the archive holds a file below its folder.
  bool holdsFiles(const CString& folder) const;
  // The note of the restore under way: the backup, then the folders it writes to.
  void writePendingNote() const;
  // Where an archive path goes on the device; empty when its rule has no folder.
  CString targetOf(const CString& archivePath) const;
  // 0 nothing of the group is there, 2 all of it is there unchanged, 1 otherwise.
  int32_t compareGroup(const RestoreGroup& group, const CString& basePath);
  void decideGroup(RestoreGroup& group);
  bool sameAsArchived(const CString& archivePath, const CString& targetPath);
  void restoreEmptyMembers();
  void failFile(const CString& path);
  void closeOutput(bool ok, const os::FileTime& time);

  Installer& installer_;
  std::shared_ptr<platform::PlatformServices> services_;
  CString path_;
  std::unique_ptr<packages::Archive7z> archive_;
  BackupDefinition definition_;
  int32_t backupVersion_ = 0;
  core::Version programVersion_;
  std::vector<CString> features_;
  // The archive's files by path.
  std::map<CString, packages::Archive7zFile> entries_;
  std::vector<RestoreGroup> groups_;
  std::map<CString, std::size_t> groupByBase_;
  std::map<CString, std::size_t> groupByEntry_;
  // Rule folder in the archive -> device folder.
  std::map<CString, CString> targetFolders_;
  std::set<CString> createdFolders_;
  platform::FileHandle output_;
  CString outputPath_;     // the file being restored
  CString temporaryPath_;  // where its bytes go until they are checked
  bool outputFailed_ = false;
  InstallListener* listener_ = nullptr;
  std::atomic<bool> cancelled_{false};
  // The file-exists answer given for all, -1 while none was.
  int32_t rememberedAnswer_ = -1;
};

}  // namespace zet::engine

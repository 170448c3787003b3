// Writes one feature's folders and files to the target: the package stream
// parser hands it every folder and file of the feature's package, and for a
// feature installed from the definition's content folders it walks the
// content tree itself. Between items it waits while the run is paused and
// stops when it is cancelled; it tells the engine's file listener about
// every folder and file, counts every block it writes into the run's
// progress and times every file for the remaining-time estimate.
//
// A file is never half-written under its final name. A folder the copy
// makes below the installation folder (or the installation folder itself,
// when the run made it and it is empty still) is made under a temporary
// name beside its place, its files and folders are written into it under
// their own names, and it is renamed into its place once the feature's copy
// is complete (placeNewFolders). A file into a folder that was there is
// written under a temporary name beside its place and renamed once
// complete, and a file that stood in its place is moved aside first (into
// the run's rollback folder). When the original cannot be moved aside, the
// new file is not written and the feature fails. A feature that fails takes
// everything it wrote back: its files, the folders it made (a folder still
// waiting goes whole), and the originals it moved aside are put back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/path_list.h"
#include "engine/engine_helpers.h"
#include "engine/target_file_backup.h"
#include "model/feature_node.h"
#include "os/cstring.h"
#include "packages/extract_target.h"
#include "packages/extract_targets.h"
#include "packages/record_spool.h"
#include "packages/target_path_context.h"
#include "platform/platform_services.h"

namespace zet::engine {

class InstallEngine;
class InstalledFeatureBuilder;

class LanguageFileCopier : public packages::ExtractTarget {
 public:
  // Makes the feature current in the builder. Everything given is not
  // owned and outlives the copier. With `refuseOnReboot`, no file is
  // written once the device must restart.
  LanguageFileCopier(InstallEngine& engine, InstalledFeatureBuilder& builder, EngineFileListener& listener,
                     platform::PlatformServices& services, TargetFileBackup& backup,
                     const std::shared_ptr<model::FeatureNode>& feature, bool refuseOnReboot = false);
  // Drops a file still open (it was not completed).
  ~LanguageFileCopier() override;
  LanguageFileCopier(const LanguageFileCopier&) = delete;
  LanguageFileCopier& operator=(const LanguageFileCopier&) = delete;

  // packages::ExtractTarget
  bool createFolder(const model::FolderNode* node, const CString& path) override;
  bool createFile(const model::FileNode* node, const CString& path) override;
  bool writeFile(uint32_t count, const uint8_t* bytes) override;
  bool closeFile() override;
  void abandonFile() override;
  bool wasStopped() const override { return cancelled_; }
  CString placeOf(const CString& path) const override;

  // Renames the folders made under a temporary name into their places, once
  // the feature's copy is complete; false when one could not be (the
  // feature fails, and undo takes back what waits still).
  bool placeNewFolders();

  // Copies every folder and file of the content tree from the source paths
  // of its files, read through `sources`; false at the first failure. The
  // English variant of a language feature first gets its folders (see
  // copyEnglishFolders).
  bool copyContent(const model::ContentPackage& content, packages::TargetPathContext& target,
                   const std::shared_ptr<platform::PlatformServices>& sources);
  // The English variant of a language feature: its installation folder is
  // made, with every folder found below `sourceFolder` (where its files
  // come from) and the "lng.ini" lying there. True for any other feature.
  bool copyEnglishFolders(packages::TargetPathContext& target,
                          const std::shared_ptr<platform::PlatformServices>& sources, const CString& sourceFolder);

  // Lists every "lng.ini" the copy put beside the files in the installed
  // content, in the folder it went to, so that removing the feature
  // removes it too.
  void listIndexFiles(model::ContentPackage& installed, packages::TargetPathContext& target) const;

  // Undoes the copy: deletes the files written and the folders made (when
  // empty), and puts back the originals moved aside. False when something
  // could not be undone.
  bool undo();

  // The run was cancelled or must end.
  bool isCancelled() const { return cancelled_; }
  // The target refused to be written (access denied), so trying again is
  // of no use.
  bool cannotWrite() const { return cannotWrite_; }
  // Bytes handed to the engine's progress so far.
  uint64_t bytesCopied() const { return bytesCopied_; }
  // The files completed so far.
  packages::PathSpool& writtenFiles() { return writtenFiles_; }

 private:
  bool checkRun();
  void noteFailure();
  bool copyFolder(const model::FolderNode& folder, packages::TargetPathContext& target,
                  const std::shared_ptr<platform::PlatformServices>& sources);
  bool copyFile(const model::FileNode& file, packages::TargetPathContext& target,
                const std::shared_ptr<platform::PlatformServices>& sources);

  InstallEngine& engine_;
  EngineFileListener& listener_;
  platform::PlatformServices& services_;
  TargetFileBackup& backup_;
  packages::ExtractToFolderCallback writer_;
  const std::size_t backupMark_;

  bool copyLanguageFile(const model::FileNode* file, const CString& source, const CString& target,
                        const std::shared_ptr<platform::PlatformServices>& sources);
  bool createFoldersBelow(const std::shared_ptr<platform::PlatformServices>& sources, const CString& sourceFolder,
                          const CString& targetFolder);
  bool refusedForReboot() const;
  bool isInstallationFolder(const CString& path) const;
  // Whether the folder is one the run makes, which may wait under a
  // temporary name.
  bool mayWait(const CString& path);
  // Makes the folder under a temporary name beside its place; false when
  // it cannot be made so (it is made in its place then).
  bool makeWaitingFolder(const model::FolderNode* node, const CString& path);
  void purgeForeignFiles(const CString& folder);
  InstalledFeatureBuilder& builder_;
  std::shared_ptr<model::FeatureNode> feature_;
  const bool refuseOnReboot_;
  // Files of a desktop target may be held by a running program.
  bool desktopTarget_ = false;
  bool englishFolders_ = false;
  bool copyIndexFile(const CString& index, const CString& target,
                     const std::shared_ptr<platform::PlatformServices>& sources);
  bool copyContentTree(const model::ContentPackage& content, packages::TargetPathContext& target,
                       const std::shared_ptr<platform::PlatformServices>& sources);
  bool copyIndexForStreamFile(const model::FileNode& node, const CString& path);
  // The content walk is copying, which copies the index itself.
  bool copyingContent_ = false;
  // The target paths of the "lng.ini" files copied, and of all written.
  std::vector<CString> indexFiles_;
  std::vector<CString> writtenIndexes_;
  // The language index "lng.ini" goes beside each file of a language
  // variant other than English, from beside the file's source.
  bool copyIndex_ = false;
  bool fileOpen_ = false;
  CString finalPath_;
  // Where the open file is written: under a temporary name beside its
  // place, to be renamed on its close, or right in a waiting folder.
  CString partialPath_;
  bool renameOnClose_ = false;
  // The open file takes the place of an original moved aside.
  bool replacesOriginal_ = false;
  uint64_t fileBytes_ = 0;

  packages::PathSpool writtenFiles_;
  core::PathList createdFolders_;
  // The folders made under a temporary name, not in their places yet: the
  // final path and the temporary one of each. Made and placed per feature,
  // they are few.
  std::vector<std::pair<CString, CString>> waitingFolders_;
  const CString installationFolder_;
  uint64_t bytesCopied_ = 0;
  bool cancelled_ = false;
  bool cannotWrite_ = false;
};

}  // namespace zet::engine

#include "engine/language_file_copier.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "core/log.h"
#include "core/path_text.h"
#include "core/text_utils.h"
#include "engine/install_engine.h"
#include "engine/installation_target.h"
#include "engine/installer.h"
#include "engine/installed_feature_builder.h"
#include "engine/run_leftovers.h"
#include "os/last_error.h"
#include "os/wide_text.h"
#include "platform/file_handle.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

// Source files are read in pieces of this size.
constexpr uint32_t kCopyChunk = 4096;

constexpr char16_t kHttpPrefix[] = u"http://";
constexpr char16_t kLanguageIndex[] = u"lng.ini";
constexpr uint16_t kEnglishLocale = 1033;
// A folder whose files belong to installed features only.
constexpr uint32_t kPurgeFolderFlag = 4;

// A variant of one of the language features the language templates name.
bool isLanguageVariant(Installer& installer, const model::FeatureNode& feature) {
  const auto parent = feature.parent();
  if (!feature.hasLocaleId() || !parent) return false;
  const auto& pairs = installer.languageTemplatePairs();
  return std::any_of(pairs.begin(), pairs.end(), [&parent](const auto& pair) { return pair.first == parent; });
}

// The temporary names of the process are never reused, so that a file left
// by a run that died cannot be taken for the one being written.
std::atomic<uint32_t> partialNumber{0};

// Attempts at a temporary folder name that no other run has taken.
constexpr int kWaitingFolderTries = 16;

CString partialPathBeside(const CString& path) {
  const CString name = kPartialFilePrefix + CString::Formatted(u"%u", partialNumber++) + kPartialFileExtension;
  return platform::combinePath(core::getParentFolder(path), name);
}

// The folder that holds the first file of a content tree, depth first;
// else the first folder.
const model::FolderNode* installationFolder(const model::FolderNode& folder) {
  for (int i = 0; i < folder.childCount(); ++i) {
    if (folder.childAt(i)->isFile()) return &folder;
  }
  for (int i = 0; i < folder.childCount(); ++i) {
    if (auto found = installationFolder(static_cast<const model::FolderNode&>(*folder.childAt(i)))) return found;
  }
  return nullptr;
}

const model::FileNode* firstFile(const model::FolderNode& folder) {
  for (int i = 0; i < folder.childCount(); ++i) {
    if (folder.childAt(i)->isFile()) return static_cast<const model::FileNode*>(folder.childAt(i).get());
  }
  return nullptr;
}

CString lowerPath(const CString& path) {
  CString lower = path;
  lower.MakeLower();
  return lower;
}

// The target paths of every file of the feature's content, lower case.
void collectTargetFiles(const model::ContentPackage& content, packages::TargetPathContext& target,
                        std::set<CString>& paths) {
  for (int i = 0; i < content.rootFolderCount(); ++i) {
    if (auto folder = std::dynamic_pointer_cast<model::FolderNode>(content.rootFolderAt(i))) {
      collectTargetPaths(*folder, target, &lowerPath, paths);
    }
  }
}

}  // namespace

LanguageFileCopier::LanguageFileCopier(InstallEngine& engine, InstalledFeatureBuilder& builder,
                                       EngineFileListener& listener, platform::PlatformServices& services,
                                       TargetFileBackup& backup, const std::shared_ptr<model::FeatureNode>& feature,
                                       bool refuseOnReboot)
    : engine_(engine),
      listener_(listener),
      services_(services),
      backup_(backup),
      writer_(services),
      backupMark_(backup.mark()),
      builder_(builder),
      feature_(feature),
      refuseOnReboot_(refuseOnReboot),
      writtenFiles_(services),
      installationFolder_(core::removeTrailingSeparator(engine.installer().getTargetFolder())) {
  builder.selectFeature(feature);
  desktopTarget_ = engine.installer().isWindowsTarget();
  const bool variant = feature && isLanguageVariant(engine.installer(), *feature);
  copyIndex_ = variant && feature->localeId() != kEnglishLocale;
  englishFolders_ = variant && feature->localeId() == kEnglishLocale;
}

LanguageFileCopier::~LanguageFileCopier() { abandonFile(); }

bool LanguageFileCopier::checkRun() {
  bool stop = false;
  engine_.waitWhilePaused(stop);
  if (stop) cancelled_ = true;
  return !stop;
}

// Only a refusal to write makes a retry useless; a full disk or a file in
// use may be cleared by the user.
void LanguageFileCopier::noteFailure() {
  if (services_.getLastError() == os::ERROR_ACCESS_DENIED) cannotWrite_ = true;
}

bool LanguageFileCopier::createFolder(const model::FolderNode* node, const CString& path) {
  if (!checkRun()) return false;
  listener_.onFolder(node, path);
  const CString place = placeOf(path);
  // A folder of the run's own waits under a temporary name with its
  // content, which then needs no renames.
  if (place == path && mayWait(path) && makeWaitingFolder(node, path)) return true;
  bool made = false;
  if (!writer_.makeFolder(node, place, made)) {
    noteFailure();
    return false;
  }
  if (made) {
    // One in a waiting folder is written down when that folder is placed.
    backup_.journal().noteMadeFolder(path, place != path);
    createdFolders_.push_back(path.view());
  } else if (place == path && node && (node->flags() & kPurgeFolderFlag) != 0) {
    purgeForeignFiles(path);
  }
  return true;
}

bool LanguageFileCopier::isInstallationFolder(const CString& path) const {
  return path.GetLength() == installationFolder_.GetLength() &&
         core::isInFolder(path.view(), installationFolder_.view());
}

// A folder below the installation folder that is not there yet; or the
// installation folder when the run made it and nothing is in it yet.
bool LanguageFileCopier::mayWait(const CString& path) {
  bool isFolder = false;
  if (isInstallationFolder(path)) {
    std::unique_ptr<platform::FileFinderEntry> entry;
    return engine_.installer().madeTargetFolder() && services_.pathExists(path, &isFolder) && isFolder &&
           !services_.createFileFinder(path, entry);
  }
  return core::isInFolder(path.view(), installationFolder_.view()) && !services_.pathExists(path, &isFolder);
}

bool LanguageFileCopier::makeWaitingFolder(const model::FolderNode* node, const CString& path) {
  // Another run may be making a folder of the same temporary name beside
  // this one: only a folder this call made will do.
  for (int tries = 0; tries < kWaitingFolderTries; ++tries) {
    const CString temporary = partialPathBeside(path);
    bool made = false;
    if (!writer_.makeFolder(node, temporary, made)) return false;
    if (!made) continue;
    backup_.journal().noteMadeFolder(path, true);
    if (isInstallationFolder(path)) {
      // Beside the installation folder a sweep after a killed run looks
      // only where the run's note says.
      Installer& installer = engine_.installer();
      noteWaitingFolder(*installer.getInputServices(), installer.getWorkingFolder(), temporary);
    } else {
      createdFolders_.push_back(path.view());
    }
    waitingFolders_.emplace_back(path, temporary);
    return true;
  }
  return false;
}

CString LanguageFileCopier::placeOf(const CString& path) const {
  // The folder made last is the one being filled, mostly.
  for (auto folder = waitingFolders_.rbegin(); folder != waitingFolders_.rend(); ++folder) {
    if (core::isInFolder(path.view(), folder->first.view())) {
      return folder->second + core::pathBelowFolder(path.view(), folder->first.view());
    }
  }
  return path;
}

bool LanguageFileCopier::placeNewFolders() {
  // What the folders hold is written down before they take their places.
  backup_.journal().flush();
  while (!waitingFolders_.empty()) {
    const auto& [path, temporary] = waitingFolders_.front();
    // The installation folder the run made stands empty in the place.
    const bool replaces = isInstallationFolder(path) && services_.removeDirectory(path);
    if (!services_.moveFile(temporary, path)) {
      noteFailure();
      core::logWide(u"Cannot move %s into its place %s (error %u)", temporary, path, services_.getLastError());
      if (replaces) services_.createDirectory(path);
      return false;
    }
    waitingFolders_.erase(waitingFolders_.begin());
  }
  return true;
}

bool LanguageFileCopier::createFile(const model::FileNode* node, const CString& path) {
  abandonFile();
  if (!checkRun() || refusedForReboot()) return false;
  // A file of a package stream: the content walk takes the index itself.
  if (node && copyIndex_ && !copyingContent_ && !copyIndexForStreamFile(*node, path)) return false;
  listener_.onFile(node, path, false);
  // Nothing stood in a folder this copy made: the file is written in the
  // waiting folder under its own name, and no look is needed.
  partialPath_ = placeOf(path);
  renameOnClose_ = partialPath_ == path;
  replacesOriginal_ = false;
  bool isFolder = false;
  if (renameOnClose_ && services_.pathExists(path, &isFolder)) {
    if (isFolder) return false;
    // A desktop program may hold the file it is to replace.
    if (desktopTarget_ && !engine_.freeLockedTarget(path)) return false;
    if (!backup_.save(path)) {
      noteFailure();
      return false;
    }
    replacesOriginal_ = true;
  }
  if (renameOnClose_) partialPath_ = partialPathBeside(path);
  if (!writer_.createFile(node, partialPath_)) {
    noteFailure();
    return false;
  }
  fileOpen_ = true;
  finalPath_ = path;
  fileBytes_ = 0;
  return true;
}

bool LanguageFileCopier::writeFile(uint32_t count, const uint8_t* bytes) {
  if (!fileOpen_) return false;
  // A pause holds the copy within a big file too, and a cancel need not
  // wait for its end: the file must not finish, and perhaps complete its
  // feature, while the user is asked whether to abort.
  if (!checkRun()) return false;
  if (!writer_.writeFile(count, bytes)) {
    noteFailure();
    return false;
  }
  fileBytes_ += count;
  bytesCopied_ += count;
  engine_.addCopiedBytes(finalPath_, count);
  // Once more after the block: it may have been the file's last, and the
  // pause (perhaps asked for by its progress report) holds the file out of
  // its place too.
  return checkRun();
}

bool LanguageFileCopier::closeFile() {
  if (!fileOpen_) return false;
  fileOpen_ = false;
  if (!writer_.closeFile()) {
    services_.deleteFile(partialPath_);
    return false;
  }
  // The move refuses to replace anything. Something may have taken the
  // place meanwhile (a file listed twice): it is moved aside like the
  // original, and the move is tried again.
  // A file in a waiting folder is written down when the folder is placed;
  // one that replaces an original needs no entry of its own before it
  // moves in, as putting the original back replaces whatever stands there.
  backup_.journal().noteMade(finalPath_, !renameOnClose_ || replacesOriginal_);
  bool moved = !renameOnClose_ || services_.moveFile(partialPath_, finalPath_);
  if (!moved && services_.getLastError() == os::ERROR_ALREADY_EXISTS) {
    bool isFolder = false;
    if (services_.pathExists(finalPath_, &isFolder) && (isFolder || !backup_.save(finalPath_))) {
      services_.deleteFile(partialPath_);
      return false;
    }
    moved = services_.moveFile(partialPath_, finalPath_);
  }
  if (!moved) {
    noteFailure();
    services_.deleteFile(partialPath_);
    return false;
  }
  // A file the list does not hold could not be undone: it goes at once.
  if (!writtenFiles_.push_back(finalPath_.view())) {
    noteFailure();
    services_.deleteFile(finalPath_);
    return false;
  }
  if (core::getFileName(finalPath_).CompareNoCase(kLanguageIndex) == 0) writtenIndexes_.push_back(finalPath_);
  engine_.recordFileTiming(fileBytes_);
  return true;
}

void LanguageFileCopier::abandonFile() {
  if (!fileOpen_) return;
  fileOpen_ = false;
  writer_.closeFile();
  services_.deleteFile(partialPath_);
}

bool LanguageFileCopier::copyContent(const model::ContentPackage& content, packages::TargetPathContext& target,
                                     const std::shared_ptr<platform::PlatformServices>& sources) {
  copyingContent_ = true;
  const bool copied = copyContentTree(content, target, sources);
  copyingContent_ = false;
  return copied;
}

// The index beside a file of a package stream comes from beside the file's
// source when that is at hand, else from the installation folder (where the
// program's own index lies), and only when the package did not bring one.
bool LanguageFileCopier::copyIndexForStreamFile(const model::FileNode& node, const CString& path) {
  if (core::getFileName(path).CompareNoCase(kLanguageIndex) == 0) return true;
  const CString indexTarget = platform::combinePath(core::getParentFolder(path), kLanguageIndex);
  const auto copiedBefore = [&indexTarget](const std::vector<CString>& files) {
    return std::any_of(files.begin(), files.end(),
                       [&indexTarget](const CString& file) { return file.CompareNoCase(indexTarget) == 0; });
  };
  // Once the folder's index is on the device the lists need no scan.
  bool isFolder = false;
  if (services_.pathExists(placeOf(indexTarget), &isFolder) || copiedBefore(writtenIndexes_) ||
      copiedBefore(indexFiles_)) {
    return true;
  }
  Installer& installer = engine_.installer();
  const auto sources = installer.getInputServices();
  CString index;
  if (!installer.isWindowsTarget() && !node.sourcePath().IsEmpty()) {
    index = platform::combinePath(core::getParentFolder(node.sourcePath()), kLanguageIndex);
  }
  if (index.IsEmpty() || !sources->pathExists(index, &isFolder) || isFolder) {
    index = platform::combinePath(installer.getTargetFolder(), kLanguageIndex);
    if (index.CompareNoCase(indexTarget) == 0 || !sources->pathExists(index, &isFolder) || isFolder) return true;
  }
  return copyIndexFile(index, indexTarget, sources);
}

bool LanguageFileCopier::copyContentTree(const model::ContentPackage& content, packages::TargetPathContext& target,
                                         const std::shared_ptr<platform::PlatformServices>& sources) {
  if (englishFolders_) {
    // The content's files come from where its first one lies.
    const model::FileNode* file = nullptr;
    for (int i = 0; i < content.rootFolderCount() && !file; ++i) {
      auto folder = std::dynamic_pointer_cast<model::FolderNode>(content.rootFolderAt(i));
      if (auto holder = folder ? installationFolder(*folder) : nullptr) file = firstFile(*holder);
    }
    const CString sourceFolder = file ? core::getParentFolder(file->sourcePath()) : CString();
    if (!copyEnglishFolders(target, sources, sourceFolder)) return false;
  }
  for (int i = 0; i < content.rootFolderCount(); ++i) {
    auto folder = std::dynamic_pointer_cast<model::FolderNode>(content.rootFolderAt(i));
    if (folder && !copyFolder(*folder, target, sources)) return false;
  }
  return true;
}

bool LanguageFileCopier::copyFolder(const model::FolderNode& folder, packages::TargetPathContext& target,
                                    const std::shared_ptr<platform::PlatformServices>& sources) {
  CString path;
  if (!target.expandTargetDirText(folder, path) || !createFolder(&folder, path)) return false;
  for (int i = 0; i < folder.childCount(); ++i) {
    const auto child = folder.childAt(i);
    const bool copied = child->isFile()
                            ? copyFile(static_cast<const model::FileNode&>(*child), target, sources)
                            : copyFolder(static_cast<const model::FolderNode&>(*child), target, sources);
    if (!copied) return false;
  }
  listener_.onFolderDone(&folder, path);
  return true;
}

bool LanguageFileCopier::copyFile(const model::FileNode& file, packages::TargetPathContext& target,
                                  const std::shared_ptr<platform::PlatformServices>& sources) {
  CString path;
  if (!target.expandTargetDirText(file, path)) return false;
  const CString& source = file.sourcePath();
  if (copyIndex_ && core::getFileName(source).CompareNoCase(kLanguageIndex) != 0) {
    const CString index = platform::combinePath(core::getParentFolder(source), kLanguageIndex);
    const CString indexTarget = platform::combinePath(core::getParentFolder(path), kLanguageIndex);
    const bool copied =
        std::find(writtenIndexes_.begin(), writtenIndexes_.end(), indexTarget) != writtenIndexes_.end();
    if (!copied && sources->pathExists(index, nullptr) && !copyIndexFile(index, indexTarget, sources)) {
      return false;
    }
  }
  return copyLanguageFile(&file, source, path, sources);
}

bool LanguageFileCopier::copyLanguageFile(const model::FileNode* file, const CString& source, const CString& path,
                                          const std::shared_ptr<platform::PlatformServices>& sources) {
  // A file whose source is an address is made empty; its bytes come later.
  const auto prefixLength = static_cast<int>(os::textLength(kHttpPrefix));
  const bool fromAddress = source.Left(prefixLength).CompareNoCase(kHttpPrefix) == 0;
  platform::FileHandle input;
  uint64_t remaining = 0;
  if (!fromAddress &&
      !(input.openForRead(sources, source) && sources->getOpenFileSize(input.get(), remaining))) {
    core::logWide(u"Cannot open %s for reading", source);
    return false;
  }
  if (!createFile(file, path)) return false;
  std::vector<uint8_t> buffer(kCopyChunk);
  while (remaining > 0) {
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(kCopyChunk, remaining));
    if (input.read(buffer.data(), want) != want) {
      core::logWide(u"Cannot read %s", source);
      return false;
    }
    if (!writeFile(want, buffer.data())) return false;
    remaining -= want;
  }
  return closeFile();
}

bool LanguageFileCopier::copyEnglishFolders(packages::TargetPathContext& target,
                                            const std::shared_ptr<platform::PlatformServices>& sources,
                                            const CString& sourceFolder) {
  if (!englishFolders_) return true;
  // Once per feature, whichever way its files come.
  englishFolders_ = false;
  const model::FolderNode* folder = nullptr;
  for (int i = 0; i < feature_->rootFolderCount() && !folder; ++i) {
    auto root = std::dynamic_pointer_cast<model::FolderNode>(feature_->rootFolderAt(i));
    if (root) folder = installationFolder(*root);
  }
  CString path;
  if (!folder) return true;
  if (!target.expandTargetDirText(*folder, path) || !createFolder(folder, path)) return false;
  if (sourceFolder.IsEmpty() || sourceFolder.Left(static_cast<int>(os::textLength(kHttpPrefix))).CompareNoCase(kHttpPrefix) == 0) {
    return true;
  }
  if (!createFoldersBelow(sources, sourceFolder, path)) return false;
  const CString index = platform::combinePath(sourceFolder, kLanguageIndex);
  bool isFolder = false;
  if (!sources->pathExists(index, &isFolder) || isFolder) return true;
  return copyIndexFile(index, platform::combinePath(path, kLanguageIndex), sources);
}

bool LanguageFileCopier::copyIndexFile(const CString& index, const CString& target,
                                       const std::shared_ptr<platform::PlatformServices>& sources) {
  if (!copyLanguageFile(nullptr, index, target, sources)) return false;
  indexFiles_.push_back(target);
  return true;
}

namespace {

void listIndexIn(model::FolderNode& folder, packages::TargetPathContext& target, const std::vector<CString>& files) {
  CString path;
  if (target.expandTargetDirText(folder, path) && folder.findChild(kLanguageIndex) < 0) {
    const CString index = platform::combinePath(path, kLanguageIndex);
    const bool copied = std::any_of(files.begin(), files.end(),
                                    [&index](const CString& file) { return file.CompareNoCase(index) == 0; });
    if (copied) folder.addChild(std::make_shared<model::FileNode>(CString(kLanguageIndex)));
  }
  for (int i = 0; i < folder.childCount(); ++i) {
    const auto child = folder.childAt(i);
    if (!child->isFile()) listIndexIn(static_cast<model::FolderNode&>(*child), target, files);
  }
}

}  // namespace

void LanguageFileCopier::listIndexFiles(model::ContentPackage& installed, packages::TargetPathContext& target) const {
  if (indexFiles_.empty()) return;
  for (int i = 0; i < installed.rootFolderCount(); ++i) {
    if (auto folder = std::dynamic_pointer_cast<model::FolderNode>(installed.rootFolderAt(i))) {
      listIndexIn(*folder, target, indexFiles_);
    }
  }
}

bool LanguageFileCopier::createFoldersBelow(const std::shared_ptr<platform::PlatformServices>& sources,
                                            const CString& sourceFolder, const CString& targetFolder) {
  std::unique_ptr<platform::FileFinderEntry> entry;
  if (!sources->createFileFinder(sourceFolder, entry)) return true;
  std::vector<CString> names;
  do {
    // A link is no folder of the source's own, and may lead back above it.
    if (entry->isFolder() && !entry->isLink()) names.push_back(entry->name());
  } while (entry->next());
  for (const CString& name : names) {
    const CString path = platform::combinePath(targetFolder, name);
    if (!createFolder(nullptr, path) ||
        !createFoldersBelow(sources, platform::combinePath(sourceFolder, name), path)) {
      return false;
    }
  }
  return true;
}

bool LanguageFileCopier::refusedForReboot() const {
  return refuseOnReboot_ && engine_.installer().isRebootRequired();
}

// The files of the folder that no installed feature lists, neither of the
// installed product nor of this run, go; they are moved aside with the
// run's backups, so that a failed run brings them back.
void LanguageFileCopier::purgeForeignFiles(const CString& folder) {
  Installer& installer = engine_.installer();
  InstallationTarget target(installer, installer.getTargetFolder());
  std::set<CString> kept;
  writtenFiles_.forEach([&kept](std::u16string_view path) { kept.insert(CString(path).MakeLower()); });
  if (const auto product = installer.getInstalledProduct()) {
    for (int i = 0; i < product->getFeatureCount(); ++i) collectTargetFiles(*product->getFeature(i), target, kept);
  }
  // The record of the feature being copied has no folders yet.
  if (feature_) collectTargetFiles(*feature_, target, kept);
  for (const auto& record : builder_.records()) collectTargetFiles(*record, target, kept);

  std::unique_ptr<platform::FileFinderEntry> entry;
  if (!services_.createFileFinder(folder, entry)) return;
  std::vector<CString> foreign;
  do {
    if (entry->isFolder()) continue;
    const CString path = platform::combinePath(folder, entry->name());
    if (kept.count(lowerPath(path)) == 0) foreign.push_back(path);
  } while (entry->next());
  for (const CString& path : foreign) {
    if (!backup_.save(path)) core::logWide(u"Cannot remove %s, which no installed feature lists", path);
  }
}

bool LanguageFileCopier::undo() {
  abandonFile();
  // A folder still waiting holds nothing but what this copy wrote.
  bool undone = true;
  for (const auto& [path, temporary] : waitingFolders_) {
    if (!platform::deleteFolderTree(services_, temporary, nullptr) || !services_.removeDirectory(temporary)) {
      undone = false;
    }
  }
  waitingFolders_.clear();
  // A file a retry wrote again is listed twice, and may be gone already.
  const bool listed = writtenFiles_.forEach([&](std::u16string_view path) {
    const CString file(path);
    if (!services_.deleteFile(file) && services_.pathExists(file, nullptr)) undone = false;
  });
  if (!listed) undone = false;
  writtenFiles_.clear();
  writtenIndexes_.clear();
  if (!backup_.restoreFrom(backupMark_)) undone = false;
  // Folders are made parents first, so the deepest come last.
  for (std::size_t i = createdFolders_.size(); i-- > 0;) services_.removeDirectory(createdFolders_[i]);
  createdFolders_.clear();
  return undone;
}

}  // namespace zet::engine

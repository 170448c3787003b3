/*
 * Keeps a note of each copy in the run's working folder and uses the notes of dead runs to clean
 * up after them. The calls go in order: markWorkingFolder, noteCopyTarget, noteWaitingFolder for
 * each folder made beside the target, then forgetCopyTarget. The note is UTF-8 text with the
 * installation folder on its first line and one waiting folder on each further line. sweepDeadRuns
 * works from that note through sweepCopyTarget. Apart from the speed-test folder, only names that
 * pass isPartialName are picked for deletion outside the working folder.
 */
#include "engine/run_leftovers.h"

#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/path_text.h"
#include "core/text_traits.h"
#include "os/device/named_objects.h"
#include "os/last_error.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

// The working folder's note of where its run copies files.
constexpr char16_t kCopyTargetNote[] = u"copy-target.txt";

// Different spellings of one folder must give one name, so separators and letter case are evened
// out: "\Temp\Run1\" and "\temp/run1" both end in ":\temp\run1". The prefix is lowered with the
// rest.
CString markName(const CString& folder) {
  CString name = u"TARVENInstallerRun:" + core::removeTrailingSeparator(folder);
  name.Replace(u'/', u'\\');
  name.MakeLower();
  return name;
}

// A text shorter than the start does not match, while an empty start matches every text, so
// sweepDeadRuns needs a prefix that is not empty.
bool startsWithNoCase(const CString& text, const CString& start) {
  return text.Left(start.GetLength()).CompareNoCase(start) == 0;
}

// Both ends must fit: "~zet12.TMP" passes, "~zet12.dat" and "a~zet.tmp" do not.
bool isPartialName(const CString& name) {
  const CString extension = kPartialFileExtension;
  return startsWithNoCase(name, kPartialFilePrefix) && name.Right(extension.GetLength()).CompareNoCase(extension) == 0;
}

// Collects the partial files of a copy below a folder, and the folders it
// made under a temporary name.
class PartialFileFinder : public platform::FolderVisitor {
 public:
  // Paths are only gathered here and deleted after the walk, so that the tree does not change
  // while it is being searched.
  void onFile(platform::PlatformServices&, const platform::FileFinderEntry& entry, const CString& path) override {
    if (isPartialName(entry.name())) files_.push_back(path);
  }
  void onFolder(platform::PlatformServices&, const platform::FileFinderEntry& entry, const CString& path) override {
    if (isPartialName(entry.name())) folders_.push_back(path);
  }
  const std::vector<CString>& files() const { return files_; }
  const std::vector<CString>& folders() const { return folders_; }

 private:
  std::vector<CString> files_;
  std::vector<CString> folders_;
};

// The folder may come from a line of the note, so its name is tested again here: a line that names
// any other folder is skipped. The folder itself is removed only when its content could be
// deleted.
void removeWaitingFolder(platform::PlatformServices& services, const CString& folder) {
  bool isFolder = false;
  if (isPartialName(core::getFileName(folder)) && services.pathExists(folder, &isFolder) && isFolder &&
      platform::deleteFolderTree(services, folder, nullptr)) {
    services.removeDirectory(folder);
  }
}

void sweepCopyTarget(platform::PlatformServices& services, const CString& workingFolder) {
  std::vector<uint8_t> bytes;
  const CString note = platform::combinePath(workingFolder, kCopyTargetNote);
  if (!services.pathExists(note, nullptr) || !platform::readFileToBuffer(services, bytes, note)) return;
  // The installation folder, then the folders made beside it, a line each.
  std::vector<CString> lines;
  platform::splitText(core::fromUtf8(std::string(bytes.begin(), bytes.end())), u"\n", lines);
  if (lines.empty()) return;
  // These folders lie beside the installation folder, so they go before the check below, which
  // returns early when the installation folder does not exist.
  for (std::size_t i = 1; i < lines.size(); ++i) removeWaitingFolder(services, lines[i]);
  const CString& target = lines.front();
  bool isFolder = false;
  if (!services.pathExists(target, &isFolder) || !isFolder) return;
  PartialFileFinder finder;
  uint64_t count = 0;
  platform::findFilesRecursive(services, {}, nullptr, false, &finder, count, target, nullptr);
  for (const CString& file : finder.files()) services.deleteFile(file);
  // A partial folder inside another one may be gone by its turn; removeWaitingFolder then finds no
  // such path and does nothing.
  for (const CString& folder : finder.folders()) removeWaitingFolder(services, folder);
  const CString calibration = platform::combinePath(target, kCalibrationFolder);
  if (services.pathExists(calibration, &isFolder) && isFolder) {
    platform::deleteFolderTree(services, calibration, nullptr);
    services.removeDirectory(calibration);
  }
  core::logWide(u"Removed what a run that ended abruptly left in %s", target);
}

}  // namespace

bool isRunAlive(const CString& workingFolder) {
  os::UniqueHandle mark(os::openEvent(os::SYNCHRONIZE, false, markName(workingFolder)));
  return mark.valid();
}

// The existence of the mutex is the mark, not its ownership, hence the false for the initial
// owner. The caller must hold the handle as long as the run lasts, because the name goes with its
// last handle.
bool markWorkingFolder(const CString& folder, os::UniqueHandle& mark) {
  const os::Handle handle = os::createMutex(false, markName(folder));
  // Read before anything else is called: the reset below may close an earlier handle and change
  // the last error.
  const bool marked = os::getLastError() == os::ERROR_ALREADY_EXISTS;
  mark.reset(handle);
  if (!mark.valid() || !marked) return true;
  // Creating a mutex that exists still opens a handle to it. Keeping that handle would hold the
  // other run's name alive after that run has ended.
  mark.reset();
  return false;
}

void noteCopyTarget(platform::PlatformServices& services, const CString& workingFolder,
                    const CString& installationFolder) {
  if (workingFolder.IsEmpty()) return;
  const std::string text = core::toUtf8(installationFolder.c_str());
  platform::writeBufferToFile(services, std::vector<uint8_t>(text.begin(), text.end()),
                              platform::combinePath(workingFolder, kCopyTargetNote));
}

// Works only after noteCopyTarget: without a note to read it returns and records nothing. The note
// has no line break at its end, so each addition brings its own in front: "\App" becomes "\App", a
// break, then "\~zet1.tmp".
void noteWaitingFolder(platform::PlatformServices& services, const CString& workingFolder, const CString& folder) {
  std::vector<uint8_t> bytes;
  const CString note = platform::combinePath(workingFolder, kCopyTargetNote);
  if (workingFolder.IsEmpty() || !platform::readFileToBuffer(services, bytes, note)) return;
  const std::string line = "\n" + core::toUtf8(folder.c_str());
  bytes.insert(bytes.end(), line.begin(), line.end());
  platform::writeBufferToFile(services, bytes, note);
}

// Once the note is gone no sweep finds the installation folder through it, so the copy's partial
// files must be dealt with before this call.
void forgetCopyTarget(platform::PlatformServices& services, const CString& workingFolder) {
  if (!workingFolder.IsEmpty()) services.deleteFile(platform::combinePath(workingFolder, kCopyTargetNote));
}

void sweepDeadRuns(platform::PlatformServices& services, const CString& tempFolder,
                   const CString& workingFolderPrefix) {
  std::unique_ptr<platform::FileFinderEntry> entry;
  if (!services.createFileFinder(tempFolder, entry)) return;
  std::vector<CString> dead;
  do {
    if (!entry->isFolder() || !startsWithNoCase(entry->name(), workingFolderPrefix)) continue;
    const CString folder = platform::combinePath(tempFolder, entry->name());
    if (!isRunAlive(folder)) dead.push_back(folder);
  } while (entry->next());
  // Ends the search of the temporary folder before folders are deleted from it.
  entry.reset();
  for (const CString& folder : dead) {
    // Must come before the working folder is deleted, as the note lies inside it. A sweep that
    // dies in between leaves the note for the next one.
    sweepCopyTarget(services, folder);
    platform::deleteFolderTree(services, folder, nullptr);
    services.removeDirectory(folder);
    core::logWide(u"Removed the working folder %s of a run that ended abruptly", folder);
  }
}

}  // namespace zet::engine

/*
 * Carries out file, folder and registry work on whichever PlatformServices object the caller
 * passes in. The content functions open a file, work through its bytes and report trouble by their
 * result. The folder functions rest on findFilesRecursive, which walks a tree and hands its
 * entries to a visitor that either adds up sizes or deletes. deleteFolderTrees may run that walk
 * twice, first without a visitor to get the progress total and then with the deleting one, so both
 * walks must choose entries by the same arguments.
 */
#include "platform/file_operations.h"

#include <algorithm>
#include <memory>

#include "core/checksum.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/translation_table.h"
#include "os/last_error.h"
#include "platform/device_folders.h"
#include "platform/file_handle.h"

namespace zet::platform {
namespace {

constexpr uint32_t kCopyChunk = 8192;
constexpr uint32_t kCompareChunk = 64 * 1024;
constexpr uint32_t kSha1Chunk = 16384;
constexpr uint32_t kChecksumChunk = 512 * 1024;

constexpr uint64_t kKilo = 1024;
constexpr uint64_t kMega = kKilo * 1024;
constexpr uint64_t kGiga = kMega * 1024;

// A FileHandle over services the caller holds by reference: the handle is
// closed by them, and the pointer owns nothing.
std::shared_ptr<PlatformServices> borrowed(PlatformServices& services) {
  // The aliasing constructor with an empty owner gives a non-null pointer without a reference
  // count: FileHandle accepts it, and dropping it deletes nothing. The services object must
  // therefore outlive each FileHandle opened this way.
  return std::shared_ptr<PlatformServices>(std::shared_ptr<PlatformServices>(), &services);
}

// Reads exactly `count` bytes unless the file ends or fails first.
uint32_t readFully(PlatformServices& services, FileHandleValue handle, uint8_t* buffer, uint32_t count) {
  uint32_t done = 0;
  // A read may deliver less than asked, so the next one continues behind it: with a count of 16384
  // and 10000 bytes delivered, 6384 are asked for next. A read of 0 ends the loop for end of file
  // and failure alike, so callers compare the result with what they wanted.
  while (done < count) {
    uint32_t read = services.readFile(handle, buffer + done, count - done);
    if (read == 0) break;
    done += read;
  }
  return done;
}

bool hasAnyExtension(const CString& name, const std::vector<CString>& extensions) {
  // An empty extension list matches nothing, which means no file is kept.
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](const CString& extension) { return hasExtension(name, extension); });
}

bool isFolder(PlatformServices& services, const CString& path) {
  bool folder = false;
  return services.pathExists(path, &folder) && folder;
}

// A null flag means the walk cannot be cancelled.
bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

}  // namespace

bool readFileToBuffer(PlatformServices& services, std::vector<uint8_t>& buffer, const CString& path) {
  // Clearing first, and again after a short read, leaves the buffer empty on each failure.
  buffer.clear();
  uint64_t size = 0;
  if (!services.getFileSize(path, size)) size = 0;
  FileHandleValue file = services.openFileForRead(path);
  if (file == os::INVALID_HANDLE_VALUE) return false;
  // An empty file counts as a failure; so does one of 4 GiB or more.
  bool read = false;
  if (size != 0 && (size >> 32) == 0) {
    buffer.resize(static_cast<std::size_t>(size));
    // One request has to deliver the whole file; a partial read is not continued here.
    read = services.readFile(file, buffer.data(), static_cast<uint32_t>(size)) == size;
    if (!read) buffer.clear();
  }
  services.closeFile(file);
  return read;
}

bool writeBufferToFile(PlatformServices& services, const std::vector<uint8_t>& buffer, const CString& path) {
  FileHandleValue file = services.createFileForWrite(path);
  if (file == os::INVALID_HANDLE_VALUE) return false;
  uint32_t size = static_cast<uint32_t>(buffer.size());
  // Comparing the real size with its 32-bit cast rejects a buffer of 4 GiB or more before a write
  // is tried. An empty buffer succeeds without a write.
  bool written = buffer.size() == size && (size == 0 || services.writeFile(file, buffer.data(), size) == size);
  // The file is closed whether or not the write succeeded, and a failed close makes the result
  // false too.
  bool closed = services.closeFile(file);
  return written && closed;
}

bool sameFileContent(PlatformServices& services, const CString& first, const CString& second) {
  FileHandle one;
  FileHandle other;
  if (!one.openForRead(borrowed(services), first) || !other.openForRead(borrowed(services), second)) return false;
  std::vector<uint8_t> chunk(kCompareChunk);
  std::vector<uint8_t> otherChunk(kCompareChunk);
  for (;;) {
    const uint32_t count = readFully(services, one.get(), chunk.data(), kCompareChunk);
    // Both sides are filled to the same chunk size, so files of different length show up as
    // different counts. Two equal files of exactly 65536 bytes take a second round, which gets 0
    // from each and returns true below.
    if (readFully(services, other.get(), otherChunk.data(), kCompareChunk) != count ||
        !std::equal(chunk.begin(), chunk.begin() + count, otherChunk.begin())) {
      return false;
    }
    if (count < kCompareChunk) return true;
  }
}

bool copyFileBetweenServices(PlatformServices& source, const CString& sourcePath, PlatformServices& target,
                             const CString& targetPath) {
  if (&source == &target) return source.copyFile(sourcePath, targetPath, false);
  FileHandle input, output;
  if (!input.openForRead(borrowed(source), sourcePath) || !output.openForWrite(borrowed(target), targetPath)) {
    return false;
  }
  uint64_t remaining = 0;
  // The size taken here fixes how much is copied: 20000 bytes go as 8192, 8192 and 3616. Bytes
  // appended later are ignored, and a file that shrinks meanwhile fails on a short read.
  if (!source.getOpenFileSize(input.get(), remaining)) return false;
  std::vector<uint8_t> chunk(kCopyChunk);
  while (remaining > 0) {
    uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(remaining, kCopyChunk));
    if (input.read(chunk.data(), count) != count || output.write(chunk.data(), count) != count) return false;
    remaining -= count;
  }
  // Closed by hand because the destructor would drop the result, and a failed close must fail the
  // copy.
  return output.close();
}

uint32_t fileChecksum(PlatformServices& services, FileHandleValue handle, uint64_t offset, uint64_t count) {
  core::Adler32 sum;
  core::adler32Init(sum);
  if (handle == os::INVALID_HANDLE_VALUE || count == 0) return core::adler32Final(sum);
  if (!services.seekFile(handle, 0, static_cast<int64_t>(offset), nullptr)) return 0;
  std::vector<uint8_t> buffer(static_cast<std::size_t>(std::min<uint64_t>(count, kChecksumChunk)));
  for (uint64_t done = 0; done < count;) {
    // A range of 1300000 bytes is summed as 524288, 524288 and 251424; the last request is cut so
    // that bytes behind the range stay out of the sum.
    uint32_t asked = static_cast<uint32_t>(std::min<uint64_t>(count - done, kChecksumChunk));
    // Bytes missing from the range fail the sum rather than leave it short.
    if (readFully(services, handle, buffer.data(), asked) != asked) return 0;
    core::adler32Update(sum, asked, buffer.data());
    done += asked;
  }
  return core::adler32Final(sum);
}

CString fileSha1Text(PlatformServices& services, const CString& path) {
  FileHandle file;
  if (!file.openForRead(borrowed(services), path)) return CString();
  uint64_t size = 0;
  if (!services.getOpenFileSize(file.get(), size)) return CString();
  core::Sha1Context context;
  core::sha1Init(context);
  std::vector<uint8_t> chunk(kSha1Chunk);
  // An empty file skips the loop and still gets a digest text. An empty result also stands for a
  // failed size query or a read that ended early, since a digest of part of the file would look
  // valid.
  for (uint64_t done = 0; done < size;) {
    uint32_t asked = static_cast<uint32_t>(std::min<uint64_t>(size - done, kSha1Chunk));
    if (readFully(services, file.get(), chunk.data(), asked) != asked) return CString();
    core::sha1Update(context, asked, chunk.data());
    done += asked;
  }
  return core::sha1DigestText(context, core::kSha1DigestSize);
}

bool deleteFileClearingReadOnly(PlatformServices& services, const CString& path) {
  if (services.deleteFile(path)) return true;
  // Saved before clearReadOnly can replace it, and put back below when the retry is not made. Once
  // the attribute is cleared, the second deleteFile alone decides the result.
  const uint32_t error = services.getLastError();
  if (error == os::ERROR_ACCESS_DENIED && services.clearReadOnly(path)) return services.deleteFile(path);
  os::setLastError(error);
  return false;
}

bool createFolderPath(PlatformServices& services, const CString& path) {
  std::vector<CString> prefixes;
  pathPrefixes(path, prefixes);
  // Walked from the back so that a parent exists before its child is created; this relies on
  // pathPrefixes listing the longest prefix first. After one failure the deeper folders are not
  // tried.
  for (auto prefix = prefixes.rbegin(); prefix != prefixes.rend(); ++prefix) {
    if (!services.pathExists(*prefix, nullptr) && !services.createDirectory(*prefix)) break;
  }
  // The loop's outcome is not the answer: pathExists is also true for a plain file, while a folder
  // that something else created in the meantime is good enough.
  return isFolder(services, path);
}

bool deleteRegistryTree(PlatformServices& services, RegistryKey root, const CString& keyPath, uint32_t viewFlags) {
  if (services.regDeleteKey(root, keyPath, viewFlags)) return true;
  RegistryKey key = 0;
  if (services.regOpenKey(root, keyPath, viewFlags, 0, key)) {
    CString child, className;
    // Index 0 is asked for each time because deleting a child moves the next one to the front. The
    // loop must stop when a child cannot be deleted, or it would meet that same child forever.
    while (services.regEnumKey(key, 0, child, className) && deleteRegistryTree(services, key, child, viewFlags)) {
    }
    services.regCloseKey(key);
  }
  // Tried again after the key's own handle is closed, even if children remain; this second attempt
  // gives the result.
  return services.regDeleteKey(root, keyPath, viewFlags);
}

// A link's bytes are those of what it points to, not the folder's.
void SizeVisitor::onFile(PlatformServices&, const FileFinderEntry& entry, const CString&) {
  if (!entry.isLink()) total_ += entry.size();
}

// A failure is only noted, so the walk goes on to the remaining entries. Links to folders arrive
// here as well, not in onFolder.
void DeleteVisitor::onFile(PlatformServices& services, const FileFinderEntry&, const CString& path) {
  if (!services.deleteFile(path)) failed_ = true;
}

void DeleteVisitor::onFolder(PlatformServices& services, const FileFinderEntry&, const CString& path) {
  if (!services.removeDirectory(path)) failed_ = true;
}

// Lists the folder twice, because the names of all kept files must be known before the first
// sub-folder is entered. The companion list belongs to one call, so a kept file protects only a
// folder directly beside it.
void findFilesRecursive(PlatformServices& services, const std::vector<CString>& keptExtensions,
                        DeleteProgress* progress, bool keepCompanionFolders, FolderVisitor* visitor,
                        uint64_t& fileCount, const CString& folder, const std::atomic<bool>* cancel) {
  // Folders named like a kept file beside them (a kept job file and its
  // data folder) stay untouched with it.
  std::vector<CString> companions;
  std::unique_ptr<FileFinderEntry> entry;
  if (services.createFileFinder(folder, entry)) {
    do {
      // A link is an entry of its own, never entered: removing it removes
      // the link, and what it points to is not this tree's.
      if (!entry->isFolder() || entry->isLink()) {
        CString name = entry->name();
        if (!hasAnyExtension(name, keptExtensions)) {
          if (visitor) visitor->onFile(services, *entry, combinePath(folder, name));
          // Counts visits, not successes: a file the visitor failed to delete still counts and
          // steps, which keeps the progress in line with the total counted beforehand.
          ++fileCount;
          if (progress) progress->step();
        } else if (keepCompanionFolders) {
          // Lower case here and in the second pass makes the match ignore case: a kept Plant.job
          // stores plant, and a sub-folder PLANT beside it is left alone.
          companions.push_back(core::getNameWithoutExtension(name).MakeLower());
        }
      }
      if (cancelled(cancel)) return;
    } while (entry->next());
  }
  if (services.createFileFinder(folder, entry)) {
    do {
      CString name = entry->name();
      // Entering "." would walk this folder again without end, and ".." would climb out of the
      // tree.
      if (entry->isFolder() && !entry->isLink() && name != u"." && name != u"..") {
        CString lower = name;
        lower.MakeLower();
        if (std::find(companions.begin(), companions.end(), lower) == companions.end()) {
          CString path = combinePath(folder, name);
          findFilesRecursive(services, keptExtensions, progress, keepCompanionFolders, visitor, fileCount, path,
                             cancel);
          // Tested before onFolder, since a cancelled walk may have left part of the sub-folder
          // unvisited.
          if (cancelled(cancel)) return;
          if (visitor) visitor->onFolder(services, *entry, path);
        }
      }
      if (cancelled(cancel)) return;
    } while (entry->next());
  }
}

bool deleteFolderTrees(PlatformServices& services, const std::vector<CString>& folders,
                       const std::vector<CString>& keptExtensions, bool keepCompanionFolders,
                       DeleteProgress* progress) {
  if (folders.empty()) return false;
  // Whoever names the folder (a document, a script, the user), the device's
  // own folders are never emptied.
  const DeviceFolders deviceFolders(services);
  // The whole list is checked before anything is deleted, so one protected folder refuses the call
  // for all of them.
  for (const CString& folder : folders) {
    if (!deviceFolders.protects(folder)) continue;
    core::logWide(u"Refusing to delete what %s holds: it is a folder of the device", folder);
    os::setLastError(os::ERROR_ACCESS_DENIED);
    return false;
  }
  // A listed folder that is a link goes itself, as one entry: its contents
  // are those of what it points to.
  std::vector<CString> links, trees;
  for (const CString& folder : folders) {
    // The link test comes first because a link to a folder may pass as a folder too. A path that
    // is neither link nor folder lands in no list and is no failure by itself.
    if (services.isLink(folder)) {
      links.push_back(folder);
    } else if (isFolder(services, folder)) {
      trees.push_back(folder);
    }
  }
  if (progress) {
    // The walk adds to the number it is given: 2 links and a tree of 5 files make 7. With neither
    // visitor nor progress, this pass changes nothing on the device.
    uint64_t total = links.size();
    for (const CString& tree : trees) {
      findFilesRecursive(services, keptExtensions, nullptr, keepCompanionFolders, nullptr, total, tree, nullptr);
    }
    // Sub-folders are not counted, so trees holding nothing but empty folders end here as well.
    if (total == 0) return false;
    progress->begin(total);
  }
  bool linksRemoved = true;
  for (const CString& link : links) {
    core::logWide(u"%s is a link: the link is removed, not what it points to", link);
    // deleteFile stands left of the && so that it still runs after an earlier link has failed.
    linksRemoved = services.deleteFile(link) && linksRemoved;
    if (progress) progress->step();
  }
  DeleteVisitor deleter;
  uint64_t visited = 0;
  for (const CString& tree : trees) {
    findFilesRecursive(services, keptExtensions, progress, keepCompanionFolders, &deleter, visited, tree, nullptr);
  }
  if (progress) progress->finish();
  // What stays (a read-only or open file, a folder still holding it) is reported, not hidden.
  return linksRemoved && !deleter.failed();
}

bool cleanFolders(PlatformServices& services, const std::vector<CString>& folders,
                  const std::vector<CString>& keptExtensions, DeleteProgress* progress) {
  return deleteFolderTrees(services, folders, keptExtensions, true, progress);
}

bool deleteFolderTree(PlatformServices& services, const CString& folder, DeleteProgress* progress) {
  // With no kept extensions there can be no companions, so the false flag makes no difference to
  // what goes.
  return deleteFolderTrees(services, {folder}, {}, false, progress);
}

uint64_t getFolderSize(PlatformServices& services, const CString& folder, const std::vector<CString>& keptExtensions,
                       const std::atomic<bool>* cancel) {
  if (!isFolder(services, folder) || services.isLink(folder)) return 0;
  SizeVisitor sizes;
  uint64_t files = 0;
  // A cancelled walk leaves the sum reached so far, which is returned like a complete one; a
  // caller that passes the flag has to check it.
  findFilesRecursive(services, keptExtensions, nullptr, true, &sizes, files, folder, cancel);
  return sizes.total();
}

CString formatSize(uint64_t bytes, int decimals, bool bytesAllowed) {
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 2;
  CString text;
  // Without bytesAllowed small sizes fall through to kB: 512 with 2 decimals gives 0.50 kB. The
  // cast to int is harmless, as the value is below 1024.
  if (bytes < kKilo && bytesAllowed) {
    text.Format(u"%d %s", static_cast<int>(bytes), core::translate("bytes"));
  } else if (bytes < kMega) {
    // The unit is picked from the exact byte count, before rounding: 1536 with 1 decimal gives 1.5
    // kB, and 1048575 with 2 decimals is still shown in kB, as 1024.00.
    text.Format(u"%.*f %s", decimals, static_cast<double>(bytes) / kKilo, core::translate("kB"));
  } else if (bytes < kGiga) {
    text.Format(u"%.*f %s", decimals, static_cast<double>(bytes) / kMega, core::translate("MB"));
  } else {
    text.Format(u"%.*f %s", decimals, static_cast<double>(bytes) / kGiga, core::translate("GB"));
  }
  return text;
}

}  // namespace zet::platform

/*
 * Replaces a file by way of two neighbours, its name with ".new~" and with ".old~". Each write
 * first calls recoverStateFile to settle what an earlier run left, then writes the whole content
 * to the new name, and replaceStateFile moves the old file aside and the new one in. The recovery
 * rests on one rule: the old name exists without the file itself only after the new content was
 * complete. Both names depend on the path alone, so a file can have only one writer at a time.
 */
#include "engine/state_file.h"

#include "core/log.h"
#include "os/last_error.h"
#include "platform/file_handle.h"
#include "platform/file_operations.h"

namespace zet::engine {
namespace {

// False for a folder of that name as well as for nothing at all.
bool isFile(platform::PlatformServices& services, const CString& path) {
  bool isFolder = false;
  return services.pathExists(path, &isFolder) && !isFolder;
}

// Write-only: what a document writer needs of a stream.
class FileWriteStream : public model::DataStream {
 public:
  // The stream does not own the handle; writeNewContent closes it.
  FileWriteStream(platform::PlatformServices& services, platform::FileHandleValue file)
      : services_(services), file_(file) {}

  bool read(void*, uint32_t, uint32_t*) override { return false; }
  // A short write, as on a full disk, returns false, and size_ still counts the bytes that got
  // through.
  bool write(const void* data, uint32_t count, uint32_t* written) override {
    const uint32_t done = count == 0 ? 0 : services_.writeFile(file_, data, count);
    size_ += done;
    if (written != nullptr) *written += done;
    return done == count;
  }
  bool size(uint32_t& out) const override {
    out = size_;
    return true;
  }
  // Does nothing, so a writer has to produce its content strictly from start to end; it cannot go
  // back and patch an earlier part.
  void rewind() override {}

 private:
  platform::PlatformServices& services_;
  platform::FileHandleValue file_;
  uint32_t size_ = 0;
};

// The new content under its temporary name; nothing is left there on failure.
bool writeNewContent(platform::PlatformServices& services, const CString& path, const StateFileWriter& write) {
  // Has to come before the new name is opened for writing. If an earlier run died between the two
  // moves, the new name holds the complete content, and a half-written file in its place would
  // later be taken for a complete one.
  recoverStateFile(services, path);
  const CString written = stateFileNewName(path);
  const platform::FileHandleValue file = services.createFileForWrite(written);
  bool done = file != os::INVALID_HANDLE_VALUE;
  if (done) {
    FileWriteStream stream(services, file);
    done = write(stream);
    // closeFile stands first so that the handle is closed even when the writer failed; a failed
    // close counts as a failed write.
    done = services.closeFile(file) && done;
  }
  if (done) return true;
  core::logWide(u"Cannot write %s (error %u); the file stays as it was", path, services.getLastError());
  services.deleteFile(written);
  return false;
}

}  // namespace

// Added after the extension, in the same folder: "data.xml" gives "data.xml.new~". Leftovers are
// found by these names, so a changed suffix would strand those of earlier runs.
CString stateFileNewName(const CString& path) { return path + u".new~"; }

CString stateFileOldName(const CString& path) { return path + u".old~"; }

bool writeStateFile(platform::PlatformServices& services, const CString& path, const std::vector<uint8_t>& bytes) {
  recoverStateFile(services, path);
  const CString written = stateFileNewName(path);
  if (!platform::writeBufferToFile(services, bytes, written)) {
    core::logWide(u"Cannot write %s (error %u); the file stays as it was", path, services.getLastError());
    services.deleteFile(written);
    return false;
  }
  return replaceStateFile(services, path);
}

bool writeStateFile(platform::PlatformServices& services, const CString& path, const StateFileWriter& write) {
  return writeNewContent(services, path, write) && replaceStateFile(services, path);
}

bool updateStateFile(platform::PlatformServices& services, const CString& path, const StateFileWriter& write,
                     bool& unchanged) {
  unchanged = false;
  if (!writeNewContent(services, path, write)) return false;
  // The recovery has already run, so the comparison is with the settled file. A missing file is
  // never unchanged and is put in place below.
  if (isFile(services, path) && platform::sameFileContent(services, stateFileNewName(path), path)) {
    unchanged = true;
    services.deleteFile(stateFileNewName(path));
    return true;
  }
  return replaceStateFile(services, path);
}

// Needs the old name free, or the first move fails. A caller that writes the new content itself
// must call recoverStateFile before writing, not after, since that deletes the new name beside an
// existing file.
bool replaceStateFile(platform::PlatformServices& services, const CString& path) {
  const CString written = stateFileNewName(path);
  const CString old = stateFileOldName(path);
  // A move never replaces a file, so the old one steps aside first; a run
  // that dies between the two moves is finished by recoverStateFile.
  const bool hadOld = isFile(services, path);
  if (hadOld && !services.moveFile(path, old)) {
    // Logged before the clean-up, whose own calls could change the last error.
    core::logWide(u"Cannot replace %s (error %u); the file stays as it was", path, services.getLastError());
    services.deleteFile(written);
    return false;
  }
  if (!services.moveFile(written, path)) {
    core::logWide(u"Cannot put %s in place (error %u); the file stays as it was", path, services.getLastError());
    // Should this move fail too, the content stays under the old name and the next
    // recoverStateFile brings it back.
    if (hadOld) services.moveFile(old, path);
    services.deleteFile(written);
    return false;
  }
  // A renamed file keeps its read-only attribute, which would block a plain delete. If the delete
  // fails, the next recovery tries again.
  if (hadOld) platform::deleteFileClearingReadOnly(services, old);
  return true;
}

void recoverStateFile(platform::PlatformServices& services, const CString& path) {
  const CString written = stateFileNewName(path);
  const CString old = stateFileOldName(path);
  if (isFile(services, path)) {
    // The file is there, so the earlier run died before the first move or after the second. New
    // content still waiting may be incomplete and is dropped.
    platform::deleteFileClearingReadOnly(services, written);
    platform::deleteFileClearingReadOnly(services, old);
    return;
  }
  if (!isFile(services, old)) {
    // Only a file still being written, or nothing.
    platform::deleteFileClearingReadOnly(services, written);
    return;
  }
  // The old file stepped aside only once the new one was written whole.
  if (isFile(services, written) && services.moveFile(written, path)) {
    platform::deleteFileClearingReadOnly(services, old);
    return;
  }
  // Reached when the new content is missing or could not be moved. In the latter case it stays
  // beside the file until the next call deletes it.
  services.moveFile(old, path);
}

// The result decides, not the error: for an absent file this returns true while error may hold
// ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when its folder is missing.
bool canLookUpStateFile(platform::PlatformServices& services, const CString& path, uint32_t& error) {
  error = os::ERROR_SUCCESS;
  if (services.pathExists(path, nullptr)) return true;
  error = services.getLastError();
  return error == os::ERROR_SUCCESS || error == os::ERROR_FILE_NOT_FOUND || error == os::ERROR_PATH_NOT_FOUND;
}

}  // namespace zet::engine

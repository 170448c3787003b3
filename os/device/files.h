// The device's file calls over the device root (see device_root.h for how
// device paths map to host paths). Every call sets the thread's last error:
// ERROR_SUCCESS on success unless noted, else the device's error number.
//
// Attributes: read-only is the owner-write bit of the host file; hidden,
// system, archive and temporary are kept in an extended attribute of the
// host file. The storage-card folders of the device profile report the
// temporary attribute, as mounted storage does on the device.
//
// Sharing: the creation and sharing modes are honoured among the handles
// of this process, as the device does among all of its handles.
#pragma once

#include <cstdint>

#include "os/device/device_types.h"
#include "os/device/handle.h"

namespace zet::os {

// Opens or creates a file (access GENERIC_READ/WRITE, FILE_SHARE_* mode,
// CREATE_NEW...TRUNCATE_EXISTING, FILE_ATTRIBUTE_* | FILE_FLAG_*). When an
// existing file is opened with OPEN_ALWAYS or replaced with CREATE_ALWAYS the
// last error is ERROR_ALREADY_EXISTS. Folders cannot be opened (5).
Handle createFile(const char16_t* path, uint32_t access, uint32_t shareMode, uint32_t creation,
                  uint32_t flagsAndAttributes);
// Reads up to `count` bytes; true with *read 0 at the end of the file.
bool readFile(Handle file, void* buffer, uint32_t count, uint32_t* read);
// Writes `count` bytes; a short write (full disk) gives false with *written set.
bool writeFile(Handle file, const void* buffer, uint32_t count, uint32_t* written);
// Moves the file pointer; distanceHigh (may be null) carries the high half in
// and the new position's high half out. Returns the low half of the new
// position, or INVALID_SET_FILE_POINTER with a non-zero last error.
uint32_t setFilePointer(Handle file, int32_t distanceLow, int32_t* distanceHigh, uint32_t method);
// Cuts or extends the file at the file pointer.
bool setEndOfFile(Handle file);
// Writes the file's data through to the storage.
bool flushFileBuffers(Handle file);
// The low half of the size (high half into *sizeHigh); INVALID_FILE_SIZE
// with a non-zero last error on failure.
uint32_t getFileSize(Handle file, uint32_t* sizeHigh);
bool getFileInformationByHandle(Handle file, FileInformation* information);
// Each time may be null.
bool getFileTime(Handle file, FileTime* creation, FileTime* lastAccess, FileTime* lastWrite);
// Needs write or FILE_WRITE_ATTRIBUTES access; null times stay as they are.
bool setFileTime(Handle file, const FileTime* creation, const FileTime* lastAccess, const FileTime* lastWrite);

// INVALID_FILE_ATTRIBUTES when the path does not exist. A link inside the
// device answers with the attributes of what it points to, and
// FILE_ATTRIBUTE_REPARSE_POINT; so does its entry in a folder search.
uint32_t getFileAttributes(const char16_t* path);
// Sets read-only, hidden, system, archive and temporary; FILE_ATTRIBUTE_NORMAL clears them.
bool setFileAttributes(const char16_t* path, uint32_t attributes);

// Starts a search: the pattern is a folder and a name mask with '*' and '?'
// ("\Windows\*.dll"), matched ignoring case; "*.*" matches every name. "."
// and ".." are never reported. ERROR_FILE_NOT_FOUND when nothing matches,
// ERROR_PATH_NOT_FOUND when the folder is missing.
Handle findFirstFile(const char16_t* pattern, FindData* data);
// The next entry; false with ERROR_NO_MORE_FILES at the end.
bool findNextFile(Handle search, FindData* data);
bool findClose(Handle search);

// Copies a file with its attributes and last-write time. A read-only or
// open target, or the source itself, is refused; a partial target is removed.
bool copyFile(const char16_t* source, const char16_t* target, bool failIfExists);
// Moves or renames a file or folder; ERROR_ALREADY_EXISTS when the target
// exists (a change of case alone renames).
bool moveFile(const char16_t* source, const char16_t* target);
// Deletes a file (not a folder, not a read-only file, not one open without
// FILE_SHARE_DELETE); a symbolic link is removed itself.
bool deleteFile(const char16_t* path);
// Creates one folder; ERROR_ALREADY_EXISTS when it exists.
bool createDirectory(const char16_t* path);
// Removes an empty folder; ERROR_DIR_NOT_EMPTY otherwise.
bool removeDirectory(const char16_t* path);

// Space of the storage holding the folder (the profile's figures when it
// gives them); each output may be null.
bool getDiskFreeSpaceEx(const char16_t* folder, uint64_t* freeBytesForCaller, uint64_t* totalBytes,
                        uint64_t* totalFreeBytes);
// The device's temporary folder "\Temp\" (created when missing) into the
// buffer; returns its length, or the capacity needed (with the terminator)
// when the buffer is too small.
uint32_t getTempPath(uint32_t capacity, char16_t* buffer);

}  // namespace zet::os

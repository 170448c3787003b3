/*
 * Holds one error code per thread and translates errno values into the device's codes.
 * setLastErrorFromErrno joins the two steps: it maps the errno value and stores the result for the
 * calling thread's getLastError.
 */
#include "os/last_error.h"

#include <cerrno>

namespace zet::os {
namespace {
// A new thread starts with ERROR_SUCCESS, whatever other threads have stored.
thread_local uint32_t lastError = ERROR_SUCCESS;
}

uint32_t getLastError() { return lastError; }
void setLastError(uint32_t code) { lastError = code; }

// Several errno values share one code, so the mapping cannot be reversed: ENOSPC, EDQUOT and EFBIG
// all give ERROR_DISK_FULL.
uint32_t errorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EIO: return ERROR_GEN_FAILURE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    default: return ERROR_GEN_FAILURE;
  }
}

void setLastErrorFromErrno(int error) { setLastError(errorFromErrno(error)); }

}  // namespace zet::os

/*
 * Turns installer events into lines of the application log. Most failures go through
 * adminLogSection, which frames the text and flushes the log, so that they are on record even if
 * the installer stops right after. Ordinary steps are written as plain lines without a flush.
 */
#include "packages/admin_log.h"

#include "core/log.h"
#include "core/logger.h"
#include "os/last_error.h"

namespace zet::packages {

void adminLogSection(const CString& text) {
  core::logWide(u"********** %s **********", text);
  core::logFlush();
}

void adminLogErrorInvoking(const CString& name, int32_t code) {
  adminLogSection(CString::Formatted(u"Error invoking %s. Error code is %d", name, code));
}

// The last error is read before any logging call runs, so logging cannot change the code that is
// reported.
void adminLogLastError(const CString& name) { adminLogErrorInvoking(name, static_cast<int32_t>(os::getLastError())); }

void adminLogStartDownload(const CString& url) { core::logWide(u"<--- Starting downloading file at %s", url); }

void adminLogDownloadResult(const CString& url, uint32_t status) {
  core::logWide(u"<--- Download of file at %s returned %u", url, status);
}

void parseForHttpResultOk(const CString& headers) {
  if (headers.IsEmpty()) {
    adminLogSection(u"parseForHttpResultOk returned empty headers");
    return;
  }
  adminLogSection(u"Error during parseForHttpResultOk");
  core::logWide(u"%s", headers);
  // The frame that closes the headers says what the answer was, rather
  // than standing empty.
  const int end = headers.Find(u"\r\n");
  adminLogSection(u"The server answered " + (end >= 0 ? headers.Left(end) : headers));
}

// With the stub flag a failure is left out as well, not just a success.
void adminLogFolderCreated(const CString& path, bool success, bool stub) {
  if (stub) return;
  if (success) {
    core::logWide(u"Created folder %s", path);
  } else {
    adminLogSection(u"Failed to create folder " + path);
  }
}

void adminLogFileCreated(const CString& path, bool success, bool stub) {
  const CString suffix = stub ? u" in administrator stub" : u"";
  if (success) {
    // A line for every file installed: joined, not formatted.
    core::writeLog(core::kLogLevel, u"Created file " + path + suffix);
  } else {
    adminLogSection(u"Failed to create file " + path + suffix);
  }
}

void adminLogWriteFailed() { adminLogSection(u"Failed writing to file"); }

void adminLogCloseFailed() { adminLogSection(u"Failed closing the file"); }

}  // namespace zet::packages

/*
 * Words the lines of the administrative log and picks the way each is written. Plain lines go
 * through adminLog to the application log, framed ones through adminLogSection. The functions keep
 * no state of their own, so the order of the lines is the order of the calls.
 */
#include "engine/admin_log.h"

#include "core/log.h"
#include "core/logger.h"
#include "core/path_text.h"
#include "model/feature_node.h"

namespace zet::engine {
namespace {

// Shared by folders and files. The texts bring their own trailing space, since the path is
// appended directly: "Created folder " and "a/b" give "Created folder a\b".
void logCreated(const CString& okText, const CString& failedText, const CString& path, bool ok, bool inStub) {
  // Paths are joined with '/': the log names them in the device's form.
  CString line = (ok ? okText : failedText) + core::toBackslashes(path);
  if (inStub) line += u" in administrator stub";
  if (ok) {
    adminLog(line);
  } else {
    adminLogSection(line);
  }
}

}  // namespace

void adminLog(const CString& text) { core::writeLog(core::kLogLevel, text); }

void adminLogFlush() { core::logFlush(); }

void adminLogCacheSettings(const CString& typeName, const CString& downloadFolder) {
  adminLog(u"Cache type: " + typeName);
  adminLog(u"Cache download folder: " + core::toBackslashes(downloadFolder));
}

void adminLogInstallStart(const model::FeatureNode& feature) {
  adminLog(u"<--- Starting installation of " + feature.name());
}

// A failed installation is a plain line as well, unlike a failed folder or file. The parentheses
// are needed because + binds tighter than ?: and the choice would otherwise swallow the whole
// line.
void adminLogInstallResult(const model::FeatureNode& feature, bool ok) {
  adminLog(u"<--- Installation of " + feature.name() + (ok ? u" successfull" : u" failed!"));
}

void adminLogInstallSkipped(const model::FeatureNode& feature) {
  adminLog(u"<--- Installation of " + feature.name() + u" skipped");
}

void adminLogFolderCreated(const CString& path, bool ok, bool inStub) {
  logCreated(u"Created folder ", u"Failed to create folder ", path, ok, inStub);
}

void adminLogFileCreated(const CString& path, bool ok, bool inStub) {
  logCreated(u"Created file ", u"Failed to create file ", path, ok, inStub);
}

void adminLogWriteFailed() { adminLogSection(u"Failed writing to file"); }

void adminLogCloseFailed() { adminLogSection(u"Failed closing the file"); }

void adminLogRestoreStart(const CString& name) { adminLog(u"<--- Starting restoring full backup " + name); }

void adminLogRestoreFileStart(const CString& name) { adminLog(u"Starting restoring full backup file " + name); }

// Only the failure is framed, and so flushed at once.
void adminLogRestoreResult(const CString& name, bool ok) {
  if (ok) {
    adminLog(u"Restored file " + name);
  } else {
    adminLogSection(u"Failed to restore " + name);
  }
}

}  // namespace zet::engine

// The administrative log: the milestones and failures of a run that an
// administrator reads afterwards. Its lines go into the application log
// beside the ordinary ones: plain lines as they are, failures framed by
// asterisks and flushed at once, so that the file is complete up to every
// error even when the process dies next. The download client's writers live
// with it in the packages layer and are part of the same log.
#pragma once

#include "os/cstring.h"
#include "packages/admin_log.h"

namespace zet::model {
class FeatureNode;
}

namespace zet::engine {

using packages::adminLogDownloadResult;
using packages::adminLogErrorInvoking;
using packages::adminLogLastError;
using packages::adminLogSection;
using packages::adminLogStartDownload;
using packages::parseForHttpResultOk;

// A plain line, written as it is (never read as a format).
void adminLog(const CString& text);
// Writes what the application log holds to its file.
void adminLogFlush();

// "Cache type: " and "Cache download folder: " lines of a package cache.
void adminLogCacheSettings(const CString& typeName, const CString& downloadFolder);

void adminLogInstallStart(const model::FeatureNode& feature);
void adminLogInstallResult(const model::FeatureNode& feature, bool ok);
void adminLogInstallSkipped(const model::FeatureNode& feature);

// Success is a plain line, failure a framed one; inStub appends
// " in administrator stub" to either.
void adminLogFolderCreated(const CString& path, bool ok, bool inStub);
void adminLogFileCreated(const CString& path, bool ok, bool inStub);
void adminLogWriteFailed();
void adminLogCloseFailed();

void adminLogRestoreStart(const CString& name);
void adminLogRestoreFileStart(const CString& name);
void adminLogRestoreResult(const CString& name, bool ok);

}  // namespace zet::engine

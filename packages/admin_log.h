// The administrative log: the lines the installer writes about what it did
// to the device and the network, kept in the application log. Framed lines
// stand out as sections and are flushed at once.
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::packages {

// "********** text **********", flushed.
void adminLogSection(const CString& text);
// The framed line "Error invoking <name>. Error code is <code>", the code
// read as a signed number.
void adminLogErrorInvoking(const CString& name, int32_t code);
// adminLogErrorInvoking with the calling thread's last error.
void adminLogLastError(const CString& name);
void adminLogStartDownload(const CString& url);
void adminLogDownloadResult(const CString& url, uint32_t status);
// Logs the raw headers of a response whose status is not 2xx, then its status line.
void parseForHttpResultOk(const CString& headers);

// What package extraction did to the device. With the stub flag the line
// is about the administrator stub: a folder is then not logged at all, a
// file gets " in administrator stub" appended.
void adminLogFolderCreated(const CString& path, bool success, bool stub);
void adminLogFileCreated(const CString& path, bool success, bool stub);
void adminLogWriteFailed();
void adminLogCloseFailed();

}  // namespace zet::packages

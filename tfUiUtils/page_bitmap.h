// Pictures of the wizard's pages from files that come with the installation:
// ".bmp" files through the device's DIB loader, anything else as a JPEG.
// Also the shell's "Open" of a document a picture links to.
#pragma once

#include <functional>

#include "os/cstring.h"
#include "os/ui/gdi/gdi.h"

namespace zet::ui {

// Whether the path's extension is ".bmp", case ignored.
bool isBitmapFile(const CString& path);

// The picture as a bitmap the caller deletes, or null. A JPEG is decoded at
// full size and cropped to `clip` (null: all of it), as CJpegInterface does.
os::HBITMAP loadPageBitmap(const CString& path, const os::RECT* clip);

// Opens a document with the shell's "Open" verb (show mode 5), owned by the
// window. The device shell is not part of this system, so the request goes
// to the opener installed here; without one it is only logged.
using DocumentOpener = std::function<bool(const CString& document, os::HWND owner)>;
void setDocumentOpener(DocumentOpener opener);
bool openDocumentWithShell(const CString& document, os::HWND owner);

}  // namespace zet::ui

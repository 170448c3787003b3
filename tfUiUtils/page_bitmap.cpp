/*
 * Picks a decoder for a picture by its file extension and passes requests to open a document to
 * one process-wide callback, which is read and replaced under a mutex.
 */
#include "tfUiUtils/page_bitmap.h"

#include <mutex>

#include "core/log.h"
#include "core/path_text.h"
#include "tfUiUtils/jpeg_loader.h"

namespace zet::ui {

namespace {

std::mutex openerLock;
// Built on first use; callers must hold openerLock while they use the returned reference.
DocumentOpener& installedOpener() {
  static DocumentOpener opener;
  return opener;
}

}  // namespace

bool isBitmapFile(const CString& path) {
  CString extension = core::getExtension(path);
  extension.MakeLower();
  return extension == u"bmp";
}

os::HBITMAP loadPageBitmap(const CString& path, const os::RECT* clip) {
  if (path.IsEmpty()) return nullptr;
  if (isBitmapFile(path)) return os::loadBitmapFromFile(path);
  CJpegInterface jpeg;
  if (!jpeg.open(path) || !jpeg.loadImage(1, clip)) return nullptr;
  return jpeg.takeBitmap();
}

void setDocumentOpener(DocumentOpener opener) {
  std::lock_guard<std::mutex> hold(openerLock);
  installedOpener() = std::move(opener);
}

bool openDocumentWithShell(const CString& document, os::HWND owner) {
  DocumentOpener opener;
  {
    // Copied out so that the opener runs without the lock: one that calls setDocumentOpener itself
    // would otherwise block on a mutex its own thread holds.
    std::lock_guard<std::mutex> hold(openerLock);
    opener = installedOpener();
  }
  core::logWide(u"ShellExecuteEx Open \"%s\"", document.c_str());
  return opener ? opener(document, owner) : false;
}

}  // namespace zet::ui

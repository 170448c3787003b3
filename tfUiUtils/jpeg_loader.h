// JPEG pictures of the wizard's pages: libjpeg decodes a file into a 24-bit
// DIB section, cropped to a rectangle. The decoder's objects and its row
// buffer come from the program's own heap; the file is read through the
// core library's file handle, so device paths work as everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fs/platform_file.h"
#include "core/heap.h"
#include "os/cstring.h"
#include "os/ui/gdi/gdi.h"

namespace zet::ui {

class CJpegInterface {
 public:
  CJpegInterface() = default;
  ~CJpegInterface();
  CJpegInterface(const CJpegInterface&) = delete;
  CJpegInterface& operator=(const CJpegInterface&) = delete;

  // Closes what was open, opens the file and reads its header. False when
  // the file cannot be opened or is not a JPEG the library can read.
  bool open(const CString& path);
  // The same for a picture held in memory, which must stay there until the
  // image is loaded or closed.
  bool openMemory(const uint8_t* bytes, size_t size);
  // Decodes the opened image at 1/scale into a new DIB section holding the
  // columns [left, right) and rows [top, bottom) of `clip` (null: all of
  // it). An edge outside 1..size-1 keeps the full extent on its side.
  // Only colour images are decoded. The decoder and the file are released
  // afterwards whatever the outcome; the bitmap stays held until close or
  // takeBitmap.
  bool loadImage(int scale, const os::RECT* clip);
  void close();

  // The decoded bitmap, still owned here.
  os::HBITMAP bitmap() const { return bitmap_; }
  // Hands the decoded bitmap to the caller, who deletes it.
  os::HBITMAP takeBitmap();
  int imageWidth() const { return imageWidth_; }
  int imageHeight() const { return imageHeight_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int scale() const { return scale_; }
  bool isClosed() const { return closed_; }

  struct ErrorManager;
  struct SourceManager;

 private:
  // Sets the decoder up over the file, or else the bytes, and reads the header.
  bool readHeader(core::PlatformFile* file, const uint8_t* memory, size_t memorySize);
  // Releases the decoder and the file, keeps the bitmap and the sizes.
  void releaseDecoder();

  core::HeapBlock errorManager_;
  core::HeapBlock decoder_;
  core::HeapBlock source_;
  os::HBITMAP bitmap_ = nullptr;
  int imageWidth_ = 0;
  int imageHeight_ = 0;
  int width_ = 0;
  int height_ = 0;
  int scale_ = 0;
  bool closed_ = true;
  core::PlatformFile file_;
};

}  // namespace zet::ui

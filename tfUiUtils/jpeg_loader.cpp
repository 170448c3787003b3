#include "tfUiUtils/jpeg_loader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "core/fs/file_operations.h"
#include "core/log.h"
#include "os/device/system.h"

namespace zet::ui {

namespace {

constexpr uint32_t kSourceBufferSize = 4096;
// Encoders write about ten scans to a progressive picture. Each scan is a
// pass over all of the picture's coefficients, so a file of thousands of
// tiny scans would keep the decoder (and the window showing the picture)
// busy for minutes.
constexpr int kMaxScans = 64;

}  // namespace

// libjpeg reports a fatal error by calling error_exit, which must not
// return. The decoder is C code, so the error leaves it by a jump back to
// the guarded step that called into it, never by a C++ exception.
struct CJpegInterface::ErrorManager {
  jpeg_error_mgr pub;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
};

struct CJpegInterface::SourceManager {
  jpeg_source_mgr pub;
  // The file, or else the bytes in memory not yet handed to the decoder.
  core::PlatformFile* file;
  const uint8_t* memory;
  size_t memoryLeft;
  bool startOfFile;
  JOCTET buffer[kSourceBufferSize];
};

namespace {

using ErrorManager = CJpegInterface::ErrorManager;
using SourceManager = CJpegInterface::SourceManager;

[[noreturn]] void errorExit(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  core::logNarrow("jpeg load failure: %s", text);
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Called as the decoder reads the scans: a picture of too many ends there.
void monitorScans(j_common_ptr info) {
  const auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
  if (decoder->input_scan_number <= kMaxScans) return;
  core::logNarrow("CJpegInterface::loadImage: more than %d scans refused", kMaxScans);
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings (a truncated file among them) go to the log, not to stderr.
void outputMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  core::logNarrow("jpeg: %s", text);
}

SourceManager* sourceOf(j_decompress_ptr info) { return reinterpret_cast<SourceManager*>(info->src); }

void initSource(j_decompress_ptr info) { sourceOf(info)->startOfFile = true; }

// The next piece of the picture into the buffer: its size, 0 at the end.
int32_t readSource(SourceManager* source) {
  if (source->file) return source->file->read(source->buffer, kSourceBufferSize);
  const size_t count = std::min<size_t>(source->memoryLeft, kSourceBufferSize);
  if (count > 0) std::memcpy(source->buffer, source->memory, count);
  source->memory += count;
  source->memoryLeft -= count;
  return static_cast<int32_t>(count);
}

// A file that ends early gets an end-of-image marker, so that a truncated
// picture decodes as far as it goes instead of failing.
boolean fillInput(j_decompress_ptr info) {
  SourceManager* source = sourceOf(info);
  int32_t got = readSource(source);
  if (got <= 0) {
    WARNMS(info, JWRN_JPEG_EOF);
    if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = static_cast<size_t>(got);
  source->startOfFile = false;
  return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  SourceManager* source = sourceOf(info);
  while (count > static_cast<long>(source->pub.bytes_in_buffer)) {
    count -= static_cast<long>(source->pub.bytes_in_buffer);
    fillInput(info);
  }
  source->pub.next_input_byte += count;
  source->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

void installSource(j_decompress_ptr info, SourceManager* source, core::PlatformFile* file, const uint8_t* memory,
                   size_t memorySize) {
  source->pub.init_source = initSource;
  source->pub.fill_input_buffer = fillInput;
  source->pub.skip_input_data = skipInput;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = termSource;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  source->file = file;
  source->memory = memory;
  source->memoryLeft = memorySize;
  source->startOfFile = true;
  info->src = &source->pub;
}

// The one frame libjpeg may jump back to. `step` holds nothing that needs
// destroying, so leaving it by the jump loses nothing.
template <class Step>
bool runGuarded(ErrorManager* errors, Step&& step) {
  if (setjmp(errors->jump) != 0) return false;
  step();
  return true;
}

// An edge of the clip counts only inside the picture; else the full extent.
int clipEdge(long edge, int size, int fallback) { return edge >= 1 && edge < size ? static_cast<int>(edge) : fallback; }

}  // namespace

CJpegInterface::~CJpegInterface() { close(); }

void CJpegInterface::releaseDecoder() {
  if (decoder_) jpeg_destroy_decompress(static_cast<j_decompress_ptr>(decoder_.get()));
  decoder_.reset();
  source_.reset();
  errorManager_.reset();
  file_.closeIfOpen();
  closed_ = true;
}

void CJpegInterface::close() {
  releaseDecoder();
  if (bitmap_) os::deleteObject(bitmap_);
  bitmap_ = nullptr;
  imageWidth_ = imageHeight_ = width_ = height_ = scale_ = 0;
}

os::HBITMAP CJpegInterface::takeBitmap() {
  os::HBITMAP bitmap = bitmap_;
  bitmap_ = nullptr;
  return bitmap;
}

bool CJpegInterface::open(const CString& path) {
  close();
  if (!file_.openForReading(path)) return false;
  return readHeader(&file_, nullptr, 0);
}

bool CJpegInterface::openMemory(const uint8_t* bytes, size_t size) {
  close();
  return readHeader(nullptr, bytes, size);
}

bool CJpegInterface::readHeader(core::PlatformFile* file, const uint8_t* memory, size_t memorySize) {
  errorManager_ = core::allocateHeapBlock(sizeof(ErrorManager));
  decoder_ = core::allocateHeapBlock(sizeof(jpeg_decompress_struct));
  source_ = core::allocateHeapBlock(sizeof(SourceManager));
  if (!errorManager_ || !decoder_ || !source_) {
    core::logNarrow("CJpegInterface::open: zet_malloc failed");
    releaseDecoder();
    return false;
  }
  std::memset(errorManager_.get(), 0, sizeof(ErrorManager));
  std::memset(decoder_.get(), 0, sizeof(jpeg_decompress_struct));
  std::memset(source_.get(), 0, sizeof(SourceManager));
  closed_ = false;

  auto* errors = static_cast<ErrorManager*>(errorManager_.get());
  auto* info = static_cast<j_decompress_ptr>(decoder_.get());
  info->err = jpeg_std_error(&errors->pub);
  errors->pub.error_exit = errorExit;
  errors->pub.output_message = outputMessage;
  auto* source = static_cast<SourceManager*>(source_.get());
  const bool read = runGuarded(errors, [=] {
    jpeg_create_decompress(info);
    installSource(info, source, file, memory, memorySize);
    jpeg_read_header(info, TRUE);
  });
  if (!read) {
    close();
    return false;
  }
  imageWidth_ = static_cast<int>(info->image_width);
  imageHeight_ = static_cast<int>(info->image_height);
  return true;
}

bool CJpegInterface::loadImage(int scale, const os::RECT* clip) {
  if (closed_ || !decoder_) return false;
  if (scale < 1) {
    releaseDecoder();
    return false;
  }
  auto* errors = static_cast<ErrorManager*>(errorManager_.get());
  auto* info = static_cast<j_decompress_ptr>(decoder_.get());
  // A size no screen shows is refused before the decoder allocates for it
  // (all of its coefficients, for a progressive picture).
  if (int64_t(info->image_width) * info->image_height > os::kMaxPicturePixels) {
    core::logNarrow("CJpegInterface::loadImage: %u x %u pixels refused", info->image_width, info->image_height);
    releaseDecoder();
    return false;
  }
  errors->progress.progress_monitor = monitorScans;
  info->progress = &errors->progress;
  const bool started = runGuarded(errors, [info, scale] {
    info->scale_num = 1;
    info->scale_denom = static_cast<unsigned>(scale);
    info->do_fancy_upsampling = TRUE;
    // The section's pixels are blue, green, red; colour pictures are decoded
    // straight into that order. Other colour spaces keep theirs and are
    // refused below.
    if (info->out_color_space == JCS_RGB) info->out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(info);
  });
  if (!started || info->output_components != 3) {
    if (started) core::logNarrow("CJpegInterface::loadImage: %d components refused", info->output_components);
    releaseDecoder();
    return false;
  }

  const int outputWidth = static_cast<int>(info->output_width);
  const int outputHeight = static_cast<int>(info->output_height);
  int left = 0, top = 0, right = outputWidth, bottom = outputHeight;
  if (clip) {
    left = clipEdge(clip->left, outputWidth, 0);
    right = clipEdge(clip->right, outputWidth, outputWidth);
    top = clipEdge(clip->top, outputHeight, 0);
    bottom = clipEdge(clip->bottom, outputHeight, outputHeight);
  }
  const int width = right - left;
  const int height = bottom - top;
  if (width <= 0 || height <= 0) {
    core::logNarrow("CJpegInterface::loadImage: empty clip %d,%d-%d,%d", left, top, right, bottom);
    releaseDecoder();
    return false;
  }

  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  os::BITMAPINFO header{};
  header.bmiHeader.biWidth = width;
  header.bmiHeader.biHeight = height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  header.bmiHeader.biCompression = os::BI_RGB;
  header.bmiHeader.biSizeImage = stride * static_cast<uint32_t>(height);
  if (!core::checkFreeMemory(static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4))
    core::logNarrow("CJpegInterface::loadImage pre CreateDIBSection failed");
  void* bits = nullptr;
  os::HBITMAP section = os::createDIBSection(nullptr, &header, os::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits) {
    core::logNarrow("CJpegInterface::loadImage - CreateDIBSection failed to create bitmap %d x %d", width, height);
    if (section) os::deleteObject(section);
    releaseDecoder();
    return false;
  }

  const uint32_t rowSize = static_cast<uint32_t>(outputWidth) * 3;
  if (!core::checkFreeMemory(rowSize)) core::logNarrow("CJpegInterface::loadImage pre zet_malloc");
  core::HeapBlock row = core::allocateHeapBlock(rowSize);
  if (!row) {
    core::logNarrow("CJpegInterface::loadImage: zet_malloc failed to alloc %d", static_cast<int>(rowSize));
    os::MemoryStatus memory;
    os::globalMemoryStatus(&memory);
    core::logWide(u"dwAvailPhys=%u KB, dwAvailVirtual=%u KB\n", memory.availablePhysical / 1024,
                  memory.availableVirtual / 1024);
    os::deleteObject(section);
    releaseDecoder();
    return false;
  }

  auto* rowBytes = static_cast<JSAMPLE*>(row.get());
  auto* target = static_cast<uint8_t*>(bits);
  const bool decoded = runGuarded(errors, [=] {
    JSAMPROW rows[1] = {rowBytes};
    while (info->output_scanline < info->output_height) {
      const int y = static_cast<int>(info->output_scanline);
      if (jpeg_read_scanlines(info, rows, 1) != 1) break;
      if (y < top || y >= bottom) continue;
      // The section is bottom-up: the first row kept is its last row.
      std::memcpy(target + size_t(bottom - 1 - y) * stride, rowBytes + size_t(left) * 3, size_t(width) * 3);
    }
    jpeg_finish_decompress(info);
  });
  row.reset();
  if (!decoded) {
    os::deleteObject(section);
    releaseDecoder();
    return false;
  }
  if (bitmap_) os::deleteObject(bitmap_);
  bitmap_ = section;
  width_ = width;
  height_ = height;
  scale_ = scale;
  releaseDecoder();
  return true;
}

}  // namespace zet::ui

// The version resource of a device executable or library (a PE file), as
// the device's version calls give it: the size of the version block, the
// block itself, and the fixed version record in it. The PE file is parsed
// here; every offset and length read from it is checked against the file.
#pragma once

#include <cstdint>

namespace zet::os {

constexpr uint32_t VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr uint32_t ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr uint32_t ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

// The fixed part of a version resource (52 bytes, as on the device).
struct VsFixedFileInfo {
  uint32_t signature = 0;
  uint32_t structVersion = 0;
  uint32_t fileVersionMS = 0;
  uint32_t fileVersionLS = 0;
  uint32_t productVersionMS = 0;
  uint32_t productVersionLS = 0;
  uint32_t fileFlagsMask = 0;
  uint32_t fileFlags = 0;
  uint32_t fileOS = 0;
  uint32_t fileType = 0;
  uint32_t fileSubtype = 0;
  uint32_t fileDateMS = 0;
  uint32_t fileDateLS = 0;
};
static_assert(sizeof(VsFixedFileInfo) == 52, "the device's fixed version record is 52 bytes");

// The size of the file's version block; 0 with the last error set when the
// file is missing (2), not a PE file (193) or has no version resource (1813), or a damaged
// one (1812).
// `handle` (may be null) is set to 0, as on the device.
uint32_t getFileVersionInfoSize(const char16_t* path, uint32_t* handle);
// Copies the version block into `data` (at most `size` bytes).
bool getFileVersionInfo(const char16_t* path, uint32_t handle, uint32_t size, void* data);
// Finds a value in a version block of `blockSize` bytes. Only the root "\"
// (the fixed version record) is known; *buffer points into the block.
bool verQueryValue(const void* block, uint32_t blockSize, const char16_t* subBlock, const void** buffer,
                   uint32_t* length);

}  // namespace zet::os

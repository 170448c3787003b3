// The device's memory-mapped files. A read-only mapping holds a private
// copy of the file taken when the mapping is made, so that another writer
// cutting the file short can never fault the reader; a read-write mapping
// maps the host file itself, shared, and its changes reach the file.
#pragma once

#include <cstdint>

#include "os/device/device_types.h"
#include "os/virtual_memory.h"  // PAGE_READWRITE

namespace zet::os {

constexpr uint32_t PAGE_READONLY = 0x02;
constexpr uint32_t FILE_MAP_WRITE = 0x0002;
constexpr uint32_t FILE_MAP_READ = 0x0004;

// Opens a file for mapping; the same as createFile.
Handle createFileForMapping(const char16_t* path, uint32_t access, uint32_t shareMode, uint32_t creation,
                            uint32_t flagsAndAttributes);
// A mapping of the open file (PAGE_READONLY or PAGE_READWRITE); a maximum
// size of 0 maps the whole file, a larger one grows a read-write file. An
// empty file cannot be mapped (ERROR_FILE_INVALID). Closed with closeHandle.
Handle createFileMapping(Handle file, uint32_t protect, uint32_t maximumSizeHigh, uint32_t maximumSizeLow);
// The address of `bytes` bytes of the mapping from the offset (0: to the
// end); null on failure. The view stays valid until unmapped, even after the
// mapping handle is closed.
void* mapViewOfFile(Handle mapping, uint32_t access, uint32_t offsetHigh, uint32_t offsetLow, uint32_t bytes);
bool unmapViewOfFile(const void* view);

}  // namespace zet::os

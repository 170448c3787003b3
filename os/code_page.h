// The device's code-page conversion functions (MultiByteToWideChar and
// WideCharToMultiByte), over the C library's iconv. Code page 0, the device's
// default narrow code page, is Windows-1252.
//
// As on the device: a source length of -1 converts up to and including the
// terminating NUL (which is counted); a capacity of 0 asks for the length
// only; a result that does not fit gives 0 with ERROR_INSUFFICIENT_BUFFER; an
// unknown code page or a source length of 0 gives 0 with
// ERROR_INVALID_PARAMETER.
#pragma once

#include <cstdint>
#include <string>

namespace zet::os {

constexpr uint32_t CP_ACP = 0;
constexpr uint32_t CP_UTF8 = 65001;

// Fail with ERROR_NO_UNICODE_TRANSLATION instead of replacing bytes that the
// code page does not define.
constexpr uint32_t MB_ERR_INVALID_CHARS = 0x8;

// Fail with ERROR_NO_UNICODE_TRANSLATION instead of replacing unpaired
// surrogates (UTF-8 only, as on the device).
constexpr uint32_t WC_ERR_INVALID_CHARS = 0x80;

// Name of the iconv encoding for a code page (empty when it has none).
std::string iconvNameOfCodePage(uint32_t codePage);

int multiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source, int sourceLength,
                        char16_t* destination, int capacity);

// Characters the code page cannot hold become the default character ('?'
// when none is given); *usedDefault tells whether that happened. Unpaired
// surrogates count as such characters.
int wideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* source, int sourceLength,
                        char* destination, int capacity, const char* defaultChar = nullptr,
                        bool* usedDefault = nullptr);

}  // namespace zet::os

// The text a package carries as its first file (a license agreement),
// taken from a downloaded package file or from an entry of the resource
// package: the LZMA stream is decoded into the package stream parser, whose
// target keeps only that file's text.
#pragma once

#include <cstdint>
#include <memory>

#include "os/cstring.h"
#include "packages/package_archive.h"
#include "platform/platform_services.h"

namespace zet::packages {

// The text of the package file's first file and its length in characters;
// 0 (the text empty) when the file cannot be read or is no package.
uint32_t extractLicenseText(const std::shared_ptr<platform::PlatformServices>& services, const CString& packagePath,
                            CString& text);
// The same from the LZMA entry of that name in the resource package.
uint32_t extractPackageToMemory(PackageArchive& resources, const CString& entryName, CString& text);

}  // namespace zet::packages

// The files that record the state of an installation ("InstalledLog.xml",
// "data.xml", the kept installer and its package, the configuration files)
// are replaced whole or not at all: the new content is written beside the
// file under a temporary name and renamed into place, so that a run that
// dies leaves either the old file or the new one, never a part of either.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/data_stream.h"
#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::engine {

// The temporary names beside the file: the new content while it is written,
// and the old file while the new one takes its place.
CString stateFileNewName(const CString& path);
CString stateFileOldName(const CString& path);

// Writes the bytes as the file; on failure the old file stays as it was and
// the reason is logged.
bool writeStateFile(platform::PlatformServices& services, const CString& path, const std::vector<uint8_t>& bytes);
// The content as the function writes it to the stream it is given, so that
// a long document goes to the file as it is made rather than being held
// whole; a false return of the function counts as a failed write.
using StateFileWriter = std::function<bool(model::DataStream&)>;
bool writeStateFile(platform::PlatformServices& services, const CString& path, const StateFileWriter& write);
// The same, except that a file already holding that content is left as it
// is (unchanged set true), so that an unchanged file keeps its time.
bool updateStateFile(platform::PlatformServices& services, const CString& path, const StateFileWriter& write,
                     bool& unchanged);
// Puts the new file, already written whole under its temporary name, in
// place of the old one; false (the old file kept) when it cannot.
bool replaceStateFile(platform::PlatformServices& services, const CString& path);
// Finishes a replacement that a run left half done: when the file is
// missing, the complete new content (or else the old file) takes its
// place; leftovers beside an existing file are deleted.
void recoverStateFile(platform::PlatformServices& services, const CString& path);
// Whether the device can look the file up: one that is there or simply
// absent can; one it will not follow (a link out of the device) cannot, and
// the device's error is given.
bool canLookUpStateFile(platform::PlatformServices& services, const CString& path, uint32_t& error);

}  // namespace zet::engine

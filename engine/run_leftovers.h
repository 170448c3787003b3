// What a run that was killed leaves behind: its working folder in the
// temporary folder, and in the installation folder (or beside it) the
// partial files, the folders made under a temporary name and the speed-test
// folder of the copy it was making. A run that ends cleans
// up after itself; the next run of any installer sweeps what a dead one
// left.
//
// A run marks its working folder as alive with a named object of the
// device, which goes with the process however it ends.
#pragma once

#include "os/cstring.h"
#include "os/device/handle.h"
#include "platform/platform_services.h"

namespace zet::engine {

// The copy writes a file under such a name beside its target first.
constexpr char16_t kPartialFilePrefix[] = u"~zet";
constexpr char16_t kPartialFileExtension[] = u".tmp";
// The copy's speed test writes its files in this folder of the installation folder.
constexpr char16_t kCalibrationFolder[] = u"_ti_tm";

// Marks the working folder as the one of a living run, before the folder
// is made; false when another living run marked it. The mark stays invalid
// where the device cannot make one.
bool markWorkingFolder(const CString& folder, os::UniqueHandle& mark);

// Whether the run of the working folder is alive (it marked the folder).
bool isRunAlive(const CString& workingFolder);

// Records in the working folder that the run copies into the installation
// folder, so that a sweep finds its partial files should the run die.
void noteCopyTarget(platform::PlatformServices& services, const CString& workingFolder,
                    const CString& installationFolder);

// Adds to the note a folder the copy made beside the installation folder
// under a temporary name, which a sweep removes should the run die.
void noteWaitingFolder(platform::PlatformServices& services, const CString& workingFolder, const CString& folder);

// The copy is over, whatever its end: the note goes.
void forgetCopyTarget(platform::PlatformServices& services, const CString& workingFolder);

// Removes every working folder of a run that is gone from the temporary
// folder, and what its copy left in the installation folder it noted.
void sweepDeadRuns(platform::PlatformServices& services, const CString& tempFolder,
                   const CString& workingFolderPrefix);

}  // namespace zet::engine

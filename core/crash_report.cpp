#include "core/crash_report.h"

#include "core/app_paths.h"
#include "core/fs/device_folders.h"
#include "core/fs/file_operations.h"
#include "core/fs/registry_string.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/logger.h"
#include "core/path_text.h"
#include "core/shared_library.h"
#include "core/text_traits.h"
#include "os/device/clock.h"
#include "os/last_error.h"

namespace zet::core {
namespace {

constexpr int kReportFolders = 10;
// Time the device needs to finish writing its dump after the capture call.
constexpr uint32_t kDumpWriteWaitMs = 5000;
// A new index file is written as the device writes its own settings files.
constexpr uint32_t kNewIndexEncoding = kTextUtf16LE;

CString joinPath(const CString& folder, const CString& name) { return removeTrailingSeparator(folder) + u"/" + name; }

// The index of the next report folder, stored in "dumps.ini" before the
// folder is written. Any stored value outside the ten folders starts over
// at folder 0, so that a damaged file cannot make reports pile up.
bool advanceReportIndex(const CString& reportsFolder, int& index) {
  CString indexPath = joinPath(reportsFolder, u"dumps.ini");
  IniFile dumps;
  uint32_t encoding = kNewIndexEncoding;
  index = dumps.load(indexPath, encoding) ? dumps.getInt(u"Settings", u"LastDumpIndex", -1) : -1;
  ++index;
  if (index < 0 || index >= kReportFolders) index = 0;
  dumps.setInt(u"Settings", u"LastDumpIndex", index);
  if (dumps.save(indexPath, encoding)) return true;
  logNarrow("APPCRASH: could not write dumps.ini");
  return false;
}

void copyLastJob(const CString& userDataFolder, const CString& reportFolder) {
  CString job = getLastJobPath(userDataFolder);
  if (job.IsEmpty()) return;
  copyCrashFile(job, reportFolder, u"job");
  copyCrashFile(job + u".Locked", reportFolder, u"job.locked");
  copyCrashFile(job + u".Locked-wal", reportFolder, u"job-wal");
  copyCrashFile(job + u".Locked-shm", reportFolder, u"job-shm");

  CString jobName = getNameWithoutExtension(job);
  jobName.Trim();
  CString dataFolder = removeExtension(job);
  for (const char16_t* part : {u"VectorBackgrounds", u"Notes"}) {
    CString source = joinPath(dataFolder, part);
    if (isFolderEmpty(source)) continue;
    if (!copyFolderWithRetry(source, joinPath(joinPath(reportFolder, jobName), part), true, false))
      logWide(u"APPCRASH: could not copy %ls", part);
  }
}

// The dump folder is emptied once it is copied: one that holds the reports
// (the root, say) would be copied into itself and lose them, and one of the
// device's own folders would lose what the device keeps there.
bool isDumpFolderRefused(const CString& dumpFolder, const CString& reportsFolder) {
  return isDeviceFolder(dumpFolder) || isInFolder(reportsFolder.view(), dumpFolder.view()) ||
         isInFolder(dumpFolder.view(), reportsFolder.view());
}

// The device writes a dump of the process into its dump folder; it is
// moved into the report.
bool captureDeviceDump(const CString& reportsFolder, const CString& reportFolder) {
  SharedLibrary coreLibrary(u"coredll.dll", false);
  os::FARPROC capture = coreLibrary.getFunction("CaptureDumpFileOnDevice");
  if (!capture) {
    logNarrow("APPCRASH: CaptureDumpFileOnDevice not found");
    return false;
  }
  CString dumpFolder;
  if (!readRegistryString(os::HKEY_LOCAL_MACHINE, u"System\\ErrorReporting\\DumpSettings", u"DumpDirectory",
                          dumpFolder)) {
    logNarrow("APPCRASH: could not get DumpSettings");
    return false;
  }
  if (!capture(nullptr, 0)) logNarrow("APPCRASH: CaptureDumpFileOnDevice failed: 0x%X", os::getLastError());
  os::sleep(kDumpWriteWaitMs);
  if (isDumpFolderRefused(dumpFolder, reportsFolder)) {
    logWide(u"APPCRASH: the dump folder %ls is not copied: it holds the reports or is a folder of the device",
            dumpFolder);
    logNarrow("APPCRASH: could not copy crashdump");
    return false;
  }
  if (!copyFolderWithRetry(dumpFolder, reportFolder, true, false)) {
    logNarrow("APPCRASH: could not copy crashdump");
    return false;
  }
  deleteFolderContents(dumpFolder);
  return true;
}

}  // namespace

bool writeCrashReport() { return writeCrashReport(getUserDataFolder()); }

bool writeCrashReport(const CString& userDataFolder) {
  CString reportsFolder = joinPath(userDataFolder, u"SupportInfo/Dumps");
  ensureFolder(reportsFolder);
  int index = 0;
  if (!advanceReportIndex(reportsFolder, index)) return false;

  CString reportFolder = joinPath(reportsFolder, CString::Formatted(u"%d", index));
  ensureFolder(reportFolder);
  deleteFolderContents(reportFolder);

  CString logFile = currentLogFilePath();
  bool logCopied = !logFile.IsEmpty() && copySingleFile(logFile, joinPath(reportFolder, getFileName(logFile)), false);
  if (!logCopied) logNarrow("APPCRASH: could not copy logfile");

  copyLastJob(userDataFolder, reportFolder);
  return captureDeviceDump(reportsFolder, reportFolder) && logCopied;
}

CString getLastJobPath() { return getLastJobPath(getUserDataFolder()); }

CString getLastJobPath(const CString& userDataFolder) {
  IniFile lastJobs;
  uint32_t encoding = 0;
  if (!lastJobs.load(joinPath(userDataFolder, u"tvf_field/lastjobs.ini"), encoding)) return CString();
  auto firstEntry = [&](const char16_t* name) -> std::pair<CString, CString> {
    auto section = lastJobs.sections().find(name);
    if (section == lastJobs.sections().end() || section->second.values.empty()) return {};
    return *section->second.values.begin();
  };
  auto failed = firstEntry(u"FailedList");
  auto last = firstEntry(u"LastFileList");
  if (failed.second.IsEmpty()) return last.second;
  if (last.second.IsEmpty()) return failed.second;
  return failed.first < last.first ? failed.second : last.second;
}

bool copyCrashFile(const CString& source, const CString& targetFolder, const CString& label) {
  if (!pathExists(source)) {
    logWide(u"APPCRASH: %ls file not found: %ls", label, source);
    return false;
  }
  if (copySingleFile(source, joinPath(targetFolder, getFileName(source)), false)) return true;
  logWide(u"APPCRASH: could not copy %ls", label);
  return false;
}

}  // namespace zet::core

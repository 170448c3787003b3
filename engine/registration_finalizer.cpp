/*
 * Removes a program's Active Setup keys and finishes the file moves an installation left pending.
 * The current user's keys go first, since that needs no administrative rights; the rest either
 * runs here or is handed to the kept setup.exe, started as a child. The pending paths live in the
 * installed product record, which is shortened as they are settled and then written back to
 * InstalledLog.xml.
 */
#include "engine/registration_finalizer.h"

#include "engine/admin_log.h"
#include "engine/installer.h"
#include "engine/state_file.h"
#include "os/device/handle.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

// The uuid is appended directly to a prefix, so each one has to end exactly where the key's own
// name continues.
constexpr const char16_t* kActiveSetupKeys[] = {
    u"Software\\Microsoft\\Active Setup\\Installed Components\\",
    u"Software\\Microsoft\\Active Setup\\Installed Components\\>",
    u"Software\\Wow6432Node\\Microsoft\\Active Setup\\Installed Components\\",
    u"Software\\Wow6432Node\\Microsoft\\Active Setup\\Installed Components\\>"};

// A missing key counts as deleted.
bool deleteActiveSetupKeys(Installer& installer, platform::RegistryKey root) {
  platform::PlatformServices& services = *installer.getPlatformServices();
  const CString uuid = installer.projectSettings().programUuid();
  // Without a uuid the key would be the bare prefix, and the tree deletion below would take the
  // entries of other programs with it.
  if (uuid.IsEmpty()) return true;
  bool deleted = true;
  for (const char16_t* prefix : kActiveSetupKeys) {
    const CString key = CString(prefix) + uuid;
    platform::RegistryKey opened = 0;
    if (!services.regOpenKey(root, key, 0, 0, opened)) continue;
    services.regCloseKey(opened);
    // A failed deletion is remembered but does not stop the loop, so the remaining prefixes are
    // still tried.
    if (!platform::deleteRegistryTree(services, root, key, 0)) deleted = false;
  }
  return deleted;
}

// The platform completes a deferred move at the next start by itself.
bool runDeferredMove(const CString&) { return true; }

}  // namespace

bool finalizeRegistrations(Installer& installer) {
  deleteActiveSetupKeys(installer, os::HKEY_CURRENT_USER);
  if (!installer.hasAdministrativeRights()) {
    // The kept installer does the rest with the rights the user grants.
    platform::PlatformServices& services = *installer.getInputServices();
    const CString setup = platform::combinePath(installer.getInstallerDataFolder(), u"setup.exe");
    os::ProcessInformation information{};
    // The child is not waited for: true from this branch means only that it was started, not that
    // the moves are done.
    if (!services.createProcess(setup, u"finalize_registrations", 0, information)) {
      adminLogSection(u"Cannot start " + setup);
      return false;
    }
    os::closeHandle(information.process);
    os::closeHandle(information.thread);
    return true;
  }
  platform::PlatformServices& services = *installer.getPlatformServices();
  // The record is written back whole: without one read there is nothing to
  // finalise, and an empty record must not replace the installed log.
  if (installer.getInstalledProduct()->getFeatureCount() == 0 && !installer.loadInstalledProduct()) {
    adminLogSection(u"No installed program to finalise");
    return false;
  }
  model::InstalledProduct& product = *installer.getInstalledProduct();
  bool applied = true;
  // The loop takes the first path and removes it once settled, so a stop keeps the blocked path
  // and those after it. With A, B and C pending and B.to_move still present, A is dropped while B
  // and C stay for a later run.
  while (product.getPendingPathCount() > 0) {
    const CString path = product.getPendingPath(0);
    if (services.pathExists(path + u".to_move", nullptr)) {
      adminLogSection(u"The file " + path + u" is still waiting to be moved");
      applied = false;
      break;
    }
    if (services.pathExists(path, nullptr) && !runDeferredMove(path)) {
      applied = false;
      break;
    }
    product.removePendingPath(0);
  }
  // The machine's keys stay while a move is waiting.
  if (applied) deleteActiveSetupKeys(installer, os::HKEY_LOCAL_MACHINE);
  const CString folder = installer.getProgramDataFolder();
  // Written even after an early stop, so that paths already settled are not taken up again. The
  // file is not attempted when the folder cannot be created.
  const bool written = platform::createFolderPath(services, folder) &&
                       writeStateFile(services, platform::combinePath(folder, u"InstalledLog.xml"),
                                      [&product](model::DataStream& stream) { return product.writeXml(stream); });
  if (!written) adminLogSection(u"Failed to write the installed log");
  return applied && written;
}

bool runActiveSetupUpdate(Installer& installer) { return deleteActiveSetupKeys(installer, os::HKEY_CURRENT_USER); }

}  // namespace zet::engine

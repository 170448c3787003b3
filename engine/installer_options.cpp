/*
 * Compares two option records by value, field by field, through one tuple of references that both
 * sides of the equality operator build.
 */
#include "engine/installer_options.h"

#include <tuple>

namespace zet::engine {
namespace {

// std::tie holds references and copies nothing, so the tuple must not outlive the record it was
// made from. A field added to InstallerOptions must be added here too; otherwise two records that
// differ only in that field compare equal.
auto fieldsOf(const InstallerOptions& o) {
  return std::tie(o.useFullInstaller, o.takeTimes, o.liveUpdate, o.useHalWin, o.checkForUpdates, o.updateMode,
                  o.uninstallMode, o.noWelcome, o.silent, o.tetheredChoice, o.updateSilently, o.adminStubMode,
                  o.rebootAsAdmin, o.forMobile, o.dontCheckUniqueInstance, o.emptyInstaller, o.showMessageForDebug,
                  o.checkInstallerAlsoDaily, o.dontRemoveOrigInstaller, o.finalizeRegistrations,
                  o.validateRegistrations, o.purgeSharedData, o.queryVersionInfo, o.rebootPlatform, o.configMode,
                  o.configFile, o.liveUpdateUrl, o.updateReportFolder, o.shutdownEventName,
                  o.minUninstallVersionQuery, o.emptyInstallerPath, o.adminLogName, o.emptyInstallerProcess,
                  o.uninstallFeature, o.createBackup, o.backupArgument1, o.backupArgument2, o.adminStubNumber,
                  o.skippedRedistributables, o.skipAllRedist, o.downloadBeforeInstalling, o.skipFirewallRules);
}

}  // namespace

bool operator==(const InstallerOptions& a, const InstallerOptions& b) { return fieldsOf(a) == fieldsOf(b); }

}  // namespace zet::engine

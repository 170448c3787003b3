// The installer object: everything one run of the installer holds. The
// application creates exactly one at start-up, right after the platform
// services, and keeps it to the end of the run; every page, the engine, the
// custom actions and the scripts reach the run through it.
//
// It works on two systems through two platform-services objects: the input
// one is the system the installer runs on (its own files, the application
// folder, the working folder), the output one the system installed to
// (program data, installed files, registry, processes). On the device both
// are the same object.
//
// The object takes no lock: the engine writes the run results only while it
// runs, and the pages read them after it has finished.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "engine/available_packages.h"
#include "engine/bulletin_checker.h"
#include "engine/custom_action_runner.h"
#include "engine/installer_messages.h"
#include "engine/installer_options.h"
#include "engine/package_cache.h"
#include "engine/page_sequence.h"
#include "engine/redist_catalog.h"
#include "engine/wizard_page.h"
#include "model/install_data.h"
#include "model/language_template.h"
#include "model/installer_info.h"
#include "model/installed_product.h"
#include "model/installed_product_list.h"
#include "model/installer_settings.h"
#include "model/prerequisite_records.h"
#include "model/update_check.h"
#include "os/cstring.h"
#include "os/device/device_types.h"
#include "os/device/handle.h"
#include "packages/download_queue.h"
#include "packages/package_archive.h"
#include "platform/installer_task.h"
#include "platform/platform_services.h"
#include "platform/removal_task.h"
#include "scripting/script_installer.h"

namespace zet::engine {

// The install result word.
constexpr int32_t kResultSuccess = 0;
constexpr int32_t kResultFailed = 1;
constexpr int32_t kResultNoChanges = 2;
constexpr int32_t kResultCancelled = 3;
constexpr int32_t kResultRollbackFailed = 4;
constexpr int32_t kResultRolledBack = 5;

// The full-backup restore result.
constexpr int32_t kRestoreNotRun = 0;
constexpr int32_t kRestoreFailed = 1;
constexpr int32_t kRestoreFinished = 2;

// Start-up errors of the run.
constexpr int32_t kErrorReadingFile = 100;
constexpr int32_t kErrorLocatingResources = 200;
constexpr int32_t kErrorCrc = 201;
constexpr int32_t kErrorReadingResources = 202;
constexpr int32_t kErrorSettingsFileMissing = 205;
constexpr int32_t kErrorSettingsFileFormat = 206;
constexpr int32_t kErrorReadingInstallerInfo = 207;
constexpr int32_t kErrorInstalledLogMissing = 208;

// No target platform chosen yet.
constexpr int32_t kNoTargetPlatform = 9;
// The version of this installer that its installed records carry.
constexpr char16_t kOwnInstallerVersion[] = u"5.1";
// The bits of Win32 and Win64.
constexpr int32_t kDesktopPlatformsMask = 0x30;

// The file beside the executable whose texts serve every language.
constexpr char16_t kForcedLanguageFile[] = u"TARVEN_Installer-Force.lng";

// A language feature and the language template that names it.
using LanguageTemplatePair = std::pair<std::shared_ptr<model::FeatureNode>, std::shared_ptr<model::LanguageTemplate>>;

// A feature set ordered by node; callers only test membership and walk it whole.
using FeatureSet = std::set<std::shared_ptr<model::FeatureNode>>;
// Feature to feature, ordered by node.
using FeatureMap = std::map<std::shared_ptr<model::FeatureNode>, std::shared_ptr<model::FeatureNode>>;

// The installed feature record is of a newer version than the feature
// offered for it; a failed record or one without a version never is.
bool isNewerThanOffered(const model::FeatureNode& record, const model::FeatureNode& feature);

// One harmless file name for an installer at the address: its last path
// component without query, with the characters a file name cannot hold
// replaced, ending in ".exe".
CString safeInstallerFileName(const CString& url);

class Installer : public scripting::ScriptInstaller,
                  public model::SettingsInstallerContext,
                  public model::CustomActionContext,
                  public platform::RemovalContext,
                  public model::UpdateCheckContext {
 public:
  // Makes the handler of a page kind; the pages are the wizard's, above the engine.
  using PageHandlerFactory = std::function<std::unique_ptr<WizardPage>(Installer&, int32_t kind)>;

  // Both services are shared with the caller. The working folder is made here.
  Installer(const InstallerOptions& options, std::shared_ptr<platform::PlatformServices> inputServices,
            std::shared_ptr<platform::PlatformServices> outputServices);
  // Unloads the language and deletes the working folder with its contents.
  ~Installer() override;
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  const InstallerOptions& options() const { return options_; }
  bool hasAdministrativeRights() const { return administrativeRights_; }

  // --- platform services ---------------------------------------------------
  // The output services, for the engine's file, process and registry work.
  std::shared_ptr<platform::PlatformServices> getPlatformServices() override { return outputServices_; }
  // The input services as the script host gets them.
  std::shared_ptr<platform::PlatformServices> getScriptHostServices() override { return scriptHostServices_; }
  // The output services as the script host and the language sources get them.
  std::shared_ptr<platform::PlatformServices> getScriptPlatformServices() { return scriptOutputServices_; }
  // The input services, for the installer's own file work.
  std::shared_ptr<platform::PlatformServices> getInputServices() override { return inputServices_; }
  int32_t getUpdateMode() const override { return options_.updateMode; }

  // --- what the run holds ----------------------------------------------------
  // The resource package, read through the input services.
  packages::PackageArchive& resourcePackage() { return *resources_; }
  // Whether the package is a stand-alone "setup.tires" rather than appended
  // to the executable.
  bool isSeparatePackage() const { return separatePackage_; }
  model::InstallDataDocument& definition() override { return *definition_; }
  const model::InstallDataDocument& definition() const override { return *definition_; }
  // The definition's project settings.
  model::ProjectSettings& projectSettings() { return definition_->projectSettings(); }
  const model::ProjectSettings& projectSettings() const { return definition_->projectSettings(); }
  // The project settings as the definition gave them, before any platform's
  // settings were applied.
  const model::ProjectSettings& savedProjectSettings() const { return savedProjectSettings_; }
  // The definitions of the projects merged into this installer.
  const std::vector<std::shared_ptr<model::InstallDataDocument>>& mergedProjects() const { return mergedProjects_; }
  model::InstallerInfoEx& installerInfo() { return installerInfo_; }
  const model::InstallerInfo& installerInfo() const override { return installerInfo_; }
  packages::DownloadQueue& downloadQueue() { return *downloadQueue_; }
  PageSequence& pageSequence() { return *pageSequence_; }
  // Where the package of each feature can be had; filled at set-up.
  AvailablePackages& availablePackages() { return availablePackages_; }
  // The cache of feature packages the run keeps: a null cache until the
  // run chooses one.
  PackageCache& packageCache() { return *packageCache_; }
  void setPackageCache(std::unique_ptr<PackageCache> cache) { packageCache_ = std::move(cache); }
  // A new null cache replaces the run's cache; its kind and folder are logged.
  void resetPackageCache();
  // The prompts every question of the run goes through: the installer event
  // log until the wizard's prompts replace it.
  std::shared_ptr<InstallerMessages> getMessages() const { return messages_; }
  // Through the prompts: the wizard's box, or the default result of a run
  // without windows.
  int32_t showScriptMessageBox(const CString& text, uint32_t style, int32_t defaultResult) override;
  bool isSilent() const override { return options_.silent; }
  // The user cancelled the run: a script running now is stopped (the ones
  // of a rollback and of the run's end, started later, run).
  void cancelScripts() { ++scriptCancels_; }
  uint32_t scriptCancelCount() const override { return scriptCancels_.load(); }
  // Work that runs scripts for a page (a custom action of its step, a
  // requirement or redistributable check, a custom page's script) goes
  // through the runner the wizard sets, which keeps the wizard drawn and
  // its cancel heard meanwhile; on another thread, or without a runner, it
  // runs at once. The runner is set and cleared on the wizard's thread.
  using PageScriptRunner = std::function<bool(const std::function<bool()>& work)>;
  void setPageScriptRunner(PageScriptRunner runner);
  bool runPageScripts(const std::function<bool()>& work);
  void setUserPrompts(std::shared_ptr<InstallerMessages> prompts) { messages_ = std::move(prompts); }

  // --- the user's choices ----------------------------------------------------
  bool isTethered() const { return tethered_; }
  void setTethered(bool tethered) { tethered_ = tethered; }
  int32_t getTargetPlatform() const override { return targetPlatform_; }
  void setTargetPlatform(int32_t platform) { targetPlatform_ = platform; }
  bool getWipeOldInstallation() const { return wipeOldInstallation_; }
  void setWipeOldInstallation(bool wipe) { wipeOldInstallation_ = wipe; }
  bool isForAnyone() const { return forAnyone_; }
  void setForAnyone(bool forAnyone) { forAnyone_ = forAnyone; }
  bool useOnlineFeatures() const { return useOnlineFeatures_; }
  void setUseOnlineFeatures(bool use) { useOnlineFeatures_ = use; }
  bool isBulletinChecked() const { return bulletinChecked_; }
  void setBulletinChecked(bool checked) { bulletinChecked_ = checked; }
  bool isRestoreFullBackup() const { return restoreFullBackup_; }
  void setRestoreFullBackup(bool restore) { restoreFullBackup_ = restore; }
  const CString& getFullBackupPath() const { return fullBackupPath_; }
  void setFullBackupPath(const CString& path) { fullBackupPath_ = path; }
  // The option the user last picked on the maintenance page (a run mode, 0
  // for none) and its wipe box: the page shows them again when it comes back.
  int32_t getMaintenanceChoice() const { return maintenanceChoice_; }
  bool getMaintenanceWipe() const { return maintenanceWipe_; }
  void setMaintenanceChoice(int32_t mode, bool wipe) {
    maintenanceChoice_ = mode;
    maintenanceWipe_ = wipe;
  }
  // The folder installed to: the destination page's choice, the installed
  // program's folder, or the one a configuration saved.
  const CString& getTargetFolder() const { return targetFolder_; }
  void setTargetFolder(const CString& folder) { targetFolder_ = folder; }
  // The run made the folder installed to: it was not there before.
  bool madeTargetFolder() const { return madeTargetFolder_; }
  void setMadeTargetFolder(bool made) { madeTargetFolder_ = made; }
  // 0 while no language is chosen.
  uint16_t getLanguageId() const override { return languageId_; }
  const CString& getLanguageName() const { return languageName_; }
  // Makes the language the run's language and brings the selection of
  // language variants in line with it: the old language's variants leave
  // (unless an additional language the user chose needs them), the new
  // one's come in. 0 changes neither; both re-check the held agreement.
  void applyLanguage(uint16_t languageId, const CString& name);
  // Applies the language, under its system name, only while the run has
  // none: the installed program's, a saved one and one the user chose stay.
  void applyLanguageIfNone(uint16_t languageId);

  // --- languages (language_features.cpp) ----------------------------------------
  // The languages the definition offers: the main language feature's
  // children, by name.
  void collectInstallerLanguages(std::vector<std::shared_ptr<model::FeatureNode>>& languages) const;
  // Notes the installer's language files beside the executable, once; the
  // forced one is loaded at once.
  void scanApplicationLanguages();
  bool hasForcedLanguageFile() const { return forcedLanguageFile_; }
  bool hasLocalLanguageFile(uint16_t languageId) const { return localLanguageIds_.count(languageId) != 0; }
  // Pairs each language template with the feature it names.
  void mapLanguageTemplateFeatures();
  const std::vector<LanguageTemplatePair>& languageTemplatePairs() const { return languageTemplates_; }
  // The "AdditionalLanguages" group for the templates that let the user
  // add languages, when they cover two languages or more.
  void buildAdditionalLanguagesFeature();
  // Applies the installed program's language, adding its variant when the
  // definition lacks it.
  void addLanguageFeatures();
  // The child of the "AdditionalLanguages" group that stands for the run's
  // language; null without the group, a language or such a child.
  std::shared_ptr<model::FeatureNode> currentAdditionalLanguage() const;
  // ".<extension of the main template's pattern>", or empty without a main template.
  CString customLanguageExtension() const;
  CString customLanguageFileName() const override;
  // A file with the custom extension in the "custom" folder beside the
  // executable becomes a language variant.
  void loadCustomLanguage();
  // Makes the file a variant of the main language feature: of the language
  // its name names, else of the custom language. False without a main template.
  bool installLanguageFile(const CString& path);
  // Hands every file of the "update" folder beside the executable to
  // addUpdateLanguageFile.
  void scanUpdateFolder();
  // The file becomes a variant of the language feature whose template's
  // pattern it matches; false when it is left out.
  bool addUpdateLanguageFile(const CString& path);

  // --- the results of the run ------------------------------------------------
  int32_t getInstallResult() const { return installResult_; }
  void setInstallResult(int32_t result) { installResult_ = result; }
  // Non-zero after a failed requirement check; the engine stops while it is.
  int32_t getCheckFailure() const { return checkFailure_; }
  // Why the run failed, in one line for the user: the first failure that
  // stopped it. Empty while nothing failed, or when the failure gave no reason.
  const CString& getFailureReason() const { return failureReason_; }
  // Keeps the reason unless an earlier failure gave one already.
  void noteFailureReason(const CString& reason);
  int32_t getFullBackupRestoreResult() const { return fullBackupRestoreResult_; }
  // `storageFull`: a file of it did not fit on the storage.
  void setFullBackupRestoreFailed(bool storageFull = false) {
    fullBackupRestoreResult_ = kRestoreFailed;
    fullBackupStorageFull_ = fullBackupStorageFull_ || storageFull;
  }
  // The restore failed because the storage is full.
  bool fullBackupRestoreFilledStorage() const { return fullBackupStorageFull_; }
  // Only a restore that has not failed can finish.
  void setFullBackupRestoreFinished();
  bool isRebootRequired() const { return rebootRequired_; }
  void setRebootRequired(bool required) { rebootRequired_ = required; }
  bool hasMadeChanges() const override { return madeChanges_; }
  void setMadeChanges(bool made) { madeChanges_ = made; }
  bool isSkippingSkippableFeatures() const { return skipSkippableFeatures_; }
  void setSkipSkippableFeatures(bool skip) { skipSkippableFeatures_ = skip; }
  bool isInstallOnFeatureSelection() const { return installOnFeatureSelection_; }
  void setInstallOnFeatureSelection(bool install) override { installOnFeatureSelection_ = install; }
  int32_t getRedistLastError() const override { return redistLastError_; }
  void setRedistLastError(int32_t error) override { redistLastError_ = error; }
  // The number of installed features found failed.
  int32_t getFeaturePageWord() const { return failedFeatureCount_; }
  // Some installed feature misses files, and the package of every installed
  // feature is at hand; set by the evaluation while the installed program
  // is this project's version (before, and otherwise: false and true).
  bool hasSessionFlaggedFeature() const { return sessionFlaggedFeature_; }
  bool areInstalledPackagesAvailable() const { return installedPackagesAvailable_; }
  // The same for the installed features that miss files, which a repair of
  // a broken installation installs again.
  bool areBrokenPackagesAvailable() const { return brokenPackagesAvailable_; }
  // The extra space the destination page keeps for the run.
  uint64_t getInstallSize() const { return extraSpace_; }
  void setDestinationFreeSpace(uint64_t bytes) { extraSpace_ = bytes; }
  int32_t getDeviceDpi() const { return deviceDpi_; }
  void setDeviceDpi(int32_t dpi) { deviceDpi_ = dpi; }
  // The program and arguments a script asked to launch after installation.
  void overrideLaunchProgram(const CString& program, const CString& arguments) override;
  const CString& getLaunchOverrideProgram() const { return launchOverrideProgram_; }
  const CString& getLaunchOverrideArguments() const { return launchOverrideArguments_; }
  // The program to launch after the installation: the project's LaunchApp
  // ("<None>": none) with its macros expanded, when it exists on the
  // target; else the existing target of the installed program's launch
  // shortcut; empty otherwise.
  CString getLaunchProgram() const;
  // The first feature record's desktop shortcut, else its first shortcut
  // to an ".exe"; the first record that has one gives it. Empty when none does.
  static std::shared_ptr<model::Shortcut> findLaunchShortcut(const model::InstalledProduct& product);
  // Whether the field application's launcher was told of the run already.
  void setLauncherNotified(bool notified) { launcherNotified_ = notified; }
  // The run's own folder in the temporary folder, removed at the end.
  const CString& getWorkingFolder() const { return workingFolder_; }

  // --- queries over what the run holds ---------------------------------------
  bool isWebInstaller() const;
  bool isControllerInstaller() const override;
  // False while no target platform is chosen.
  bool isWindowsTarget() const;
  int32_t getTargetPlatformMask() const override;
  // Win32 for an installer that is no controller installer, else the
  // platform of the device the output services detect.
  int32_t getRunningPlatform() const;
  bool isDailyBuild() const;
  bool mustNotifyLauncher() const;
  CString getProgramName() const;
  // Program name, "_", program version text.
  CString buildProgramVersionId() const;
  // "{1} Installer" filled with the short name when asked for and not
  // empty, else with the program name; the caller knows whether the screen
  // has room for the long one.
  CString buildInstallerTitle(bool shortName) const;
  CString getTargetPlatformName() const;
  // The definition's "Feature" node, the root of all features.
  std::shared_ptr<model::FeatureNode> getFeaturesRoot() const { return definition_->getFeaturesNode(); }
  // Some top-level feature is neither required nor hidden: the user has a choice.
  bool hasVisibleFeatures() const;
  // The theme the project names.
  int32_t backgroundTheme() const;

  // --- theme, banners and the configured language (theme.cpp) -----------------
  // A banner the package holds: its resolution and the entry it is in
  // ("Welcome_qvga" or "Welcome_qvga_100").
  struct BannerEntry {
    int32_t resolution = 0;
    CString entry;
  };
  // Banner key ("Welcome_qvga", "Banners/0_ppcV") to its entry.
  const std::map<CString, BannerEntry>& bannerMap() const { return banners_; }
  // Records the welcome banners of the four screen formats that the
  // package holds.
  void addWelcomeBanners();
  // Records which of the keys the package holds in resolution 100.
  void resolveBanners(const std::set<CString>& keys);
  // The "_config.xml" document: "data" holding "Lang" (the language code)
  // and "Theme" (the theme's name); false without a language or with a
  // theme outside the table.
  bool saveThemeAndLanguage(std::vector<uint8_t>& document) const;
  // Reads that document back, and the decimal form of earlier versions;
  // false for an empty or malformed document, or an unknown language or theme.
  static bool readThemeAndLanguage(const std::vector<uint8_t>& document, uint16_t& languageId, int32_t& theme);
  // Takes over the theme that the installed program's "_config.xml" names,
  // when the project allows it and the program's images are there; false
  // when no installed program is found.
  bool applyConfiguredTheme();

  // --- pages -------------------------------------------------------------------
  void setPageHandlerFactory(PageHandlerFactory factory) { pageHandlerFactory_ = std::move(factory); }
  // The handler of the page shown; null before the first page.
  WizardPage* currentPage() const { return currentPage_.get(); }
  // Leaves the current page for a page of the given kind: its handler
  // replaces the current one, both changes are logged. Kinds outside 1 to
  // 22 keep the current handler.
  void changePage(int32_t kind);
  // Whether the run has entered the feature selection page.
  bool featureSelectionShown() const { return featureSelectionShown_; }
  // Settles the selection as the feature selection page would, for a run
  // that installs without having shown that page.
  void collectSelectionWithoutPage();
  // Moves to the next page when the current handler is ready.
  bool nextPageIfAllowed();
  // Moves back when the current handler allows it.
  bool previousPage();
  const CString& getPendingMessage() const { return pendingMessage_; }
  void setPendingMessage(const CString& message) { pendingMessage_ = message; }
  // The checks of the selected features' requirements, in the order of the
  // names, up to the first that fails: its message becomes the pending one.
  // Requirements without a check script fail.
  bool runCheckScripts();
  // A backup or a removal installs nothing, so no requirement of an
  // installation stands in its way.
  bool runInstallsFeatures() const;
  // The requirements' records with their check scripts, read from the
  // resource package at set-up.
  const std::map<CString, std::shared_ptr<model::RequirementCheck>>& requirementScripts() const {
    return requirementScripts_;
  }
  // Reads the requirement records of the resource package's "ExtraData/ReqInfo".
  void loadRequirementScripts();
  // Runs the custom actions bound to the hook; with the flag, a run that
  // only makes a configuration file runs nothing and succeeds.
  bool runCustomActionHook(const CString& hookName, bool skipWhenMakingConfig);
  CustomActionRunner& customActions() { return *customActions_; }

  // --- what the page list depends on --------------------------------------------
  // The license agreement (license_agreement.cpp): the definition's for the
  // run's language, empty when it has none.
  std::shared_ptr<model::FeatureNode> eulaItems() const;
  bool hasEula() const;
  // The agreement the user accepted; empty while none was.
  std::shared_ptr<model::FeatureNode> getEula() const { return eula_; }
  void setEula(const std::shared_ptr<model::FeatureNode>& eula) { eula_ = eula; }
  // The installed program's agreement is the definition's for the language.
  bool isEulaAlreadyAccepted() const;
  // An agreement accepted before and unchanged becomes the accepted one.
  void restoreAcceptedEula();
  // --- the newer installer the bulletin offers (update_package.cpp) ------------
  // The bulletin's version with a full installer for this product and
  // platform, the index of that installer and whether it matched exactly.
  bool findUpdatePackage(std::shared_ptr<model::BulletinVersion>& version, int& index, bool& exact) const;
  // The same, only when that version is newer than the one this installer
  // installs.
  bool findNewerUpdatePackage(const model::FullInstaller*& package, std::shared_ptr<model::BulletinVersion>& version,
                              bool& exact) const;
  bool hasUpdatePackage() const;
  // The bulletin's empty installer for the platform this installer runs
  // on, only when its build is newer than this installer's own build.
  std::shared_ptr<model::EmptyInstaller> findNewerEmptyInstaller() const;
  // The newer version's text and the installer's size.
  bool getUpdatePackageVersion(CString& versionText, uint64_t& size) const;
  // The name to save the newer installer under; empty when there is none.
  CString getUpdatePackageFileName() const;
  // Keeps the newer installer's address, size and digest with the path it is
  // saved to, and switches the run to downloading it (run mode 8).
  bool storeUpdatePackageInfo(const CString& path);
  // The stored installer's address, size and digest.
  void getUpdatePackageFields(CString& url, uint32_t& size, CString& digest) const;
  const CString& getUpdatePackagePath() const { return updatePackage_.path; }
  // The file at the stored path has the bulletin's size and SHA-1.
  bool isStoredUpdatePackageIntact() const;
  // Starts the stored installer, once it is checked; an unattended run
  // hands it its own options.
  bool relaunchWithoutInstanceCheck();
  bool hasRelaunchFailed() const { return relaunchFailed_; }

  // --- the update bulletin ------------------------------------------------------
  BulletinChecker& bulletinChecker() { return *bulletinChecker_; }
  std::shared_ptr<model::UpdateBulletin> getBulletin() const override { return bulletinChecker_->bulletin(); }
  // The bulletin offers a current version.
  bool bulletinHasVersion() const { return bulletinChecker_->hasLatestVersion(); }
  // Keeps the bytes of an accepted bulletin; with `reread`, takes the
  // current version's packages into the definition (without updates) and
  // offers them as downloads of their features.
  void setBulletinData(const std::vector<uint8_t>& bytes, bool reread);
  const std::vector<uint8_t>& bulletinData() const { return bulletinData_; }
  // Live update is on (no "no_update"), the project names an update server,
  // and no saved configuration says that the bulletin was checked already.
  bool shouldCheckForUpdates() const;
  // That, and the update server (or the internet) answering.
  bool isInternetAvailable();
  // The bulletin of this run kept as "last_bulletin.xml" in the program's
  // data folder, for the run that restarts this one; load applies it as a
  // bulletin read now. Deleting a missing cache succeeds.
  bool saveLastBulletin();
  bool loadLastBulletin();
  bool deleteLastBulletin();
  CString getBulletinCachePath() const;
  // The redistributables the selected features and the sequenced custom
  // actions require, dependencies first, each checked again.
  void collectRequiredRedistributables();
  // A required redistributable is not present.
  bool hasMissingRedistributables() const { return redistCatalog_->hasMissing(); }
  RedistCatalog& redistCatalog() { return *redistCatalog_; }

  // --- the evaluation of the run --------------------------------------------------
  // -1 the installed program is older than this project, or an older
  // installation is to be removed; 0 the same version or nothing installed;
  // 1 newer.
  int32_t getInstalledState() const { return installedState_; }
  // The installed record was made by an older installer or another kind of build.
  bool isOlderInstaller() const { return olderInstaller_; }
  bool isRevisionAccepted() const { return revisionAccepted_; }
  bool isRevisionChecked() const { return revisionChecked_; }
  // 1, or what the installed program's own installer answers about removing it.
  int32_t getUninstallCompatibility() const { return uninstallCompatibility_; }
  // Chooses the run mode from what is installed and the options, and lists
  // its pages.
  void evaluateInstalledProduct(bool withBulletin);
  // Takes over the choices of the previous run's settings when a
  // configuration file or a platform on the command line drives the run.
  bool restoreSettings();
  // Selects the saved features; the result of the feature page's final check.
  bool applyFeatureSettings();
  // The choices of this run, for saving.
  void collectSettings(model::InstallerSettings& settings) const;
  // The settings of the previous run, or of the configuration file.
  model::InstallerSettings& settings() { return *settings_; }
  // Replaces the task list with the removal of an older CAB installation of
  // the product, when there is one; `installed` leaves out an installation
  // under this installer's own CAB names.
  bool collectOldInstallationRemovals(bool installed);
  // The same for the project's own earlier CAB package.
  bool collectCabRemovalTasks();
  const std::vector<std::shared_ptr<platform::InstallerTask>>& tasks() const { return tasks_; }
  void clearTasks() { tasks_.clear(); }
  // Turns the actions scripts queued for installed products into removal
  // tasks (relaunch_tasks.cpp).
  void queueInstalledProductActions();
  // Queues the removal of the program whose installer is kept in the
  // program's data folder.
  void setRelaunchUninstallTask();
  // The index must be below the number of tasks.
  std::shared_ptr<platform::InstallerTask> taskAt(std::size_t index) const { return tasks_[index]; }

  // --- the installed program ------------------------------------------------------
  // The record of the installed program; without features when none is.
  std::shared_ptr<model::InstalledProduct> getInstalledProduct() const { return installedProduct_; }
  const model::InstalledProduct& installedProduct() const override { return *installedProduct_; }
  // The record of another program found where this one keeps its own; its
  // features count as freed space.
  std::shared_ptr<model::InstalledProduct> getOtherProgramRecord() const { return otherProgramRecord_; }
  void forgetOtherProgramRecord() { otherProgramRecord_.reset(); }
  // Reads the installed program's "InstalledLog.xml", checks its files on
  // the device and pairs its features with the definition's; false when no
  // record of this program with features is found.
  bool loadInstalledProduct();
  // Where the program's data folder keeps the installed log.
  CString installedLogPath() const;
  // Why a course that works on the installed program (a removal, the
  // removal of a feature, an update of its features) has nothing to work
  // on: the installed log is missing, or damaged (it exists but cannot be
  // read or lists no feature, so what is installed is not known).
  CString getMissingRecordReason() const;
  // Marks the installed features whose files are missing and lists those files.
  void checkInstalledContent();
  // The installed files the content check found missing.
  const std::vector<CString>& getMissingFiles() const { return missingFiles_; }
  // The content check found files of the installed feature missing.
  bool hasMissingFiles(const std::shared_ptr<model::FeatureNode>& record) const {
    return recordsMissingFiles_.count(record) != 0;
  }

  // --- the selection of features --------------------------------------------------
  // Adds the feature and, through their paths, its component features. A
  // feature taken out of the tree for the platform is not selected.
  void selectFeature(const std::shared_ptr<model::FeatureNode>& feature) override;
  // Removes the feature and its hidden component features; components that
  // the rest of the selection names are selected again.
  void deselectFeatureTree(const std::shared_ptr<model::FeatureNode>& feature) override;
  bool isFeatureSelected(const std::shared_ptr<model::FeatureNode>& feature) const override;
  bool isFeatureSelected(const model::FeatureNode& feature) const override;
  // No node from the feature up to the root of all features is hidden; a
  // platform-specific feature is judged from its parent.
  bool isFeatureAvailable(const std::shared_ptr<model::FeatureNode>& feature) const;
  void setWipeAndClearSelection(bool wipe);
  const FeatureSet& selectedFeatures() const { return selection_; }
  // Takes the features whose platforms miss the target out of the tree and
  // out of the selection.
  void restrictFeaturesToPlatform();
  // The features taken out, each with its former parent.
  const FeatureMap& removedFeatures() const { return removedFeatures_; }
  // Compares the installed program's version with the project's and pairs
  // each installed feature with the definition's feature of its path; with
  // the same version a feature the definition lacks is made from its record.
  // The selection is then rebuilt from the pairs.
  void pairInstalledFeatures();
  // The selection becomes the paired features; the failed ones are counted.
  void rebuildSelection();
  // The definition feature paired with an installed feature record; empty
  // when the record stands in no pair.
  std::shared_ptr<model::FeatureNode> findFeatureRecord(const std::shared_ptr<model::FeatureNode>& record) const;
  // What the run installs (definition features) and removes (installed
  // feature records): new, changed and damaged selected features, installed
  // ones no longer selected, and with another program version the installed
  // ones the definition lacks. A repair installs the installed features
  // again. An installed feature newer than the one offered stays.
  void splitSelection(FeatureSet& install, FeatureSet& remove);
  // Set by the split: the first installed feature that must be put back
  // (a repair, or files missing) but is newer than the version the package
  // at hand holds; empty when every one can be.
  const CString& getVersionConflict() const { return versionConflict_; }
  // The selected installed features the last split left alone because
  // they are newer than the versions offered.
  const std::vector<std::shared_ptr<model::FeatureNode>>& keptNewerRecords() const { return keptNewerRecords_; }
  // The definition feature at the path ("Feature/Maps/Europe"), made when
  // missing. The first component is the root's own name; a path without
  // "/" names no feature and gives none.
  std::shared_ptr<model::FeatureNode> findOrCreateFeaturePath(const CString& path);

  // --- what custom actions and removals ask of the run ---------------------------
  // The run mode of the page sequence.
  int32_t getWizardMode() const override;
  // The installed state word: non-zero once an older installation is known.
  int32_t getOlderInstallationValue() const override { return installedState_; }
  // The configuration mode: at 2 the run only makes a configuration file,
  // and the actions marked to hold back then do not run.
  int32_t getStateNumber() const override { return options_.configMode; }
  CString oldCabProvider() const override;
  CString oldCabProgramName() const override;
  CString cabProvider() const override;
  CString cabProgramName() const override;
  int32_t targetPlatform() const override { return targetPlatform_; }
  bool extractEntryToBuffer(const CString& name, std::vector<uint8_t>& buffer) override;
  bool readProvisioningFiles(const std::vector<uint8_t>& document, std::vector<CString>& paths) override;

  // --- set-up of the run -------------------------------------------------------
  // Opens the resource package (an empty path: this executable's own, or the
  // "setup.tires" beside it) and reads the definition, the installer
  // configuration and the merged projects; false with the start-up error.
  bool readInstallerInfo(const CString& packagePath, int32_t& error);
  // Every "MergeProjectData_" entry must hold the definition of the project
  // it names, with a program id.
  bool loadMergeProjects();
  // Sets the run up once the definition is read; false with kErrorInstalledLogMissing
  // when the copy of an installed program lacks its installed log.
  bool initialize(int32_t& error);
  // 0 when nothing keeps a run without windows from installing, 1 when the
  // program belongs to another user (named in `owner`), 2 when
  // administrative rights are missing.
  int32_t readPreviousInstalledLog(CString& owner);

  // --- path macros, space and versions (installer_queries.cpp) ------------------
  // The text with its path macros expanded for the target device (output
  // services, the definition's variables, the all-users choice and the
  // installation folder); false when a macro cannot be expanded.
  bool expandPathMacros(const CString& text, CString& expanded) const override;
  // The same for the device the input or the output services stand for;
  // empty when the expansion fails.
  CString expandMacrosForSide(const CString& text, bool inputSide) const override;
  // The text expanded for the platform the installer runs on, after checking
  // that every macro of it exists there; empty when one does not.
  CString expandPath(const CString& text) const;
  // The bytes the run downloads and installs: the features it installs,
  // with the packages it fetches from the update server. What it replaces
  // or removes is moved aside until it ends, so it frees nothing meanwhile;
  // with subtractRemoved, what another program's record frees is taken off
  // (0 when it frees as much or more).
  uint64_t computeRequiredSpace(bool subtractRemoved);
  // The newest revision the run knows: the project's, the installed one's
  // while nothing else decided, and the bulletin's when asked and online
  // features are used.
  core::Version getNewestVersion(bool withBulletin) const;
  // The installed products that scripts load by folder, with the actions
  // they queue.
  model::InstalledProductList& getInstalledProductList() override { return *installedProducts_; }

  // --- folders and command lines -----------------------------------------------
  CString getProgramDataFolder() const;
  CString getInstallerDataFolder() const override;
  // The command line that starts the installer again with this run's options.
  CString buildRestartCommandLine(const CString& prefix) const;
  // The command line that starts this module as the empty installer of the
  // process `handle`; false when the module's own path is unknown.
  bool buildEmptyInstallerCommandLine(os::Handle handle, CString& commandLine) const;
  // Writes the choices as "PreviousSettings.xml" into the installer's data
  // folder (made when missing) and keeps the bulletin, for a restart.
  bool saveSettingsForRestart();

 private:
  struct StoredUpdatePackage {
    CString versionText;
    CString url;
    uint64_t size = 0;
    CString digest;
    CString path;
  };

  void createWorkingFolder();
  const LanguageTemplatePair* mainLanguageTemplate() const;
  void recordLanguagePackage(const std::shared_ptr<model::FeatureNode>& feature, int32_t kind, const CString& location,
                             uint64_t size);
  bool describeLanguageFile(const std::shared_ptr<model::FeatureNode>& variant, const CString& path);
  bool checkInstalledRecordsInstaller(bool withBulletin);
  void updateInstalledFeatureFlags(bool installed);
  std::shared_ptr<model::FeatureNode> findDefinitionFeature(const CString& path) const;
  void splitForRepair(int32_t mode, FeatureSet& install, FeatureSet& remove);
  void noteVersionConflict(const model::FeatureNode& record, const model::FeatureNode& feature);
  // `namingPackage`: a package other than this module's is named, for a
  // restart of this installer.
  CString buildCommandLine(const CString& prefix, bool emptyInstaller, os::Handle handle,
                           const CString& emptyInstallerPath, bool namingPackage = true) const;

  const InstallerOptions options_;
  const bool administrativeRights_ = true;
  std::shared_ptr<platform::PlatformServices> inputServices_;
  std::shared_ptr<platform::PlatformServices> scriptHostServices_;
  std::shared_ptr<platform::PlatformServices> outputServices_;
  std::shared_ptr<platform::PlatformServices> scriptOutputServices_;

  std::unique_ptr<packages::PackageArchive> resources_;
  std::unique_ptr<model::InstallDataDocument> definition_;
  model::InstallerInfoEx installerInfo_;
  std::unique_ptr<packages::DownloadQueue> downloadQueue_;
  std::unique_ptr<BulletinChecker> bulletinChecker_;
  std::vector<uint8_t> bulletinData_;
  std::unique_ptr<PageSequence> pageSequence_;
  std::shared_ptr<InstallerMessages> messages_;
  bool separatePackage_ = false;
  model::ProjectSettings savedProjectSettings_;
  std::vector<std::shared_ptr<model::InstallDataDocument>> mergedProjects_;

  bool tethered_ = false;
  int32_t targetPlatform_ = kNoTargetPlatform;
  bool wipeOldInstallation_ = false;
  bool forAnyone_ = true;
  bool useOnlineFeatures_ = true;
  bool bulletinChecked_ = false;
  bool restoreFullBackup_ = false;
  CString fullBackupPath_;
  int32_t maintenanceChoice_ = 0;
  bool maintenanceWipe_ = false;
  CString targetFolder_;
  uint16_t languageId_ = 0;
  CString languageName_;
  std::set<uint16_t> localLanguageIds_;
  bool forcedLanguageFile_ = false;
  bool applicationLanguagesScanned_ = false;
  std::vector<LanguageTemplatePair> languageTemplates_;

  int32_t installResult_ = kResultSuccess;
  int32_t checkFailure_ = 0;
  int32_t fullBackupRestoreResult_ = kRestoreNotRun;
  bool fullBackupStorageFull_ = false;
  bool rebootRequired_ = false;
  bool madeChanges_ = false;
  bool madeTargetFolder_ = false;
  bool skipSkippableFeatures_ = false;
  bool installOnFeatureSelection_ = true;
  bool featureSelectionShown_ = false;
  int32_t redistLastError_ = 0;
  int32_t failedFeatureCount_ = 0;
  bool sessionFlaggedFeature_ = false;
  bool installedPackagesAvailable_ = true;
  bool brokenPackagesAvailable_ = true;
  uint64_t extraSpace_ = 0;
  int32_t deviceDpi_ = 100;
  CString launchOverrideProgram_;
  CString launchOverrideArguments_;
  bool launcherNotified_ = false;
  CString pendingMessage_;
  CString failureReason_;
  CString workingFolder_;
  // Held while the working folder is this run's.
  os::UniqueHandle workingFolderMark_;
  std::shared_ptr<model::FeatureNode> eula_;
  StoredUpdatePackage updatePackage_;
  bool relaunchFailed_ = false;
  // Read by the script of another thread.
  std::atomic<uint32_t> scriptCancels_{0};
  PageScriptRunner pageScriptRunner_;
  // The thread that set the runner; read by the engine's worker.
  std::atomic<std::thread::id> pageScriptThread_{};

  PageHandlerFactory pageHandlerFactory_;
  std::unique_ptr<WizardPage> currentPage_;
  std::map<CString, std::shared_ptr<model::RequirementCheck>> requirementScripts_;
  std::unique_ptr<CustomActionRunner> customActions_;
  std::shared_ptr<RedistCatalog> redistCatalog_;
  AvailablePackages availablePackages_;
  std::unique_ptr<PackageCache> packageCache_ = std::make_unique<NullPackageCache>();
  std::map<CString, BannerEntry> banners_;
  std::unique_ptr<model::InstallerSettings> settings_;
  std::vector<std::shared_ptr<platform::InstallerTask>> tasks_;
  std::unique_ptr<model::InstalledProductList> installedProducts_;

  int32_t installedState_ = 0;
  bool olderInstaller_ = false;
  bool revisionAccepted_ = false;
  bool revisionChecked_ = false;
  int32_t uninstallCompatibility_ = 1;

  FeatureSet selection_;
  std::shared_ptr<model::InstalledProduct> installedProduct_ = std::make_shared<model::InstalledProduct>();
  std::shared_ptr<model::InstalledProduct> otherProgramRecord_;
  CString missingRecordReason_;
  CString versionConflict_;
  std::vector<std::shared_ptr<model::FeatureNode>> keptNewerRecords_;
  bool installedLogDamaged_ = false;
  bool installedVariablesTaken_ = false;
  std::vector<CString> missingFiles_;
  FeatureSet recordsMissingFiles_;
  // Installed feature record to definition feature, and back.
  FeatureMap recordToFeature_;
  FeatureMap featureToRecord_;
  // Taken out of the tree for the platform, with the former parent.
  FeatureMap removedFeatures_;
};

}  // namespace zet::engine

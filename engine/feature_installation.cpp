// Installing one feature: its package is found and unpacked into the target
// through the copier, its post-copy script runs, its package may go into
// the package cache, and a feature that cannot be copied is offered again
// (going on after the files that arrived intact) or skipped. Whatever way a
// feature fails, it leaves nothing of itself.
#include "engine/install_engine.h"

#include <algorithm>

#include "core/log.h"
#include "engine/admin_log.h"
#include "engine/available_packages.h"
#include "engine/download_context.h"
#include "engine/engine_helpers.h"
#include "engine/installation_target.h"
#include "engine/installed_feature_builder.h"
#include "engine/installer.h"
#include "engine/language_file_copier.h"
#include "engine/package_cache.h"
#include "engine/remaining_time_estimator.h"
#include "engine/run_leftovers.h"
#include "os/device/clock.h"
#include "os/wide_text.h"
#include "packages/entry_decoders.h"
#include "packages/package_stream_parser.h"
#include "packages/pipelined_sink.h"
#include "platform/file_handle.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "scripting/installer_script.h"

namespace zet::engine {
namespace {

// Which source an installed package came from, for the package cache.
constexpr int32_t kUsedResourceEntry = 1;
constexpr int32_t kUsedDownload = 2;

constexpr int32_t kSmallFileCount = 300;
constexpr uint32_t kSmallFileSize = 100;
constexpr uint32_t kSmallPassMs = 2000;
constexpr int32_t kBigFileCount = 100;
constexpr uint32_t kBigFileSize = 100000;
constexpr uint32_t kBigPassMs = 5000;

CString calibrationFile(const CString& folder, int32_t number) {
  return platform::combinePath(folder, CString::Formatted(u"_ti_tme_%i.mte", number));
}

// Writes calibration files of one size until the count or the time is
// reached, at least one; the ticks before each file and after the last are
// kept when asked. Write failures only make the measure worse.
int32_t writeCalibrationFiles(platform::PlatformServices& services, const CString& folder,
                              const std::vector<uint8_t>& zeros, uint32_t size, int32_t maxCount, uint32_t maxMs,
                              std::vector<uint32_t>* ticks) {
  const uint32_t start = os::getTickCount();
  int32_t count = 0;
  do {
    if (ticks) ticks->push_back(os::getTickCount());
    platform::FileHandleValue handle = services.createFileForWrite(calibrationFile(folder, count));
    if (handle != os::INVALID_HANDLE_VALUE) {
      services.writeFile(handle, zeros.data(), size);
      services.closeFile(handle);
    }
    ++count;
  } while (count < maxCount && os::getTickCount() - start < maxMs);
  if (ticks) ticks->push_back(os::getTickCount());
  for (int32_t i = 0; i < count; ++i) services.deleteFile(calibrationFile(folder, i));
  return count;
}

// The raw bytes of a package entry into an open file.
class FileWriteSink : public packages::ExtractSink {
 public:
  explicit FileWriteSink(platform::FileHandle& file) : file_(file) {}
  void begin(uint64_t) override {}
  bool write(uint32_t count, const uint8_t* bytes) override { return file_.write(bytes, count) == count; }
  bool end() override { return true; }

 private:
  platform::FileHandle& file_;
};

}  // namespace

bool InstallEngine::installFeature(const std::shared_ptr<model::FeatureNode>& feature, bool downloaded,
                                   const CString& downloadedFile) {
  estimator_->beginCopy();
  // One copier and one parser for every attempt: a retry of a package
  // stream passes over the files an earlier attempt completed, and a
  // feature that fails in the end takes back what all its attempts wrote.
  InstallationTarget target(installer_, installer_.getTargetFolder());
  LanguageFileCopier copier(*this, *featureBuilder_, *fileListener_, *targetServices_, rollbackData_->targetFiles(),
                            feature);
  packages::PackageStreamParser parser(&target, copier, *targetServices_);
  // The bytes of the copier's count that have left the progress already.
  uint64_t takenBack = 0;
  bool askSkip = false;
  for (;;) {
    adminLogInstallStart(*feature);
    if (skippedFeatures_.count(feature) != 0) {
      // Its download failed, or it was skipped: recorded as failed, and the
      // run goes on.
      featureBuilder_->selectFeature(feature);
      featureBuilder_->markCurrentFailed();
      adminLogInstallSkipped(*feature);
      estimator_->endCopy();
      return true;
    }
    int32_t usedKind = 0;
    CString location;
    std::shared_ptr<model::FeatureNode> installed;
    // A rollback must find every file the feature wrote: one that could
    // not be listed fails the feature. The folders the copy made come into
    // their places before anything else of the run sees them.
    const bool extracted =
        extractFeaturePackage(feature, downloaded ? downloadedFile : CString(), copier, target, parser, usedKind,
                              location, installed) &&
        copier.placeNewFolders() && installedFiles_.append(copier.writtenFiles());
    adminLogInstallResult(*feature, extracted);
    if (extracted) {
      rollbackNeeded_ = true;
      // A copy the parser made for this feature alone hands its tree to the
      // record; the feature's own node, and a copy the feature steps walk
      // later, keep theirs.
      const bool steps = needsFeatureSteps(*installed);
      featureBuilder_->setInstalledContent(*installed, installed != feature && !steps);
      if (auto record = featureBuilder_->currentRecord()) copier.listIndexFiles(*record, target);
      runPostCopyScript(*feature, false);
      estimator_->endCopy();
      cachePackage(*feature, usedKind, location);
      if (steps) {
        // The copy a package stream made has no name; the feature steps
        // find the feature's record by the name of the feature it stands for.
        if (installed != feature) installed->rename(feature->fullName());
        featureSteps_.push_back(installed);
      }
      installer_.setMadeChanges(true);
      return true;
    }

    auto takeBack = [&](uint64_t bytes) {
      bytes = std::min(bytes, copier.bytesCopied() - takenBack);
      takenBack += bytes;
      copiedBytes_ -= std::min(copiedBytes_, bytes);
      lastReportedBytes_ = std::min(lastReportedBytes_, copiedBytes_);
    };
    // Nothing of a failed feature stays: its files go, the originals it
    // moved aside come back, and its bytes leave the progress.
    auto undo = [&] {
      // The parser's files go before the copier puts the originals back in
      // their places; the parser starts afresh.
      uint64_t discarded = 0;
      parser.discardWrittenFiles(discarded);
      if (!copier.undo()) adminLogSection(u"Failed to undo the installation of " + feature->name());
      takeBack(copier.bytesCopied());
    };
    // A feature that ends failed is recorded so, should the run record it.
    auto fail = [&] {
      undo();
      if (!isCancelRequested()) {
        installer_.noteFailureReason(u"The feature " + feature->displayName() + u" could not be installed");
      }
      featureBuilder_->markCurrentFailed();
      estimator_->endCopy();
      return false;
    };
    bool stop = false;
    waitWhilePaused(stop);
    if (stop || !listener_ || copier.isCancelled()) return fail();
    if (copier.cannotWrite()) {
      installer_.getMessages()->msgNoWriteRights();
      return fail();
    }
    if (askSkip) downloads_->setSkipSkippableFeatures(listener_->askSkipSkippableFeatures(feature->displayName()));
    const bool skip = downloads_->isSkippingSkippableFeatures() && feature->isSkippable();
    if (!skip) {
      do {
        if (!listener_->askRetryFeature()) return fail();
      } while (!targetServices_->reconnect());
      listener_->onFeatureRetryBegin();
      // A package stream goes on after the files that arrived intact; the
      // content folders are copied again from their start.
      if (usedKind == kUsedResourceEntry || usedKind == kUsedDownload) {
        takeBack(keepIntactFiles(parser));
      } else {
        undo();
      }
      listener_->onFeatureRetryEnd();
      askSkip = feature->isSkippable();
    } else {
      // Skipped for the rest of the run: its share of the total counts as
      // done, and the next attempt records it as failed.
      undo();
      copiedBytes_ += copySize(*feature);
      skippedFeatures_.insert(feature);
    }
  }
}

uint64_t InstallEngine::keepIntactFiles(packages::PackageStreamParser& parser) {
  // The files after the intact ones go: a file written again must not find
  // its earlier copy in its place, where it would be saved aside as an
  // original and come back on a rollback.
  uint64_t dropped = 0;
  parser.keepVerifiedFiles(dropped);
  if (parser.resumePoint() > 0) {
    adminLog(CString::Formatted(u"Resuming after %u files that arrived intact",
                                static_cast<uint32_t>(parser.writtenCount())));
  }
  return dropped;
}

bool InstallEngine::extractFeaturePackage(const std::shared_ptr<model::FeatureNode>& feature,
                                          const CString& downloadedFile, LanguageFileCopier& copier,
                                          InstallationTarget& target, packages::PackageStreamParser& parser,
                                          int32_t& usedKind, CString& location,
                                          std::shared_ptr<model::FeatureNode>& installed) {
  PackageSource source;
  if (!downloadedFile.IsEmpty()) {
    source.kind = kSourceLzmaFile;
    source.location = downloadedFile;
    if (!inputServices_->getFileSize(downloadedFile, source.size)) return false;
  } else if (!installer_.availablePackages().first(*feature, source, kSourceDownload)) {
    // An address alone is no package at hand.
    core::logWide(u"No package of %s is at hand", feature->name());
    return false;
  }
  location = source.location;
  if (source.size == 0) {
    installed = feature;
    return true;
  }
  bool ok = false;
  if (source.kind == kSourceLzmaFile || source.kind == kSourceResourceEntry) {
    // The files are written while the next ones are decoded; the pipeline
    // has handed over every piece by the time it is gone.
    packages::PipelinedSink pipeline(parser);
    if (source.kind == kSourceLzmaFile) {
      usedKind = kUsedDownload;
      platform::FileHandle file;
      if (!file.openForRead(inputServices_, source.location)) return false;
      ok = packages::decodeLzmaToSink(*inputServices_, file.get(), source.size, pipeline);
    } else {
      usedKind = kUsedResourceEntry;
      ok = archive_.extractEntry(source.location, pipeline);
    }
  } else if (source.kind == kSourceContentFolders) {
    installed = feature;
    return copier.copyContent(*feature, target, inputServices_);
  }
  installed = parser.feature();
  return ok && installed != nullptr;
}

bool InstallEngine::runPostCopyScript(const model::FeatureNode& feature, bool uninstall) {
  // The script of a language feature is its language template's, found by
  // the feature's name or by its parent's.
  const model::InstallData& definition = installer_.definition();
  std::shared_ptr<model::LanguageTemplate> record;
  auto findTemplate = [&](const CString& name) {
    for (int i = 0; i < definition.getLanguageTemplateCount() && !record; ++i) {
      auto candidate = definition.getLanguageTemplate(i);
      if (candidate->feature().CompareNoCase(name) == 0) record = candidate;
    }
  };
  findTemplate(feature.name());
  if (!record) {
    if (auto parent = feature.parent()) findTemplate(parent->name());
  }
  if (!record) return true;
  const CString& text = uninstall ? record->removalScript() : record->installScript();
  if (text.IsEmpty()) return true;
  scripting::InstallerScript script(installer_);
  if (script.loadScript(text) && script.callFunction(u"exec", 0, nullptr, 0, nullptr)) return true;
  adminLogSection(u"Post-copy script of " + feature.name() + u" failed: " + script.message());
  return false;
}

void InstallEngine::cachePackage(const model::FeatureNode& feature, int32_t usedKind, const CString& location) {
  if (!cacheChanged_ || (usedKind != kUsedResourceEntry && usedKind != kUsedDownload)) return;
  const CString path = model::redistPayloadPath(installer_.packageCache().folder(), feature, true);
  if (path.IsEmpty()) return;
  if (usedKind == kUsedDownload) {
    platform::copyFileBetweenServices(*inputServices_, location, *inputServices_, path);
    return;
  }
  platform::FileHandle file;
  if (!file.openForWrite(inputServices_, path)) return;
  FileWriteSink sink(file);
  uint64_t unpackedSize = 0;
  uint32_t method = 0;
  const bool copied = archive_.copyRawEntry(location, sink, unpackedSize, method);
  if (!file.close() || !copied) inputServices_->deleteFile(path);
}

bool InstallEngine::needsFeatureSteps(const model::FeatureNode& feature) const {
  const model::IisSettings* iis = feature.iisSettings();
  return feature.hasRegistryEntries() || feature.environmentVariableCount() > 0 ||
         feature.fileAssociationCount() > 0 || feature.featureScriptCount() > 0 || feature.shortcutCount() > 0 ||
         feature.hasFlaggedFile() || (iis != nullptr && iis->hasEntries()) || feature.firewallRuleCount() > 0;
}

void InstallEngine::calibrateCopySpeed() {
  const CString folder = platform::combinePath(installer_.getTargetFolder(), kCalibrationFolder);
  platform::PlatformServices& services = *targetServices_;
  platform::createFolderPath(services, folder);
  for (int32_t i = 0; i < kSmallFileCount; ++i) services.deleteFile(calibrationFile(folder, i));
  const std::vector<uint8_t> zeros(kBigFileSize, 0);

  const uint32_t smallStart = os::getTickCount();
  const int32_t smallCount =
      writeCalibrationFiles(services, folder, zeros, kSmallFileSize, kSmallFileCount, kSmallPassMs, nullptr);
  const uint32_t smallMs = os::getTickCount() - smallStart;
  std::vector<uint32_t> bigTicks;
  const int32_t bigCount = writeCalibrationFiles(services, folder, zeros, kBigFileSize, kBigFileCount, kBigPassMs, &bigTicks);
  services.removeDirectory(folder);
  estimator_->calibrate(smallCount, smallMs, bigCount, kBigFileSize, bigTicks);
}

}  // namespace zet::engine

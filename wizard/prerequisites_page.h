// The Prerequisites page: before anything is installed, the installer's own
// data is checked entry by entry, the device and platform are checked
// against the definition, and the update bulletin is fetched from the
// update server. Passed without a dialog (`onNext`), the checks run in
// sequence and each failure is written to the administrative log; the
// update check of start-up uses the page's bulletin download the same way.
//
// The dialog's own steps (the Internet check, newer languages and the
// newer installer that the bulletin may offer, the language choice) run
// only with the dialog, which comes with the user interface.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine_event_listener.h"
#include "engine/installer.h"
#include "engine/wizard_page.h"
#include "model/update_bulletin.h"
#include "os/cstring.h"
#include "packages/download_queue.h"

namespace zet::wizard {

// The integrity check's state word.
constexpr int32_t kIntegrityRunning = 1;
constexpr int32_t kIntegrityPaused = 2;
constexpr int32_t kIntegrityPassed = 3;
constexpr int32_t kIntegrityFailed = 4;
constexpr int32_t kIntegrityPassedBefore = 5;

// States of the platform row; kPlatformValid is the device check's success.
constexpr int32_t kPlatformValid = 1;
constexpr int32_t kPlatformComponentsMissing = 2;
constexpr int32_t kPlatformAccessError = 3;
constexpr int32_t kPlatformNoValidDevice = 5;
constexpr int32_t kPlatformNoDeviceConnected = 6;
constexpr int32_t kPlatformUnsupported = 7;
constexpr int32_t kPlatformOnly32bit = 8;
constexpr int32_t kPlatformOnly64bit = 9;
constexpr int32_t kPlatformWindowsVersion = 10;

// Results of the bulletin download.
constexpr uint32_t kBulletinAccepted = 0;
constexpr uint32_t kBulletinCorrupted = 3;
// The server went silent, or sent too slowly to end in time: no download
// status tells that apart from other transfer faults.
constexpr uint32_t kBulletinTimedOut = 6;

// The translated text of the platform row for a device check's state, its
// text and the device code found.
CString platformRowText(int32_t state, const CString& text, int32_t deviceCode);

// The bulletin as the server sends it: taken as it is when the live-update
// address ends in "xml"; otherwise an LZMA stream followed by the SHA-1 of
// that stream, which must match before the stream is decoded. False when
// the payload is refused; `bytes` then is unchanged.
bool checkBulletinPayload(const CString& liveUpdateUrl, std::vector<uint8_t>& bytes);

// What the page tells its dialog of its downloads, on the download queue's
// thread: the dialog only posts it to its window.
class PrerequisitesListener {
 public:
  // A download's body length in bytes (0 when the server gives none).
  virtual void downloadStarted(uint64_t total) = 0;
  // More bytes of that body arrived.
  virtual void downloadProgress(uint64_t bytes) = 0;
  // The newer installer's download ended with the status.
  virtual void newerInstallerArrived(uint32_t status) = 0;

 protected:
  ~PrerequisitesListener() = default;
};

// The file name of a newer installer: the name its address gives the file
// (up to its first '.'), "_", the build number and ".exe".
CString newerInstallerFileName(const CString& url, int32_t revision);

// The page owns the bulletin download; whoever needs the bulletin waits for
// it with an `engine::EngineEventListener` registered with the page.
class PrerequisitePage : public engine::WizardPage,
                         public engine::DownloadNotifier,
                         private packages::DownloadListener {
 public:
  // With `withoutHooks` the page runs no custom-action hook (a page made
  // only for its bulletin download).
  explicit PrerequisitePage(engine::Installer& installer, bool withoutHooks = false);
  ~PrerequisitePage() override;

  // WizardPage
  bool isReady() override;
  bool canGoBack() override { return false; }
  CString getName() override { return u"Prerequisite page"; }
  void onLeave(int32_t newKind) override;
  // The checks in sequence, then the evaluation of the run.
  bool onNext() override;

  // --- the checks ----------------------------------------------------------------
  int32_t integrityState() const;
  // Verifies every entry of the resource package; a paused check waits
  // between two entries, a stopped one returns where it is.
  void checkDataIntegrity();
  void pauseIntegrityCheck();
  void resumeIntegrityCheck();
  void stopIntegrityCheck();
  // The device and platform check: the platform-row state (kPlatformValid
  // when the device fits the definition), a text for some states, the
  // device code and the platform detected.
  int32_t checkValidDevice(CString& text, int32_t& deviceCode, int32_t& platform);

  // --- the update bulletin -------------------------------------------------------------
  // Readies the page for a bulletin download; false when the run checks no
  // updates or the project names no update server. The download starts
  // with the wait.
  bool startBulletinDownload();
  // Starts the bulletin download and waits for it with an
  // `engine::EngineEventListener`: each report of the download wakes the
  // wait, a download that failed before any data arrived is fetched again
  // (a few times), and a download silent for 8000 ms is given up. The
  // accepted bulletin is handed to the installer. kBulletinAccepted, or why
  // it was not (a download status, kBulletinCorrupted or kBulletinTimedOut).
  uint32_t waitForBulletin();
  // The newer installer the bulletin offers to this run; only the dialog's
  // checks look for one, so without it there is none. The text is its
  // address; the words its build number, its platform and the low and high
  // halves of its size.
  bool newInstallerOffer(CString& text, uint32_t words[4]) const;
  void rememberNewerInstaller(const std::shared_ptr<model::EmptyInstaller>& record);

  // --- the newer installer -------------------------------------------------------------
  // Downloads the record's installer for the file at `path`; the dialog's
  // listener hears of it. False when nothing was started.
  bool startNewerInstallerDownload(const std::shared_ptr<model::EmptyInstaller>& record, const CString& path);
  // The download ended with the status: its stream is decoded into the
  // file, checked against the record's size and SHA-1 and started. True
  // when the newer installer runs and this run is to end; otherwise the
  // file is gone.
  bool startDownloadedInstaller(uint32_t status);
  // A file of the record's installer already here is started when it is
  // the one the record names (size and SHA-1); a file that is not is
  // deleted. True when it runs.
  bool startNewerInstallerFile(const std::shared_ptr<model::EmptyInstaller>& record, const CString& path);
  bool newerInstallerDownloading() const;
  void cancelNewerInstallerDownload();

  // --- for the dialog ---------------------------------------------------------------------
  void setListener(PrerequisitesListener* listener);
  // The dialog runs the checks step by step and reports where they ended.
  void setCheckResults(bool finished, bool deviceValid);
  void setInternetAvailable(bool available) { internet_ = available; }
  // Gives up the bulletin download that runs or is about to start; its
  // wait returns at once.
  void cancelBulletinDownload();

  // --- engine::DownloadNotifier: the bulletin download ---------------------------------
  void addListener(engine::DownloadNotifierListener* listener) override;
  void removeListener(engine::DownloadNotifierListener* listener) override;
  void startLiveUpdateDownload() override;
  void enqueueSingleDownload() override;
  // The page's one download is the bulletin; it has no batch to run again.
  void enqueueDownloadBatch() override {}
  // Lets a stopped integrity check run again (Retry).
  void clearStop();
  // What Next does once the checks passed: another program's record is
  // dealt with, the run is evaluated and a newer installer taken when the
  // command line asks for it. False keeps the wizard on the page.
  bool settleAfterChecks();
  // The checks of Next on the dialog before the run is evaluated: a web
  // installer needs its server (or the user's consent), the online
  // features are settled, and another program's record is dealt with.
  // False keeps the wizard on the page.
  bool finalChecks();
  // Reads the installed record when none is read yet and chooses the
  // course of the run from it and the options.
  void settleRun();
  // The full installer of a newer version, taken when the command line asks
  // for it ("update_mode newversion"); false when it cannot be saved.
  bool takeNewerInstaller();

  // The integrity check passed in this process already: a second visit
  // skips it. A test that opens another package forgets it.
  static void forgetPassedIntegrityCheck();

 private:
  static constexpr uint32_t kBulletinTimeoutMs = 8000;
  // A bulletin is a small document; a larger answer is refused.
  static constexpr uint64_t kMaxBulletinBytes = 32u << 20;

  // packages::DownloadListener, on the queue's thread.
  void onSize(packages::DownloadQueue::Job& job, uint64_t size) override;
  void onStart(packages::DownloadQueue::Job& job) override;
  bool onData(packages::DownloadQueue::Job& job, uint64_t count, const uint8_t* bytes) override;
  void onResult(packages::DownloadQueue::Job& job, uint32_t status, bool& retry) override;

  class InstallerDownload : public packages::DownloadListener {
   public:
    explicit InstallerDownload(PrerequisitePage& page) : page_(page) {}
    void onSize(packages::DownloadQueue::Job& job, uint64_t size) override;
    void onStart(packages::DownloadQueue::Job& /*job*/) override {}
    bool onData(packages::DownloadQueue::Job& job, uint64_t count, const uint8_t* bytes) override;
    void onResult(packages::DownloadQueue::Job& job, uint32_t status, bool& retry) override;

   private:
    PrerequisitePage& page_;
  };
  // An installer is larger than a bulletin, still it is held in memory.
  static constexpr uint64_t kMaxInstallerBytes = 256u << 20;

  PrerequisitesListener* listener() const;
  uint32_t acceptBulletin(uint32_t status, uint32_t error, std::vector<uint8_t>& bytes);
  // Reports the bulletin download's end to the waiting listeners; lock_ held.
  void reportBulletinEnd(uint32_t status);
  bool webInstallerConnection();
  void settleOnlineFeatures();
  bool launchNewerInstaller(const CString& path);
  bool checkPlatforms(int32_t detected);
  bool removeOtherProgram();

  engine::Installer& installer_;
  const bool withoutHooks_;

  mutable boost::mutex lock_;
  boost::condition_variable wake_;
  int32_t integrity_ = kIntegrityRunning;  // lock_
  bool stop_ = false;                       // lock_
  bool checksFinished_ = false;
  bool deviceValid_ = false;
  bool internet_ = false;
  PrerequisitesListener* listener_ = nullptr;  // lock_

  std::shared_ptr<model::EmptyInstaller> offer_;
  InstallerDownload installerDownload_{*this};
  std::shared_ptr<packages::DownloadQueue::Job> installerJob_;
  std::shared_ptr<model::EmptyInstaller> installerRecord_;
  CString installerPath_;
  std::vector<uint8_t> installerBytes_;  // lock_

  std::vector<engine::DownloadNotifierListener*> waiting_;  // lock_
  std::shared_ptr<packages::DownloadQueue::Job> bulletinJob_;  // lock_
  std::vector<uint8_t> received_;   // lock_
  bool bulletinStopped_ = false;    // lock_: cancelled; nothing more is started
  bool downloadEnded_ = false;      // lock_
  uint32_t downloadStatus_ = 0;     // lock_
  uint32_t downloadError_ = 0;      // lock_: the system error that ended it
};

}  // namespace zet::wizard

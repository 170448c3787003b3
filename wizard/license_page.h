// The license page: the wizard goes on only once the run holds an accepted
// license agreement. The agreement's text lies in the resource package, in
// a package file, or on the update server, from which the page downloads
// it first. Without a user, moving on accepts the agreement of the run's
// language, as an unattended installation is taken to agree to it; one
// that lies on the server must have been fetched whole and verified first.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/installer.h"
#include "engine/wizard_page.h"
#include "packages/download_queue.h"

namespace zet::wizard {

// Results of the license download as the dialog shows them.
constexpr uint32_t kLicenseDownloaded = 0;
constexpr uint32_t kLicenseServerUnreachable = 1;
constexpr uint32_t kLicenseNotFound = 2;
constexpr uint32_t kLicenseUnreadable = 3;
constexpr uint32_t kLicenseDownloadCancelled = 5;

// The dialog, told on the download queue's thread how the download ended.
class LicenseDownloadListener {
 public:
  virtual void licenseDownloadEnded(uint32_t result) = 0;

 protected:
  ~LicenseDownloadListener() = default;
};

// The translated text the dialog shows for a download result other than
// kLicenseDownloaded.
CString licenseDownloadResultText(uint32_t result);

class LicensePage : public engine::WizardPage, private packages::DownloadListener {
 public:
  explicit LicensePage(engine::Installer& installer) : installer_(installer) {}
  // Cancels a download still under way.
  ~LicensePage() override;

  bool isReady() override { return installer_.getEula() != nullptr; }
  CString getName() override { return u"License page"; }
  // Accepts the agreement and moves on; a run whose definition has no
  // agreement for its language cannot, nor one whose agreement lies on the
  // server and cannot be fetched.
  bool onNext() override;

  // Takes the text of the run's agreement. True when it lies on the update
  // server: `url` then holds its address and the text is still to be
  // downloaded. False otherwise, with the text (empty when it could not be
  // read) in licenseText().
  bool prepareLicenseText(CString& url);
  // Queues the download of the agreement at the address; its end reaches
  // the listener.
  void startDownload(const CString& url);
  // Waits until the download started last has ended; its result.
  uint32_t waitForDownload();
  // True when no download is under way any more; with `dontAsk` clear the
  // user is asked first, and a No leaves the download running.
  bool stopDownload(bool dontAsk);
  void setListener(LicenseDownloadListener* listener);

  // The agreement's text with a leading byte-order mark dropped.
  CString licenseText() const;

  // The check box of the dialog.
  void acceptEula() { installer_.setEula(installer_.eulaItems()); }
  void clearAcceptance() { installer_.setEula(nullptr); }

 private:
  // A license text is a small document: without a size of its own, a
  // larger download is refused.
  static constexpr uint64_t kMaxLicenseBytes = 16u << 20;
  static constexpr uint32_t kDownloadTimeoutMs = 10000;

  // packages::DownloadListener, on the queue's thread.
  void onSize(packages::DownloadQueue::Job& job, uint64_t size) override;
  void onStart(packages::DownloadQueue::Job& job) override;
  bool onData(packages::DownloadQueue::Job& job, uint64_t count, const uint8_t* bytes) override;
  void onResult(packages::DownloadQueue::Job& job, uint32_t status, bool& retry) override;

  // The downloaded package's text; the result the dialog shows.
  uint32_t takeDownloadedText(uint32_t status, std::vector<uint8_t>& bytes);

  engine::Installer& installer_;
  mutable boost::mutex lock_;
  boost::condition_variable ended_;
  std::shared_ptr<packages::DownloadQueue::Job> job_;  // lock_
  std::vector<uint8_t> received_;                      // lock_
  uint64_t limit_ = kMaxLicenseBytes;                  // lock_
  bool downloading_ = false;                           // lock_
  uint32_t result_ = kLicenseDownloadCancelled;        // lock_
  LicenseDownloadListener* listener_ = nullptr;        // lock_
  CString text_;                                       // lock_
};

}  // namespace zet::wizard

// Where the program is installed: on a handheld, the storage it goes to
// (its program folder there, with the product's folder); on a desktop
// target, a folder.
#pragma once

#include <atomic>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/installer.h"
#include "engine/wizard_page.h"
#include "platform/platform_services.h"

namespace zet::wizard {

// States of the space computation.
constexpr int32_t kSpaceComputing = 1;
constexpr int32_t kSpaceComputed = 2;

// The dialog, told on the computation's own thread what the chosen
// location offers: first that the computation starts, then its result.
class DestinationSpaceListener {
 public:
  virtual void spaceUpdate(bool done, uint64_t bytes) = 0;

 protected:
  ~DestinationSpaceListener() = default;
};

class DestinationPage : public engine::WizardPage {
 public:
  // The services are those of the system installed to.
  DestinationPage(engine::Installer& installer, std::shared_ptr<platform::PlatformServices> services)
      : installer_(installer), services_(std::move(services)) {}
  // Stops a computation still running.
  ~DestinationPage() override;

  CString getName() override { return u"Destination page"; }
  // Without a user the location chosen before, or the device's default,
  // becomes the destination.
  bool onNext() override;

  // The device's storages; on the first visit the default location of the
  // device type is chosen.
  const std::vector<CString>& loadStorages();
  // The storage at the index becomes the chosen location and its program
  // folder, with the product's folder, the destination.
  void selectStorage(std::size_t index);
  // 0 when the chosen location is not among the storages.
  std::size_t chosenIndex() const;
  // Devices whose programs must stay on the internal storage offer no choice.
  bool mayChooseLocation();
  // The free bytes of the chosen location; 0 when it is read-only or
  // write-protected (or cannot be read).
  uint64_t chosenStorageFree();
  // The extended storage of a device of type 8, whose contents a suspend
  // with the power button can lose while the application runs.
  bool isExtendedStorageOnType8();

  // The space of the chosen location is computed on a thread of its own,
  // since the size of an existing installation that a wipe frees can take
  // long to add up. A new computation stops the one before.
  void setSpaceListener(DestinationSpaceListener* listener);
  void startSpaceComputation();
  void stopSpaceComputation();
  int32_t spaceState() const;
  // The free bytes and those the wipe frees, once computed.
  uint64_t computedSpace() const;

 private:
  void computeSpace(const CString& location, const CString& existingFolder);

  engine::Installer& installer_;
  std::shared_ptr<platform::PlatformServices> services_;
  std::vector<CString> storages_;

  mutable boost::mutex lock_;
  DestinationSpaceListener* spaceListener_ = nullptr;  // lock_
  int32_t spaceState_ = kSpaceComputing;               // lock_
  uint64_t space_ = 0;                                 // lock_
  std::atomic<bool> cancel_{false};
  std::unique_ptr<boost::thread> worker_;
};

class DestinationWin32Page : public engine::WizardPage {
 public:
  DestinationWin32Page(engine::Installer& installer, std::shared_ptr<platform::PlatformServices> services);

  // Remembers the folder for the next visit.
  bool isReady() override;
  CString getName() override { return u"DestinationWin32 page"; }
  bool onNext() override;

  const CString& folder() const { return folder_; }
  // The folder becomes the destination.
  void setFolder(const CString& folder);

 private:
  engine::Installer& installer_;
  std::shared_ptr<platform::PlatformServices> services_;
  CString folder_;
};

// The folder below the program folder the product installs to: the last
// part of the project's install folder, else the program name.
CString productFolderName(const engine::Installer& installer, bool desktop);

}  // namespace zet::wizard

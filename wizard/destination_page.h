// Where the program is installed: on a handheld, the storage it goes to
// (its program folder there, with the product's folder); on a desktop
// target, a folder.
#pragma once

#include <memory>
#include <vector>

#include "engine/installer.h"
#include "engine/wizard_page.h"
#include "platform/platform_services.h"

namespace zet::wizard {

class DestinationPage : public engine::WizardPage {
 public:
  // The services are those of the system installed to.
  DestinationPage(engine::Installer& installer, std::shared_ptr<platform::PlatformServices> services)
      : installer_(installer), services_(std::move(services)) {}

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

 private:
  engine::Installer& installer_;
  std::shared_ptr<platform::PlatformServices> services_;
  std::vector<CString> storages_;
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

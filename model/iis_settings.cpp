/*
 * Turns the pool mode and identity codes into their texts and back, and keeps the lists of pools,
 * sites and applications. The add methods turn null pointers away, so clone() can dereference each
 * element it walks, and it fills its copy through those same methods.
 */
#include "model/iis_settings.h"

#include "core/format_text.h"
#include "model/enum_text.h"

namespace zet::model {
namespace {

// Indexed by AppPoolIdentity, so the order must follow the enum: 2 is LocalSystem. A new identity
// also needs kIdentityCount raised.
constexpr const char16_t* kIdentityTexts[] = {u"NetworkService", u"LocalService", u"LocalSystem",
                                              u"ApplicationPoolIdentity"};
constexpr int32_t kIdentityCount = 4;

}  // namespace

CString appPoolManagedModeName(int32_t mode) { return mode == kManagedClassic ? u"Classic" : u"Integrated"; }

// Any text other than "Classic", in whatever case, reads as integrated.
int32_t parseAppPoolManagedMode(const CString& text) {
  return core::compareNoCase(text, u"Classic") == 0 ? kManagedClassic : kManagedIntegrated;
}

CString appPoolIdentityName(int32_t identity) {
  return enumText(identity, kIdentityTexts, kIdentityCount, kIdentityNetworkService);
}

int32_t parseAppPoolIdentity(const CString& text) {
  return parseEnumTextNoCase(text, kIdentityTexts, kIdentityCount, kIdentityNetworkService);
}

bool WebSite::addApplication(const std::shared_ptr<WebApplication>& application) {
  if (!application) return false;
  applications_.push_back(application);
  return true;
}

bool IisSettings::addAppPool(const std::shared_ptr<AppPool>& pool) {
  if (!pool) return false;
  appPools_.push_back(pool);
  return true;
}

bool IisSettings::addWebSite(const std::shared_ptr<WebSite>& site) {
  if (!site) return false;
  webSites_.push_back(site);
  return true;
}

std::unique_ptr<IisSettings> IisSettings::clone() const {
  auto copy = std::make_unique<IisSettings>();
  for (const auto& pool : appPools_) copy->addAppPool(std::make_shared<AppPool>(*pool));
  for (const auto& site : webSites_) {
    auto siteCopy = std::make_shared<WebSite>();
    // Copied field by field, since copying the whole site would share its application pointers
    // with the original; a new WebSite field must be added here too.
    siteCopy->name = site->name;
    siteCopy->port = site->port;
    siteCopy->siteNumber = site->siteNumber;
    for (int i = 0; i < site->applicationCount(); ++i) {
      siteCopy->addApplication(std::make_shared<WebApplication>(*site->applicationAt(i)));
    }
    copy->addWebSite(siteCopy);
  }
  return copy;
}

}  // namespace zet::model

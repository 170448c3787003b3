// A feature's web-server settings ("InternetInformationServices"): the
// application pools and web sites it creates, with their applications.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/xml_reader.h"
#include "model/xml_writer.h"
#include "os/cstring.h"

namespace zet::model {

enum AppPoolManagedMode : int32_t { kManagedIntegrated = 0, kManagedClassic = 1 };
enum AppPoolIdentity : int32_t {
  kIdentityNetworkService = 0,
  kIdentityLocalService = 1,
  kIdentityLocalSystem = 2,
  kIdentityApplicationPool = 3,
};

CString appPoolManagedModeName(int32_t mode);
int32_t parseAppPoolManagedMode(const CString& text);
CString appPoolIdentityName(int32_t identity);
int32_t parseAppPoolIdentity(const CString& text);

// Absent attributes keep the defaults below; every reader accepts.
struct AppPool : std::enable_shared_from_this<AppPool> {
  void writeXml(XmlWriter& writer) const;
  bool readXml(const XmlAttributes& attributes);

  CString name;
  CString dotNetVersion = u"v4.0";
  int32_t queueLength = 4000;
  int32_t managedMode = kManagedIntegrated;
  bool enable32Bit = true;
  int32_t identity = kIdentityApplicationPool;
  int32_t idleTimeout = 20;
  int32_t maxProcesses = 1;
};

struct WebApplication : std::enable_shared_from_this<WebApplication> {
  void writeXml(XmlWriter& writer) const;
  bool readXml(const XmlAttributes& attributes);

  CString name;
  CString sourcePath = u"<TARGETDIR>";
  CString appPool;
};

class WebSite : public std::enable_shared_from_this<WebSite> {
 public:
  // False for a null application.
  bool addApplication(const std::shared_ptr<WebApplication>& application);
  // "WebSite" with "Applications" when it has any.
  void writeXml(XmlWriter& writer) const;
  bool readXml(const XmlAttributes& attributes);
  int applicationCount() const { return static_cast<int>(applications_.size()); }
  // i must be below the count.
  std::shared_ptr<WebApplication> applicationAt(int index) const {
    return applications_.at(static_cast<std::size_t>(index));
  }

  CString name;
  int32_t port = 80;
  int32_t siteNumber = 0;

 private:
  std::vector<std::shared_ptr<WebApplication>> applications_;
};

class IisSettings {
 public:
  // A copy that shares no element with this one: pools, sites and their
  // applications are copied one by one.
  std::unique_ptr<IisSettings> clone() const;

  bool hasEntries() const { return !appPools_.empty() || !webSites_.empty(); }
  // False for a null pointer.
  bool addAppPool(const std::shared_ptr<AppPool>& pool);
  bool addWebSite(const std::shared_ptr<WebSite>& site);
  int appPoolCount() const { return static_cast<int>(appPools_.size()); }
  std::shared_ptr<AppPool> appPoolAt(int index) const { return appPools_.at(static_cast<std::size_t>(index)); }
  int webSiteCount() const { return static_cast<int>(webSites_.size()); }
  std::shared_ptr<WebSite> webSiteAt(int index) const { return webSites_.at(static_cast<std::size_t>(index)); }

 private:
  std::vector<std::shared_ptr<AppPool>> appPools_;
  std::vector<std::shared_ptr<WebSite>> webSites_;
};

}  // namespace zet::model

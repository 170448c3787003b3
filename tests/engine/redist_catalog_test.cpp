// The redistributables catalogue: what a selection requires, in which
// order the missing ones are installed, and what a check says.
#include <gtest/gtest.h>

#include "engine/redist_catalog.h"
#include "model/platform_id.h"
#include "tests/engine/engine_test_support.h"

namespace zet::engine {
namespace {

using Names = std::vector<CString>;

class RedistCatalogTest : public InstallerRunTest {
 protected:
  // name, dependencies, superseded names, check status (-1: no check script), platform
  struct Record {
    const char16_t* name;
    Names dependencies;
    Names supersedes;
    int status;
    int32_t platform = model::kPlatformWm6;
  };

  std::unique_ptr<Installer> makeRun(const std::vector<Record>& records, const InstallerOptions& options = {}) {
    auto installer = makeInstaller(options);
    for (const Record& r : records) {
      auto record = std::make_shared<model::Redistributable>();
      record->setName(r.name);
      record->setPlatforms(model::platformMask(r.platform));
      for (const CString& name : r.dependencies) record->addDependency(name);
      for (const CString& name : r.supersedes) record->addSupersede(name);
      if (r.status >= 0) record->setCheckScript(CString::Formatted(u"function check() return '%d', 'msg' end", r.status));
      installer->redistCatalog().add(record);
    }
    installer->redistCatalog().checkAll();
    return installer;
  }
};

TEST_F(RedistCatalogTest, RequiredNamesComeAfterTheirDependencies) {
  InstallerOptions skipping;
  skipping.skippedRedistributables.insert(u"skipped");
  auto installer = makeRun({{u"app", {u"lib", u"core"}, {}, 0},
                            {u"lib", {u"core"}, {}, 0},
                            {u"core", {}, {}, 1},
                            {u"ping", {u"pong"}, {}, 0},
                            {u"pong", {u"ping"}, {}, 0},
                            {u"desk", {}, {}, 0, model::kPlatformWin32},
                            {u"skipped", {}, {}, 0}},
                           skipping);
  RedistCatalog& catalog = installer->redistCatalog();
  std::vector<std::string> log = adminLogLinesOf([&] {
    for (const char16_t* name : {u"app", u"lib", u"desk", u"skipped", u"unknown", u"ping"}) catalog.addRequired(name);
  });
  // A redistributable required twice is listed once; one for another
  // platform, a skipped one and an unknown name are not listed; a cycle
  // ends with a line that says so.
  EXPECT_EQ((Names{u"core", u"lib", u"app", u"pong", u"ping"}), catalog.requiredNames());
  EXPECT_EQ((std::vector<std::string>{"Skipping installation of skipped",
                                      "********** The redistributables depending on ping depend on each other **********"}),
            log);
  // The present one stays out of the queue; the cycle is broken at its
  // first name in list order.
  EXPECT_EQ((Names{u"lib", u"app", u"pong", u"ping"}), catalog.buildInstallQueue());
  EXPECT_TRUE(catalog.hasMissing());
  CString message;
  EXPECT_EQ(0, catalog.worstStatus(message));
  EXPECT_EQ(CString(u"msg"), message);
}

TEST_F(RedistCatalogTest, ASupersededOneLeavesTheQueue) {
  auto installer = makeRun({{u"old", {}, {}, 0}, {u"new", {}, {u"old"}, 0}, {u"other", {}, {}, 0}});
  RedistCatalog& catalog = installer->redistCatalog();
  for (const char16_t* name : {u"old", u"other", u"new"}) catalog.addRequired(name);
  EXPECT_EQ((Names{u"other", u"new"}), catalog.buildInstallQueue());
}

TEST_F(RedistCatalogTest, NothingMissingAndNothingAvailable) {
  auto installer = makeRun({{u"here", {}, {}, 1}, {u"gone", {}, {}, 0}});
  RedistCatalog& catalog = installer->redistCatalog();
  catalog.addRequired(u"here");
  EXPECT_FALSE(catalog.hasMissing());
  EXPECT_EQ(kRedistDone, catalog.installAll(nullptr));
  catalog.addRequired(u"gone");
  bool available = true;
  EXPECT_EQ((std::vector<std::string>{"********** The gone redistributable is not available **********"}),
            adminLogLinesOf([&] { available = catalog.checkAvailability(); }));
  EXPECT_FALSE(available);
  // Its set-up has no package to run from.
  EXPECT_EQ(kRedistFailed, catalog.installAll(nullptr));
  catalog.cancel();
  EXPECT_EQ(kRedistCancelled, catalog.installAll(nullptr));
}

}  // namespace
}  // namespace zet::engine

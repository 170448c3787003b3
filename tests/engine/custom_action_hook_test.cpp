// Custom actions run at the hooks of the run: those bound to the hook, in
// the sequence's order, script actions with their log lines.
#include <gtest/gtest.h>

#include "tests/engine/engine_test_support.h"

namespace zet::engine {
namespace {

using Lines = std::vector<std::string>;

class CustomActionHookTest : public InstallerRunTest {
 protected:
  static void addAction(Installer& installer, const CString& name, const CString& script,
                        int32_t type = model::kActionRunScript) {
    auto action = std::make_shared<model::CustomAction>();
    action->rename(name);
    action->setActionType(type);
    action->setCommand(script);
    installer.definition().addCustomAction(action);
  }
  std::unique_ptr<Installer> makeRun(const InstallerOptions& options = InstallerOptions()) {
    auto installer = makeInstaller(options);
    installer->setTargetPlatform(model::kPlatformWm6);
    installer->pageSequence().build(kModeNewInstallation);
    addAction(*installer, u"Plain", u"function exec() end");
    addAction(*installer, u"Reported", u"function execEx() return '5', 'no maps' end");
    addAction(*installer, u"Broken", u"x = 1");
    addAction(*installer, u"FeatureOnly", u"function exec() end", model::kActionFeatureScript);
    installer->definition().setCustomActionsSequence(
        u"[FEATSEL-ENTER]Plain,FeatureOnly,Reported;[FEATSEL-EXIT]Broken,Plain;[FEATSEL-CHANGE]Missing,Plain;"
        u"[INSTALL-BEGIN]Plain;");
    return installer;
  }
};

TEST_F(CustomActionHookTest, ActionsOfTheHookRunInOrder) {
  auto installer = makeRun();
  bool done = false;
  EXPECT_EQ((Lines{"Executing Plain custom action", "Custom action Plain executed", "Executing Reported custom action",
                   "An error occurred while executing Reported.\n\nError (5): no maps",
                   "Custom action Reported executed"}),
            adminLogLinesOf([&] { done = installer->runCustomActionHook(u"FEATSEL-ENTER", false); }));
  EXPECT_TRUE(done);
  EXPECT_TRUE(adminLogLinesOf([&] { done = installer->runCustomActionHook(u"POST-EXIT", false); }).empty());
  EXPECT_TRUE(done);
}

TEST_F(CustomActionHookTest, AFailureStopsTheHook) {
  auto installer = makeRun();
  bool done = true;
  EXPECT_EQ((Lines{"Executing Broken custom action", "********** Custom action Broken failed **********"}),
            adminLogLinesOf([&] { done = installer->runCustomActionHook(u"FEATSEL-EXIT", false); }));
  EXPECT_FALSE(done);
  EXPECT_EQ((Lines{"********** Custom action Missing not found. **********"}),
            adminLogLinesOf([&] { done = installer->runCustomActionHook(u"FEATSEL-CHANGE", false); }));
  EXPECT_FALSE(done);
}

TEST_F(CustomActionHookTest, MakingAConfigurationSkipsTheEngineHooks) {
  InstallerOptions options;
  options.configMode = kConfigMake;
  auto installer = makeRun(options);
  bool done = false;
  EXPECT_TRUE(adminLogLinesOf([&] { done = installer->runCustomActionHook(u"INSTALL-BEGIN", true); }).empty());
  EXPECT_TRUE(done);
  EXPECT_EQ(2u, adminLogLinesOf([&] { done = installer->runCustomActionHook(u"INSTALL-BEGIN", false); }).size());
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace zet::engine

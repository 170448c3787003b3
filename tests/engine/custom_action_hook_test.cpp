// Custom actions run at the hooks of the run: those bound to the hook, in
// the sequence's order, script actions with their log lines.
#include <gtest/gtest.h>

#include "core/text_traits.h"
#include "tests/engine/engine_test_support.h"

namespace zet::engine {
namespace {

using Lines = std::vector<std::string>;

// Checks custom actions by two things, the lines they add to the admin log and the success flag
// they return. makeRun() prepares an installer with a fixed set of actions and a sequence that
// binds them to hooks, and the tests then call a hook, the runner or its collecting methods on it.
class CustomActionHookTest : public InstallerRunTest {
 protected:
  // Adds to the installer's definition, not to the sequence: an action that no hook names can
  // still be run directly.
  static void addAction(Installer& installer, const CString& name, const CString& script,
                        int32_t type = model::kActionRunScript) {
    auto action = std::make_shared<model::CustomAction>();
    action->rename(name);
    action->setActionType(type);
    action->setCommand(script);
    installer.definition().addCustomAction(action);
  }
  // The actions cover the outcomes: success, a script that reports an error, one without an entry
  // point, feature scripts, a type that is neither kind, and a name that climbs out of its folder.
  std::unique_ptr<Installer> makeRun(const InstallerOptions& options = InstallerOptions()) {
    auto installer = makeInstaller(options);
    installer->setTargetPlatform(model::kPlatformWm6);
    installer->pageSequence().build(kModeNewInstallation);
    addAction(*installer, u"Plain", u"function exec() end");
    addAction(*installer, u"Reported", u"function execEx() return '5', 'no maps' end");
    addAction(*installer, u"Broken", u"x = 1");
    addAction(*installer, u"FeatureOnly", u"function exec() end", model::kActionFeatureScript);
    addAction(*installer, u"FeatureBroken", u"x = 1", model::kActionFeatureScript);
    addAction(*installer, u"OtherKind", u"function exec() end", 7);
    addAction(*installer, u"..\\Escape", u"function exec() end");
    // Each hook in brackets is followed by its actions in running order. Missing is named without
    // being defined. FeatureBroken and ..\Escape are defined without being named, so no hook
    // reaches them.
    installer->definition().setCustomActionsSequence(
        u"[FEATSEL-ENTER]Plain,FeatureOnly,Reported;[FEATSEL-EXIT]Broken,Plain;[FEATSEL-CHANGE]Missing,Plain;"
        u"[INSTALL-BEGIN]Plain;[PREREQ-ENTER]OtherKind,Missing;");
    return installer;
  }
};

// FeatureOnly stands between the two others but leaves no line, as a hook passes over feature
// scripts. Reported returns error 5, which is logged and still counts as executed, so the hook
// succeeds.
TEST_F(CustomActionHookTest, ActionsOfTheHookRunInOrder) {
  auto installer = makeRun();
  bool done = false;
  EXPECT_EQ((Lines{"Executing Plain custom action", "Custom action Plain executed", "Executing Reported custom action",
                   "An error occurred while executing Reported.\n\nError (5): no maps",
                   "Custom action Reported executed"}),
            adminLogLinesOf([&] { done = installer->runCustomActionHook(u"FEATSEL-ENTER", false); }));
  EXPECT_TRUE(done);
  // A hook the sequence does not mention has nothing to run, which is a success without any log
  // line.
  EXPECT_TRUE(adminLogLinesOf([&] { done = installer->runCustomActionHook(u"POST-EXIT", false); }).empty());
  EXPECT_TRUE(done);
}

TEST_F(CustomActionHookTest, AFailureStopsTheHook) {
  auto installer = makeRun();
  // Starts as true so that the false expected below has to come from the call.
  bool done = true;
  // Plain follows Broken in this hook, and the absence of its lines shows that the run stopped at
  // the failure.
  EXPECT_EQ((Lines{"Executing Broken custom action", "Custom action Broken: exec entry point missing.",
                   "********** Custom action Broken failed **********"}),
            adminLogLinesOf([&] { done = installer->runCustomActionHook(u"FEATSEL-EXIT", false); }));
  EXPECT_FALSE(done);
  // An undefined name stops the hook like a failed action: Plain comes after Missing and is not
  // run.
  EXPECT_EQ((Lines{"********** Custom action Missing not found. **********"}),
            adminLogLinesOf([&] { done = installer->runCustomActionHook(u"FEATSEL-CHANGE", false); }));
  EXPECT_FALSE(done);
}

TEST_F(CustomActionHookTest, MakingAConfigurationSkipsTheEngineHooks) {
  InstallerOptions options;
  options.configMode = kConfigMake;
  auto installer = makeRun(options);
  bool done = false;
  // The second argument marks a hook called by the engine itself. While a configuration is made it
  // is skipped and reported as done.
  EXPECT_TRUE(adminLogLinesOf([&] { done = installer->runCustomActionHook(u"INSTALL-BEGIN", true); }).empty());
  EXPECT_TRUE(done);
  // The same hook called with false does run Plain, which gives its two lines, "Executing" and
  // "executed".
  EXPECT_EQ(2u, adminLogLinesOf([&] { done = installer->runCustomActionHook(u"INSTALL-BEGIN", false); }).size());
  EXPECT_TRUE(done);
}

// Feature scripts run by name only; each outcome as a user reads it in the log.
TEST_F(CustomActionHookTest, FeatureScriptsAndSingleActions) {
  auto installer = makeRun();
  CustomActionRunner& runner = installer->customActions();
  struct Case {
    const char16_t* name;
    bool viaFeatureScript;
    bool done;
    Lines lines;
  };
  // The flag picks the call. runFeatureScript takes a name and reports an unknown one itself,
  // while runAction needs the action, so rows that use it must name a defined one.
  const Case cases[] = {
      {u"FeatureOnly", true, true, {"Executing FeatureOnly custom action", "Custom action FeatureOnly executed"}},
      {u"FeatureBroken", true, false,
       {"Executing FeatureBroken custom action", "Custom action FeatureBroken: exec entry point missing.",
        "********** Custom action FeatureBroken failed **********"}},
      // Not a feature script: nothing runs and nothing fails.
      {u"Plain", true, true, {}},
      {u"Missing", true, false, {"********** Custom action Missing not found. **********"}},
      {u"OtherKind", false, false,
       {"Executing OtherKind custom action", "********** Custom action OtherKind failed **********"}},
      // A name that would put the action's folder outside the temporary folder.
      {u"..\\Escape", false, false,
       {"Executing ..\\Escape custom action", "********** Error while extracting custom action packages **********",
        "********** Custom action ..\\Escape failed **********"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(core::toUtf8(c.name));
    // Starts as the opposite of the expected value, so a result that was never assigned cannot
    // pass.
    bool done = !c.done;
    const Lines lines = adminLogLinesOf([&] {
      done = c.viaFeatureScript ? runner.runFeatureScript(c.name)
                                : runner.runAction(*installer->definition().findCustomActionByName(c.name));
    });
    EXPECT_EQ(c.lines, lines);
    EXPECT_EQ(c.done, done);
  }
}

TEST_F(CustomActionHookTest, CollectingTheApplicableActions) {
  auto installer = makeRun();
  CustomActionList step;
  // Collecting keeps the order of the sequence and runs nothing, so Broken does not hide the Plain
  // behind it.
  installer->customActions().collectForStep(u"FEATSEL-EXIT", step);
  ASSERT_EQ(2u, step.size());
  EXPECT_EQ(CString(u"Broken"), step[0]->name());
  EXPECT_EQ(CString(u"Plain"), step[1]->name());
  CustomActionList all;
  // Walks the hooks in sequence order. Plain appears four times, once for each hook that names it,
  // and both mentions of Missing drop out, which leaves eight entries.
  installer->customActions().collectAll(all);
  std::vector<CString> names;
  for (const auto& action : all) names.push_back(action->name());
  // Every sequenced name that has an action, as often as it is named.
  EXPECT_EQ((std::vector<CString>{u"Plain", u"FeatureOnly", u"Reported", u"Broken", u"Plain", u"Plain", u"Plain",
                                  u"OtherKind"}),
            names);
}

}  // namespace
}  // namespace zet::engine

/*
 * Checks the process-wide message and translation hooks, first with nothing installed and then
 * with a recording object in place. Without one, built-in hooks log messages and return texts
 * unchanged; an installed object receives the calls until it is destroyed, and then the built-in
 * ones return.
 */
#include "core/message_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/runtime_test_support.h"

namespace {

using namespace zet::core;
using zet::test::LogLines;

TEST(MessageHooks, WithoutInstalledHooksMessagesGoToTheLogAndTextsStayUnchanged) {
  LogLines log;
  MessageNotifier* notifier = getMessageNotifier();
  ASSERT_NE(notifier, nullptr);
  EXPECT_EQ(notifier->ask(u"Go on?", 0), kAnswerYes);
  notifier->showMessage(u"disk full");
  notifier->showError(u"broken");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Question answered Yes: Go on?", "Message: disk full",
                                                   "Error: broken"}));

  TextTranslator* translator = getTextTranslator();
  EXPECT_EQ(translator->translate("Caf\xC3\xA9"), u"Caf\u00E9");
  // The built-in translator leaves the context suffix in place.
  EXPECT_EQ(translator->translate(u"Open@@menu"), u"Open@@menu");
  // The cast chooses the narrow overload, since a bare nullptr would fit both.
  EXPECT_EQ(translator->translate(static_cast<const char*>(nullptr)), u"");
}

TEST(MessageHooks, InstalledHooksAnswerUntilRemoved) {
  LogLines log;
  {
    // It overrides only what it shows: the rest keeps the interface's defaults.
    zet::test::RecordingUserInterface boxes;
    EXPECT_EQ(getMessageNotifier(), &boxes);
    getMessageNotifier()->showMessage(u"one");
    getMessageNotifier()->showError(u"two");  // the default passes errors on
    getMessageNotifier()->showInfo(u"dropped");
    getMessageNotifier()->showNotice(u"dropped");
    EXPECT_EQ(getMessageNotifier()->ask(u"?", 0), kAnswerYes);
    EXPECT_EQ(boxes.shown, (std::vector<CString>{u"one", u"two"}));
    EXPECT_EQ(getTextTranslator()->translate("Help"), u"<Help>");
    // Only the narrow overload was replaced, so wide text comes back unchanged.
    EXPECT_EQ(getTextTranslator()->translate(u"Help"), u"Help");
    EXPECT_TRUE(log.lines().empty());
  }
  EXPECT_NE(getMessageNotifier(), nullptr);
  EXPECT_EQ(getTextTranslator()->translate("Help"), u"Help");
  getMessageNotifier()->showMessage(u"after");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Message: after"});
}

}  // namespace

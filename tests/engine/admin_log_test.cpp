/*
 * Calls the admin log functions in one run and compares every line they produce, word for word and
 * in order. The fixture clears the collected lines, then routes the log to a function that checks
 * the level and stores each line as UTF-8. Its destructor detaches that function, so later tests
 * do not log into the list.
 */
#include "engine/admin_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "model/feature_node.h"

namespace {

using namespace zet::engine;

// At file scope because the sink is a free function with no object to store into.
std::vector<std::string> capturedLines;

void capture(unsigned level, const CString& text) {
  // Runs for each line, so a wrong level is reported without stopping the run.
  EXPECT_EQ(level, zet::core::kLogLevel);
  capturedLines.push_back(zet::core::toUtf8(text.c_str()));
}

class AdminLogTest : public ::testing::Test {
 protected:
  AdminLogTest() {
    capturedLines.clear();
    zet::core::setLogSink(capture);
  }
  ~AdminLogTest() override { zet::core::setLogSink(nullptr); }
};

TEST_F(AdminLogTest, LinesOfTheRun) {
  zet::model::FeatureNode feature;
  ASSERT_TRUE(feature.rename(u"Maps"));
  // The percent sign must arrive unchanged, which shows that the text is not used as a format.
  adminLog(u"Options: use_config \\Temp\\100%s.xml");
  // An empty title still gives both rows of stars, with the two blanks that would surround it.
  adminLogSection(u"");
  adminLogCacheSettings(u"No cache", u"\\Temp\\cache");
  adminLogInstallStart(feature);
  adminLogInstallResult(feature, true);
  adminLogInstallResult(feature, false);
  adminLogInstallSkipped(feature);
  // The first flag is success and the second adds the administrator stub wording; the three calls
  // cover success without it, then success and failure with it.
  adminLogFolderCreated(u"\\Program Files\\App", true, false);
  adminLogFolderCreated(u"\\Program Files\\App", true, true);
  adminLogFolderCreated(u"\\Program Files\\App", false, true);
  adminLogFileCreated(u"\\Program Files\\App\\a.dll", false, false);
  adminLogWriteFailed();
  adminLogCloseFailed();
  adminLogRestoreStart(u"full.7z");
  adminLogRestoreFileStart(u"settings.xml");
  adminLogRestoreResult(u"settings.xml", true);
  adminLogRestoreResult(u"map.db", false);
  adminLogErrorInvoking(u"InternetOpenUrl", -2147012889);
  // There are 19 lines for 18 calls, because the cache settings take two: the type and the folder.
  const std::vector<std::string> expected = {
      "Options: use_config \\Temp\\100%s.xml",
      "**********  **********",
      "Cache type: No cache",
      "Cache download folder: \\Temp\\cache",
      "<--- Starting installation of Maps",
      "<--- Installation of Maps successfull",
      "<--- Installation of Maps failed!",
      "<--- Installation of Maps skipped",
      "Created folder \\Program Files\\App",
      "Created folder \\Program Files\\App in administrator stub",
      "********** Failed to create folder \\Program Files\\App in administrator stub **********",
      "********** Failed to create file \\Program Files\\App\\a.dll **********",
      "********** Failed writing to file **********",
      "********** Failed closing the file **********",
      "<--- Starting restoring full backup full.7z",
      "Starting restoring full backup file settings.xml",
      "Restored file settings.xml",
      "********** Failed to restore map.db **********",
      "********** Error invoking InternetOpenUrl. Error code is -2147012889 **********",
  };
  EXPECT_EQ(capturedLines, expected);
}

}  // namespace

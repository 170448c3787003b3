/*
 * Pins the exact text of the lines the admin log helpers write. Each test empties one shared
 * vector, installs a sink that appends each logged line to it as UTF-8, calls the helpers, removes
 * the sink and compares the whole vector. A missing, extra or reordered line therefore fails as
 * much as a wrong word.
 */
#include "packages/admin_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "os/last_error.h"

namespace {

using namespace zet::packages;

std::vector<std::string> capturedLines;

void capture(unsigned, const CString& text) { capturedLines.push_back(zet::core::toUtf8(text.c_str())); }

TEST(AdminLog, LinesOfTheDownloadFailures) {
  capturedLines.clear();
  zet::core::setLogSink(capture);
  adminLogErrorInvoking(u"InternetConnect", 12029);
  // The next helper is given no code: it reports the last error, so 5 has to be set right before
  // the call.
  zet::os::setLastError(5);
  adminLogLastError(u"InternetReadFile");
  parseForHttpResultOk(u"");
  zet::core::setLogSink(nullptr);
  const std::vector<std::string> expected = {
      "********** Error invoking InternetConnect. Error code is 12029 **********",
      "********** Error invoking InternetReadFile. Error code is 5 **********",
      "********** parseForHttpResultOk returned empty headers **********",
  };
  EXPECT_EQ(capturedLines, expected);
}

TEST(AdminLog, LinesOfWhatExtractionWrote) {
  capturedLines.clear();
  zet::core::setLogSink(capture);
  adminLogFolderCreated(u"\\Program Files\\App", true, false);
  adminLogFolderCreated(u"\\Bad", false, false);
  // Neither stub folder call adds a line, whether it succeeded or failed. The four folder calls
  // give two lines, while the four file calls give four.
  adminLogFolderCreated(u"\\Stub", true, true);
  adminLogFolderCreated(u"\\Stub", false, true);
  adminLogFileCreated(u"\\App\\a.exe", true, false);
  adminLogFileCreated(u"\\App\\b.exe", false, false);
  adminLogFileCreated(u"\\App\\c.exe", true, true);
  adminLogFileCreated(u"\\App\\d.exe", false, true);
  adminLogWriteFailed();
  adminLogCloseFailed();
  zet::core::setLogSink(nullptr);
  const std::vector<std::string> expected = {
      "Created folder \\Program Files\\App",
      "********** Failed to create folder \\Bad **********",
      "Created file \\App\\a.exe",
      "********** Failed to create file \\App\\b.exe **********",
      "Created file \\App\\c.exe in administrator stub",
      "********** Failed to create file \\App\\d.exe in administrator stub **********",
      "********** Failed writing to file **********",
      "********** Failed closing the file **********",
  };
  EXPECT_EQ(capturedLines, expected);
}

}  // namespace

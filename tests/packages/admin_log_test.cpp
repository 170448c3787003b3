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

}  // namespace

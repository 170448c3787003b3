// The application manager's provisioning documents, in UTF-8 and in the
// UTF-16 forms iconv makes of them.
#include "model/provisioning_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace zet::model {
namespace {

using test::runCommand;
using test::shellQuote;
using test::TempDir;
using test::writeHostFile;

// The copy runs by length and not up to a NUL, so the zero bytes of UTF-16 text reach the reader.
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Only three entries are expected back. The Install block is no file operation, MakeDir and
// Extract carry no translation, "delete" is left out although it has one, and outside.dll stands
// after its block has closed. The two blocks spell their type in different letter case, and both
// count.
const char kDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<wap-provisioningdoc>\n"
    "<characteristic type=\"Install\" translation=\"install\">\n"
    "<parm name=\"InstallPhase\" value=\"install\"/>\n"
    "</characteristic>\n"
    "<characteristic type=\"fileoperation\">\n"
    "<characteristic type=\"\\Program Files\\Tarven\" translation=\"install\">\n"
    "<characteristic type=\"MakeDir\"/>\n"
    "<characteristic type=\"\\Program Files\\Tarven\\tf.exe\" translation=\"install\">\n"
    "<characteristic type=\"Extract\">\n"
    "<parm name=\"Source\" value=\"TF~1.001\"/>\n"
    "</characteristic>\n"
    "</characteristic>\n"
    "<characteristic type=\"delete\" translation=\"install\"/>\n"
    "</characteristic>\n"
    "</characteristic>\n"
    "<characteristic type=\"\\Windows\\outside.dll\" translation=\"install\"/>\n"
    "<characteristic type=\"FileOperation\">\n"
    "<characteristic type=\"\\Windows\\Caf\xC3\xA9.dll\" translation=\"install\"/>\n"
    "</characteristic>\n"
    "</wap-provisioningdoc>\n";

const std::vector<CString> kPaths = {u"\\Program Files\\Tarven", u"\\Program Files\\Tarven\\tf.exe",
                                     u"\\Windows\\Caf\u00e9.dll"};

// The XML declaration names no encoding, so the reader has to tell it from the bytes. iconv puts a
// byte order mark before "UTF-16" output but none before "UTF-16LE".
TEST(ProvisioningDocument, FileOperationPathsInEachEncoding) {
  TempDir dir;
  writeHostFile(dir.file("doc.xml"), kDocument);
  for (const char* encoding : {"UTF-8", "UTF-16", "UTF-16LE"}) {
    int status = -1;
    std::string bytes = runCommand("iconv -f UTF-8 -t " + std::string(encoding) + " " + shellQuote(dir.file("doc.xml")),
                                   &status);
    ASSERT_EQ(0, status);
    // A path already in the list must survive, since the reader appends to the caller's vector.
    std::vector<CString> paths{u"kept"};
    EXPECT_TRUE(readProvisioningFiles(bytesOf(bytes), paths)) << encoding;
    std::vector<CString> expected{u"kept"};
    expected.insert(expected.end(), kPaths.begin(), kPaths.end());
    EXPECT_EQ(expected, paths) << encoding;
  }
}

// A file operation block inside another ends the read with false. The path \a.dll, read before it,
// stays in the list, and \b.dll is never reached.
TEST(ProvisioningDocument, NestedBlockAndBrokenDocuments) {
  std::vector<CString> paths;
  EXPECT_FALSE(readProvisioningFiles(bytesOf("<doc><characteristic type=\"FileOperation\">"
                                             "<characteristic type=\"\\a.dll\" translation=\"x\"/>"
                                             "<characteristic type=\"FileOperation\">"
                                             "<characteristic type=\"\\b.dll\" translation=\"x\"/>"
                                             "</characteristic></characteristic></doc>\n"),
                                     paths));
  EXPECT_EQ(std::vector<CString>{u"\\a.dll"}, paths);

  // The length 4 is needed because the text holds zero bytes; without it the string would end
  // after "<". Read as UTF-16LE, these bytes are "<" and then 0xD800, half of a surrogate pair
  // with no partner.
  for (const std::string& broken : {std::string(), std::string("<doc><characteristic type=\"x\">"),
                                    std::string("\x3c\x00\x00\xD8", 4)}) {
    paths.clear();
    EXPECT_FALSE(readProvisioningFiles(bytesOf(broken), paths)) << broken.size();
    EXPECT_TRUE(paths.empty());
  }
}

}  // namespace
}  // namespace zet::model

// The installer definition as the installer reads it at start-up: the
// "InstallerInfo" and LZMA "Data" entries of a resource package built with
// the package tool, read through the package reader.
#include <gtest/gtest.h>

#include <string>

#include "model/install_data.h"
#include "model/installer_info.h"
#include "tests/packages/package_test_support.h"
#include "tests/support/test_support.h"

namespace zet::packages {
namespace {

using test::readHostFile;
using test::runCommand;
using test::shellQuote;
using test::TempDir;
using test::testDataPath;
using test::toolPath;
using test::writeHostFile;

// Serialises the definition again so that two documents can be compared as text. Both sides of the
// comparison go through the same writer, so the layout of the source file plays no part.
std::string written(model::InstallData& definition) {
  std::vector<uint8_t> bytes;
  model::MemoryStream stream(bytes);
  EXPECT_TRUE(definition.writeXml(stream, false));
  return textOf(bytes);
}

TEST(DefinitionPackage, DataEntryReadsLikeThePlainFile) {
  for (const char* name : {"minimal.xml", "full.xml"}) {
    SCOPED_TRACE(name);
    const std::string source = testDataPath(std::string("definition/") + name);
    TempDir dir;
    writeHostFile(dir.file("info"), "<InstallerConfiguration InstallerType=\"Full\" InstallerPlat=\"Controller\" "
                                    "TargetPlatMask=\"Wm6\"/>\n");
    int status = -1;
    // The cd lets info and setup.tires be plain relative names. The two entries are packed
    // differently, one stored as it is and one as LZMA, so the extractions below use both ways out
    // of a package.
    runCommand("cd " + shellQuote(dir.path()) + " && " + toolPath("respack") +
                   " create setup.tires --partial --stored InstallerInfo=info --lzma Data=" + shellQuote(source) +
                   " 2>&1",
               &status);
    ASSERT_EQ(status, 0);

    PackageFixture fixture;
    int error = 0;
    ASSERT_TRUE(fixture.open(readHostFile(dir.file("setup.tires")), error)) << error;
    // A negative index means there is no such entry. It is ruled out before the cast below, which
    // would turn -1 into a huge position.
    const int64_t dataIndex = fixture.archive().findEntry(u"Data");
    ASSERT_GE(dataIndex, 0);
    // Shows that the tool did compress the entry, so extracting Data below goes through the LZMA
    // decoder.
    EXPECT_EQ(fixture.archive().entryAt(static_cast<std::size_t>(dataIndex)).method,
              static_cast<uint32_t>(PackageMethod::Lzma));
    std::vector<uint8_t> info;
    std::vector<uint8_t> data;
    ASSERT_TRUE(fixture.archive().extractEntryToBuffer(u"InstallerInfo", info));
    ASSERT_TRUE(fixture.archive().extractEntryToBuffer(u"Data", data));
    model::InstallerInfo installerInfo;
    EXPECT_TRUE(installerInfo.load(info));

    model::InstallDataDocument fromPackage;
    ASSERT_TRUE(fromPackage.parseXml(data));
    model::InstallDataDocument fromFile;
    ASSERT_TRUE(fromFile.parseXml(bytesOf(readHostFile(source))));
    EXPECT_EQ(written(fromPackage), written(fromFile));
    // Each of the sample definitions needs a Feature/Main node, as the result of the lookup is
    // used directly.
    EXPECT_EQ(fromPackage.findNodeByPath(u"Feature/Main")->countFiles(),
              fromFile.findNodeByPath(u"Feature/Main")->countFiles());
  }
}

}  // namespace
}  // namespace zet::packages

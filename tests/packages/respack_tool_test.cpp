// The respack developer tool as tests and demos call it: create, list and
// extract, and its answers to missing and damaged entries and bad usage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/packages/package_test_support.h"
#include "tests/support/test_support.h"

namespace zet::packages {
namespace {

using test::readHostFile;
using test::runCommand;
using test::shellQuote;
using test::TempDir;
using test::writeHostFile;

// A scratch folder holding three input files and a way to run the tool inside it. Each test makes
// its own, so it starts without a "pkg" or "out".
class Respack {
 public:
  // The tests compare listed sizes with these inputs: the "info" text is 25 bytes long, "data" is
  // 100000 and "empty" is 0. Changing a text here means changing the expected listing too.
  Respack() {
    writeHostFile(file("info"), "<InstallerConfiguration/>");
    writeHostFile(file("data"), sampleText(100000, 11));
    writeHostFile(file("empty"), "");
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // "pkg" with the LZMA entry "Data", and "damaged", a copy with a byte of it changed.
  bool makePackageAndDamagedCopy() const {
    // Starting at -1 keeps a status that was never filled in from passing as success.
    int status = -1;
    run("create pkg --partial --lzma Data=data", &status);
    if (status != 0) return false;
    std::string damaged = readHostFile(file("pkg"));
    // XOR with 0x40 flips one bit, so the byte is sure to differ. The package must be longer than
    // 1000 bytes, and the change must leave it readable as a package, since the tests expect the
    // entry "Data" to be reported as damaged.
    damaged[1000] ^= 0x40;
    writeHostFile(file("damaged"), damaged);
    return true;
  }
  // Runs the tool in the folder; standard error joins the output.
  std::string run(const std::string& arguments, int* status) const {
    // The arguments reach the shell unquoted, so a caller can write '' for an empty name, and the
    // plain file names in them are relative to the folder.
    return runCommand("cd " + shellQuote(dir_.path()) + " && " + test::toolPath("respack") + " " + arguments + " 2>&1",
                      status);
  }

 private:
  TempDir dir_;
};

TEST(RespackTool, CreatesListsAndExtractsEntriesInOrder) {
  Respack tool;
  int status = -1;
  // One run covers the unusual names: "=info" makes an entry with an empty name, and
  // "InstallerInfo" is given twice. The literal is split before "ber" because the letters b and e
  // would otherwise be read as part of the hex escape.
  tool.run(
      "create pkg --partial --stored InstallerInfo=info --lzma Data=data --zlib Zipped=data --stored Empty=empty "
      "--lzma =info --stored \xc3\x9c" "ber=info --stored InstallerInfo=data",
      &status);
  ASSERT_EQ(0, status);

  const std::string listing = tool.run("list pkg", &status);
  EXPECT_EQ(0, status);
  // Expected line starts, in the order of the command line. The compressed entries stop after the
  // method, since their packed size depends on the compressor; stored entries show the same size
  // twice.
  const char* const prefixes[] = {"InstallerInfo\tstored\t25\t25\t", "Data\tlzma\t", "Zipped\tzlib\t",
                                  "Empty\tstored\t0\t0\t00010000\n", "\tlzma\t", "\xc3\x9c" "ber\tstored\t25\t25\t",
                                  "InstallerInfo\tstored\t100000\t100000\t"};
  std::size_t start = 0;
  for (const char* prefix : prefixes) {
    // Searching from the start of a line must find the prefix right there, so a missing or
    // reordered entry fails even if its text turns up later.
    EXPECT_EQ(start, listing.find(prefix, start)) << prefix;
    start = listing.find('\n', start) + 1;
  }
  // Being at the very end after seven lines shows that the listing has no further entries.
  EXPECT_EQ(listing.size(), start);
  EXPECT_NE(std::string::npos, listing.find("\t100000\t", listing.find("Data")));

  // The name "InstallerInfo" must give "info", so the first of two entries with the same name
  // wins. The '' row asks for the entry with the empty name.
  struct {
    const char* name;
    const char* source;
  } extracts[] = {{"InstallerInfo", "info"}, {"Data", "data"}, {"Zipped", "data"},
                  {"Empty", "empty"},        {"''", "info"},   {"\xc3\x9c" "ber", "info"}};
  for (const auto& row : extracts) {
    // Every row writes to the same "out", so from the second row on the tool also has to replace
    // an existing file.
    tool.run(std::string("extract pkg ") + row.name + " out", &status);
    EXPECT_EQ(0, status) << row.name;
    EXPECT_EQ(readHostFile(tool.file(row.source)), readHostFile(tool.file("out"))) << row.name;
  }
}

TEST(RespackTool, MissingDamagedAndBadArgumentsFail) {
  Respack tool;
  int status = -1;
  ASSERT_TRUE(tool.makePackageAndDamagedCopy());

  // Status 1 stands for a well-formed command that could not be carried out, 2 for a command line
  // that is itself wrong. The third row gives the tool a plain text file as the package.
  struct {
    const char* arguments;
    int status;
    const char* message;
  } cases[] = {
      {"extract pkg Missing out", 1, "no entry \"Missing\""},
      {"extract damaged Data out", 1, "is damaged"},
      {"extract data Data out", 1, "not a valid resource package (error 202)"},
      {"list absent", 1, "cannot open"},
      {"create pkg2 --lzma Data=absent", 1, "cannot read absent"},
      {"create pkg2 --lzma NoEquals", 2, "usage"},
      {"create pkg2 --bzip2 Data=data", 2, "usage"},
      {"create pkg2 --lzma", 2, "usage"},
      {"list", 2, "usage"},
      {"", 2, "usage"},
  };
  for (const auto& row : cases) {
    const std::string output = tool.run(row.arguments, &status);
    EXPECT_EQ(row.status, status) << row.arguments;
    EXPECT_NE(std::string::npos, output.find(row.message)) << row.arguments << ": " << output;
  }
  // A failed extraction leaves no partial output behind.
  EXPECT_NE(0, access(tool.file("out").c_str(), F_OK));
}

// Failures leave a file that already had the output's name as it was, and
// no temporary file beside it.
TEST(RespackTool, AFailedRunLeavesTheExistingOutputAlone) {
  Respack tool;
  int status = -1;
  ASSERT_TRUE(tool.makePackageAndDamagedCopy());
  // The create row names a readable source first and an absent one second, so the run fails when
  // part of its input is good.
  const char* const failures[] = {"extract damaged Data out", "create out --stored A=info --lzma Data=absent",
                                  "stream out absent-folder"};
  for (const char* arguments : failures) {
    // Written anew for each command, so that a file spoiled by one failure cannot affect the next
    // row.
    writeHostFile(tool.file("out"), "the user's file");
    tool.run(arguments, &status);
    EXPECT_EQ(1, status) << arguments;
    EXPECT_EQ("the user's file", readHostFile(tool.file("out"))) << arguments;
  }
  // The count is compared as text and the status left unchecked, because grep exits with 1 when it
  // counts no lines. The -a option brings in names that begin with a dot.
  EXPECT_EQ("0\n", runCommand("ls -a " + shellQuote(tool.file("")) + " | grep -c tmp", &status));
  // A run that succeeds replaces it.
  tool.run("extract pkg Data out", &status);
  EXPECT_EQ(0, status);
  EXPECT_EQ(readHostFile(tool.file("data")), readHostFile(tool.file("out")));
}

}  // namespace
}  // namespace zet::packages

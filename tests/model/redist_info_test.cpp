// The redistributables list: records made from the folders of the
// "Redistributables" branch, filled from "RedistInfo.xml".
#include "model/redist_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zet::model {
namespace {

// The body goes in as raw XML, so a row with an unclosed tag breaks the whole document.
std::vector<uint8_t> document(const std::string& body) {
  const std::string text = "<?xml version=\"1.0\"?>\n<RedistInfo>\n" + body + "</RedistInfo>\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Five folders give two records: "Before" precedes the branch, "Redistributables" is the branch
// itself, and "vcrt" comes twice under one name.
RedistInfo withFolders() {
  RedistInfo info;
  for (const char16_t* name : {u"Before", u"Redistributables", u"vcrt", u"netcf", u"vcrt"}) info.addFolder(name);
  return info;
}

TEST(RedistInfo, FoldersBelowRedistributablesMakeTheRecords) {
  RedistInfo info = withFolders();
  ASSERT_EQ(2u, info.catalog().size());
  EXPECT_EQ(0u, info.catalog().count(u"Before"));
  EXPECT_EQ(0u, info.catalog().count(u"Redistributables"));
  // The later folder of a name replaces the record.
  EXPECT_EQ(info.lastRecord(), info.catalog().at(u"vcrt"));
  // The script goes to the last record made, here the second "vcrt". With no record yet, the call
  // has nothing to fill and returns false.
  EXPECT_TRUE(info.setCheckScript(u"return 1"));
  EXPECT_EQ(CString(u"return 1"), info.catalog().at(u"vcrt")->checkScript());
  RedistInfo none;
  EXPECT_FALSE(none.setCheckScript(u"x"));
}

TEST(RedistInfo, ListDocuments) {
  // Entries need at least a second attribute beside a name that is not empty, and the name must
  // match a folder's record. The second attribute may be empty, as FullName is in two rows that
  // fail for another reason.
  const struct {
    const char* name;
    std::string body;
    bool parses;
  } cases[] = {
      {"two entries", " <Redistributable Name=\"vcrt\" IsWebInstaller=\"no\">\n  <Dependency>netcf</Dependency>\n"
                      " </Redistributable>\n <Redistributable Name=\"netcf\" IsWebInstaller=\"false\"/>\n", true},
      {"dependency before any entry", " <Dependency>x</Dependency>\n <Redistributable Name=\"vcrt\" FullName=\"\"/>\n", false},
      {"supersede between entries", " <Redistributable Name=\"vcrt\" FullName=\"\"/>\n <Supersede>x</Supersede>\n", false},
      {"one attribute", " <Redistributable Name=\"vcrt\"/>\n", false},
      {"empty name", " <Redistributable Name=\"\" FullName=\"x\"/>\n", false},
      {"entry without a folder", " <Redistributable Name=\"other\" FullName=\"x\"/>\n", false},
      {"malformed", " <Redistributable Name=\"vcrt\"", false},
  };
  for (const auto& row : cases) {
    RedistInfo info = withFolders();
    EXPECT_EQ(row.parses, info.parseRedistInfo(document(row.body))) << row.name;
    // Parsing fills records but makes none, so the count stays at two even when the document is
    // refused.
    EXPECT_EQ(2u, info.catalog().size()) << row.name;
  }
  // This part reuses the first row, so that row must stay first. IsWebInstaller "no" turns the
  // flag off, while "false" leaves it on.
  RedistInfo info = withFolders();
  ASSERT_TRUE(info.parseRedistInfo(document(cases[0].body)));
  EXPECT_FALSE(info.catalog().at(u"vcrt")->isWebInstaller());
  EXPECT_TRUE(info.catalog().at(u"netcf")->isWebInstaller());
  EXPECT_EQ(CString(u"netcf"), info.catalog().at(u"vcrt")->getDependency(0));
  EXPECT_FALSE(info.parseRedistInfo({}));
}

}  // namespace
}  // namespace zet::model

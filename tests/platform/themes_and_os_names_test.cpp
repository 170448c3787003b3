// The vocabularies of themes and Windows versions.
#include <gtest/gtest.h>

#include "core/version.h"
#include "platform/os_names.h"
#include "platform/themes.h"

namespace zet::platform {
namespace {

// A name that is not known parses to -1, not to 0, because 0 is a real theme. Names and ids are
// not one to one: "Purple" parses to 0, yet themeName(0) is "Dark", which is also the answer for
// 9.
TEST(Themes, NamesIdsAndSuffixes) {
  EXPECT_EQ(4, parseTheme(u"green"));
  EXPECT_EQ(6, parseTheme(u"MERIDAN GX 2ND SKIN"));
  EXPECT_EQ(-1, parseTheme(u"NoTheme"));
  EXPECT_EQ(0, parseTheme(u"Purple"));
  EXPECT_EQ(CString(u"Dark"), themeName(0));
  EXPECT_EQ(CString(u"Dark"), themeName(9));
  EXPECT_EQ(CString(u"Harlen"), themeName(7));
  EXPECT_EQ(CString(), colourSchemeSuffix(5));
  EXPECT_EQ(CString(u"_cs1"), colourSchemeSuffix(6));
  EXPECT_EQ(CString(u"_cs3"), colourSchemeSuffix(3));
  EXPECT_EQ(CString(), colourSchemeSuffix(42));
  // The stale entry must be gone afterwards: the list is replaced, not appended to.
  std::vector<CString> suffixes{u"stale"};
  screenClassSuffixes(suffixes);
  EXPECT_EQ((std::vector<CString>{u"", u"_ic", u"_ppc", u"_ppc_wide"}), suffixes);
}

// The third part carries the service pack, and the flag separates editions that share a version.
// Pack 5 of 5.0 gives 0, while 6.1.7 still gives 23. A text of two parts such as "6.1" gives 0,
// and 10.2.0 and 11.0.0 share 32.
TEST(OsNames, IdsFromVersions) {
  struct {
    const char16_t* version;
    bool workstation;
    int32_t id;
  } rows[] = {
      {u"5.0.0", true, 1},   {u"5.0.4", true, 5},   {u"5.0.5", true, 0},   {u"5.1.3", false, 9},
      {u"5.2.2", true, 12},  {u"5.2.2", false, 15}, {u"6.0.1", false, 20}, {u"6.1.0", true, 22},
      {u"6.1.1", false, 25}, {u"6.1.7", true, 23},  {u"6.2.5", false, 27}, {u"6.3.0", true, 28},
      {u"6.4.0", true, 0},   {u"10.0.1", false, 31}, {u"10.2.0", true, 32}, {u"11.0.0", true, 32},
      {u"6.1", true, 0},     {u"4.0.0", true, 0},   {u"7.0.0", true, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.id, osIdFromVersion(core::Version::fromText(row.version), row.workstation))
        << CString(row.version) << (row.workstation ? " workstation" : " server");
  }
}

// Id 0 has a name but no version; id 32 has neither, although osIdFromVersion gives it for 10.2.0.
TEST(OsNames, NamesAndVersionsOfIds) {
  EXPECT_EQ(22, parseOsName(u"windows 7"));
  EXPECT_EQ(31, parseOsName(u"Windows 10 Server"));
  EXPECT_EQ(0, parseOsName(u"Unknown Windows version"));
  EXPECT_EQ(0, parseOsName(u"Windows 95"));
  EXPECT_EQ(CString(), osName(32));
  EXPECT_EQ(CString(u"Unknown Windows version"), osName(0));
  EXPECT_EQ(CString(u"Windows Server 2008 R2 Service Pack 1"), osName(25));
  EXPECT_EQ(CString(u"5.0.0"), osVersionText(1));
  EXPECT_EQ(CString(), osVersionText(0));
  EXPECT_EQ(0, osVersion(32).count());
  EXPECT_EQ(0, osVersion(0).count());
  EXPECT_EQ(core::Version::fromText(u"10.0.0"), osVersion(30));
  for (int32_t id = 1; id <= kOsLastNamed; ++id) {
    EXPECT_EQ(id, parseOsName(osName(id)));
    // Version 5.2.2 alone could mean 12 or 15, so the name has to supply the flag. For id 25
    // "Server" is found at index 8, which makes workstation false.
    bool server = osName(id).Find(u"Server") >= 0;
    // Each id's own version leads back to it, servers by the server flag.
    EXPECT_EQ(id, osIdFromVersion(osVersion(id), !server)) << id;
  }
}

}  // namespace
}  // namespace zet::platform

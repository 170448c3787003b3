#include "core/ini_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/text_file.h"
#include "tests/support/test_support.h"

namespace {

using namespace zet::core;
using zet::test::runCommand;
using zet::test::shellQuote;
using zet::test::TempDir;

// The bytes iconv makes of a UTF-8 text.
std::string iconvTo(const std::string& encoding, const std::string& utf8) {
  TempDir dir;
  zet::test::writeHostFile(dir.file("in.txt"), utf8);
  int status = 0;
  std::string bytes =
      runCommand("iconv -f UTF-8 -t " + encoding + " " + shellQuote(dir.file("in.txt")), &status);
  EXPECT_EQ(status, 0) << encoding;
  return bytes;
}

bool parseBytes(const std::string& bytes, IniFile& ini, uint32_t* encoding = nullptr) {
  uint32_t detected = 0;
  auto reader = createTextReader(bytes.data(), bytes.size(), detected);
  if (encoding) *encoding = detected;
  return reader && ini.parse(*reader);
}

CString valueOf(const IniFile& ini, const CString& section, const CString& key) {
  CString value(u"<missing>");
  ini.getValue(section, key, value);
  return value;
}

const char kSample[] = "[G\xC3\xA9n\xC3\xA9ral]\r\nNom=Caf\xC3\xA9 \xC3\xBCnd \xE2\x82\xAC\r\n; comment\r\n[B]\r\nx=1\r\n";

TEST(IniFile, ReadsEveryEncodingIconvMakes) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t encoding;
  };
  const Case cases[] = {
      {"UTF-16 (mark)", iconvTo("UTF-16", kSample), kTextUtf16LE},
      {"UTF-16LE", iconvTo("UTF-16LE", kSample), kTextUtf16LE},
      {"UTF-8", iconvTo("UTF-8", kSample), kTextUtf8},
      {"UTF-8 (mark)", "\xEF\xBB\xBF" + iconvTo("UTF-8", kSample), kTextUtf8},
      {"WINDOWS-1252", iconvTo("WINDOWS-1252", kSample), kTextAnsi},
      {"UTF-16BE", iconvTo("UTF-16BE", kSample), kTextUtf16BE},
      {"UTF-16BE (mark)", "\xFE\xFF" + iconvTo("UTF-16BE", kSample), kTextUtf16BE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniFile ini;
    uint32_t encoding = 0;
    ASSERT_TRUE(parseBytes(c.bytes, ini, &encoding));
    EXPECT_EQ(encoding, c.encoding);
    EXPECT_EQ(valueOf(ini, u"G\u00E9n\u00E9ral", u"Nom"), u"Caf\u00E9 \u00FCnd \u20AC");
    EXPECT_EQ(ini.getInt(u"B", u"x", -1), 1);
    EXPECT_EQ(ini.sections().size(), 2u);
  }
}

TEST(IniFile, RefusesEncodingsItCannotRead) {
  uint32_t encoding = 0;
  for (const char* name : {"UTF-32", "UTF-32BE"}) {
    std::string bytes = iconvTo(name, kSample);
    if (std::string(name) == "UTF-32BE") bytes = std::string("\0\0\xFE\xFF", 4) + bytes;
    EXPECT_EQ(createTextReader(bytes.data(), bytes.size(), encoding), nullptr) << name;
  }
  // A line that is not UTF-8 in a file marked as UTF-8 fails the load
  // instead of vanishing.
  IniFile ini;
  EXPECT_FALSE(parseBytes("\xEF\xBB\xBF[S]\r\na=caf\xE9\r\nb=2\r\n", ini));
}

TEST(IniFile, LineRules) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::map<std::u16string, std::map<std::u16string, std::u16string>> expected;
  };
  const Case cases[] = {
      {"blanks kept", "[S]\nkey = value\n", true, {{u"S", {{u"key ", u" value"}}}}},
      {"continuation", "[S]\r\na=1\r\nb\r\n", true, {{u"S", {{u"a", u"1b"}}}}},
      {"first equals splits", "[S]\na=b=c\n", true, {{u"S", {{u"a", u"b=c"}}}}},
      {"later value wins", "[S]\na=1\na=2\n", true, {{u"S", {{u"a", u"2"}}}}},
      {"keys before any header", "top=1\n[S]\na=2\n", true, {{u"", {{u"top", u"1"}}}, {u"S", {{u"a", u"2"}}}}},
      {"blank line keeps the section", "[S]\n\n\na=1\n", true, {{u"S", {{u"a", u"1"}}}}},
      {"blanks-only line ends the section", "[S]\na=1\n  \t\nb=2\n", true,
       {{u"S", {{u"a", u"1"}}}, {u"", {{u"b", u"2"}}}}},
      {"comments", "#x\n/y\n;z\n[S]\n_k=1\n{guid}=2\n", true, {{u"S", {{u"_k", u"1"}, {u"{guid}", u"2"}}}}},
      {"header with blanks", "  [ A b ]  \nk=v\n", false, {}},
      {"trimmed header", "[ A b ]  \nk=v\n", true, {{u" A b ", {{u"k", u"v"}}}}},
      {"indented key", "[S]\na=1\n  x=1\nb=2\n", false, {{u"S", {{u"a", u"1"}}}}},
      {"empty header", "[S]\na=1\n[]\nb=2\n", false, {{u"S", {{u"a", u"1"}}}}},
      {"unclosed header", "[S\na=1\n", false, {}},
      {"bad first character", "[S]\na=1\n-x=1\n", false, {{u"S", {{u"a", u"1"}}}}},
      {"continuation without key", "[S]\nword\n", false, {}},
      {"continuation of a key of another section", "[S]\na=1\n[T]\nmore\nb=2\n", true,
       {{u"S", {{u"a", u"1"}}}, {u"T", {{u"b", u"2"}}}}},
      {"empty file", "", true, {}},
      {"NUL ends the text", std::string("[S]\na=1\n\0b=2\n", 14), true, {{u"S", {{u"a", u"1"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniFile ini;
    ini.setValue(u"stale", u"k", u"v");
    EXPECT_EQ(parseBytes(c.text, ini), c.ok);
    std::map<std::u16string, std::map<std::u16string, std::u16string>> got;
    for (const auto& [name, section] : ini.sections()) {
      EXPECT_EQ(section.name, name);
      for (const auto& [key, value] : section.values) got[name.str()][key.str()] = value.str();
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(IniFile, NumbersAndValues) {
  IniFile ini;
  ini.setValue(u"S", u"mixed", u"12abc");
  ini.setValue(u"S", u"word", u"abc");
  ini.setValue(u"S", u"empty", u"");
  ini.setValue(u"S", u"signed", u" -7");
  ini.setValue(u"S", u"huge", u"99999999999");
  ini.setInt(u"T", u"n", -42);
  EXPECT_EQ(ini.getInt(u"S", u"mixed", 5), 12);
  EXPECT_EQ(ini.getInt(u"S", u"word", 5), 5);
  EXPECT_EQ(ini.getInt(u"S", u"empty", 5), 5);
  EXPECT_EQ(ini.getInt(u"S", u"missing", 5), 5);
  EXPECT_EQ(ini.getInt(u"S", u"signed", 5), -7);
  EXPECT_EQ(ini.getInt(u"S", u"huge", 5), 2147483647);
  EXPECT_EQ(valueOf(ini, u"T", u"n"), u"-42");
  EXPECT_EQ(valueOf(ini, u"t", u"n"), u"<missing>");  // names are case-sensitive
}

TEST(IniFile, GarbageNeverCrashes) {
  std::mt19937 generator(5);
  const char pieces[] = "[]=\r\n \t;a\xC3\xFF\xFE\xEF\xBB\xBF";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(generator() % 48, '\0');
    for (char& byte : bytes)
      byte = generator() % 3 == 0 ? static_cast<char>(generator()) : pieces[generator() % (sizeof pieces - 1)];
    IniFile ini;
    parseBytes(bytes, ini);
    // A truncated text (an odd number of UTF-16 bytes) reads whole units only.
    parseBytes("\xFF\xFE" + (bytes.size() % 2 ? bytes : bytes + "x"), ini);
  }
}

}  // namespace

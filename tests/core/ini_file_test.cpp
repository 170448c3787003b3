/*
 * Checks how INI text is decoded, parsed, edited and saved. Bytes become a model either directly
 * through parseBytes or by way of a file on a temporary device, and contentsOf turns the model
 * into plain maps that can be compared whole. The iconv command acts as an independent peer: it
 * produces input in many encodings and reads back what save wrote. The last tests inject write
 * faults and read-only attributes to see that a failed save leaves the previous file untouched.
 */
#include "core/ini_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/text_file.h"
#include "os/device/faults.h"
#include "os/device/files.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"

namespace {

using namespace zet::core;
using zet::test::runCommand;
using zet::test::shellQuote;
using zet::test::readHostFile;
using zet::test::TempDevice;
using zet::test::TempDir;
using zet::test::writeHostFile;

// The bytes iconv makes of a UTF-8 text.
std::string iconvTo(const std::string& encoding, const std::string& utf8) {
  TempDir dir;
  zet::test::writeHostFile(dir.file("in.txt"), utf8);
  int status = 0;
  // The text passes through a temporary file and the converted bytes come back as the command's
  // output. A failing iconv is reported by EXPECT, since ASSERT cannot be used in a function that
  // returns a value.
  std::string bytes =
      runCommand("iconv -f UTF-8 -t " + encoding + " " + shellQuote(dir.file("in.txt")), &status);
  EXPECT_EQ(status, 0) << encoding;
  return bytes;
}

// Returns false both when no reader can be made for the bytes and when parsing stops at a bad
// line. The detected encoding is handed out in either case.
bool parseBytes(const std::string& bytes, IniFile& ini, uint32_t* encoding = nullptr) {
  uint32_t detected = 0;
  auto reader = createTextReader(bytes.data(), bytes.size(), detected);
  if (encoding) *encoding = detected;
  return reader && ini.parse(*reader);
}

CString valueOf(const IniFile& ini, const CString& section, const CString& key) {
  // The placeholder stays when the key is not found, so a missing key can be told from one with an
  // empty value.
  CString value(u"<missing>");
  ini.getValue(section, key, value);
  return value;
}

// An outer entry is made only when a key is copied, so a section without keys leaves no trace
// here. Tests that care about such sections must look at sections() itself.
std::map<std::u16string, std::map<std::u16string, std::u16string>> contentsOf(const IniFile& ini) {
  std::map<std::u16string, std::map<std::u16string, std::u16string>> contents;
  for (const auto& [name, section] : ini.sections())
    for (const auto& [key, value] : section.values) contents[name.str()][key.str()] = value.str();
  return contents;
}

// Written as UTF-8 bytes. Its accented letters and the euro sign exist in WINDOWS-1252 too, so one
// text can pass through every encoding tested.
const char kSample[] = "[G\xC3\xA9n\xC3\xA9ral]\r\nNom=Caf\xC3\xA9 \xC3\xBCnd \xE2\x82\xAC\r\n; comment\r\n[B]\r\nx=1\r\n";

TEST(IniFile, ReadsEveryEncodingIconvMakes) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t encoding;
  };
  // Several cases carry no byte order mark, so their encoding has to be found from the bytes
  // alone. iconv's "UTF-16" writes a mark itself, while the marks for UTF-8 and UTF-16BE are put
  // in front by hand.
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
    // iconv writes no mark for UTF-32BE, so it is added. The length 4 is needed because the
    // literal begins with NUL bytes and would otherwise give an empty string.
    if (std::string(name) == "UTF-32BE") bytes = std::string("\0\0\xFE\xFF", 4) + bytes;
    // The little-endian UTF-32 mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so two bytes
    // are not enough to tell them apart.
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
  // Where ok is false, expected holds what was read before the bad line: in "indented key" a=1
  // stays and b=2 is never reached. A line without "=" is joined to the last value with nothing
  // between, so "1" and "b" give "1b". After a blanks-only line keys go to the section with the
  // empty name. The NUL case passes its length, as the string would otherwise end at the NUL and
  // b=2 would not be tested.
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
    // Parsing must clear the model first, even when it then fails: no case expects this value to
    // survive.
    ini.setValue(u"stale", u"k", u"v");
    EXPECT_EQ(parseBytes(c.text, ini), c.ok);
    // Each section stores its name a second time beside the map key, and the two must agree.
    for (const auto& [name, section] : ini.sections()) EXPECT_EQ(section.name, name);
    EXPECT_EQ(contentsOf(ini), c.expected);
  }
}

TEST(IniFile, NumbersAndValues) {
  IniFile ini;
  // getInt reads the leading number and ignores the rest, so "12abc" gives 12. Without any digits
  // the default 5 comes back, a leading blank and sign are accepted, and a number too large is
  // held at 2147483647.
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

TEST(IniFile, RemovingTheLastKeyRemovesTheSection) {
  IniFile ini;
  ini.setValue(u"S", u"a", u"1");
  ini.setValue(u"S", u"b", u"2");
  EXPECT_FALSE(ini.removeValue(u"S", u"c"));
  EXPECT_FALSE(ini.removeValue(u"T", u"a"));
  EXPECT_TRUE(ini.removeValue(u"S", u"a"));
  // The section stays as long as b is in it; only the removal of its last key takes it away.
  EXPECT_EQ(1u, ini.sections().count(u"S"));
  EXPECT_TRUE(ini.removeValue(u"S", u"b"));
  EXPECT_TRUE(ini.sections().empty());
}

TEST(IniFile, GarbageNeverCrashes) {
  // The fixed seed makes every run produce the same inputs, so a failing round can be repeated.
  std::mt19937 generator(5);
  // Characters that matter to the parser, mixed with bytes of the UTF-8 and UTF-16 marks. About
  // two bytes in three are drawn from here, the rest are random; the terminating NUL is left out
  // of the draw.
  const char pieces[] = "[]=\r\n \t;a\xC3\xFF\xFE\xEF\xBB\xBF";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(generator() % 48, '\0');
    for (char& byte : bytes)
      byte = generator() % 3 == 0 ? static_cast<char>(generator()) : pieces[generator() % (sizeof pieces - 1)];
    IniFile ini;
    // The result is ignored, since garbage may be accepted or refused as long as nothing crashes.
    parseBytes(bytes, ini);
    // A truncated text (an odd number of UTF-16 bytes) reads whole units only.
    parseBytes("\xFF\xFE" + (bytes.size() % 2 ? bytes : bytes + "x"), ini);
  }
}

// Covers what a save could lose: keys before any header, an empty value, and blanks around a key
// and its value. The names "a" and "B" show the saved order, in which capitals come first.
IniFile sampleModel() {
  IniFile ini;
  ini.setValue(u"", u"top", u"before any header");
  ini.setValue(u"a", u"k", u"lower");
  ini.setValue(u"B", u"Nom", u"Caf\u00E9 \u20AC");
  ini.setValue(u"B", u"empty", u"");
  ini.setValue(u"B", u"spaced ", u" value ");
  return ini;
}

// The text iconv reads from a file, as UTF-8.
std::string iconvFrom(const std::string& encoding, const std::string& path) {
  int status = 0;
  std::string text = runCommand("iconv -f " + encoding + " -t UTF-8 " + shellQuote(path), &status);
  EXPECT_EQ(status, 0) << encoding;
  return text;
}

TEST(IniFile, SavedFilesReadBackAndPeersReadThem) {
  const std::string expectedText =
      "top=before any header\r\n\r\n[B]\r\nNom=Caf\xC3\xA9 \xE2\x82\xAC\r\nempty=\r\nspaced = value \r\n\r\n"
      "[a]\r\nk=lower\r\n\r\n";
  struct Case {
    uint32_t encoding;
    const char* iconvName;
    const char* mark;
  };
  // Both UTF-16 orders are read back under the name "UTF-16", because iconv then takes the byte
  // order from the mark and drops it. The ANSI file has no mark, so its mark check compares two
  // empty strings.
  const Case cases[] = {
      {kTextUtf16LE, "UTF-16", "\xFF\xFE"},
      {kTextUtf8, "UTF-8", "\xEF\xBB\xBF"},
      {kTextAnsi, "WINDOWS-1252", ""},
      {kTextUtf16BE, "UTF-16", "\xFE\xFF"},
  };
  // One device serves all cases, so each save after the first also replaces a file written in
  // another encoding.
  TempDevice device;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    IniFile ini = sampleModel();
    ASSERT_TRUE(ini.save(u"\\Settings\\app.ini", c.encoding));  // the folder is made
    std::string host = device.host("Settings/app.ini");
    std::string bytes = readHostFile(host);
    EXPECT_EQ(bytes.substr(0, std::string(c.mark).size()), c.mark);
    std::string text = iconvFrom(c.iconvName, host);
    if (c.encoding == kTextUtf8) text = text.substr(3);  // iconv keeps the mark of UTF-8
    EXPECT_EQ(text, expectedText);

    IniFile loaded;
    uint32_t encoding = 0;
    ASSERT_TRUE(loaded.load(u"\\settings\\APP.INI", encoding));
    EXPECT_EQ(encoding, c.encoding);
    EXPECT_EQ(contentsOf(loaded), contentsOf(ini));
    // Saved again in the encoding it was read in, the file is the same.
    ASSERT_TRUE(loaded.save(u"\\Settings\\app.ini", encoding));
    EXPECT_EQ(readHostFile(host), bytes);
  }
  // Saving under differently spelt paths and over existing files must leave exactly one file in
  // the folder.
  EXPECT_EQ(runCommand("ls " + shellQuote(device.host("Settings"))), "app.ini\n");
}

TEST(IniFile, LoadsFilesIconvMade) {
  TempDevice device;
  for (const char* encoding : {"UTF-16", "UTF-16LE", "UTF-16BE", "UTF-8", "WINDOWS-1252"}) {
    SCOPED_TRACE(encoding);
    writeHostFile(device.host("peer.ini"), iconvTo(encoding, kSample));
    IniFile ini;
    uint32_t detected = 0;
    ASSERT_TRUE(ini.load(u"\\peer.ini", detected));
    EXPECT_EQ(valueOf(ini, u"G\u00E9n\u00E9ral", u"Nom"), u"Caf\u00E9 \u00FCnd \u20AC");
  }
}

TEST(IniFile, EmptyModelAndUnreadableFiles) {
  TempDevice device;
  IniFile empty;
  ASSERT_TRUE(empty.save(u"\\empty.ini", kTextUtf16LE));
  // An empty model is written as a comment line, so it can be loaded again, whereas the file of
  // zero bytes below is refused.
  EXPECT_EQ(iconvFrom("UTF-16", device.host("empty.ini")), "/ empty\r\n");
  // Starts out filled, so the empty result shows that load replaces the old contents.
  IniFile loaded = sampleModel();
  uint32_t encoding = 0;
  EXPECT_TRUE(loaded.load(u"\\empty.ini", encoding));
  EXPECT_TRUE(loaded.sections().empty());

  // Missing, empty and UTF-32 files fail and leave the model as it was.
  writeHostFile(device.host("zero.ini"), "");
  writeHostFile(device.host("wide.ini"), iconvTo("UTF-32", kSample));
  // These loads fail before parsing begins, so the model survives, unlike in LineRules, where a
  // bad line leaves only what was read before it.
  for (const char16_t* path : {u"\\missing.ini", u"\\zero.ini", u"\\wide.ini"}) {
    IniFile kept = sampleModel();
    EXPECT_FALSE(kept.load(path, encoding)) << CString(path);
    EXPECT_EQ(contentsOf(kept), contentsOf(sampleModel()));
  }
}

TEST(IniFile, FailedSaveLeavesTheOldFileWhole) {
  TempDevice device;
  IniFile ini = sampleModel();
  ASSERT_TRUE(ini.save(u"\\app.ini", kTextUtf8));
  const std::string old = readHostFile(device.host("app.ini"));
  // The model must differ from the saved file; otherwise a save that wrongly went through would
  // leave the same bytes and pass unnoticed.
  ini.setValue(u"a", u"k", u"changed");

  zet::os::injectWriteFailure(3);
  EXPECT_FALSE(ini.save(u"\\app.ini", kTextUtf8));
  zet::os::setDiskFull(true);
  EXPECT_FALSE(ini.save(u"\\app.ini", kTextUtf8));
  // The faults are lifted before the steps below, the last of which must save successfully.
  zet::os::clearFaults();
  EXPECT_EQ(readHostFile(device.host("app.ini")), old);
  EXPECT_EQ(runCommand("ls " + shellQuote(device.root())), "app.ini\n");  // no temporary left

  ASSERT_TRUE(zet::os::setFileAttributes(u"\\app.ini", zet::os::FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(ini.save(u"\\app.ini", kTextUtf8));
  EXPECT_EQ(readHostFile(device.host("app.ini")), old);
  // With the attribute gone the same save succeeds and changes the file, which shows that the
  // refusals came from the faults and the attribute and not from the model.
  ASSERT_TRUE(zet::os::setFileAttributes(u"\\app.ini", zet::os::FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(ini.save(u"\\app.ini", kTextUtf8));
  EXPECT_NE(readHostFile(device.host("app.ini")), old);
}

}  // namespace
